// The YAML document built from libyaml's events (see yaml_document.hpp): the nodes, the anchors,
// the keys of each mapping against the keys before them, and the blocks its items are kept in.
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <yaml.h>

#include "codec/yaml_anchors.hpp"
#include "codec/yaml_document.hpp"
#include "codec/yaml_input.hpp"
#include "codec/yaml_schema.hpp"
#include "util/text.hpp"

namespace codec::yaml {
namespace {

using read::IsNullText;
using read::KeyForm;
using read::Resolve;
using read::Scalar;
using tree::DocNode;
using tree::Document;

// Of what the parser takes: more than the readers read, so that what they skip may nest deeper,
// and few enough that a text of brackets is refused before its nodes fill the memory.
constexpr size_t kMaxParseDepth = 2000;
// Of flow collections (each costs libyaml a step for every token inside it): far beyond what a
// document holds.
constexpr size_t kMaxFlowDepth = 32;

using tree::Block;
constexpr size_t kMapAt = Block::kMapAt;

// The places of the open collections' items, one after another. A large block is a mapping of
// its own, grown where it stands or moved by the system (never copied), and by a quarter at a
// time, so that what is never used stays small.
class Waiting {
 public:
  Waiting() = default;
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  ~Waiting() { Block::Free(data_, capacity_ * sizeof(DocNode)); }

  size_t size() const { return size_; }
  DocNode* data() { return data_; }
  DocNode& operator[](size_t i) { return data_[i]; }
  void push_back(const DocNode& n) {
    if (size_ == capacity_) Grow();
    data_[size_++] = n;
  }
  void resize(size_t n) { size_ = n; }  // never more than it holds

  // Whether the block is worth giving away when all but the first `keep` items go: when it is a
  // mapping whose whole huge pages, once its slack is given back, those items fill but for an
  // eighth at most (the first `keep`, copied to a new block, and the end of the last page).
  // Otherwise the items are copied out, in the memory they take, and the block stays for the
  // next collection: so that items cost no more in a large collection than in small ones.
  bool Gathers(size_t keep) const {
    if (capacity_ * sizeof(DocNode) < kMapAt) return false;
    const size_t held = Block::Held(std::max(size_ * sizeof(DocNode), kMapAt));
    return 8 * (held - (size_ - keep) * sizeof(DocNode)) <= held;
  }

  // The block, which is the caller's from now on (its slack given back); what stays is a copy of
  // the first `keep`.
  Block Release(size_t keep) {
    Block block(data_, capacity_ * sizeof(DocNode));
    block.Trim(size_ * sizeof(DocNode));
    data_ = nullptr;
    size_ = capacity_ = 0;
    if (keep == 0) return block;
    while (capacity_ < keep) Grow();
    std::memcpy(static_cast<void*>(data_), block.get(), keep * sizeof(DocNode));
    size_ = keep;
    return block;
  }

 private:
  void Grow() {
    const size_t capacity = capacity_ < 64 ? 64
                            : capacity_ < kMapAt / sizeof(DocNode)
                                ? 2 * capacity_  // from the heap, copied
                                : capacity_ + capacity_ / 4;
    data_ = static_cast<DocNode*>(
        Block::Resize(data_, capacity_ * sizeof(DocNode), capacity * sizeof(DocNode)));
    capacity_ = capacity;
  }

  DocNode* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Builds the nodes from the parser's events: collections open on a stack of frames, anchors
// by name, and, when asked, each scalar key against the keys before it in its mapping (keys
// compared by their text form, as the readers see them). The items of the open collections
// wait in one place, each collection's after those of the one around it, and go to the
// document, together, when it closes: copied to its store, or, when they are many and more
// than what waits before them, the block they wait in becomes the document's.
class Builder {
 public:
  Builder(Document& doc, tree::Keys keys) : doc_(doc), unique_(keys == tree::Keys::kUnique) {}

  // One event of the document; false with `error` set when it fails.
  bool Event(const yaml_event_t& ev) {
    const int line = LineOf(ev);
    switch (ev.type) {
      case YAML_ALIAS_EVENT: {
        const DocNode* named = anchors_.Find(View(ev.data.alias.anchor));
        if (named == nullptr) return Fail(line, "found undefined alias");
        return Add(DocNode::AliasOf(*named, static_cast<size_t>(line)), line, true);
      }
      case YAML_SCALAR_EVENT: {
        const auto& s = ev.data.scalar;
        const std::string_view value(reinterpret_cast<const char*>(s.value), s.length);
        const bool plain = s.tag == nullptr && s.style == YAML_PLAIN_SCALAR_STYLE;
        // A null the parser puts in for a missing value stands where the next token does, which
        // may be lines later: it leaves the collection's last line where its key was.
        const bool missing = plain && s.length == 0 && ev.start_mark.index == ev.end_mark.index;
        const size_t at = ev.start_mark.line;
        if (plain && IsNullText(value)) {
          return Place(DocNode::Null(at), s.anchor, line, !missing);
        }
        return Place(s.tag != nullptr ? DocNode::Text(Keep(value), Tag(s.tag), at)
                                      : DocNode::Text(Keep(value), plain, at),
                     s.anchor, line);
      }
      case YAML_SEQUENCE_START_EVENT:
        return Open(ev, ev.data.sequence_start.anchor, ev.data.sequence_start.tag,
                    DocNode::kSequence, ev.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
      case YAML_MAPPING_START_EVENT:
        return Open(ev, ev.data.mapping_start.anchor, ev.data.mapping_start.tag, DocNode::kMap,
                    ev.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: Close(); return true;
      default: return true;
    }
  }

  // When the innermost open collection is a flow one: the line (from 0) of the last node it
  // holds, or its own when it holds none. A flow collection that the parser finds left open is
  // named by it: where its ',' or closing bracket was wanted.
  std::optional<int> OpenFlowLine() const {
    if (frames_.empty() || !frames_.back().flow) return std::nullopt;
    return frames_.back().last_line;
  }

  std::optional<util::Error> error;

 private:
  struct Frame {
    DocNode* kept;  // the collection, when the document keeps it on its own
    size_t place;   // else the place of it that waits
    size_t first;   // of its items among those that wait
    bool map;
    bool flow;
    int last_line;  // of the last node in it, or its own
    bool want_key = true;
    std::unordered_map<std::string_view, int> lines;  // key text form -> line
  };

  static std::string_view View(const yaml_char_t* s) { return reinterpret_cast<const char*>(s); }

  // A text kept by the document.
  std::string_view Keep(std::string_view s) {
    if (s.empty()) return {};
    char* at = doc_.texts.Take(s.size());
    std::memcpy(at, s.data(), s.size());
    return {at, s.size()};
  }

  // A node's own tag, kept by the document: the same text as the one before is kept once.
  tree::Tagged& Tag(const yaml_char_t* tag) {
    const std::string_view t = View(tag);
    if (t != last_tag_) last_tag_ = Keep(t);
    tree::Tagged& kept = *doc_.tagged.Take(1);
    kept = tree::Tagged{last_tag_, nullptr};
    return kept;
  }

  bool Fail(int line, std::string_view what) {
    error = util::Error(fmt::format("yaml: line {}: {}", line + 1, what));
    return false;
  }

  // The line (from 0) of an event's first token, as a node keeps it.
  static int LineOf(const yaml_event_t& ev) {
    return static_cast<int>(std::min<size_t>(ev.start_mark.line, DocNode::kMaxLine));
  }

  // A node in its place. A node with an anchor, or the root, is kept by the document on its
  // own, named by the anchor, and its place stands for it; `kept`, when given, is told where.
  bool Place(const DocNode& n, const yaml_char_t* anchor, int line, bool written = true,
             DocNode** kept = nullptr) {
    if (anchor == nullptr && !frames_.empty()) return Add(n, line, false, written);
    DocNode* own = doc_.nodes.Take(1);
    *own = n;
    if (anchor != nullptr) anchors_.Name(View(anchor), own);
    if (kept != nullptr) *kept = own;
    return Add(DocNode::PlaceOf(*own), line, false, written);
  }

  bool Open(const yaml_event_t& ev, const yaml_char_t* anchor, const yaml_char_t* tag,
            DocNode::Type type, bool flow) {
    const int line = LineOf(ev);
    if (frames_.size() >= kMaxParseDepth) return Fail(line, "document nested too deeply");
    // Each token costs libyaml a step for each flow collection open around it.
    if (flow && flow_depth_ >= kMaxFlowDepth) {
      return Fail(line,
                  fmt::format("flow collections nested deeper than {} levels", kMaxFlowDepth));
    }
    const DocNode n =
        DocNode::Collection(type, ev.start_mark.line, tag != nullptr ? &Tag(tag) : nullptr);
    Frame f{nullptr, waiting_.size(), 0, type == DocNode::kMap, flow, line, true, {}};
    if (!Place(n, anchor, line, true, &f.kept)) return false;
    f.first = waiting_.size();
    frames_.push_back(std::move(f));
    flow_depth_ += flow ? 1 : 0;
    return true;
  }

  // The innermost collection ends: its items go to the document.
  void Close() {
    Frame& f = frames_.back();
    const size_t count = waiting_.size() - f.first;
    const DocNode* items = nullptr;
    if (waiting_.Gathers(f.first)) {
      items =
          static_cast<const DocNode*>(doc_.gathered.emplace_back(waiting_.Release(f.first)).get()) +
          f.first;
    } else if (count != 0) {
      DocNode* at = doc_.items.Take(count);
      std::memcpy(static_cast<void*>(at), waiting_.data() + f.first, count * sizeof(DocNode));
      items = at;
    }
    waiting_.resize(f.first);
    DocNode& n = f.kept != nullptr ? *f.kept : waiting_[f.place];
    n.set_items(items, count);
    flow_depth_ -= f.flow ? 1 : 0;
    frames_.pop_back();
  }

  // A node in its place: the root, or the next item of the open collection. `line` is where it
  // is written: an alias's own line when the node is an anchor's, met again. A node the text
  // leaves out does not move the collection's last line.
  bool Add(const DocNode& place, int line, bool alias, bool written = true) {
    const DocNode& n = place.node();
    if (frames_.empty()) {
      doc_.root = &n;
      return true;
    }
    Frame& f = frames_.back();
    waiting_.push_back(place);
    if (written) f.last_line = line;
    if (!f.map) return true;
    const bool key = f.want_key;
    f.want_key = !f.want_key;
    if (!key || !unique_ || n.collection()) return true;
    const std::string_view form = Form(n);
    auto [it, added] = f.lines.emplace(form, line + 1);
    if (added) return true;
    // An alias is named by the form of its anchor's scalar, a written key by its text.
    return Fail(line, fmt::format("mapping key \"{}\" already defined at line {}",
                                  alias ? form : n.text(), it->second));
  }

  // The text form of a scalar key: its text for a text, kept apart when it differs.
  std::string_view Form(const DocNode& n) {
    if (n.type() == DocNode::kNull) return "<nil>";
    const Scalar s = Resolve(n);
    if (s.text) return n.text();
    std::string form = KeyForm(s, n.text());
    if (form == n.text()) return n.text();
    return forms_.emplace_back(std::move(form));
  }

  Document& doc_;
  bool unique_;
  std::vector<Frame> frames_;
  Waiting waiting_;  // items of the open collections
  size_t flow_depth_ = 0;
  tree::Anchors anchors_;
  std::string_view last_tag_;
  std::deque<std::string> forms_;  // key forms that are not the key's text
};

}  // namespace

util::Status tree::Parse(std::string_view text, Document& doc, Keys keys) {
  doc = Document();
  doc.size = text.size();
  const read::Input in(text);
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return util::Failf("yaml: out of memory");
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> release(&parser, yaml_parser_delete);
  read::Feed feed(in.text);
  yaml_parser_set_input(&parser, read::Feed::Read, &feed);
  Builder builder(doc, keys);
  bool ended = false;  // the first document has ended
  for (;;) {
    yaml_event_t ev;
    if (yaml_parser_parse(&parser, &ev) == 0) {
      return std::unexpected(read::ParseError(parser, in, feed, builder.OpenFlowLine()));
    }
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event(&ev, yaml_event_delete);
    switch (ev.type) {
      case YAML_STREAM_END_EVENT: return util::Ok();
      case YAML_DOCUMENT_END_EVENT: ended = true; break;
      case YAML_DOCUMENT_START_EVENT:
        if (!ended) break;
        // A further document: not read, but its text must be YAML's as well.
        return read::CheckCharacters(in, read::LineStart(in.text, ev.start_mark.line));
      default:
        if (!builder.Event(ev)) return std::unexpected(std::move(*builder.error));
    }
  }
}

const DocNode* tree::Find(const DocNode& map, std::string_view key, bool foldCase) {
  if (map.type() != DocNode::kMap) return nullptr;
  for (size_t i = 0; i + 1 < map.items().size(); i += 2) {
    if (map.items()[i]->scalar() && map.items()[i]->text() == key) return map.items()[i + 1];
  }
  if (!foldCase) return nullptr;
  for (size_t i = 0; i + 1 < map.items().size(); i += 2) {
    const DocNode& k = *map.items()[i];
    if (k.scalar() && util::EqualFoldASCII(k.text(), key)) return map.items()[i + 1];
  }
  return nullptr;
}

}  // namespace codec::yaml
