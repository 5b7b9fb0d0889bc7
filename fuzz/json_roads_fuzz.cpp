// Fuzz target that holds the codec's plain JSON scanner against the library parser. The
// decoder reads a document with its own scanner when the scanner is sure of it and with the
// library parser otherwise; a document that starts with a byte order mark always goes to the
// library parser, which skips the mark. So each input is read as it is and again behind a mark,
// loosely and strictly, into targets that between them see every event the decoder is given:
// a Value (structure, keys, texts, numbers to the bit), the test records (every kind, widths,
// float32 from the number's text, times, nested records), lists and maps of exact integers
// and floats, and a map that keeps its keys in the order they came, repeats included. Both
// readings must agree on each: what was read, written back exactly, or the error, its kind
// and its text; the members handed over agree as HandedOverAlike says.
//
// The same body is compiled with a small replay main into the normal build, where a test runs
// the seed corpus (fuzz/corpus/json_roads) through it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/json.hpp"
#include "codec/records.hpp"
#include "everything.hpp"

namespace {

using namespace codec_test;
using fuzzing::Everything;

// The members of an object in the order the decoder was given them.
struct KeyTap {
  std::deque<std::pair<std::string, codec::Value>> members;

  static size_t Size(const void* p) { return static_cast<const KeyTap*>(p)->members.size(); }
  static void Clear(void* p) { static_cast<KeyTap*>(p)->members.clear(); }
  static void ForEach(const void*, void (*)(void*, const std::string&, const void*), void*) {}
  static void* Slot(void* p, std::string_view key) {
    return &static_cast<KeyTap*>(p)->members.emplace_back(std::string(key), codec::Value()).second;
  }
};
const codec::TypeInfo kKeyTap{.kind = codec::Kind::Map,
                              .elem = codec::TypeOf<codec::Value>(),
                              .size = &KeyTap::Size,
                              .clear = &KeyTap::Clear,
                              .for_each = &KeyTap::ForEach,
                              .slot = &KeyTap::Slot};

void Dump(std::string& out, const codec::Value& v) {
  char buf[64];
  switch (v.kind()) {
    case codec::Value::Kind::Null: out += 'n'; break;
    case codec::Value::Kind::Bool: out += v.as_bool() ? 't' : 'f'; break;
    case codec::Value::Kind::Number:
      // %a is exact and keeps the sign of zero.
      std::snprintf(buf, sizeof buf, "%a", v.as_double());
      out += buf;
      if (v.is_integer()) out += "i" + std::to_string(v.as_int64());
      break;
    case codec::Value::Kind::String:
      out += std::to_string(v.as_string().size()) + '"' + v.as_string();
      break;
    case codec::Value::Kind::Array:
      out += '[';
      for (const auto& e : v.as_array()) Dump(out, e), out += ',';
      out += ']';
      break;
    case codec::Value::Kind::Object:
      out += '{';
      for (const auto& [k, e] : v.as_object()) {
        out += std::to_string(k.size()) + ':' + k + '=';
        Dump(out, e);
        out += ',';
      }
      out += '}';
      break;
  }
}

// The library counts the mark's three bytes in the columns of the first line (but for column 0,
// where it stands after giving back a line break), and shows them in what it last read while
// that is the first token.
std::string WithoutMark(std::string message) {
  static constexpr std::string_view kAt = "at line 1, column ";
  static constexpr std::string_view kRead = "last read: '\xEF\xBB\xBF";
  if (const size_t at = message.find(kAt); at != std::string::npos) {
    const size_t digits = at + kAt.size();
    size_t end = digits;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    if (end > digits) {
      const long column = std::strtol(message.substr(digits, end - digits).c_str(), nullptr, 10);
      if (column >= 3) message.replace(digits, end - digits, std::to_string(column - 3));
    }
  }
  if (const size_t at = message.find(kRead); at != std::string::npos) {
    message.erase(at + kRead.size() - 3, 3);
  }
  return message;
}

// Whether a reading is of the text behind a mark.
enum class Mark : bool { None, Given };

bool Outcome(std::string& out, const util::Status& st, Mark mark) {
  if (st) return true;
  const auto* d = st.error().As<codec::json::DecodeError>();
  const bool syntax = d != nullptr && d->kind == codec::json::DecodeError::Kind::Syntax;
  out += "error " + std::to_string(d ? static_cast<int>(d->kind) : -1) + ": " +
         (syntax && mark == Mark::Given ? WithoutMark(st.error().message()) : st.error().message());
  return false;
}

util::Status Read(std::string_view doc, bool strict, void* target, const codec::TypeInfo* type) {
  return strict ? codec::json::DecodeStrictAny(doc, target, type)
                : codec::json::DecodeAny(doc, target, type);
}

// A record or container, read and written back.
template <class T>
void Probe(std::string& out, std::string_view doc, bool strict, Mark mark) {
  T v{};
  Outcome(out, Read(doc, strict, &v, codec::TypeOf<T>()), mark);
  auto text = codec::json::Encode(v);
  out += " | " + (text ? *text : "unwritable: " + text.error().message()) + '\n';
}

// Everything one reading gives, as text.
std::string Transcript(std::string_view doc, bool strict, Mark mark,
                       std::vector<std::string>& members) {
  std::string out;
  {
    codec::Value v;
    Outcome(out, Read(doc, strict, &v, codec::TypeOf<codec::Value>()), mark);
    out += " | ";
    Dump(out, v);
    out += '\n';
  }
  {
    // The members as they were handed over, apart from the transcript (see HandedOverAlike).
    KeyTap tap;
    Outcome(out, Read(doc, strict, &tap, &kKeyTap), mark);
    out += '\n';
    for (const auto& [k, v] : tap.members) {
      std::string member = std::to_string(k.size()) + ':' + k + '=';
      Dump(member, v);
      members.push_back(std::move(member));
    }
  }
  Probe<Everything>(out, doc, strict, mark);
  Probe<Kinds>(out, doc, strict, mark);
  Probe<std::vector<std::optional<int64_t>>>(out, doc, strict, mark);
  Probe<std::vector<std::optional<uint64_t>>>(out, doc, strict, mark);
  Probe<std::vector<std::optional<int32_t>>>(out, doc, strict, mark);
  Probe<std::vector<std::optional<float>>>(out, doc, strict, mark);
  Probe<std::map<std::string, std::optional<int64_t>>>(out, doc, strict, mark);
  Probe<std::map<std::string, std::optional<uint64_t>>>(out, doc, strict, mark);
  Probe<std::map<std::string, std::optional<float>>>(out, doc, strict, mark);
  return out;
}

// A member as Transcript writes it: "<length>:<key>=<value>".
std::string_view KeyOf(std::string_view member) {
  size_t colon = member.find(':');
  const size_t length = std::stoul(std::string(member.substr(0, colon)));
  return member.substr(0, colon + 1 + length);
}

// The members handed over by the reading with the scanner against those of the library alone.
// Where the scanner gives up part-way, the library reads the whole text again into the same
// target, so what the scanner handed over comes first and then everything the library hands
// over. That is alike when the scanner's part is a beginning of the library's: the same keys,
// and the same values but for the last, which the scanner may have left half-filled when it
// gave up (the library then fills the same member afresh; a real target takes a member twice as
// it takes it once). Anything else is a divergence.
bool HandedOverAlike(const std::vector<std::string>& plain,
                     const std::vector<std::string>& library) {
  if (plain == library) return true;
  if (plain.size() <= library.size()) return false;
  const size_t given = plain.size() - library.size();
  if (given > library.size()) return false;
  if (!std::equal(library.begin(), library.end(), plain.begin() + static_cast<ptrdiff_t>(given))) {
    return false;
  }
  for (size_t i = 0; i < given; ++i) {
    if (i + 1 < given ? plain[i] != library[i] : KeyOf(plain[i]) != KeyOf(library[i])) return false;
  }
  return true;
}

std::string Joined(const std::vector<std::string>& members) {
  std::string out = "members:";
  for (const auto& m : members) out += ' ' + m;
  return out;
}

// Shows the first line of the transcripts that differs.
[[noreturn]] void Diverged(std::string_view doc, bool strict, const std::string& plain,
                           const std::string& library) {
  size_t from = 0;
  while (true) {
    const size_t a = plain.find('\n', from), b = library.find('\n', from);
    if (a != b || plain.compare(from, a - from, library, from, b - from) != 0) break;
    from = a + 1;
  }
  auto line = [from](const std::string& t) { return t.substr(from, t.find('\n', from) - from); };
  std::fprintf(stderr,
               "PLAIN SCANNER AND LIBRARY PARSER DIFFER (%s reading) on:\n%.*s\n"
               "--- as read:\n%s\n--- by the library:\n%s\n",
               strict ? "strict" : "loose", static_cast<int>(doc.size()), doc.data(),
               line(plain).c_str(), line(library).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view doc(reinterpret_cast<const char*>(data), size);
  // The decoder drops leading blanks before either road sees the text.
  while (!doc.empty() && (doc[0] == ' ' || doc[0] == '\t' || doc[0] == '\n' || doc[0] == '\r')) {
    doc.remove_prefix(1);
  }
  // A text that starts as a mark does (whole or not) is the library's alone, and one behind a
  // second mark would read otherwise.
  static constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (doc.empty() || doc[0] == kMark[0]) return 0;
  const std::string marked = std::string(kMark) + std::string(doc);
  for (bool strict : {false, true}) {
    std::vector<std::string> plainMembers, libraryMembers;
    const std::string plain = Transcript(doc, strict, Mark::None, plainMembers);
    const std::string library = Transcript(marked, strict, Mark::Given, libraryMembers);
    if (plain != library) Diverged(doc, strict, plain, library);
    if (!HandedOverAlike(plainMembers, libraryMembers)) {
      Diverged(doc, strict, Joined(plainMembers), Joined(libraryMembers));
    }
  }
  return 0;
}
