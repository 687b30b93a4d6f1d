/*
 * Turns the current state of a World into a flat list of four-cornered shapes, each tagged with a
 * kind, for showing what can hit what. collect_hitboxes is the entry point: it empties the
 * caller's list, lets the enemy, laser and bullet collectors append to it in mode All, and adds
 * the player's own boxes last. The collectors only read the world, and one whose manager is absent
 * adds nothing. No state is kept between calls.
 */
#include "yvex_app/input/hitbox.hpp"

#include <cmath>
#include <optional>

#include <yvex_core/bullet.hpp>
#include <yvex_core/enemy.hpp>
#include <yvex_core/player.hpp>

namespace yvex {
namespace {

namespace ef = yvex_core::enemy_flag;

// The corners run around the outline, so neighbours in the list share an edge; laser_shape keeps
// the same order.
HitboxShape box(float x0, float y0, float x1, float y1, std::uint8_t kind) {
  return {{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, kind};
}

// Takes full sizes, not half sizes: centre (100, 50) with 8 by 4 spans 96 to 104 and 48 to 52.
HitboxShape centred(float cx, float cy, float w, float h, std::uint8_t kind) {
  return box(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, kind);
}

HitboxShape of_box(const yvex_core::Box4f& b, std::uint8_t kind) { return box(b.left, b.top, b.right, b.bottom, kind); }

bool enemy_collides(const yvex_core::Enemy& e, const yvex_core::Player& p) {
  if ((e.flags & ef::kInUse) == 0 || (e.flags & (ef::kHidden | ef::kNoSprite | ef::kShieldOn)) != 0) return false;
  // Only the lowest bit of bomb_active counts, and only for enemies that carry the flag.
  return !((e.flags & ef::kNoCollisionInBomb) && (p.bomb_active & 1));
}

void collect_enemies(const yvex_core::World& world, const yvex_core::Player& p, std::vector<HitboxShape>& out) {
  const auto* manager = world.state.enemies.get();
  if (!manager) return;
  for (const auto& slot : manager->enemies) {
    const auto* e = slot.get();
    if (!e || !enemy_collides(*e, p)) continue;
    const float w = e->hitbox.x, h = e->hitbox.y;
    // This test and the body test below are independent, so one enemy can add up to three shapes,
    // or none.
    if (e->flags & ef::kShootable) {
      out.push_back(centred(e->pos.x, e->pos.y, w, h, hitbox_kind::kEnemy));
      if (e->shotbox.x > 0) out.push_back(centred(e->pos.x, e->pos.y, e->shotbox.x, e->shotbox.y, hitbox_kind::kEnemySecond));
    }
    // Two thirds of the hitbox on each axis: 48 wide becomes 32.
    if (e->flags & ef::kBodyHurts) out.push_back(centred(e->pos.x, e->pos.y, w / 1.5f, h / 1.5f, hitbox_kind::kEnemyContact));
  }
}

// The beam's length as the bullet manager tests it this frame; none while it cannot hit.
std::optional<float> laser_hit_length(const yvex_core::Laser& l) {
  const float a = l.tail_offset, full = l.head_offset - l.tail_offset;
  // With the tail at 100 and the head at 300 the full length is 200 and 140 of it counts; a tail
  // offset of zero or less keeps the full length.
  const float visible = a > 0 ? 0.7f * full : full;
  const bool fades = (l.laser_flags & yvex_core::laser_flag::kFade) != 0;
  const std::int32_t t = l.laser_clock.current;
  switch (l.state) {
    case 0:
      if (t < l.hit_start_time) return std::nullopt;
      // Without the fade flag the length follows the width as it grows: a current width of 16
      // gives a length of 8.
      return fades ? visible : 0.5f * l.current_width;
    case 1:
      return visible;
    case 2:
      if (t >= l.end_time) return std::nullopt;
      // The shrink time is the count that decides whether the width still follows the fade.
      return !fades && l.shrink_time > 0 ? 0.5f * l.current_width : visible;
    default:
      return std::nullopt;
  }
}

// The beam's rectangle in its own frame (along from m − len/2 to m + len/2, across ±W/4),
// turned by its angle about its origin.
HitboxShape laser_shape(const yvex_core::Laser& l, float len) {
  // A shortened beam stays centred on its middle: tail 100, head 300 and length 140 give 130 to
  // 270 along the beam.
  const float m = l.tail_offset + (l.head_offset - l.tail_offset) / 2;
  const float x0 = m - len / 2, x1 = m + len / 2, q = l.width / 4;
  const double angle = l.angle;
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  const auto turn = [&](float x, float y) { return HitboxPoint{l.origin.x + x * c - y * s, l.origin.y + x * s + y * c}; };
  return {{{turn(x0, -q), turn(x1, -q), turn(x1, q), turn(x0, q)}}, hitbox_kind::kLaser};
}

void collect_lasers(const yvex_core::World& world, std::vector<HitboxShape>& out) {
  const auto* manager = world.state.bullets.get();
  if (!manager) return;
  for (const auto& l : manager->lasers) {
    if (l.active != 1) continue;
    if (const auto len = laser_hit_length(l)) out.push_back(laser_shape(l, *len));
  }
}

void collect_bullets(const yvex_core::World& world, std::vector<HitboxShape>& out) {
  const auto* manager = world.state.bullets.get();
  if (!manager) return;
  for (const auto& b : manager->bullets) {
    // A harmless bullet neither hits nor grazes: the viewer leaves it out as the player test does.
    if (b.state != 1 || b.harmless != 0) continue;
    // hit_size is the full side of a square, not a radius.
    out.push_back(centred(b.pos.x, b.pos.y, b.hit_size, b.hit_size, hitbox_kind::kBullet));
  }
}

}  // namespace

HitboxMode next_hitbox_mode(HitboxMode mode) {
  switch (mode) {
    case HitboxMode::Off: return HitboxMode::Player;
    case HitboxMode::Player: return HitboxMode::All;
    case HitboxMode::All: return HitboxMode::Off;
  }
  // Reached only by a value outside the enumerators, which falls back to Off.
  return HitboxMode::Off;
}

std::string_view hitbox_mode_name(HitboxMode mode) {
  switch (mode) {
    case HitboxMode::Off: return "off";
    case HitboxMode::Player: return "player";
    case HitboxMode::All: return "all";
  }
  return "off";
}

void collect_hitboxes(const yvex_core::World& world, HitboxMode mode, std::vector<HitboxShape>& out) {
  // Cleared before the early return, so Off or a missing player leaves an empty list instead of
  // the previous call's shapes.
  out.clear();
  const auto* p = world.state.player.get();
  if (mode == HitboxMode::Off || !p) return;
  if (mode == HitboxMode::All) {
    collect_enemies(world, *p, out);
    collect_lasers(world, out);
    collect_bullets(world, out);
  }
  const auto& g = p->graze_box;
  out.push_back(box(g.left - 20, g.top - 20, g.right + 20, g.bottom + 20, hitbox_kind::kGraze));
  if (mode == HitboxMode::All) out.push_back(of_box(p->item_box, hitbox_kind::kItem));
  // Added last, so a viewer drawing in list order puts it on top.
  out.push_back(of_box(p->hit_box, hitbox_kind::kPlayer));
}

}  // namespace yvex
