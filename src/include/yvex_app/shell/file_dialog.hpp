#pragma once
// Native file and folder pickers, described as plain values and shown through an interface
// (the desktop implementation runs the system's dialog; tests use a fake).
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yvex {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialog {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
  std::string file_name;
};

// The description with one more named filter; the dialog is not shown yet.
FileDialog dialog_with_filter(FileDialog dialog, std::string_view name, std::span<const std::string_view> extensions);

class DialogService {
 public:
  virtual ~DialogService() = default;
  // The chosen file, or nothing when the dialog was cancelled.
  virtual std::optional<std::filesystem::path> open_file(const FileDialog& dialog) = 0;
  // The chosen files, none when the dialog was cancelled; where a dialog offers no several
  // choice, the one file `open_file` gives.
  virtual std::vector<std::filesystem::path> open_files(const FileDialog& dialog);
  virtual std::optional<std::filesystem::path> pick_folder(const FileDialog& dialog) = 0;
  // Where to write a new file: `file_name` is the proposed name; the dialog asks before an
  // existing file is chosen.
  virtual std::optional<std::filesystem::path> save_file(const FileDialog& dialog) = 0;
  // Why no dialog can be shown at all (its program is not installed); none when one can.
  virtual std::optional<std::string> unavailable() const { return std::nullopt; }
};

}  // namespace yvex
