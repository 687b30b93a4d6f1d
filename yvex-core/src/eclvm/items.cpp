// Item drops of the script instructions.
#include "eclvm/items.hpp"

#include "yvex_core/item.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core::eclvm {

void drop_item(EclContext& ctx, Vec3f pos, std::uint8_t type, std::uint8_t flag) {
  // The player is fetched before the store is tested, so this call happens even when nothing
  // drops. The item gets the power and state of this moment.
  const Player& player = sys_player(ctx.sys);
  if (!ctx.items) return;
  ctx.items->spawn_item(ctx.anm, ctx.sys.rng, player.power, static_cast<std::uint8_t>(player.state), pos, type, flag);
}

void stop_item_collection(EclContext& ctx) {
  if (ctx.items) ctx.items->drop_homing_items();
}

}  // namespace yvex_core::eclvm
