// Importing a batch of notes without adding a text that is already stored.

#include <cstring>
#include <unordered_set>

#include "store/detail/sqlite.h"
#include "store/store.h"

namespace vorn::store {

namespace {

constexpr uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct SipState {
  uint64_t v0 = 0x736f6d6570736575ULL;
  uint64_t v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL;
  uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void absorb(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// SipHash-1-3 with the key (0, 0); the message is `text` and then one 0xFF byte.
uint64_t siphash13_with_terminator(std::string_view text) {
  SipState s;  // key halves are zero, so the initial constants stand as they are
  const std::size_t total = text.size() + 1;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t m = 0;
    for (int b = 0; b < 8; ++b) {
      m |= uint64_t{static_cast<unsigned char>(text[i + static_cast<std::size_t>(b)])} << (8 * b);
    }
    s.absorb(m);
  }
  // Tail: what is left of the text, then 0xFF, possibly spilling into a full word.
  unsigned char tail[16] = {};
  const std::size_t rest = text.size() - i;
  std::memcpy(tail, text.data() + i, rest);
  tail[rest] = 0xFF;
  std::size_t tail_len = rest + 1;
  std::size_t offset = 0;
  if (tail_len == 8) {
    uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= uint64_t{tail[b]} << (8 * b);
    s.absorb(m);
    offset = 8;
    tail_len = 0;
  }
  uint64_t last = uint64_t{total & 0xFF} << 56;
  for (std::size_t b = 0; b < tail_len; ++b) last |= uint64_t{tail[offset + b]} << (8 * b);
  s.absorb(last);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

uint64_t text_hash(std::string_view text) {
  return siphash13_with_terminator(text);
}

Result<uint64_t> import_notes(Store& store, std::span<const ImportNote> notes) {
  auto& conn = store.connection();
  // The stored texts are read inside the transaction, so a note another
  // connection adds meanwhile is either in the set or waits for the commit.
  auto tx = detail::Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  std::unordered_set<uint64_t> known;
  {
    auto stored = conn.prepare("SELECT text FROM items");
    if (!stored) return std::unexpected(stored.error());
    for (auto row = stored->step(); row && *row; row = stored->step()) {
      if (auto text = stored->text_column(0)) known.insert(text_hash(*text));
    }
  }
  const std::string now = stored_time_now(conn.clock());
  auto exists = conn.prepare("SELECT 1 FROM items WHERE text = ?1 LIMIT 1");
  if (!exists) return std::unexpected(exists.error());
  auto insert = conn.prepare("INSERT INTO items (text, section, created_at) VALUES (?1, ?2, ?3)");
  if (!insert) return std::unexpected(insert.error());
  uint64_t count = 0;
  for (const ImportNote& note : notes) {
    const uint64_t h = text_hash(note.text);
    if (known.contains(h)) {
      // Equal hashes are only a hint; the exact comparison decides.
      if (auto r = exists->bind(1, std::string_view(note.text)); !r) {
        return std::unexpected(r.error());
      }
      auto row = exists->step();
      exists->reset();
      if (!row) return std::unexpected(row.error());
      if (*row) continue;
    }
    auto r = insert->bind(1, std::string_view(note.text));
    if (r) r = insert->bind(2, std::string_view(note.section));
    if (r) r = insert->bind(3, std::string_view(now));
    if (r) r = insert->run();
    insert->reset();
    if (!r) return std::unexpected(r.error());
    known.insert(h);
    ++count;
  }
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  return count;
}

}  // namespace vorn::store
