#pragma once
// PNG encoding and the screenshots: the F12 read-back finished into a file named from the
// local time in the save folder's "screenshots" folder, and the fixed-frame shot file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <yvex/result.hpp>
#include "yvex_core/game.hpp"

namespace yvex {

struct RgbaPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom
};

// 8-bit PNG of RGB (3 channels) or RGBA (4) rows; fast compression, adaptive filtering.
Result<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                          std::uint32_t height, std::uint32_t channels);

// "yvex_2026-12-14_170512.png".
std::string screenshot_file_name(const yvex_core::LocalDateTime& t);

// Writes the picture (alpha dropped) into folder/screenshots; the file's path or the error text.
Result<std::string, std::string> write_screenshot_png(const RgbaPicture& picture,
                                                      const std::optional<std::filesystem::path>& folder,
                                                      const yvex_core::LocalDateTime& when);

// The fixed-frame shot: written through a fresh temporary file and renamed over the target, so a
// link planted under the name is replaced rather than followed.
Result<void, std::string> write_shot_file(const std::filesystem::path& path, const RgbaPicture& picture);
// "yvex_shot.png" in the temporary folder: "/tmp", or TMPDIR where it is set, so that runs which
// each name a folder of their own never share one picture.
std::filesystem::path shot_file_path();

}  // namespace yvex
