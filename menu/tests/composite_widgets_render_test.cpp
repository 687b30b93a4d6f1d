#include <gtest/gtest.h>

#include "base_widget_rig.hpp"
#include "menu_gpu_rig.hpp"
#include "yvex_menu/card_entry.hpp"
#include "yvex_menu/hint_bar.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using base_widget_rig::entry_of;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;

namespace {

bool composite_near(std::array<int, 4> got, std::array<int, 4> want, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  }
  return true;
}

// Whether any pixel of a window rectangle has some cover.
bool composite_inked(const menu_gpu_rig::Picture& pic, Rect r) {
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
      if (pic.at(static_cast<float>(x), static_cast<float>(y))[3] > 100) return true;
    }
  }
  return false;
}

}  // namespace

TEST(CompositeWidgetsRender, HintBadgesLabelsAndTheEntrySeparator) {
  auto dev = menu_gpu_rig::open_device();
  ASSERT_TRUE(dev.has_value()) << "no EGL device";
  auto renderer = MenuRenderer::create(dev->device, dev->queue);
  ASSERT_TRUE(renderer.ok());
  Rig rig;
  auto& bar = rig.mount<HintBar>(rig.link());
  auto runs = [](std::vector<HintPiece> r) { return std::make_shared<ListModel<HintPiece>>(std::move(r)); };
  bar.pieces.set(std::make_shared<ListModel<HintEntry>>(std::vector<HintEntry>{
      {"Back", runs({{"Esc", false}})}, {"Select", runs({{"A", true}})}, {"Move", runs({{"\xE2\x86\x91\xE2\x86\x93", false}})}}));
  bar.font_size.set(20);
  bar.x.set(40);
  bar.y.set(40);
  bar.width.set(700);
  bar.height.bind([&bar] { return bar.layout_v.get().preferred; });
  auto& entry = rig.mount<CardEntry>(rig.link());
  MenuEntry row = entry_of(4);
  row.label = "Screenshot";
  entry.entry.set(row);
  entry.glyph_size.set(24);
  entry.content_width.set(400);
  entry.separator_x.set(20);
  entry.touch_width.set(440);
  entry.y.set(200);
  entry.height.set(120);
  rig.update();

  auto pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  pic.save("composite_widgets.png");

  auto items = bar.main_line().items();
  ASSERT_EQ(items.size(), 3u);
  // The keycap: its 1 px #6C6474 border, an empty inside between border and text.
  GlyphBadge& cap = *items[0]->badges()[0];
  Rect c = rect_of(cap);
  float mid = c.y + c.h / 2;
  EXPECT_TRUE(composite_near(pic.at(c.x, mid), {0x6C, 0x64, 0x74, 255}, 24));
  EXPECT_LT(pic.at(c.x + 2, mid)[3], 60);
  // The circle: #ECE6F0 fill near its rim, a dark letter in its middle, nothing at the corners.
  Rect o = rect_of(*items[1]->badges()[0]);
  EXPECT_TRUE(composite_near(pic.at(o.x + 3, o.y + o.h / 2), {0xEC, 0xE6, 0xF0, 255}, 8));
  bool dark = false;
  for (float dx = -3; dx <= 3; ++dx) {
    for (float dy = -3; dy <= 3; ++dy) {
      auto p = pic.at(o.x + o.w / 2 + dx, o.y + o.h / 2 + dy);
      dark |= p[3] > 200 && p[0] < 0x60;
    }
  }
  EXPECT_TRUE(dark);
  EXPECT_EQ(pic.at(o.x, o.y)[3], 0);
  // The arrow pair: two stroked arrows inside its box, no text.
  GlyphBadge& pair = *items[2]->badges()[0];
  ASSERT_NE(pair.arrow_pair(), nullptr);
  EXPECT_TRUE(composite_inked(pic, rect_of(pair.arrow_pair()->first())));
  EXPECT_TRUE(composite_inked(pic, rect_of(pair.arrow_pair()->second())));
  // Each label's ink lies right of its badge.
  for (HintItem* item : items) {
    Rect badge = rect_of(*item->badges()[0]);
    Rect label = rect_of(item->label());
    EXPECT_GE(label.x, badge.x + badge.w + 5);
    EXPECT_TRUE(composite_inked(pic, {label.x, label.y, item->label().text_width.get(), label.h})) << item->row.get().label;
  }
  // The entry's separator: one pixel row of #5A4038 at 80 %, nothing two pixels off (the edge ramp covers half of each neighbour).
  ASSERT_NE(entry.separator(), nullptr);
  Rect s = rect_of(*entry.separator());
  EXPECT_EQ(s, (Rect{20, 200 + 120 - 8, 400, 1}));
  auto line = pic.at(200, s.y);
  EXPECT_TRUE(composite_near(line, {static_cast<int>(0x5A * 0.8 + 0.5), static_cast<int>(0x40 * 0.8 + 0.5),
                                    static_cast<int>(0x38 * 0.8 + 0.5), 204}, 3));
  EXPECT_EQ(pic.at(200, s.y - 2)[3], 0);
  EXPECT_EQ(pic.at(200, s.y + 2)[3], 0);
}
