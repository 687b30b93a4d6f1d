/*
 * Loads a picture in two steps, load_data_file and then register_image_texture into the world's
 * draw list, and returns the texture slot; if either step fails, the error is logged and the
 * caller gets an empty result.
 */
#include "scene_picture.hpp"

#include "yvex/log.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

std::optional<std::uint32_t> load_scene_picture(World& w, std::string_view name, const char* target) {
  auto file = load_data_file(*w.content.game_data, w.content.mounted_pack.get(), name);
  if (!file.ok()) {
    YVEX_LOG(Warn, target, "{}: {}", name, file.error().display());
    return std::nullopt;
  }
  auto slot = yvex_out::register_image_texture(
      w.draw_list, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()), file.value().bytes,
      file.value().pack_image);
  if (!slot.ok()) {
    YVEX_LOG(Warn, target, "{}: {}", name, slot.error().display());
    return std::nullopt;
  }
  return slot.value();
}

}  // namespace yvex_core
