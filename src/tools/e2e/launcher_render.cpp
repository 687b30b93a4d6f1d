/*
 * Renders the launcher into a texture on a headless GPU and measures how far a window capture
 * departs from that picture. One environment lookup feeds both the settings and the launcher
 * state, so the two see the same variables. The render yields pixels together with rectangles in
 * those same pixels, which can then limit a comparison to one part of the frame. Counting
 * differing pixels and drawing the diff image share the clipping and the per-pixel test, so the
 * red pixels are the ones that were counted.
 */
#include "launcher_render.hpp"

#include "yvex_app/shell/startup.hpp"

namespace yvex_e2e {

yvex::EnvLookup run_env_lookup(const std::vector<std::string>& run_env) {
  // The list is captured by copy, so the lookup stays usable after the caller's vector is gone;
  // launcher_reference stores one in its state.
  return [run_env](std::string_view name) -> std::optional<std::string> {
    for (const auto& e : run_env) {
      // The size test comes first so that e[name.size()] is a real character. Requiring '=' there
      // stops prefixes from matching: looking up "TMP" passes over "TMPDIR=/x". An entry "NAME="
      // gives an empty string, not the process's value, and the first of two duplicates wins.
      if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') {
        return e.substr(name.size() + 1);
      }
    }
    return yvex::process_env(name);
  };
}

yvex::PortConfig reference_config(const std::vector<std::string>& args, const std::vector<std::string>& run_env) {
  const yvex::EnvLookup env = run_env_lookup(run_env);
  const yvex::PortDirs dirs = yvex::startup_dirs(yvex::known_folders(env), std::nullopt);
  yvex::PortConfig config = yvex::load_settings(dirs, env);
  auto parsed = yvex::parse_command_line(std::move(config), args);
  // The first configuration was moved into the parser, so it is loaded afresh here; arguments that
  // don't parse leave the settings without any of them.
  if (!parsed.ok()) return yvex::load_settings(dirs, env);
  return std::move(parsed).value();
}

namespace {

// Rounds outward so that partly covered pixels belong to the area: at zoom 1.5, x from 3 to 7
// becomes 4.5 to 10.5 and then 4 to 11.
PictureArea launcher_area_pixels(std::string name, const yvex::TargetArea& a, float zoom) {
  return {std::move(name), static_cast<int>(std::floor(a.x0 * zoom)), static_cast<int>(std::floor(a.y0 * zoom)),
          static_cast<int>(std::ceil(a.x1 * zoom)), static_cast<int>(std::ceil(a.y1 * zoom))};
}

}  // namespace

LauncherReference launcher_reference(const yvex::PortConfig& config, yvex::LauncherTab tab, std::uint32_t width,
                                     std::uint32_t height, const std::vector<std::string>& run_env) {
  namespace gpu = yvex_render::gpu;
  LauncherReference out;
  // The renderer outlives the state, whose GUI renderer holds its device's textures.
  auto gfx = yvex_testkit::headless_gfx();
  if (!gfx) {
    out.error = "no headless GPU";
    return out;
  }
  auto s = yvex::launcher_start_state(config);
  s->env = run_env_lookup(run_env);
  s->tab = tab;
  s->gui.context = yvex::new_launcher_context(s->store, s->touch_device);
  s->gui.scale_factor = 1;
  yvex::prepare_launcher_gui(*s);
  // The first passes settle the layout; the title picture comes from its worker some passes on.
  const auto start = Clock::now(), end = start + std::chrono::seconds(30);
  // Ends after three passes in a row with the title picture no longer pending, or at the 30 second
  // limit. A pending pass sets the count back to 0 and sleeps 20 ms to give the worker time.
  for (int settled = 0; settled < 3 && Clock::now() < end;) {
    (void)yvex::launcher_pass(*s, width, height, {0, 0, 0, 0}, 1);
    const bool fetching = s->title_art.state == yvex::TitleArt::State::Fetching ||
                          s->title_art.state == yvex::TitleArt::State::NotStarted;
    // Overwritten on each pending pass, so it ends as the time of the last one; it stays 0 if the
    // first pass finds nothing pending.
    if (fetching) out.title_wait_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    settled = fetching ? 0 : settled + 1;
    if (fetching) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (s->title_art.state == yvex::TitleArt::State::Fetching) out.error = "the title picture did not arrive";
  auto texture = gfx->device->create_texture({"launcher reference", width, height, gpu::TextureFormat::Rgba8Unorm,
                                              gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  yvex::paint_launcher(*s, *gfx, gpu::create_view(texture), width, height, gpu::TextureFormat::Rgba8Unorm);
  auto encoder = gfx->device->create_command_encoder();
  yvex_render::RgbaImage image = yvex_render::read_back_chunked(*gfx, encoder, texture);
  // The window shows no alpha.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  out.picture = Grab{image.width, image.height, std::move(image.pixels)};
  // Widening to size_t before multiplying keeps the product from wrapping at 32 bits.
  if (out.picture.rgba.size() != std::size_t{width} * height * 4) {
    out.picture = {};
    out.error = "the off-screen picture could not be read back";
  }
  for (std::size_t i = 0; i < s->targets.size() && i < s->target_areas.size(); ++i) {
    out.targets.push_back(launcher_area_pixels(yvex::focus_target_debug(s->targets[i]), s->target_areas[i], s->zoom));
  }
  out.tab_bar = launcher_area_pixels("tab bar", s->tab_bar_area, s->zoom);
  // The state is released while the renderer still exists, then ImGui's global pointer is cleared
  // so that later code starts with no context left from this render.
  s.reset();
  ImGui::SetCurrentContext(nullptr);
  return out;
}

void pointer_away(Display* d) {
  XTestFakeMotionEvent(d, -1, DisplayWidth(d, DefaultScreen(d)) - 1, DisplayHeight(d, DefaultScreen(d)) - 1, CurrentTime);
  XFlush(d);
}

// A share of 0.0042 over 307200 pixels reads "0.420 % of 307200 pixels differ"; pictures that
// could not be compared read "100.000 % of 0 pixels differ".
std::string PictureMatch::what() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.3f %% of %zu pixels differ", differing * 100, compared);
  return buf;
}

namespace {

// The pixels of `area` clipped to the picture (all of it when the area is empty).
PictureArea compare_clip(const Grab& g, const PictureArea& area) {
  const int w = static_cast<int>(g.width), h = static_cast<int>(g.height);
  if (area.empty()) return {area.name, 0, 0, w, h};
  // With a width of 640, x from 600 to 700 becomes 600 to 640. An area wholly outside collapses to
  // nothing, which compare_pictures reports as not the same.
  return {area.name, std::clamp(area.x0, 0, w), std::clamp(area.y0, 0, h), std::clamp(area.x1, 0, w),
          std::clamp(area.y1, 0, h)};
}

// Alpha is left out. A difference equal to the tolerance still passes: with 12, 100 against 112
// matches and 100 against 113 does not.
bool compare_pixel_differs(const std::uint8_t* a, const std::uint8_t* b, int tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return true;
  }
  return false;
}

}  // namespace

PictureMatch compare_pictures(const Grab& a, const Grab& b, int tolerance, double share, const PictureArea& area) {
  PictureMatch m;
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.rgba.empty()) return m;
  const PictureArea r = compare_clip(a, area);
  std::size_t differing = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * a.width + static_cast<std::size_t>(x)) * 4;
      differing += compare_pixel_differs(&a.rgba[at], &b.rgba[at], tolerance) ? 1 : 0;
      ++m.compared;
    }
  }
  // Avoids dividing by zero and keeps the defaults, so an area without pixels never counts as a
  // match.
  if (m.compared == 0) return m;
  m.differing = static_cast<double>(differing) / static_cast<double>(m.compared);
  // The limit is inclusive: for a whole 640 x 480 picture and a share of 0.01, 3072 differing
  // pixels still pass.
  m.same = m.differing <= share;
  return m;
}

PictureMatch match_reference(const Grab& window, const Grab& reference, const fs::path& work, const std::string& name,
                             int tolerance, double share, const PictureArea& area) {
  const PictureMatch m = compare_pictures(window, reference, tolerance, share, area);
  if (m.same) return m;
  (void)yvex::write_shot_file(work / (name + "-window.png"), yvex::RgbaPicture{window.width, window.height, window.rgba});
  (void)yvex::write_shot_file(work / (name + "-reference.png"),
                              yvex::RgbaPicture{reference.width, reference.height, reference.rgba});
  // The diff indexes both pictures with one offset, so it is drawn only when their sizes agree;
  // otherwise just the two pictures are written.
  if (window.width == reference.width && window.height == reference.height && window.rgba.size() == reference.rgba.size()) {
    // Differing pixels red over the window dimmed to a quarter; the compared area's outside darker still.
    const PictureArea r = compare_clip(window, area);
    yvex::RgbaPicture diff{window.width, window.height, window.rgba};
    for (std::uint32_t y = 0; y < window.height; ++y) {
      for (std::uint32_t x = 0; x < window.width; ++x) {
        const std::size_t at = (std::size_t{y} * window.width + x) * 4;
        const bool inside = static_cast<int>(x) >= r.x0 && static_cast<int>(x) < r.x1 && static_cast<int>(y) >= r.y0 &&
                            static_cast<int>(y) < r.y1;
        auto* p = &diff.pixels[at];
        if (inside && compare_pixel_differs(&window.rgba[at], &reference.rgba[at], tolerance)) {
          p[0] = 255, p[1] = 0, p[2] = 0;
        } else {
          for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] / (inside ? 4 : 8));
        }
        p[3] = 255;
      }
    }
    (void)yvex::write_shot_file(work / (name + "-diff.png"), diff);
  }
  return m;
}

}  // namespace yvex_e2e
