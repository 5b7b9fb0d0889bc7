// A profile write killed at any moment: the profile is the old one or the new one, whole and
// private, and nothing else is left beside it (a temporary file would hold the new secret key).
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::Sandbox;

class ProfileKill : public ::testing::Test {
 protected:
  ProfileKill() {
    sb_.SetReleaseStore(store_.Url() + "/cli/release");
    store_.SetDefault(testsupport::FakeResponse::Status(404, "not here"));
  }
  // Starts `vokt config` with these keys and returns its pid.
  pid_t Start(const std::string& ak, const std::string& sk) {
    std::vector<std::string> args = {VOKT_BINARY, "config", "--ak",     ak,
                                     "--sk",      sk,       "--region", "cn-bj"};
    std::vector<std::string> env = {"HOME=" + sb_.home().string(), "PATH=/usr/bin:/bin",
                                    "VOKT_SETTINGS=" + sb_.settings_path().string(),
                                    "LANG=C.UTF-8"};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, sb_.work().c_str());
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, VOKT_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
  fs::path Dir() const { return sb_.home() / ".vokt"; }
  std::string Profile() const { return sb_.ReadFile(Dir() / "config"); }

  testsupport::FakeServer store_;
  Sandbox sb_;
};

TEST_F(ProfileKill, AKillAnywhereLeavesTheOldOrTheNewProfileAndNothingElse) {
  // One whole run gives the text of a profile; the others differ only in their keys.
  const auto started = std::chrono::steady_clock::now();
  const int status = Wait(Start("AKEY000", "SKEY000"));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string shape = Profile();
  ASSERT_NE(shape.find("secretkey: SKEY000"), std::string::npos) << shape;
  auto textFor = [&](int i) {
    std::string t = shape;
    const std::string n = fmt::format("{:03}", i);
    t.replace(t.find("AKEY000"), 7, "AKEY" + n);
    t.replace(t.find("SKEY000"), 7, "SKEY" + n);
    return t;
  };

  std::mt19937 random(20261216);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took);
  std::uniform_int_distribution<long> moment(0, span.count() * 5 / 4);
  std::string before = shape;
  int killedWhileWriting = 0;
  size_t leftInTheInstant = 0;
  // The file a kill in that instant left, with its text: it stays, unchanged, until a write gets
  // as far as its clean-up, and a run killed before that point leaves it as it was.
  std::map<std::string, std::string> left;
  for (int i = 1; i <= 100; ++i) {
    const pid_t pid = Start(fmt::format("AKEY{:03}", i), fmt::format("SKEY{:03}", i));
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(pid, SIGKILL);
    Wait(pid);

    const std::string now = Profile();
    const std::string after = textFor(i);
    // Beside the profile and the list, at most one file named for the instant of a rename: this
    // run's when the kill came then, or an earlier run's that this one did not reach to remove.
    std::map<std::string, std::string> names;
    for (const auto& e : fs::directory_iterator(Dir())) {
      const std::string name = e.path().filename();
      if (name == "config" || name == "config_manager.yaml") continue;
      EXPECT_TRUE(name.starts_with(".tmp-")) << name;
      const std::string text = sb_.ReadFile(e.path());
      const auto earlier = left.find(name);
      if (earlier == left.end()) {
        EXPECT_EQ(text, after) << "run " << i << ": " << name;
        ++leftInTheInstant;
      } else {
        EXPECT_EQ(text, earlier->second) << "run " << i << ": " << name;
      }
      names.emplace(name, text);
    }
    EXPECT_LE(names.size(), 1u) << "run " << i;
    left = std::move(names);
    EXPECT_TRUE(now == before || now == after) << "run " << i << ":\n" << now;
    struct stat st {};
    ASSERT_EQ(stat((Dir() / "config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "run " << i;
    if (now == before) ++killedWhileWriting;
    before = now;
  }
  // A whole write afterwards: nothing but the profile and the list is left.
  ASSERT_EQ(Wait(Start("AKEY999", "SKEY999")), 0);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"config", "config_manager.yaml"}));
  EXPECT_EQ(Profile(), textFor(999));
  std::printf("kills that left the renamed file's name: %zu of 100\n", leftInTheInstant);
  // The moments spread over the whole run: some kills came before the new profile was in place
  // and some after.
  EXPECT_GT(killedWhileWriting, 0);
  EXPECT_LT(killedWhileWriting, 100);
}

}  // namespace
