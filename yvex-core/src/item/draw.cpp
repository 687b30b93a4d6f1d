// The items' part of the bullet manager's draw step and emission: each live item in spawn
// order, as a marker along the top edge while it is above the field.
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/item.hpp"

namespace yvex_core {
namespace {

constexpr std::int64_t kMarkerSprite = 182, kItemSprite = 172;
constexpr float kMarkerLine = -8.0f;

template <class L, class F>
void for_shown_items(L& items, F&& f) {
  for (const std::uint16_t e : items.active) {
    if (e >= items.items.size()) yvex::fatal("item list index past the store");
    auto& it = items.items[e];
    if (it.live != 0) f(it);
  }
}

// Fades with the height above the field, never below 64.
std::uint32_t marker_alpha(float y) {
  const std::int64_t fade = yvex::saturate_cast<std::int64_t>((8.0f - y) * 255.0f / 128.0f);
  return static_cast<std::uint32_t>(std::max<std::int64_t>(64, 255 - std::min<std::int64_t>(fade, 255)));
}

}  // namespace

void draw_items(ItemList& items, const AnmManager& anm) {
  for_shown_items(items, [&](Item& it) {
    AnmVm& vm = it.sprite;
    float y = 0;
    if (it.pos.y < kMarkerLine) {
      if (it.on_field != 0) {
        (void)set_vm_sprite(anm, vm, kMarkerSprite + it.type);
        it.on_field = 0;
        vm.flags |= anm_flag::kNoQuadFlag;
      }
      vm.colour = (vm.colour & 0x00FFFFFFu) | (marker_alpha(it.pos.y) << 24);
      y = 24.0f;
    } else {
      if (it.on_field == 0) {
        (void)set_vm_sprite(anm, vm, kItemSprite + it.type);
        it.on_field = 1;
        vm.colour = 0xFFFFFFFFu;
        vm.flags |= anm_flag::kNoQuadFlag;
      }
      y = it.pos.y + 16.0f;
    }
    vm.pos = Vec3f{it.pos.x + 32.0f, y, 0.0f};
  });
}

void emit_items(const ItemList& items, const AnmManager& anm, yvex_out::DrawList& list, bool tinted) {
  for_shown_items(items, [&](const Item& it) {
    emit_vm_tinted(anm, list, it.sprite, 2, 0.15f, tinted ? 1 : 0, kTimeStopTint);
  });
}

}  // namespace yvex_core
