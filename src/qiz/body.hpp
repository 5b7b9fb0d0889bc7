// Request bodies: a stream with its size, its content MD5 and an optional writer that receives a
// copy of every byte read, plus the rewindable stream that lets a retry send the body again.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/error.hpp"
#include "util/io.hpp"

namespace qiz {

// A writer that can start over; writers of a TeeReadNopCloser that have it are reset when the
// reader is rewound, so a checksum fed by the copy covers only the bytes of the current try.
class reseter {
 public:
  virtual ~reseter() = default;
  virtual void Reset() = 0;
};

// A reader that only hands every read on to another one (to keep it open when it is closed, for
// instance). A body is rewound, and its writers started over, through such wrappers.
class Forwarder {
 public:
  virtual ~Forwarder() = default;
  virtual const std::shared_ptr<util::Reader>& Forwarded() const = 0;
};

// Starts the writer over when it is a reseter.
void ResetWriter(util::Writer* writer);

// A running 32-bit checksum fed through Write (the CRC-32 of an upload, for instance).
class Hash32 : public util::Writer {
 public:
  virtual uint32_t Sum32() const = 0;
};

class Body final : public util::Reader, public util::Closer {
 public:
  Body() = default;
  Body(std::shared_ptr<util::Reader> stream, std::shared_ptr<util::Writer> writer, int64_t size,
       std::string contentMD5)
      : stream_(std::move(stream)),
        writer_(std::move(writer)),
        size_(size),
        contentMD5_(std::move(contentMD5)) {}

  const std::shared_ptr<util::Reader>& Stream() const { return stream_; }
  void SetStream(std::shared_ptr<util::Reader> stream) { stream_ = std::move(stream); }
  const std::shared_ptr<util::Writer>& Writer() const { return writer_; }
  void SetWriter(std::shared_ptr<util::Writer> writer) { writer_ = std::move(writer); }
  int64_t Size() const { return size_; }
  void SetSize(int64_t size) { size_ = size; }
  // Base64 of the MD5 digest of the content; "" when it was not computed.
  const std::string& ContentMD5() const { return contentMD5_; }
  void SetContentMD5(std::string md5) { contentMD5_ = std::move(md5); }

  // Reads from the stream and hands what was read to the writer, if any; a failed copy fails
  // the read. 0 is the end of the data.
  util::Result<size_t> Read(std::span<char> buf) override;
  // Closes the stream and the writer where they can be closed; their results are ignored.
  util::Status Close() override;
  // The writer's current checksum when it is a Hash32; otherwise 0.
  uint32_t Crc32() const;

 private:
  std::shared_ptr<util::Reader> stream_;
  std::shared_ptr<util::Writer> writer_;
  int64_t size_ = 0;
  std::string contentMD5_;
};

// A stream over a reader that copies every byte read to its writers and can be rewound to a
// marked position (when the reader can seek). Close closes the reader.
class TeeReadNopCloser final : public util::Reader, public util::Seeker, public util::Closer {
 public:
  explicit TeeReadNopCloser(std::shared_ptr<util::Reader> reader) : reader_(std::move(reader)) {}

  void AddWriter(std::shared_ptr<util::Writer> writer) { writers_.push_back(std::move(writer)); }
  // The reader itself (reading it feeds no writer) and the writers it feeds.
  const std::shared_ptr<util::Reader>& Source() const { return reader_; }
  bool HasWriters() const { return !writers_.empty(); }
  const std::vector<std::shared_ptr<util::Writer>>& Writers() const { return writers_; }
  // Reads from the reader, then writes what was read to every writer in order; the first failed
  // write fails the read.
  util::Result<size_t> Read(std::span<char> buf) override;
  bool IsSeekable() const;
  // Seeks the reader when it can seek; otherwise 0 and no error. A seek that moves the reader
  // (anything but asking for the position) starts every writer that is a reseter over, as Reset
  // does: the bytes read after it are what the writers see, whoever rewinds the stream (the
  // transport resending it on a fresh connection or to a redirect's target, for instance).
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override;
  // Closes the reader when it can be closed.
  util::Status Close() override;
  // Remembers the reader's current position; a reader that cannot seek, or whose position cannot
  // be learnt, leaves the mark as it was.
  void Mark();
  // Rewinds to the mark and resets every writer that is a reseter. Fails with
  // "Mark/Reset not support" for a reader that cannot seek, "Mark is not called yet" before a
  // mark, or the reader's seek error.
  util::Status Reset();

  // The marked position; -1 while unmarked.
  int64_t MarkedPosition() const { return mark_; }

 private:
  std::shared_ptr<util::Reader> reader_;
  std::vector<std::shared_ptr<util::Writer>> writers_;
  int64_t mark_ = -1;
};

std::shared_ptr<TeeReadNopCloser> NewTeeReadNopCloser(std::shared_ptr<util::Reader> reader);

// Reads size bytes of a file from offset by position (pread): neither uses nor moves the file's
// own read position. Its end is offset + size, or the largest position when that overflows.
// Seek positions are relative to offset.
class SectionReader final : public util::Reader, public util::Seeker {
 public:
  SectionReader(std::shared_ptr<util::File> file, int64_t offset, int64_t size);
  util::Result<size_t> Read(std::span<char> buf) override;
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override;
  int64_t Size() const { return limit_ - base_; }

 private:
  std::shared_ptr<util::File> file_;
  int64_t base_;
  int64_t pos_;
  int64_t limit_;
};

// Bodies over bytes and texts keep their content in memory. The first forms always compute the
// content MD5 and read the content directly; the V2 forms compute it only when asked and read
// through a TeeReadNopCloser, so the body can be rewound between tries.
util::Result<std::shared_ptr<Body>> NewBodyFromBytes(std::string bytes);
util::Result<std::shared_ptr<Body>> NewBodyFromBytesV2(std::string bytes, bool calculateMD5);
util::Result<std::shared_ptr<Body>> NewBodyFromString(std::string text);
util::Result<std::shared_ptr<Body>> NewBodyFromStringV2(std::string text, bool calculateMD5);
// A body reading the file at path, its size taken from the file system. The file stays open until
// the body is closed.
util::Result<std::shared_ptr<Body>> NewBodyFromFile(const std::string& path);
util::Result<std::shared_ptr<Body>> NewBodyFromFileV2(const std::string& path, bool calculateMD5);
// size bytes of an open file from offset, read by position. With calculateMD5 the file is sought to
// offset for the digest and back to its start afterwards.
util::Result<std::shared_ptr<Body>> NewBodyFromSectionFileV2(std::shared_ptr<util::File> file,
                                                             int64_t offset, int64_t size,
                                                             bool calculateMD5);
// Copies exactly size bytes of reader into memory (everything it delivers for a negative size); a
// reader that ends early fails with its end-of-data error.
util::Result<std::shared_ptr<Body>> NewBodyFromSizedReaderV2(util::Reader& reader, int64_t size,
                                                             bool calculateMD5);

}  // namespace qiz
