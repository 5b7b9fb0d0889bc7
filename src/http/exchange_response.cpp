// The response side of an exchange: its head and body as libcurl hands them over on the thread
// that drives, and the reads of the body on the exchange's own thread.
#include <algorithm>
#include <cstring>
#include <utility>

#include "http/exchange.hpp"

namespace qiz::http {

namespace {

constexpr size_t kMaxBufferedBody = 1 << 20;  // body bytes held before the transfer pauses
// Body bytes held of a body larger than kMaxBufferedBody (or of an open length) before its reader
// first asked for any (see OnWrite).
constexpr size_t kHeldBeforeRead = 64 << 10;

}  // namespace

util::Result<size_t> Exchange::Read(std::span<char> out, bool toFill) {
  if (!lease_.driver) return util::Fail("http: read on closed response body");
  Lock lock = lease_.driver->Hold();
  auto r = ReadLocked(lock, out, toFill);
  RunReadHooks(lock);
  return r;
}

std::string Exchange::TakeBuffered() {
  if (!lease_.driver) return {};
  Lock lock = lease_.driver->Hold();
  if (bufPos_ > 0) buf_.erase(0, std::exchange(bufPos_, 0));
  return std::exchange(buf_, {});
}

util::Result<size_t> Exchange::ReadLocked(Lock& lock, std::span<char> out, bool toFill) {
  readerAsked_ = true;
  size_t got = 0;  // the bytes of out filled so far
  for (;;) {
    if (bufPos_ < buf_.size()) {
      size_t n = std::min(out.size() - got, buf_.size() - bufPos_);
      std::memcpy(out.data() + got, buf_.data() + bufPos_, n);
      bufPos_ += n;
      got += n;
      if (bufPos_ == buf_.size()) {
        buf_.clear();
        bufPos_ = 0;
      }
      if (!toFill) return got;
    }
    if (got == out.size()) return got;
    // Bytes that came before a failure are returned first; the next read reports it.
    if (failure_) return got > 0 ? util::Result<size_t>(got) : std::unexpected(*failure_);
    if (done_) return got;
    if (transfer_.Easy() == nullptr) {
      return got > 0 ? util::Result<size_t>(got) : util::Fail("http: read on closed response body");
    }
    // What arrives while the reader waits goes straight into its span; only what does not fit
    // there is held in the buffer, for the next read.
    direct_ = out.subspan(got);
    directN_ = 0;
    fill_ = toFill;
    if (paused_) lease_.driver->Resume(transfer_);
    util::Status st = Drive(lock, [this] {
      return fill_ ? directN_ == direct_.size() : directN_ > 0 || bufPos_ < buf_.size();
    });
    got += directN_;
    direct_ = {};
    directN_ = 0;
    fill_ = false;
    if (got > 0 && !toFill) return got;
    if (!st) return got > 0 ? util::Result<size_t>(got) : util::PassUp(st);
  }
}

void Exchange::RunReadHooks(Lock& lock) {
  const int64_t n = std::exchange(unhooked_, 0);
  if (n == 0 || tr_->settings.postRead.empty()) return;
  lock.unlock();
  RunHooks(tr_->settings.postRead, n);
}

size_t Exchange::OnHeader(char* p, size_t size, size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  size_t total = size * n;
  ex->lastRecv_ = Clock::now();
  ex->Received(total);
  if (ex->headersDone_) return total;  // trailers
  // A head whose framing is invalid is refused as a whole, whatever libcurl would make of it.
  auto ended = ex->head_.Take(std::string_view(p, total));
  if (!ended) {
    ex->Fail(ended.error().message());
    return 0;
  }
  if (*ended) {
    ex->headersDone_ = true;
    ex->transfer_.WakeAfterRound();
  }
  return total;
}

size_t Exchange::OnWrite(char* p, size_t size, size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  size_t total = size * n;
  const size_t room = ex->direct_.size() - ex->directN_;
  if (room > 0) {
    // A reader waits (and the buffer is empty): its span first, the rest behind it.
    const size_t k = std::min(room, total);
    std::memcpy(ex->direct_.data() + ex->directN_, p, k);
    ex->directN_ += k;
    if (k < total) ex->buf_.append(p + k, total - k);
  } else {
    curl_off_t length = -1;
    (void)ex->api_->easy_getinfo(ex->transfer_.Easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Before its reader first asked, all of a body that the buffer may hold is taken in: a reader
    // that reads it whole takes the buffer over (TakeBuffered). Of a larger one only the first
    // bytes are, or that reader would copy them into its own buffer of the full length; it reads
    // the rest straight into that.
    const bool fits = length >= 0 && static_cast<uint64_t>(length) <= kMaxBufferedBody;
    const size_t most = ex->readerAsked_ || fits ? kMaxBufferedBody : kHeldBeforeRead;
    if (ex->buf_.size() - ex->bufPos_ >= most) {
      // The reader is behind, or has not asked yet: hold the transfer until it drained the
      // buffer.
      ex->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (ex->buf_.capacity() < ex->buf_.size() + total) {
      // Room for what may be held is made once, not regrown (and copied) as the bytes come.
      size_t want = most + kReceiveBlock;
      if (length >= 0) want = std::min(want, static_cast<size_t>(length));
      ex->buf_.reserve(std::max(want, ex->buf_.size() + total));
    }
    ex->buf_.append(p, total);
  }
  ex->lastRecv_ = Clock::now();
  ex->Received(total);
  // A read that fills its span is woken once it is full, or by the end of the transfer.
  if (!ex->fill_ || ex->directN_ == ex->direct_.size()) ex->transfer_.WakeAfterRound();
  return total;
}

namespace {

class ExchangeBody final : public ResponseBody {
 public:
  explicit ExchangeBody(std::unique_ptr<Exchange> ex) : ex_(std::move(ex)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    if (closed_) return util::Fail("http: read on closed response body");
    return ex_->Read(buf);
  }
  std::string TakeBuffered() override { return closed_ ? std::string() : ex_->TakeBuffered(); }
  util::Result<size_t> ReadToFill(std::span<char> buf) override {
    if (closed_) return util::Fail("http: read on closed response body");
    return ex_->Read(buf, true);
  }
  util::Status Close() override {
    if (!closed_) {
      closed_ = true;
      ex_->Close();
    }
    return {};
  }

 private:
  std::unique_ptr<Exchange> ex_;
  bool closed_ = false;
};

}  // namespace

std::shared_ptr<ResponseBody> NewExchangeBody(std::unique_ptr<Exchange> ex) {
  return std::make_shared<ExchangeBody>(std::move(ex));
}

}  // namespace qiz::http
