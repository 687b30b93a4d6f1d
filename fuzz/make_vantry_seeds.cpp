// Writes the translation importer's font seeds: make_vantry_seeds DIR (DIR/font_licence/...).
#include <cstdio>
#include <filesystem>

#include "seed_files.hpp"
#include "yvex_testkit/font_writer.hpp"

namespace tk = yvex_testkit;

// Writes three font files for one target; the collection reuses the two faces written singly
// before it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_vantry_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  auto named = tk::box_font(U"ab\u3042");
  named.names = {tk::windows_name(1, "Seed Sans"), tk::windows_name(4, "Seed Sans Bold"),
                 tk::windows_name(0, "(c) seed"), tk::windows_name(13, "SIL Open Font License 1.1"),
                 tk::FontName{1, 0, 1, {'M', 'a', 'c'}}};
  write_seed(root / "font_licence", "named", tk::write_font(named));
  auto bare = tk::box_font(U"x");
  write_seed(root / "font_licence", "no_names", tk::write_font(bare));
  // Puts a face with names beside one given none.
  const tk::FontSpec faces[] = {named, bare};
  write_seed(root / "font_licence", "collection", tk::write_font_collection(faces));
  return 0;
}
