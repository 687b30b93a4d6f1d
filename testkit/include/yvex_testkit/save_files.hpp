#pragma once
// Fakes of the saves archive's platform seams: save files held in memory, and file dialogs that
// answer from a script and remember what they were asked.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "yvex_app/saves/save_files.hpp"
#include "yvex_app/shell/file_dialog.hpp"

namespace yvex_testkit {

// Files by their names relative to the save folder ("score.dat", "replay/a.rpy"); the replay
// folder lists the "replay/" names in the order `replay_order` gives, else in map order.
class FakeSaveFiles final : public yvex::SaveFiles {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::optional<std::vector<std::string>> replay_order;
  std::string cfg_rows;                                 // what exportable_cfg_rows gives
  std::vector<std::vector<yvex::SettingChange>> cfg_writes;
  std::vector<std::string> writes;                      // names in the order written
  std::set<std::string> failing;                        // names whose write fails ("port.cfg" for the rows)

  std::optional<std::vector<std::uint8_t>> read_save_file(std::string_view name) override;
  std::vector<std::string> list_replay_folder() override;
  yvex::Result<void, std::string> write_save_file(std::string_view name, std::span<const std::uint8_t> bytes) override;
  std::string exportable_cfg_rows() override { return cfg_rows; }
  yvex::Result<void, std::string> write_cfg_rows(std::span<const yvex::SettingChange> changes) override;
  yvex::Result<std::string, std::string> write_save_file_path(std::string_view name,
                                                              std::span<const std::uint8_t> bytes) override;
};

// A small replay file with one stage that reads as a replay (or fails only with slow mode).
std::vector<std::uint8_t> saves_replay(bool slow_mode = false, std::uint8_t seed = 0x5a);

enum class DialogAsked : std::uint8_t { Open, Folder, Save, OpenMany };

// Each dialog takes the next answer (nothing, a cancel, when the script is used up).
class ScriptedDialogs final : public yvex::DialogService {
 public:
  std::deque<std::optional<std::filesystem::path>> answers;
  // The answers of the dialogs for several files, in their own order.
  std::deque<std::vector<std::filesystem::path>> file_lists;
  std::vector<std::pair<DialogAsked, yvex::FileDialog>> asked;

  std::optional<std::filesystem::path> open_file(const yvex::FileDialog& d) override { return answer(DialogAsked::Open, d); }
  // Several files: the next answer, none for a cancel.
  std::vector<std::filesystem::path> open_files(const yvex::FileDialog& d) override;
  std::optional<std::filesystem::path> pick_folder(const yvex::FileDialog& d) override {
    return answer(DialogAsked::Folder, d);
  }
  std::optional<std::filesystem::path> save_file(const yvex::FileDialog& d) override { return answer(DialogAsked::Save, d); }

 private:
  std::optional<std::filesystem::path> answer(DialogAsked kind, const yvex::FileDialog& d);
};

}  // namespace yvex_testkit
