// Opens an SDL2 window, renders a test pattern through the window surface and writes what
// the window shows as a PNG. Proves the window path (run it under Xvfb).
//   yvex-window-shot OUT.png
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <yvex/log.hpp>
#include <yvex_render/gfx.hpp>

#include <SDL2/SDL.h>
#include <png.h>
// Last: the X11 headers define macros (None, Success, ...) that clash with ordinary names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>

namespace yo = yvex_out;
namespace yr = yvex_render;

namespace {

constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
}

yo::DrawList test_pattern(bool with_texture) {
  auto list = yo::new_draw_list();
  const std::uint32_t bars[] = {rgba(255, 255, 255), rgba(255, 255, 0), rgba(0, 255, 255), rgba(0, 255, 0),
                                rgba(255, 0, 255), rgba(255, 0, 0), rgba(0, 0, 255), rgba(0, 0, 0)};
  for (int i = 0; i < 8; ++i) yo::push_cmd_solid_rect(list, i * 80.0f, 0, 80, 240, bars[i]);
  // A checkerboard texture drawn 1:1 and magnified, a fan and additive overlaps.
  std::vector<std::uint8_t> checker(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t v = ((x / 4 + y / 4) % 2) ? 230 : 30;
      auto* p = &checker[(y * 16 + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  if (with_texture) yo::queue_job(list, yo::TextureJob::Pixels{yo::SharedBytes::adopt(std::move(checker)), 1, 16, 16});
  yo::push_cmd(list, yo::DrawCmd{yo::DrawCmd::TexturedRect{1, 40, 280, 128, 128, 0, 0, 1, 1, rgba(255, 255, 255), 0}});
  yo::DrawCmd::Fan fan;
  for (int i = 0; i <= 32; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / 32.0f;
    fan.vertices.push_back(yr::screen_vertex(i == 0 ? 320.0f : 320.0f + 70.0f * std::cos(a),
                                             i == 0 ? 350.0f : 350.0f + 70.0f * std::sin(a), 0, 0, 0,
                                             rgba(255, 128, 0)));
  }
  fan.vertices.push_back(fan.vertices[1]);
  yo::push_cmd(list, yo::DrawCmd{fan});
  yo::push_cmd(list, yo::DrawCmd{yo::DrawCmd::TexturedRect{0, 460, 290, 100, 100, 0, 0, 1, 1, rgba(255, 0, 0, 160), 1}});
  yo::push_cmd(list, yo::DrawCmd{yo::DrawCmd::TexturedRect{0, 500, 330, 100, 100, 0, 0, 1, 1, rgba(0, 0, 255, 160), 1}});
  yo::push_cmd(list, yo::DrawCmd{yo::DrawCmd::EndFrame{}});
  return list;
}

// What the X server holds for the window: the pixels the user sees.
std::vector<std::uint8_t> grab_window(SDL_Window* window, std::uint32_t w, std::uint32_t h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* dpy = info.info.x11.display;
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, info.info.x11.window, 0, 0, w, h, AllPlanes, ZPixmap);
  if (img == nullptr) return {};
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
      auto* o = &out[(std::size_t(y) * w + x) * 4];
      o[0] = static_cast<std::uint8_t>((p & img->red_mask) >> 16);
      o[1] = static_cast<std::uint8_t>((p & img->green_mask) >> 8);
      o[2] = static_cast<std::uint8_t>(p & img->blue_mask);
      o[3] = 255;
    }
  }
  XDestroyImage(img);
  return out;
}

struct CountingPass : yr::OverlayPass {
  int runs = 0, releases = 0;
  void run(const yr::OverlayContext&, yr::gpu::CommandEncoder&) override { ++runs; }
  const std::type_info& as_any() const override { return typeid(CountingPass); }
  void release() override { ++releases; }
};

bool shows_pattern(const std::vector<std::uint8_t>& shown, std::uint32_t w, std::uint32_t h) {
  if (shown.size() < std::size_t(w) * h * 4) return false;
  // The first bar is white at the top left; the fan is orange in the lower middle; the
  // checkerboard's first square is dark.
  auto at = [&](std::uint32_t x, std::uint32_t y) { return &shown[(std::size_t(y) * w + x) * 4]; };
  const std::uint8_t* white = at(w / 40, h / 10);
  const std::uint8_t* orange = at(w / 2, h * 350 / 480);
  const std::uint8_t* dark = at(w * 44 / 640, h * 284 / 480);
  return white[0] == 255 && white[1] == 255 && white[2] == 255 && orange[0] == 255 && orange[1] == 128 &&
         orange[2] == 0 && dark[0] == 30;
}

bool write_png(const char* path, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& px) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&img, path, 0, px.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: yvex-window-shot OUT.png\n");
    return 2;
  }
  yvex::set_log_filter("info");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  yr::WindowHandle window(SDL_CreateWindow("yvex", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600, 0),
                          SDL_DestroyWindow);
  if (!window) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return 1;
  }
  int code = 0;
  {
    auto gfx = yr::create_gfx_for_window(window, true);
    if (!gfx.ok()) {
      std::fprintf(stderr, "renderer: %s\n", gfx.error().chain().c_str());
      return 1;
    }
    auto& g = *gfx.value();
    g.scale_filter = 1;
    // Wait until the window is mapped, so that the presented frame reaches it.
    for (int i = 0; i < 200; ++i) {
      SDL_Event e;
      bool exposed = false;
      while (SDL_PollEvent(&e)) exposed |= e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED;
      if (exposed) break;
      SDL_Delay(5);
    }
    std::vector<std::string> logs;
    yvex::set_log_writer([&](yvex::LogLevel, std::string_view, std::string_view m) { logs.emplace_back(m); });
    auto logged = [&](std::string_view text) {
      for (const auto& l : logs)
        if (l.find(text) != std::string::npos) return true;
      return false;
    };
    std::uint32_t w = g.surface_config.width, h = g.surface_config.height;
    auto frame = [&](bool with_texture) {
      auto list = test_pattern(with_texture);
      g.render_frame(list);
      return grab_window(window.get(), w, h);
    };
    auto shown = frame(true);
    if (shown.empty() || !write_png(argv[1], w, h, shown)) {
      std::fprintf(stderr, "could not read the window back\n");
      code = 1;
    } else if (!shows_pattern(shown, w, h)) {
      std::fprintf(stderr, "the window does not show the test pattern\n");
      code = 1;
    }
    // An outdated surface and a lost one skip a frame each and come back.
    g.surface->surface->force_status_for_test(yr::gpu::SurfaceStatus::Outdated);
    frame(false);
    g.surface->surface->force_status_for_test(yr::gpu::SurfaceStatus::Lost);
    frame(false);
    if (!logged("surface lost: made again") || !g.surface || !shows_pattern(frame(false), w, h)) {
      std::fprintf(stderr, "the surface did not come back\n");
      code = 1;
    }
    // Presenting the last picture again paints the touch and HUD passes, not the hit boxes.
    std::array<CountingPass*, 3> passes{new CountingPass, new CountingPass, new CountingPass};
    g.touch_overlay_pass.reset(passes[0]);
    g.port_hud_pass.reset(passes[1]);
    g.hitbox_pass.reset(passes[2]);
    if (!yr::redraw_last_frame(g) || !shows_pattern(grab_window(window.get(), w, h), w, h) || passes[0]->runs != 1 ||
        passes[1]->runs != 1 || passes[2]->runs != 0) {
      std::fprintf(stderr, "the last frame was not presented again\n");
      code = 1;
    }
    // A loss found there is rebuilt with a new surface for the window, releasing every pass;
    // the next frame shows the picture with its restored slots.
    g.device->lose_for_test();
    bool redrawn = yr::redraw_last_frame(g);
    if (!redrawn || !logged("device rebuilt (generation 1)") || passes[0]->releases != 1 ||
        passes[1]->releases != 1 || passes[2]->releases != 1 || !shows_pattern(frame(false), w, h)) {
      std::fprintf(stderr, "the window did not come back after a device loss\n");
      code = 1;
    }
    yvex::set_log_writer(nullptr);
  }
  window.reset();
  SDL_Quit();
  return code;
}
