// What the World does with its DrawList between the tasks: lending it out and the unlock
// notices' textures.
#include "frame.hpp"

#include "yvex_core/game.hpp"

namespace yvex_core {

std::unique_ptr<yvex_out::DrawList> lend_draw_list(World& world) { return std::move(world.draw_list); }

void return_draw_list(World& world, std::unique_ptr<yvex_out::DrawList> list) { world.draw_list = std::move(list); }

yvex::Result<std::uint32_t, yvex::Error> register_notice_texture(World&, std::string_view name, const LoadedDataFile&) {
  return yvex::err(yvex::Error(std::string(name) + ": no draw list"));
}

void free_notice_texture(World&, std::uint32_t) {}

}  // namespace yvex_core
