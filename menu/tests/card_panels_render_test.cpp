/*
 * Draws the card panels through a GPU renderer and compares the resulting pixels with the state
 * and rectangles of the element tree. Each test fills the row models before it calls set_layout,
 * because that call also runs the update that applies them. The rigs measure texts with the
 * build's fonts, and a missing EGL device fails a test at its first assertion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "card_panels_rig.hpp"
#include "menu_gpu_rig.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using card_panels_rig::exit_items;
using card_panels_rig::list_items;
using card_panels_rig::PanelRig;
using card_screen_rig::model_of;

// While confirming, the Resume band with its outlined label is one layer at 0.3: each pixel is
// what lies under it plus 0.3 of what the band adds at full opacity (a fade of each element on
// its own would darken where the outline and the glyphs overlap).
TEST(CardPanelsRender, DimmedResumeBandIsOneLayer) {
  menu_gpu_rig::DeviceRenderer gpu;
  ASSERT_TRUE(gpu.open()) << "no EGL device";
  PanelRig rig(true);
  rig.card().resume_row.set(card_screen_rig::labelled("Resume"));
  rig.card().list_rows.set(model_of(list_items(1)));
  rig.card().exit_rows.set(model_of(exit_items()));
  rig.set_layout(card_screen_rig::side_layout());
  rig.confirm(true);
  CardListPanel& p = *rig.list_panel();
  ASSERT_EQ(p.resume_band().opacity.get(), 0.3f);
  // Taken before the opacity changes: the next two pictures show the same scene with the band
  // opaque, then hidden.
  auto layered = menu_gpu_rig::render(*gpu.dev, *gpu.renderer, rig.menu.window());
  layered.save("card_panels_confirm.png");
  p.resume_band().opacity.set(1);
  rig.update();
  auto full = menu_gpu_rig::render(*gpu.dev, *gpu.renderer, rig.menu.window());
  p.resume_band().visible.set(false);
  rig.update();
  auto under = menu_gpu_rig::render(*gpu.dev, *gpu.renderer, rig.menu.window());

  const Rect band = window_rect(p.resume_row().label());
  int covered = 0, off = 0;
  for (float y = band.y; y < band.y + band.h; ++y) {
    for (float x = band.x; x < band.x + band.w; ++x) {
      auto l = layered.at(x, y), f = full.at(x, y), u = under.at(x, y);
      // Where the band changes nothing there is no blend to check.
      if (f == u) continue;
      ++covered;
      for (int c = 0; c < 4; ++c) {
        // With 20 underneath and 220 at full opacity, the dimmed channel should be 20 + 0.3 × 200
        // = 80, give or take 2 for rounding.
        double want = u[c] + 0.3 * (f[c] - u[c]);
        if (std::fabs(l[c] - want) > 2) {
          ++off;
          break;
        }
      }
    }
  }
  // A band that drew nothing would leave off at 0, so enough pixels must have been compared.
  EXPECT_GT(covered, 100);
  EXPECT_EQ(off, 0) << "of " << covered;
}

TEST(CardPanelsRender, CurrentRowShowsItsBarAtTheLeftEdge) {
  menu_gpu_rig::DeviceRenderer gpu;
  ASSERT_TRUE(gpu.open()) << "no EGL device";
  PanelRig rig(true);
  rig.card().list_rows.set(model_of(list_items(3)));
  rig.card().exit_rows.set(model_of(exit_items()));
  rig.card().current_row.set(2);
  rig.set_layout(card_screen_rig::side_layout());
  Element* bar = find_by_id(rig.menu.window().root(), "focus");
  ASSERT_NE(bar, nullptr);
  // Current row 2 is index 1 of list_rows().
  MenuRow& row = *rig.list_panel()->list_rows()[1];
  Rect b = window_rect(*bar), r = window_rect(row);
  EXPECT_EQ(b.x, r.x);
  EXPECT_GE(b.y, r.y);
  EXPECT_LE(b.y + b.h, r.y + r.h);
  auto pic = menu_gpu_rig::render(*gpu.dev, *gpu.renderer, rig.menu.window());
  pic.save("card_panels_current.png");
  EXPECT_EQ(pic.at(b.x + b.w / 2, b.y + b.h / 2), (std::array<int, 4>{0xCA, 0xC2, 0xD1, 255}));
}
