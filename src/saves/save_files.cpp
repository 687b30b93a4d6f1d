/*
 * Reads, lists and writes the files of one save folder by name, as exporting and importing saves
 * need it. Reads and writes both turn the name into a path through save_path, which refuses names
 * that could lead out of the folder. A failed read gives no value and no reason, while a failed
 * write gives a text for the user. Settings travel as rows of text or as changes, not as a raw
 * file.
 */
#include "yvex_app/saves/save_files.hpp"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

#include "yvex/file.hpp"
#include "yvex/text.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/saves/saves_archive.hpp"

namespace yvex {
namespace {

constexpr std::string_view kReplayFolder = "replay";

Result<std::filesystem::path, std::string> save_path(const std::filesystem::path& folder, std::string_view name) {
  // Checked before joining, because appending an absolute path to a folder would replace the
  // folder altogether.
  if (!is_safe_save_name(name)) return err(fmt::format("{}: not a file name of the save folder", excerpt(name)));
  return folder / std::filesystem::path(std::string(name));
}

Result<std::string, std::string> write_in_folder(const std::filesystem::path& folder, std::string_view name,
                                                 std::span<const std::uint8_t> bytes) {
  YVEX_TRY(const std::filesystem::path path, save_path(folder, name));
  const std::string shown = path.string();
  if (auto w = write_file_safely(path, bytes); !w.ok()) return err(fmt::format("{}: {}", shown, w.error().message()));
  return shown;
}

}  // namespace

bool is_safe_save_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // A zero byte would end the name early in system calls, so the file opened would not be the one
  // checked.
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  // "C:" names a drive on the systems that have them; such a name is never one of ours.
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  for (;;) {
    // For the last part find() gives npos, which min() turns into the length. "replay/a" yields
    // "replay" and "a" and passes; "a/" yields "a" and an empty part and is refused.
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

// Goes through the known settings, so the rows come in that order and unknown keys are dropped.
// Developer settings are left out, and of a repeated key the last line counts.
std::string exportable_rows_text(std::span<const CfgPair> lines) {
  std::string out;
  for (const SettingEntry& row : ENTRIES) {
    if (row.flags.developer) continue;
    const CfgPair* last = nullptr;
    for (const CfgPair& line : lines) {
      if (line.first == row.key) last = &line;
    }
    if (last) out += fmt::format("{} = {}\n", row.key, last->second);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> FolderSaveFiles::read_save_file(std::string_view name) {
  auto path = save_path(save_folder_, name);
  // The cap also serves as the list of accepted names: a name without one is not read.
  const std::optional<std::size_t> cap = saves_entry_cap(name);
  if (!path.ok() || !cap) return std::nullopt;
  // Replays through the replay folder's own reader (at most 16 MiB); the other files through
  // the import's cap for their name, so that nothing exported is refused by its size on import.
  if (name.starts_with(kReplayEntryPrefix)) {
    auto bytes = read_replay_bytes(path.value());
    if (!bytes.ok()) return std::nullopt;
    return std::move(bytes.value());
  }
  auto bytes = read_regular_file(path.value(), *cap);
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes.value());
}

// Gives bare file names, without the "replay" folder in front and without checking the extension.
// A missing folder gives an empty list.
std::vector<std::string> FolderSaveFiles::list_replay_folder() {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(save_folder_ / kReplayFolder, ec);
  if (ec) return names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // A failed type lookup skips just this entry; it has its own error code so that the listing
    // goes on.
    std::error_code type_ec;
    // symlink_status: a link is left out whatever it points at.
    if (!std::filesystem::is_regular_file(it->symlink_status(type_ec)) || type_ec) continue;
    std::string name = it->path().filename().string();
    if (!is_valid_utf8(name)) continue;
    names.push_back(std::move(name));
  }
  return names;
}

Result<void, std::string> FolderSaveFiles::write_save_file(std::string_view name, std::span<const std::uint8_t> bytes) {
  YVEX_CHECK(write_in_folder(save_folder_, name, bytes));
  return {};
}

std::string FolderSaveFiles::exportable_cfg_rows() {
  const std::vector<CfgPair> lines = read_port_cfg(dirs_);
  return exportable_rows_text(lines);
}

Result<void, std::string> FolderSaveFiles::write_cfg_rows(std::span<const SettingChange> changes) {
  return write_port_cfg(dirs_, changes);
}

Result<std::string, std::string> FolderSaveFiles::write_save_file_path(std::string_view name,
                                                                       std::span<const std::uint8_t> bytes) {
  return write_in_folder(save_folder_, name, bytes);
}

}  // namespace yvex
