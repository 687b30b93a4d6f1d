#pragma once
// The mounted pack's texts: key → translated UTF-8 text, compared byte for byte. One buffer
// holds every key and value; an index of their places and an open-addressing table over the
// keys answer a lookup by string view. A pack of 50,000 texts is then a handful of
// allocations, not three per text.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

  // Room for `entries` texts of `bytes` bytes of keys and values in all.
  void reserve(std::size_t entries, std::size_t bytes = 0);
  // Adds the text, or replaces the value of a key already present (the later one wins).
  void insert_or_assign(std::string_view key, std::string_view value);
  // Every text of `other`, in its order, as if inserted one by one (reserve first for many).
  void insert_all(const PackTextMap& other);

  std::optional<std::string_view> find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key).has_value(); }
  // The value of a present key; throws std::out_of_range for an absent one.
  std::string_view at(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  // The bytes of the keys and values held (replaced values included).
  std::size_t byte_size() const { return bytes_.size(); }
  bool empty() const { return entries_.empty(); }

  // The texts in the order their keys first arrived.
  std::vector<std::pair<std::string_view, std::string_view>> items() const;

  // The same keys with the same values, whatever the order.
  bool operator==(const PackTextMap& other) const;

 private:
  struct Entry {
    std::size_t key_at = 0;
    std::size_t value_at = 0;
    std::uint32_t key_size = 0;
    std::uint32_t value_size = 0;
  };
  std::string_view key_of(const Entry& e) const { return std::string_view(bytes_).substr(e.key_at, e.key_size); }
  std::string_view value_of(const Entry& e) const { return std::string_view(bytes_).substr(e.value_at, e.value_size); }
  // The slot of `key`: its entry's, or the empty one where it would go.
  std::size_t slot_of(std::string_view key, std::size_t hash) const;
  void grow_slots(std::size_t entries);
  std::size_t append(std::string_view text);

  std::string bytes_;
  std::vector<Entry> entries_;
  // 0: empty; else the entry's index + 1. A power of two, at most half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace yvex_out
