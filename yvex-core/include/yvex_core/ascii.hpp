#pragma once
// The ASCII/text manager.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/emit.hpp"

namespace yvex_core {


// The glyph codes of a popup's number, least significant digit first; none = a free entry.
struct PopupGlyphs {
  std::array<std::uint8_t, 24> codes{};
  std::uint8_t size = 0;
  bool empty() const { return size == 0; }
  bool operator==(const PopupGlyphs&) const = default;
};

// A number that rises from a collected item; the ASCII manager ages and draws it.
struct ValuePopup {
  PopupGlyphs digits;
  float x = 0, y = 0;  // screen coordinates
  std::uint32_t colour = 0;  // 0xAARRGGBB
  FrameClock timer;
  bool operator==(const ValuePopup&) const = default;
};

inline constexpr std::size_t kSmallValuePopups = 720, kBigValuePopups = 3;
inline constexpr std::size_t kValuePopups = kSmallValuePopups + kBigValuePopups;
// The glyph of a minus sign in a popup.
inline constexpr std::uint8_t kPopupMinusGlyph = 10;

struct AnmManager;
struct GameRng;
struct HudTask;
struct World;

// One glyph of the gauge's point value: its code and where it stands.
struct GlyphPlacement {
  std::uint32_t glyph = 0;
  float x = 0, y = 0;
  bool operator==(const GlyphPlacement&) const = default;
};

// The text manager (task kind 2), with the pause and continue menus.
struct AsciiManager {
  AnmVm menu_bg;
  std::vector<AnmVm> items;
  std::int32_t frames_open = 0;
  std::array<std::uint8_t, 10> shown{};
  // 0 closed; 1..3 the main list; 4 resuming; 5, 6 and 7, 8 the questions of entries 2 and 3;
  // 9 back to the title; 10 restarting.
  std::uint8_t menu_state = 0;
  AnmVm clock_vm;
  AnmVm continue_bg;
  std::vector<AnmVm> continue_items;
  std::int32_t continue_frames = 0;
  std::int32_t step_frames = 0;
  std::uint8_t continue_open = 0;
  std::uint8_t continue_choice = 0;  // 1 first entry, 0 second
  std::uint8_t continue_step = 0;    // 0 choosing, 1 declined, 3 accepted
  std::array<std::vector<ScreenText>, 2> texts;
  std::optional<std::vector<GlyphPlacement>> point_digits;
  float gauge_text_x = 0, gauge_text_y = 0;
  std::int32_t gauge_text_value = 0;
  std::uint32_t gauge_text_colour = 0;
  Vec2f draw_offset;
  bool operator==(const AsciiManager&) const = default;
};

// One score popup: glyph codes drawn from the last byte, screen position, colour (RGB used).
struct ScorePopup {
  PopupGlyphs digits;  // empty: a free entry
  Vec2f position;
  std::uint32_t colour = 0;
  float scale = 1;
  FrameClock timer;
  bool operator==(const ScorePopup&) const = default;
};

inline constexpr std::size_t kScorePopupCount = 128;

// The play-field overlay: the popups shared by the play-field objects and the ASCII manager.
struct FieldOverlay {
  // Entries 0..719 are the small ring, 720..722 the big one.
  std::vector<ValuePopup> value_popups = std::vector<ValuePopup>(kValuePopups);
  std::uint64_t value_cursor = 0;      // 0..719
  std::uint64_t big_value_cursor = 0;  // 0..2
  // The gauge bar: its sprites and its place (1 shown, 2 moved aside, 3 back).
  std::vector<AnmVm> gauge_sprites;
  std::int32_t gauge_state = 0;
  // The spotlight and the darkness around it (alpha; 0 or less: none).
  AnmVm spot_vm;
  std::int32_t darkness = 0;
  float spot_size = 0;
  std::vector<ScorePopup> score_popups = std::vector<ScorePopup>(kScorePopupCount);
  std::uint64_t score_cursor = 0;
  // Four enemy markers along the bottom of the field, each 0 plain, 1 red, 2..4 blinking.
  std::vector<AnmVm> marker_sprites;
  std::array<std::uint8_t, 4> marker_modes{};
  std::uint32_t overlay_frame = 0;
  bool operator==(const FieldOverlay&) const = default;
};

// The glyphs of a value popup: a negative value is the single minus glyph.
PopupGlyphs value_popup_digits(std::int32_t value);
// The next entry of the small ring (or the big one) shows `value` at the item's place.
void push_value_popup(FieldOverlay& overlay, float x, float y, std::int32_t value, std::uint32_t colour);
void push_big_value_popup(FieldOverlay& overlay, float x, float y, std::int32_t value, std::uint32_t colour);
// Empties every value popup and score popup at a stage's start; the value rings start again
// from their first entries, the score popups keep their cursor.
void clear_popup_rings(FieldOverlay& overlay);

// Loads "ascii.anm" (slot 1) and "capture.anm" (slot 3), restarts the overlay's sprites and
// registers the text manager: calc 1, draw 14 (pass 0) and 20 (pass 1).
yvex::Result<void, yvex::Error> new_ascii_manager(World& world);
AsciiManager new_ascii_manager_record();
// Builds the gauge and marker sprites once and restarts them within the gauge bounds.
void reset_score_popups(FieldOverlay& overlay, AnmManager& anm, GameRng& rng, std::int32_t lower,
                        std::int32_t upper);
void spawn_score_popup(FieldOverlay& overlay, float x, float y, std::int32_t number, std::uint32_t colour,
                       float scale);
// The boss markers (one per boss index; an index the list lacks changes nothing): shown with
// interrupt 1; hidden with interrupt 2, moved off the field; placed each frame at the bottom
// edge below the boss with its mode (0 plain, 1 red, 2..4 blinking).
void show_boss_marker(FieldOverlay& overlay, std::uint32_t boss_index);
void hide_boss_marker(FieldOverlay& overlay, std::uint32_t boss_index);
void place_boss_marker(FieldOverlay& overlay, std::uint32_t boss_index, float x, std::uint8_t mode);
// Glyph codes, least significant first: [15, second, 14,] max(number, 0), 13.
PopupGlyphs popup_digits(std::int32_t number, std::int32_t second);
// Moves the items of one layer (every item for 2) out of the list, keeping the others in order.
std::vector<ScreenText> draw_ascii_texts(std::vector<ScreenText>& list, std::uint8_t layer);
// The capture banner of the HUD (nothing without a HUD).
void start_capture_banner(HudTask* hud, AnmManager& anm, GameRng& rng);
// The first capture of a slot-3 sprite takes its sprite record into the manager.
void register_capture_rect(AnmManager& anm, const AnmVm& vm);
// The glyphs of a gauge value in hundredths of a percent, and the count of its whole digits.
std::vector<NumberGlyph> gauge_glyphs(std::int32_t gauge);
std::int32_t gauge_whole_digits(std::int32_t gauge);
// The point value's low eight digits at their fixed places, leading zeros left out.
std::vector<GlyphPlacement> point_value_digits(std::int32_t value, float x0, float y0);
// 80 near the player, 208 far, a ramp between (squared distances 1024 and 4096).
std::uint32_t popup_alpha(Vec2f at, Vec3f player);

// ---- menus ----

// The pause key opens the menu during a game: answers whether it opened.
bool open_pause_menu(World& world, bool held_slow_frame);
void pause_menu_step(World& world, AsciiManager& manager);
void continue_menu_step(World& world, AsciiManager& manager);
// The music level of a spell-practice retry: −5000 × (1 − (1 − v/100)²) − 5000.
std::int32_t retry_fade_level(std::uint8_t volume);

// The text manager's draw commands of pass 0 or 1.
void emit_ascii(const World& world, std::uint8_t value, yvex_out::DrawList& list);

}  // namespace yvex_core
