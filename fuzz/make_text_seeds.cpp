// Writes small valid inputs for the text layout fuzz target: make_text_seeds DIR
// (DIR/text_layout/...): box-glyph fonts, a collection and a face without a Unicode map.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "seed_files.hpp"
#include "text_input.hpp"
#include "yvex_testkit/font_writer.hpp"

namespace tk = yvex_testkit;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_text_seeds DIR\n");
    return 2;
  }
  const fs::path dir = fs::path(argv[1]) / "text_layout";
  auto letters = tk::box_font(U"abcdefghijklmnopqrstuvwxyz", 500);
  letters.glyphs.push_back({U' ', 500, {}});
  const auto font = tk::write_font(letters);
  // Fit mode, align, style, width 128, height 16, scale, left, right / 2, anchor / 2, flags, site.
  write_seed(dir, "squeeze", text_input({2, 0, 0, 128, 0, 16, 0, 2, 20, 0, 0, 0}, "aaaa bbbb cccc", font));
  write_seed(dir, "wrap_centred", text_input({3, 1, 1, 200, 0, 24, 1, 0, 100, 30, 0, 0}, "aaaa bbbb cccc dddd", font));
  write_seed(dir, "shrink_right", text_input({1, 2, 0, 88, 2, 12, 2, 0, 255, 40, 0, 1}, "abc", font));
  // Width 600 at scale 1 with the header bit that lets any width through: the widest grid.
  write_seed(dir, "wide_band", text_input({0, 0, 0, 0x58, 2, 4, 0, 0, 255, 0, 4, 0}, "aaaa bbbb cccc dddd eeee", font));
  auto wide = tk::box_font(U"x", 1000, 2048);
  wide.unicode_cmap = false;
  write_seed(dir, "no_unicode_map", text_input({0, 0, 0, 64, 0, 8, 0, 0, 32, 0, 1, 0}, "xx", tk::write_font(wide)));
  const tk::FontSpec faces[] = {letters, tk::box_font(U"a", 1000)};
  write_seed(dir, "collection", text_input({1, 1, 1, 64, 0, 16, 0, 0, 32, 16, 2, 0}, "a a", tk::write_font_collection(faces)));
  return 0;
}
