/*
 * Draws the whole menu on a real GPU device and compares the pixels with what the element
 * inspection reports. One test sets the card's texts, runs a pass, renders, and checks colours
 * inside the rectangles of named elements. It then switches the screen value, runs another pass
 * with the same renderer and window, and checks that the card has gone and that a press reaches
 * the settings handler. Both pictures are also saved as PNG files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <yvex_testkit/render.hpp>

#include "menu_gpu_rig.hpp"
#include "menu_test_platform.hpp"
#include "menu_test_screens.hpp"
#include "yvex_menu/inspect.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using menu_test_platform::TestPlatformScope;

namespace {

using RootPicture = menu_gpu_rig::Picture;

// An empty picture is recorded as a failure but still returned, since a fatal assertion cannot be
// used in a function that returns a value. The caller's size check is what stops the test.
RootPicture root_render(const menu_gpu_rig::Device& dev, MenuRenderer& r, Window& w) {
  auto pic = menu_gpu_rig::render(dev, r, w);
  EXPECT_FALSE(pic.px.empty());
  return pic;
}

// Pixels in a rectangle that pass a test.
template <class F>
int root_count(const RootPicture& p, Rect r, F pass) {
  // Steps start at the rectangle's own corner and the far edges are excluded, so a height of 10.5
  // visits 11 rows and an empty rectangle counts 0.
  int n = 0;
  for (float y = r.y; y < r.y + r.h; ++y) {
    for (float x = r.x; x < r.x + r.w; ++x) n += pass(p.at(x, y)) ? 1 : 0;
  }
  return n;
}

}  // namespace

TEST(PortMenuRender, TestHostDrawsTheRootAndSwitchesScreens) {
  auto dev = menu_gpu_rig::open_device();
  ASSERT_TRUE(dev.has_value()) << "no EGL device";
  auto renderer = MenuRenderer::create(dev->device, dev->queue);
  ASSERT_TRUE(renderer.ok());
  TestPlatformScope platform;
  auto log = std::make_shared<menu_test_screens::ScreenLog>();
  PortMenu m(menu_test_platform::build_fonts(), menu_test_screens::test_screens(log));
  m.card().title.set("Paused");
  m.card().stage_line.set("Stage 3 Normal");
  m.card().help_text.set("Resume the game where it stopped, or change a setting before going on.");
  int activations = 0, settings_activations = 0;
  m.card().activate.set_handler([&](std::int32_t) { ++activations; });
  m.settings().activate.set_handler([&](std::int32_t row) {
    ++settings_activations;
    EXPECT_EQ(row, 3);
  });
  // The screens are made by this pass, so the named lookups below depend on it.
  m.update();
  Window& w = m.window();
  Element& root = m.window_element();
  auto pic = root_render(*dev, *renderer.value(), w);
  ASSERT_EQ(pic.px.size(), 1280u * 720u * 4u);
  pic.save("port_menu_card.png");

  Element* panel = find_by_name(root, "card-panel");
  ASSERT_NE(panel, nullptr);
  Rect pr = look(*panel).rect;
  EXPECT_EQ(pr, (Rect{800, 40, 440, 320}));
  // Transparent everywhere outside the card screen's panel.
  int opaque_outside = 0;
  // Every seventh pixel each way is enough to notice a stray shape, and takes 183 × 103 samples
  // instead of 921,600.
  for (float y = 0; y < 720; y += 7) {
    for (float x = 0; x < 1280; x += 7) {
      if (!pr.contains(x, y) && pic.at(x, y)[3] != 0) ++opaque_outside;
    }
  }
  EXPECT_EQ(opaque_outside, 0);
  // The sans title in white and the serif stage line in yellow, where the inspection says.
  auto title = look(*find_by_name(root, "card-title"));
  EXPECT_EQ(title.family, Family::Sans);
  EXPECT_GT(root_count(pic, title.rect, [](auto p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }), 80);
  auto stage = look(*find_by_name(root, "card-stage"));
  EXPECT_EQ(stage.family, Family::Serif);
  // The cap on blue keeps white pixels from passing as yellow.
  EXPECT_GT(root_count(pic, stage.rect, [](auto p) { return p[0] > 200 && p[1] > 170 && p[2] < 160; }), 60);
  // The help text: its measured id, right-aligned in its dim colour, wrapped onto two lines.
  auto* help = static_cast<HelpText*>(find_by_name(root, "card-help"));
  const std::string id = help->accessible_id.get();
  // Only the parts before the measured width and height are pinned, because those two come from
  // the real font.
  EXPECT_EQ(id.rfind("t|w|14|n|", 0), 0u) << id;
  EXPECT_EQ(find_by_id(root, id), help);
  Rect hr = look(*help).rect;
  EXPECT_GT(hr.h, 30);
  // Green must be below blue, so neutral greys and white do not count.
  auto dim = [](auto p) { return p[0] > 120 && p[2] > 130 && p[1] < p[2]; };
  Rect right_half{hr.x + hr.w / 2, hr.y, hr.w / 2, hr.h};
  EXPECT_GT(root_count(pic, right_half, dim), 40);

  // Screen 1: the settings screen replaces the card in the next picture.
  m.screen.set(1);
  m.update();
  EXPECT_EQ(m.card_screen(), nullptr);
  auto next = root_render(*dev, *renderer.value(), w);
  next.save("port_menu_settings.png");
  // This point lies inside the old panel, which spanned 800 to 1240 across and 40 to 360 down, so
  // a zero alpha shows that nothing of the card was kept.
  EXPECT_EQ(next.at(1000, 200)[3], 0);
  auto green = next.at(400, 400);
  EXPECT_EQ(green[3], 255);
  EXPECT_GT(green[1], green[0]);
  // A press on the settings screen's touch area raises `activate` once.
  Rect ar = look(*find_by_name(root, "settings-area")).rect;
  ASSERT_TRUE(w.dispatch(PointerPressed{ar.x + 20, ar.y + 20}).ok());
  ASSERT_TRUE(w.dispatch(PointerReleased{ar.x + 20, ar.y + 20}).ok());
  EXPECT_EQ(settings_activations, 1);
  // The card's handler is still set on the menu, yet the press must not reach it while the
  // settings screen is up.
  EXPECT_EQ(activations, 0);
}
