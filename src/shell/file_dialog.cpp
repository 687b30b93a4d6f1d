/*
 * Adds a named extension filter to a dialog description and builds the several-files call on top
 * of open_file.
 */
#include "yvex_app/shell/file_dialog.hpp"

namespace yvex {

FileDialog dialog_with_filter(FileDialog dialog, std::string_view name, std::span<const std::string_view> extensions) {
  FileFilter f{std::string(name), {}};
  for (auto e : extensions) f.extensions.emplace_back(e);
  dialog.filters.push_back(std::move(f));
  return dialog;
}

// Gives one path at most, or an empty list.
std::vector<std::filesystem::path> DialogService::open_files(const FileDialog& dialog) {
  auto one = open_file(dialog);
  if (!one) return {};
  return {std::move(*one)};
}

}  // namespace yvex
