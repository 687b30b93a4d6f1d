#include "yvex_app/portmenu/pages.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <yvex_ui/wrap.hpp>

#include "yvex_app/input/overlay/gui_widgets.hpp"

namespace yvex {
namespace {

using namespace palette;

// Maximums that ignore a NaN operand.
float fmax3(float a, float b, float c = -INFINITY) { return std::fmax(std::fmax(a, b), c); }

void send(PortMenuActions& out, MenuState& state, MenuInput input) {
  auto actions = apply_menu_input(state, std::move(input));
  out.insert(out.end(), actions.begin(), actions.end());
}

std::uint32_t item_id(std::string_view salt, std::uint64_t n) { return ImHashData(&n, sizeof n, ImHashStr(salt.data(), salt.size())); }

void hover(MenuState& state, std::uint8_t kind, std::uint8_t value, std::size_t row = 0) {
  HoverTarget h;
  h.kind = kind;
  h.value = value;
  h.row = row;
  apply_menu_input(state, MenuInput::of_hover(h));
}

bool pending_is(const MenuState& s, std::uint8_t kind, std::uint8_t value, std::size_t row = 0) {
  HoverTarget h;
  h.kind = kind;
  h.value = value;
  h.row = row;
  return s.pending_hover.kind != HoverTarget::kNothing && s.pending_hover == h;
}

void paint_accent_box(ImDrawList& p, float x0, float y0, float x1, float y1, bool held, float accent) {
  p.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), theme_colour(held ? kFocusFillPressed : kFocusFill));
  const float h = 0.6f * (y1 - y0), top = (y0 + y1 - h) / 2;
  p.AddRectFilled(ImVec2(x0, top), ImVec2(x0 + accent, top + h), theme_colour(kAccent));
}

// A label fitted into a width and painted centred on a band.
void paint_fitted_label(ImDrawList& p, std::string_view text, float x, float y0, float y1, float size, float width,
                        ThemeColour colour, bool thick) {
  const std::string fixed = fix_ellipsis(text);
  const float s = fit_wrapped_size(fixed, size, GuiFamily::Serif, width);
  const auto m = measure_text(fixed, s, GuiFamily::Serif, std::max(width, 10.0f));
  paint_text_outlined(p, fixed, x, (y0 + y1 - m.height) / 2, s, GuiFamily::Serif, colour, thick, std::max(width, 10.0f));
}

struct ItemRow {
  PortMenuItem item;
  float x0, y0, x1, y1;  // content
  float hx0, hx1;        // hit span
  float size;
  bool disabled;
};

void draw_menu_item(PortMenuActions& out, ImDrawList& p, const ItemRow& r, const PageMetrics& pm, const MenuView& view,
                    MenuState& st, const MenuLayout& layout, UiLanguage lang) {
  const auto item_byte = static_cast<std::uint8_t>(r.item);
  const AreaState area = interact_area(item_id("card item", item_byte), r.hx0, r.y0, r.hx1, r.y1, !r.disabled);
  const bool live = !r.disabled && st.confirmation == ConfirmKind::None;
  if (live && area.hovered) hover(st, HoverTarget::kItem, item_byte);
  const bool focused = st.input_mode == InputMode::Keys && st.focused == r.item;
  const bool hovered = st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kItem, item_byte);
  const float marker = layout.kind == LayoutKind::SidePanels ? 5.0f : 4.0f;
  bool lit = focused || hovered;
  if (live && layout.touch && r.item == PortMenuItem::Resume && st.input_mode != InputMode::Keys) {
    paint_accent_box(p, r.hx0, r.y0, r.hx1, r.y1, area.held, marker);
    lit = true;
  } else if (layout.kind == LayoutKind::Overlay) {
    if (lit) paint_focus_band(p, r.hx0, r.y0, r.hx1, r.y1, focused ? 4.0f : 0.0f);
  } else {
    paint_row_highlight(p, r.hx0, r.y0, r.hx1, r.y1, marker, focused, hovered, live && area.held);
  }
  ThemeColour colour = lit ? kTextFocus : kTextNormal;
  if (r.item == PortMenuItem::Retry || r.item == PortMenuItem::Quit) colour = kTextDanger;
  const ValueChooser chooser = item_chooser(r.item, view, st.store, lang);
  const float w = r.x1 - r.x0;
  const ChooserRowLayout cl = chooser_row_layout(w, r.item, r.size, pm.chooser_a, pm.chooser_b, chooser, lang);
  const float budget = chooser.kind == ValueChooser::Kind::Hidden ? w - r.size : 0.42f * w;
  paint_fitted_label(p, item_label(lang, r.item), r.x0, r.y0, r.y1, r.size, budget, colour, lit);
  if (r.item == PortMenuItem::TouchLayout || r.item == PortMenuItem::Settings) {
    paint_cursor_mark(p, r.x1, (r.y0 + r.y1) / 2, 0.85f * r.size, kTextMuted);
  }
  std::optional<ValueInput> change;
  if (!r.disabled && chooser.kind != ValueChooser::Kind::Hidden) {
    const SelectorAction a = selector_row(p, item_id("card value", item_byte), r.x0 + cl.label_width, r.y0, r.x1, r.y1,
                                          chooser, lit, cl.style);
    change = selector_value_change(a);
  }
  if (change) {
    send(out, st, MenuInput::of_item_change(r.item, *change));
  } else if (area.clicked) {
    send(out, st, MenuInput::of_command(MenuInput::Command::ActivateItem, item_byte));
  }
}

struct PromptTexts {
  std::string title, note;
  float title_size, note_size;
  float title_h, note_h;
};

PromptTexts prompt_texts(bool is_quit, const PageMetrics& pm, float width, UiLanguage lang) {
  PromptTexts t;
  t.title = fix_ellipsis(tr(lang, is_quit ? "quit_ask" : "retry_ask"));
  t.note = std::string(tr(lang, is_quit ? "quit_note" : "retry_note"));
  t.title_size = shrink_to_line(t.title, 1.14f * pm.body_size, GuiFamily::Serif, width);
  t.note_size = shrink_to_line(t.note, pm.help_size, GuiFamily::Proportional, width);
  t.title_h = measure_text(t.title, t.title_size, GuiFamily::Serif).height;
  t.note_h = measure_text(t.note, t.note_size, GuiFamily::Proportional).height;
  return t;
}

float confirm_prompt_height(float width, bool is_quit, const PageMetrics& pm, UiLanguage lang) {
  const PromptTexts t = prompt_texts(is_quit, pm, width, lang);
  return t.title_h + 0.3f * 1.14f * pm.body_size + t.note_h + 0.9f * pm.help_size + 2 * pm.row_height;
}

void draw_confirm_prompt(PortMenuActions& out, ImDrawList& p, float x, float y, float width, float span0, float span1,
                         bool is_quit, const PageMetrics& pm, MenuState& st, const MenuLayout& layout, UiLanguage lang) {
  const PromptTexts t = prompt_texts(is_quit, pm, width, lang);
  paint_text_outlined(p, t.title, x, y, t.title_size, GuiFamily::Serif, kTextAlert, false);
  const float note_y = y + t.title_h + 0.3f * 1.14f * pm.body_size;
  paint_text_shadowed(p, t.note, x, note_y, t.note_size, GuiFamily::Proportional, kTextNote);
  float row_y = note_y + t.note_h + 0.9f * pm.help_size;
  for (std::uint8_t answer = 0; answer < 2; ++answer, row_y += pm.row_height) {
    const float y0 = row_y, y1 = row_y + pm.row_height;
    const AreaState a = interact_area(item_id("confirm", answer), span0, y0, span1, y1);
    if (a.hovered) hover(st, HoverTarget::kAnswer, answer);
    const bool selected = st.input_mode == InputMode::Keys && st.act_answer == (answer == 1);
    const bool hovered = st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kAnswer, answer);
    const bool is_default = answer == 0 && layout.touch;
    ThemeColour colour = answer == 1 ? kTextDanger : kTextNormal;
    if (selected || (hovered && !(is_default && !a.held))) {
      if (layout.kind == LayoutKind::Overlay) {
        paint_focus_band(p, span0, y0, span1, y1, selected ? 4.0f : 0.0f);
      } else {
        paint_row_highlight(p, span0, y0, span1, y1, 4, selected, hovered, a.held);
      }
      colour = kTextFocus;
    } else if (is_default && (hovered || st.input_mode != InputMode::Keys)) {
      if (a.held) {
        paint_row_highlight(p, span0, y0, span1, y1, 4, false, false, true);
      } else {
        p.AddRectFilled(ImVec2(span0, y0), ImVec2(span1, y1), theme_colour(kFocusFill));
      }
      colour = kTextFocus;
    } else {
      paint_row_highlight(p, span0, y0, span1, y1, 4, false, false, a.held);
    }
    const std::string_view key = answer == 0 ? "keep_playing" : (is_quit ? "quit_do" : "retry_do");
    const bool thick = colour.r == kTextFocus.r && colour.g == kTextFocus.g;
    paint_fitted_label(p, tr(lang, key), x, y0, y1, 1.07f * pm.body_size, width, colour, thick);
    if (a.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::Answer, answer));
  }
}

bool is_middle(PortMenuItem i) { return i >= PortMenuItem::Hitboxes && i <= PortMenuItem::Settings; }
bool is_bottom(PortMenuItem i) { return i == PortMenuItem::Retry || i == PortMenuItem::Quit; }

float quick_settings_height(const std::vector<PortMenuItem>& items, float width, const MenuView& view, const MenuState& st,
                            UiLanguage lang, const PageMetrics& pm, float base) {
  float extra = 0;
  for (PortMenuItem item : items) {
    if (!is_middle(item)) continue;
    const ValueChooser c = item_chooser(item, view, st.store, lang);
    const ChooserRowLayout cl = chooser_row_layout(width, item, pm.body_size, pm.chooser_a, pm.chooser_b, c, lang);
    extra += std::max(0.0f, selector_row_height(c, cl.style, width - cl.label_width) + 6 - base);
  }
  return extra;
}

void paint_backdrop(ImDrawList& p, const float (&xs)[4], const float (&ys)[4]) {
  const ImU32 inner = theme_colour(kBackdrop), clear = IM_COL32(0, 0, 0, 0);
  p.PrimReserve(9 * 6, 16);
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  const auto base = static_cast<ImDrawIdx>(p._VtxCurrentIdx);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const bool in = (r == 1 || r == 2) && (c == 1 || c == 2);
      p.PrimWriteVtx(ImVec2(xs[c], ys[r]), uv, in ? inner : clear);
    }
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const auto i = static_cast<ImDrawIdx>(base + 4 * r + c);
      p.PrimWriteIdx(i);
      p.PrimWriteIdx(static_cast<ImDrawIdx>(i + 1));
      p.PrimWriteIdx(static_cast<ImDrawIdx>(i + 5));
      p.PrimWriteIdx(i);
      p.PrimWriteIdx(static_cast<ImDrawIdx>(i + 5));
      p.PrimWriteIdx(static_cast<ImDrawIdx>(i + 4));
    }
  }
}

}  // namespace

PageRects page_rects(const MenuLayout& layout, std::uint32_t width, std::uint32_t height,
                     const std::array<std::uint32_t, 4>& insets, float zoom) {
  PageRects r;
  const float k = 1 / zoom;
  r.screen = {0, 0, static_cast<float>(width) * k, static_cast<float>(height) * k};
  const float l = std::min(static_cast<float>(insets[0]), static_cast<float>(width)) * k;
  const float t = std::min(static_cast<float>(insets[1]), static_cast<float>(height)) * k;
  const float rr = std::min(static_cast<float>(insets[2]), static_cast<float>(width)) * k;
  const float b = std::min(static_cast<float>(insets[3]), static_cast<float>(height)) * k;
  r.content = {l, t, std::max(l, r.screen.x1 - rr), std::max(t, r.screen.y1 - b)};
  r.view = {layout.game_x * k, layout.game_y * k, (layout.game_x + layout.game_width) * k,
            (layout.game_y + layout.game_height) * k};
  return r;
}

float compact_factor(float content_height) {
  if (!(content_height < 640)) return 1;
  return std::clamp(content_height / 640, 0.72f, 1.0f);
}

PageMetrics page_metrics(LayoutKind kind, float k, float q, float f) {
  PageMetrics m;
  const float px14 = 14 / q;
  switch (kind) {
    case LayoutKind::RightPanel:
      m = {fmax3(18 * k, 42), fmax3(11 * k, 17), 88, fmax3(16 * k, 34), 72, fmax3(14 * k, 28),
           fmax3(11 * k, 16, px14), fmax3(11 * k, 15, px14), fmax3(12 * k, 18, px14), 134, 72};
      for (float* v : {&m.title_size, &m.subtitle_size, &m.card_height, &m.card_label_size, &m.row_height, &m.body_size,
                       &m.notice_size, &m.hint_size, &m.help_size}) {
        *v *= f;
      }
      return m;
    case LayoutKind::Overlay:
      return {fmax3(18 * k, 34), fmax3(11 * k, 15), 54, fmax3(16 * k, 28), 42, fmax3(14 * k, 22),
              fmax3(11 * k, 14, px14), fmax3(11 * k, 14, px14), fmax3(12 * k, 14, px14), 128, 58};
    case LayoutKind::SidePanels:
      return {fmax3(20 * k, 48), fmax3(12 * k, 21), 140, fmax3(18 * k, 44), 120, fmax3(14 * k, 32),
              fmax3(12 * k, 19), fmax3(12 * k, 16), fmax3(12 * k, 24), 0, 100};
  }
  return m;
}

ChooserRowLayout chooser_row_layout(float width, PortMenuItem item, float size, float chooser_a, float chooser_b,
                                    const ValueChooser& chooser, UiLanguage language) {
  const float label = measure_text(fix_ellipsis(item_label(language, item)), size, GuiFamily::Serif).width;
  const bool none = chooser.kind == ValueChooser::Kind::Hidden;
  const float budget = none ? width - size : 0.42f * width;
  float lw = std::min(label, budget), v = 0.93f * size, gap = v, b = 0;
  if (chooser.kind == ValueChooser::Kind::Options) {
    lw += size;
    float c = 0;
    for (const auto& o : chooser.options) c += measure_text(o, v, GuiFamily::Serif).width;
    b = std::min(lw, width - 10);
    const auto n = static_cast<float>(chooser.options.size());
    if (chooser.options.size() >= 2) {
      const float avail = width - b, e = v * (n - 1);
      if (e + c > avail) {
        for (float f : {1.0f, 0.95f, 0.9f, 0.85f, 0.8f}) {
          if (avail >= 0.6f * e * f + c * f) {
            gap = std::min((avail - c * f) / (n - 1), v);
            v *= f;
            break;
          }
        }
      }
    }
  } else if (chooser.kind == ValueChooser::Kind::Number) {
    b = std::min(lw + 0.6f * size, width - 10);
  } else {
    b = std::min(std::max(budget, lw + size), width - 10);
  }
  ChooserRowLayout out;
  out.style.text_size = v;
  out.style.value_text_size = 0.8f * size;
  out.style.inset = 0;
  out.style.max_value_width = chooser_a;
  out.style.min_value_width = std::min(chooser_b, 56.0f);
  out.style.chip_padding = gap;
  out.style.touch_target_width = 0;
  out.style.touch_target_height = 48;
  out.style.touch = false;
  out.style.align_right = true;
  out.style.one_line = true;
  out.label_width = b;
  return out;
}

HintExtent draw_glyph_hints(ImDrawList* p, float x0, float y, const std::vector<KeyHint>& hints, float s, float max_width) {
  if (hints.empty()) return {0, y};
  float x = x0;
  for (std::size_t i = 0; i < hints.size(); ++i) {
    const auto& h = hints[i];
    const bool badge = h.glyph == "Ⓐ" || h.glyph == "Ⓑ";
    const float lw = measure_text(h.word, s, GuiFamily::Proportional).width;
    const float kw = badge ? 1.4f * s : measure_text(h.glyph, s, GuiFamily::Proportional).width + 0.45f * s;
    const float width = badge ? lw + 1.4f * s + 0.45f * s : kw + lw;
    if (i > 0) {
      x += 1.3f * s;
      if (x + width > x0 + max_width) {
        y += 1.7f * s;
        x = x0;
      }
    }
    if (p) {
      if (badge) {
        p->AddCircleFilled(ImVec2(x + 0.7f * s, y + 0.62f * s), 0.7f * s, theme_colour(kBadgeFill));
        const std::string_view letter = h.glyph == "Ⓐ" ? "A" : "B";
        const auto m = measure_text(letter, 0.8f * s, GuiFamily::Proportional);
        paint_text(*p, letter, x + 0.7f * s - m.width / 2, y + 0.62f * s - m.height / 2, 0.8f * s, GuiFamily::Proportional,
                   kPanelFill);
        paint_text_shadowed(*p, h.word, x + 1.4f * s + 0.45f * s, y, s, GuiFamily::Proportional, kTextMuted);
      } else {
        paint_text_shadowed(*p, h.glyph, x, y, s, GuiFamily::Proportional, kTextFocus);
        paint_text_shadowed(*p, h.word, x + kw, y, s, GuiFamily::Proportional, kTextMuted);
      }
    }
    x += width;
  }
  return {x - x0, y};
}

void draw_pause_page(PortMenuActions& out, ImDrawList& p, const MenuView& view, MenuState& st, const MenuLayout& layout,
                     const PageRects& r, UiLanguage lang) {
  const auto items = menu_item_order(st);
  const bool confirm = st.confirmation != ConfirmKind::None;
  const bool right = layout.kind != LayoutKind::Overlay;
  const float k = layout.window_scale / layout.menu_scale;
  const float s = r.view.width() / 640;
  const float ch = r.content.height();
  const bool compact = right && ch < 640;
  const float f = right ? compact_factor(ch) : 1.0f;
  const PageMetrics pm = page_metrics(layout.kind == LayoutKind::SidePanels ? LayoutKind::RightPanel : layout.kind, k,
                                      layout.menu_scale, f);
  float x0, w, span0, span1, title_y, items_top;
  const float px = pixel_size();
  if (right) {
    // The touch layout's side bars share the right panel's list until they get their cards.
    const float panel_x = r.view.x1;
    p.AddRectFilled(ImVec2(panel_x, r.screen.y0), ImVec2(r.screen.x1, r.screen.y1), theme_colour(kPanelFill));
    p.AddLine(ImVec2(panel_x + 0.5f * px, r.screen.y0), ImVec2(panel_x + 0.5f * px, r.screen.y1), theme_colour(kEdgeInner), px);
    p.AddLine(ImVec2(panel_x + 3.5f * px, r.screen.y0), ImVec2(panel_x + 3.5f * px, r.screen.y1), theme_colour(kEdgeOuter), px);
    x0 = panel_x + 44;
    w = std::max(r.content.x1 - 44 - x0, 10.0f);
    span0 = panel_x + 6;
    span1 = r.screen.x1;
    title_y = r.content.y0 + (compact ? 20.0f : 44.0f);
    items_top = compact ? r.content.y0 + 2.4f * pm.title_size + 20 : r.content.y0 + 160;
  } else {
    const float fx = r.view.x0 + 32 * s, fy = r.view.y0 + 16 * s;
    w = std::max(std::min(384 * s - 48, 396.0f), 10.0f);
    x0 = fx + 192 * s - w / 2 - 7 * s;
    span0 = x0 - 24;
    span1 = x0 + w + 16;
    const float xs[4] = {x0 - 64, x0 - 4, x0 + w - 4, x0 + w + 56};
    const float ys[4] = {fy + 40, fy + 100, r.view.y0 + 372 * s - 60, r.view.y0 + 372 * s};
    paint_backdrop(p, xs, ys);
    title_y = r.view.y0 + 112;
    items_top = r.view.y0 + 196;
  }
  paint_heading(p, x0, title_y, tr(lang, "paused_title"), stage_line(lang, view.stage, true), pm.title_size,
                pm.subtitle_size, w);
  const auto hints = key_hints(lang, view.gamepad_name, layout.touch, confirm ? HintMode::Confirm : HintMode::Card);
  const float hint_last = draw_glyph_hints(nullptr, 0, 0, hints, pm.hint_size, w).last_y;
  const auto notices = nosave_notice(lang, view);
  const std::string help(item_help(st, lang));
  float bottom, hint_top = 0, device_y = 0;
  bool tight = false;
  if (right) {
    hint_top = r.content.y1 - (compact ? 40.0f : 60.0f) - hint_last;
    tight = compact && (ch < 420 || hint_last > 0);
    device_y = !compact ? hint_top - 58 : (tight ? hint_top - 4 : hint_top - 34);
    const float help_h = help.empty() ? 0 : measure_text(help, pm.help_size, GuiFamily::Proportional, w).height;
    bottom = device_y - 26 * static_cast<float>(notices.size()) - (compact ? 10.0f : 18.0f) - help_h - (compact ? 8.0f : 14.0f);
  } else {
    bottom = r.view.y0 + 336 * s + 12;
  }
  float h = pm.row_height;
  float r_answer = std::max(h, 1.6f * 1.07f * pm.body_size);
  if (layout.touch) r_answer = std::max(r_answer, 48 * k);
  const float j = lang == UiLanguage::Japanese && !compact ? 1.33f : 1.0f;
  const float c = compact ? 0.5f : 1.0f;
  const float g = right ? 56 * c : 36 * c;
  const float avail = bottom - 12 - items_top - pm.card_height * j - g;
  const auto n_mid = static_cast<float>(std::count_if(items.begin(), items.end(), is_middle));
  const auto n_bot = static_cast<float>(std::count_if(items.begin(), items.end(), is_bottom));
  PageMetrics prompt_metrics = pm;
  prompt_metrics.row_height = r_answer;
  bool collapsed = false;
  float prompt_h = 0;
  if (!confirm) {
    if (h * (n_mid + j * n_bot) + quick_settings_height(items, w, view, st, lang, pm, h) > avail) {
      const float m = tight ? 1.18f * pm.body_size : compact ? 1.35f * pm.body_size : 48.0f;
      const float denom = std::max(n_mid + j * n_bot, 1.0f);
      h = std::min(h, std::max((avail - quick_settings_height(items, w, view, st, lang, pm, 0)) / denom, m));
    }
  } else {
    prompt_h = confirm_prompt_height(w, st.confirmation == ConfirmKind::Quit, prompt_metrics, lang) + 6;
    collapsed = h * n_mid + prompt_h + quick_settings_height(items, w, view, st, lang, pm, h) > avail;
  }
  const float g1 = (right ? 14.0f : 10.0f) * c, g2 = (right ? 10.0f : 6.0f) * c, g3 = (right ? 22.0f : 14.0f) * c;
  set_paint_opacity(confirm ? 0.3f : 1.0f);
  float y = items_top;
  const float card_h = pm.card_height * j;
  draw_menu_item(out, p, {PortMenuItem::Resume, x0, y, x0 + w, y + card_h, span0, span1, pm.card_label_size, confirm}, pm,
                 view, st, layout, lang);
  y += card_h + g1;
  paint_rule(p, x0, x0 + w, y);
  y += g2;
  if (!collapsed) {
    for (PortMenuItem item : items) {
      if (!is_middle(item)) continue;
      const ValueChooser chooser = item_chooser(item, view, st.store, lang);
      const ChooserRowLayout cl = chooser_row_layout(w, item, pm.body_size, pm.chooser_a, pm.chooser_b, chooser, lang);
      const float row_h = std::max(h, selector_row_height(chooser, cl.style, w - cl.label_width) + 6);
      draw_menu_item(out, p, {item, x0, y, x0 + w, y + row_h, span0, span1, pm.body_size, confirm}, pm, view, st, layout, lang);
      y += row_h;
    }
  }
  set_paint_opacity(1);
  if (n_bot > 0) {
    if (!collapsed) {
      y += g3;
      paint_rule(p, x0, x0 + w, y);
      y += g2;
    }
    if (!confirm) {
      for (PortMenuItem item : items) {
        if (!is_bottom(item)) continue;
        draw_menu_item(out, p, {item, x0, y, x0 + w, y + h * j, span0, span1, pm.body_size, false}, pm, view, st, layout, lang);
        y += h * j;
      }
    } else {
      y += 6;
      draw_confirm_prompt(out, p, x0, y, w, span0, span1, st.confirmation == ConfirmKind::Quit, prompt_metrics, st, layout,
                          lang);
      y += prompt_h;
    }
  }
  const float wrap = std::max(w, 10.0f);
  if (right) {
    paint_rule(p, x0, x0 + w, bottom);
    if (!help.empty()) paint_text_shadowed(p, help, x0, bottom + 14, pm.help_size, GuiFamily::Proportional, kTextNote, wrap);
    for (std::size_t i = 0; i < notices.size(); ++i) {
      paint_text(p, notices[i], x0, device_y - 26 * static_cast<float>(notices.size() - i), pm.notice_size,
                 GuiFamily::Proportional, kTextMuted, wrap);
    }
    if (!tight) {
      const std::string device = view.gamepad_name ? *view.gamepad_name
                                                   : std::string(tr(lang, layout.touch ? "device_touch" : "device_keyboard"));
      const auto dm = paint_text(p, device, x0, device_y, pm.notice_size, GuiFamily::Proportional, kTextMuted, wrap);
      const std::pair<std::string_view, std::string_view> pair{"version", short_version(kProgramVersion)};
      const std::string version = tr_fill(lang, "version", std::span(&pair, 1));
      const float vw = measure_text(version, pm.notice_size, GuiFamily::Proportional).width;
      const float vy = w >= dm.width + 24 + vw ? device_y : device_y - 1.5f * pm.notice_size;
      paint_text(p, version, x0 + w - vw, vy, pm.notice_size, GuiFamily::Proportional, kTextMuted);
    }
    draw_glyph_hints(&p, x0, hint_top, hints, pm.hint_size, w);
  } else {
    y += 8;
    paint_rule(p, x0, x0 + w, y);
    y += 8;
    for (const auto& n : notices) {
      y += paint_text(p, n, x0, y, pm.notice_size, GuiFamily::Proportional, kTextNote, wrap).height + 6;
    }
    const std::string line = device_version_line(lang, view.gamepad_name, layout.touch);
    const float line_h = measure_text(line, pm.notice_size, GuiFamily::Proportional, wrap).height;
    const float hint_lines = 1 + std::round(hint_last / (1.7f * pm.hint_size));
    if (y + line_h + 8 + hint_lines * 1.7f * pm.hint_size <= r.view.y0 + 360 * s) {
      paint_text(p, line, x0, y, pm.notice_size, GuiFamily::Proportional, kTextMuted, wrap);
      y += line_h + 8;
    }
    draw_glyph_hints(&p, x0, y, hints, pm.hint_size, w);
  }
}

void draw_settings_page(PortMenuActions& out, ImDrawList& p, const MenuView& view, MenuState& st, const MenuLayout& layout,
                        const PageRects& r, UiLanguage lang) {
  const float k = layout.window_scale / layout.menu_scale;
  const bool right = layout.kind != LayoutKind::Overlay;
  const PageMetrics pm = page_metrics(right ? LayoutKind::RightPanel : LayoutKind::Overlay, k, layout.menu_scale,
                                      right ? compact_factor(r.content.height()) : 1.0f);
  // The page covers the screen: the frozen picture stays behind a dark veil.
  p.AddRectFilled(ImVec2(r.screen.x0, r.screen.y0), ImVec2(r.screen.x1, r.screen.y1),
                  theme_colour(ThemeColour{21, 11, 12, 235}));
  const float margin = std::max(24.0f, r.content.width() * 0.06f);
  const float x0 = r.content.x0 + margin, x1 = r.content.x1 - margin, w = std::max(x1 - x0, 10.0f);
  float y = r.content.y0 + 24;
  // Back control and heading.
  const std::string back = "‹ " + std::string(tr(lang, "back"));
  const auto bm = measure_text(back, pm.body_size, GuiFamily::Serif);
  const AreaState back_area = interact_area(item_id("settings back", 0), x0 - 8, y - 4, x0 + bm.width + 8, y + bm.height + 4);
  paint_text_outlined(p, back, x0, y, pm.body_size, GuiFamily::Serif, back_area.hovered ? kTextFocus : kTextMuted, false);
  if (back_area.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::Back));
  y += bm.height + 10;
  y += paint_heading(p, x0, y, tr(lang, "settings_heading"), {}, pm.title_size, pm.subtitle_size, w) + 12;
  // Tabs.
  const auto tabs = settings_page_tabs(st.store);
  float tx = x0;
  const float tab_size = pm.body_size;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const std::string title(group_title(lang, tabs[i]));
    const auto tm = measure_text(title, tab_size, GuiFamily::Serif);
    if (tx + tm.width > x0 + w && tx > x0) {
      tx = x0;
      y += tm.height + 14;
    }
    const AreaState a = interact_area(item_id("settings tab", i), tx - 6, y - 4, tx + tm.width + 6, y + tm.height + 8);
    const bool current = i == st.tab;
    paint_text_outlined(p, title, tx, y, tab_size, GuiFamily::Serif, current || a.hovered ? kTextFocus : kTextNormal, current);
    if (current) p.AddRectFilled(ImVec2(tx, y + tm.height + 3), ImVec2(tx + tm.width, y + tm.height + 5), theme_colour(kAccent));
    if (a.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::SelectTab, 0, i));
    tx += tm.width + 1.4f * tab_size;
  }
  y += tab_size * 1.6f + 12;
  paint_rule(p, x0, x0 + w, y);
  y += 8;
  // Footer: help line and hints.
  const auto hints = key_hints(lang, view.gamepad_name, layout.touch, HintMode::Settings);
  const float hint_last = draw_glyph_hints(nullptr, 0, 0, hints, pm.hint_size, w).last_y;
  const float hint_top = r.content.y1 - 24 - pm.hint_size - hint_last;
  const auto rows = current_tab_rows(st);
  std::string help;
  if (st.selected_row && *st.selected_row < rows.size()) {
    help = std::string(entry_texts(st.store.slots, rows[*st.selected_row], lang).help);
  }
  const float help_h = help.empty() ? 0 : measure_text(help, pm.help_size, GuiFamily::Proportional, w).height;
  const float list_bottom = hint_top - help_h - 24;
  const float list_top = y, viewport = std::max(list_bottom - list_top, 1.0f);
  // Rows: the stops are the tops of each row and the end, in list units from the list's top.
  const float row_h = std::max(pm.row_height, 1.9f * pm.body_size);
  std::vector<float> stops;
  for (std::size_t i = 0; i <= rows.size(); ++i) stops.push_back(static_cast<float>(i) * row_h);
  stops.push_back(static_cast<float>(rows.size() + 1) * row_h);
  send(out, st, MenuInput::of_geometry(stops, viewport));
  send(out, st, MenuInput::of_tag(MenuInput::Tag::KeepSelectionVisible));
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseWheel != 0 && io.MousePos.y >= list_top && io.MousePos.y < list_bottom) {
    send(out, st, MenuInput::of_tag(MenuInput::Tag::Wheel, io.MouseWheel * row_h));
    send(out, st, MenuInput::of_tag(MenuInput::Tag::KeepSelectionVisible));
  }
  p.PushClipRect(ImVec2(r.screen.x0, list_top), ImVec2(r.screen.x1, list_bottom), true);
  const float label_w = 0.45f * w;
  for (std::size_t i = 0; i <= rows.size(); ++i) {
    const float ry0 = list_top + static_cast<float>(i) * row_h - st.scroll_offset, ry1 = ry0 + row_h;
    if (ry1 < list_top || ry0 > list_bottom) continue;
    const bool visible_whole = ry0 >= list_top && ry1 <= list_bottom;
    const AreaState a = interact_area(item_id("settings row", i), x0 - 16, std::max(ry0, list_top), x0 + w + 16,
                                      std::min(ry1, list_bottom));
    if (a.hovered) hover(st, HoverTarget::kRow, 0, i);
    const bool focused = st.input_mode == InputMode::Keys && st.selected_row == i;
    const bool hovered = st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kRow, 0, i);
    paint_row_highlight(p, x0 - 16, ry0, x0 + w + 16, ry1, 4, focused, hovered, a.held);
    const bool lit = focused || hovered;
    if (i == rows.size()) {
      const std::string_view text = tr(lang, st.reset_armed ? "reset_page_ask" : "reset_page");
      paint_fitted_label(p, text, x0, ry0, ry1, pm.body_size, w, st.reset_armed ? kTextAlert : kTextDanger, lit);
      if (a.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::ActivateRow, 0, i));
      continue;
    }
    const auto texts = entry_texts(st.store.slots, rows[i], lang);
    paint_fitted_label(p, texts.label, x0, ry0, ry1, pm.body_size, label_w, lit ? kTextFocus : kTextNormal, lit);
    RowValue value = row_value_text(lang, find_slot(st.store, rows[i]));
    if (value.kind == RowValue::Kind::Hidden) {
      value.kind = RowValue::Kind::Link;
      value.value_text = setting_value_text(find_slot(st.store, rows[i]).current);
    }
    SelectorStyle style;
    style.text_size = 0.93f * pm.body_size;
    style.value_text_size = 0.8f * pm.body_size;
    style.max_value_width = pm.chooser_a;
    style.min_value_width = std::min(pm.chooser_b, 56.0f);
    style.chip_padding = 0.93f * pm.body_size;
    style.align_right = true;
    style.one_line = true;
    std::optional<ValueInput> change;
    if (visible_whole) {
      change = selector_value_change(selector_row(p, item_id("settings value", i), x0 + label_w + 12, ry0, x0 + w, ry1, value,
                                                  lit, style));
    }
    if (change) {
      send(out, st, MenuInput::of_row_change(i, *change));
    } else if (a.clicked) {
      send(out, st, MenuInput::of_command(MenuInput::Command::ActivateRow, 0, i));
    }
  }
  p.PopClipRect();
  paint_rule(p, x0, x0 + w, list_bottom + 8);
  if (!help.empty()) {
    paint_text_shadowed(p, help, x0, list_bottom + 16, pm.help_size, GuiFamily::Proportional, kTextNote, w);
  }
  draw_glyph_hints(&p, x0, hint_top, hints, pm.hint_size, w);
}

}  // namespace yvex
