#pragma once
// The mounted pack's texts: key → translated UTF-8 text, compared byte for byte. Keys and
// values lie in a few large blocks of storage that never move: the map's own, filled as texts
// are copied in, or bytes handed over whole (a text table's file) that texts point into
// without a copy. An index of their places and an open-addressing table over the keys answer a
// lookup by string view. A pack of 50,000 texts is then a handful of allocations, not three
// per text.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yvex_out {

class PackTextMap {
 public:
  PackTextMap() = default;
  PackTextMap(std::initializer_list<std::pair<std::string_view, std::string_view>> texts);
  // A copy shares the storage, which no map changes once a text lies in it.
  PackTextMap(const PackTextMap& other);
  PackTextMap& operator=(const PackTextMap& other);
  PackTextMap(PackTextMap&&) noexcept = default;
  PackTextMap& operator=(PackTextMap&&) noexcept = default;

  // Room for `entries` texts of `bytes` bytes of keys and values in all.
  void reserve(std::size_t entries, std::size_t bytes = 0);
  // Adds the text, or replaces the value of a key already present (the later one wins).
  void insert_or_assign(std::string_view key, std::string_view value);
  // Every text of `other`, in its order, as if inserted one by one (reserve first for many).
  void insert_all(const PackTextMap& other);
  // Bytes that texts added by `insert_kept` may lie in; held unchanged as long as the map (and
  // its copies) live.
  void keep(std::shared_ptr<const void> storage);
  // As insert_or_assign, without copying: the key's and value's bytes lie in storage given to
  // `keep`.
  void insert_kept(std::string_view key, std::string_view value);

  std::optional<std::string_view> find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key).has_value(); }
  // The value of a present key; throws std::out_of_range for an absent one.
  std::string_view at(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  // The bytes of the keys and values held (replaced values included).
  std::size_t byte_size() const { return byte_size_; }
  bool empty() const { return entries_.empty(); }

  // The texts in the order their keys first arrived.
  std::vector<std::pair<std::string_view, std::string_view>> items() const;

  // The same keys with the same values, whatever the order.
  bool operator==(const PackTextMap& other) const;

 private:
  struct Entry {
    const char* key = nullptr;
    const char* value = nullptr;
    std::uint32_t key_size = 0;
    std::uint32_t value_size = 0;
  };
  static std::string_view key_of(const Entry& e) { return {e.key, e.key_size}; }
  static std::string_view value_of(const Entry& e) { return {e.value, e.value_size}; }
  // The slot of `key`: its entry's, or the empty one where it would go.
  std::size_t slot_of(std::string_view key, std::size_t hash) const;
  void grow_slots(std::size_t entries);
  // `text` copied into the map's own storage; answers where it now lies.
  const char* append(std::string_view text);
  void make_room(std::size_t bytes);
  void insert_at(std::string_view key, std::string_view value, const char* key_at, const char* value_at);

  std::vector<std::shared_ptr<const void>> storage_;
  // The unused end of the map's last own block (none in a fresh copy: that block is shared).
  char* room_ = nullptr;
  std::size_t room_left_ = 0;
  std::size_t last_block_ = 0;
  std::size_t byte_size_ = 0;
  std::vector<Entry> entries_;
  // 0: empty; else the entry's index + 1. A power of two, at most half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace yvex_out
