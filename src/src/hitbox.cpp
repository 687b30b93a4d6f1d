/*
 * Turns the live game world into a flat list of four-cornered shapes, each tagged with a kind.
 * collect_hitboxes is the entry: it empties the caller's list, then appends enemies, live bullets,
 * the graze zone, the item box and the player's hit box, in that order. Player mode keeps just the
 * graze zone and the hit box. A world without a player gives an empty list in every mode.
 */
#include "yvex/hitbox.hpp"

#include <yvex_core/bullet.hpp>
#include <yvex_core/enemy.hpp>
#include <yvex_core/player.hpp>

namespace yvex {
namespace {

namespace ef = yvex_core::enemy_flag;

HitboxShape box(float x0, float y0, float x1, float y1, std::uint8_t kind) {
  // The corners run around the outline, so neighbours in the array share an edge.
  return {{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, kind};
}

HitboxShape centred(float cx, float cy, float w, float h, std::uint8_t kind) {
  return box(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, kind);
}

HitboxShape of_box(const yvex_core::Box4f& b, std::uint8_t kind) { return box(b.left, b.top, b.right, b.bottom, kind); }

bool enemy_collides(const yvex_core::Enemy& e, const yvex_core::Player& p) {
  if ((e.flags & ef::kInUse) == 0 || (e.flags & (ef::kHidden | ef::kNoSprite | ef::kShieldOn)) != 0) return false;
  // Bit 0 of bomb_active is what counts, and it matters only to enemies that carry
  // kNoCollisionInBomb.
  return !((e.flags & ef::kNoCollisionInBomb) && (p.bomb_active & 1));
}

void collect_enemies(const yvex_core::World& world, const yvex_core::Player& p, std::vector<HitboxShape>& out) {
  const auto* manager = world.state.enemies.get();
  if (!manager) return;
  for (const auto& slot : manager->enemies) {
    const auto* e = slot.get();
    if (!e || !enemy_collides(*e, p)) continue;
    const float w = e->hitbox.x, h = e->hitbox.y;
    // The two flags are independent: an enemy with both gives up to three shapes, one with neither
    // gives none.
    if (e->flags & ef::kShootable) {
      out.push_back(centred(e->pos.x, e->pos.y, w, h, hitbox_kind::kEnemy));
      if (e->shotbox.x > 0) out.push_back(centred(e->pos.x, e->pos.y, e->shotbox.x, e->shotbox.y, hitbox_kind::kEnemySecond));
    }
    if (e->flags & ef::kBodyHurts) out.push_back(centred(e->pos.x, e->pos.y, w / 1.5f, h / 1.5f, hitbox_kind::kEnemyContact));
  }
}

void collect_bullets(const yvex_core::World& world, std::vector<HitboxShape>& out) {
  const auto* manager = world.state.bullets.get();
  if (!manager) return;
  for (const auto& b : manager->bullets) {
    if (b.state != 1) continue;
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
  // Reached by a value outside the enumerators, which then counts as Off.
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
  out.clear();
  const auto* p = world.state.player.get();
  if (mode == HitboxMode::Off || !p) return;
  if (mode == HitboxMode::All) {
    collect_enemies(world, *p, out);
    // Lasers join here once the bullet manager keeps them.
    collect_bullets(world, out);
  }
  const auto& g = p->graze_box;
  // The zone reaches 20 units past graze_box on each side: a box from 180 to 204 becomes 160 to
  // 224.
  out.push_back(box(g.left - 20, g.top - 20, g.right + 20, g.bottom + 20, hitbox_kind::kGraze));
  if (mode == HitboxMode::All) out.push_back(of_box(p->item_box, hitbox_kind::kItem));
  out.push_back(of_box(p->hit_box, hitbox_kind::kPlayer));
}

}  // namespace yvex
