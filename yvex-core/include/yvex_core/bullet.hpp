#pragma once
// The bullet manager: bullets, lasers, items and graze; the bullet pattern that enemies fill
// and fire.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/derived.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_core/item.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct AnmManager;
struct GameRng;
struct Player;
struct Sys;
struct World;

// One entry of a pattern's transform list, copied into every bullet the pattern makes.
struct BulletTransform {
  float a = 0, b = 0;
  std::int32_t c = 0, d = 0;
  std::uint32_t kind = 0;  // one bit naming the transform; 0 ends the list
  std::uint32_t no_wait = 0;
  bool operator==(const BulletTransform&) const = default;
};
// The enemy scripts' name for a transform entry.
using BulletStep = BulletTransform;

inline constexpr std::size_t kPatternTransforms = 18;

struct BulletPattern {
  std::array<BulletTransform, kPatternTransforms> transforms{};
  Vec3f pos;  // z is kept but not used by firing
  float angle1 = 0, angle2 = 0;
  float speed1 = 0, speed2 = 0;
  std::uint32_t flags = 0;
  std::int32_t sound = 7;             // played with flag 0x200
  std::int32_t transform_sound = 25;  // the bullets' sound for transforms
  std::int32_t first_transform = 0;
  std::int16_t bullet_type = 0;
  std::int16_t colour = 0;
  std::int16_t ways = 0;
  std::int16_t layers = 0;
  std::uint16_t aim_mode = 0;
  std::uint16_t pattern_extra = 0;
  bool operator==(const BulletPattern&) const = default;
};

// Transform kinds: bits of an entry's kind and of a bullet's active transforms.
namespace transform_kind {
inline constexpr std::uint32_t kBurst = 0x1, kAccelerate = 0x10, kTurn = 0x20;
inline constexpr std::uint32_t kRedirectBy = 0x40, kRedirectAtPlayer = 0x80, kRedirectTo = 0x100;
inline constexpr std::uint32_t kBounce4 = 0x400, kBounce3 = 0x800;
inline constexpr std::uint32_t kWait = 0x2000, kChangeType = 0x4000;
inline constexpr std::uint32_t kHold = 0x20000, kFade = 0x40000, kSound = 0x80000;
inline constexpr std::uint32_t kWrapX = 0x400000, kWrapY = 0x800000, kSubPattern = 0x1000000;
}  // namespace transform_kind

// Pattern flags beyond the transform kinds.
inline constexpr std::uint32_t kPatternPlaysSound = 0x200;
inline constexpr std::uint32_t kPatternImmune = 0x1000;

inline constexpr std::size_t kBulletSlots = 1536;
inline constexpr std::size_t kBulletTypes = 21;
inline constexpr std::size_t kSizeClasses = 6;
inline constexpr std::uint64_t kBulletAnmSlot = 6;

struct BulletTemplate {
  std::array<AnmVm, 5> sprites{};  // body, spawn sprites of states 2, 3, 4, cancel sprite
  float hit_size = 0;
  std::uint8_t size_class = 0;
  std::uint8_t height = 0;
  bool operator==(const BulletTemplate&) const = default;
};

// The timers and parameters of a bullet's timed transforms.
struct BulletTransformState {
  FrameClock burst;
  FrameClock accel;
  float accel_magnitude = 0, accel_angle = 0;
  Vec3f accel_step;
  std::int32_t accel_frames = 0;
  FrameClock turn;
  float turn_speed_change = 0, turn_angular = 0;
  std::int32_t turn_frames = 0;
  FrameClock redirect;
  float redirect_speed = 0, redirect_angle = 0;
  std::int32_t redirect_frames = 0, redirect_limit = 0, redirects = 0;
  float bounce_speed = 0;
  std::int32_t bounces = 0, bounce_limit = 0;
  FrameClock hold;  // current = frames left
  FrameClock wrap;  // current = frames left
  bool operator==(const BulletTransformState&) const = default;
};

// The direction of the angle a bullet's velocity was last worked out from, so that a heading
// that stays (a burst, a redirect slowing down) needs no new sine and cosine.
struct BulletHeading {
  float angle = 0;
  Vec2f dir{1.0f, 0.0f};
};

namespace bullet_sprite {
inline constexpr std::size_t kBody = 0, kCancel = 4;
}

struct Bullet {
  std::array<AnmVm, 5> sprites{};
  std::array<BulletTransform, kPatternTransforms> transforms{};
  std::uint64_t spawn_sprite = 0;
  float hit_size = 0;
  Vec3f pos;
  Vec3f velocity;
  float speed = 0, angle = 0;
  FrameClock age;
  FrameClock live;
  std::int32_t wait = 0;
  std::uint32_t active = 0;
  std::uint32_t pattern_flags = 0;
  std::int32_t sound = 0;
  std::uint32_t cursor = 0;
  BulletTransformState ts;
  std::int32_t reflect_cooldown = 0;  // the enemy scripts' warp countdown
  std::int16_t colour = 0;
  std::int16_t state = 0;  // 0 free, 1 live, 2..4 spawning, 5 fading
  std::int16_t off_field = 0;
  std::int16_t base_sprite = 0;
  std::int16_t saved_sprite = 0;
  std::uint8_t grazed = 0;
  std::uint8_t spawn_cancel = 0;
  std::uint8_t size_class = 0;
  std::uint8_t height = 0;
  std::uint8_t harmless = 0;  // no graze and no hit while set; zones still cancel
  Derived<BulletHeading> heading;
  bool operator==(const Bullet&) const = default;
};

// A pattern being fired and where its loops stand. A bullet's sub-pattern is fired whole before
// that bullet's own transforms go on, which nests once per free slot (1,536 deep at most): the
// levels live on the manager's stack, not on the call stack.
struct PatternLevel {
  BulletPattern pattern;
  float aim = 0;
  std::int32_t layer = 0, way = 0;
  std::int32_t bullet = -1;  // the bullet being made while its transforms run; −1 between bullets
  bool fades = false;        // its sub-pattern word was negative: it fades once that has fired
  bool walk_only = false;    // a live bullet's transforms outside any firing: no loops of its own
};

inline constexpr std::size_t kLaserSlots = 256;

namespace laser_flag {
inline constexpr std::uint16_t kFade = 0x1;       // grows and ends by alpha, not by width
inline constexpr std::uint16_t kProtected = 0x4;  // ordinary cancels leave it alone
}  // namespace laser_flag

// A straight beam from an origin along an angle: the head runs out at `speed`, the tail follows
// at most `max_length` behind. States: 0 growing, 1 on, 2 ending.
struct Laser {
  AnmVm beam;   // stretched along the beam
  AnmVm flare;  // the light at the origin
  Vec3f origin;
  float angle = 0;
  float tail_offset = 0;  // distance of the tail from the origin
  float head_offset = 0;  // distance of the head from the origin
  float max_length = 0;
  float width = 0;
  float current_width = 0;
  float speed = 0;
  std::int32_t grow_time = 0;       // frames in state 0
  std::int32_t hit_start_time = 0;  // a growing laser hits from this clock value on
  std::int32_t active_time = 0;     // frames in state 1
  std::int32_t shrink_time = 0;     // frames in state 2
  std::int32_t end_time = 0;        // an ending laser hits while its clock is below this
  FrameClock laser_clock;           // frames in the current state
  std::uint16_t laser_flags = 0;
  std::uint16_t colour = 0;
  std::uint8_t active = 0;
  std::uint8_t state = 0;
  std::uint8_t source_flag = 0;  // set by the scripts: no flare while growing
  bool operator==(const Laser&) const = default;
};

// What a laser starts with; the enemy scripts resolve the origin and the aim first.
struct LaserSpec {
  Vec3f origin;
  float angle = 0;
  float tail_offset = 0, head_offset = 0, max_length = 0;
  float width = 0, speed = 0;
  std::int32_t grow_time = 0, hit_start_time = 0, active_time = 0, shrink_time = 0, end_time = 0;
  std::uint16_t laser_flags = 0;
  std::uint16_t colour = 0;
  std::int32_t sprite = 0;  // script max(sprite, −10) + 10 of the bullet sheet
};

// Owned by the World in a box: one per stage.
struct BulletManager {
  std::vector<Bullet> bullets;
  std::vector<Laser> lasers = std::vector<Laser>(kLaserSlots);
  ItemList items;
  std::array<std::vector<std::uint16_t>, kSizeClasses> layers{};
  std::array<BulletTemplate, kBulletTypes> templates{};
  // The player's live cancel zones in list order, gathered where a pass begins: within a pass
  // no zone starts or ends, so the bullets test these instead of all 192.
  std::vector<std::uint8_t> live_zones;
  std::uint64_t live_count = 0;
  std::uint64_t slot_cursor = 0;
  std::uint64_t fire_count = 0;
  std::int32_t cancel_countdown = 0;
  FrameClock timer;
  std::uint32_t frame = 0;
  std::uint8_t enemy_flag_a = 0, enemy_flag_b = 0, enemy_flag_c = 0;
  // Empty between firings; kept here so that its room is made once.
  Derived<std::vector<PatternLevel>> levels;
  // A bit per slot set only while its bullet is not free, so that a search for a free slot
  // passes over taken ones 64 at a time: set where a bullet is made (or a search finds its slot
  // taken), cleared by whatever frees one (`free_bullet` outside the manager's own steps).
  Derived<std::array<std::uint64_t, kBulletSlots / 64>> taken;
  bool operator==(const BulletManager&) const = default;
};

// The 21 templates from ANM slot 6; a missing script leaves an empty sprite.
std::array<BulletTemplate, kBulletTypes> build_bullet_templates(AnmManager& anm, GameRng& rng);
// A manager over templates already built, every bullet free.
BulletManager make_bullet_manager(AnmManager& anm, GameRng& rng);
// Loads "etama.anm" into slot 6, builds the manager into the World and registers its tasks.
yvex::Result<void, yvex::Error> new_bullet_manager(World& world);

void reset_bullet(Bullet& bullet);
// Resets bullet `index` and makes its slot free for the next search.
void free_bullet(BulletManager& m, std::size_t index);
std::array<AnmVm, 5> copy_bullet_vms(const BulletTemplate& t);
AnmVm copy_vm_with_sprite(const AnmManager& anm, const AnmVm& vm, std::int32_t offset);

// Drops go into the manager's own item store.
// `laser_items`: where the lasers' drops go; none: the manager's own store.
void bullet_manager_calc(BulletManager& m, AnmManager& anm, Sys& sys, ItemSink* laser_items = nullptr);
void fire_bullet_pattern(BulletManager& m, AnmManager& anm, const BulletPattern& pattern, Vec2f player_pos, Sys& sys);
void apply_bullet_transforms(BulletManager& m, AnmManager& anm, std::uint16_t index, Vec2f player_pos, Sys& sys);
void update_bullet(BulletManager& m, AnmManager& anm, std::uint16_t index, Player& player, Sys& sys);

// Places the shown sprites on the screen (the time stop tints them).
void bullet_manager_draw(BulletManager& m, AnmManager& anm, std::uint32_t game_flags);
// The bullets' sprites inside the play field, each class from its last bullet to its first.
void emit_bullets(const World& world, yvex_out::DrawList& list);

bool in_cancel_zone(Player& player, float x, float y);
// The same test over the zones gathered by `gather_live_zones`.
bool in_cancel_zone(Player& player, const std::vector<std::uint8_t>& live_zones, float x, float y);
void gather_live_zones(BulletManager& m, const Player& player);
// Mode 4 fades without items; any other mode drops items of that start state.
void cancel_bullets_to_items(BulletManager& m, AnmManager& anm, GameRng& rng, Player& player, std::int32_t mode,
                             ItemSink* laser_items = nullptr);

// The first free laser, started from the spec; nothing when all are on, or while the cancel
// countdown runs and the spec is not protected.
std::optional<std::uint16_t> start_laser(BulletManager& m, AnmManager& anm, GameRng& rng, const LaserSpec& spec);
// Moves, grows and ends every laser and tests it against the player (part of the frame step).
void laser_pass(BulletManager& m, AnmManager& anm, Player& player, Sys& sys, ItemSink* items);
// A beam of length `size.x` and width `size.y` centred at `centre`, rotated by `angle` about
// `origin`: a contact hits the player (0 answered); a near miss may graze, answering the
// number of graze items to drop.
std::uint8_t laser_hits_player(Player& player, Vec2f centre, Vec2f size, Vec2f origin, float angle, bool graze_allowed,
                               std::uint8_t flag_a, std::uint8_t flag_b, AnmManager& anm, Sys& sys);
// Ends the lasers a cancel reaches (every one when forced or in mode 4, else the unprotected
// ones); `with_items` drops homing items along the beams of those not yet ending.
void cancel_lasers(BulletManager& m, AnmManager& anm, GameRng& rng, float power, std::uint8_t player_state,
                   std::int32_t mode, bool with_items, bool forced, ItemSink* items);

}  // namespace yvex_core
