// The item store: construction, spawning, and the calls that turn many items at once.
#include <cmath>

#include "player_fx.hpp"
#include "yvex_core/item.hpp"

namespace yvex_core {
namespace {

constexpr std::uint64_t kItemScriptBase = 61;
constexpr std::uint64_t kSmallPointScript = 69;
// Room for every slot twice: a full cancel during a pass appends entries while the collected
// ones still stand in the list, so the pass never grows it.
constexpr std::size_t kActiveRoom = 2 * kItemSlots;

// The type and state actually stored, and how many slots may be tried before the spawn is given
// up.
struct SpawnPlan {
  std::uint8_t type;
  std::uint8_t start_state;
  std::uint64_t search;
};

// At a power of 128 or more, power items turn into small points. Gauge and graze items ignore the
// requested state; both are stored as gauge items and differ only in whether they rise or pop.
SpawnPlan plan_spawn(float power, std::uint8_t type, std::uint8_t start_state) {
  if ((type == item_type::kPower || type == item_type::kBigPower) && power >= 128.0f) {
    return {item_type::kSmallPoint, start_state, kItemSlots};
  }
  // Gauge and graze items only ever try the one slot at the cursor.
  if (type == item_type::kGauge) return {item_type::kGauge, item_state::kRising, 1};
  if (type == item_type::kGraze) return {item_type::kGauge, item_state::kPopping, 1};
  return {type, start_state, kItemSlots};
}

// Searches round the store from the cursor, which moves past every slot tried, even when the
// search fails. With a search of 1 and a live item in slot 5, nothing is taken and the cursor
// stands at 6.
std::optional<std::uint16_t> take_item_slot(ItemList& items, std::uint64_t search) {
  for (std::uint64_t n = 0; n < search; ++n) {
    const std::uint64_t slot = items.cursor % kItemSlots;
    items.cursor = slot + 1;
    if (items.items[slot].live == 0) {
      if (slot == kItemSlots - 1) items.cursor = 0;
      return static_cast<std::uint16_t>(slot);
    }
  }
  return std::nullopt;
}

void start_motion(Item& it, GameRng& rng, std::uint8_t player_state) {
  if (it.state == item_state::kGliding) {
    const float u1 = pfx::unit32(rng);
    const float u2 = pfx::unit32(rng);
    it.target = Vec3f{48.0f + 288.0f * u1, -64.0f + 192.0f * u2, 0.0f};
    // Keeps the start position for glide, which needs it as the other end of its blend.
    it.velocity = it.pos;
  } else if (it.state == item_state::kRising || it.state == item_state::kPopping) {
    const float u1 = pfx::unit32(rng);
    // The factor spreads the draw over 0 to 2, so the sideways speed lies between -0.6 and 0.6; a
    // raw draw of 2^31 gives 0.
    const float u2 = static_cast<float>(rng_next_u32(rng)) * 0x1p-31f;
    it.velocity.y = -2.0f - 0.2f * u1;
    it.velocity.x = (u2 - 1.0f) * 0.6f;
    // Tested after both draws, so the random sequence advances equally whether or not the player
    // is dying.
    if (player_state == static_cast<std::uint8_t>(PlayerState::Dying)) {
      it.state = item_state::kFalling;
      it.velocity = Vec3f{0.0f, -0.9f, 0.0f};
    }
  }
}

}  // namespace

// The store gets its full size here and spawning only reuses slots, so a reference to an item
// stays valid while others are spawned.
ItemList new_item_list() {
  ItemList l;
  l.items.resize(kItemSlots);
  for (Item& it : l.items) reset_anm_vm(it.sprite);
  l.active.reserve(kActiveRoom);
  return l;
}

// Only x has limits, both inclusive; any finite y is accepted.
bool item_position_on_field(Vec3f position) {
  // A position that is not a number never leaves the store, so it is refused like one far
  // off to the side.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
  return position.x >= -64.0f && position.x <= 448.0f;
}

// A refused position changes nothing. A full store moves the cursor but draws no random numbers,
// because the slot is found before start_motion runs.
void spawn_item(ItemList& items, AnmManager& anm, GameRng& rng, float power, std::uint8_t player_state, Vec3f position,
                std::uint8_t type, std::uint8_t start_state) {
  if (!item_position_on_field(position)) return;
  // take_item_slot indexes by kItemSlots without a check of its own.
  if (items.items.size() < kItemSlots) yvex::fatal("item store: index out of range");
  const SpawnPlan plan = plan_spawn(power, type, start_state);
  const std::optional<std::uint16_t> slot = take_item_slot(items, plan.search);
  if (!slot) return;
  Item& it = items.items[*slot];
  it.pos = position;
  it.velocity = Vec3f{0.0f, -2.2f, 0.0f};
  it.target = Vec3f{};
  it.timer = kFreshClock;
  it.live = 1;
  it.on_field = 1;
  it.full_value = 0;
  it.type = plan.type;
  it.state = plan.start_state;
  start_motion(it, rng, player_state);
  // Uses the planned type, so a power item turned into a point also looks like one.
  start_anm_vm(anm, rng, it.sprite, kItemAnmSlot, kItemScriptBase + plan.type);
  it.sprite.colour = 0xFFFFFFFFu;
  it.sprite.flags |= anm_flag::kNoQuadFlag;
  items.active.push_back(*slot);
}

// Walks the whole store rather than the active list and skips the slot given as kept. An item
// rising faster than 0.5 keeps its speed: -2 stays, while 1 becomes -0.5.
void power_items_to_points(ItemList& items, std::uint16_t kept, AnmManager& anm, GameRng& rng,
                           EffectManager& effects) {
  for (std::size_t i = 0; i < items.items.size(); ++i) {
    Item& it = items.items[i];
    if (i == kept || it.live == 0) continue;
    if (it.type != item_type::kPower && it.type != item_type::kBigPower) continue;
    it.type = item_type::kSmallPoint;
    if (it.velocity.y > -0.5f) it.velocity = Vec3f{0.0f, -0.5f, 0.0f};
    (void)start_ring_effect(effects, anm, rng, pfx::desc(0, it.pos, 0xFFFFFFFFu));
    start_anm_vm(anm, rng, it.sprite, kItemAnmSlot, kSmallPointScript);
    it.sprite.flags |= anm_flag::kNoQuadFlag;
  }
}

// The velocity must be replaced with the state: a gliding item holds a position there, and home
// keeps x when it drops an item.
void collect_all_items(ItemList& items) {
  for (Item& it : items.items) {
    if (it.live == 0 || it.state == item_state::kHoming) continue;
    it.state = item_state::kHoming;
    it.velocity = Vec3f{0.0f, -0.5f, 0.0f};
  }
}

// Touches only homing items; those gliding, rising or popping carry on.
void drop_homing_items(ItemList& items) {
  for (Item& it : items.items) {
    if (it.live == 0 || it.state != item_state::kHoming) continue;
    it.state = item_state::kFalling;
    it.velocity = Vec3f{0.0f, -0.9f, 0.0f};
  }
}

}  // namespace yvex_core
