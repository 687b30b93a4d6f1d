#pragma once
// The player and the state it carries between stages.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/bomb.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_core/pshot.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct AnmManager;
struct GameRng;
struct ItemList;
struct Sys;
struct RankState;
struct World;

// The values a replayed stage puts back into the player when it begins. The replay recorder
// takes each recorded value from the same field, so playback restores what recording saw.
struct PlayerStageStart {
  std::uint64_t score = 0;
  std::uint64_t shown_score = 0;
  std::uint64_t score_after = 0;
  float power = 0;            // stage byte 0
  float value_b1 = 0;         // stage byte 1
  float value_b2 = 0;         // stage byte 2
  std::uint32_t value1 = 0;   // stage value 1
  std::uint32_t value2 = 0;   // stage value 2
  std::uint32_t value5 = 0;   // stage value 5
  std::uint64_t value34 = 0;  // stage values 3 (low half) and 4
  std::uint16_t word0 = 0;    // stage word 0
  std::uint8_t byte4 = 0;     // stage byte 4
  std::uint32_t byte5 = 0;    // stage byte 5
  std::int32_t byte6 = 0;     // stage byte 6, sign-extended
  bool operator==(const PlayerStageStart&) const = default;
};

// One damage area (list A) or bullet-cancel area (list B) of the player's bombs: a rectangle,
// or a circle when its radius is not 0. 64 bytes, as the game lays it out.
struct CancelZone {
  Vec2f center;
  Vec2f size;  // full size
  Vec2f size_growth;  // added to `size` each frame
  float radius = 0;
  float radius_growth = 0;
  float angle = 0;  // rectangle rotation
  std::int32_t frames = 0;  // frames left
  std::int32_t value = 0;  // copied into the player's zone value when a bullet is caught
  std::int32_t damage = 0;  // per hit to enemies
  std::int32_t dealt = 0;  // damage dealt so far (list A); bullets caught (list B)
  std::int32_t cap = 0;  // damage cap, 0 = none
  std::int32_t period = 0;  // hit period; 1 for cancel zones
  std::uint8_t active = 0;
  std::uint8_t quiet = 0;  // no hit sparks
  bool operator==(const CancelZone&) const = default;
};

// A zone that effects ask for, moved into the player's lists at its next step.
struct ZoneRequest {
  std::uint8_t list = 0;  // 1 damage zones, 0 cancel zones
  CancelZone zone;
  bool operator==(const ZoneRequest&) const = default;
};

inline constexpr std::size_t kZoneSlots = 192;
inline constexpr std::size_t kPlayerOptions = 4;
inline constexpr std::size_t kPositionHistory = 16;

enum class PlayerState : std::uint8_t { Normal = 0, Appearing = 1, Dying = 2, Invulnerable = 3 };

struct PlayerOption {
  AnmVm vm;
  Vec2f drift;
  Vec3f pos;
  Vec3f anchor;
  float angle = 0;
  float facing = 0;
  FrameClock timer{-999, 0.0f, 0};
  std::uint8_t kind = 0;
  std::uint8_t state = 0;  // 0 absent, 1 entering, 2 present, 3 leaving
  std::uint8_t sub_state = 0;
  bool operator==(const PlayerOption&) const = default;
};

struct Box4f {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Box4f&) const = default;
};

// The one player of a game. Fields in the game's order, grouped by role.
struct Player {
  PlayerStageStart stage_start;

  // Sprites and options.
  AnmVm sprite;
  std::array<PlayerOption, kPlayerOptions> options{};
  std::array<LaserSlot, 3> lasers{};

  // Shot files, shots and zones.
  std::array<ShotFile, 2> shot_files{};
  std::vector<PlayerShot> shots = std::vector<PlayerShot>(kPlayerShots);
  std::vector<CancelZone> zones_a = std::vector<CancelZone>(kZoneSlots);
  std::vector<CancelZone> zones_b = std::vector<CancelZone>(kZoneSlots);

  // Counters.
  // The banner words the HUD takes each frame (`push_banner`).
  std::vector<std::uint64_t> banner_requests;
  std::uint64_t score = 0;
  std::int32_t gauge_lower = -10000, gauge_upper = 10000;
  std::int32_t gauge_far_low = -8000, gauge_far_high = 8000;
  std::int32_t gauge_near_low = -2000, gauge_near_high = 2000;
  std::uint64_t score_shown = 0;
  // stage_word_a: the shown score's step; stage_word_b: the high score the panel shows (the
  // stored best when the game starts, raised with the shown score).
  std::uint64_t stage_word_a = 0, stage_word_b = 0;
  std::int32_t stage_value = 0;
  std::int32_t difficulty = 0;
  std::int32_t graze_stage = 0;
  std::int32_t graze_total = 0;
  std::int32_t point_value = 0;
  std::int32_t point_items = 0, point_items_total = 0;
  std::int32_t extends = 0;
  std::int32_t next_extend = 100;
  std::int32_t time_value = 0;
  std::int32_t time_threshold = 0;
  std::int32_t time_steps = 0;
  float lives = 2.0f;
  float bombs = 3.0f;
  float power = 0.0f;
  std::int32_t death_count = 0;
  std::int32_t bombs_used = 0;
  std::int32_t rank_shadow = 0;
  std::int32_t frames_played = 0;
  std::int32_t frames_far_low = 0, frames_far_high = 0;
  std::int32_t gauge_items = 0, point_item_count = 0;
  std::int32_t night_clock = 0;
  std::array<std::int32_t, 4> manager_counters{};
  std::int32_t normal_bombs_used = 0, death_bombs_used = 0;
  std::int32_t pause_count = 0;
  std::int32_t time_run = 0;
  std::array<std::int32_t, 2> spare_counters{};
  std::int16_t gauge = 0;
  std::int16_t gauge_at_stage_start = 0;
  // The continue digit drawn after the high score: the best record's at the start of a game,
  // this game's `continues` once the shown score passes the high score.
  std::uint8_t high_score_digit = 0;
  // +1 per continue; the score restarts at this number, so it is the score's last digit.
  std::uint8_t continues = 0;
  std::uint8_t power_mark = 0;

  // Position and boxes.
  std::array<Vec3f, kPositionHistory> history{};
  Vec2f step;
  Vec2f speed_scale{1.0f, 1.0f};
  Box4f item_box, hit_box, graze_box;
  Vec2f velocity;
  Vec3f target_a{-999.0f, -999.0f, 0.0f}, target_b{-999.0f, -999.0f, 0.0f};
  std::int32_t focus_frames = 0;
  Vec3f position{192.0f, 384.0f, 0.49f};
  std::int32_t death_bomb_window = 0;
  std::int32_t bomb_cooldown = 0;
  std::int32_t respawn_clear = 0;
  std::int32_t zone_value = 0;
  Vec3f aim_a, aim_b;
  std::uint64_t lock_active = 0;
  std::uint64_t lock_enemy = 0;
  FrameClock shot_timer{-999, 0.0f, -1};
  FrameClock idle_timer{-999, 0.0f, 0};
  FrameClock hold_timer{-999, 0.0f, 0};
  FrameClock state_timer{-999, 0.0f, 120};
  float spin = -1.5707964f;
  std::int32_t spin_period = 40;
  std::int32_t frame = 0;
  std::int32_t miss_count = 0;
  std::int32_t graze_count = 0;  // this frame's grazes; the bullet pass hands them on
  std::int32_t deaths_logged = 0;
  std::uint8_t gauge_zone = 0;
  std::uint8_t bomb_active = 0;
  std::uint8_t bombed = 0;
  std::uint8_t hit_this_frame = 0;
  std::uint8_t step_mark = 0;
  std::uint8_t talking = 0;
  std::uint8_t game_over = 0;
  std::uint8_t barrier = 0;
  std::uint8_t invulnerable_cheat = 0;
  PlayerState state = PlayerState::Appearing;
  std::uint8_t active_char = 2;
  std::uint8_t death_flag = 0;
  std::uint8_t settled_char = 0;
  std::uint8_t bomb_request = 0;
  std::uint8_t bomb_flags = 0;
  std::uint8_t direction = 0;
  std::uint8_t shot_type = 0;

  // Bomb fields.
  std::array<AnmVm, kBombSprites> bomb_sprites{};
  std::vector<BombPart> bomb_parts = std::vector<BombPart>(kBombParts);
  std::uint64_t bomb_kind = 0;
  std::uint16_t bomb_effect_live = 0;
  std::uint16_t bomb_effect_slot = 0;
  std::int32_t bomb_duration = 999;
  FrameClock bomb_timer{-999, 0.0f, 0};
  Vec3f bomb_origin;
  std::int32_t bomb_counter = 0;
  Vec3f bomb_point_a, bomb_point_b, bomb_point_c;
  std::uint8_t bomb_face = 0;
  std::uint8_t bomb_collect = 0;
  std::uint16_t bomb_text = 0;
  std::uint8_t bomb_text_group = 0;
  std::uint8_t bomb_char = 0;
  // Bomb starts, watched by the enemy side.
  std::int32_t bomb_serial = 0;
  // The bombs a death bomb spent.
  std::int32_t bombs_spent = 0;

  // Values the other play-field objects keep in the player.
  std::uint8_t hit_test_kind = 0;
  float rank_float = 0;
  std::uint8_t boss_present = 0;
  std::uint8_t card_running = 0;
  std::uint8_t dialogue_running = 0;
  std::uint8_t hit_sparks = 0;  // wraps
  std::uint8_t time_stop_char = 0;
  std::uint8_t long_window = 0;
  std::optional<std::uint64_t> bomb_override;
  std::array<std::int32_t, 3> enemy_frames{};
  std::int32_t rising_override = 0;
  std::int32_t frame_gauge_items = 0;
  std::int32_t rank_tally = 0;
  std::uint8_t full_value = 0;
  // Spell cards captured this game; the scripts read it (native callback 24).
  std::int32_t cards_captured = 0;
  // Whether the tint was on before the bomb's draw and off after it, and the tint before it.
  std::uint8_t tint_dropped = 0;
  std::uint32_t tint_before = 0x80808080;
  ShotHitCache hit_cache;
  // The enemy slot the homing shots follow; the enemy frame picks it and clears it when that
  // enemy goes.
  std::optional<std::uint16_t> target_slot;

  bool operator==(const Player&) const = default;
};

// Keys of one frame as the player reads them.
struct PlayerKeys {
  std::uint16_t now = 0;
  std::uint16_t previous = 0;
};

inline constexpr const char* kShotTypeFatal = "shot type 0\xE2\x80\x93" "11 (09 \xC2\xA7" "2)";

// A fresh player for a shot type 0..11 (checked by the caller); `game_flags` gives the start timer.
Player new_player(std::uint8_t shot_type, std::uint32_t game_flags);
// The stage set-up's part of the player in the World's box (fatal "player" when absent): the
// two shot files and the sprite file of the World's shot type, then the set-up of the shot
// type (limits, shot-type constant, body sprite, start counter, options).
yvex::Result<void, yvex::Error> register_player(World& world);
// `items`: the bullet manager's item store, or nullptr (nothing drops).
void player_calc(Player& player, AnmManager& anm, PlayerKeys keys, ItemList* items, Sys& sys);
void shift_gauge_down(Player& player);
// The rank counter gains (or loses) hundredths, carried into its value and clamped.
void player_adjust_rank(RankState& rank, std::int32_t hundredths);
std::uint32_t player_graze(Player& player, float x, float y, std::uint8_t single, std::uint8_t drop, std::uint8_t full,
                           AnmManager& anm, Sys& sys);
void player_hit(Player& player, AnmManager& anm, Sys& sys);
// The body sprite's script of a respawn and of the registration.
std::uint64_t player_body_script(const Player& player);
// Character 0..7 of the bomb of a shot type and bomb kind.
std::uint8_t bomb_character(std::uint8_t shot_type, std::uint64_t bomb_kind);
// A banner word for the HUD: the kind's low byte is the banner's slot (0 " BONUS " with the
// points that bullets and enemies turned into, 1 a notice picked by the second byte, 2 a
// captured card's bonus), the value rides in the high half. Whatever asks the HUD for a banner
// (the full-power item 0x101, a card not captured 0x501 or, the last card, 0x601) pushes it here.
void push_banner(Player& player, std::uint32_t kind, std::int32_t value);
// Gauge clamped into the player's bounds.
std::int16_t clamp_gauge(const Player& player, std::int64_t value);
// The first zone of a list whose active byte is not 1, or the last one.
CancelZone& free_zone(std::vector<CancelZone>& zones);
std::size_t free_zone_index(const std::vector<CancelZone>& zones);

// The first draw task (value 0): shots of layer 1, the bomb's tint and sprites, body and options.
void player_draw_low(Player& player, AnmManager& anm, std::uint8_t continue_request, std::uint8_t& keep_modulation);
// The second (value 1): shots of layer 2.
void player_draw_high(Player& player, AnmManager& anm);
void draw_player_shots(Player& player, AnmManager& anm, std::uint8_t layer);
// The emission of draw value 0 or 1.
void emit_player(const World& world, std::uint8_t value, yvex_out::DrawList& list);

// The player's running values kept between stages: the counter block of the `Player`, field
// for field. The defaults are the values the World's copy is reset to at every stage set-up.
struct CarriedState {
  std::vector<std::uint64_t> banner_requests;
  std::uint64_t score = 0;
  std::array<std::int32_t, 6> limits{-10000, 10000, -8000, 8000, -2000, 2000};
  std::uint64_t score_shown = 0;
  std::uint64_t score_step = 0;
  std::uint64_t high_score = 100000;
  std::int32_t stage_word = 0;
  std::int32_t difficulty = 1;
  // graze_stage, graze_total, point_value, point_items
  std::array<std::int32_t, 4> first_group{0, 0, 100000, 0};
  // point_items_total, extends, next_extend, time_value
  std::array<std::int32_t, 4> second_group{0, 0, 100, 0};
  std::int32_t time_threshold = 0;
  std::int32_t time_steps = 0;
  float lives = 2.0f;
  float bombs = 3.0f;
  float power = 0.0f;
  std::int32_t death_count = 0, bombs_used = 0, rank_shadow = 0, frames_played = 0;
  std::int32_t frames_far_low = 0, frames_far_high = 0, gauge_items = 0, point_item_count = 0;
  std::int32_t night_clock = 0;
  std::array<std::int32_t, 4> manager_counters{};
  std::int32_t normal_bombs_used = 0, death_bombs_used = 0, pause_count = 0, time_run = 0;
  std::array<std::int32_t, 2> spare_counters{};
  std::int16_t gauge = 0;
  std::int16_t gauge_at_stage_start = 0;
  std::uint8_t high_score_digit = 0;
  std::uint8_t continues = 0;
  std::uint8_t power_mark = 0;
  bool operator==(const CarriedState&) const = default;
};

}  // namespace yvex_core
