// The 25 ANM file slots.
#include "yvex_core/anmmgr.hpp"

namespace yvex_core {

bool AnmSlot::operator==(const AnmSlot& o) const {
  if (name != o.name || sprites != o.sprites || textures != o.textures || draw_sprites.size() != o.draw_sprites.size() ||
      scripts.size() != o.scripts.size())
    return false;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const auto& a = scripts[i];
    const auto& b = o.scripts[i];
    if (a == b) continue;
    if (!a || !b || !(*a == *b)) return false;
  }
  return true;
}

}  // namespace yvex_core
