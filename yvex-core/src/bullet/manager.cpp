// The bullet manager: templates, construction, the frame step, cancel zones and the full cancel.
#include <cmath>

#include "bullet/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/bomb.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {
namespace {

// Scripts of a template's five sprites. build_template starts them as body, spawn 1 to 3, cancel,
// which must stay the order the bullet's sprite indices expect.
struct TemplateScripts {
  std::uint64_t body;
  std::array<std::uint64_t, 3> spawn;
  std::uint64_t cancel;
};

// Up to type 9 the body script equals the type; from 10 on each range has its own base. Type 12
// gives 106 + (12 - 11) = 107, type 19 gives 113 + 1 = 114.
TemplateScripts template_scripts(std::uint64_t t) {
  if (t == 0) return {0, {18, 19, 20}, 15};
  if (t <= 6) return {t, {21, 22, 23}, 16};
  if (t <= 9) return {t, {24, 24, 24}, 17};
  if (t == 10) return {25, {27, 27, 27}, 26};
  if (t <= 13) return {106 + (t - 11), {21, 22, 23}, 16};
  if (t <= 15) return {109 + (t - 14), {24, 24, 24}, 17};
  if (t <= 17) return {111 + (t - 16), {21, 22, 23}, 16};
  return {113 + (t - 18), {24, 24, 24}, 17};
}

struct SizeRow {
  std::uint8_t size_class;
  float hit_size;
};

// The bounds are strict, so a sprite exactly 32 high falls in the second band: body 9 at 32 gives
// class 1 with hit size 8. A height of 0 or NaN fails every comparison and ends in class 5.
SizeRow size_of(float h, std::uint64_t body) {
  if (h > 32.0f) return {0, 24.0f};
  if (h > 16.0f) {
    if (body == 8 || (body >= 113 && body <= 115)) return {2, 5.0f};
    if (body == 9 || body == 109 || body == 110) return {1, 8.0f};
    return {1, 10.0f};
  }
  if (h > 8.0f) {
    switch (body) {
      case 2: case 4: case 5: case 6: case 106: case 107: case 108: case 111: case 112: return {4, 4.0f};
      default: return {3, 6.0f};
    }
  }
  return {5, 4.0f};
}

BulletTemplate build_template(AnmManager& anm, GameRng& rng, std::uint64_t t) {
  const TemplateScripts sc = template_scripts(t);
  BulletTemplate out;
  const std::array<std::uint64_t, 5> scripts{sc.body, sc.spawn[0], sc.spawn[1], sc.spawn[2], sc.cancel};
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    start_anm_vm(anm, rng, out.sprites[i], kBulletAnmSlot, scripts[i]);
    out.sprites[i].flags |= anm_flag::kNoQuadFlag;
  }
  // Readable only after the loop has started the body script; a body without a script counts as
  // height 0.
  const float h = out.sprites[0].script ? out.sprites[0].sprite_size.y : 0.0f;
  const SizeRow row = size_of(h, sc.body);
  out.size_class = row.size_class;
  out.hit_size = row.hit_size;
  // NaN is replaced first because clamp would pass it on and casting it to an integer is
  // undefined. Saturating at 255 loses nothing for colour_offset, which only compares against 17
  // and 32.
  out.height = static_cast<std::uint8_t>(std::isnan(h) ? 0.0f : std::clamp(h, 0.0f, 255.0f));
  return out;
}

}  // namespace

std::array<BulletTemplate, kBulletTypes> build_bullet_templates(AnmManager& anm, GameRng& rng) {
  std::array<BulletTemplate, kBulletTypes> out;
  for (std::size_t t = 0; t < kBulletTypes; ++t) out[t] = build_template(anm, rng, t);
  return out;
}

void reset_bullet(Bullet& b) {
  b = Bullet{};
  for (AnmVm& vm : b.sprites) reset_anm_vm(vm);
}

// Both halves are needed: free_slot passes over a set taken bit without looking at the bullet, so
// a slot reset without clearing its bit would never be found again.
void free_bullet(BulletManager& m, std::size_t index) {
  reset_bullet(m.bullets[index]);
  mark_free(m, index);
}

std::array<AnmVm, 5> copy_bullet_vms(const BulletTemplate& t) { return t.sprites; }

BulletManager make_bullet_manager(AnmManager& anm, GameRng& rng) {
  BulletManager m;
  m.templates = build_bullet_templates(anm, rng);
  m.bullets.resize(kBulletSlots);
  m.items = new_item_list();
  for (Bullet& b : m.bullets) reset_bullet(b);
  // Room for every slot in each list, so filling the layers during a frame does not reallocate.
  for (auto& l : m.layers) l.reserve(kBulletSlots);
  m.live_zones.reserve(kZoneSlots);
  return m;
}

yvex::Result<void, yvex::Error> new_bullet_manager(World& world) {
  // The sheet has to be loaded before the manager is made, since building the templates starts
  // scripts from this slot.
  YVEX_CHECK(load_world_anm_slot(world, kBulletAnmSlot, "etama.anm"));
  WorldState& s = world.state;
  s.bullets.emplace(make_bullet_manager(s.anm_manager, s.rng));
  YVEX_CHECK(register_task(world, false, 14, 0, TaskKind{TaskKind::Bullets}));
  YVEX_CHECK(register_task(world, true, 13, 0, TaskKind{TaskKind::Bullets}));
  return {};
}

namespace {

// A bullet caught by a live zone hands the zone's value to the player and counts in the zone.
bool zone_catches(Player& player, CancelZone& z, float x, float y) {
  const float dx = x - z.center.x, dy = y - z.center.y;
  bool inside = false;
  // A positive radius makes the zone a circle, edge excluded. Otherwise it is a rectangle turned
  // by angle, edge included: the offset is projected onto the zone's own axes, so at a quarter
  // turn an offset of (0, 10) becomes 10 along size.x and 0 across.
  if (z.radius > 0.0f) {
    inside = z.radius * z.radius > dx * dx + dy * dy;
  } else {
    const float c = cos_f32(z.angle), sn = sin_f32(z.angle);
    inside = std::fabs(dx * c + dy * sn) <= z.size.x / 2.0f && std::fabs(-dx * sn + dy * c) <= z.size.y / 2.0f;
  }
  if (!inside) return false;
  player.zone_value = z.value;
  z.dealt = yvex::wrap_add(z.dealt, 1);
  return true;
}

}  // namespace

// The first active zone that contains the point ends the search, so where zones overlap only the
// lowest index counts the hit and sets zone_value.
bool in_cancel_zone(Player& player, float x, float y) {
  for (CancelZone& z : player.zones_b) {
    if (z.active != 0 && zone_catches(player, z, x, y)) return true;
  }
  return false;
}

// Trusts the list: active is not checked again, so gather_live_zones must run after the last
// change to the zones. Its indices ascend, which keeps the lowest-index rule of the full walk.
bool in_cancel_zone(Player& player, const std::vector<std::uint8_t>& live_zones, float x, float y) {
  for (const std::uint8_t i : live_zones) {
    if (zone_catches(player, player.zones_b[i], x, y)) return true;
  }
  return false;
}

void gather_live_zones(BulletManager& m, const Player& player) {
  m.live_zones.clear();
  const std::size_t n = std::min(player.zones_b.size(), kZoneSlots);
  for (std::size_t i = 0; i < n; ++i) {
    if (player.zones_b[i].active != 0) m.live_zones.push_back(static_cast<std::uint8_t>(i));
  }
}

// Bullets in a live zone drop that zone's item in every mode. The rest fade without items in mode
// 4, and otherwise become cancel items and free their slots at once.
void cancel_bullets_to_items(BulletManager& m, AnmManager& anm, GameRng& rng, Player& player, std::int32_t mode,
                             ItemSink* laser_items) {
  const auto pstate = static_cast<std::uint8_t>(player.state);
  gather_live_zones(m, player);
  for (std::size_t i = 0; i < m.bullets.size(); ++i) {
    Bullet& b = m.bullets[i];
    if (b.state == 0 || b.state == 5) continue;
    (void)in_cancel_zone(player, m.live_zones, b.pos.x, b.pos.y);
    if (in_cancel_zone(player, m.live_zones, b.pos.x, b.pos.y)) {
      // The zone's type as it stands: a type 9 stays one item here.
      spawn_item(m.items, anm, rng, player.power, pstate, b.pos, static_cast<std::uint8_t>(player.zone_value), 1);
      free_bullet(m, i);
    } else if (mode == 4) {
      // The slot stays taken while the cancel sprite plays; fading_step handles the bullet from
      // the next pass on.
      b.state = 5;
    } else {
      spawn_item(m.items, anm, rng, player.power, pstate, b.pos, item_type::kCancel, static_cast<std::uint8_t>(mode));
      free_bullet(m, i);
    }
  }
  ItemListSink own{m.items};
  cancel_lasers(m, anm, rng, player.power, pstate, mode, mode != 4, false, laser_items ? laser_items : &own);
  // While this runs, new bullets are born cancelled unless their pattern is immune, and
  // start_laser refuses unprotected lasers.
  m.cancel_countdown = 10;
}

void bullet_manager_calc(BulletManager& m, AnmManager& anm, Sys& sys, ItemSink* laser_items) {
  Player& player = sys_player(sys);
  // Taken even while time is stopped; the return below then freezes everything else, the cancel
  // countdown and the timer included.
  take_zone_requests(player, sys.cross_quads);
  if ((sys.game_flags & 0x400u) != 0) return;
  item_pass(m, anm, sys);
  gather_live_zones(m, player);
  m.live_count = 0;
  for (auto& l : m.layers) l.clear();
  for (std::size_t n = 0; n < kBulletSlots; ++n) {
    // Slot 0 first, then downwards from the top.
    const auto i = static_cast<std::uint16_t>(n == 0 ? 0 : kBulletSlots - n);
    // Read once, so a bullet that changes state in its step does not also run the new state's step
    // this frame.
    const std::int16_t st = m.bullets[i].state;
    if (st == 0) continue;
    // Fading and spawning bullets count too. open_level reads this total to refuse patterns when
    // the store is full.
    m.live_count += 1;
    if (st == 1) update_bullet(m, anm, i, player, sys);
    else if (st == 5) fading_step(m, anm, i, sys.rng);
    else if (st >= 2 && st <= 4) spawning_step(m, anm, i, player, sys);
  }
  ItemListSink own{m.items};
  laser_pass(m, anm, player, sys, laser_items ? laser_items : &own);
  // Lowered after the bullet and laser passes, so whatever they fire still meets this frame's
  // value.
  if (m.cancel_countdown > 0) m.cancel_countdown -= 1;
  tick_clock(m.timer, anm.time_scale);
  m.frame += 1;
}

TaskRow bullets_task_row() {
  TaskRow r;
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    WorldState& s = w.state;
    run_borrowed(s.bullets, "bullet manager", [&](BulletManager& m) {
      Sys sys = lend_sys(w, sys_lend::kPlayer | sys_lend::kStage | sys_lend::kDialogue);
      bullet_manager_calc(m, s.anm_manager, sys);
      return 0;
    });
    return TaskResult::Next;
  };
  // Draw writes positions and rotations into the sprites; emit gets a const world and only reads
  // them, so it relies on draw having run first.
  r.draw = [](World& w, TaskKind, std::uint8_t) {
    WorldState& s = w.state;
    if (!s.player) yvex::fatal("player");
    run_borrowed(s.bullets, "bullet manager", [&](BulletManager& m) {
      bullet_manager_draw(m, s.anm_manager, s.game_flags);
      return 0;
    });
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t, yvex_out::DrawList& list) { emit_bullets(w, list); };
  // The bullet sheet goes with the manager.
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    // The manager has two tasks, but the sheet is released only by the teardown that does not come
    // from the draw side.
    if (!from_draw) release_anm_slot(w.state.anm_manager, w.draw_list, 6);
  };
  return r;
}

}  // namespace yvex_core
