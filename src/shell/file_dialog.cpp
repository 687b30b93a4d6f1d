#include "yvex_app/shell/file_dialog.hpp"

namespace yvex {

FileDialog dialog_with_filter(FileDialog dialog, std::string_view name, std::span<const std::string_view> extensions) {
  FileFilter f{std::string(name), {}};
  for (auto e : extensions) f.extensions.emplace_back(e);
  dialog.filters.push_back(std::move(f));
  return dialog;
}

}  // namespace yvex
