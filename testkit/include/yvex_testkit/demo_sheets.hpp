#pragma once
// The demo folder's sprite files: each sheet a screen draws, painted with the shapes and the
// typeface of demo_art, with scripts that place its sprites where that screen shows them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "yvex_formats/anm.hpp"
#include "yvex_testkit/demo_art.hpp"

namespace yvex_testkit {

using DemoFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Where the demo's screens put what they show, for the sheets and the checks of their layout
// (x, y, width, height in screen pixels unless named otherwise).
// The room's name in the music room's picture: the playing track's line keeps clear of it.
inline constexpr std::array<float, 4> kDemoMusicTitleArea{24, 12, 280, 56};
// The music room's panel behind the track list and the comment, placed by its top-left corner,
// and the height on the screen of the divider painted across it: in the gap between the list's
// last row (102 + 18 · 9 to 280) and the comment's first line (centred on 300, from 292).
inline constexpr std::array<float, 4> kDemoMusicPanel{20, 84, 600, 360};
inline constexpr float kDemoMusicDividerY = 285;
inline constexpr float kDemoMusicDividerHeight = 2;
// The character portraits of the team choice and the practice lists: their size, the centres
// of the first character and of the partner, and the centres' height.
inline constexpr std::array<float, 2> kDemoPortraitSize{128, 176};
inline constexpr std::array<float, 2> kDemoPortraitX{72, 200};
inline constexpr float kDemoPortraitY = 250;
// The title's item 141, from which the practice and spell-practice lists hang.
inline constexpr std::array<float, 2> kDemoListAnchor{316, 220};
// The title's item that is the dark card behind those lists, its place there, and its place
// behind the spell card list and the chosen card's detail.
inline constexpr std::uint32_t kDemoListCardItem = 136;
inline constexpr std::array<float, 4> kDemoListCard{272, 56, 364, 224};
inline constexpr std::array<float, 4> kDemoCardListCard{8, 70, 624, 404};
inline constexpr Rgba kDemoListCardColour{6, 4, 20, 250};
// The team choice's clear badges, which the title shows by number (sprites 145 to 148 of its
// sheet) by its top-left corner at kDemoBadgeAt: the sheet's other sprites are numbered around
// them.
inline constexpr std::uint32_t kDemoBadgeFirst = 145, kDemoBadgeEnd = 149;
inline constexpr std::array<float, 2> kDemoBadgeAt{400, 170};

// One sprite sheet under construction: a texture, numbered sprites and numbered scripts.
class DemoSheet {
 public:
  DemoSheet(std::string image, std::uint32_t width, std::uint32_t height);
  using Painter = std::function<void(Canvas&, std::array<float, 4>)>;
  // Sprite n of w × h, placed on the next free shelf of the texture and painted there.
  void sprite(std::uint32_t n, float w, float h, const Painter& paint);
  // A clear sprite for a line of text, alone on its shelf at the texture's left edge: the
  // renderer lays a line out from the texture's left, so a line sprite to the right of another
  // sprite would show the middle of its line or nothing.
  void line_sprite(std::uint32_t n, float w, float h);
  void script(std::uint32_t n, std::vector<std::uint8_t> code);
  std::uint32_t sprite_count() const { return static_cast<std::uint32_t>(sprites_.size()); }
  std::vector<std::uint8_t> file() const;
  Canvas& canvas() { return canvas_; }

 private:
  std::string image_;
  Canvas canvas_;
  std::vector<yvex_formats::AnmSprite> sprites_;
  std::vector<std::vector<std::uint8_t>> scripts_;
  float shelf_x_ = 2, shelf_y_ = 2, shelf_h_ = 0;
};

// Every sprite file of the demo that replaces a plain one of the synthetic game, built with the
// typeface. `stage_files` names the per-stage files (enemy, background, effects, faces, stage
// titles) to make.
DemoFiles demo_sheet_files(const Typeface& face, const std::vector<std::string>& stage_files);

// The title picture (640 × 480 RGBA) with the demo's name and the colour of kDemoTitleColour.
Canvas demo_title_picture(const Typeface& face, std::uint32_t w, std::uint32_t h, bool with_name);
// The result picture behind the records and the result after a game.
Canvas demo_result_picture(const Typeface& face);
// The music room's picture: the title's scene with the room's name, clear where the list stands.
Canvas demo_music_picture(const Typeface& face);

}  // namespace yvex_testkit
