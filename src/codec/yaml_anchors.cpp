/*
 * Maps anchor names to nodes in one array of slots, searched from a name's hash onward and round
 * the end. Name makes room through Place, gets a slot from Probe and fills it; too long a search
 * sends it through Rekey, which changes the key and has Place put every name back. Hashes hold
 * only for the key they were made under, and slot pointers only until the next Place.
 */
#include "codec/yaml_anchors.hpp"

#include <algorithm>
#include <random>

namespace codec::yaml::tree {
namespace {

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// A keyed hash made to withstand names chosen to collide without the key: SipHash, with one
// round for each word and three at the end.
uint64_t SipHash13(const uint64_t key[2], std::string_view s) {
  uint64_t v0 = key[0] ^ 0x736f6d6570736575, v1 = key[1] ^ 0x646f72616e646f6d;
  uint64_t v2 = key[0] ^ 0x6c7967656e657261, v3 = key[1] ^ 0x7465646279746573;
  auto round = [&] {
    v0 += v1, v1 = Rotl(v1, 13), v1 ^= v0, v0 = Rotl(v0, 32);
    v2 += v3, v3 = Rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = Rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = Rotl(v1, 17), v1 ^= v2, v2 = Rotl(v2, 32);
  };
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t m;
    std::memcpy(&m, s.data() + i, 8);  // little-endian, as the machines built for
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // The length's low byte sits on top, and at most 7 bytes remain below it: a name of 10 bytes
  // ends in a word of its last 2 and the number 10.
  uint64_t last = static_cast<uint64_t>(s.size()) << 56;
  for (size_t j = 0; i + j < s.size(); ++j)
    last |= static_cast<uint64_t>(static_cast<unsigned char>(s[i + j])) << (8 * j);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

void DrawKey(uint64_t key[2]) {
  std::random_device random;
  for (int i = 0; i < 2; ++i) key[i] = uint64_t{random()} << 32 | random();
}

}  // namespace

Anchors::Anchors() { DrawKey(key_); }

size_t Anchors::Hash(std::string_view name) const { return SipHash13(key_, name); }

void Anchors::Name(std::string_view name, DocNode* node) {
  // True for the empty table too, which gets 64 slots; of those, the 49th name (4 * 49 > 192)
  // makes 128.
  if (4 * (used_ + 1) > 3 * slots_.size() && !Place(std::max<size_t>(64, 2 * slots_.size())))
    Rekey();
  auto [s, looked] = Probe(name);
  while (looked > kLongRun && keys_ < kMaxKeys) {
    Rekey();
    std::tie(s, looked) = Probe(name);
  }
  if (s->node == nullptr) {
    const auto size = static_cast<uint32_t>(name.size());
    char* at = names_.Take(sizeof size + name.size());
    std::memcpy(at, &size, sizeof size);
    std::memcpy(at + sizeof size, name.data(), name.size());
    s->name = at;
    ++used_;
  }
  // Must not be null, which marks a slot as free.
  s->node = node;
}

void Anchors::Rekey() {
  do {
    ++keys_;
    DrawKey(key_);
  } while (!Place(slots_.size()) && keys_ < kMaxKeys);
}

std::pair<Anchors::Slot*, size_t> Anchors::Probe(std::string_view name) {
  size_t looked = 0;
  // Ends on a new name because Name keeps some slots free.
  for (size_t i = Hash(name) & mask_;; i = (i + 1) & mask_) {
    ++probes_, ++looked;
    Slot& s = slots_[i];
    if (s.node == nullptr || NameOf(s) == name) return {&s, looked};
  }
}

bool Anchors::Place(size_t slots) {
  std::vector<Slot> had = std::exchange(slots_, std::vector<Slot>(slots));
  mask_ = slots_.size() - 1;
  bool short_runs = true;
  for (const Slot& s : had) {
    if (s.node == nullptr) continue;
    auto [at, looked] = Probe(NameOf(s));
    *at = s;
    // Goes on after a long run, so that no name is lost when the result is false.
    short_runs = short_runs && looked <= kLongRun;
  }
  return short_runs;
}

}  // namespace codec::yaml::tree
