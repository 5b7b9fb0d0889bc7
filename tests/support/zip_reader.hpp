// Reads ZIP archives with independent readers: Python's zipfile (entry by entry, every header
// field we care about) and `unzip -t` (the archive's integrity as Info-ZIP sees it).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace testsupport {

struct ZipEntry {
  std::string name;     // as zipfile decodes it
  std::string rawName;  // the name's bytes in the central directory
  int method = -1;
  int flags = 0;
  int localFlags = -1;        // the flags of the entry's local header
  std::string localRawName;   // and the name's bytes there
  std::vector<int> dateTime;  // as zipfile reports it
  long long externalAttr = -1;
  std::string extraHex;
  long long size = -1;
  long long compressedSize = -1;
  int createVersion = -1;
  int extractVersion = -1;
  std::string data;  // the decompressed bytes
};

struct ZipListing {
  std::vector<ZipEntry> entries;
  std::string badFile;  // what testzip() reported ("" when every CRC matched)
};

inline const char* kZipScript = R"PY(
import base64, json, struct, sys, zipfile
out = {"entries": [], "bad": ""}
b64 = lambda b: base64.b64encode(b).decode()
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], "rb") as f:
    bad = z.testzip()
    out["bad"] = bad or ""
    for i in z.infolist():
        # zipfile decodes an unflagged name as CP437, which maps each byte to one character.
        raw = i.orig_filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
        f.seek(i.header_offset)
        lflags, lnamelen = struct.unpack("<6xH18xH2x", f.read(30))
        out["entries"].append({
            "name": i.filename, "rawname": b64(raw), "method": i.compress_type,
            "flags": i.flag_bits, "lflags": lflags, "lrawname": b64(f.read(lnamelen)),
            "date": list(i.date_time), "attr": i.external_attr, "extra": i.extra.hex(),
            "size": i.file_size, "csize": i.compress_size,
            "cver": i.create_version, "ever": i.extract_version,
            "data": b64(z.read(i))})
print(json.dumps(out))
)PY";

inline std::string DecodeB64(const std::string& in) {
  static const std::string chars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int val = 0, bits = -8;
  for (unsigned char c : in) {
    if (c == '=') break;
    const auto pos = chars.find(static_cast<char>(c));
    if (pos == std::string::npos) continue;
    val = (val << 6) + static_cast<int>(pos);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

// The archive as Python's zipfile reads it; nothing when it cannot read it (the reason goes to
// `error`).
inline std::optional<ZipListing> ReadZipWithPython(const std::filesystem::path& archive,
                                                   std::string* error = nullptr) {
  const auto script = std::filesystem::path(archive).concat(".py");
  std::ofstream(script) << kZipScript;
  RunOptions o;
  o.args = {script.string(), archive.string()};
  auto r = RunProgram("/usr/bin/python3", o, {{"PATH", "/usr/bin:/bin"}});
  std::filesystem::remove(script);
  if (r.status != 0) {
    if (error) *error = r.out + r.err;
    return std::nullopt;
  }
  auto j = nlohmann::json::parse(r.out);
  ZipListing l;
  l.badFile = j["bad"].get<std::string>();
  for (const auto& e : j["entries"]) {
    ZipEntry z;
    z.name = e["name"].get<std::string>();
    z.rawName = DecodeB64(e["rawname"].get<std::string>());
    z.method = e["method"].get<int>();
    z.flags = e["flags"].get<int>();
    z.localFlags = e["lflags"].get<int>();
    z.localRawName = DecodeB64(e["lrawname"].get<std::string>());
    z.dateTime = e["date"].get<std::vector<int>>();
    z.externalAttr = e["attr"].get<long long>();
    z.extraHex = e["extra"].get<std::string>();
    z.size = e["size"].get<long long>();
    z.compressedSize = e["csize"].get<long long>();
    z.createVersion = e["cver"].get<int>();
    z.extractVersion = e["ever"].get<int>();
    z.data = DecodeB64(e["data"].get<std::string>());
    l.entries.push_back(std::move(z));
  }
  return l;
}

// `unzip -t` of the archive: its exit status and output.
inline RunResult TestZipWithUnzip(const std::filesystem::path& archive) {
  RunOptions o;
  o.args = {"-t", archive.string()};
  return RunProgram("/usr/bin/unzip", o, {{"PATH", "/usr/bin:/bin"}});
}

}  // namespace testsupport
