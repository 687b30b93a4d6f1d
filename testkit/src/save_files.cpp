#include "yvex_testkit/save_files.hpp"

#include "yvex_testkit/replay_writer.hpp"

namespace yvex_testkit {

std::optional<std::vector<std::uint8_t>> FakeSaveFiles::read_save_file(std::string_view name) {
  auto it = files.find(std::string(name));
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakeSaveFiles::list_replay_folder() {
  // A preset order replaces the listing completely, even where it disagrees with the stored files.
  if (replay_order) return *replay_order;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    // Seven is the length of the prefix, so "replay/a.rpy" is listed as "a.rpy".
    if (name.starts_with("replay/")) names.push_back(name.substr(7));
  }
  return names;
}

// Shares the path-returning writer, so both record writes and fail alike; only the path is
// dropped.
yvex::Result<void, std::string> FakeSaveFiles::write_save_file(std::string_view name,
                                                               std::span<const std::uint8_t> bytes) {
  auto w = write_save_file_path(name, bytes);
  if (!w.ok()) return yvex::err(w.error());
  return {};
}

yvex::Result<void, std::string> FakeSaveFiles::write_cfg_rows(std::span<const yvex::SettingChange> changes) {
  if (failing.contains("port.cfg")) return yvex::err(std::string("/cfg/port.cfg: Permission denied"));
  // Each successful call adds one batch, kept apart from the stored files.
  cfg_writes.emplace_back(changes.begin(), changes.end());
  return {};
}

yvex::Result<std::string, std::string> FakeSaveFiles::write_save_file_path(std::string_view name,
                                                                           std::span<const std::uint8_t> bytes) {
  const std::string path = "/saves/" + std::string(name);
  // Checked before anything changes, so a refused write keeps the old contents and leaves no entry
  // in writes.
  if (failing.contains(std::string(name))) return yvex::err(path + ": Permission denied");
  files[std::string(name)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  // Rewriting a name replaces its bytes but still adds another entry here.
  writes.emplace_back(name);
  return path;
}

std::vector<std::uint8_t> saves_replay(bool slow_mode, std::uint8_t seed) {
  yvex_formats::ReplayRecord record;
  record.info = replay_info();
  record.info[yvex_formats::kReplayInfoSlowMode] = slow_mode ? 1 : 0;
  yvex_formats::ReplayStageSlot stage;
  stage.keys = {0, 1, 2, 3, 0x10, 0x10};
  stage.fps = {60, 59};
  record.stages[0] = stage;
  return replay_file(record, seed);
}

std::optional<std::filesystem::path> ScriptedDialogs::answer(DialogAsked kind, const yvex::FileDialog& d) {
  // Logged before the queue is checked, so a dialog that gets no answer still shows up in asked.
  asked.emplace_back(kind, d);
  if (answers.empty()) return std::nullopt;
  auto a = std::move(answers.front());
  answers.pop_front();
  return a;
}

std::vector<std::filesystem::path> ScriptedDialogs::open_files(const yvex::FileDialog& d) {
  // Multi-file dialogs share the asked log but consume their own queue, file_lists.
  asked.emplace_back(DialogAsked::OpenMany, d);
  if (file_lists.empty()) return {};
  auto a = std::move(file_lists.front());
  file_lists.pop_front();
  return a;
}

}  // namespace yvex_testkit
