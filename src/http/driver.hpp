// A driver: a libcurl multi handle, the transfers in it and the thread that moves them.
//
// libcurl allows one thread at a time on a multi handle and the transfers in it. A loop-driven
// driver (the transport's shared one) has one loop thread for the transport's life, started by
// the first transfer added to it: that thread alone calls libcurl on the handle and its
// transfers, for any reason. Other threads only queue commands (add, remove, resume) under the
// driver's lock and wake it (curl_multi_wakeup while it polls, which any thread may call, its
// condition otherwise), then wait on their transfer's own condition until the loop changed what
// they wait for. The loop waits until there is work (again once its last transfer ended), then in
// rounds: it carries out the queued commands, runs libcurl's work on every transfer, ends those
// that libcurl ended or that are past a limit, and wakes the threads whose transfers got
// something; between rounds it polls the sockets as long as libcurl asks, never past the nearest
// limit of a transfer in it. A caller-driven driver (a transfer's own) has no loop thread: the
// thread that waits runs the same rounds and polls itself.
//
// Cancellation wakes whoever drives by one road: a hook of the waiter's context wakes the handle
// (curl_multi_wakeup, which ends the poll under way or the next one), and the round after it
// finds the context canceled and ends the transfer. A Cancel call runs that hook on the canceling
// thread, and so does a signal, which cancels the root context from the watcher of the
// self-pipe (util/context.hpp) whatever instant it lands on. A deadline is no cancel: it caps the
// poll as a limit of the transfer. Nothing looks at a flag on a timer.
//
// Every call into libcurl on the handle or its transfers, and every use of the state the
// transfer callbacks touch, happens under the driver's lock; the thread that drives lets go of it
// only while it polls or waits for work.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/curl_handles.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace qiz::http {

using Clock = std::chrono::steady_clock;

// Starts the thread that drives a loop-driven driver. Tests swap in one that fails as std::thread
// does when the system gives no thread (std::system_error); null: std::thread itself.
using LoopThreadStarter = std::thread (*)(std::function<void()> loop);
void SetLoopThreadStarterForTesting(LoopThreadStarter starter);
std::thread StartLoopThread(std::function<void()> loop);

// What a driver asks of the one whose transfer it drives (an exchange); on the thread that
// drives, under the driver's lock.
class TransferOwner {
 public:
  // The transfer leaves the handle: libcurl ended it with rc, or the driver ends it for why.
  virtual void Done(CURLcode rc, const std::optional<std::string>& why) = 0;
  // The limit the transfer is past at now, if any: why it ends.
  virtual std::optional<std::string> PastLimit(Clock::time_point now) = 0;
  // When the nearest of those limits falls, if any.
  virtual std::optional<Clock::time_point> NextLimit() const = 0;
  // The reader caught up: whether the paused transfer goes on.
  virtual bool Resume() = 0;

 protected:
  ~TransferOwner() = default;
};

class Driver;

// A transfer as its driver keeps it: the handle and its place in the driver. Its owner holds it
// and sets the handle's options; the rest is the driver's, under the driver's lock.
class Transfer {
 public:
  explicit Transfer(TransferOwner& owner) : owner_(owner) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Makes the handle; false when libcurl cannot.
  bool Open(const CurlApi* api) {
    easy_ = NewEasyHandle(api);
    return easy_ != nullptr;
  }
  // The handle, until the transfer left its driver.
  CURL* Easy() const { return easy_.get(); }
  // Wakes the owner's waiting thread once the round is over; from a callback.
  void WakeAfterRound() { wake_ = true; }
  // The connection is not reused: it closes once the transfer ended.
  void KeepNoConnection() { keepNoConnection_ = true; }

 private:
  friend class Driver;
  enum class Place { kOut, kQueued, kIn };  // not in the driver, to be added, in the handle

  TransferOwner& owner_;
  Driver* driver_ = nullptr;
  EasyHandle easy_;
  Place place_ = Place::kOut;
  bool wake_ = false;
  bool keepNoConnection_ = false;
  bool waiting_ = false;  // its owner's thread waits on cv_
  std::condition_variable cv_;
  bool opened_ = false;                 // a connection was opened for the try about to start
  std::vector<curl_socket_t> sockets_;  // the sockets it opened or reused
};

class Driver {
 public:
  using Lock = std::unique_lock<std::mutex>;

  // loopDriven: the transport's shared driver, with its loop thread.
  Driver(const CurlApi* api, MultiHandle multi, bool loopDriven)
      : api_(api), loopDriven_(loopDriven), multi_(std::move(multi)) {}
  // Ends the loop thread, if any; no transfer uses the driver any more.
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  Lock Hold() { return Lock(mu_); }

  // The driver's options of t's handle: its owner, the callbacks that open and close sockets.
  bool Bind(Transfer& t);
  // Queues t to be added to the handle; under the lock. A loop-driven driver starts its loop
  // thread first, failing (and staying as it was) when no thread can be made.
  util::Status Add(Transfer& t);
  // Queues the paused t to go on; under the lock.
  void Resume(Transfer& t) { Queue(Command::kResume, t); }
  // Until until() holds or t left the driver: waits for the loop, or drives the handle. A Cancel
  // of ctx (if any) meanwhile wakes whoever drives.
  void WaitFor(Lock& lock, Transfer& t, const util::Context* ctx,
               const std::function<bool()>& until);
  // Takes t out of the driver and frees its handle: at once when it is not in the handle, else
  // through the thread that drives.
  void Remove(Lock& lock, Transfer& t);
  // Before each try of t, once its connection is ready (both ends as libcurl names them): a
  // connection taken from the cache is known by its ends.
  void TryStarts(Transfer& t, const char* peerIp, const char* localIp, int peerPort, int localPort);
  // Shuts the connections down that no transfer uses; under the lock.
  void ShutDownIdle();

 private:
  enum class Command { kAdd, kRemove, kResume };
  struct Queued {
    Command what;
    Transfer* t;
    bool operator==(const Queued&) const = default;
  };
  // Both ends of a connection, as the system or libcurl names them.
  struct Endpoint {
    int family = 0;
    std::array<unsigned char, 16> address{};
    int port = 0;
    bool operator==(const Endpoint&) const = default;
  };
  using Ends = std::pair<Endpoint, Endpoint>;  // local, peer
  // An open socket of the handle's connections: the transfer that uses it (null: idle in the
  // cache), and both of its ends once looked up.
  struct SocketUse {
    Transfer* user = nullptr;
    std::optional<Ends> ends;
  };

  static curl_socket_t OnOpenSocket(void* transfer, curlsocktype, curl_sockaddr* address);
  static int OnCloseSocket(void* driver, curl_socket_t socket);
  static Endpoint EndpointOf(const char* ip, int port);
  static std::optional<Ends> EndsOf(curl_socket_t s);

  util::Status StartLoop();
  void Queue(Command what, Transfer& t);
  // Wakes the thread that drives the handle for the work just queued.
  void Wake();
  void Run();
  void Round();
  void Poll(Lock& lock);
  // t leaves the handle (libcurl ended it, or why), and its owner's thread is woken.
  void End(Transfer& t, CURLcode rc, const std::optional<std::string>& why);
  // Takes t out of the handle and of the queue, and frees its handle.
  void Detach(Transfer& t);
  void Signal(Transfer& t) {
    if (t.waiting_) t.cv_.notify_one();
  }

  const CurlApi* api_;
  const bool loopDriven_;
  // Declared before the handle, whose cleanup closes the last ones.
  std::map<curl_socket_t, SocketUse> sockets_;
  MultiHandle multi_;
  std::mutex mu_;
  std::vector<Queued> queue_;        // in the order queued
  std::vector<Transfer*> attached_;  // the transfers in the handle
  std::thread loop_;                 // the loop thread, once started
  std::condition_variable work_;     // the loop waits here while there is nothing to drive
  bool polling_ = false;             // the thread that drives is in multi_poll, without the lock
  bool stopping_ = false;
};

}  // namespace qiz::http
