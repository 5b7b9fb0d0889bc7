// A streaming ZIP writer (PKWARE application note) over zlib's raw Deflate.
//
// Every header field is ours to set, so archives come out byte for byte the same for the same
// input: entries carry no modification time (MS-DOS time and date zero), no permissions and no
// extra fields, unless an entry or the archive outgrows the 32-bit fields, which then get their
// ZIP64 forms. File entries are written with a data descriptor after the data, so nothing is
// held back in memory; a name ending in "/" is a directory entry: stored, no data, sizes zero.
// Names are flagged as UTF-8 (general-purpose bit 11) when they hold bytes beyond ASCII and are
// valid UTF-8; any other name is written as its bytes, unflagged.
//
//   util::ZipWriter zw(file);
//   auto w = zw.CreateHeader("src/main.py", util::ZipWriter::Method::Deflate);
//   if (w) (*w)->Write(text);
//   zw.Close();   // central directory and end record; also done by the destructor
//
// An entry may also be compressed elsewhere, say on another thread, by a ZipDeflater, and added
// with CreateRawHeader, WriteRaw and EndRaw: the archive comes out byte for byte as if the data
// had gone through CreateHeader's writer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/io.hpp"

namespace util {

// The raw Deflate of one entry after another, as ZipWriter compresses its own entries: the same
// settings, and output handed on in the same pieces (at most kPiece bytes each) for the same
// calls. The state's memory (about a third of a megabyte) is kept from one entry to the next.
class ZipDeflater {
 public:
  static constexpr size_t kPiece = 64 * 1024;
  using Sink = std::function<Status(std::string_view piece)>;

  ZipDeflater();
  ~ZipDeflater();
  ZipDeflater(const ZipDeflater&) = delete;
  ZipDeflater& operator=(const ZipDeflater&) = delete;

  // Readies the state for a new entry, or for the next part of one whose earlier parts were
  // compressed apart: `dictionary` is then the data just before (at most its last 32 KiB
  // count), which this part's matches may reach back into.
  Status Begin(std::string_view dictionary = {});
  // Compresses data, and with `finish` ends the entry's stream; every piece of output goes to
  // sink, whose failure ends the call with it.
  Status Deflate(std::string_view data, bool finish, const Sink& sink);
  // Ends a part of the stream on a byte boundary without ending the stream (an empty stored
  // block), so that the next part, compressed apart, may follow it directly.
  Status Sync(const Sink& sink);

 private:
  Status Run(std::string_view data, int flush, const Sink& sink);
  struct State;
  std::unique_ptr<State> s_;
};

class ZipWriter {
 public:
  enum class Method : uint16_t { Store = 0, Deflate = 8 };

  // Writes to `out` (which must outlive the writer) from its current position, through a buffer.
  explicit ZipWriter(Writer& out);
  // Finishes the archive when Close was not called; a failure then is not reported.
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Ends the current entry and starts a new one. The returned writer takes the entry's data and
  // stays valid until the next CreateHeader or Close. A directory entry refuses data.
  Result<Writer*> CreateHeader(std::string_view name, Method method);

  // Ends the current entry and starts one of a file whose data the caller compresses (a
  // ZipDeflater for Deflate): WriteRaw takes the compressed bytes in order, EndRaw the CRC-32 and
  // size of the data before compression; the entry then takes no more data.
  Status CreateRawHeader(std::string_view name, Method method);
  Status WriteRaw(std::string_view compressed);
  Status EndRaw(uint32_t crc, uint64_t size);

  // Ends the current entry, writes the central directory and the end record, and flushes. Later
  // calls do nothing; the archive is finished even when an earlier write failed (the first
  // failure is returned).
  Status Close();

  // Bytes handed to the underlying writer or still buffered, from where the archive started.
  uint64_t Offset() const { return offset_; }

 private:
  class EntryWriter;
  struct Entry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    uint64_t offset = 0;  // of the local header
  };

  Status Emit(std::string_view bytes);
  Status Flush();
  Status FinishEntry();
  Status Fail(Error e);
  Result<Writer*> StartEntry(std::string_view name, Method method, bool raw);

  Writer& out_;
  std::string buf_;
  uint64_t offset_ = 0;
  std::vector<Entry> entries_;
  std::unique_ptr<EntryWriter> current_;
  std::unique_ptr<ZipDeflater> deflater_;  // one compressor for the whole archive, reset per entry
  std::unique_ptr<Error> failed_;          // the first failure; later writes are refused with it
  bool closed_ = false;
};

}  // namespace util
