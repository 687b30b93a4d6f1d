#pragma once
// What the title menu's state steps share: input tests, sounds, sprite changes, state changes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "yvex_core/game.hpp"
#include "yvex_core/menu.hpp"

namespace yvex_core::menu_detail {

inline constexpr const char* kLog = "yvex_core::menu";
// The title's music.
inline constexpr const char* kTitleTrack = "bgm/yvex_01.mid";

namespace sound {
inline constexpr std::uint32_t kOk = 10, kCancel = 11, kSelect = 12, kValue = 29, kInvalid = 41;
}

namespace flag {
inline constexpr std::uint32_t kPractice = 0x1, kDemo = 0x2, kReplay = 0x8, kSpellPractice = 0x4000;
}

// The input keys of this frame against the last (never the replayed play keys).
struct Keys {
  std::uint16_t now = 0, before = 0;
  bool pulse = false;
  bool pressed(std::uint16_t k) const { return (now & k) != 0 && (before & k) == 0; }
  bool repeating(std::uint16_t k) const { return (now & k) != 0 && ((before & k) == 0 || pulse); }
  // Tested on the pair: refused while either key of it was already down.
  bool confirm() const { return pressed(0x1001); }
  bool cancel() const { return pressed(0xa); }
  bool any() const { return now != 0; }
  // -1 for the first key pressed-or-repeating, +1 for the second, else 0.
  int step(std::uint16_t minus, std::uint16_t plus) const {
    if (repeating(minus)) return -1;
    if (repeating(plus)) return 1;
    return 0;
  }
};

inline Keys keys_of(const World& world) {
  const auto& in = world.state.input;
  return {in.held_keys, in.previous_held_keys, in.repeat_pulse};
}

inline bool all_unlocked(const World& world) { return world.session_options.unlock; }

// The game data's version text, which replays are checked against.
std::optional<std::string_view> replay_version_text(const World& world);
// A card's record; a card beyond the list reads as an empty record.
const yvex_formats::SpellCardRecord& card_record_or_empty(const World& world, std::uint64_t card);
// The item at an index of a menu being drawn; beyond the list is a broken invariant.
const AnmVm& item_at(const TitleMenu& menu, std::size_t i);

// The game flags a demo plays under: the remembered flags keep only their unlock bits.
inline std::uint32_t demo_game_flags(std::uint32_t remembered) { return (remembered & 0x38000u) | 0xau; }

inline void play(World& world, std::uint32_t id) { queue_sound_effect(world.state.se_requests, id, 0); }

void change_state(TitleMenu& menu, std::uint32_t state);
void start_delayed(TitleMenu& menu, std::int32_t delay, std::uint32_t state, std::uint32_t cursor,
                   std::int32_t clear_flags);
void interrupt_all(TitleMenu& menu, std::int16_t n);
AnmVm& item(TitleMenu& menu, std::size_t i);
void interrupt_item(TitleMenu& menu, std::size_t i, std::int16_t n);
// The item shows its first sprite + offset (nothing when it showed none).
void show_item(TitleMenu& menu, World& world, std::size_t i, std::int32_t offset);
void set_item_shown(TitleMenu& menu, std::size_t i, bool shown);
void set_item_visible(TitleMenu& menu, std::size_t i, bool visible);
void label_interrupt(TitleMenu& menu, std::int16_t n);
// The cursor display of the top menu, options and pad buttons.
void show_cursor(TitleMenu& menu);
// A cursor stepped modulo n, passing over entries `ok` refuses, at most n steps; the entry it
// stopped on, or the start.
template <class Ok>
std::uint32_t step_cursor(std::uint32_t cursor, int step, std::uint32_t n, Ok ok) {
  if (step == 0 || n == 0) return cursor;
  std::uint32_t c = cursor % n;
  for (std::uint32_t k = 0; k < n; ++k) {
    c = step > 0 ? (c + 1) % n : (c + n - 1) % n;
    if (ok(c)) return c;
  }
  return cursor;
}

void start_game(TitleMenu& menu, World& world, std::int32_t difficulty, std::uint64_t stage);
void show_shot_portraits(TitleMenu& menu, std::uint32_t shot);

// One text line of the title pages: scale 1 × 1 unless given, advance 13, layer 1, full screen;
// font 1 is the highlighted row (alternate glyphs, opaque white).
struct ScreenTextSpec {
  std::string text;
  float x = 0, y = 0;
  std::uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
  std::uint8_t font = 0;
  float scale_x = 1;
};
// Dropped when the World's text list is full.
void push_menu_text(World& world, const ScreenTextSpec& spec);
extern const std::array<const char*, 9> kStageNames7;
// The clear badge of the team-selection screen (state 5 from its 9th frame), if one applies.
std::optional<std::int64_t> team_badge_sprite(const TitleMenu& menu, const World& world);
void draw_replay_list(TitleMenu& menu, World& world);
// Queues the text of spell-card detail line `line` (0..6) for the card under the cursor.
void build_spell_list_lines(TitleMenu& menu, World& world, std::size_t line);

// The state steps.
void step_top_menu(TitleMenu& menu, World& world);
void step_difficulty(TitleMenu& menu, World& world);
void step_shot_type(TitleMenu& menu, World& world);
void step_practice_stage(TitleMenu& menu, World& world);
void step_spell_stage(TitleMenu& menu, World& world);
void step_spell_cards(TitleMenu& menu, World& world);
void step_replay_list(TitleMenu& menu, World& world);
void step_options(TitleMenu& menu, World& world);
void step_pad_buttons(TitleMenu& menu, World& world);

}  // namespace yvex_core::menu_detail

namespace yvex_core {
void emit_replay_list_extras(const TitleMenu& menu, const AnmManager& anm, yvex_out::DrawList& list);
}
