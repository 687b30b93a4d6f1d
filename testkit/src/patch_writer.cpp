/*
 * Builds the text and bytes of test patch folders and writes them to disk. The text functions
 * quote strings through one escaper and put entries out in the order given, so equal input gives
 * equal text. The builder collects a folder's files in memory, and write_patch_chain turns a list
 * of such folders into directories under one root. When a folder asks for it, a files.js that maps
 * file names to checksums is added last.
 */
#include "yvex_testkit/patch_writer.hpp"

#include <fstream>

#include <fmt/format.h>

#include <yvex/hash.hpp>

namespace yvex_testkit {

// The result includes the surrounding quotes. Bytes from 0x80 up pass through as they are, so
// UTF-8 text stays UTF-8.
std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Without the cast, a platform with signed char would see byte 0xC3 as -61, below 0x20, and
    // escape it as a control character.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) out += fmt::format("\\u{:04x}", c);
    else out.push_back(ch);
  }
  return out + "\"";
}

// With single set, a list of one line becomes a bare string: {"a"} gives "a" instead of ["a"]. An
// empty list gives [] either way.
std::string json_line_list(const std::vector<std::string>& lines, bool single) {
  if (single && lines.size() == 1) return json_text(lines.front());
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + json_text(lines[i]);
  return out + "]";
}

std::string dialogue_jdiff(const std::vector<JdiffEntry>& entries) {
  std::string out = "{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The comma goes in front of each entry but the first, which leaves none trailing. Doubled
    // braces are fmt's way to print one brace.
    out += fmt::format("{}\n  {}: {{", i ? "," : "", json_text(entries[i].entry));
    for (std::size_t b = 0; b < entries[i].boxes.size(); ++b) {
      const auto& box = entries[i].boxes[b];
      out += fmt::format("{}\n    {}: {{\"lines\": {}}}", b ? "," : "", json_text(box.key), json_line_list(box.lines));
    }
    out += "}";
  }
  return out + "\n}\n";
}

// The key is the block's first line, so two blocks that share it give the same key twice; nothing
// is merged here.
std::string ending_jdiff(const std::vector<JdiffBlock>& blocks) {
  std::string out = "{";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    out += fmt::format("{}\n  {}: {{\"lines\": {}}}", i ? "," : "", json_text(blocks[i].first_line),
                       json_line_list(blocks[i].lines));
  }
  return out + "\n}\n";
}

std::string string_table_js(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string out = "{";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += fmt::format("{}\n  {}: {}", i ? "," : "", json_text(texts[i].first), json_text(texts[i].second));
  }
  return out + "\n}\n";
}

std::string spellcomments_js(const std::vector<SpellCommentSpec>& cards) {
  std::string out = "{";
  for (std::size_t i = 0; i < cards.size(); ++i) {
    out += fmt::format("{}\n  {}: {{\"owner\": {}, \"comment_1\": {}}}", i ? "," : "", json_text(cards[i].card),
                       json_text(cards[i].owner), json_line_list(cards[i].comment));
  }
  return out + "\n}\n";
}

std::string musiccmt_js(const std::vector<std::pair<std::string, std::vector<std::string>>>& tracks) {
  std::string out = "{";
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    out += fmt::format("{}\n  {}: {}", i ? "," : "", json_text(tracks[i].first), json_line_list(tracks[i].second));
  }
  return out + "\n}\n";
}

PatchFolderBuilder& PatchFolderBuilder::add(std::string name, std::string_view text) {
  // Copies the characters without a terminator, so the caller's text need not outlive the call.
  spec.files.push_back({std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())});
  return *this;
}
PatchFolderBuilder& PatchFolderBuilder::add(std::string name, std::vector<std::uint8_t> bytes) {
  spec.files.push_back({std::move(name), std::move(bytes)});
  return *this;
}

std::string files_js_text(const std::vector<std::pair<std::string, std::uint32_t>>& listed) {
  std::string files_js = "{";
  bool first = true;
  for (const auto& [name, crc] : listed) {
    files_js += fmt::format("{}\n  {}: {}", first ? "" : ",", json_text(name), crc);
    first = false;
  }
  files_js += "\n}\n";
  return files_js;
}

std::vector<std::pair<std::string, std::uint32_t>> patch_file_crcs(const std::vector<PatchFile>& files) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  // The checksum comes from the bytes in memory, not from a file read back.
  for (const auto& f : files) out.emplace_back(f.name, yvex::crc32(f.bytes));
  return out;
}

std::vector<std::filesystem::path> write_patch_chain(const std::filesystem::path& root,
                                                     const std::vector<PatchFolderSpec>& patches) {
  std::vector<std::filesystem::path> out;
  for (const auto& patch : patches) {
    const auto dir = root / patch.id;
    std::filesystem::create_directories(dir);
    for (const auto& f : patch.files) {
      const auto path = dir / f.name;
      // A file name may hold folders: "a/b.txt" needs dir/a before the stream can open it.
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                  static_cast<std::streamsize>(f.bytes.size()));
    }
    // Written after the patch's own files, so it replaces a files.js among them.
    if (patch.files_js) std::ofstream(dir / "files.js", std::ios::binary) << files_js_text(patch_file_crcs(patch.files));
    out.push_back(dir);
  }
  return out;
}

}  // namespace yvex_testkit
