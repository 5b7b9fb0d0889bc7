// Connections that share a local port: Linux gives one local port to connections towards different
// addresses, so a connection is told from another only by both of its addresses and ports. In a
// network namespace of the test's own with a few local ports, connections to 127.0.0.1:P and
// 127.0.0.2:P share every one of them; a failure that closes the idle connections then must not
// cut one in use.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "http/client.hpp"
#include "http/exchanges.hpp"
#include "support/fake_server.hpp"

namespace qiz::http {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;

// The calling thread in a network namespace of its own, its loopback up and its local ports
// narrowed to [first, last]; back in the namespace it came from when this ends. The threads it
// starts meanwhile stay in the new one.
class OwnNetwork {
 public:
  OwnNetwork(int first, int last) {
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0) {
      why_ = std::string("cannot open the namespace: ") + std::strerror(errno);
      return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      why_ = std::string("cannot make a network namespace: ") + std::strerror(errno);
      return;
    }
    entered_ = true;
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0) ::close(s);
    if (!up) {
      failure_ = std::string("cannot bring the loopback up: ") + std::strerror(errno);
      return;
    }
    std::ofstream("/proc/sys/net/ipv4/ip_local_port_range") << first << " " << last << "\n";
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int a = 0, b = 0;
    range >> a >> b;
    if (a != first || b != last) failure_ = "cannot narrow the local port range";
  }
  ~OwnNetwork() {
    if (entered_ && ::setns(home_, CLONE_NEWNET) != 0) std::abort();
    if (home_ >= 0) ::close(home_);
  }
  OwnNetwork(const OwnNetwork&) = delete;
  OwnNetwork& operator=(const OwnNetwork&) = delete;

  // Why no namespace could be made (the test is skipped), or why the one made is not usable (the
  // test fails).
  const std::string& Unavailable() const { return why_; }
  const std::string& Failure() const { return failure_; }

 private:
  int home_ = -1;
  bool entered_ = false;
  std::string why_;
  std::string failure_;
};

Request Create(const std::shared_ptr<Client>& client, const FakeServer& server,
               const std::string& path) {
  Request r = httptest::To(client, server, "POST", path);
  std::string body = "create " + path;
  r.SetLength(static_cast<int64_t>(body.size()));
  r.SetBody(std::make_shared<util::StringReader>(std::move(body)));
  return r;
}

// Requests at once, one thread each, and the body (or error) of each.
std::vector<std::string> AtOnce(const std::vector<Request>& requests) {
  std::vector<std::string> got(requests.size());
  std::vector<std::jthread> threads;
  for (size_t i = 0; i < requests.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = httptest::BodyOf(Execute(requests[i])); });
  }
  return got;
}

// Idle connections to both addresses sharing their local ports; then creates in flight on those
// to the second address while an upload to the first one is refused, which closes the idle
// connections: every create is answered, and each was received once.
TEST(SharedLocalPorts, AFailureBesideTransfersInFlightCutsNone) {
  constexpr int kPorts = 6;
  OwnNetwork net(41000, 41000 + kPorts - 1);
  if (!net.Unavailable().empty()) GTEST_SKIP() << net.Unavailable();
  ASSERT_EQ(net.Failure(), "");

  FakeServer first("127.0.0.1", 8080);
  FakeServer second("127.0.0.2", 8080);
  auto handler = [](const RecordedRequest& req) {
    if (req.method == "POST" && req.rawPath == "/refused") {
      return FakeResponse::Status(400, "refused");
    }
    FakeResponse r = FakeResponse::Status(200, "done " + req.rawPath);
    r.delay = req.rawPath.starts_with("/create") ? 600ms : 200ms;
    return r;
  };
  first.SetHandler(handler);
  second.SetHandler(handler);
  auto client = InitExclusiveHTTPClient({});

  // As many connections to each address as there are local ports: the first address's take
  // them all, and each of the second's shares one with a connection to the first.
  std::vector<Request> warm1, warm2, creates;
  for (int i = 0; i < kPorts; ++i) {
    warm1.push_back(httptest::Get(client, first, "/warm" + std::to_string(i)));
    warm2.push_back(httptest::Get(client, second, "/warm" + std::to_string(i)));
    creates.push_back(Create(client, second, "/create" + std::to_string(i)));
  }
  for (const auto& got : AtOnce(warm1)) ASSERT_TRUE(got.starts_with("done")) << got;
  for (const auto& got : AtOnce(warm2)) ASSERT_TRUE(got.starts_with("done")) << got;
  std::set<int> ports1, shared;
  for (const auto& req : first.Requests()) ports1.insert(req.remotePort);
  for (const auto& req : second.Requests()) {
    if (ports1.contains(req.remotePort)) shared.insert(req.remotePort);
  }
  ASSERT_EQ(shared.size(), static_cast<size_t>(kPorts)) << "the local ports are not shared";

  std::vector<std::string> created;
  std::jthread inFlight([&] { created = AtOnce(creates); });
  ASSERT_TRUE(second.WaitForRequests(2 * kPorts));
  auto refused = Execute(Create(client, first, "/refused"));
  ASSERT_TRUE(refused) << refused.error().message();
  EXPECT_EQ(refused->StatusCode(), 400);
  inFlight.join();

  for (int i = 0; i < kPorts; ++i) {
    EXPECT_EQ(created[static_cast<size_t>(i)], "done /create" + std::to_string(i));
  }
  std::map<std::string, int> received;
  for (const auto& req : second.Requests()) ++received[req.rawPath];
  for (int i = 0; i < kPorts; ++i) EXPECT_EQ(received["/create" + std::to_string(i)], 1) << i;
}

}  // namespace
}  // namespace qiz::http
