#pragma once
// The enemy manager and its enemy slots: the two records, a fresh enemy, and the stage's
// shared script file.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/box.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/eclvm.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_formats/ecl.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct EffectManager;
struct GameRng;
struct ItemSink;
struct Player;
struct World;

inline constexpr std::size_t kEnemySlots = 480;
// A chain walk stops after this many links, so a broken ring of links cannot hang it.
inline constexpr std::int32_t kChainWalkLimit = 481;

// A link to another enemy: its slot number, never a reference.
using EnemySlot = std::optional<std::uint16_t>;

// Shared with any copy of the World; written only through `ecl_file_mut`.
using EclFileHandle = std::shared_ptr<yvex_formats::EclFile>;

// Bits of `Enemy::flags`.
namespace enemy_flag {
inline constexpr std::uint32_t kInUse = 1u << 0;
inline constexpr std::uint32_t kBoss = 1u << 1;
inline constexpr std::uint32_t kBodyHurts = 1u << 2;
inline constexpr std::uint32_t kTakesDamage = 1u << 3;
inline constexpr std::uint32_t kHidden = 1u << 4;
inline constexpr std::uint32_t kNoSprite = 1u << 5;
inline constexpr std::uint32_t kShootable = 1u << 6;
inline constexpr std::uint32_t kGrazeable = 1u << 7;
inline constexpr std::uint32_t kShield = 1u << 8;
inline constexpr std::uint32_t kFollowParent = 1u << 9;
inline constexpr std::uint32_t kDeleteRequest = 1u << 10;
inline constexpr std::uint32_t kShieldOn = 1u << 11;
inline constexpr std::uint32_t kMotionShift = 12;
inline constexpr std::uint32_t kMotionMask = 3u << kMotionShift;
inline constexpr std::uint32_t kEaseShift = 14;
inline constexpr std::uint32_t kEaseMask = 7u << kEaseShift;
inline constexpr std::uint32_t kAutoFireStore = 1u << 17;
inline constexpr std::uint32_t kMirrored = 1u << 18;
inline constexpr std::uint32_t kClamp = 1u << 19;
inline constexpr std::uint32_t kDeathKindShift = 20;
inline constexpr std::uint32_t kDeathKindMask = 7u << kDeathKindShift;
inline constexpr std::uint32_t kCorpse = 1u << 23;
inline constexpr std::uint32_t kEntered = 1u << 24;
inline constexpr std::uint32_t kTrailHeading = 1u << 25;
inline constexpr std::uint32_t kNoCallFrames = 1u << 26;
inline constexpr std::uint32_t kKeepBullets = 1u << 27;
inline constexpr std::uint32_t kNeverOffscreen = 1u << 28;
inline constexpr std::uint32_t kFrozen = 1u << 29;
inline constexpr std::uint32_t kHeldByBomb = 1u << 30;
inline constexpr std::uint32_t kNoCollisionInBomb = 1u << 31;
// In use, the body hurts, takes damage, shootable.
inline constexpr std::uint32_t kFresh = 0x4D;
}  // namespace enemy_flag

struct TrailPoint {
  Vec3f pos{-999.0f, 0.0f, 0.0f};
  Vec3f velocity;
  float heading = 0;
  bool operator==(const TrailPoint&) const = default;
};

struct Enemy {
  // Sprites and script
  AnmVm sprite;
  std::array<AnmVm, 2> aux_sprites{};
  std::uint32_t saved_colour = 0xFFFFFFFF;
  EclVm ecl;
  std::array<Box<EclVm>, 4> extra_threads{};
  std::uint64_t thread_running = 0;
  std::uint64_t thread_index = 0;
  std::uint8_t kill_thread = 0;
  std::int32_t call_depth = 0;
  std::array<std::int32_t, 8> ecl_ints{};
  std::array<float, 8> ecl_floats{};
  std::int32_t ecl_value = 0;
  std::array<std::int32_t, 32> interrupt_subs{};
  std::int32_t pending_interrupt = -1;
  std::int32_t death_sub = -1;
  std::array<std::int32_t, 4> threshold_subs{-1, -1, -1, -1};
  std::int32_t timeout_sub = -1;

  // Motion
  Vec3f pos, origin, abs_pos;
  Vec3f velocity;
  Vec3f prev_pos, delta;
  float heading = 0;
  float angular_velocity = 0, speed = 0, acceleration = 0;
  float orbit_angle = 0, orbit_speed = 0, orbit_radius = 0, orbit_radius_speed = 0;
  Vec3f move_start, move_delta;
  FrameClock move_clock;
  std::int32_t move_duration = 0;
  Vec2f bounds_min, bounds_max;
  std::array<std::int32_t, 5> move_scripts{-1, -1, -1, -1, -1};
  std::int32_t extra_script = -1;
  std::uint8_t move_dir = 255;
  std::int32_t trail_mode = 0;
  std::int32_t trail_len = 0;
  std::int32_t trail_value = 0;  // set by a script, read by no enemy code
  std::int32_t trail_step = 0;
  std::array<TrailPoint, 96> trail{};

  // Life and phases
  std::int32_t life = 1, max_life = 1, phase_life = 1;
  std::int32_t damage_taken = 0;
  std::array<std::int32_t, 4> life_thresholds{-1, -1, -1, -1};
  std::int32_t time_limit = -1;
  std::int32_t seconds_left = 0;
  FrameClock timer;
  FrameClock invuln_timer;
  std::int32_t score_value = 100;
  std::int32_t item_drop = 0;
  std::int32_t bonus_items_a = 0, bonus_items_b = 0;
  std::int32_t shot_tally = 0;
  std::int32_t child_count = 0;

  // Links
  std::int32_t slot = 0;
  EnemySlot chain_prev, chain_next, parent;
  std::uint32_t boss_index = 0xFFFFFFFF;

  // Effects and output
  std::int64_t attached_effect = -1;
  std::vector<std::uint64_t> aura_effects;
  float aura_scale = 0;
  std::int32_t aura_count = 0;
  Vec3f hitbox{24.0f, 24.0f, 24.0f};
  Vec2f shotbox;
  std::uint8_t layer = 0;
  std::uint8_t extra_difficulty_bits = 0;
  std::int8_t death_effect = 0;
  std::uint8_t death_effect2 = 0;
  std::uint8_t death_effect3 = 0;
  std::uint8_t hit_flash = 0, bomb_hit = 0, flash_phase = 0;

  // Bullets and lasers
  BulletPattern bullet_pattern;
  std::array<float, 2> rank_speed_bonus{-0.15f, 0.15f};
  std::array<std::int32_t, 2> rank_ways_bonus{};
  std::array<std::int32_t, 2> rank_layers_bonus{};
  Vec3f shot_offset;
  float no_fire_radius_sq = 1024.0f;
  std::optional<std::vector<std::uint8_t>> auto_fire_insn;
  std::int32_t auto_fire_interval = 0;
  FrameClock auto_fire_clock;
  std::array<EnemySlot, 32> laser_slots{};
  std::uint64_t current_laser_slot = 0;

  std::uint32_t flags = enemy_flag::kFresh;
  std::uint32_t state_flags = 0;
  bool operator==(const Enemy&) const = default;
};

// The bonus gauge used while no spell card runs.
struct StageGauge {
  std::uint32_t bonus = 0, cap = 0;
  std::int32_t step = 0;
  std::uint8_t state = 2;  // 2: empty
  bool operator==(const StageGauge&) const = default;
};

struct SpellCardState {
  std::string card_name, card_owner, card_comment1, card_comment2;
  std::int32_t card_id = 0;
  std::int32_t card_index = 0;
  std::uint32_t bonus = 0;
  std::uint32_t bonus_cap = 0;
  std::int32_t bonus_step = 0;
  std::int32_t declarer_slot_field = 0;
  std::int32_t time_limit = 0;
  std::int32_t start_misses = 0;
  std::int32_t start_bombs = 0;
  std::uint16_t declarer_slot = 0;
  std::uint8_t capturable = 1;
  std::uint8_t timed_out = 0;
  std::uint8_t failed = 0;
  std::uint8_t special_at_start = 0;
  bool operator==(const SpellCardState&) const = default;
};

struct LifeBarMark {
  float mark_from = 0;
  float mark_to = 0;
  std::int32_t mark_colour = 0;
  bool operator==(const LifeBarMark&) const = default;
};

struct TimelineCursor {
  FrameClock clock;
  std::uint64_t offset = 0;
  bool operator==(const TimelineCursor&) const = default;
};

struct SpawnRecord {
  std::int32_t sub = 0;
  Vec3f pos;
  std::int32_t life = -1;
  std::int32_t item = 0;
  std::int32_t score = -1;
  std::uint8_t mirrored = 0;
  bool operator==(const SpawnRecord&) const = default;
};

struct EnemyManager {
  std::vector<Box<Enemy>> enemies;
  std::vector<Box<Enemy>> spare_enemies;
  std::vector<TimelineCursor> timelines;
  std::vector<std::uint16_t> hud_signals;
  std::int32_t hud_gauge_count = 0;
  std::optional<SpellCardState> spell_card;
  StageGauge stage_gauge;
  std::array<std::uint32_t, 8> ecl_globals{};
  std::array<LifeBarMark, 8> life_marks{};
  std::uint64_t mark_counter = 0;
  std::int32_t callback_mark = 0;  // set to 2 when the card-background effects go off
  std::uint8_t card_result_pending = 0;
  std::int32_t card_result_bonus = 0;
  std::int32_t card_result_extra = 0;
  EnemySlot card_slot;
  std::int32_t difficulty = 0;
  std::int32_t difficulty_aside = 16;  // read by no enemy code
  Vec3f player_pos;
  std::int32_t active_character = 0;
  // The World value the calc dispatcher copies every frame (variable 10097).
  std::int32_t shot_type = 0;
  FrameClock card_clock;
  std::int32_t spawn_blocked = 0;
  std::int32_t script_value_163 = 0;
  float boss_life_ratio = 0;
  std::int32_t boss_seconds = 0;
  std::uint16_t drop_counter = 0;
  std::uint16_t drop_cursor = 0;
  std::uint16_t practice_card = 0;
  std::uint8_t boss_active = 0;
  std::uint8_t keep_bullets = 0;
  std::uint8_t card_aux_flag = 0;
  std::uint8_t bonus_blocked = 0;
  std::uint8_t captured = 0;
  std::array<std::vector<std::uint16_t>, 4> layer_lists{};
  std::array<EnemySlot, 4> boss_slots{};
  Box<Enemy> template_enemy;
  EclFileHandle ecl_file;
  std::array<std::int32_t, 4> signals{-1, -1, -1, -1};
  std::uint64_t stage_index = 0;
  std::int32_t frame_prev = 0;
  float frame_frac = 0;
  std::int32_t frame = 0;
  std::int32_t damage_per_frame = 0;
  std::int32_t fast_forward_frames = 0;
  std::uint8_t spawn_failed = 0;
  // A World clone shares the script file, so its manager compares equal until a write.
  bool operator==(const EnemyManager&) const = default;
};

// A record with the defaults of a fresh enemy (flags 0x4D: in use).
Enemy reset_enemy();
// A deep copy: sprites, the threads with their call stacks, the stored instruction, the lists.
Enemy clone_enemy(const Enemy& enemy);

// A manager around `file` with 480 free slots and a fresh template, for the stage set-up to fill.
EnemyManager make_enemy_manager(yvex_formats::EclFile file, std::int32_t difficulty);

// The script bytes for a write; copies the file first while another holder shares it.
std::vector<std::uint8_t>& ecl_file_mut(EclFileHandle& handle);

// Number of subs of the manager's script file (0 without one).
std::size_t ecl_sub_count(const EnemyManager& manager);

// ---- the manager's operations ----

// The script and sprite files of a stage: (ECL, stage sprites).
struct EnemyFileNames {
  std::string ecl;
  std::string anm;
  bool operator==(const EnemyFileNames&) const = default;
};
// `game_flags` bit 14 is spell practice of `practice_card`; a stage index above 8 is fatal.
EnemyFileNames enemy_file_names(std::uint32_t game_flags, std::uint16_t practice_card, std::uint64_t stage_index);

// Loads the stage's script file and the two enemy sprite files, builds the manager into the
// World (dropping the old one) and registers its three tasks.
yvex::Result<void, yvex::Error> new_enemy_manager(World& world, std::uint64_t stage_index, std::int32_t difficulty);

// The items the enemies drop go to `items`; nullptr drops nothing (the store is the bullet
// manager's and the play field may run without it).
//
// One script frame of the enemy in `slot`: the enemy is moved out of its slot for the run, a
// placeholder with its links standing in. 0: it lives on; −1: it asked to be deleted.
std::int32_t update_enemy(EnemyManager& manager, std::uint16_t slot, AnmManager& anm, Sys& sys, ItemSink* items);

struct SpawnResult {
  bool spawned = false;
  std::uint16_t slot = 0;  // 480 when no slot was free
};
// A fresh copy of the template in the first free slot, its first frame run at once.
SpawnResult spawn_enemy(EnemyManager& manager, AnmManager& anm, const SpawnRecord& record, Sys& sys,
                        ItemSink* items);
// A delete request or an enemy that left the screen: the boss marker, the player's target,
// the shared part of the removal and the boss slots.
void remove_enemy_slot(EnemyManager& manager, std::uint16_t slot, Sys& sys);
// What every removal shares: unlink, end the aura and follow effects, free the slot.
void free_enemy_slot(EnemyManager& manager, std::uint16_t slot, Sys& sys);
// Ends the enemy's follow effect (its sprite gets interrupt 3).
void detach_attached_effect(Enemy& enemy, EffectManager& effects);

// The creators of further enemies from a running script (ops 90..94: kind = op − 90). The
// creator is the running enemy, out of its slot; the new enemy's first frame runs nested.
struct ChildSpawn {
  std::int32_t sub = 0;
  Vec3f pos;
  std::int32_t life = -1;
  std::int32_t item = 0;
  std::int32_t score = -1;
  std::uint8_t kind = 0;
};
// False when nothing was spawned (no free slot, or the first frame deleted it).
bool spawn_child_enemy(EclContext& ctx, const EclVm& vm, const ChildSpawn& child);

// The main sprite's script from the enemy's sprite slot (8 with `state_flags` bit 2, else 7);
// a negative script empties the sprite.
void set_enemy_sprite_script(Enemy& enemy, AnmManager& anm, GameRng& rng, std::int32_t script);

// Swaps the running enemy back into its slot for `body` (and a main thread held apart from the
// enemy, `vm`, back into it), then out again: the placeholder takes the enemy's links and `vm`
// goes on at the instruction it was at. Code inside sees the running enemy like any other slot.
template <class F>
void with_running_enemy_in_slot(EclContext& ctx, EclVm& vm, F&& body);

// ---- damage, death and mass kills ----

void damage_enemy(EnemyManager& manager, Player& player, Enemy& enemy, std::int32_t amount, bool bomb);
// Acts only on an enemy in use with life ≤ 0 that is neither dead nor immune.
void enemy_death(EnemyManager& manager, std::uint16_t slot, AnmManager& anm, Sys& sys, ItemSink* items);
void drop_enemy_items(EnemyManager& manager, Enemy& enemy, AnmManager& anm, bool ignore_bomb, Sys& sys,
                      ItemSink* items);
// `by_player`: the enemy was killed by the player's attack (effects, items and the chain kill).
void unlink_enemy(EnemyManager& manager, Enemy& enemy, bool by_player, AnmManager& anm, Sys& sys, ItemSink* items);
// Every living non-boss enemy dies at once; answers the sum of the point popups.
std::int32_t kill_enemies(EnemyManager& manager, AnmManager& anm, Sys& sys, ItemSink* items);
void bullets_to_points(EnemyManager& manager, AnmManager& anm, Sys& sys, ItemSink* items);
void clear_bullets_and_collect_items(EnemyManager& manager, AnmManager& anm, Sys& sys, ItemSink* items);
// Pays a finished card's pending result into the player's score and stage counters.
void settle_card_bonus(EnemyManager& manager, bool from_hud, Sys& sys);
// The settlement as the GUI makes it, of the World's enemy manager (none: nothing).
void settle_world_card_bonus(World& world);

// ---- timelines and the frame ----

// Difficulty 0..3 as one bit, 4 and above as 0xF.
std::uint8_t difficulty_mask(std::int32_t difficulty);
void run_timelines(EnemyManager& manager, AnmManager& anm, Sys& sys, ItemSink* items);

// The most times one enemy's script runs again in one calc after a phase switch or a
// time-out; a script that re-arms a threshold above its life would otherwise loop forever.
inline constexpr std::int32_t kPhaseRerunsPerCalc = 16;
void enemy_manager_calc(EnemyManager& manager, AnmManager& anm, Sys& sys, ItemSink* items);

// The emission of draw value 0 (layers 0 and 1) or 1 (layers 2 and 3, tinted in a time stop).
void emit_enemies(const World& world, std::uint8_t value, yvex_out::DrawList& list);
// The draw step of value 0 or 1: the listed enemies' sprites placed on the screen.
void place_enemy_sprites(EnemyManager& manager, std::uint8_t value);
// The slots to draw for one entry: its two layer lists, each from its last entry to its first.
std::vector<std::uint16_t> collect_enemy_sprites(const EnemyManager& manager, bool upper);

// ---- templates ----

namespace enemy_detail {
// The placeholder standing in the running enemy's slot, with the links it carries.
Enemy& slot_enemy(EnemyManager& manager, std::uint16_t slot);
void copy_links(Enemy& to, const Enemy& from);
}  // namespace enemy_detail

template <class F>
void with_running_enemy_in_slot(EclContext& ctx, EclVm& vm, F&& body) {
  Enemy& holder = enemy_detail::slot_enemy(ctx.manager, ctx.slot);
  // A main thread running in the enemy's own record moves with the record.
  const bool apart = ctx.enemy.thread_running == 0 && &vm != &ctx.enemy.ecl;
  const std::uint64_t at = vm.frame.offset;
  std::swap(holder, ctx.enemy);  // the enemy in its slot, the placeholder in the run's record
  Enemy& in_slot = holder;
  if (apart) std::swap(vm, in_slot.ecl);
  body();
  Enemy& enemy = enemy_detail::slot_enemy(ctx.manager, ctx.slot);
  if (apart) std::swap(vm, enemy.ecl);
  std::swap(enemy, ctx.enemy);
  enemy_detail::copy_links(enemy_detail::slot_enemy(ctx.manager, ctx.slot), ctx.enemy);
  vm.frame.offset = at;
}

}  // namespace yvex_core
