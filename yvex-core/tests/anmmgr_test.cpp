/*
 * Tests how sprite files are loaded into the numbered slots of the manager and released again. A
 * load turns the entries of a file into textures in the draw list and into sprites and scripts in
 * the slot, and may take a picture from a mounted pack instead. Several tests keep a copy of the
 * manager and compare it afterwards, to show that a refused or failed load changes nothing.
 */
#include <gtest/gtest.h>

#include "anm_fixture.hpp"

namespace {

using namespace anm_fixture;
using yvex_testkit::AnmEntrySpec;
using yvex_testkit::AnmScriptSpec;

// Writes a file of two entries, with three sprites and one script in the first and four sprites in
// the second. The sprite ids start at 0 in both, so they can't serve as numbers for the whole
// file. The first picture is only 4 × 4 although the entry declares 64 × 32, which shows which
// size the loader divides by.
std::vector<std::uint8_t> two_entries(std::uint32_t first_width = 64) {
  AnmEntrySpec a;
  a.width = first_width;
  a.height = 32;
  for (std::uint32_t i = 0; i < 3; ++i) a.sprites.push_back({i, float(i * 8), 0, 8, 8});
  a.scripts.push_back(AnmScriptSpec{5, AnmAsm().op(2).code()});
  a.texture = yvex_testkit::zoxi_from_rgba(1, 4, 4, std::vector<std::uint8_t>(64, 0x80));
  AnmEntrySpec b;
  b.name = "Data\\Title\\Back01.png";
  b.width = 16;
  b.height = 16;
  for (std::uint32_t i = 0; i < 4; ++i) b.sprites.push_back({i, 0, float(i * 4), 16, 4});
  b.texture = yvex_testkit::zoxi_from_rgba(1, 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xFF));
  return yvex_testkit::write_anm({a, b});
}

struct Loaded : ::testing::Test {
  AnmManager anm;
  yvex_out::DrawList draw = yvex_out::new_draw_list();
  std::shared_ptr<GameData> data = yvex_testkit::game_data_of({{"two.anm", two_entries()}, {"zero.anm", two_entries(0)}});
  yvex::Result<void, yvex::Error> load(std::uint64_t slot, std::string_view name, const MountedPack* pack = nullptr) {
    return load_anm_slot(anm, draw, *data, pack, slot, name);
  }
};

// Slot 3 is filled first, so that the comparison covers a manager with something in it.
TEST_F(Loaded, SlotTwentyFiveIsRefusedAndNothingChanges) {
  ASSERT_TRUE(load(3, "two.anm").ok());
  const AnmManager before = anm;
  const auto slots = draw.slots.size();
  auto r = load(25, "two.anm");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "anm slot 25 out of range");
  EXPECT_EQ(anm, before);
  EXPECT_EQ(draw.slots.size(), slots);
}

TEST_F(Loaded, SpritesOfAllEntriesAreNumberedInFileOrder) {
  ASSERT_TRUE(load(4, "two.anm").ok());
  const AnmSlot& slot = *anm_slot(anm, 4);
  ASSERT_EQ(slot.sprites.size(), 7u);
  ASSERT_EQ(slot.textures.size(), 2u);
  // Sprites 0 to 2 belong to the first entry; ids 0 to 3 of the second become 3 to 6.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(slot.sprites[i].texture, slot.textures[i < 3 ? 0 : 1]) << i;
  // Edges are fractions of the declared size: the sprite starts at x = 8 and is 8 wide, so it runs
  // from 8/64 to 16/64 across and down to 8/32.
  EXPECT_EQ(slot.sprites[1], (SpriteRect{8.0f / 64, 0, 16.0f / 64, 8.0f / 32, slot.textures[0], 8, 8}));
  EXPECT_EQ(slot.scripts.size(), 1u);
  EXPECT_EQ(slot.scripts[0]->id, 5u);
  EXPECT_EQ(anm.loaded_textures, 2u);
  // The label carries the declared size.
  const auto* t = yvex_out::live_slot(draw, slot.textures[0]);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->label, SharedBytes::copy_of(std::string_view("two.anm#0")));
  EXPECT_EQ(t->label_width, 64u);
}

// With a width of 0 the left edge stays 8 / 1 = 8 instead of becoming infinite.
TEST_F(Loaded, ADeclaredWidthOfZeroDividesByOne) {
  ASSERT_TRUE(load(0, "zero.anm").ok());
  EXPECT_FLOAT_EQ(anm_slot(anm, 0)->sprites[1].left, 8.0f);
}

// The failed load must come first, while the old textures are still live; the successful one then
// frees them and takes their places.
TEST_F(Loaded, AReplacementLoadFreesTheOldTexturesAndAFailedOneKeepsThem) {
  ASSERT_TRUE(load(2, "two.anm").ok());
  const auto old = anm_slot(anm, 2)->textures;
  ASSERT_FALSE(load(2, "missing.anm").ok());
  EXPECT_EQ(anm_slot(anm, 2)->textures, old);
  EXPECT_TRUE(yvex_out::live_slot(draw, old[0]));
  ASSERT_TRUE(load(2, "zero.anm").ok());
  // The freed slots are reused, last freed first.
  EXPECT_EQ(anm_slot(anm, 2)->textures, (std::vector<std::uint32_t>{old[1], old[0]}));
  release_anm_slot(anm, draw, 2);
  EXPECT_FALSE(anm_slot(anm, 2));
  EXPECT_FALSE(yvex_out::live_slot(draw, old[0]));
  const AnmManager before = anm;
  // Releasing an empty slot or one out of range, such as 30, does nothing.
  release_anm_slot(anm, draw, 2);
  release_anm_slot(anm, draw, 30);
  EXPECT_EQ(anm, before);
}

// The entry's name loses its leading "data/", is put in lower case and gets forward slashes. A
// pack file has to match this form or its last part, so "data/title/back01.png" is not found.
TEST_F(Loaded, PicturesAreLookedUpByNormalisedNameThenByTheLastPart) {
  EXPECT_EQ(normalise_anm_picture_name("Data\\Title\\Back01.png"), "title/back01.png");
  struct Case {
    std::vector<std::string> names;
    yvex_out::PackImageMap map;
    bool replaced;
  };
  using yvex_out::PackImageMap;
  for (const Case& c : {Case{{"title/back01.png"}, PackImageMap::ByPath, true}, Case{{"back01.png"}, PackImageMap::ByPath, true},
                        Case{{"back01.png"}, PackImageMap::ByName, true},
                        Case{{"data/title/back01.png"}, PackImageMap::ByPath, false}}) {
    MountedPack pack;
    auto images = std::make_shared<yvex_out::PackImages>();
    for (const auto& n : c.names) yvex_out::insert_pack_file(*images, c.map, n, SharedBytes::copy_of(std::string_view("png")));
    pack.images = images;
    // Jobs left by the case before would otherwise be counted again.
    draw.texture_jobs.clear();
    ASSERT_TRUE(load(1, "two.anm", &pack).ok());
    std::size_t kind2 = 0;
    // Jobs of kind 2 appear only when the pack supplied the picture, and only the second entry has
    // a name that matches, so the count is 0 or 1.
    for (const auto& j : draw.texture_jobs) kind2 += j.kind() == 2;
    EXPECT_EQ(kind2, c.replaced ? 1u : 0u) << c.names[0];
  }
}

// The entry has no picture data and declares 65535 × 65535 texels, about 17 GB at four bytes each.
// The load has to fail with an error, and slot 5 keeps its earlier contents.
TEST_F(Loaded, ATextureTooLargeToFillIsALoadError) {
  AnmEntrySpec e;
  e.width = 65535;
  e.height = 65535;
  auto big = yvex_testkit::game_data_of({{"big.anm", yvex_testkit::write_anm({e})}});
  ASSERT_TRUE(load(5, "two.anm").ok());
  const AnmManager before = anm;
  auto r = load_anm_slot(anm, draw, *big, nullptr, 5, "big.anm");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(anm, before);
}

// Copying the manager shares the script bytes. script_code_mut must therefore give slot 6 bytes of
// its own before the write, or the clone would change too.
TEST_F(Loaded, AScriptWriteIsPrivateToTheSlotWhenACloneSharesIt) {
  ASSERT_TRUE(load(6, "two.anm").ok());
  const AnmManager clone = anm;
  auto* code = script_code_mut(anm, 6, 0);
  ASSERT_TRUE(code);
  (*code)[0] = 0x55;
  EXPECT_NE(*anm_script_code(clone, 6, 0), *code);
  // The file has only script 0, and slot 7 was not loaded; both answer null.
  EXPECT_EQ(script_code_mut(anm, 6, 1), nullptr);
  EXPECT_EQ(script_code_mut(anm, 7, 0), nullptr);
}

}  // namespace
