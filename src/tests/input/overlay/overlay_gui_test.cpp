/*
 * Checks which GUI contexts receive the UI fonts, that setting them up again adds no duplicates,
 * and how font textures live from one run to the next. The font checks read the definitions
 * attached to a context, so they work before anything is drawn. The texture and pixel checks
 * render into small offscreen targets instead. An OverlayGui carries its context, renderer and
 * list of pending frees between runs, so the number and order of runs matter in the texture test.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>

#include <yvex/fatal.hpp>

#include "yvex_app/input/overlay/hitbox_pass.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/input/overlay/touch_overlay_pass.hpp"
#include "yvex_app/input/overlay/ui_fonts.hpp"
#include "yvex_testkit/render.hpp"

using namespace yvex;
namespace tk = yvex_testkit;

namespace {

// Looks only at the definitions registered in the context; a true result says nothing about glyphs
// or uploaded textures.
bool has_font(ImGuiContext& context, std::string_view name) {
  return find_font_data(gui_text(context)->defs(), name) != nullptr;
}

// The texture goes back through the reference parameter so that the caller holds it, next to the
// view made from it, until its commands are submitted.
yvex_render::OverlayContext target_of(yvex_render::Gfx& gfx, std::uint32_t w, std::uint32_t h,
                                      std::shared_ptr<yvex_render::gpu::Texture>& texture) {
  namespace gpu = yvex_render::gpu;
  texture = gfx.device->create_texture({"overlay gui test", w, h, gpu::TextureFormat::Rgba8Unorm,
                                        gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  yvex_render::OverlayContext t;
  t.device = gfx.device;
  t.queue = gfx.queue;
  t.view = gpu::create_view(texture);
  t.width = w;
  t.height = h;
  return t;
}

// One run of the record over a fresh target, painting a text.
void run_once(yvex_render::Gfx& gfx, OverlayGui& gui, std::string_view text) {
  std::shared_ptr<yvex_render::gpu::Texture> texture;
  const auto target = target_of(gfx, 64, 64, texture);
  auto encoder = gfx.device->create_command_encoder();
  // The text is laid out inside the paint callback because current_gui_text() depends on which
  // context is current. At size 20 from the corner it starts inside the 64 by 64 target.
  run_overlay_gui(gui, target, encoder, "test", [&](ImDrawList& p) {
    draw_gui_layout(p, *current_gui_text()->layout(text, 20), 0, 0, IM_COL32_WHITE);
  });
  gfx.queue->submit(encoder.finish());
}

}  // namespace

// Each case compares the fonts_on flag with the fonts really registered, so the two cannot drift
// apart. The now-playing option matters to the HUD alone: English with it on gives the HUD fonts
// and leaves the touch overlay without them.
TEST(OverlayGui, UiFontsGoToJapaneseAndRussianOverlaysAndToTheHudWithNowPlaying) {
  struct Case {
    UiLanguage lang;
    bool now_playing;
    bool touch_fonts, hud_fonts;
  };
  const Case cases[] = {
      {UiLanguage::Japanese, false, true, true},
      {UiLanguage::Russian, false, true, true},  // the default font has no Cyrillic
      {UiLanguage::English, false, false, false},
      {UiLanguage::English, true, false, true},
  };
  for (const auto& c : cases) {
    TouchOverlayPass touch(c.lang);
    EXPECT_EQ(touch.gui.fonts_on, c.touch_fonts);
    EXPECT_EQ(has_font(*touch.gui.context, "ui_sans"), c.touch_fonts);
    const auto hud = new_port_hud_pass(c.lang, std::nullopt, c.now_playing);
    EXPECT_EQ(hud->gui.fonts_on, c.hud_fonts);
    EXPECT_EQ(has_font(*hud->gui.context, "ui_sans"), c.hud_fonts);
    EXPECT_EQ(hud->view.input_corner, kInputDisplayOff);
    // Building a pass must not create a renderer; that waits until there is something to paint.
    EXPECT_FALSE(hud->gui.renderer);
  }
  // A fresh context keeps its record's fonts.
  OverlayGui gui = new_overlay_gui(UiLanguage::Japanese, std::optional<std::filesystem::path>("/nonexistent/font.ttf"));
  // The new context is built from what the record remembers. The font path names no existing file,
  // yet the serif font is still defined, so an unreadable path must not stop the setup.
  reset_gui_context(gui);
  EXPECT_TRUE(has_font(*gui.context, "serif"));
  EXPECT_EQ(gui.font_path, std::filesystem::path("/nonexistent/font.ttf"));
}

TEST(OverlayGui, SetUpTwiceLeavesOneCopyOfEachFont) {
  GuiContextHandle context = new_gui_context();
  EXPECT_EQ(gui_text(*context)->defs().proportional, std::vector<std::string>{"default"});
  setup_ui_fonts(*context, std::nullopt);
  // ConfigData has one entry per font source, including sources merged into an existing font. A
  // repeated merge would therefore raise this count even while Fonts.Size stayed at 3.
  const int fonts_once = context->IO.Fonts->ConfigData.Size;
  setup_ui_fonts(*context, std::nullopt);
  const UiFontDefs& d = gui_text(*context)->defs();
  for (const auto* family : {&d.proportional, &d.monospace, &d.serif}) {
    // A set drops repeats, so its size equals the list's only if no font name occurs twice in the
    // family.
    EXPECT_EQ(std::set<std::string>(family->begin(), family->end()).size(), family->size());
  }
  std::set<std::string> names;
  for (const auto& f : d.fonts) EXPECT_TRUE(names.insert(f.name).second) << f.name;
  EXPECT_EQ(context->IO.Fonts->ConfigData.Size, fonts_once);
  EXPECT_EQ(context->IO.Fonts->Fonts.Size, 3);  // proportional, monospace, serif
  EXPECT_EQ(d.serif.front(), "serif");
  // The widget fonts hold the subsets' characters.
  EXPECT_NE(gui_family_font(*context, GuiFamily::Proportional)->FindGlyphNoFallback(u'終'), nullptr);
  // The no-fallback lookup returns null for a missing character; the ordinary one would return a
  // substitute glyph and hide the gap.
  EXPECT_NE(gui_family_font(*context, GuiFamily::Serif)->FindGlyphNoFallback(u'Ж'), nullptr);
}

// After a second attach the lookup must give the pass returned last, with the new mode. Callers
// should use the latest reference, since nothing here promises that the earlier one still holds.
TEST(OverlayGui, TheHitBoxPassIsAttachedOnceWithoutFonts) {
  YVEX_NEED_GFX(gfx);
  attach_overlay_gui(*gfx, HitboxMode::All);
  auto& second = attach_overlay_gui(*gfx, HitboxMode::Player);
  EXPECT_EQ(hitbox_pass_of(*gfx), &second);
  EXPECT_EQ(second.mode, HitboxMode::Player);
  EXPECT_TRUE(second.shapes.empty());
  EXPECT_FALSE(second.gui.fonts_on);
  EXPECT_FALSE(has_font(*second.gui.context, "ui_sans"));
}

TEST(OverlayGui, LauncherAndMenuContextsGetTheFontsAndTheTouchFlag) {
  const SettingsStore store = store_from_config(PortConfig{});
  for (bool touch : {false, true}) {
    const GuiContextHandle launcher = new_launcher_context(store, touch);
    EXPECT_EQ(gui_touch_styles(*launcher), touch);
    EXPECT_TRUE(has_font(*launcher, "ui_sans"));
  }
  const GuiContextHandle menu = new_menu_context(PortConfig{});
  EXPECT_FALSE(gui_touch_styles(*menu));
  EXPECT_EQ(gui_text(*menu)->defs().serif.front(), "serif");
  // The toolkit's dark look, unchanged.
  ImGuiStyle dark;
  ImGui::StyleColorsDark(&dark);
  // Red and alpha are compared for every colour slot; green and blue are not.
  for (int i = 0; i < ImGuiCol_COUNT; ++i) {
    EXPECT_EQ(menu->Style.Colors[i].x, dark.Colors[i].x);
    EXPECT_EQ(menu->Style.Colors[i].w, dark.Colors[i].w);
  }
  // With a null IniFilename, ImGui neither loads nor writes its own settings file.
  EXPECT_EQ(menu->IO.IniFilename, nullptr);
}

TEST(OverlayGui, ALauncherGuiNeedsAWindow) {
  YVEX_NEED_GFX(gfx);
  const SettingsStore store = store_from_config(PortConfig{});
  EXPECT_THROW(new_launcher_gui(nullptr, *gfx, store, false), yvex::Panic);
}

// Follows one glyph page through three runs: created in the first, replaced but kept in the
// second, freed in the third. Freeing it during the second run could take away a texture that run
// still refers to.
TEST(OverlayGui, TexturesOfReplacedFontsAreFreedOneRunLater) {
  YVEX_NEED_GFX(gfx);
  OverlayGui gui = new_overlay_gui(UiLanguage::Japanese, std::nullopt);
  run_once(*gfx, gui, "ショット");
  ASSERT_TRUE(gui.renderer);
  EXPECT_TRUE(gui.renderer->has_texture(kGuiFontTexture));
  const auto pages = gui_text(*gui.context)->texture_ids();
  // The short text must fit one page, so that pages[0] stands for all of the old textures in the
  // checks below.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(gui.renderer->has_texture(pages[0]));
  // New font definitions: the old page is handed out to be freed, still drawable for this run.
  setup_ui_fonts(*gui.context, std::nullopt);
  run_once(*gfx, gui, "ショット");
  EXPECT_EQ(gui.pending_frees, pages);
  EXPECT_TRUE(gui.renderer->has_texture(pages[0]));
  // Nothing changed since the last run, so this one only works off the frees left pending by it.
  run_once(*gfx, gui, "ショット");
  EXPECT_FALSE(gui.renderer->has_texture(pages[0]));
  EXPECT_TRUE(gui.pending_frees.empty());
  // The old id is gone and this one is present, so the rebuilt fonts must have received a
  // different id.
  EXPECT_TRUE(gui.renderer->has_texture(gui_text(*gui.context)->texture_ids().at(0)));
}

namespace {

yvex_render::RgbaImage overlay_frame(yvex_render::Gfx& gfx) {
  auto list = tk::frame_list();
  tk::end_frame(list);
  return yvex_render::render_to_target(gfx, list, std::pair{640u, 480u});
}

// The upper bounds are exclusive, and each comparison adds 0 or 1. An empty rectangle gives 0.
int bright_pixels(const yvex_render::RgbaImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  int n = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) n += tk::pixel_at(img, x, y).g > 160;
  return n;
}

}  // namespace

TEST(OverlayGui, JapaneseAndRussianTouchLabelsAndToastsRender) {
  YVEX_NEED_GFX(gfx);
  for (UiLanguage lang : {UiLanguage::Japanese, UiLanguage::Russian}) {
    auto pass = std::make_unique<TouchOverlayPass>(lang);
    auto& ref = *pass;
    // The move hands over ownership but leaves the object where it is on the heap, so ref stays
    // valid until the reset below.
    gfx->touch_overlay_pass = std::move(pass);
    TouchOverlayFrame f;
    // Centre (320, 240) and radius 47 make the button span about x 273 to 367, so both sampled
    // rectangles lie inside it.
    f.controls.push_back({TouchRect{320, 240, 47, 47, 1, TouchControlKind::Shot}, false});
    f.opacity = 1;
    f.label_mode = 1;
    ref.frame = f;
    const auto img = overlay_frame(*gfx);
    // The label's glyphs across the middle of the button (the fill alone is far darker).
    EXPECT_GT(bright_pixels(img, 280, 228, 360, 252), 40) << static_cast<int>(lang);
    // Rows 270 to 279 are inside the button but below its label. A count of 0 shows that the fill
    // itself never passes the brightness limit and cannot inflate the count above.
    EXPECT_EQ(bright_pixels(img, 305, 270, 335, 280), 0);
    // Removes the pass so that the HUD frame after the loop shows no touch button.
    gfx->touch_overlay_pass.reset();
  }
  auto hud = new_port_hud_pass(UiLanguage::Russian, std::nullopt, false);
  hud->view.save_failure = "Не удалось сохранить score.dat";
  gfx->port_hud_pass = std::move(hud);
  const auto img = overlay_frame(*gfx);
  EXPECT_GT(bright_pixels(img, 100, 400, 540, 480), 60);
}
