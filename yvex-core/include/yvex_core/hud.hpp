#pragma once
// The HUD task: the side panel, the boss bar, the banners, the stage-clear tally with its
// bonus, the transition tiles over the kept panel, and its draw into the screen-text list.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;
struct ScreenText;
struct FieldOverlay;
struct Player;

// The small record shared by the HUD and the play-field steps: the screen timer and its two
// refresh bytes.
struct HudState {
  std::int32_t timer = 0;  // set to 60 when a stage transition ends
  std::uint8_t state_a = 0;
  std::uint8_t state_b = 0;  // 2 when a bomb starts
  bool operator==(const HudState&) const = default;
};

// One sliding banner; kind = the slot number.
struct BannerSlot {
  std::uint64_t word = 0xff;  // low byte 0xff: empty
  std::int32_t shown_frame = -999;
  float fraction = 0;
  std::int32_t counter = 0;
  float position = 416;
  bool operator==(const BannerSlot&) const = default;
};

inline constexpr std::size_t kHudTileRows = 14, kHudTileCols = 12;
inline constexpr std::size_t kHudTiles = kHudTileRows * kHudTileCols;

struct HudTask {
  // 0 difficulty badge, 1 second badge, 2 time-step sign, 3 clock hand, 4 clock face,
  // 5 stage-clear panel, 6 captured play-field picture.
  std::array<AnmVm, 7> vms{};
  std::vector<AnmVm> panel;  // item 12: the boss life bar
  std::vector<AnmVm> stage_vms;
  std::vector<AnmVm> clear_vms;
  std::vector<AnmVm> tiles;
  std::uint64_t tally_stage = 0;
  std::int32_t tally_delay = 0;
  std::int32_t stage_base = 0;
  std::int32_t point_items = 0;
  std::int32_t graze = 0;
  std::int32_t time_points = 0;
  std::int32_t time_old = 0;
  std::int32_t time_target = 0;
  std::int32_t time_shown = 0;
  std::uint8_t tally_state = 2;  // 1 bonus pending, 0 computed, 2 no tally
  std::array<BannerSlot, 3> banners{};
  std::int32_t frames = 0;
  std::int32_t boss_alpha = 0;
  float boss_target = 0;
  float boss_shown = 0;
  std::int32_t bonus = 0;
  std::int32_t tiles_alive = 0;
  // The value the boss timer showed last (its tick sounds play on a change).
  std::int32_t last_timer = 0;
  std::uint8_t card_flag = 0;
  std::uint8_t capture_request = 0;
  std::uint8_t boss_state = 0;  // 0 hidden, 1 showing, 2 shown, 3 hiding
  // 1 at a new game: the set-up builds a fresh panel and drops a kept one.
  std::uint8_t fresh_panel = 0;
  bool operator==(const HudTask&) const = default;
};

// A request of the dialogue runner to the HUD.
struct HudRequest {
  std::uint8_t kind = 0;  // 0..8
  std::uint8_t arg_u8 = 0;
  std::int32_t arg_i32 = 0;
  std::uint64_t arg_u64 = 0;
  bool operator==(const HudRequest&) const = default;
};

// The previous stage's HUD panel, taken by the next stage's HUD set-up.
struct CarriedHud {
  std::vector<AnmVm> panel;
  AnmVm badge0, badge1;
  std::int32_t bonus = 0;
  std::int32_t last_timer = 0;
  std::int32_t enemy_timer = 0;
  bool operator==(const CarriedHud&) const = default;
};

// Stores a fresh dialogue runner and HUD in the World and registers task kind 10 (calc 15,
// draw 17); the set-up below runs from the calc registration. At a new game the previous
// game's kept panel is not taken back.
yvex::Result<void, yvex::Error> new_hud_task(World& world, bool new_game);
std::vector<AnmVm> new_vm_slots(std::size_t n);

// The set-up of kind 10: sprite files, side-panel copy, runner facts, the panel (kept or
// fresh, with the transition tiles over a kept one), the stage titles and the clock face.
yvex::Result<void, yvex::Error> hud_setup(World& world, HudTask& hud);
// Moves the panel into the World's kept panel (two blank badges stay in the HUD) and releases
// the HUD's sprite slots.
void hud_teardown(World& world, HudTask& hud);

// The side-panel sprite copied for a stage (nothing: no copy).
std::optional<std::uint64_t> hud_panel_copy(std::uint64_t stage, bool spell_practice, std::uint16_t card);
// "loading" + team in two digits + suffix + ".anm".
std::string hud_loading_name(std::uint8_t shot_type);
// The title sprite offset and flag of a practised card (sprite 3 + offset).
struct HudCardTitle {
  std::uint8_t index = 0;
  std::uint8_t flag = 0;
  bool has_row = false;
};
HudCardTitle hud_card_title(std::uint16_t card);
// The 168 transition tiles over the kept panel.
std::vector<AnmVm> build_transition_tiles(World& world);

// One frame of the HUD (calc step).
void hud_calc(World& world, HudTask& hud);
// The requests of the dialogue runner, in order; a kind above 8 ends them.
void hud_execute_requests(World& world, HudTask& hud, std::span<const HudRequest> requests);
// Request kind 3.
void hud_stage_clear(World& world, HudTask& hud);
// The bonus of a clear: every step in 32-bit two's complement, products before divisions.
struct TallyInput {
  std::uint64_t stage = 0;
  std::int32_t stage_base = 0, point_items = 0, graze = 0, time_points = 0;
  bool practice = false;
  float lives = 0, bombs = 0;
  std::int32_t night_clock = 0;
  std::int32_t difficulty = 0;
  std::uint8_t lives_setting = 0;
};
std::int32_t tally_bonus(const TallyInput& in);
std::int32_t stage_base_value(std::uint64_t stage);
// The Total a tally shows: its bonus, already in the frame of the clear, before it is paid.
std::int32_t hud_tally_total(const World& world, const HudTask& hud, const Player& player);
// Pays a clear's bonus that is still pending (the HUD's tally pays it on its next step): the
// stage's end calls it before it records the clear, the game's end before it keeps the score,
// since the final stages end their game from the dialogue as soon as it asks.
void settle_clear_bonus(World& world);
// Takes the player's banner words into the slots and slides them.
void hud_step_banners(World& world, HudTask& hud, std::vector<std::uint64_t>& words);

// ---- draw ----

// The HUD's draw step: text items into the World's screen-text list, star places, timers.
void draw_hud(HudTask& hud, World& world);
// Three items: a, "/" at half height, b.
std::array<ScreenText, 3> format_bonus_text(float y, std::int32_t a, std::int32_t b, std::uint32_t colour);
// The next score popup of the ring (cursor + 1): a three-frame number near the panel.
void spawn_hud_popup(FieldOverlay& overlay, std::int32_t count, std::int32_t value);
// "PM11:00" / "AM 0:30" for minutes since midnight of the tally clock.
std::string tally_clock_text(std::int32_t minutes);
// The boss timer: "99" for 150, "-05" for -5.
std::string boss_timer_text(std::int32_t value);
std::uint32_t boss_timer_rgb(std::int32_t value);
// The tally's percentage: "{:3}.{:02}%" of U out of T (T 0 counts 1), in 64 bits.
std::string tally_percent_text(std::int32_t part, std::int32_t total);
// Appends to the World's list unless it holds 256 items already.
bool push_screen_text(std::vector<ScreenText>& list, ScreenText item);

// The HUD's draw commands.
void emit_hud(const World& world, yvex_out::DrawList& list);

}  // namespace yvex_core
