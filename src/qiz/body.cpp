/*
 * Builds bodies from bytes, files, file sections and readers, each a stream with its length and,
 * if asked for, its content MD5. The digest is computed first by reading the source through, so
 * the source is rewound before it is handed on. The V2 factories wrap the source in a
 * TeeReadNopCloser, which copies what is read to its writers and resets them when the stream is
 * repositioned, so that a body can be sent again.
 */
#include "qiz/body.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "qiz/errors.hpp"
#include "util/encoding.hpp"

namespace qiz {

// A writer that is no reseter, or a null one, is left as it is, since the cast then gives null.
void ResetWriter(util::Writer* writer) {
  if (auto* r = dynamic_cast<reseter*>(writer)) r->Reset();
}

util::Result<size_t> Body::Read(std::span<char> buf) {
  if (!stream_) return util::Fail("read from a body without a stream");
  auto n = stream_->Read(buf);
  // Only the bytes actually delivered reach the writer, not the whole buffer. If the writer fails,
  // its error replaces the count, though the stream has already moved past those bytes.
  if (n && *n > 0 && writer_) {
    VOKT_TRY(writer_->Write(std::string_view(buf.data(), *n)));
  }
  return n;
}

util::Status Body::Close() {
  if (auto* c = dynamic_cast<util::Closer*>(stream_.get())) (void)c->Close();
  if (auto* c = dynamic_cast<util::Closer*>(writer_.get())) (void)c->Close();
  return {};
}

// The sum covers what Read has passed on so far. A result of 0 also stands for a missing writer or
// one that is no Hash32.
uint32_t Body::Crc32() const {
  if (const auto* h = dynamic_cast<const Hash32*>(writer_.get())) return h->Sum32();
  return 0;
}

util::Result<size_t> TeeReadNopCloser::Read(std::span<char> buf) {
  auto n = reader_->Read(buf);
  if (n && *n > 0) {
    // The writers are served in order, and the first failure ends the read: those after it do not
    // get this chunk.
    for (const auto& w : writers_) {
      VOKT_TRY(w->Write(std::string_view(buf.data(), *n)));
    }
  }
  return n;
}

bool TeeReadNopCloser::IsSeekable() const {
  return dynamic_cast<util::Seeker*>(reader_.get()) != nullptr;
}

// Seek(0, Current) only asks for the position, so the writers keep their state; any other seek
// resets them, even one that lands on the same place. A reader that cannot seek gives 0 and no
// error; IsSeekable tells the cases apart.
util::Result<int64_t> TeeReadNopCloser::Seek(int64_t offset, util::Whence whence) {
  auto* s = dynamic_cast<util::Seeker*>(reader_.get());
  if (s == nullptr) return 0;
  auto pos = s->Seek(offset, whence);
  if (pos && (offset != 0 || whence != util::Whence::Current)) {
    for (const auto& w : writers_) ResetWriter(w.get());
  }
  return pos;
}

// Despite the type's name, the reader is closed here when it is a Closer.
util::Status TeeReadNopCloser::Close() {
  if (auto* c = dynamic_cast<util::Closer*>(reader_.get())) return c->Close();
  return {};
}

// If the reader cannot seek or give its position, mark_ keeps its earlier value.
void TeeReadNopCloser::Mark() {
  auto* s = dynamic_cast<util::Seeker*>(reader_.get());
  if (s == nullptr) return;
  if (auto pos = s->Seek(0, util::Whence::Current)) mark_ = *pos;
}

// A negative mark_ means that no mark was set. The seek comes before the writers are reset, so a
// failed one leaves their state alone; after a success they count from the mark, not from the
// stream's start.
util::Status TeeReadNopCloser::Reset() {
  auto* s = dynamic_cast<util::Seeker*>(reader_.get());
  if (s == nullptr) return util::Fail("Mark/Reset not support");
  if (mark_ < 0) return util::Fail("Mark is not called yet");
  VOKT_TRY(s->Seek(mark_, util::Whence::Start));
  for (const auto& w : writers_) ResetWriter(w.get());
  return {};
}

std::shared_ptr<TeeReadNopCloser> NewTeeReadNopCloser(std::shared_ptr<util::Reader> reader) {
  return std::make_shared<TeeReadNopCloser>(std::move(reader));
}

SectionReader::SectionReader(std::shared_ptr<util::File> file, int64_t offset, int64_t size)
    : file_(std::move(file)), base_(offset), pos_(offset) {
  // Offset 100 and size 50 give the limit 150. A sum beyond 63 bits is capped at the maximum, as
  // signed overflow would be undefined; the test subtracts so that it cannot overflow itself.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  limit_ = (size > 0 && offset > kMax - size) ? kMax : offset + size;
}

util::Result<size_t> SectionReader::Read(std::span<char> buf) {
  if (pos_ >= limit_) return 0;
  // Never reads past the section: with pos_ 140, limit_ 150 and a buffer of 64 bytes, 10 are asked
  // for.
  size_t want =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), limit_ - pos_));
  for (;;) {
    // pread takes its position from pos_ and leaves the descriptor's own offset alone, so sections
    // sharing one file do not disturb each other. A file that ends before limit_ gives 0, the end
    // of the stream.
    ssize_t n = ::pread(file_->fd(), buf.data(), want, static_cast<off_t>(pos_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return util::Failf("read {}: {}", file_->name(), std::strerror(errno));
    pos_ += n;
    return static_cast<size_t>(n);
  }
}

// Callers see positions relative to the section: with base_ 100 and limit_ 150, Seek(-10, End)
// sets pos_ to 140 and returns 40. A target before the section is refused and pos_ stays; one past
// the limit is accepted, and the next Read gives 0.
util::Result<int64_t> SectionReader::Seek(int64_t offset, util::Whence whence) {
  int64_t target = 0;
  switch (whence) {
    case util::Whence::Start: target = base_ + offset; break;
    case util::Whence::Current: target = pos_ + offset; break;
    case util::Whence::End: target = limit_ + offset; break;
  }
  if (target < base_) return util::Fail("Seek: invalid offset");
  pos_ = target;
  return target - base_;
}

namespace {

// The content MD5 of an in-memory reader, which is rewound to its start afterwards.
util::Result<std::string> InMemoryMD5(util::StringReader& r, int64_t size) {
  auto md5 = util::CalculateContentMD5(r, size);
  if (!md5) return md5;
  VOKT_TRY(r.Seek(0, util::Whence::Start));
  return md5;
}

util::Result<std::shared_ptr<Body>> BytesBody(std::string bytes, bool tee, bool calculateMD5) {
  // Taken before the move below, after which the string's content is unspecified.
  auto size = static_cast<int64_t>(bytes.size());
  auto reader = std::make_shared<util::StringReader>(std::move(bytes));
  std::string md5;
  if (calculateMD5) {
    VOKT_ASSIGN_OR_RETURN(md5, InMemoryMD5(*reader, size));
  }
  std::shared_ptr<util::Reader> stream = reader;
  if (tee) stream = NewTeeReadNopCloser(std::move(stream));
  return std::make_shared<Body>(std::move(stream), nullptr, size, std::move(md5));
}

util::Result<std::shared_ptr<Body>> FileBody(const std::string& path, bool tee, bool calculateMD5) {
  VOKT_ASSIGN_OR_RETURN(util::File opened, util::File::OpenRead(path));
  auto file = std::make_shared<util::File>(std::move(opened));
  VOKT_ASSIGN_OR_RETURN(int64_t size, file->Size());
  std::string md5;
  if (calculateMD5) {
    VOKT_ASSIGN_OR_RETURN(md5, util::CalculateContentMD5(*file, size));
    // The digest has read the file to its end; without the rewind the body would start there.
    VOKT_TRY(file->Seek(0, util::Whence::Start));
  }
  std::shared_ptr<util::Reader> stream = file;
  if (tee) stream = NewTeeReadNopCloser(std::move(stream));
  return std::make_shared<Body>(std::move(stream), nullptr, size, std::move(md5));
}

}  // namespace

util::Result<std::shared_ptr<Body>> NewBodyFromBytes(std::string bytes) {
  return BytesBody(std::move(bytes), false, true);
}

util::Result<std::shared_ptr<Body>> NewBodyFromBytesV2(std::string bytes, bool calculateMD5) {
  return BytesBody(std::move(bytes), true, calculateMD5);
}

util::Result<std::shared_ptr<Body>> NewBodyFromString(std::string text) {
  return BytesBody(std::move(text), false, true);
}

util::Result<std::shared_ptr<Body>> NewBodyFromStringV2(std::string text, bool calculateMD5) {
  return BytesBody(std::move(text), true, calculateMD5);
}

util::Result<std::shared_ptr<Body>> NewBodyFromFile(const std::string& path) {
  return FileBody(path, false, true);
}

util::Result<std::shared_ptr<Body>> NewBodyFromFileV2(const std::string& path, bool calculateMD5) {
  return FileBody(path, true, calculateMD5);
}

util::Result<std::shared_ptr<Body>> NewBodyFromSectionFileV2(std::shared_ptr<util::File> file,
                                                             int64_t offset, int64_t size,
                                                             bool calculateMD5) {
  std::string md5;
  if (calculateMD5) {
    // The digest reads through the file's own offset, unlike the section, so that offset is moved
    // here and left at 0 afterwards, wherever it stood before.
    VOKT_TRY(file->Seek(offset, util::Whence::Start));
    VOKT_ASSIGN_OR_RETURN(md5, util::CalculateContentMD5(*file, size));
    VOKT_TRY(file->Seek(0, util::Whence::Start));
  }
  auto section = std::make_shared<SectionReader>(std::move(file), offset, size);
  return std::make_shared<Body>(NewTeeReadNopCloser(std::move(section)), nullptr, size,
                                std::move(md5));
}

// Gathers the content in memory, which makes even a one-way reader seekable. A negative size means
// reading to the end; the body's length is then the number of bytes gathered.
util::Result<std::shared_ptr<Body>> NewBodyFromSizedReaderV2(util::Reader& reader, int64_t size,
                                                             bool calculateMD5) {
  util::StringWriter gathered;
  int64_t copied = 0;
  if (size >= 0) {
    VOKT_ASSIGN_OR_RETURN(copied, util::CopyN(gathered, reader, size));
  } else {
    VOKT_ASSIGN_OR_RETURN(gathered.out, util::ReadAll(reader));
    copied = static_cast<int64_t>(gathered.out.size());
  }
  if (copied != static_cast<int64_t>(gathered.out.size())) {
    return std::unexpected(QizClientError("unexpected reader").ToError());
  }
  return BytesBody(std::move(gathered.out), true, calculateMD5);
}

}  // namespace qiz
