#pragma once
// The list widgets' tests: a row and a prompt of a card panel's shape mounted on the base widget
// rig, and the records they show.
#include <string>
#include <utility>
#include <vector>

#include "base_widget_rig.hpp"
#include "yvex_menu/confirm_prompt.hpp"
#include "yvex_menu/menu_row.hpp"

namespace list_widget_rig {

using namespace yvex::menu;
using base_widget_rig::Rig;

inline ModelHandle<std::string> strings(std::vector<std::string> rows) {
  return std::make_shared<ListModel<std::string>>(std::move(rows));
}

// A row record: its kind, label, wrap lines and choices.
inline MenuEntry row_entry(std::int32_t kind, std::string label, std::vector<std::string> lines = {},
                           std::vector<std::string> choices = {}) {
  MenuEntry e = base_widget_rig::entry_of(kind, std::move(choices), 0);
  e.label = std::move(label);
  e.lines = strings(std::move(lines));
  return e;
}

// A row of the card panel's shape: 480 wide, its content box 40 px in and 400 wide, font 20,
// note 17, as high as its nominal height.
inline MenuRow& mounted_row(Rig& rig, const MenuEntry& value, float y = 0, float height = 60) {
  auto& row = rig.mount<MenuRow>(rig.link());
  row.value.set(value);
  row.number.set(1);
  row.y.set(y);
  row.width.set(480);
  row.height.set(height);
  row.content_x.set(40);
  row.content_width.set(400);
  row.font_size.set(20);
  row.note_font_size.set(17);
  row.nominal_height.set(height);
  rig.update();
  return row;
}

// The quit prompt of a card panel: 480 wide, its texts 40 px in and 400 wide, font 20, note 16.
inline ConfirmPrompt& mounted_prompt(Rig& rig, float y, float height) {
  auto& p = rig.mount<ConfirmPrompt>(rig.link());
  p.title.set("Quit to title?");
  p.note.set("This run ends here. Its replay is not saved.");
  p.keep_label.set("Keep playing");
  p.act_label.set("Quit to title");
  p.width.set(480);
  p.text_x.set(40);
  p.text_width.set(400);
  p.font_size.set(20);
  p.note_font_size.set(16);
  p.y.set(y);
  p.height.set(height);
  rig.update();
  return p;
}

}  // namespace list_widget_rig
