#include "yvex_menu/text_list_panel.hpp"

#include "yvex_menu/card_screen.hpp"
#include "yvex_menu/value_label.hpp"

namespace yvex::menu {

namespace {

// A text of the list: plain sans at the footer size, right-aligned and wrapped at the column's
// width; its cell is its measured height and never stretches.
void list_text(CardScreen& screen, MenuText& t, std::uint32_t color) {
  t.serif.set(false);
  t.outlined.set(false);
  t.color.set(rgb(color));
  t.halign.set(HAlign::Right);
  t.wrap.set(Wrap::Word);
  t.size.bind([&screen] { return screen.footer_size.get(); });
  t.width.bind([&screen] { return screen.layout.get().panel_width; });
  t.cell_h.set(LayoutInfo{0, 0, kNoMaximum, 1});
  t.cell_v.bind([&t] {
    LayoutInfo v = text_cell_v(t);
    v.stretch = 0;
    return std::optional<LayoutInfo>(v);
  });
}

}  // namespace

TextListPanel build_text_list_panel(CardScreen& screen, Element& instance) {
  TextListPanel p;
  p.column = &instance.add<VBox>();
  p.column->test_name = "column";
  p.column->spacing.set(kTextListSpacing);
  p.column->align.set(Align::Start);
  p.column->x.bind([&screen] { return screen.layout.get().panel_x; });
  p.column->y.bind([&screen] {
    double y = static_cast<double>(screen.title_block_y.get()) + screen.header_vinfo.get().preferred + kTextListGap;
    return static_cast<float>(y);
  });
  p.column->width.bind([&screen] { return screen.layout.get().panel_width; });
  p.column->height.bind([&screen] { return screen.height.get(); });
  p.lines = &p.column->add<Repeater<std::string>>([&screen](RowInstance<std::string>& inst) {
    inst.test_name = "TextListLine";
    auto& t = inst.add<MenuText>(screen.child_link());
    t.test_name = "line";
    list_text(screen, t, kTextListLineColor);
    t.text.bind([&inst] { return inst.data.get(); });
    t.height.bind([&inst] { return inst.height.get(); });
    bind_instance_cell(inst, t);
  });
  p.lines->model.bind([&screen] { return screen.state().notice_lines.get(); });
  p.footer = &p.column->add<MenuText>(screen.child_link());
  p.footer->test_name = "footer";
  list_text(screen, *p.footer, kTextListFooterColor);
  p.footer->text.bind([&screen] { return screen.state().device_line.get(); });
  return p;
}

TextListPanel text_list_panel_of(Element& instance) {
  TextListPanel p;
  p.column = static_cast<VBox*>(instance.children().front().get());
  p.lines = static_cast<Repeater<std::string>*>(p.column->children()[0].get());
  p.footer = static_cast<MenuText*>(p.column->children()[1].get());
  return p;
}

}  // namespace yvex::menu
