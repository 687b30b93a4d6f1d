#pragma once
// Items: the pickups that fall, glide, rise or home in on the player and change its power,
// score, bombs, lives, gauge and the rank when collected. The store lives in the bullet manager.
#include <cstdint>
#include <vector>

#include "yvex_core/anmvm.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct AnmManager;
struct BulletManager;
struct EffectManager;
struct GameRng;
struct Player;
struct RankState;
struct Sys;

inline constexpr std::size_t kItemSlots = 2096;
// An entry of the active list whose item was collected or lost during the pass.
inline constexpr std::uint16_t kNoItem = 0xFFFF;
inline constexpr std::uint64_t kItemAnmSlot = 6;

namespace item_type {
inline constexpr std::uint8_t kPower = 0, kPoint = 1, kBigPower = 2, kBomb = 3, kFullPower = 4, kExtend = 5;
inline constexpr std::uint8_t kCancel = 6, kGauge = 7, kSmallPoint = 8;
// Asked for by grazes: a gauge item that pops up from its single slot.
inline constexpr std::uint8_t kGraze = 10;
}  // namespace item_type

namespace item_state {
inline constexpr std::uint8_t kFalling = 0, kHoming = 1, kGliding = 2, kRising = 3, kPopping = 5;
}

// The player's counter of point-item pickups: the last of its four manager counters.
inline constexpr std::size_t kPointPickupCounter = 3;

// The type the enemy scripts count (their live gauge items).
inline constexpr std::uint8_t kGaugeItemType = item_type::kGauge;

struct Item {
  AnmVm sprite;
  Vec3f pos;
  Vec3f velocity;  // while gliding: the glide's start point
  Vec3f target;    // the glide's end point
  FrameClock timer;
  std::uint8_t live = 0;
  std::uint8_t on_field = 0;  // 1 while shown with its own sprite, 0 as the marker above the field
  std::uint8_t full_value = 0;
  std::uint8_t type = 0;
  std::uint8_t state = 0;
  bool operator==(const Item&) const = default;
};

struct ItemList {
  std::vector<Item> items;
  // The live items in spawn order; compacted after every pass.
  std::vector<std::uint16_t> active;
  std::uint64_t cursor = 0;
  std::uint64_t live_count = 0;
  std::uint64_t collected = 0;
  // While not 0 gauge items leave the gauge alone; lowered after every pass.
  std::uint32_t gauge_lock = 0;
  bool operator==(const ItemList&) const = default;
};

ItemList new_item_list();
// Whether `spawn_item` would take an item at this position: finite, and not off to the side
// of the field.
bool item_position_on_field(Vec3f position);
// Nothing is spawned off to the side of the field or when no slot is free.
void spawn_item(ItemList& items, AnmManager& anm, GameRng& rng, float power, std::uint8_t player_state, Vec3f position,
                std::uint8_t type, std::uint8_t start_state);
// The item pass of the bullet manager's frame step with its housekeeping (collection sound,
// gauge lock).
void item_pass(BulletManager& m, AnmManager& anm, Sys& sys);
// One extra life, or one bomb at eight lives.
void grant_extend(Player& player, Sys& sys);
// Every live power item but the kept one becomes a small point item.
void power_items_to_points(ItemList& items, std::uint16_t kept, AnmManager& anm, GameRng& rng,
                           EffectManager& effects);
void collect_all_items(ItemList& items);
void drop_homing_items(ItemList& items);
// The rank counter gains `k` hundredths, and the player's tally with it.
void adjust_rank(Player& player, RankState& rank, std::int32_t k);

// The item store as the enemy side and the lasers reach it: the real store in a game, a
// recording one in tests; absent storage skips the drops.
struct ItemSink {
  virtual ~ItemSink() = default;
  virtual void spawn_item(AnmManager& anm, GameRng& rng, float power, std::uint8_t player_state, Vec3f position,
                          std::uint8_t type, std::uint8_t start_state) = 0;
  virtual void drop_homing_items() = 0;
  virtual void collect_all_items() = 0;
};

// The sink over a bullet manager's own store.
struct ItemListSink final : ItemSink {
  explicit ItemListSink(ItemList& list) : list(list) {}
  void spawn_item(AnmManager& anm, GameRng& rng, float power, std::uint8_t player_state, Vec3f position,
                  std::uint8_t type, std::uint8_t start_state) override {
    yvex_core::spawn_item(list, anm, rng, power, player_state, position, type, start_state);
  }
  void drop_homing_items() override { yvex_core::drop_homing_items(list); }
  void collect_all_items() override { yvex_core::collect_all_items(list); }
  ItemList& list;
};

// The draw step's part: the sprites placed, above the field as markers.
void draw_items(ItemList& items, const AnmManager& anm);
void emit_items(const ItemList& items, const AnmManager& anm, yvex_out::DrawList& list, bool tinted);

}  // namespace yvex_core
