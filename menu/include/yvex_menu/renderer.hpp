#pragma once
// The vector renderer of the declarative menu on the game's GPU device: a window's tree is
// tessellated on the CPU into triangles (premultiplied colours from straight-alpha inputs),
// batched by scissor and texture, and drawn into a texture view the caller gives, cleared
// transparent first. Opacity below 1 draws the subtree into an offscreen layer that is then
// blended once (exact where children overlap). Glyphs live in an atlas texture on the device.
#include <cstdint>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include <yvex/result.hpp>
#include <yvex_render/glyph_pages.hpp>
#include <yvex_render/gpu.hpp>

#include "yvex_menu/window.hpp"

namespace yvex::menu {

struct RenderError {
  enum class Kind : std::uint8_t { NoDevice, CanvasFailed, DeviceLost };
  Kind kind = Kind::NoDevice;
  std::string cause;
  std::string display() const;
};

struct MenuVertex {
  float x = 0, y = 0;  // physical pixels
  float u = 0, v = 0;
  std::uint8_t rgba[4] = {0, 0, 0, 0};  // premultiplied
  float mode = 0;                       // 0 solid, 1 glyph coverage, 2 layer texture
};

// One run of triangles with one scissor and one texture; layer marks open and close offscreen
// layers around the runs between them.
struct MenuBatch {
  enum class Kind : std::uint8_t { Triangles, BeginLayer, EndLayer };
  Kind kind = Kind::Triangles;
  std::uint32_t first = 0, count = 0;  // vertices
  std::int32_t sx = 0, sy = 0, sw = 0, sh = 0;  // scissor, physical pixels
  float opacity = 1;  // EndLayer
  bool glyphs = false;
};

struct MenuFrame {
  std::vector<MenuVertex> vertices;
  std::vector<MenuBatch> batches;
};

// A glyph atlas of one page kept on the CPU side and uploaded to the device as it grows.
struct AtlasEntry {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  std::int32_t w = 0, h = 0, left = 0, top = 0;
};
class GlyphAtlas {
 public:
  static constexpr std::uint32_t kSize = 1024;
  GlyphAtlas();
  // The entry of a glyph at a pixel size (rasterised on first use); null when the atlas is full
  // (it starts again at the next frame).
  const AtlasEntry* entry(FontFaces& faces, Family family, char32_t c, float pixel_size, bool outline);
  // The rows changed since the last call, as RGBA rows of the whole width from row `y0` on;
  // false when none changed.
  bool take_changed_rows(std::vector<std::uint8_t>& rgba, std::uint32_t& y0);
  void clear();
  bool full() const { return full_; }

 private:
  std::map<std::tuple<std::uint8_t, char32_t, std::int32_t, bool>, AtlasEntry> entries_;
  yvex_render::GlyphPages pages_;
  bool full_ = false;
};

// Tessellates a window's tree at its scale (pure CPU work; the benchmark times it alone).
void tessellate(Window& window, GlyphAtlas& atlas, MenuFrame& out);

class MenuRenderer {
 public:
  static yvex::Result<std::unique_ptr<MenuRenderer>, RenderError> create(std::shared_ptr<yvex_render::gpu::Device> device,
                                                                         std::shared_ptr<yvex_render::gpu::Queue> queue);
  ~MenuRenderer();
  // Draws the window into `target` (Rgba8Unorm, the window's physical size; a larger request than
  // the device allows is clamped).
  yvex::Result<void, RenderError> render(Window& window, const std::shared_ptr<yvex_render::gpu::TextureView>& target);
  // A texture for a window of this size, clamped to the device's limit.
  std::shared_ptr<yvex_render::gpu::Texture> make_canvas(std::uint32_t width, std::uint32_t height);
  GlyphAtlas& atlas() { return atlas_; }
  const MenuFrame& last_frame() const { return frame_; }

 private:
  MenuRenderer() = default;
  struct Gpu;
  std::unique_ptr<Gpu> gpu_;
  GlyphAtlas atlas_;
  MenuFrame frame_;
  std::vector<std::uint8_t> atlas_rows_;  // the atlas's changed rows on their way to the device
};

}  // namespace yvex::menu
