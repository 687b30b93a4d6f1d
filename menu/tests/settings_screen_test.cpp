#include <gtest/gtest.h>

#include <cstdio>

#include "settings_screen_rig.hpp"

using namespace yvex::menu;
namespace ssr = settings_screen_rig;

TEST(SettingsScreen, Smoke) {
  ssr::SettingsRig rig;
  std::vector<MenuEntry> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(ssr::setting("Row " + std::to_string(i), i % 3, {"Off", "On"}));
  rows.push_back(ssr::reset_line());
  rig.set_rows(rows);
  auto& s = rig.screen();
  for (auto* r : s.rows()) {
    auto rr = rig.rect(*r);
    std::printf("row %d y %.1f h %.1f two %d frac %.3f op %.3f min %.1f\n", r->index.get(), rr.y, rr.h, r->two_line.get(),
                r->visible_fraction.get(), r->opacity.get(), r->min_height.get());
  }
  auto lr = rig.rect(s.list());
  std::printf("list %.1f %.1f %.1f %.1f max %.1f lcw %.1f footer %.1f %.1f\n", lr.x, lr.y, lr.w, lr.h, s.max_scroll.get(),
              s.metrics.label_column_width.get(), rig.rect(s.footer()).y, rig.rect(s.footer()).h);
}
