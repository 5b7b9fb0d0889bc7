// A password database of the test's own, for the road the program takes when HOME is unset.
//
// Without HOME the home directory comes from the password database, which names the real user's
// home: a test must never write there. So that road is run inside a user and mount namespace of
// its own, in which /etc/passwd is a file of the test's giving the user (uid 0 inside) a directory
// of the test's sandbox as home. The program itself is unchanged: it reads the database as always.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace testsupport {

// A user and mount namespace whose /etc/passwd names `home` for the user.
class PasswdHome {
 public:
  // `scratch` is a directory of the test's, where the passwd file is written.
  PasswdHome(const std::filesystem::path& scratch, const std::filesystem::path& home);

  // Why this system refuses such namespaces; empty when it allows them (tests skip otherwise).
  const std::string& Unavailable() const { return unavailable_; }

  // Runs `body` in a forked child inside the namespace, with HOME removed from its environment,
  // and returns the text it returned. Never returns normally from the child.
  std::string RunInChild(const std::function<std::string()>& body) const;

  // Runs a program inside the namespace with the given environment (HOME left out by the caller).
  RunResult Run(const std::string& program, const RunOptions& opts,
                const std::map<std::string, std::string>& env) const;

 private:
  std::filesystem::path passwd_;
  std::string unavailable_;
};

}  // namespace testsupport
