#pragma once
// Translation patch documents as the patch system stores them, and a chain of patch
// folders written as a local copy (each patch a folder with its files and a files.js).
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace yvex_testkit {

// A JSON string with the usual escapes.
std::string json_text(std::string_view text);
// Lines as one string when `single`, else as an array of strings.
std::string json_line_list(const std::vector<std::string>& lines, bool single = false);

struct JdiffBox {
  std::string key;  // "{time}_{n}"
  std::vector<std::string> lines;
};
struct JdiffEntry {
  std::string entry;  // the entry number as the document writes it
  std::vector<JdiffBox> boxes;
};
// { entry: { box: { "lines": [...] } } }
std::string dialogue_jdiff(const std::vector<JdiffEntry>& entries);
struct JdiffBlock {
  std::string first_line;
  std::vector<std::string> lines;
};
// { first line: { "lines": [...] } }
std::string ending_jdiff(const std::vector<JdiffBlock>& blocks);
// { key: "text" }: stringdefs.js, themes.js and spells.js.
std::string string_table_js(const std::vector<std::pair<std::string, std::string>>& texts);
struct SpellCommentSpec {
  std::string card;
  std::string owner;
  std::vector<std::string> comment;
};
// { card: { "owner": "...", "comment_1": [...] } }
std::string spellcomments_js(const std::vector<SpellCommentSpec>& cards);
// { track: [...] }
std::string musiccmt_js(const std::vector<std::pair<std::string, std::vector<std::string>>>& tracks);

struct PatchFile {
  std::string name;  // relative to the patch folder, "/" separators
  std::vector<std::uint8_t> bytes;
};
struct PatchFolderSpec {
  std::string id;  // the folder's name
  std::vector<PatchFile> files;
  bool files_js = true;  // write a files.js listing the files with their CRC-32
};
struct PatchFolderBuilder {
  PatchFolderSpec spec;
  PatchFolderBuilder& add(std::string name, std::string_view text);
  PatchFolderBuilder& add(std::string name, std::vector<std::uint8_t> bytes);
};
// A files.js listing names with their CRC-32s, in the order given.
std::string files_js_text(const std::vector<std::pair<std::string, std::uint32_t>>& listed);
std::vector<std::pair<std::string, std::uint32_t>> patch_file_crcs(const std::vector<PatchFile>& files);
// Writes each patch under `root` in chain order; answers the folders in that order.
std::vector<std::filesystem::path> write_patch_chain(const std::filesystem::path& root,
                                                     const std::vector<PatchFolderSpec>& patches);

}  // namespace yvex_testkit
