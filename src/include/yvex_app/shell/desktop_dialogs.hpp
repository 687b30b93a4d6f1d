#pragma once
// The desktop's file and folder pickers through zenity, started with posix_spawnp (no shell),
// and the native message box.
#include <optional>
#include <string>
#include <vector>

#include "yvex_app/shell/file_dialog.hpp"

namespace yvex {

class ZenityDialogs final : public DialogService {
 public:
  std::optional<std::filesystem::path> open_file(const FileDialog& dialog) override;
  std::optional<std::filesystem::path> pick_folder(const FileDialog& dialog) override;
};

// The dialog's answer from its standard output: one path and its line break. An empty answer,
// several lines or a relative path are refused.
std::optional<std::filesystem::path> dialog_answer(const std::string& output);
// The zenity arguments of a dialog (after the program name).
std::vector<std::string> zenity_arguments(const FileDialog& dialog, bool folder);
// Runs a program and collects at most `cap` bytes of its standard output; none when it cannot
// start or does not exit with status 0.
std::optional<std::string> run_for_output(const std::vector<std::string>& argv, std::size_t cap);

// An error box titled "yvex"; standard error when no box can be shown.
void show_error_box(const std::string& text);

}  // namespace yvex
