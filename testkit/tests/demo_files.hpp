#pragma once
// What the demo folder's tests share: the folder's files, painted once per test program, and a
// session on them.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "yvex_app/packs/format.hpp"
#include "yvex_core/content.hpp"
#include "yvex_testkit/demo_pack.hpp"
#include "yvex_testkit/demo_folder.hpp"
#include "yvex_testkit/world.hpp"

namespace demo_test {

using Bytes = std::vector<std::uint8_t>;
using Files = std::vector<std::pair<std::string, Bytes>>;

// The folder is made once for the whole program: painting it is the slow part.
inline const Files& demo_files() {
  static const Files files = [] {
    std::string error;
    const auto face = yvex_testkit::Typeface::open(yvex_testkit::kDemoFontPath, error);
    if (!face) return Files{};
    return yvex_testkit::demo_folder_files(*face);
  }();
  return files;
}

inline const Bytes& file_of(const Files& files, const std::string& name) {
  static const Bytes kNone;
  for (const auto& [n, b] : files) {
    if (n == name) return b;
  }
  return kNone;
}

inline std::shared_ptr<yvex_core::GameData> archive() {
  auto data = yvex_core::open_game_data_bytes(false, file_of(demo_files(), "yvex.dat"));
  if (!data.ok()) return nullptr;
  return std::make_shared<yvex_core::GameData>(std::move(data).value());
}

// The demo's files as a game folder, one for every session of the program.
inline std::shared_ptr<yvex_testkit::MemoryFolder> demo_game_folder() {
  static const auto folder = [] {
    auto f = std::make_shared<yvex_testkit::MemoryFolder>();
    for (const auto& [name, bytes] : demo_files()) f->put(name, bytes);
    return f;
  }();
  return folder;
}

// A session on the demo folder with fakes of its own.
inline yvex_testkit::TestSession demo_session() {
  yvex_testkit::TestSession s;
  s.folder = demo_game_folder();
  return s;
}

// The files of the folder's English pack, as the pack reader takes them.
inline std::vector<yvex::PackItem> pack_items(const Files& files) {
  const std::string root = std::string(yvex_testkit::kDemoPackFolder) + "/";
  std::vector<yvex::PackItem> items;
  for (const auto& [name, bytes] : files) {
    if (name.starts_with(root)) items.push_back({name.substr(root.size()), bytes});
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return items;
}

}  // namespace demo_test
