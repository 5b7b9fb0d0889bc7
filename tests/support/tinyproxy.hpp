// tinyproxy as a real HTTP proxy for tests: started on a free port of 127.0.0.1, with a log of its
// own, and stopped with the object.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/fake_server.hpp"

namespace testsupport {

class Tinyproxy {
 public:
  Tinyproxy() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vokt-proxy-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir_ = tmpl;
    port_ = FreePort();
    std::string conf = (dir_ / "tinyproxy.conf").string();
    {
      std::ofstream out(conf);
      out << "Port " << port_ << "\n"
          << "Listen 127.0.0.1\n"
          << "Timeout 30\n"
          << "MaxClients 20\n"
          << "Allow 127.0.0.1\n"
          << "LogLevel Info\n"
          << "LogFile \"" << (dir_ / "tinyproxy.log").string() << "\"\n"
          << "PidFile \"" << (dir_ / "tinyproxy.pid").string() << "\"\n";
      if (geteuid() == 0) out << "User root\nGroup root\n";
    }
    const char* argv[] = {"tinyproxy", "-d", "-c", conf.c_str(), nullptr};
    if (posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      pid_ = -1;
      return;
    }
    ready_ = WaitForPort(port_, std::chrono::seconds(10));
  }
  ~Tinyproxy() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // What the proxy logged so far: one line per request it took, with its request line.
  std::string Log() const {
    std::ifstream in(dir_ / "tinyproxy.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Clears the proxy variables of this process and sets the given ones for the scope of a test; the
// old values come back at its end.
class ScopedProxyEnv {
 public:
  explicit ScopedProxyEnv(const std::map<std::string, std::string>& vars) {
    for (const char* name : kNames) {
      if (const char* v = getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
    for (const auto& [name, value] : vars) setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedProxyEnv() {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  ScopedProxyEnv(const ScopedProxyEnv&) = delete;
  ScopedProxyEnv& operator=(const ScopedProxyEnv&) = delete;

  static constexpr const char* kNames[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                           "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};

 private:
  std::map<std::string, std::string> saved_;
};

}  // namespace testsupport
