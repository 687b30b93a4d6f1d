#pragma once
// The input layout of the text layout fuzz target, shared with its seed maker:
// 12 header bytes, a little-endian u16 text length, the text, then the font bytes.
//   0 fit mode   1 align   2 style (0, 1 thin, else 7)   3-4 band width (u16, up to 1200)
//   5 band height (up to 63)   6 scale (1 to 3)   7 left (signed)   8 right / 2   9 anchor / 2
//   10 bit 0: left is NaN, bit 1: anchor is infinite, bit 2: any band width at scale 1
//   11 site
// The target cuts the band to a budget of grid cells (fuzz_text_layout.cpp).
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::size_t kTextInputHeader = 12;

inline std::vector<std::uint8_t> text_input(std::vector<std::uint8_t> header, std::string_view text,
                                            const std::vector<std::uint8_t>& font) {
  header.resize(kTextInputHeader, 0);
  header.push_back(static_cast<std::uint8_t>(text.size()));
  header.push_back(static_cast<std::uint8_t>(text.size() >> 8));
  header.insert(header.end(), text.begin(), text.end());
  header.insert(header.end(), font.begin(), font.end());
  return header;
}
