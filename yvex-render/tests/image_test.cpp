/*
 * Feeds encoded PNG and JPEG bytes to the image decoder and checks either the RGBA pixels or the
 * exact refusal. Most inputs are built in memory by the test kit's encoders; the damaged ones are
 * then made by cutting bytes off the end or overwriting the size in the header. Error texts are
 * part of what is checked, so rewording a decoder message can break these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <yvex/hash.hpp>
#include <yvex_render/gfx.hpp>
#include <yvex_testkit/render.hpp>

namespace yr = yvex_render;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Big-endian, the byte order of PNG's integers.
Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// Gamma 1/2.2 and 1.0, as files made by other programs carry them.
const tk::PngChunk kGamma22{"gAMA", be32(45455)};
// gAMA stores the gamma times 100000, so 45455 stands for 1/2.2 and 100000 for 1.0.
const tk::PngChunk kGammaLinear{"gAMA", be32(100000)};

// Each value is followed by a space, so expected strings end in one too. An image with too few
// pixels gives a shorter string and fails the comparison without reading past the end.
std::string first_pixels(const yr::DecodedImage& img, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count * 4 && i < img.pixels.size(); ++i) out += std::to_string(img.pixels[i]) + " ";
  return out;
}

// The samples are decoded as the file stores them: no gamma or colour-space conversion.
TEST(DecodeImage, PngSamplesAreTakenAsStored) {
  // The colour field is PNG's colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
  // The samples are the packed bytes of one row.
  struct Case {
    const char* name;
    std::uint8_t depth, colour;
    Bytes samples;
    std::vector<tk::PngChunk> chunks;
    std::string pixels;  // RGBA of the first two pixels
  };
  // Worked values: 16-bit 0x0100 is 256 / 257 = 0.996, which rounds to 1 where truncation would
  // give 0. The 2-bit samples 01 and 11 become 85 and 255, the low four bits being padding. The
  // palette's tRNS has one entry, so index 1 stays opaque.
  const Case cases[] = {
      {"grey with gamma 1/2.2", 8, 0, {50, 200}, {kGamma22}, "50 50 50 255 200 200 200 255 "},
      {"grey with linear gamma", 8, 0, {50, 200}, {kGammaLinear}, "50 50 50 255 200 200 200 255 "},
      {"16-bit navy, no gamma", 16, 2, {0, 0, 0, 0, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, {},
       "0 0 128 255 255 255 0 255 "},
      {"16-bit navy with gamma", 16, 2, {0, 0, 0, 0, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, {kGamma22},
       "0 0 128 255 255 255 0 255 "},
      {"16-bit grey scaled with rounding", 16, 0, {0x01, 0x00, 0xFE, 0xFF}, {}, "1 1 1 255 254 254 254 255 "},
      {"2-bit grey expanded", 2, 0, {0b01110000}, {}, "85 85 85 255 255 255 255 255 "},
      {"grey with a transparency key", 8, 0, {7, 9}, {{"tRNS", {0, 9}}}, "7 7 7 255 9 9 9 0 "},
      {"RGB with a transparency key", 8, 2, {1, 2, 3, 4, 5, 6}, {{"tRNS", {0, 4, 0, 5, 0, 6}}},
       "1 2 3 255 4 5 6 0 "},
      {"palette with alpha", 8, 3, {1, 0}, {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {128}}},
       "40 50 60 255 10 20 30 128 "},
      {"grey and alpha", 8, 4, {60, 70, 80, 90}, {}, "60 60 60 70 80 80 80 90 "},
      {"RGBA with gamma", 8, 6, {1, 2, 3, 4, 5, 6, 7, 8}, {kGamma22}, "1 2 3 4 5 6 7 8 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = tk::encode_png_samples(2, 1, c.depth, c.colour, c.samples, c.chunks);
    auto img = yr::decode_image(png);
    ASSERT_TRUE(img.ok()) << img.error().display();
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 1u);
    EXPECT_EQ(first_pixels(*img, 2), c.pixels);
  }
}

TEST(DecodeImage, CutPngIsRefused) {
  const Bytes png = tk::encode_png(16, 16, tk::solid_rgba(16, 16, {1, 2, 3, 255}));
  // The closing IEND chunk is 12 bytes, so cutting 12 removes just that chunk, and cutting 8
  // leaves only its length field. Even with the pixel data complete, the file must be refused.
  for (std::size_t cut : {std::size_t{12}, png.size() / 2, std::size_t{8}}) {
    SCOPED_TRACE(cut);
    auto img = yr::decode_image(Bytes(png.begin(), png.end() - static_cast<std::ptrdiff_t>(cut)));
    ASSERT_FALSE(img.ok());
    EXPECT_TRUE(img.error().display().starts_with("png: ")) << img.error().display();
  }
}

// Finds the first baseline (C0), progressive (C2) or arithmetic (C9) frame header. After the two
// marker bytes come a 2-byte length and a precision byte, so height sits at offset 5 and width at
// 7, both big-endian. The loop bound keeps the last write, at i + 8, inside the data.
Bytes patched_jpeg_size(Bytes jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2 || jpeg[i + 1] == 0xC9)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(h);
      jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(w);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(DecodeImage, JpegCutInsideItsScanIsRefused) {
  std::vector<std::uint8_t> rgba(64 * 64 * 4);
  // A varied picture, shifted by one with each 256-byte row, so that the scan has real data to
  // lose.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const Bytes jpeg = tk::encode_jpeg(64, 64, rgba);
  // The whole file must decode first, so that the later refusal can only come from the cut.
  ASSERT_TRUE(yr::decode_image(jpeg).ok());
  auto img = yr::decode_image(Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().display(), "jpeg: Premature end of JPEG file");
}

TEST(DecodeImage, CmykJpegDecodesToRgb) {
  // Stored inverted, as photo tools write it: red is C=0 M=Y=100%, K=0.
  const std::uint8_t red[4] = {255, 0, 0, 255}, white[4] = {255, 255, 255, 255}, grey[4] = {255, 255, 255, 128};
  std::vector<std::uint8_t> cmyk;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 48; ++x) {
      const std::uint8_t* c = x < 16 ? red : x < 32 ? white : grey;
      cmyk.insert(cmyk.end(), c, c + 4);
    }
  }
  auto img = yr::decode_image(tk::encode_cmyk_jpeg(48, 16, cmyk));
  ASSERT_TRUE(img.ok()) << img.error().display();
  auto at = [&](std::uint32_t x) {
    // Samples row 8 at the middle of each 16-pixel band, away from edges where JPEG loss would mix
    // colours.
    const std::uint8_t* p = &img->pixels[(8 * std::size_t{48} + x) * 4];
    return tk::Pixel{p[0], p[1], p[2], p[3]};
  };
  EXPECT_TRUE(tk::near(at(8), {255, 0, 0, 255}, 3));
  EXPECT_TRUE(tk::near(at(24), {255, 255, 255, 255}, 3));
  EXPECT_TRUE(tk::near(at(40), {128, 128, 128, 255}, 3));
}

// Headers that ask for more pixels than their data could ever fill are refused before the
// pixels are allocated; sane images of the same kind decode.
TEST(DecodeImage, SizeIsJudgedAgainstTheBytesPresent) {
  const Bytes tiny_png = tk::encode_png_samples(8192, 1, 8, 0, Bytes(8192, 0));
  Bytes huge_png = tiny_png;
  const Bytes tall = be32(8192);
  std::copy(tall.begin(), tall.end(), huge_png.begin() + 20);  // IHDR height
  // The checksum covers the chunk type and 13 data bytes, 17 from offset 12, and is stored at 29.
  // It is recomputed after the height is changed; otherwise the file could be refused for its
  // checksum and not its size.
  const Bytes crc = be32(yvex::crc32(std::span(huge_png).subspan(12, 17)));
  std::copy(crc.begin(), crc.end(), huge_png.begin() + 29);
  auto png = yr::decode_image(huge_png);
  ASSERT_FALSE(png.ok());
  EXPECT_EQ(png.error().display(), "png: size 8192x8192 is out of range");

  const Bytes small_jpeg = tk::encode_jpeg(8, 8, tk::solid_rgba(8, 8, {9, 9, 9, 255}));
  // 16384 × 4096 is 67,108,864 pixels, the same count as 8192 × 8192, claimed by the data of an 8
  // × 8 picture.
  auto jpeg = yr::decode_image(patched_jpeg_size(small_jpeg, 16384, 4096));
  ASSERT_FALSE(jpeg.ok());
  EXPECT_EQ(jpeg.error().display(), "jpeg: size 16384x4096 is out of range");

  // Arithmetic coding: a small file that claims 8192 × 8192 is refused before anything is
  // allocated, while a flat picture below 2048 × 2048 decodes whatever its size.
  const Bytes small_arith = tk::encode_arithmetic_jpeg(8, 8, tk::solid_rgba(8, 8, {9, 9, 9, 255}));
  ASSERT_LT(small_arith.size(), 400u);
  auto arith = yr::decode_image(patched_jpeg_size(small_arith, 8192, 8192));
  ASSERT_FALSE(arith.ok());
  EXPECT_EQ(arith.error().display(), "jpeg: size 8192x8192 is out of range");
  const Bytes flat_arith = tk::encode_arithmetic_jpeg(1024, 1024, tk::solid_rgba(1024, 1024, {40, 40, 40, 255}));
  // Fewer than 2048 bytes for 1,048,576 pixels: this picture must pass although it has less than
  // one byte per 512 pixels.
  ASSERT_LT(flat_arith.size() * 512, 1024u * 1024);  // below the Huffman floor
  auto arith_ok = yr::decode_image(flat_arith);
  ASSERT_TRUE(arith_ok.ok()) << arith_ok.error().display();
  EXPECT_EQ(arith_ok->width, 1024u);

  // A flat image compresses about as far as zlib can and still decodes.
  auto flat = yr::decode_image(tk::encode_png_samples(1024, 1024, 8, 0, Bytes(1024 * 1024, 77)));
  ASSERT_TRUE(flat.ok()) << flat.error().display();
  // The red byte of pixel 1000 in the first row.
  EXPECT_EQ(flat->pixels[4 * 1000], 77);
  auto flat_jpeg = yr::decode_image(tk::encode_jpeg(512, 512, tk::solid_rgba(512, 512, {40, 40, 40, 255})));
  ASSERT_TRUE(flat_jpeg.ok()) << flat_jpeg.error().display();
}

}  // namespace
