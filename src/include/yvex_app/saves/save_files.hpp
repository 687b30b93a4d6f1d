#pragma once
// The files behind the saves archive: score.dat, yvex.cfg and the replay folder in the save
// folder, port.cfg in the configuration folder. The archive code names files relative to the
// save folder ("score.dat", "replay/yvx_ud01.rpy") and never builds a path itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_app/settings/settings.hpp"

namespace yvex {

class SaveFiles {
 public:
  virtual ~SaveFiles() = default;
  // The whole file, or nothing when it cannot be read (missing, denied, not a regular file, or
  // larger than the import's cap for that name).
  virtual std::optional<std::vector<std::uint8_t>> read_save_file(std::string_view name) = 0;
  // The regular files of the replay folder in listing order; no name rule applied.
  virtual std::vector<std::string> list_replay_folder() = 0;
  // Written through a temporary sibling file (`write_file_safely`); the error is "{path}: {error}".
  virtual Result<void, std::string> write_save_file(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
  // The archive's port.cfg text: the installation's non-developer settings in table order.
  virtual std::string exportable_cfg_rows() = 0;
  virtual Result<void, std::string> write_cfg_rows(std::span<const SettingChange> changes) = 0;
  // As write_save_file; the written file's full path as display text.
  virtual Result<std::string, std::string> write_save_file_path(std::string_view name,
                                                                std::span<const std::uint8_t> bytes) = 0;
};

// Whether a name may be joined onto the save folder: relative, "/"-separated, no empty, "." or
// ".." component, no backslash, no drive prefix, no NUL.
bool is_safe_save_name(std::string_view name);

// The exportable rows from the (key, value) lines of a port.cfg, in table order, the last value
// of each key, developer and unknown keys left out.
std::string exportable_rows_text(std::span<const CfgPair> lines);

class FolderSaveFiles final : public SaveFiles {
 public:
  FolderSaveFiles(std::filesystem::path save_folder, PortDirs dirs)
      : save_folder_(std::move(save_folder)), dirs_(std::move(dirs)) {}
  const std::filesystem::path& save_folder() const { return save_folder_; }
  const PortDirs& dirs() const { return dirs_; }

  std::optional<std::vector<std::uint8_t>> read_save_file(std::string_view name) override;
  std::vector<std::string> list_replay_folder() override;
  Result<void, std::string> write_save_file(std::string_view name, std::span<const std::uint8_t> bytes) override;
  std::string exportable_cfg_rows() override;
  Result<void, std::string> write_cfg_rows(std::span<const SettingChange> changes) override;
  Result<std::string, std::string> write_save_file_path(std::string_view name,
                                                        std::span<const std::uint8_t> bytes) override;

 private:
  std::filesystem::path save_folder_;
  PortDirs dirs_;
};

}  // namespace yvex
