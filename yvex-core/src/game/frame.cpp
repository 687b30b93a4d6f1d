// What the World does with its DrawList between the tasks: lending it out and the unlock
// notices' textures.
#include "frame.hpp"

#include "yvex_core/game.hpp"

namespace yvex_core {

yvex_out::DrawList lend_draw_list(World& world) {
  yvex_out::DrawList real = std::move(world.draw_list);
  world.draw_list = yvex_out::DrawList{};
  world.draw_list.suppress = true;
  return real;
}

void return_draw_list(World& world, yvex_out::DrawList&& list) { world.draw_list = std::move(list); }

yvex::Result<std::uint32_t, yvex::Error> register_notice_texture(World& world, std::string_view name,
                                                                 const LoadedDataFile& file) {
  const auto name_bytes = std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  return yvex_out::register_image_texture(world.draw_list, name_bytes, file.bytes, file.pack_image);
}

void free_notice_texture(World& world, std::uint32_t slot) { yvex_out::free_texture_slot(world.draw_list, slot); }

}  // namespace yvex_core
