// The quick reader: most YAML files vokt reads (job files above all) are block mappings and
// sequences of one-line scalars, and the parser spends over a thousand instructions a byte on
// them. This reader takes such a text line by line and builds the nodes the parser would build;
// at the first thing outside that form it gives up, and the parser reads the text instead, so
// every error and every rarer construct is the parser's.
#include <string_view>
#include <unordered_set>
#include <vector>

#include "codec/yaml_document.hpp"

namespace codec::yaml::tree {
namespace {

constexpr int kMaxQuickDepth = 200;  // deeper documents go to the parser, which bounds them
constexpr size_t kMaxKey = 256;

bool IsEntry(std::string_view s) { return s == "-" || s.starts_with("- "); }

bool IsNullText(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A key the reader takes: a name that every reader types as text, so that two keys repeat
// exactly when their texts do.
bool IsKey(std::string_view k) {
  if (k.empty() || k.size() > kMaxKey || !(IsAlpha(k[0]) || k[0] == '_')) return false;
  for (const char c : k) {
    if (!(IsAlpha(c) || IsDigit(c) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
  }
  for (const std::string_view word :
       {"true", "True", "TRUE", "false", "False", "FALSE", "null", "Null", "NULL"}) {
    if (k == word) return false;
  }
  return true;
}

// Where the key of a mapping entry ends: its ':' followed by a blank or the end of the line.
size_t KeyEnd(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ':' && (i + 1 == s.size() || s[i + 1] == ' ')) return i;
  }
  return std::string_view::npos;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The keys of one mapping: a few are compared in turn, many are hashed.
class KeySet {
 public:
  // False when the key is there already.
  bool Add(std::string_view key) {
    if (hashed_.empty()) {
      for (const std::string_view k : few_) {
        if (k == key) return false;
      }
      few_.push_back(key);
      if (few_.size() < kFew) return true;
      hashed_.insert(few_.begin(), few_.end());
      return true;
    }
    return hashed_.insert(key).second;
  }

 private:
  static constexpr size_t kFew = 16;
  std::vector<std::string_view> few_;
  std::unordered_set<std::string_view> hashed_;
};

class QuickReader {
 public:
  explicit QuickReader(Document& doc) : doc_(doc) {}

  bool Read(std::string_view text) {
    if (!Split(text)) return false;
    if (lines_.empty()) return true;
    const DocNode* root = Block(lines_[0].indent, 0);
    if (root == nullptr || pos_ != lines_.size()) return false;
    doc_.root = root;
    return true;
  }

 private:
  struct Line {
    int number;
    int indent;
    std::string_view content;  // after the indentation
  };

  // The lines that hold something, each checked for the characters the reader takes.
  bool Split(std::string_view text) {
    int number = 0;
    while (!text.empty()) {
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      for (const char c : line) {
        if (c < 0x20 || c > 0x7e) return false;  // tabs, CR, control and non-ASCII bytes
      }
      size_t indent = 0;
      while (indent < line.size() && line[indent] == ' ') ++indent;
      const std::string_view content = line.substr(indent);
      if (indent == 0 && (content.starts_with("---") || content.starts_with("..."))) return false;
      if (!content.empty() && content[0] != '#') {
        lines_.push_back(Line{number, static_cast<int>(indent), content});
      }
      ++number;
    }
    return true;
  }

  DocNode* New(DocNode::Type type, int line) {
    DocNode& n = doc_.nodes.emplace_back();
    n.type = type;
    n.line = line;
    return &n;
  }

  bool Deeper(int than) const { return pos_ < lines_.size() && lines_[pos_].indent > than; }

  // The node that starts at the current line, whose indentation is `indent`.
  const DocNode* Block(int indent, int depth) {
    if (depth > kMaxQuickDepth) return nullptr;
    const Line& l = lines_[pos_];
    if (IsEntry(l.content)) return Sequence(indent, depth);
    if (KeyEnd(l.content) != std::string_view::npos) return Mapping(indent, l.content, depth);
    ++pos_;
    const DocNode* n = Scalar(l.content, l.number);
    return n == nullptr || Deeper(indent) ? nullptr : n;
  }

  // A value written on the lines after its key or dash: more indented, or a sequence at the
  // key's own indentation (only a mapping's values may be written so); none is null.
  const DocNode* Nested(int indent, bool indentless, int line, int depth) {
    if (Deeper(indent)) return Block(lines_[pos_].indent, depth + 1);
    if (indentless && pos_ < lines_.size() && lines_[pos_].indent == indent &&
        IsEntry(lines_[pos_].content)) {
      return Sequence(indent, depth + 1);
    }
    return New(DocNode::kNull, line);
  }

  const DocNode* Sequence(int indent, int depth) {
    DocNode* seq = New(DocNode::kSequence, lines_[pos_].number);
    while (pos_ < lines_.size() && lines_[pos_].indent == indent && IsEntry(lines_[pos_].content)) {
      const Line& l = lines_[pos_];
      const std::string_view after = l.content.substr(1);
      const std::string_view rest = TrimLeft(after);
      const int column = indent + 1 + static_cast<int>(after.size() - rest.size());
      const DocNode* item;
      if (rest.empty() || rest[0] == '#') {
        ++pos_;
        item = Nested(indent, false, l.number, depth);
      } else if (IsEntry(rest)) {
        return nullptr;  // "- - x"
      } else if (KeyEnd(rest) != std::string_view::npos) {
        item = Mapping(column, rest, depth + 1);
      } else {
        ++pos_;
        item = Scalar(rest, l.number);
      }
      if (item == nullptr || Deeper(indent)) return nullptr;
      seq->items.push_back(item);
    }
    return seq;
  }

  // A mapping whose keys stand at `column`; its first entry is `first`, the rest of the current
  // line (after a dash, for a mapping in a sequence).
  const DocNode* Mapping(int column, std::string_view first, int depth) {
    if (depth > kMaxQuickDepth) return nullptr;
    DocNode* map = New(DocNode::kMap, lines_[pos_].number);
    KeySet keys;
    std::string_view content = first;
    while (true) {
      const int number = lines_[pos_].number;
      const size_t colon = KeyEnd(content);
      if (colon == std::string_view::npos) return nullptr;
      const std::string_view key = content.substr(0, colon);
      if (!IsKey(key)) return nullptr;
      if (!keys.Add(key)) return nullptr;  // the parser says where it was first written
      DocNode* k = New(DocNode::kScalar, number);
      k->tag = "?";
      k->text = key;
      const std::string_view value = TrimLeft(content.substr(colon + 1));
      ++pos_;
      const DocNode* v = value.empty() || value[0] == '#' ? Nested(column, true, number, depth)
                                                          : Scalar(value, number);
      if (v == nullptr) return nullptr;
      map->items.push_back(k);
      map->items.push_back(v);
      if (pos_ == lines_.size() || lines_[pos_].indent < column) break;
      if (lines_[pos_].indent > column) return nullptr;
      if (IsEntry(lines_[pos_].content)) break;  // the caller's, or a fault it finds
      content = lines_[pos_].content;
    }
    return map;
  }

  // A scalar that fills the rest of its line, but for a comment.
  const DocNode* Scalar(std::string_view s, int line) {
    if (s[0] == '"' || s[0] == '\'') {
      const size_t close = s.find(s[0], 1);
      if (close == std::string_view::npos) return nullptr;
      const std::string_view inner = s.substr(1, close - 1);
      if (s[0] == '"' && inner.find('\\') != std::string_view::npos) return nullptr;
      const std::string_view after = s.substr(close + 1);
      const std::string_view tail = TrimLeft(after);
      if (!tail.empty() && !(tail[0] == '#' && tail.size() < after.size())) return nullptr;
      DocNode* n = New(DocNode::kScalar, line);
      n->tag = "!";
      n->text = inner;
      return n;
    }
    // Indicators may not begin a plain scalar, except a dash before a character that is not a
    // blank.
    if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s[0]) != std::string_view::npos &&
        !(s[0] == '-' && s.size() > 1 && s[1] != ' ')) {
      return nullptr;
    }
    const std::string_view text = TrimRight(s.substr(0, s.find(" #")));
    if (text.empty() || text.back() == ':' || text.find(": ") != std::string_view::npos) {
      return nullptr;
    }
    if (IsNullText(text)) return New(DocNode::kNull, line);
    DocNode* n = New(DocNode::kScalar, line);
    n->tag = "?";
    n->text = text;
    return n;
  }

  Document& doc_;
  std::vector<Line> lines_;
  size_t pos_ = 0;
};

}  // namespace

bool QuickRead(std::string_view text, Document& doc) { return QuickReader(doc).Read(text); }

}  // namespace codec::yaml::tree
