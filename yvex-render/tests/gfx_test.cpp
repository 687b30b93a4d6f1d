#include <gtest/gtest.h>

#include <yvex_render/gfx.hpp>

namespace yr = yvex_render;
namespace yo = yvex_out;

TEST(GfxSmoke, SolidRect) {
  auto g = yr::create_headless_gfx();
  ASSERT_TRUE(g.ok()) << g.error().display();
  auto& gfx = *g.value();
  auto list = yo::new_draw_list();
  list.texture_jobs.clear();
  yo::push_cmd_solid_rect(list, 10, 10, 20, 20, 0xFF0000FFu);
  yo::push_cmd(list, yo::DrawCmd{yo::DrawCmd::EndFrame{}});
  gfx.render_frame(list);
  auto img = yr::read_back_now(gfx);
  ASSERT_EQ(img.width, 640u);
  auto px = [&](int x, int y) { const auto* p = &img.pixels[(y * 640 + x) * 4]; return std::array<int,4>{p[0],p[1],p[2],p[3]}; };
  auto a = px(15, 15); auto b = px(5, 5); auto c = px(10,10); auto d = px(11, 11);
  printf("%d %d %d %d | %d %d %d %d | %d %d %d %d | %d %d %d %d\n", a[0],a[1],a[2],a[3], b[0],b[1],b[2],b[3], c[0],c[1],c[2],c[3], d[0],d[1],d[2],d[3]);
}
