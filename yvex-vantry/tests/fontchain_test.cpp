/*
 * Builds small fonts in memory with chosen characters and name records and checks what is read
 * from them and how they are combined. The first test writes them to a temporary folder and
 * compares the names, licence verdicts and warnings of font_licence. The second fills its records
 * by hand, asks font_chain_coverage for a chain of font indices and passes that chain on to
 * unchained_fonts. The last pins font_name_key on Latin and Japanese names.
 */
#include <fstream>

#include <gtest/gtest.h>

#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/font_writer.hpp>

#include "yvex_vantry/fontchain.hpp"

namespace {
namespace fs = std::filesystem;
using namespace yvex_vantry;
using yvex_testkit::windows_name;

std::vector<std::uint8_t> fontchain_font(std::u32string_view chars, std::vector<yvex_testkit::FontName> names) {
  auto spec = yvex_testkit::box_font(chars);
  spec.names = std::move(names);
  return yvex_testkit::write_font(spec);
}

DeclaredFont fontchain_declare(const fs::path& dir, std::string name, const std::vector<std::uint8_t>& bytes) {
  const auto path = dir / name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the returned path can be read.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return {"repo/lang_de", name, "downloaded", path};
}

TEST(FontLicence, NamesCopyrightAndOpenLicence) {
  yvex_testkit::TempDir dir("vantry-fontlicence");
  const std::string long_licence = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "word  \n ";
    return s;
  }();
  ImporterSettings settings;
  settings.ofl_host = "scripts.example.org";
  struct Case {
    std::vector<yvex_testkit::FontName> names;
    std::vector<std::string> families;
    bool open;
  };
  yvex_testkit::FontName mac{1, 0, 1, {'M', 'a', 'c'}};
  // Only an equal neighbour is dropped: Foo, Foo, Foo Bold gives two families, but A, B, A keeps
  // three. The fourth case is open although neither text alone holds the phrase, while the
  // spelling "Licence" in the third does not count. The fifth matches the host from the settings
  // whatever its case.
  const std::vector<Case> cases = {
      {{windows_name(1, "Foo"), windows_name(16, "Foo"), windows_name(4, "Foo Bold"),
        windows_name(13, "SIL OPEN FONT LICENSE Version 1.1")},
       {"Foo", "Foo Bold"},
       true},
      {{windows_name(1, "A"), windows_name(16, "B"), windows_name(4, "A"), windows_name(0, "Commercial, all rights reserved")},
       {"A", "B", "A"},
       false},
      {{windows_name(1, "C"), windows_name(13, "Open Font Licence")}, {"C"}, false},
      {{windows_name(1, "D"), windows_name(0, "(c) x, Open Font"), windows_name(13, "License 1.1")}, {"D"}, true},
      {{windows_name(1, "E"), windows_name(14, "https://SCRIPTS.example.org/OFL")}, {"E"}, true},
      {{mac}, {}, false},
  };
  std::vector<DeclaredFont> declared;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    declared.push_back(fontchain_declare(dir.path(), fmt::format("f{}.ttf", i), fontchain_font(U"a", cases[i].names)));
  }
  // None of these three may add an entry to out.fonts. The first two leave one warning each; the
  // one without a path leaves none.
  declared.push_back({"repo/x", "missing.ttf", "downloaded", dir.path() / "missing.ttf"});
  declared.push_back(fontchain_declare(dir.path(), "junk.ttf", {1, 2, 3, 4, 5}));
  declared.push_back({"repo/x", "gone.ttf", "declared, not on the server", std::nullopt});
  const auto out = font_licence(declared, settings);
  ASSERT_EQ(out.fonts.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(out.fonts[i].families, cases[i].families) << i;
    EXPECT_EQ(out.fonts[i].open_licence, cases[i].open) << i;
    EXPECT_EQ(out.fonts[i].file, fmt::format("f{}.ttf", i));
    EXPECT_FALSE(out.fonts[i].data.empty());
  }
  EXPECT_EQ(out.fonts[1].copyright, "Commercial, all rights reserved");
  EXPECT_EQ(out.fonts[0].licence, "SIL OPEN FONT LICENSE Version 1.1");
  EXPECT_EQ(out.fonts[5].copyright, "");
  EXPECT_EQ(out.warnings, (std::vector<std::string>{"missing.ttf: unreadable", "junk.ttf: not a parsable font"}));

  // Collapsing the white space leaves 120 words and 119 spaces, 599 characters, so the text is
  // cut. The expected size is 160 bytes plus the three UTF-8 bytes of the ellipsis.
  const auto clipped = clip_licence_text(long_licence + long_licence);
  EXPECT_EQ(clipped.substr(0, 10), "word word ");
  EXPECT_TRUE(clipped.ends_with("…"));
  EXPECT_EQ(clipped.size(), 160u + 3u);
  EXPECT_EQ(clip_licence_text("  a \n\t b  "), "a b");
}

TEST(FontChainCoverage, FaceFirstThenAddingFonts) {
  yvex_testkit::TempDir dir("vantry-fontchain");
  std::vector<FontLicenceInfo> fonts;
  auto add = [&](std::u32string_view chars, std::string full, bool open) {
    FontLicenceInfo f;
    f.file = full + ".ttf";
    f.data = fontchain_font(chars, {windows_name(4, full)});
    f.families = {full};
    f.open_licence = open;
    fonts.push_back(std::move(f));
  };
  add(U"ab", "Alpha", true);
  add(U"b", "Beta", true);
  add(U"c", "Gamma", false);
  add(U"z", "foo-sans", true);
  const std::vector<char32_t> chars{U'a', U'b', U'c', U'd'};
  const auto chain = font_chain_coverage(fonts, std::string("Foo Sans"), chars);
  // Font 3 leads because its name matches the wanted face, even with none of the characters. Alpha
  // then adds a and b, Beta adds nothing new and is left out, and Gamma adds c.
  EXPECT_EQ(chain.chain, (std::vector<std::size_t>{3, 0, 2}));
  EXPECT_EQ(chain.notes, (std::vector<std::string>{"yvex.js face, 0 glyphs", "adds 2 glyphs", "adds 1 glyphs"}));
  // These values are positions in the chain, not font indices: Alpha is font 0 but stands at
  // position 1.
  EXPECT_EQ(chain.coverage.at(U'a'), 1u);
  EXPECT_EQ(chain.coverage.at(U'c'), 2u);
  EXPECT_FALSE(chain.coverage.at(U'd'));
  const auto outside = unchained_fonts(chain.chain, 0, fonts.size(), fonts);
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_EQ(outside[0]->file, "Beta.ttf");
  // Names and fonts are paired by position; Gamma, the font without an open licence, yields p2.
  EXPECT_EQ(personal_font_files({"p0", "p1", "p2"}, {&fonts[3], &fonts[0], &fonts[2]}),
            std::vector<std::string>{"p2"});

  const auto none = font_chain_coverage(fonts, std::nullopt, {});
  EXPECT_TRUE(none.chain.empty());
  EXPECT_TRUE(none.coverage.empty());
  // An unknown face is no error; the chain just starts with the first font that adds something.
  const auto unmatched = font_chain_coverage(fonts, std::string("Nothing"), chars);
  EXPECT_EQ(unmatched.chain, (std::vector<std::size_t>{0, 2}));
}

TEST(FontChainCoverage, NameKeys) {
  EXPECT_EQ(font_name_key("Noto Sans JP"), "notosansjp");
  EXPECT_EQ(font_name_key("noto-sans-jp"), "notosansjp");
  EXPECT_EQ(font_name_key("Ünï Kodé 2"), "ünïkodé2");
  EXPECT_EQ(font_name_key("源ノ角ゴシック"), "源ノ角ゴシック");
  EXPECT_EQ(font_name_key("\xc4\xb0x"), "i\xcc\x87x");  // the full lower-case mapping: two characters
}

}  // namespace
