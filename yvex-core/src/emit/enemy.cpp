// The enemies' two draw entries: per listed enemy its extra sprites, its main sprite and its
// trail, as afterimages or as a textured strip along its recent path.
#include <algorithm>
#include <cmath>

#include "yvex/fatal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {

namespace {

// Turns the enemies picked by collect_enemy_sprites into draw commands. place_enemy_sprites first
// writes positions and headings into the stored sprites; emit_enemies then reads a const world and
// passes those positions on, so a sprite not placed beforehand shows its old position. Both take
// the same value: 1 selects the upper two layer lists, anything else the lower two. Trails start
// from the recorded path in Enemy::trail, where index 0 is the newest point, and become either
// copies of the main sprite or one textured strip.
constexpr std::uint32_t kTint = 0xFFF01010;
// Bit 0 has no name here, yet any nonzero trail_mode turns the trail on: a mode of 1 gives plain
// afterimages, 6 gives tapering and fading ones.
constexpr std::int32_t kTrailTaper = 1 << 1, kTrailFade = 1 << 2, kTrailStrip = 1 << 3, kTrailHideMain = 1 << 4;

// An x below -990 marks an entry that holds no point. Test this before using a position taken from
// the trail.
bool valid(const TrailPoint& p) { return p.pos.x >= -990.0f; }

const TrailPoint& point(const Enemy& e, std::int32_t i) {
  if (i < 0 || i >= 96) yvex::fatal("trail index out of range");
  return e.trail[static_cast<std::size_t>(i)];
}

// Lives for one emit_enemies call and holds references only, so it must not outlive the manager or
// the list. tint_on applies to whatever is emitted through it.
struct Emitter {
  const AnmManager& anm;
  yvex_out::DrawList& list;
  std::uint32_t tint_on = 0;

  void vm(const AnmVm& v, float z) { emit_vm_tinted(anm, list, v, 2, z, tint_on, kTint); }

  // Whether a valid afterimage exists: the oldest point, or one found stepping down from it.
  static bool has_afterimage(const Enemy& e, std::int32_t n, std::int32_t s) {
    if (valid(point(e, std::min(n, 96) - 1))) return true;
    // Visits the same indices as afterimages: with n = 10 and s = 3 that is 9, 6, 3. Index 0 is
    // left out, so a lone newest point does not count.
    for (std::int32_t i = n - s - 1; i > 0; i -= s) {
      if (valid(point(e, i))) return true;
    }
    return false;
  }

  // Emits oldest first, skipping over gaps in the trail. The stored sprite stays untouched because
  // a fresh copy is changed for each point.
  void afterimages(const Enemy& e, std::int32_t n, std::int32_t s) {
    const AnmVm& main = e.sprite;
    for (std::int32_t i = n - 1; i > 0; i -= s) {
      while (i > 0 && !valid(point(e, i))) i -= s;
      // The skip above can step past the start, and a negative index would be fatal in point().
      if (i <= 0) return;
      const TrailPoint& p = point(e, i);
      AnmVm copy = main;
      copy.pos = Vec3f{p.pos.x + main.pos_offset.x + 32.0f, p.pos.y + main.pos_offset.y + 16.0f, 0.3f};
      if ((e.flags & enemy_flag::kTrailHeading) && p.heading != copy.rotation.z) {
        copy.rotation.z = p.heading;
        copy.flags |= anm_flag::kRotationChanged;
      }
      if (e.trail_mode & kTrailTaper) {
        // Only the x scale shrinks. With n = 10 and a scale of 1, point 9 gets 0.1 and point 3
        // gets 0.7.
        copy.scale.x = main.scale.x - main.scale.x * static_cast<float>(i) / static_cast<float>(n);
      }
      if (e.trail_mode & kTrailFade) {
        const std::uint32_t a = main.colour >> 24;
        // Integer arithmetic, and i stays below n, so the subtraction cannot wrap. For a = 255 and
        // n = 10, point 9 gets 26 and point 3 gets 179.
        const std::uint32_t faded = a - (static_cast<std::uint32_t>(i) * a) / static_cast<std::uint32_t>(n);
        copy.colour = (copy.colour & 0x00FFFFFFu) | (faded << 24);
      }
      vm(copy, 0.3f);
    }
  }

  static float direction(const Enemy& e, std::int32_t h) {
    // The newest point has no neighbour before it, so its own heading is used unblended.
    if (h == 0) return point(e, 0).heading;
    const float a = point(e, h - 1).heading, b = point(e, h).heading;
    const float lo = std::min(a, b), hi = std::max(a, b);
    return lo + 0.5f * std::min(std::fabs(a - b), lo + 6.2831855f - hi);
  }

  void strip(const Enemy& e, std::int32_t n, std::int32_t s) {
    const AnmVm& main = e.sprite;
    const SpriteRect* r = main.slot <= 24 ? anm_sprite(anm, main.slot, main.sprite) : nullptr;
    if (!r) return;
    std::array<std::int32_t, 96> idx{};
    std::int32_t m = 0;
    for (std::int32_t h = 0; h < n; h += s) {
      // Unlike the afterimages, the strip ends at the first gap, since joining points across it
      // would stretch the texture over the hole.
      if (!valid(point(e, h))) break;
      idx[static_cast<std::size_t>(m++)] = h;
    }
    // Spreads the sprite's width over the m - 1 gaps between points, so u runs from the right edge
    // at the newest point to the left edge at the oldest. The max avoids dividing by zero for a
    // single point.
    const float du = (r->right - r->left) / static_cast<float>(std::max(m - 1, 1));
    const float v0 = r->top + main.uv_offset.y, v1 = r->bottom + main.uv_offset.y;
    const float u_start = r->right + main.uv_offset.x;
    const float hw = main.scale.y * r->height * 0.5f;
    const std::uint32_t a_full = main.colour >> 24;
    std::vector<StripPoint> pts;
    pts.reserve(static_cast<std::size_t>(2 * m));
    bool emitted = false;
    float last = 0.0f;
    for (std::int32_t k = 0; k < m; ++k) {
      const std::int32_t h = idx[static_cast<std::size_t>(k)];
      const float t = direction(e, h);
      // In tapered strips, a point whose direction matches both the last kept point and the next
      // one adds no bend and is dropped. u is computed from k, not from the number of kept points,
      // so dropping one does not shift the texture.
      if ((e.trail_mode & kTrailTaper) && emitted && std::fabs(t - last) < 1e-5f && h + s < n &&
          std::fabs(t - direction(e, h + s)) < 1e-5f) {
        continue;
      }
      const float w = (e.trail_mode & kTrailTaper) ? hw * (1.0f - static_cast<float>(h) / static_cast<float>(n)) : hw;
      std::uint32_t alpha = a_full;
      if (e.trail_mode & kTrailFade) alpha = a_full - (static_cast<std::uint32_t>(h) * a_full) / static_cast<std::uint32_t>(n);
      // The tinted path doubles alpha and caps it: 64 becomes 127, and 128 or more becomes 255.
      if (tint_on) alpha = alpha >= 128 ? 255 : (alpha * 255) >> 7;
      const TrailPoint& p = point(e, h);
      const float px = p.pos.x + 32.0f, py = p.pos.y + 16.0f;
      const float sn = std::sin(t), cs = std::cos(t);
      const float u = u_start - du * static_cast<float>(k);
      // Two vertices, w to either side of the path along the normal of the heading. At heading 0
      // they lie at py + w and py - w.
      pts.push_back(StripPoint{px + w * -sn, py + w * cs, u, v0, alpha});
      pts.push_back(StripPoint{px + w * sn, py - w * cs, u, v1, alpha});
      emitted = true;
      last = t;
    }
    if (pts.size() < 3) return;
    if (tint_on) {
      AnmVm copy = main;
      copy.colour2 = modulate_colour(main.colour, kTint);
      copy.flags |= anm_flag::kColour2;
      emit_vm_strip(anm, list, copy, pts);
    } else {
      emit_vm_strip(anm, list, main, pts);
    }
  }

  void enemy(const Enemy& e) {
    if (vm_present(e.aux_sprites[0])) vm(e.aux_sprites[0], 0.3f);
    float depth = 0.25f;
    if (e.trail_mode != 0) {
      // The clamp keeps indices inside the 96 entries, and a step of at least 1 keeps the trail
      // loops from standing still.
      const std::int32_t n = std::clamp(e.trail_len, 0, 96);
      const std::int32_t s = std::max(e.trail_step, 1);
      if (e.trail_mode & kTrailStrip) {
        strip(e, n, s);
      } else if (e.trail_len >= 2) {
        // Matches the 0.3 depth place_on_trail gives a main sprite that sits on an afterimage;
        // otherwise it keeps 0.25.
        if (has_afterimage(e, n, s)) depth = 0.3f;
        afterimages(e, n, s);
      }
    }
    if (vm_present(e.sprite) && !(e.flags & enemy_flag::kNoSprite) && !(e.trail_mode & kTrailHideMain)) {
      vm(e.sprite, depth);
    }
    if (vm_present(e.aux_sprites[1])) vm(e.aux_sprites[1], 0.3f);
  }
};

}  // namespace

std::vector<std::uint16_t> collect_enemy_sprites(const EnemyManager& m, bool upper) {
  std::vector<std::uint16_t> out;
  out.reserve(4);
  for (std::size_t l = upper ? 2 : 0, end = l + 2; l < end; ++l) {
    const std::vector<std::uint16_t>& list = m.layer_lists[l];
    // Walks the list backwards, so the slot listed last is emitted first within its layer.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (*it >= m.enemies.size()) yvex::fatal("enemy slot out of range");
      // Needs bit 0 set and bit 4 clear: flags of 0x21 pass, 0x11 do not.
      if ((m.enemies[*it]->flags & 0x11u) == 1u) out.push_back(*it);
    }
  }
  return out;
}

namespace {

void set_rotation(AnmVm& vm, float r) {
  if (vm.rotation.z == r) return;
  vm.rotation.z = r;
  vm.flags |= anm_flag::kRotationChanged;
}

// The main sprite at the newest of the trail entries the afterimages use; false when none
// of them holds a point.
bool place_on_trail(Enemy& e) {
  if (e.trail_mode == 0 || (e.trail_mode & kTrailStrip) || e.trail_len < 2) return false;
  const std::int32_t n = std::min(e.trail_len, 96);
  const std::int32_t k = std::max(e.trail_step, 1);
  const TrailPoint* newest = nullptr;
  // Runs from oldest to newest and overwrites the result, so the valid entry with the lowest index
  // wins. Index 0 is never considered.
  for (std::int32_t i = n - 1; i >= 1; i -= k) {
    if (valid(point(e, i))) newest = &point(e, i);
  }
  if (!newest) return false;
  AnmVm& m = e.sprite;
  m.pos = Vec3f{newest->pos.x + m.pos_offset.x + 32.0f, newest->pos.y + m.pos_offset.y + 16.0f, 0.3f};
  if (e.flags & enemy_flag::kTrailHeading) set_rotation(m, newest->heading);
  return true;
}

}  // namespace

void place_enemy_sprites(EnemyManager& m, std::uint8_t value) {
  for (const std::uint16_t slot : collect_enemy_sprites(m, value == 1)) {
    Enemy& e = *m.enemies[slot];
    const Vec2f p{e.abs_pos.x + 32.0f, e.abs_pos.y + 16.0f};
    for (AnmVm& side : e.aux_sprites) {
      if (vm_present(side)) side.pos = Vec3f{p.x + side.pos_offset.x, p.y + side.pos_offset.y, 0.3f};
    }
    // A main sprite already put on its trail must not be moved back to the enemy's current
    // position below.
    if (place_on_trail(e)) continue;
    AnmVm& main = e.sprite;
    if (!vm_present(main) || (e.flags & enemy_flag::kNoSprite) || (e.trail_mode & kTrailHideMain)) continue;
    main.pos = Vec3f{p.x + main.pos_offset.x, p.y + main.pos_offset.y, 0.25f};
    if (e.flags & enemy_flag::kTrailHeading) set_rotation(main, e.heading);
  }
}

void emit_enemies(const World& w, std::uint8_t value, yvex_out::DrawList& list) {
  const WorldState& s = w.state;
  if (!s.player) yvex::fatal("player");
  if (!s.enemies) yvex::fatal("enemy manager");
  // The tint needs both the upper pass and bit 0x400 of the game flags; the lower pass is never
  // tinted.
  Emitter em{s.anm_manager, list, (value == 1 && (s.game_flags & 0x400u)) ? 1u : 0u};
  set_viewport(list, 32.0f, 16.0f, 384.0f, 448.0f);
  for (const std::uint16_t slot : collect_enemy_sprites(*s.enemies, value == 1)) em.enemy(*s.enemies->enemies[slot]);
}

}  // namespace yvex_core
