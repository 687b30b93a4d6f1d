// A test's own folder under the temporary folder (the test kit's), removed with all it holds
// when the test ends, and a listing of its names.
#pragma once

#include <yvex_testkit/capture.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace yvex_base_tests {

struct TempDir {
  yvex_testkit::TempDir owned;
  std::filesystem::path path;
  explicit TempDir(std::string_view name = "file") : owned(name), path(owned.path()) {}
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace yvex_base_tests
