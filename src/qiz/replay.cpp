#include "qiz/replay.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qiz {
namespace {

constexpr const char* kRetriedFailure = "execute http request failed! Retried {} times, error: {}";

// A reader over bytes: the caller's, which outlive the call, or a copy it holds. Seekable, so the
// HTTP layer can send it again on a redirect. Closing does nothing.
class BytesReader final : public util::Reader, public util::Seeker {
 public:
  explicit BytesReader(std::string_view data) : data_(data) {}
  explicit BytesReader(std::shared_ptr<const std::string> copy)
      : copy_(std::move(copy)), data_(*copy_) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    size_t n = std::min(buf.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    int64_t base = whence == util::Whence::Start     ? 0
                   : whence == util::Whence::Current ? int64_t(pos_)
                                                     : int64_t(data_.size());
    int64_t to = base + offset;
    if (to < 0) return util::Fail("seek: negative position");
    pos_ = std::min<size_t>(size_t(to), data_.size());
    return to;
  }

 private:
  std::shared_ptr<const std::string> copy_;
  std::string_view data_;
  size_t pos_ = 0;
};

// Reads what the reader has left, at most limit bytes (all of it for a negative limit), and
// drops it. A read failure ends it and is returned.
util::Status ReadOn(util::Reader& reader, int64_t limit) {
  std::array<char, 32 * 1024> buf;
  while (limit != 0) {
    size_t want = buf.size();
    if (limit > 0) want = static_cast<size_t>(std::min<int64_t>(limit, int64_t(want)));
    VOKT_ASSIGN_OR_RETURN(size_t n, reader.Read(std::span<char>(buf.data(), want)));
    if (n == 0) break;
    if (limit > 0) limit -= static_cast<int64_t>(n);
  }
  return {};
}

// What is left of a body of length bytes after read of them went out; -1 for a body of unknown
// length (it is read to its end).
int64_t LeftOf(int64_t length, int64_t read) {
  return length > 0 ? std::max<int64_t>(length - read, 0) : -1;
}

// Reads the body and appends every byte read to the buffer. Closing does nothing (it is not a
// Closer): the body itself is closed by the send operation when it returns. A failure of the body
// is kept: a body that failed cannot be sent again, whatever the buffer holds.
class CopyingReader final : public util::Reader {
 public:
  CopyingReader(std::shared_ptr<util::Reader> source, std::shared_ptr<std::string> buffer)
      : source_(std::move(source)), buffer_(std::move(buffer)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    auto n = source_->Read(buf);
    if (!n && !failure_) failure_ = n.error();
    if (n && *n > 0) buffer_->append(buf.data(), *n);
    return n;
  }
  // Reads what the exchange left unread of the body's length bytes, so the buffer holds the whole
  // body; the body's failure, now or earlier, is returned.
  util::Status Drain(int64_t length) {
    if (!failure_) (void)ReadOn(*this, LeftOf(length, int64_t(buffer_->size())));
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

 private:
  std::shared_ptr<util::Reader> source_;
  std::shared_ptr<std::string> buffer_;
  std::optional<util::Error> failure_;
};

// A body replayed from its own bytes whose writers all start over: every try reads the body
// itself (so its writers see the bytes of that try), and a seek, by the send operation before a
// try or by a redirect within one, rewinds the reader that holds the bytes and starts the
// writers over. Positions are counted from where the first try began; closing does nothing.
class RefeedingReader final : public util::Reader, public util::Seeker {
 public:
  RefeedingReader(std::shared_ptr<util::Reader> body, util::Seeker* source, int64_t mark,
                  std::vector<util::Writer*> writers)
      : body_(std::move(body)), source_(source), mark_(mark), writers_(std::move(writers)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return body_->Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    if (offset == 0 && whence == util::Whence::Current) {
      auto pos = source_->Seek(0, util::Whence::Current);
      if (!pos) return pos;
      return *pos - mark_;
    }
    if (whence == util::Whence::Start) offset += mark_;
    auto pos = source_->Seek(offset, whence);
    if (!pos) return pos;
    for (auto* w : writers_) ResetWriter(w);
    return *pos - mark_;
  }

 private:
  std::shared_ptr<util::Reader> body_;
  util::Seeker* source_;
  int64_t mark_;
  std::vector<util::Writer*> writers_;
};

// The first try of a body replayed from its own bytes: reads go through to the body (feeding its
// writers); it neither seeks nor closes.
class ForwardOnlyReader final : public util::Reader {
 public:
  explicit ForwardOnlyReader(std::shared_ptr<util::Reader> body) : body_(std::move(body)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    auto n = body_->Read(buf);
    if (n) read_ += static_cast<int64_t>(*n);
    return n;
  }
  int64_t BytesRead() const { return read_; }

 private:
  std::shared_ptr<util::Reader> body_;
  int64_t read_ = 0;
};

// A later try of such a body: the reader that holds the bytes, read directly (no writer is fed
// again). Seekable, so the HTTP layer can send it again on a redirect; closing does nothing. Keeps
// the body, which owns that reader, alive.
class RewoundReader final : public util::Reader, public util::Seeker {
 public:
  RewoundReader(std::shared_ptr<util::Reader> body, util::Reader* source, util::Seeker* seeker)
      : body_(std::move(body)), source_(source), seeker_(seeker) {}
  util::Result<size_t> Read(std::span<char> buf) override { return source_->Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    return seeker_->Seek(offset, whence);
  }

 private:
  std::shared_ptr<util::Reader> body_;
  util::Reader* source_;
  util::Seeker* seeker_;
};

// A copy of a body of unknown length starts at no more than this; beyond it, it grows.
constexpr int64_t kMaxCopyReserve = int64_t(256) << 20;

// How a body that SendRequest may send again gets the same bytes for the next try. The body is
// looked through (a Body's stream, a tee's reader, any Forwarder's reader) down to the reader that
// holds its bytes, gathering the writers fed on the way. When that reader can seek (bytes in
// memory, a file, a section of one) the body is rewound to where the first try began and read
// again, and the writers start over with it, so that a checksum covers the try that was stored;
// when one of them cannot start over, the writers see the body's bytes once instead (what the first
// try left unread is read through them before the first replay) and the later tries read the bytes
// directly. Only a body that cannot be rewound is copied while the first try sends it, into a
// buffer of its known length; one whose reader failed cannot be sent again.
class BodyReplay {
 public:
  BodyReplay(std::shared_ptr<util::Reader> body, int64_t length)
      : body_(std::move(body)), length_(length) {
    util::Reader* source = body_.get();
    while (source != nullptr) {
      if (auto* b = dynamic_cast<Body*>(source)) {
        if (b->Writer()) writers_.push_back(b->Writer().get());
        source = b->Stream().get();
      } else if (auto* tee = dynamic_cast<TeeReadNopCloser*>(source)) {
        for (const auto& w : tee->Writers()) writers_.push_back(w.get());
        source = tee->Source().get();
      } else if (auto* f = dynamic_cast<Forwarder*>(source)) {
        source = f->Forwarded().get();
      } else {
        break;
      }
    }
    if (auto* seeker = dynamic_cast<util::Seeker*>(source)) {
      if (auto pos = seeker->Seek(0, util::Whence::Current)) {
        source_ = source;
        seeker_ = seeker;
        mark_ = *pos;
        refeed_ = std::all_of(writers_.begin(), writers_.end(),
                              [](util::Writer* w) { return dynamic_cast<reseter*>(w) != nullptr; });
        return;
      }
    }
    buffer_ = std::make_shared<std::string>();
    if (length > 0) buffer_->reserve(static_cast<size_t>(std::min(length, kMaxCopyReserve)));
  }

  std::shared_ptr<util::Reader> FirstTry() {
    if (seeker_ == nullptr) {
      copier_ = std::make_shared<CopyingReader>(body_, buffer_);
      return copier_;
    }
    if (refeed_) {
      // Like a copying stream, the first try cannot be rewound by the transport: a call makes
      // the tries its retry policy allows, no more.
      refeeding_ = std::make_shared<RefeedingReader>(body_, seeker_, mark_, writers_);
      return std::make_shared<ForwardOnlyReader>(refeeding_);
    }
    first_ = std::make_shared<ForwardOnlyReader>(body_);
    return first_;
  }

  // The body for the next try, or the failure that keeps it from being sent again.
  util::Result<std::shared_ptr<util::Reader>> Next() {
    if (seeker_ == nullptr) {
      if (copier_) {
        VOKT_TRY(copier_->Drain(length_));
        copier_.reset();
      }
      return std::make_shared<BytesReader>(buffer_);
    }
    if (refeeding_) {
      VOKT_TRY(refeeding_->Seek(0, util::Whence::Start));
      return refeeding_;
    }
    if (first_) {
      VOKT_TRY(ReadOn(*first_, LeftOf(length_, first_->BytesRead())));
      first_.reset();
    }
    VOKT_TRY(seeker_->Seek(mark_, util::Whence::Start));
    return std::make_shared<RewoundReader>(body_, source_, seeker_);
  }

 private:
  std::shared_ptr<util::Reader> body_;
  int64_t length_;
  std::vector<util::Writer*> writers_;
  // Replayed from its own bytes:
  util::Reader* source_ = nullptr;
  util::Seeker* seeker_ = nullptr;
  int64_t mark_ = 0;
  bool refeed_ = false;
  std::shared_ptr<RefeedingReader> refeeding_;
  std::shared_ptr<ForwardOnlyReader> first_;
  // Replayed from a copy:
  std::shared_ptr<std::string> buffer_;
  std::shared_ptr<CopyingReader> copier_;
};

// The tee a body is, or forwards to; nullptr when there is none.
TeeReadNopCloser* TeeOf(util::Reader* body) {
  while (body != nullptr) {
    if (auto* tee = dynamic_cast<TeeReadNopCloser*>(body)) return tee;
    auto* f = dynamic_cast<Forwarder*>(body);
    body = f != nullptr ? f->Forwarded().get() : nullptr;
  }
  return nullptr;
}

void CloseStream(const std::shared_ptr<util::Reader>& stream) {
  if (auto* closer = dynamic_cast<util::Closer*>(stream.get())) (void)closer->Close();
}

// SendRequest: a body that may be sent again is replayed by a BodyReplay, made when the policy
// retries at all; the replay is made before the pause, so a body that cannot go again is not
// waited for. The caller's body is closed when the call ends.
class CopyReplay final : public Replay {
 public:
  CopyReplay(const QizRequest& request, const RetryPolicy* policy)
      : body_(request.Body()), policy_(policy) {}
  ~CopyReplay() override { CloseStream(body_); }
  std::string_view SendLog() const override { return "send http request"; }
  bool WarnsWhenSlow() const override { return true; }
  bool AfterPause() const override { return false; }
  void First(QizRequest& request) override {
    if (!request.Body() || policy_ == nullptr || !policy_->ShouldRetry(nullptr, 0)) return;
    replay_.emplace(request.Body(), request.Length());
    request.http::Request::SetBody(replay_->FirstTry());
  }
  std::optional<util::Error> Next(QizRequest& request, const FailedTry& last) override {
    if (!replay_) return std::nullopt;
    auto next = replay_->Next();
    if (next) {
      request.http::Request::SetBody(std::move(*next));
      return std::nullopt;
    }
    // A body whose reader failed while the rest of it was read for the replay.
    const util::Error& stuck = next.error();
    if (!last.exchange) return stuck;
    // The body's own failure is what ended the call; the exchange's failure names it too when it
    // was the body that failed mid-send.
    const bool named = last.error.message().find(stuck.message()) != std::string::npos;
    return RetriedFailure(last.attempts, named ? last.error : stuck);
  }

 private:
  std::shared_ptr<util::Reader> body_;
  const RetryPolicy* policy_;
  std::optional<BodyReplay> replay_;
};

// SendRequestV2: the tee the body is (or forwards to) is marked before the first try and reset
// to its mark after each pause; a body that cannot be rewound ends the call with the failure of
// the try before. The body is left open for the caller, who may send it again.
class RewindReplay final : public Replay {
 public:
  explicit RewindReplay(const QizRequest& request) : body_(request.Body()) {}
  std::string_view SendLog() const override { return "send http request v2"; }
  bool WarnsWhenSlow() const override { return true; }
  bool AfterPause() const override { return true; }
  void First(QizRequest&) override {
    tee_ = TeeOf(body_.get());
    if (tee_ != nullptr) tee_->Mark();
  }
  std::optional<util::Error> Next(QizRequest&, const FailedTry& last) override {
    if (!body_) return std::nullopt;
    if (tee_ == nullptr || !tee_->Reset()) return last.error;
    return std::nullopt;
  }

 private:
  std::shared_ptr<util::Reader> body_;
  TeeReadNopCloser* tee_ = nullptr;  // within body_
};

// SendRequestFromBytes: every try reads a fresh stream over the caller's bytes. When the call
// ends the caller's body is closed and put back in place of the stream, which must not outlive
// the bytes.
class BytesReplay final : public Replay {
 public:
  BytesReplay(QizRequest& request, std::string_view bytes)
      : request_(request), body_(request.Body()), bytes_(bytes) {}
  ~BytesReplay() override {
    CloseStream(body_);
    request_.http::Request::SetBody(body_);
  }
  std::string_view SendLog() const override { return "send http request"; }
  bool WarnsWhenSlow() const override { return false; }
  bool AfterPause() const override { return true; }
  void First(QizRequest& request) override {
    request.http::Request::SetBody(std::make_shared<BytesReader>(bytes_));
  }
  std::optional<util::Error> Next(QizRequest& request, const FailedTry&) override {
    First(request);
    return std::nullopt;
  }

 private:
  QizRequest& request_;
  std::shared_ptr<util::Reader> body_;
  std::string_view bytes_;
};

}  // namespace

util::Error RetriedFailure(int attempts, const util::Error& last) {
  return QizClientError(fmt::format(kRetriedFailure, attempts, last.message())).ToError(last);
}

std::unique_ptr<Replay> MakeReplay(ReplayMode mode, QizRequest& request, const RetryPolicy* policy,
                                   std::string_view bytes) {
  switch (mode) {
    case ReplayMode::Rewind: return std::make_unique<RewindReplay>(request);
    case ReplayMode::FromBytes: return std::make_unique<BytesReplay>(request, bytes);
    case ReplayMode::Copy: break;
  }
  return std::make_unique<CopyReplay>(request, policy);
}

}  // namespace qiz
