// The sandbox's closed ports: every endpoint a test leaves alone, the release store's included,
// must refuse connections for as long as the test runs. Were such a port free again, a fake of a
// test running beside this one could be given it, and this test's runs would reach that fake.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>

#include "support/fake_server.hpp"
#include "support/process.hpp"

namespace {

using testsupport::Sandbox;

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// What a connection to the port meets: 0 if accepted, else the errno.
int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(port);
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

// What a listener that asks for the port meets, bound as the fakes bind: 0 if given it, else the
// errno.
int ListenOn(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = Loopback(port);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0
               ? 0
               : errno;
  ::close(fd);
  return rc;
}

TEST(SandboxPorts, AClosedPortStaysClosedToOtherListeners) {
  Sandbox sb;
  std::smatch m;
  const std::string settings = sb.ReadFile(sb.settings_path());
  ASSERT_TRUE(std::regex_search(settings, m,
                                std::regex(R"(releaseStoreBase: "http://127\.0\.0\.1:(\d+)/)")))
      << settings;
  const int releaseStore = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_search(settings, m,
                                std::regex(R"(kvqDefaultEndpoint: "http://127\.0\.0\.1:(\d+))")))
      << settings;
  const int storage = std::stoi(m[1]);
  const int asked = testsupport::ClosedPort();
  for (int port : {releaseStore, storage, asked}) {
    SCOPED_TRACE("port " + std::to_string(port));
    EXPECT_EQ(ConnectTo(port), ECONNREFUSED);
    const int listening = ListenOn(port);
    EXPECT_EQ(listening, EADDRINUSE) << std::strerror(listening);
    EXPECT_EQ(ConnectTo(port), ECONNREFUSED);
  }
}

}  // namespace
