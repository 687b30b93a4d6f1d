/*
 * Checks screenshot writing and the window icon against real files and bytes. Small red pictures
 * are written into temporary folders, then decoded or measured again, so the assertions rest on
 * what reached the disk. The icon tests index straight into the ICO layout: a 6-byte header, then
 * 16-byte entries with the data length at byte 8 and the data offset at byte 12.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "yvex/file.hpp"

#include "yvex_app/shell/icon.hpp"
#include "yvex_app/shell/screenshot.hpp"
#include "yvex_render/gfx.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

// Sets bytes 0 and 3 of each four-byte pixel and leaves the zero-filled green and blue alone.
// Widening w first keeps the product from wrapping in 32 bits.
RgbaPicture red(std::uint32_t w, std::uint32_t h) {
  RgbaPicture p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < p.pixels.size(); i += 4) p.pixels[i] = 255, p.pixels[i + 3] = 255;
  return p;
}

TEST(Screenshot, FileNamesFromTheLocalTime) {
  EXPECT_EQ(screenshot_file_name({2026, 12, 14, 17, 5, 12}), "yvex_2026-12-14_170512.png");
  EXPECT_EQ(screenshot_file_name({2027, 1, 2, 3, 4, 5}), "yvex_2027-01-02_030405.png");
}

TEST(Screenshot, WritesAnRgbPngAndReplacesOneOfTheSameSecond) {
  yvex_testkit::TempDir dir("shots");
  const yvex_core::LocalDateTime t{2026, 12, 14, 17, 5, 12};
  auto a = write_screenshot_png(red(4, 3), dir.path(), t);
  ASSERT_TRUE(a.ok()) << a.error();
  auto b = write_screenshot_png(red(8, 6), dir.path(), t);
  ASSERT_TRUE(b.ok());
  // Equal times give equal paths, so the 8-pixel width decoded below can come only from the second
  // write.
  EXPECT_EQ(a.value(), b.value());
  EXPECT_EQ(a.value(), (dir.path() / "screenshots" / "yvex_2026-12-14_170512.png").string());
  auto bytes = read_file_bytes(a.value()).value();
  auto img = yvex_render::decode_image(bytes);
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img.value().width, 8u);
  // The signature takes 8 bytes, the chunk length and type 8, width and height 8 and the bit depth
  // 1, which puts the colour type at 8 + 8 + 8 + 1 = 25.
  EXPECT_EQ(bytes[25], 2);  // colour type RGB
  EXPECT_EQ(img.value().pixels[0], 255);
  EXPECT_EQ(img.value().pixels[2], 0);
}

TEST(Screenshot, Errors) {
  auto none = write_screenshot_png(red(2, 2), std::nullopt, {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no save folder");
  yvex_testkit::TempDir dir("shots-ro");
  // A plain file with the folder's name stops the folder from being created, whatever rights the
  // test runs with.
  std::ofstream(dir.path() / "screenshots") << "a file in the way";
  auto blocked = write_screenshot_png(red(2, 2), dir.path(), {});
  ASSERT_FALSE(blocked.ok());
  EXPECT_TRUE(blocked.error().starts_with((dir.path() / "screenshots").string() + ": ")) << blocked.error();
}

TEST(Screenshot, AShotFilePlantedAsALinkIsReplacedNotFollowed) {
  yvex_testkit::TempDir dir("shot-link");
  const auto target = dir.path() / "victim";
  std::ofstream(target) << "keep";
  const auto shot = dir.path() / "shot.png";
  fs::create_symlink(target, shot);
  ASSERT_TRUE(write_shot_file(shot, red(2, 2)).ok());
  EXPECT_FALSE(fs::is_symlink(shot));
  // Four bytes are the length of "keep", so the write did not go through the link.
  EXPECT_EQ(fs::file_size(target), 4u);
}

TEST(Icon, SevenEntriesTheLargestIs256) {
  const auto& ico = window_icon_ico();
  const auto images = load_window_icon(ico);
  ASSERT_EQ(images.size(), 7u);
  EXPECT_EQ(images.back().size, 256u);
  EXPECT_EQ(ico[6], 16);
  // Entry 6 starts at 6 + 16 * 6 = 102, and its first byte is the width, which can hold no more
  // than 255.
  EXPECT_EQ(ico[6 + 16 * 6], 0);  // 256 is written as 0
  SDL_Surface* s = window_icon();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 256);
  SDL_FreeSurface(s);
}

// Stores the low byte first, as ICO fields are: 0x0102 becomes 02 01 00 00. The vector must
// already reach at + 3, since nothing grows it.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(Icon, ADamagedEntryCostsOnlyThatEntry) {
  yvex_testkit::LogCapture log("warn");
  auto ico = window_icon_ico();
  // Entry 6 (256 px): damage its PNG; entry 5: point past the end; entry 4: a non-square PNG.
  const std::uint32_t off6 = ico[6 + 16 * 6 + 12] | ico[6 + 16 * 6 + 13] << 8 | ico[6 + 16 * 6 + 14] << 16;
  ico[off6 + 20] ^= 0xff;
  put_u32(ico, 6 + 16 * 5 + 12, static_cast<std::uint32_t>(ico.size()));
  auto wide = encode_png(std::vector<std::uint8_t>(8 * 4 * 4, 200), 8, 4, 4).value();
  put_u32(ico, 6 + 16 * 4 + 8, static_cast<std::uint32_t>(wide.size()));
  // Has to run before the insert, while the size is still the position where the appended PNG will
  // begin.
  put_u32(ico, 6 + 16 * 4 + 12, static_cast<std::uint32_t>(ico.size()));
  ico.insert(ico.end(), wide.begin(), wide.end());
  const auto images = load_window_icon(ico);
  // Seven entries less the three spoiled ones leave four, and the three faults share a single
  // warning.
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images.back().size, 48u);
  EXPECT_EQ(log.count("window icon: "), 1u);
}

}  // namespace
