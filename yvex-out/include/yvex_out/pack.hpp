#pragma once
// The mounted presentation pack: one record for the game, the renderer and the statistics,
// and its shared block of images, which every holder reads without a copy.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yvex_out/drawlist.hpp"
#include "yvex_out/textref.hpp"

namespace yvex_out {

// Where a translated text is laid out (the `[targets]` keys of pack.toml).
enum class PackSite : std::uint8_t { Dialogue = 0, Spell = 1, Ending = 2, MusicRoom = 3, MenuList = 4, MenuDesc = 5 };
// How a translation is fitted into its band.
enum class FitMode : std::uint8_t { Clip = 0, Shrink = 1, Squeeze = 2, Wrap = 3 };

std::optional<PackSite> pack_site_from_word(std::string_view word);
std::optional<FitMode> fit_mode_from_word(std::string_view word);

// Images by lower-case key. Shared by the world and the renderer; freed with the last handle.
struct PackImages {
  // Images under "images/", by their path after it (a leading "data/" dropped).
  std::unordered_map<std::string, SharedBytes> by_path;
  // Images elsewhere, by file name: the game reads files of that name from the pack.
  std::unordered_map<std::string, SharedBytes> by_name;
};

enum class PackImageMap : std::uint8_t { ByPath, ByName };

// Puts `bytes` under `key` (lower-cased here) and gives back the buffer it replaced, if any.
SharedBytes insert_pack_file(PackImages& images, PackImageMap map, std::string_view key, SharedBytes bytes);

struct MountedPack {
  std::string id;
  std::string language;
  // The font chain's files, in chain order.
  std::vector<std::vector<std::uint8_t>> fonts;
  PackTextMap texts;
  std::unordered_map<PackSite, FitMode> targets;
  // Every warning raised while the pack was parsed, in order.
  std::vector<std::string> warnings;
  // Never null in a parsed pack; a null handle reads as no images.
  std::shared_ptr<const PackImages> images;
};

std::size_t pack_image_count(const MountedPack& pack);
// The image the game reads for a game file: `by_name` under the lower-cased name.
SharedBytes pack_image_by_name(const MountedPack& pack, std::string_view file_name);
// A sprite sheet's picture: `by_path` under the key, then `by_name`.
SharedBytes pack_image_by_key(const MountedPack& pack, std::string_view key);
// The fit mode of a text site, or none when the pack leaves it to the site's own default.
std::optional<FitMode> pack_fit_mode(const MountedPack& pack, std::uint8_t site);

// Lets go of one holder's handle; the pack (and its images, once no other holder keeps
// them) is freed with the last one.
void release_mounted_pack(std::shared_ptr<const MountedPack>& pack);

}  // namespace yvex_out
