/*
 * Stores and looks up a pack's images and its per-site fit modes. Image keys are lowercased on
 * insertion and again on lookup, so matching ignores ASCII case, and a miss returns absent bytes.
 */
#include "yvex_out/pack.hpp"

#include <array>
#include <utility>

#include <yvex/text.hpp>

namespace yvex_out {
namespace {

// Order matters: word_index casts a word's position to the enum, so both word lists must follow
// their enumerators.
constexpr std::array<std::string_view, 6> kSiteWords = {"dialogue", "spell", "ending", "music_room", "menu_list",
                                                        "menu_desc"};
constexpr std::array<std::string_view, 4> kFitWords = {"clip", "shrink", "squeeze", "wrap"};

template <class Enum, std::size_t N>
std::optional<Enum> word_index(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i) {
    if (words[i] == word) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

SharedBytes find_in(const std::unordered_map<std::string, SharedBytes>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? SharedBytes{} : it->second;
}

}  // namespace

std::optional<PackSite> pack_site_from_word(std::string_view word) { return word_index<PackSite>(kSiteWords, word); }
std::optional<FitMode> fit_mode_from_word(std::string_view word) { return word_index<FitMode>(kFitWords, word); }

SharedBytes insert_pack_file(PackImages& images, PackImageMap map, std::string_view key, SharedBytes bytes) {
  auto& target = map == PackImageMap::ByPath ? images.by_path : images.by_name;
  // bytes is passed as a copy so that it is still intact for the replacement below.
  auto [it, inserted] = target.try_emplace(yvex::ascii_lower(key), bytes);
  if (inserted) return {};
  // A later file wins, and the bytes it displaced go back to the caller.
  return std::exchange(it->second, std::move(bytes));
}

std::size_t pack_image_count(const MountedPack& pack) {
  return pack.images ? pack.images->by_path.size() + pack.images->by_name.size() : 0;
}

SharedBytes pack_image_by_name(const MountedPack& pack, std::string_view file_name) {
  if (!pack.images) return {};
  return find_in(pack.images->by_name, yvex::ascii_lower(file_name));
}

SharedBytes pack_image_by_key(const MountedPack& pack, std::string_view key) {
  if (!pack.images) return {};
  const std::string lower = yvex::ascii_lower(key);
  // The path map takes precedence. The name map is then searched with the same full key, not with
  // its last component.
  if (SharedBytes hit = find_in(pack.images->by_path, lower); hit.present()) return hit;
  return find_in(pack.images->by_name, lower);
}

std::optional<FitMode> pack_fit_mode(const MountedPack& pack, std::uint8_t site) {
  // A site number without an entry simply finds nothing.
  auto it = pack.targets.find(static_cast<PackSite>(site));
  if (it == pack.targets.end()) return std::nullopt;
  return it->second;
}

// Drops this holder's reference, and the pack lives on while others hold it.
void release_mounted_pack(std::shared_ptr<const MountedPack>& pack) { pack.reset(); }

}  // namespace yvex_out
