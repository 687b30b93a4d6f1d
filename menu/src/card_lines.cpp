/*
 * Builds the one-text rows in which the screen measures wrapped text. The width goes down into the
 * text, and the text's own constraints come back up as the row's, so a column of such rows shows
 * how much height the texts need. The two builders share one helper and differ in family, size,
 * width and bound text.
 */
#include "yvex_menu/card_lines.hpp"

#include "yvex_menu/card_screen.hpp"
#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

namespace {

// The one text of a measuring line: wrapped at `width`, its constraints offered with stretch 0.
template <class Row>
TextElement& measuring_line(CardScreen& screen, RowInstance<Row>& inst, Family family, const Property<float>& size,
                            std::function<float()> width) {
  auto& t = inst.template add<TextElement>();
  t.test_name = "line";
  t.family.set(family);
  t.wrap.set(Wrap::Word);
  t.accessible_role.set(kRoleText);
  t.accessible_label.bind([&t] { return t.text.get(); });
  t.color.bind([&screen] { return screen.shared().metrics.foreground.get().from; });
  // `size` is captured by reference, so it must be a property that outlives the row; both callers
  // pass one of the screen's own.
  t.size.bind([&size] { return size.get(); });
  t.width.bind(std::move(width));
  t.height.bind([&inst] { return inst.height.get(); });
  inst.layout_h.bind([&t] {
    LayoutInfo h = t.own_info(false);
    h.stretch = 0;
    return h;
  });
  inst.layout_v.bind([&t] {
    LayoutInfo v = t.own_info(true);
    v.stretch = 0;
    return v;
  });
  return t;
}

}  // namespace

void build_notice_line(CardScreen& screen, RowInstance<std::string>& inst) {
  auto& t = measuring_line(screen, inst, Family::Sans, screen.footer_size,
                           [&screen] { return screen.layout.get().panel_width; });
  t.text.bind([&inst] { return inst.data.get(); });
}

void build_row_label_line(CardScreen& screen, RowInstance<MenuEntry>& inst) {
  auto& t = measuring_line(screen, inst, Family::Serif, screen.heading_size,
                           [&screen] { return screen.row_label_width.get(); });
  t.text.bind([&inst] { return inst.data.get().label; });
}

// Relies on the text being the row's first child, as measuring_line() leaves it; the cast is
// unchecked, and a row without children must not be passed.
TextElement& line_text(Element& instance) { return static_cast<TextElement&>(*instance.children().front()); }

}  // namespace yvex::menu
