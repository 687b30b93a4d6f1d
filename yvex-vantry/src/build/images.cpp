// The pictures of the chain's game folders, named as the pack holds them.
#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include <yvex/file.hpp>

#include "yvex_vantry/build.hpp"

namespace yvex_vantry {
namespace fs = std::filesystem;
namespace {

// The whole relative path is tested with this set, which is why "/" belongs to it. Blanks, colons
// and bytes of non-ASCII letters fail.
bool picture_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '/';
}

std::string lossy_text(const std::string& bytes) {
  std::string out;
  for (char32_t c : utf8_to_u32(bytes)) append_utf8(out, c);
  return out;
}

// The lower-case copy serves the suffix test alone; the returned path keeps its case. "logo.png"
// gives "files/logo.png" and "data/bg/a.png" gives "images/bg/a.png". A file that is no .png or
// .jpg is passed over without a note, while a refused picture leaves one.
std::optional<std::string> pack_path_of(const std::string& rel, ImportNotes& notes) {
  std::string lower = rel;
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!lower.ends_with(".png") && !lower.ends_with(".jpg")) return std::nullopt;
  // A backslash of a copied name became "/": "..", "." and empty components would lead out
  // of the pack folder.
  if (!std::all_of(rel.begin(), rel.end(), picture_name_char) || !plain_relative_name(rel)) {
    add_note(notes, "image", fmt::format("{}: odd name, skipped", rel));
    return std::nullopt;
  }
  if (rel.starts_with("data/")) {
    std::string n = rel.substr(5);
    // Cuts from the first ".v1." and puts back the last extension: "bg/a.v1.2.png" becomes
    // "bg/a.png". The cut makes a new name, so it is checked again below.
    if (auto v1 = n.find(".v1."); v1 != std::string::npos) n = n.substr(0, v1) + "." + n.substr(n.rfind('.') + 1);
    if (!plain_relative_name(n)) {
      add_note(notes, "image", fmt::format("{}: odd name, skipped", rel));
      return std::nullopt;
    }
    return "images/" + n;
  }
  if (rel.find('/') != std::string::npos) {
    add_note(notes, "image", fmt::format("{}: outside data/, skipped", rel));
    return std::nullopt;
  }
  return "files/" + rel;
}

}  // namespace

std::vector<PackImage> collect_pack_images(std::span<const fs::path> chain_dirs, ImportNotes& notes,
                                           const BuildProbes& probes) {
  std::map<std::string, std::vector<std::uint8_t>> chosen;
  for (const auto& dir : chain_dirs) {
    const fs::path game = dir / "yvex";
    std::vector<PackImage> found;
    std::vector<fs::path> stack{game};
    while (!stack.empty()) {
      const fs::path current = std::move(stack.back());
      stack.pop_back();
      auto entries = list_dir_entries(current);
      if (!entries) continue;
      // Sorting fixes the order of the notes, and which file wins when two get one pack path:
      // "a.png" comes before "a.v1.png", so the latter's bytes are kept.
      std::sort(entries->begin(), entries->end());
      for (const auto& entry : *entries) {
        struct stat st {};
        // lstat looks at the link itself. A linked folder could lead back to its parent and keep
        // this walk going.
        if (::lstat(entry.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        if (S_ISDIR(st.st_mode)) {
          stack.push_back(entry);
          continue;
        }
        std::string rel = lossy_text(entry.lexically_relative(game).string());
        std::replace(rel.begin(), rel.end(), '\\', '/');
        auto pack_path = pack_path_of(rel, notes);
        if (!pack_path) continue;
        const auto undecodable = [&] { add_note(notes, "image", fmt::format("{}: not a decodable image, skipped", rel)); };
        std::error_code ec;
        const auto size = fs::file_size(entry, ec);
        if (ec || size > kPackImageLimit) {
          undecodable();
          continue;
        }
        auto bytes = yvex::read_regular_file(entry, kPackImageLimit);
        // With no probe set, every picture ends here with a note.
        if (!bytes || !probes.is_picture || !probes.is_picture(*bytes)) {
          undecodable();
          continue;
        }
        found.push_back({std::move(*pack_path), std::move(*bytes)});
      }
    }
    // Later folders of the chain replace earlier pictures of the same pack path. The map also
    // hands the result back sorted by path.
    for (auto& image : found) chosen[image.path] = std::move(image.bytes);
  }
  std::vector<PackImage> out;
  out.reserve(chosen.size());
  for (auto& [path, bytes] : chosen) out.push_back({path, std::move(bytes)});
  return out;
}

}  // namespace yvex_vantry
