/*
 * Builds the two checks handed to the importer: whether bytes decode as an image, and whether a
 * system CJK font has a glyph for a character.
 */
#include "yvex_app/translations/import_probes.hpp"

#include <memory>
#include <mutex>

#include <yvex_render/gfx.hpp>
#include <yvex_render/text.hpp>
#include <yvex_render/ui_face.hpp>

namespace yvex {

yvex_vantry::BuildProbes importer_probes() {
  yvex_vantry::BuildProbes probes;
  probes.is_picture = [](std::span<const std::uint8_t> bytes) { return yvex_render::decode_image(bytes).ok(); };
  struct SystemFont {
    std::once_flag once;
    std::unique_ptr<yvex_render::UiFace> face;
  };
  auto font = std::make_shared<SystemFont>();
  probes.system_glyph = [font](char32_t c) {
    // One attempt, shared by the probe's copies; if it fails, the probe answers false from then
    // on.
    std::call_once(font->once, [&] {
      auto bytes = yvex_render::load_first_cjk_font(std::nullopt);
      if (!bytes) return;
      if (auto face = yvex_render::UiFace::open(*bytes)) font->face = std::move(*face);
    });
    return font->face && font->face->glyph_index(c) != 0;
  };
  return probes;
}

}  // namespace yvex
