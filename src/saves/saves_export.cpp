/*
 * Gathers the player's save data into a list of named entries: the fixed files first, then the
 * replays in sorted order, then the exportable settings rows as one text entry. All of it is read
 * through SaveFiles, and a file that cannot be read is left out without an error, so an empty list
 * means there was nothing to export.
 */
#include "yvex_app/saves/saves_export.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "yvex_formats/replay.hpp"

namespace yvex {
namespace {

constexpr std::array<std::string_view, 2> kFixedSaveFiles = {"score.dat", "yvex.cfg"};

std::vector<std::string> replay_names(SaveFiles& files) {
  std::vector<std::string> names = files.list_replay_folder();
  std::erase_if(names, [](const std::string& n) { return !is_replay_name(n); });
  std::sort(names.begin(), names.end());  // byte order: "A.rpy" before "a.rpy"
  // std::unique drops only neighbouring duplicates, so it depends on the sort above.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// A replay recorded in slow mode is still the player's replay: it travels with the others.
bool replay_worth_keeping(std::span<const std::uint8_t> bytes) {
  const auto record = yvex_formats::read_replay(bytes, std::nullopt);
  return record.ok() || record.error().kind == yvex_formats::ReplayError::Kind::SlowMode;
}

}  // namespace

std::vector<SavesEntry> export_saves(SaveFiles& files) {
  std::vector<SavesEntry> entries;
  for (std::string_view name : kFixedSaveFiles) {
    if (auto bytes = files.read_save_file(name)) entries.push_back({std::string(name), std::move(*bytes)});
  }
  for (const std::string& name : replay_names(files)) {
    std::string entry = std::string(kReplayEntryPrefix) + name;
    auto bytes = files.read_save_file(entry);
    if (!bytes || !replay_worth_keeping(*bytes)) continue;
    entries.push_back({std::move(entry), std::move(*bytes)});
  }
  const std::string rows = files.exportable_cfg_rows();
  // No rows means no port.cfg entry at all, rather than an empty one.
  if (!rows.empty()) entries.push_back({"port.cfg", std::vector<std::uint8_t>(rows.begin(), rows.end())});
  return entries;
}

}  // namespace yvex
