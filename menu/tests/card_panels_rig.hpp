#pragma once
// The row panels' tests: a port menu on the test platform whose card slot holds the card screen
// with its real panels, measured with the stub metrics (every character 0.5 × size wide, lines
// `size` high), a 1280 × 720 window, and a log of every callback the page raises.
#include <string>
#include <vector>

#include "card_screen_rig.hpp"
#include "yvex_menu/card_action_panel.hpp"
#include "yvex_menu/card_list_panel.hpp"
#include "yvex_menu/quick_card.hpp"

namespace card_panels_rig {

using namespace yvex::menu;
using card_screen_rig::labelled;
using card_screen_rig::model_of;

struct PanelRig {
  // With `real_fonts` the texts are measured with the build's fonts (for pictures).
  explicit PanelRig(bool real_fonts = false)
      : stub(0.5f),
        platform(menu_test_platform::metrics_spec(real_fonts ? nullptr : &stub)),
        menu(menu_test_platform::build_fonts(), {card_screen_maker(card_panel_makers()), {}}) {
    menu.sync_window_size(1280, 720, 1);
    CardScreenState& c = card();
    c.activate.set_handler([this](std::int32_t k) { calls.push_back("activate " + std::to_string(k)); });
    c.answer.set_handler([this](bool act) { calls.push_back(act ? "answer act" : "answer keep"); });
    c.choose.set_handler([this](std::int32_t k, std::int32_t o) {
      calls.push_back("choose " + std::to_string(k) + " " + std::to_string(o));
    });
    c.slide.set_handler([this](std::int32_t k, float v) { calls.push_back("slide " + std::to_string(k) + " " + format_number(v)); });
    c.step.set_handler([this](std::int32_t k, std::int32_t d) {
      calls.push_back("step " + std::to_string(k) + " " + std::to_string(d));
    });
  }
  CardScreen& screen() {
    if (menu.card_screen() == nullptr) menu.update();
    return static_cast<CardScreen&>(*menu.card_screen());
  }
  CardScreenState& card() { return menu.card(); }
  bool update() { return menu.update(); }
  void set_layout(const CardLayout& l) {
    record_property_set(card().layout, l);
    update();
  }
  CardListPanel* list_panel() { return instance_child<CardListPanel>(*screen().card_panel); }
  CardActionPanel* action_panel() { return instance_child<CardActionPanel>(*screen().confirm_panel); }
  QuickCard* quick_card() { return instance_child<QuickCard>(*screen().card); }

  void move(float x, float y) {
    (void)menu.window().dispatch(PointerMoved{x, y});
    update();
  }
  void move_onto(const Element& e) {
    Rect r = window_rect(e);
    move(r.x + r.w / 2, r.y + r.h / 2);
  }
  void click_on(const Element& e) {
    Rect r = window_rect(e);
    float x = r.x + r.w / 2, y = r.y + r.h / 2;
    (void)menu.window().dispatch(PointerMoved{x, y});
    (void)menu.window().dispatch(PointerPressed{x, y});
    (void)menu.window().dispatch(PointerReleased{x, y});
    update();
  }
  // Starts or ends a quit confirmation with its texts.
  void confirm(bool on) {
    CardScreenState& c = card();
    c.confirm_question.set(on ? "Quit to title?" : "");
    c.confirm_note.set(on ? "This run ends here. Its replay is not saved." : "");
    c.keep_text.set("Keep playing");
    c.confirm_act.set(on ? "Quit to title" : "");
    c.confirming.set(on ? 1 : 0);
    update();
  }

  StubMetrics stub;
  menu_test_platform::TestPlatformScope platform;
  PortMenu menu;
  std::vector<std::string> calls;
};

// The list layout's six items and its two exit rows.
inline std::vector<MenuEntry> list_items(int n) {
  const char* names[] = {"Hitboxes", "Volume", "Speed", "Screenshot", "Touch layout", "Settings"};
  std::vector<MenuEntry> rows;
  for (int i = 0; i < n; ++i) rows.push_back(labelled(i < 6 ? names[i] : "Row " + std::to_string(i)));
  return rows;
}
inline std::vector<MenuEntry> exit_items() { return {labelled("Retry"), labelled("Quit")}; }

// A wide layout with the left band at 16 … 300 (text column 24 + 260), the right band at
// 980 … 1264 (text column 996 + 250), the page from 20 to 700.
inline CardLayout wide_bands() {
  CardLayout l;
  l.mode = 2;
  l.band_left = 16;
  l.band_right = 300;
  l.panel_x = 24;
  l.panel_width = 260;
  l.right_band_left = 980;
  l.right_band_right = 1264;
  l.right_panel_x = 996;
  l.right_panel_width = 250;
  l.game_x = 320;
  l.game_right = 960;
  l.top = 20;
  l.bottom = 700;
  return l;
}

}  // namespace card_panels_rig
