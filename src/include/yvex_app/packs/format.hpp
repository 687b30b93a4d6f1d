#pragma once
// The presentation pack format: a pack's files classified into texts, fonts and images, its
// pack.toml read, and the two looks into a pack that mount nothing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_out/pack.hpp"

namespace yvex {

using yvex_out::FitMode;
using yvex_out::MountedPack;
using yvex_out::PackImages;
using yvex_out::PackSite;

// One file of a pack: its name relative to the pack root with "/" separators, and its bytes.
struct PackItem {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The most of a pack.toml that is read when only the description is wanted.
inline constexpr std::uint64_t kPackTomlCap = 1u << 20;

// Classifies every item (a list sorted by name, byte by byte) and reads pack.toml; an error
// refuses the pack, anything less is a warning inside the record. Image bytes are taken over,
// not copied.
Result<MountedPack, Error> parse_pack_toml(std::vector<PackItem> items, std::string_view default_id);
// The pack.toml of the folder or ZIP at `path`, parsed, without mounting; logs nothing.
Result<toml::table, Error> read_pack_toml(const std::filesystem::path& path);
// Every entry of the folder (folders and files), sorted by path; empty when unreadable. The
// translation import's own work folders (".{id}.new" while it builds, ".{id}.old" the pack it
// replaces, left behind only by a crash) are no packs and are left out.
std::vector<std::filesystem::path> list_pack_dir(const std::filesystem::path& folder);

// A TOML text, or its reader's message with line and column.
Result<toml::table, Error> parse_toml_text(std::string_view text);

}  // namespace yvex
