// The bullet manager's draw step and emission: sprites placed on the screen, one layer list
// per size class, the largest bullets first.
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

}  // namespace

void bullet_manager_draw(BulletManager& m, AnmManager& anm, std::uint32_t game_flags) {
  const bool t = time_stopped(game_flags);
  if (t) {
    anm.global_colour = kTimeStopTint;
    anm.colour_modulation = 1;
  }
  draw_items(m.items, anm);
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
  emit_items(m.items, s.anm_manager, list, t != 0);
  for_drawn_bullets(m, [&](const Bullet& b) {
    const AnmVm* vm = shown_sprite(b);
    if (vm) emit_vm_tinted(s.anm_manager, list, *vm, 2, 0.05f, t, kTimeStopTint);
  });
  // The effects filed with the bullets are drawn over them, with the same time-stop tint.
  emit_bullet_pass_effects(s.effects, s.anm_manager, list, t != 0);
}

}  // namespace yvex_core
