// The bullet manager's draw step and emission: lasers with their flares, then the bullets,
// one layer list per size class, the largest bullets first.
#include "bullet/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {
namespace {


bool time_stopped(std::uint32_t game_flags) { return (game_flags & 0x400u) != 0; }

// The sprite a bullet shows in its state, or nullptr.
template <class B>
auto shown_sprite(B& b) -> decltype(&b.sprites[0]) {
  if (b.state == 1) return &b.sprites[bullet_sprite::kBody];
  if (b.state == 5) return &b.sprites[bullet_sprite::kCancel];
  if (b.state >= 2 && b.state <= 4) return &b.sprites[std::min<std::uint64_t>(b.spawn_sprite, 3)];
  return nullptr;
}

// Each layer list from its last entry to its first, classes 0..5.
template <class M, class F>
void for_drawn_bullets(M& m, F&& f) {
  for (const auto& layer : m.layers) {
    for (auto it = layer.rbegin(); it != layer.rend(); ++it) {
      if (*it >= m.bullets.size()) yvex::fatal("bullet layer index past the store");
      f(m.bullets[*it]);
    }
  }
}

// The flare shows while the tail is near the origin (or the beam stands still), and not while
// a laser the scripts marked is still growing.
bool shows_flare(const Laser& l) {
  return (l.tail_offset < 16.0f || l.speed == 0.0f) && (l.source_flag == 0 || l.state != 0);
}

void place_laser(Laser& l) {
  const Vec2f d = direction(l.angle);
  const float mid = l.tail_offset + (l.head_offset - l.tail_offset) / 2.0f;
  l.beam.pos = Vec3f{l.origin.x + mid * d.x + 32.0f, l.origin.y + mid * d.y + 16.0f, 0.0f};
  if (!shows_flare(l)) return;
  float s = (16.0f - l.tail_offset) / 16.0f * l.width / 10.0f;
  if (s <= 0.0f) s = l.width / 10.0f;
  l.flare.scale = Vec2f{s, s};
  l.flare.colour = l.beam.colour | 0xFF000000u;
  l.flare.pos = Vec3f{l.origin.x + l.tail_offset * d.x + 32.0f, l.origin.y + l.tail_offset * d.y + 16.0f, 0.0f};
}

}  // namespace

void bullet_manager_draw(BulletManager& m, AnmManager& anm, std::uint32_t game_flags) {
  const bool t = time_stopped(game_flags);
  if (t) {
    anm.global_colour = kTimeStopTint;
    anm.colour_modulation = 1;
  }
  for (Laser& l : m.lasers) {
    if (l.active != 0) place_laser(l);
  }
  for_drawn_bullets(m, [&](Bullet& b) {
    AnmVm* vm = shown_sprite(b);
    if (!vm) return;
    vm->pos = Vec3f{b.pos.x + 32.0f, b.pos.y + 16.0f, 0.05f};
    if (static_cast<std::int16_t>(vm->user_word) != 0) {
      const float r = wrap_angle(b.angle + kPi / 2.0f);
      if (r != vm->rotation.z) {
        vm->rotation.z = r;
        vm->flags |= anm_flag::kRotationChanged;
      }
    }
    vm->colour |= 0x00FFFFFFu;
  });
  if (t) {
    anm.global_colour = 0x80808080u;
    anm.colour_modulation = 0;
  }
}

void emit_bullets(const World& world, yvex_out::DrawList& list) {
  const WorldState& s = world.state;
  if (!s.player) yvex::fatal("player");
  if (!s.bullets) yvex::fatal("bullet manager");
  const BulletManager& m = *s.bullets;
  const std::uint32_t t = time_stopped(s.game_flags) ? 1 : 0;
  list.last_viewport = {kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH};
  if (!list.suppress) set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH);
  for (const Laser& l : m.lasers) {
    if (l.active == 0) continue;
    emit_vm_tinted(s.anm_manager, list, l.beam, 2, 0.06f, t, kTimeStopTint);
    if (shows_flare(l)) emit_vm_tinted(s.anm_manager, list, l.flare, 2, 0.05f, t, kTimeStopTint);
  }
  for_drawn_bullets(m, [&](const Bullet& b) {
    const AnmVm* vm = shown_sprite(b);
    if (vm) emit_vm_tinted(s.anm_manager, list, *vm, 2, 0.05f, t, kTimeStopTint);
  });
  // The effects filed with the bullets are drawn over them, with the same time-stop tint.
  emit_bullet_pass_effects(s.effects, s.anm_manager, list, t != 0);
}

}  // namespace yvex_core
