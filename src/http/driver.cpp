#include "http/driver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

namespace qiz::http {

namespace {

// The longest poll whatever libcurl asks, when no transfer has a limit nearer: a connecting
// transfer with no deadline has none, and the read and write limits are 600 s unless set.
constexpr long kLongestPollMillis = 60'000;

std::atomic<LoopThreadStarter> gLoopThreadStarter{nullptr};

}  // namespace

void SetLoopThreadStarterForTesting(LoopThreadStarter starter) { gLoopThreadStarter = starter; }

std::thread StartLoopThread(std::function<void()> loop) {
  if (LoopThreadStarter starter = gLoopThreadStarter.load()) return starter(std::move(loop));
  return std::thread(std::move(loop));
}

Driver::~Driver() {
  if (!loop_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    Wake();
  }
  loop_.join();
}

util::Status Driver::StartLoop() {
  if (!loopDriven_ || loop_.joinable()) return {};
  try {
    loop_ = StartLoopThread([this] { Run(); });
  } catch (const std::system_error& e) {
    return util::Failf("cannot start the thread that drives the transfers: {}", e.what());
  }
  return {};
}

bool Driver::Bind(Transfer& t) {
  t.driver_ = this;
  CURL* e = t.Easy();
  bool ok = api_->easy_setopt(e, CURLOPT_PRIVATE, static_cast<void*>(&t)) == CURLE_OK;
  ok &= api_->easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Driver::OnOpenSocket) == CURLE_OK;
  ok &= api_->easy_setopt(e, CURLOPT_OPENSOCKETDATA, static_cast<void*>(&t)) == CURLE_OK;
  // A connection outlives its transfer: the driver closes it.
  ok &= api_->easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Driver::OnCloseSocket) == CURLE_OK;
  ok &= api_->easy_setopt(e, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this)) == CURLE_OK;
  return ok;
}

util::Status Driver::Add(Transfer& t) {
  VOKT_TRY(StartLoop());
  t.place_ = Transfer::Place::kQueued;
  Queue(Command::kAdd, t);
  return {};
}

void Driver::Queue(Command what, Transfer& t) {
  const Queued q{what, &t};
  if (std::find(queue_.begin(), queue_.end(), q) == queue_.end()) queue_.push_back(q);
  Wake();
}

void Driver::Wake() {
  if (polling_) {
    (void)api_->multi_wakeup(multi_.get());
  } else {
    work_.notify_one();
  }
}

void Driver::WaitFor(Lock& lock, Transfer& t, const util::Context* ctx,
                     const std::function<bool()>& until) {
  auto over = [&] { return until() || t.place_ == Transfer::Place::kOut; };
  if (over()) return;
  // While t is in the driver, whoever drives is in a round or in a poll, which the wake-up ends
  // (or the next one, when it comes first); the round after the poll finds the context canceled.
  // A signal is such a cancel: the watcher of the self-pipe cancels the root, and the root's
  // cancel reaches every context below it.
  std::optional<util::Context::CancelHook> hook;
  if (ctx != nullptr) hook.emplace(*ctx, [this] { (void)api_->multi_wakeup(multi_.get()); });
  if (loopDriven_) {
    t.waiting_ = true;
    t.cv_.wait(lock, over);
    t.waiting_ = false;
    return;
  }
  for (;;) {
    Round();
    if (over()) return;
    Poll(lock);
  }
}

void Driver::Remove(Lock& lock, Transfer& t) {
  if (t.place_ != Transfer::Place::kIn) {
    Detach(t);
    return;
  }
  // Only the thread that drives takes a transfer out of the handle; its callbacks reach its
  // owner until it did.
  Queue(Command::kRemove, t);
  WaitFor(lock, t, nullptr, [] { return false; });
}

// ---- The loop -----------------------------------------------------------------------------------

void Driver::Run() {
  Lock lock(mu_);
  while (!stopping_) {
    if (queue_.empty() && attached_.empty()) {
      work_.wait(lock);
      continue;
    }
    Round();
    // A round leaves nothing queued (commands are queued under the lock, which it holds). With
    // no transfer left there is nothing to poll for: the next command wakes the loop from its
    // wait for work, not from a poll.
    if (!attached_.empty()) Poll(lock);
  }
}

void Driver::Round() {
  for (const Queued& q : std::exchange(queue_, {})) {
    Transfer& t = *q.t;
    switch (q.what) {
      case Command::kAdd:
        if (t.place_ != Transfer::Place::kQueued) break;
        if (api_->multi_add_handle(multi_.get(), t.Easy()) != CURLM_OK) {
          End(t, CURLE_OK, "libcurl: cannot start the request");
          break;
        }
        t.place_ = Transfer::Place::kIn;
        attached_.push_back(&t);
        break;
      case Command::kRemove:
        if (t.place_ == Transfer::Place::kOut) break;
        Detach(t);
        Signal(t);
        break;
      case Command::kResume:
        // May hand over held data at once, through the transfer's write callback.
        if (t.place_ == Transfer::Place::kIn && t.owner_.Resume()) {
          api_->easy_pause(t.Easy(), CURLPAUSE_CONT);
        }
        break;
    }
  }
  int running = 0;
  CURLMcode mc = api_->multi_perform(multi_.get(), &running);
  if (mc != CURLM_OK) {
    // The handle itself is broken: no transfer in it can go on.
    while (!attached_.empty()) End(*attached_.front(), CURLE_OK, api_->multi_strerror(mc));
    return;
  }
  int queued = 0;
  while (CURLMsg* msg = api_->multi_info_read(multi_.get(), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    char* t = nullptr;
    (void)api_->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    if (t != nullptr) End(*reinterpret_cast<Transfer*>(t), msg->data.result, std::nullopt);
  }
  // The limits of every transfer, its thread waiting or not; one past a limit leaves the list.
  // Then the threads whose transfers received something, once for all that came in the round.
  const auto now = Clock::now();
  for (size_t i = 0; i < attached_.size();) {
    Transfer& t = *attached_[i];
    if (auto why = t.owner_.PastLimit(now)) {
      End(t, CURLE_OK, why);
      continue;
    }
    if (std::exchange(t.wake_, false)) Signal(t);
    ++i;
  }
}

void Driver::Poll(Lock& lock) {
  long wait = -1;
  (void)api_->multi_timeout(multi_.get(), &wait);
  if (wait == 0) return;  // libcurl has work due at once
  if (wait < 0 || wait > kLongestPollMillis) wait = kLongestPollMillis;
  const auto now = Clock::now();
  for (const Transfer* t : attached_) {
    if (auto at = t->owner_.NextLimit()) {
      // Rounded up: the round after the poll finds the limit passed.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
      wait = std::clamp<long>(static_cast<long>(left), 0, wait);
    }
  }
  if (wait == 0) return;
  // A cancel of any cause (a signal cancels the root context) ends the poll at once through the
  // hook of the waiter's context, whose wake-up lasts until the poll it ends, also one that has
  // not begun yet.
  polling_ = true;
  lock.unlock();
  (void)api_->multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait), nullptr);
  lock.lock();
  polling_ = false;
}

void Driver::End(Transfer& t, CURLcode rc, const std::optional<std::string>& why) {
  t.owner_.Done(rc, why);
  Detach(t);
  Signal(t);
}

void Driver::Detach(Transfer& t) {
  std::erase_if(queue_, [&t](const Queued& q) { return q.t == &t; });
  if (t.place_ == Transfer::Place::kIn) {
    api_->multi_remove_handle(multi_.get(), t.Easy());
    std::erase(attached_, &t);
  }
  t.place_ = Transfer::Place::kOut;
  t.wake_ = false;
  // Its connection, if kept, now waits in the cache, unless it is not to be reused.
  for (curl_socket_t s : t.sockets_) {
    auto it = sockets_.find(s);
    if (it == sockets_.end() || it->second.user != &t) continue;
    it->second.user = nullptr;
    if (t.keepNoConnection_) ::shutdown(s, SHUT_RDWR);
  }
  t.sockets_.clear();
  t.easy_.reset();
}

// ---- Connections --------------------------------------------------------------------------------

void Driver::ShutDownIdle() {
  for (const auto& [socket, use] : sockets_) {
    if (use.user == nullptr) ::shutdown(socket, SHUT_RDWR);
  }
}

curl_socket_t Driver::OnOpenSocket(void* transfer, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(transfer);
  curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (s == CURL_SOCKET_BAD) return s;
  t->opened_ = true;
  t->driver_->sockets_[s] = {t, std::nullopt};
  t->sockets_.push_back(s);
  return s;
}

int Driver::OnCloseSocket(void* driver, curl_socket_t s) {
  static_cast<Driver*>(driver)->sockets_.erase(s);
  return ::close(s);
}

void Driver::TryStarts(Transfer& t, const char* peerIp, const char* localIp, int peerPort,
                       int localPort) {
  // Both ends of every connection, looked up while it is open: a connection from the cache is
  // known by them (libcurl names no socket here).
  for (auto& [s, use] : sockets_) {
    if (!use.ends) use.ends = EndsOf(s);
  }
  if (std::exchange(t.opened_, false)) return;
  // Its last transfer may have ended in this very round, before the driver heard of it.
  const Ends ends{EndpointOf(localIp, localPort), EndpointOf(peerIp, peerPort)};
  for (auto& [s, use] : sockets_) {
    if (use.ends != ends) continue;
    use.user = &t;
    t.sockets_.push_back(s);
    break;
  }
}

namespace {

template <class Endpoint>
Endpoint EndpointOfAddress(const sockaddr_storage& a) {
  Endpoint e;
  e.family = a.ss_family;
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    std::memcpy(e.address.data(), &in.sin_addr, sizeof in.sin_addr);
    e.port = ntohs(in.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    std::memcpy(e.address.data(), &in6.sin6_addr, sizeof in6.sin6_addr);
    e.port = ntohs(in6.sin6_port);
  }
  return e;
}

}  // namespace

// An end as libcurl names it: a numeric address and a port.
Driver::Endpoint Driver::EndpointOf(const char* ip, int port) {
  Endpoint e;
  e.port = port;
  if (ip == nullptr) return e;
  if (::inet_pton(AF_INET, ip, e.address.data()) == 1) {
    e.family = AF_INET;
  } else if (::inet_pton(AF_INET6, ip, e.address.data()) == 1) {
    e.family = AF_INET6;
  }
  return e;
}

// The local and the peer's end of a connected socket; none when it is not connected.
std::optional<Driver::Ends> Driver::EndsOf(curl_socket_t s) {
  sockaddr_storage local{}, peer{};
  socklen_t n = sizeof local, m = sizeof peer;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &n) != 0 ||
      ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &m) != 0) {
    return std::nullopt;
  }
  return Ends{EndpointOfAddress<Endpoint>(local), EndpointOfAddress<Endpoint>(peer)};
}

}  // namespace qiz::http
