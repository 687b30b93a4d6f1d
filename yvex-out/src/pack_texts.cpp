/*
 * A hash map from text keys to texts that keeps entries in insertion order and finds them by
 * linear probing. slots_ holds entry numbers plus one, with 0 for empty, and entries_ points at
 * bytes in blocks owned by storage_. Blocks are appended to and never rewritten, so copies of a
 * map can share them.
 */
#include "yvex_out/pack_texts.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace yvex_out {

namespace {

std::size_t hash_key(std::string_view key) { return std::hash<std::string_view>{}(key); }

std::uint32_t checked_size(std::string_view text) {
  // A text of 4 GiB cannot come from a pack (its archive is capped far below).
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("pack text too long");
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

PackTextMap::PackTextMap(std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
  std::size_t bytes = 0;
  for (const auto& [k, v] : texts) bytes += k.size() + v.size();
  reserve(texts.size(), bytes);
  for (const auto& [k, v] : texts) insert_or_assign(k, v);
}

// The write position in the current block is deliberately not copied. Two maps appending to the
// same free room would overwrite each other's texts.
PackTextMap::PackTextMap(const PackTextMap& other)
    : storage_(other.storage_),
      byte_size_(other.byte_size_),
      entries_(other.entries_),
      slots_(other.slots_) {}

PackTextMap& PackTextMap::operator=(const PackTextMap& other) {
  // The copy is finished before anything is replaced, so a failed allocation leaves this map as it
  // was.
  if (this != &other) *this = PackTextMap(other);
  return *this;
}

void PackTextMap::reserve(std::size_t entries, std::size_t bytes) {
  entries_.reserve(entries);
  if (bytes > room_left_) make_room(bytes);
  grow_slots(entries);
}

void PackTextMap::grow_slots(std::size_t entries) {
  // The table size is a power of two and at least twice the entry count: 20 entries need 40, which
  // becomes 64.
  std::size_t want = 16;
  while (want < entries * 2) want *= 2;
  if (want <= slots_.size()) return;
  slots_.assign(want, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::size_t at = slot_of(key_of(entries_[i]), hash_key(key_of(entries_[i])));
    // Entries keep their positions, so a rebuild just renumbers the slots.
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

// Returns the slot holding the key, or the empty one where it would go. It needs a nonempty table
// with a free slot, which the half-full limit guarantees, or the probe would not end.
std::size_t PackTextMap::slot_of(std::string_view key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t s = slots_[at];
    if (s == 0 || key_of(entries_[s - 1]) == key) return at;
  }
}

void PackTextMap::make_room(std::size_t bytes) {
  // Blocks grow with the map, so that many small copies cost few allocations; the bytes are
  // written before they are read, so the block is not cleared first.
  const std::size_t size = std::max({bytes, std::size_t{4096}, 2 * last_block_});
  std::shared_ptr<char[]> block(new char[size]);
  // Whatever room was left in the previous block is abandoned, but that block stays in storage_
  // because entries point into it.
  room_ = block.get();
  room_left_ = size;
  last_block_ = size;
  storage_.push_back(std::move(block));
}

const char* PackTextMap::append(std::string_view text) {
  if (text.size() > room_left_) make_room(text.size());
  char* at = room_;
  // An empty view may have a null pointer, which memcpy does not accept even for zero bytes.
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  room_ += text.size();
  room_left_ -= text.size();
  return at;
}

// A null key_at or value_at means the bytes must be copied in, while a pointer is stored as it is.
void PackTextMap::insert_at(std::string_view key, std::string_view value, const char* key_at, const char* value_at) {
  const std::uint32_t key_size = checked_size(key);
  const std::uint32_t value_size = checked_size(value);
  // Growing has to come before slot_of, since a rebuild moves the slots. With 16 slots the ninth
  // entry triggers growth to 32.
  if (entries_.size() + 1 > slots_.size() / 2) grow_slots(entries_.size() + 1);
  const std::size_t at = slot_of(key, hash_key(key));
  if (const std::uint32_t s = slots_[at]; s != 0) {
    // The replaced value's bytes stay behind unused; a pack replaces few of its texts.
    Entry& e = entries_[s - 1];
    e.value = value_at ? value_at : append(value);
    e.value_size = value_size;
    // Replaced bytes are not subtracted, so byte_size_ counts every value written.
    byte_size_ += value.size();
    return;
  }
  // Slots store the entry number plus one in 32 bits.
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("too many pack texts");
  Entry e;
  e.key = key_at ? key_at : append(key);
  e.key_size = key_size;
  e.value = value_at ? value_at : append(value);
  e.value_size = value_size;
  entries_.push_back(e);
  slots_[at] = static_cast<std::uint32_t>(entries_.size());
  byte_size_ += key.size() + value.size();
}

void PackTextMap::insert_or_assign(std::string_view key, std::string_view value) {
  insert_at(key, value, nullptr, nullptr);
}

void PackTextMap::keep(std::shared_ptr<const void> storage) {
  if (storage) storage_.push_back(std::move(storage));
}

// Nothing is copied, so both views must point into storage that has been handed to keep or
// otherwise outlives the map and its copies.
void PackTextMap::insert_kept(std::string_view key, std::string_view value) {
  insert_at(key, value, key.data(), value.data());
}

void PackTextMap::insert_all(const PackTextMap& other) {
  for (const Entry& e : other.entries_) insert_or_assign(key_of(e), value_of(e));
}

std::optional<std::string_view> PackTextMap::find(std::string_view key) const {
  // An empty map may have no slots at all, and slot_of cannot run on an empty table.
  if (entries_.empty()) return std::nullopt;
  const std::uint32_t s = slots_[slot_of(key, hash_key(key))];
  if (s == 0) return std::nullopt;
  return value_of(entries_[s - 1]);
}

std::string_view PackTextMap::at(std::string_view key) const {
  if (auto v = find(key)) return *v;
  throw std::out_of_range("no pack text under that key");
}

std::vector<std::pair<std::string_view, std::string_view>> PackTextMap::items() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.emplace_back(key_of(e), value_of(e));
  return out;
}

bool PackTextMap::operator==(const PackTextMap& other) const {
  if (size() != other.size()) return false;
  // Keys are unique, so equal sizes and a match for each entry prove equality whatever the
  // insertion order.
  for (const Entry& e : entries_) {
    const auto v = other.find(key_of(e));
    if (!v || *v != value_of(e)) return false;
  }
  return true;
}

}  // namespace yvex_out
