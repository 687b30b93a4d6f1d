#pragma once
// Presentation packs for tests and benchmarks: a pack's files in memory, written as a folder or
// as a ZIP (libzip's own writer), with the pack.toml and JSON text tables they hold.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yvex_testkit {

struct PresentationFile {
  std::string name;  // relative to the pack root, "/" separators
  std::vector<std::uint8_t> bytes;
};

struct PresentationPack {
  std::vector<PresentationFile> files;
  PresentationPack& add(std::string name, std::vector<std::uint8_t> bytes);
  PresentationPack& add_text(std::string name, std::string_view text);
};

// A pack.toml with the id and language (each left out when empty) and further lines.
std::string pack_toml_text(std::string_view id, std::string_view language, std::string_view more = {});
// A JSON object of the texts, in order, every text escaped.
std::string text_table_json(const std::vector<std::pair<std::string, std::string>>& texts);
// A pack of the language with one dialogue text, one PNG replacing a game file by name and a
// box font named by [fonts] (the texts, the image and the font a session takes from a pack).
PresentationPack sample_presentation_pack(std::string_view id, std::string_view language);

// Writes the files under `folder` (made as needed).
void write_pack_folder(const std::filesystem::path& folder, const PresentationPack& pack);
// Writes a ZIP of the files in their order; `deflate` compresses them, else they are stored.
// `raw_names` stores the names' bytes as they are, without the UTF-8 flag.
void write_pack_zip(const std::filesystem::path& file, const PresentationPack& pack, bool deflate = false,
                    bool raw_names = false);

}  // namespace yvex_testkit
