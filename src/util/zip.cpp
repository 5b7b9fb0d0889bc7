#include "util/zip.hpp"

#include <zlib.h>

#include <limits>

#include "util/checksum.hpp"
#include "util/text.hpp"

namespace util {

namespace {

constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kCentralHeaderSig = 0x02014b50;
constexpr uint32_t kDataDescriptorSig = 0x08074b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;

constexpr uint16_t kVersion20 = 20;  // Deflate, directories
constexpr uint16_t kVersion45 = 45;  // ZIP64
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();
constexpr uint16_t kMax16 = std::numeric_limits<uint16_t>::max();
// Output is handed on in large pieces: one write per megabyte rather than one per small entry.
constexpr size_t kFlushAt = 1024 * 1024;

void Put16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xff));
  b.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put64(std::string& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool HasNonAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return true;
  }
  return false;
}

// The UTF-8 mark tells a reader to decode the name as UTF-8; a name in any other encoding (a
// Latin-1 or GBK file name) goes unmarked, as its bytes, for the reader to take as it can.
bool MarkedUtf8(std::string_view name) { return HasNonAscii(name) && ValidUTF8(name); }

}  // namespace

struct ZipDeflater::State {
  z_stream z{};
  std::string out;
  bool started = false;
  ~State() {
    if (started) deflateEnd(&z);
  }
};

ZipDeflater::ZipDeflater() : s_(std::make_unique<State>()) {}
ZipDeflater::~ZipDeflater() = default;

// Building a state allocates about a third of a megabyte (a quarter for the compressor, the rest
// for the output piece); resetting it between entries keeps that memory instead of handing it
// back to the allocator and asking for it again for every file.
Status ZipDeflater::Begin(std::string_view dictionary) {
  if (!s_->started) {
    if (deflateInit2(&s_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      return util::Fail("zip: cannot start the compressor");
    }
    s_->started = true;
    s_->out.resize(kPiece);
  } else if (deflateReset(&s_->z) != Z_OK) {
    return util::Fail("zip: cannot start the compressor");
  }
  if (dictionary.empty()) return Ok();
  // Only the window's worth at the end can be reached back into.
  constexpr size_t kWindow = 32 * 1024;
  if (dictionary.size() > kWindow) dictionary.remove_prefix(dictionary.size() - kWindow);
  if (deflateSetDictionary(&s_->z, reinterpret_cast<const Bytef*>(dictionary.data()),
                           static_cast<uInt>(dictionary.size())) != Z_OK) {
    return util::Fail("zip: cannot start the compressor");
  }
  return Ok();
}

Status ZipDeflater::Deflate(std::string_view data, bool finish, const Sink& sink) {
  return Run(data, finish ? Z_FINISH : Z_NO_FLUSH, sink);
}

Status ZipDeflater::Sync(const Sink& sink) { return Run({}, Z_SYNC_FLUSH, sink); }

Status ZipDeflater::Run(std::string_view data, int flush, const Sink& sink) {
  z_stream& z = s_->z;
  char* out = s_->out.data();
  // zlib's next_in is not const in older headers; it never writes through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = kPiece;
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) return util::Fail("zip: compression failed");
    const size_t n = kPiece - z.avail_out;
    if (n > 0) {
      VOKT_TRY(sink(std::string_view(out, n)));
    }
    // Short of finishing, room left over means that everything asked for went out.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  return Ok();
}

// The data of one entry: counted, checksummed and, for Deflate, compressed on the way through;
// or, for an entry compressed elsewhere, counted only.
class ZipWriter::EntryWriter final : public Writer {
 public:
  EntryWriter(ZipWriter& zw, Entry& entry, bool dir, bool raw)
      : zw_(zw), entry_(entry), dir_(dir), raw_(raw) {}

  Status Init() {
    if (raw_ || entry_.method != static_cast<uint16_t>(Method::Deflate)) return Ok();
    if (!zw_.deflater_) zw_.deflater_ = std::make_unique<ZipDeflater>();
    VOKT_TRY(zw_.deflater_->Begin());
    deflating_ = true;
    return Ok();
  }

  bool raw() const { return raw_; }

  Status Write(std::string_view data) override {
    if (zw_.failed_) return std::unexpected(*zw_.failed_);
    if (done_) return util::Fail("zip: write to a finished entry");
    if (dir_) {
      if (data.empty()) return Ok();
      return util::Fail("zip: write to directory");
    }
    if (!raw_) {
      entry_.crc = Crc32(data, entry_.crc);
      entry_.uncompressed += data.size();
    }
    if (!deflating_) {
      entry_.compressed += data.size();
      return zw_.Emit(data);
    }
    return Deflate(data, false);
  }

  // Flushes the compressor; the entry takes no data afterwards.
  Status Finish() {
    if (done_) return Ok();
    done_ = true;
    if (!deflating_) return Ok();
    return Deflate({}, true);
  }

 private:
  Status Deflate(std::string_view data, bool finish) {
    auto st = zw_.deflater_->Deflate(data, finish, [this](std::string_view piece) {
      entry_.compressed += piece.size();
      return zw_.Emit(piece);
    });
    if (!st && !zw_.failed_) return zw_.Fail(st.error());
    return st;
  }

  ZipWriter& zw_;
  Entry& entry_;
  bool dir_;
  bool raw_;
  bool deflating_ = false;
  bool done_ = false;
};

ZipWriter::ZipWriter(Writer& out) : out_(out) {}

ZipWriter::~ZipWriter() { (void)Close(); }

Status ZipWriter::Fail(Error e) {
  if (!failed_) failed_ = std::make_unique<Error>(e);
  return std::unexpected(std::move(e));
}

Status ZipWriter::Emit(std::string_view bytes) {
  if (failed_) return std::unexpected(*failed_);
  if (buf_.capacity() < kFlushAt + ZipDeflater::kPiece)
    buf_.reserve(kFlushAt + ZipDeflater::kPiece);
  buf_.append(bytes);
  offset_ += bytes.size();
  if (buf_.size() >= kFlushAt) return Flush();
  return Ok();
}

Status ZipWriter::Flush() {
  if (failed_) return std::unexpected(*failed_);
  if (buf_.empty()) return Ok();
  auto st = out_.Write(buf_);
  buf_.clear();
  if (!st) return Fail(st.error());
  return Ok();
}

Status ZipWriter::FinishEntry() {
  if (!current_) return Ok();
  auto st = current_->Finish();
  current_.reset();
  if (!st) return st;
  Entry& e = entries_.back();
  if ((e.flags & kFlagDataDescriptor) == 0) return Ok();
  std::string dd;
  Put32(dd, kDataDescriptorSig);
  Put32(dd, e.crc);
  if (e.compressed >= kMax32 || e.uncompressed >= kMax32) {
    Put64(dd, e.compressed);
    Put64(dd, e.uncompressed);
  } else {
    Put32(dd, static_cast<uint32_t>(e.compressed));
    Put32(dd, static_cast<uint32_t>(e.uncompressed));
  }
  return Emit(dd);
}

Result<Writer*> ZipWriter::CreateHeader(std::string_view name, Method method) {
  return StartEntry(name, method, false);
}

Status ZipWriter::CreateRawHeader(std::string_view name, Method method) {
  if (name.ends_with('/')) return util::Fail("zip: a directory entry has no data");
  VOKT_TRY(StartEntry(name, method, true));
  return Ok();
}

Status ZipWriter::WriteRaw(std::string_view compressed) {
  if (!current_ || !current_->raw()) return util::Fail("zip: no entry takes compressed data");
  return current_->Write(compressed);
}

Status ZipWriter::EndRaw(uint32_t crc, uint64_t size) {
  if (!current_ || !current_->raw()) return util::Fail("zip: no entry takes compressed data");
  if (failed_) return std::unexpected(*failed_);
  entries_.back().crc = crc;
  entries_.back().uncompressed = size;
  // The data descriptor follows with the next header or the central directory, as for an entry
  // written through CreateHeader's writer.
  return current_->Finish();
}

Result<Writer*> ZipWriter::StartEntry(std::string_view name, Method method, bool raw) {
  if (closed_) return util::Fail("zip: writer closed");
  VOKT_TRY(FinishEntry());
  if (failed_) return std::unexpected(*failed_);
  if (name.size() > kMax16) return util::Fail("zip: entry name too long");

  Entry e;
  e.name = std::string(name);
  e.offset = offset_;
  const bool dir = name.ends_with('/');
  e.method = dir ? static_cast<uint16_t>(Method::Store) : static_cast<uint16_t>(method);
  if (!dir) e.flags |= kFlagDataDescriptor;
  if (MarkedUtf8(name)) e.flags |= kFlagUtf8;

  std::string h;
  Put32(h, kLocalHeaderSig);
  Put16(h, kVersion20);
  Put16(h, e.flags);
  Put16(h, e.method);
  Put16(h, 0);  // time
  Put16(h, 0);  // date
  Put32(h, 0);  // crc, sizes: zero here (in the data descriptor or, for directories, truly zero)
  Put32(h, 0);
  Put32(h, 0);
  Put16(h, static_cast<uint16_t>(name.size()));
  Put16(h, 0);  // extra
  h.append(name);

  entries_.push_back(std::move(e));
  VOKT_TRY(Emit(h));
  current_ = std::make_unique<EntryWriter>(*this, entries_.back(), dir, raw);
  if (auto st = current_->Init(); !st) {
    current_.reset();
    return std::unexpected(Fail(st.error()).error());
  }
  return current_.get();
}

Status ZipWriter::Close() {
  if (closed_) return Ok();
  closed_ = true;
  // The archive is finished whatever happened before; the first failure is what is returned.
  Status first = FinishEntry();

  const uint64_t cdStart = offset_;
  for (const Entry& e : entries_) {
    const bool big = e.compressed >= kMax32 || e.uncompressed >= kMax32 || e.offset >= kMax32;
    std::string extra;
    if (big) {
      // Every 64-bit field goes into the extra record when any of them outgrows 32 bits; the
      // 32-bit fields then all read 0xFFFFFFFF.
      Put16(extra, kZip64ExtraId);
      Put16(extra, 24);
      Put64(extra, e.uncompressed);
      Put64(extra, e.compressed);
      Put64(extra, e.offset);
    }
    std::string h;
    Put32(h, kCentralHeaderSig);
    Put16(h, big ? kVersion45 : kVersion20);  // made by: MS-DOS attributes (none set)
    Put16(h, big ? kVersion45 : kVersion20);  // needed to extract
    Put16(h, e.flags);
    Put16(h, e.method);
    Put16(h, 0);
    Put16(h, 0);
    Put32(h, e.crc);
    Put32(h, big ? kMax32 : static_cast<uint32_t>(e.compressed));
    Put32(h, big ? kMax32 : static_cast<uint32_t>(e.uncompressed));
    Put16(h, static_cast<uint16_t>(e.name.size()));
    Put16(h, static_cast<uint16_t>(extra.size()));
    Put16(h, 0);  // comment
    Put16(h, 0);  // disk number
    Put16(h, 0);  // internal attributes
    Put32(h, 0);  // external attributes
    Put32(h, big ? kMax32 : static_cast<uint32_t>(e.offset));
    h.append(e.name);
    h.append(extra);
    if (auto st = Emit(h); !st && first) first = st;
  }
  const uint64_t cdEnd = offset_;
  const uint64_t count = entries_.size();
  const uint64_t cdSize = cdEnd - cdStart;

  std::string t;
  const bool zip64 = count >= kMax16 || cdSize >= kMax32 || cdStart >= kMax32;
  if (zip64) {
    Put32(t, kZip64EndSig);
    Put64(t, 44);  // size of the rest of this record
    Put16(t, kVersion45);
    Put16(t, kVersion45);
    Put32(t, 0);
    Put32(t, 0);
    Put64(t, count);
    Put64(t, count);
    Put64(t, cdSize);
    Put64(t, cdStart);
    Put32(t, kZip64LocatorSig);
    Put32(t, 0);
    Put64(t, cdEnd);  // where the ZIP64 end record starts
    Put32(t, 1);
  }
  Put32(t, kEndSig);
  Put16(t, 0);
  Put16(t, 0);
  Put16(t, zip64 ? kMax16 : static_cast<uint16_t>(count));
  Put16(t, zip64 ? kMax16 : static_cast<uint16_t>(count));
  Put32(t, zip64 ? kMax32 : static_cast<uint32_t>(cdSize));
  Put32(t, zip64 ? kMax32 : static_cast<uint32_t>(cdStart));
  Put16(t, 0);  // comment
  if (auto st = Emit(t); !st && first) first = st;
  if (auto st = Flush(); !st && first) first = st;
  return first;
}

}  // namespace util
