/*
 * Fills instances with the rectangles drawn around the game view: a playfield shade, a panel
 * shadow and two side fills with edge lines. Each builder adds its rectangle once and binds the
 * geometry to the screen, so a new layout or size moves it without a rebuild. The bindings hold
 * `screen` by reference, so it must outlive the instances.
 */
#include "yvex_menu/card_decorations.hpp"

#include <algorithm>

#include "yvex_menu/card_screen.hpp"

namespace yvex::menu {

namespace {

RectElement& decoration_rect(Element& parent, const char* name, Brush brush) {
  auto& r = parent.add<RectElement>();
  r.test_name = name;
  r.brush.set(brush);
  return r;
}

// A side fill's two edge lines, the bright one next to the game view.
void edge_lines(CardScreen& screen, RectElement& fill, float inner_x, float outer_x) {
  // The inner line must be added first: `build_left_side_fill` finds the two by their child index.
  auto& inner = decoration_rect(fill, "inner_line", solid(rgb(kSideInnerLine)));
  auto& outer = decoration_rect(fill, "outer_line", solid(rgb(kSideOuterLine)));
  for (auto [line, x] : {std::pair{&inner, inner_x}, std::pair{&outer, outer_x}}) {
    line->x.set(x);
    line->width.set(1);
    line->height.bind([&screen] { return screen.height.get(); });
  }
}

}  // namespace

void build_field_shade(CardScreen& screen, Element& instance) {
  auto& fill = decoration_rect(instance, "fill", solid(argb(kFieldShadeColor)));
  fill.x.bind([&screen] { return screen.layout.get().playfield_x; });
  fill.y.bind([&screen] { return screen.layout.get().playfield_y; });
  fill.width.bind([&screen] { return screen.layout.get().playfield_width; });
  fill.height.bind([&screen] { return screen.layout.get().playfield_height; });
}

void build_panel_shadow(CardScreen& screen, Element& instance) {
  Brush shadow{Brush::Kind::Radial, argb(kPanelShadowInner), argb(kPanelShadowOuter)};
  auto& fill = decoration_rect(instance, "fill", shadow);
  fill.x.bind([&screen] { return screen.layout.get().overlay_box_x; });
  fill.y.bind([&screen] { return screen.layout.get().overlay_top; });
  fill.width.bind([&screen] { return screen.layout.get().overlay_box_width; });
  fill.height.bind([&screen] { return screen.layout.get().overlay_list_height; });
}

void build_right_side_fill(CardScreen& screen, Element& instance) {
  auto& fill = decoration_rect(instance, "fill", solid(rgb(kSideFillColor)));
  fill.x.bind([&screen] { return screen.layout.get().game_right; });
  // The difference is negative when the game view reaches past the screen: 1000 - 1010 gives -10.
  // It goes through `sane_length` before it becomes a width.
  fill.width.bind([&screen] {
    double w = static_cast<double>(screen.width.get()) - screen.layout.get().game_right;
    return sane_length(static_cast<float>(w));
  });
  fill.height.bind([&screen] { return screen.height.get(); });
  // Line positions count from the fill's own left edge, which is the game view's right edge here.
  edge_lines(screen, fill, 0, 3);
}

void build_left_side_fill(CardScreen& screen, Element& instance) {
  auto& fill = decoration_rect(instance, "fill", solid(rgb(kSideFillColor)));
  fill.width.bind([&screen] { return screen.layout.get().game_x; });
  fill.height.bind([&screen] { return screen.height.get(); });
  // Both zeros are placeholders; the bindings below give the lines their real positions.
  edge_lines(screen, fill, 0, 0);
  // Mirrored: the lines stand at the fill's right end, next to the game view.
  auto& lines = fill.children();
  // With `game_x` at 200 the inner line stands at 199 and the outer at 196, the same 3 px apart as
  // on the right.
  lines[0]->x.bind([&screen] { return screen.layout.get().game_x - 1; });
  lines[1]->x.bind([&screen] { return screen.layout.get().game_x - 4; });
}

}  // namespace yvex::menu
