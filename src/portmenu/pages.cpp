/*
 * Draws the pause menu and its settings page with Dear ImGui and handles the pointer in the same
 * pass. draw_menu_page is the entry: it reports the input mode, dims the picture, draws one of the
 * two pages and commits the hover last. Each click, drag or value change becomes a MenuInput that
 * send applies to MenuState at once, and the resulting actions are appended to the caller's list.
 * Layout comes first and painting second: heights are computed by the helpers that painting uses
 * too, so room set aside and room used must be changed together. Lengths are in page units, which
 * page_rects gets by dividing by the zoom.
 */
#include "yvex_app/portmenu/pages.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <yvex_ui/wrap.hpp>

#include "yvex_app/input/overlay/gui_widgets.hpp"
#include "yvex_app/launcher/screen.hpp"

namespace yvex {

// Measures the question once for both confirm_prompt_height and draw_confirm_prompt, so the room
// reserved matches what is painted. The wrap widths are worked out before the heights because the
// heights are measured at those widths.
PromptTexts prompt_texts(bool is_quit, const PageMetrics& pm, float width, UiLanguage lang) {
  PromptTexts t;
  t.title = fix_ellipsis(tr(lang, is_quit ? "quit_ask" : "retry_ask"));
  t.note = std::string(tr(lang, is_quit ? "quit_note" : "retry_note"));
  t.title_size = 1.14f * pm.body_size;
  t.note_size = pm.help_size;
  t.title_wrap = fit_text_size(t.title, t.title_size, GuiFamily::Serif, width);
  t.note_wrap = fit_text_size(t.note, t.note_size, GuiFamily::Proportional, width);
  t.title_h = measure_text(t.title, t.title_size, GuiFamily::Serif, t.title_wrap).height;
  t.note_h = measure_text(t.note, t.note_size, GuiFamily::Proportional, t.note_wrap).height;
  return t;
}

// Adds up the same steps draw_confirm_prompt takes down the page: title, gap, note, gap, two
// answer rows. With body 22, help 14 and rows of 42 the gaps are 7.5 and 12.6 and the rows 84, so
// 104.1 plus the two text heights. A gap changed here has to change there as well.
float confirm_prompt_height(float width, bool is_quit, const PageMetrics& pm, UiLanguage lang) {
  const PromptTexts t = prompt_texts(is_quit, pm, width, lang);
  return t.title_h + 0.3f * 1.14f * pm.body_size + t.note_h + 0.9f * pm.help_size + 2 * pm.row_height;
}

namespace {

using namespace palette;

// Maximums that ignore a NaN operand.
float fmax3(float a, float b, float c = -INFINITY) { return std::fmax(std::fmax(a, b), c); }

// The state changes right away, so code that runs later in the same frame already sees the result;
// the actions are only collected for the caller.
void send(PortMenuActions& out, MenuState& state, MenuInput input) {
  auto actions = apply_menu_input(state, std::move(input));
  out.insert(out.end(), actions.begin(), actions.end());
}

// The salt seeds the hash, so one item can own several areas: "card item" and "card value" give
// different ids for the same number.
std::uint32_t item_id(std::string_view salt, std::uint64_t n) { return ImHashData(&n, sizeof n, ImHashStr(salt.data(), salt.size())); }

// Reports what lies under the pointer while the page is being drawn. The actions this returns are
// dropped; draw_menu_page learns of a changed look from CommitHover at the end of the frame.
void hover(MenuState& state, std::uint8_t kind, std::uint8_t value, std::size_t row = 0) {
  HoverTarget h;
  h.kind = kind;
  h.value = value;
  h.row = row;
  apply_menu_input(state, MenuInput::of_hover(h));
}

// Looks at pending_hover, not at st.hover, which item_help and the settings page's help read. The
// test for kNothing keeps an empty hover from matching a target.
bool pending_is(const MenuState& s, std::uint8_t kind, std::uint8_t value, std::size_t row = 0) {
  HoverTarget h;
  h.kind = kind;
  h.value = value;
  h.row = row;
  return s.pending_hover.kind != HoverTarget::kNothing && s.pending_hover == h;
}

void paint_accent_box(ImDrawList& p, float x0, float y0, float x1, float y1, bool held, float accent) {
  p.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), theme_colour(held ? kFocusFillPressed : kFocusFill));
  // The bar takes 60% of the height and is centred: a box from 100 to 200 gets a bar from 120 to
  // 180.
  const float h = 0.6f * (y1 - y0), top = (y0 + y1 - h) / 2;
  p.AddRectFilled(ImVec2(x0, top), ImVec2(x0 + accent, top + h), theme_colour(kAccent));
}

// The height of a help text wrapped to a width; nothing for no text.
float help_height(std::string_view text, float size, float width) {
  return text.empty() ? 0.0f : measure_text(text, size, GuiFamily::Proportional, width).height;
}

// A label fitted into a width and painted centred on a band.
void paint_fitted_label(ImDrawList& p, std::string_view text, float x, float y0, float y1, float size, float width,
                        ThemeColour colour, bool thick) {
  const std::string fixed = fix_ellipsis(text);
  const float s = fit_wrapped_size(fixed, size, GuiFamily::Serif, width);
  // The floor of 10 keeps the wrapping width positive when a narrow column leaves almost nothing,
  // and the paint call below uses the same floor so that its lines break as measured.
  const auto m = measure_text(fixed, s, GuiFamily::Serif, std::max(width, 10.0f));
  paint_text_outlined(p, fixed, x, (y0 + y1 - m.height) / 2, s, GuiFamily::Serif, colour, thick, std::max(width, 10.0f));
}

// A row's own click area. The value controls drawn inside it afterwards take the pointer over
// it: a click on a value picks that value, and the row keeps the clicks on the rest of it.
// While a press that began on the row is held on it, the row stays under the pointer and shows
// the press, whichever of its controls took it.
AreaState row_area(std::uint32_t id, float x0, float y0, float x1, float y1, bool enabled = true) {
  AreaState a = interact_area(id, x0, y0, x1, y1, enabled);
  // If the last ImGui item is not this one, the area was not submitted as an item, and the overlap
  // flag below would land on some other item.
  if (ImGui::GetItemID() != id) return a;
  ImGui::SetItemAllowOverlap();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImRect r(ImVec2(x0, y0), ImVec2(x1, y1));
  // MouseClickedPos is where the button last went down. A press that began elsewhere and slid onto
  // the row therefore does not light it, and neither does one that began here and has left it.
  if (g.ActiveId != 0 && g.ActiveIdWindow == g.CurrentWindow && r.Contains(g.IO.MouseClickedPos[0]) &&
      ImGui::IsMouseHoveringRect(r.Min, r.Max)) {
    a.hovered = true;
    a.held = a.held || g.IO.MouseDown[0];
  }
  return a;
}

// The content span holds label and value; the hit span around it is what takes clicks and carries
// the highlight. The callers make it wider than the content, out to the panel's edges where there
// is a panel.
struct ItemRow {
  PortMenuItem item;
  float x0, y0, x1, y1;  // content
  float hx0, hx1;        // hit span
  float size;
  bool disabled;
};

// Draws one item of the card and sends at most one input for it. The row's area is submitted first
// and the value's selector last, which lets the selector take the pointer over the row.
// draw_pause_page and draw_card_layout both build their items from this.
void draw_menu_item(PortMenuActions& out, ImDrawList& p, const ItemRow& r, const PageMetrics& pm, const MenuView& view,
                    MenuState& st, const MenuLayout& layout, UiLanguage lang) {
  const auto item_byte = static_cast<std::uint8_t>(r.item);
  const AreaState area = row_area(item_id("card item", item_byte), r.hx0, r.y0, r.hx1, r.y1, !r.disabled);
  // An open question blocks hover and the pressed look even for a row that was not passed as
  // disabled.
  const bool live = !r.disabled && st.confirmation == ConfirmKind::None;
  if (live && area.hovered) hover(st, HoverTarget::kItem, item_byte);
  const bool focused = st.input_mode == InputMode::Keys && st.focused == r.item;
  const bool hovered = st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kItem, item_byte);
  const float marker = layout.kind == LayoutKind::SidePanels ? 5.0f : 4.0f;
  bool lit = focused || hovered;
  // On touch, Resume is painted as the lit choice without being focused or hovered, until keys are
  // in use and the focus shows the choice instead.
  if (live && layout.touch && r.item == PortMenuItem::Resume && st.input_mode != InputMode::Keys) {
    paint_accent_box(p, r.hx0, r.y0, r.hx1, r.y1, area.held, marker);
    lit = true;
  } else if (layout.kind == LayoutKind::Overlay) {
    if (lit) paint_focus_band(p, r.hx0, r.y0, r.hx1, r.y1, focused ? 4.0f : 0.0f);
  } else {
    paint_row_highlight(p, r.hx0, r.y0, r.hx1, r.y1, marker, focused, hovered, live && area.held);
  }
  ThemeColour colour = lit ? kTextFocus : kTextNormal;
  // Retry and Quit keep the danger colour even when lit; the focus then shows in the band behind
  // them and in the heavier outline.
  if (r.item == PortMenuItem::Retry || r.item == PortMenuItem::Quit) colour = kTextDanger;
  const ValueChooser chooser = item_chooser(r.item, view, st.store, lang);
  const float w = r.x1 - r.x0;
  const ChooserRowLayout cl = chooser_row_layout(w, r.item, r.size, pm.chooser_a, pm.chooser_b, chooser, lang);
  // Without a value the label may fill the row but for one text size, which leaves room for the
  // mark at the right end. With a value it gets 42%. chooser_row_layout uses the same two numbers
  // to place the value, so they have to agree.
  const float budget = chooser.kind == ValueChooser::Kind::Hidden ? w - r.size : 0.42f * w;
  // In Japanese the big rows carry the game's own English words under the label.
  const float row_h = r.y1 - r.y0;
  // The caption needs a row of at least 2.8 text sizes. At size 28 that is 78.4, which a row of 72
  // stretched by 1.33 to 95.8 meets; at size 22 it is 61.6, which a row of 42 stretched to 55.9
  // does not.
  const std::string_view caption = row_h < 2.8f * r.size ? std::string_view{} : item_caption(lang, r.item);
  // With a caption the label is centred in the upper 68% of the row instead of the whole of it.
  const float label_y1 = caption.empty() ? r.y1 : r.y0 + 0.68f * row_h;
  paint_fitted_label(p, item_label(lang, r.item), r.x0, r.y0, label_y1, r.size, budget, colour, lit);
  if (!caption.empty()) {
    paint_outline_glyphs(p, caption, r.x0 + 1.2f * r.size, r.y0 + 0.68f * row_h - 2, 0.85f * pm.subtitle_size,
                         GuiFamily::Serif);
  }
  if (r.item == PortMenuItem::TouchLayout || r.item == PortMenuItem::Settings) {
    paint_cursor_mark(p, r.x1, (r.y0 + r.y1) / 2, 0.85f * r.size, kTextMuted);
  }
  std::optional<ValueInput> change;
  if (!r.disabled && chooser.kind != ValueChooser::Kind::Hidden) {
    const SelectorAction a = selector_row(p, item_id("card value", item_byte), r.x0 + cl.label_width, r.y0, r.x1, r.y1,
                                          chooser, lit, cl.style);
    change = selector_value_change(a);
  }
  // A value change goes before a click on the row, so one click never both picks a value and
  // activates the item.
  if (change) {
    send(out, st, MenuInput::of_item_change(r.item, *change));
  } else if (area.clicked) {
    send(out, st, MenuInput::of_command(MenuInput::Command::ActivateItem, item_byte));
  }
}

// Answer 0 keeps playing and answer 1 quits or retries; hover value, area id and the Answer
// command all carry that number. The vertical steps are those of confirm_prompt_height, and the
// metrics must be the ones that were passed there.
void draw_confirm_prompt(PortMenuActions& out, ImDrawList& p, float x, float y, float width, float span0, float span1,
                         bool is_quit, const PageMetrics& pm, MenuState& st, const MenuLayout& layout, UiLanguage lang) {
  const PromptTexts t = prompt_texts(is_quit, pm, width, lang);
  paint_text_outlined(p, t.title, x, y, t.title_size, GuiFamily::Serif, kTextAlert, false, t.title_wrap);
  const float note_y = y + t.title_h + 0.3f * 1.14f * pm.body_size;
  paint_text_shadowed(p, t.note, x, note_y, t.note_size, GuiFamily::Proportional, kTextNote, t.note_wrap);
  float row_y = note_y + t.note_h + 0.9f * pm.help_size;
  for (std::uint8_t answer = 0; answer < 2; ++answer, row_y += pm.row_height) {
    const float y0 = row_y, y1 = row_y + pm.row_height;
    const AreaState a = interact_area(item_id("confirm", answer), span0, y0, span1, y1);
    if (a.hovered) hover(st, HoverTarget::kAnswer, answer);
    const bool selected = st.input_mode == InputMode::Keys && st.act_answer == (answer == 1);
    const bool hovered = st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kAnswer, answer);
    // On touch "keep playing" is the default answer: the last branches but one below keep it
    // filled without a hover, as long as keys are not in use.
    const bool is_default = answer == 0 && layout.touch;
    ThemeColour colour = answer == 1 ? kTextDanger : kTextNormal;
    // The selected answer or the hovered one gets the full highlight. The exception is the touch
    // default that is hovered but not pressed: it falls through to the plain fill, so it looks the
    // same with and without the pointer on it.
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
    // The heavier outline goes with the focus colour, whichever branch above set it, so no branch
    // has to report it separately.
    const bool thick = colour.r == kTextFocus.r && colour.g == kTextFocus.g;
    paint_fitted_label(p, tr(lang, key), x, y0, y1, 1.07f * pm.body_size, width, colour, thick);
    if (a.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::Answer, answer));
  }
}

// Relies on the order of the enumerators: everything from Hitboxes to Settings counts as middle.
// An item put between them joins the middle group, both here and in the heights counted from it.
bool is_middle(PortMenuItem i) { return i >= PortMenuItem::Hitboxes && i <= PortMenuItem::Settings; }
bool is_bottom(PortMenuItem i) { return i == PortMenuItem::Retry || i == PortMenuItem::Quit; }

// Sums how much the middle rows need beyond a common height. A value 60 high with its margin of 6
// over a base of 42 adds 24; a value that fits adds 0. With a base of 0 the sum is the whole of
// these heights, which draw_pause_page uses when it shrinks the rows.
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

// Paints a solid box with soft edges from a grid of 4 by 4 vertices. Only the four inner vertices
// are coloured, so the middle cell is even and the eight cells around it fade to nothing.
void paint_backdrop(ImDrawList& p, const float (&xs)[4], const float (&ys)[4]) {
  const ImU32 inner = theme_colour(kBackdrop), clear = IM_COL32(0, 0, 0, 0);
  // The counts must match what is written below: 16 vertices and 9 cells of two triangles, 54
  // indices.
  p.PrimReserve(9 * 6, 16);
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // Read after PrimReserve, which may start a new vertex offset when 16-bit indices run out and so
  // set the current index back to zero.
  const auto base = static_cast<ImDrawIdx>(p._VtxCurrentIdx);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const bool in = (r == 1 || r == 2) && (c == 1 || c == 2);
      p.PrimWriteVtx(ImVec2(xs[c], ys[r]), uv, in ? inner : clear);
    }
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The upper left vertex of the cell. For r = 1, c = 1 it is base + 5, and the triangles are
      // 5, 6, 10 and 5, 10, 9 counted from base.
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

// The settings page's sizes by layout.
struct SettingsSizes {
  float label, help, base_row, margin, arrow, marker;
};
// The values are given in the order the fields are declared. k is the inverse of menu_zoom, so 14
// * k grows as the menu is zoomed down: at zoom 0.4 it is 35 and replaces the fixed 28.
SettingsSizes settings_sizes(bool side, float k) {
  if (side) return {fmax3(28, 14 * k), fmax3(24, 12 * k), 132, 12, 10, 5};
  return {fmax3(25, 14 * k), fmax3(19, 12 * k), 70, 16, 7, 4};
}

// Draws two lines one pixel thick with two pixels between them. The half offsets put them over
// whole pixels, 0 to 1 and 3 to 4, on the right of x for direction 1 and on the left for -1.
void paint_edges(ImDrawList& p, float x, float y0, float y1, float direction) {
  const float px = pixel_size();
  p.AddLine(ImVec2(x + direction * 0.5f * px, y0), ImVec2(x + direction * 0.5f * px, y1), theme_colour(kEdgeInner), px);
  p.AddLine(ImVec2(x + direction * 3.5f * px, y0), ImVec2(x + direction * 3.5f * px, y1), theme_colour(kEdgeOuter), px);
}

// The fitted label's size and its laid-out box.
struct FittedLabel {
  std::string text;
  float size = 0;
  PaintedText box;
};
// Keeps the corrected text, the size and the box together, because all three are needed to paint
// the label just as it was measured.
FittedLabel fit_label(std::string_view text, float size, float width) {
  FittedLabel f;
  f.text = fix_ellipsis(text);
  f.size = fit_wrapped_size(f.text, size, GuiFamily::Serif, width);
  f.box = measure_text(f.text, f.size, GuiFamily::Serif, std::max(width, 10.0f));
  return f;
}

// A settings row's control; a row without one keeps its value's text to show.
RowValue settings_row_value(const MenuState& st, std::string_view key, UiLanguage lang) {
  const SettingSlot& slot = find_slot(st.store, key);
  RowValue value = row_value_text(lang, slot);
  // The kind stays Hidden; draw_settings_page tests for it again and paints this text where the
  // control would be. An empty setting shows the "not_set" words, so the row never looks blank.
  if (value.kind == RowValue::Kind::Hidden) {
    value.value_text = setting_value_text(slot.current);
    if (value.value_text.empty()) value.value_text = std::string(tr(lang, "not_set"));
  }
  return value;
}

float widest_option(const RowValue& v, float size) {
  float w = 0;
  for (const auto& o : v.options) w = std::max(w, measure_text(o, size, GuiFamily::Serif).width);
  return w;
}

}  // namespace

// Turns window lengths into page units and splits them into the whole screen, the part inside the
// insets and the picture. Insets larger than the window are cut to it, and the content's far edges
// are held at or beyond the near ones, so width and height never go negative.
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
  // Whole 32nds of a point keep the page's lines from shimmering as the window's size changes.
  for (PageRect* rect : {&r.screen, &r.content}) {
    for (float* v : {&rect->x0, &rect->y0, &rect->x1, &rect->y1}) *v = std::round(*v * 32) / 32;
  }
  r.game_scale = r.view.width() / 640;
  return r;
}

// Answers 0 for a pointer, 1 for touch and 2 for no input of either sort. Touch goes before the
// pointer, and on a touch device pointer input counts as touch as well. draw_menu_page takes 2 as
// "leave the input mode alone".
std::uint8_t pointer_input_kind(bool touch_input, bool pointer_input, bool touch_device) {
  if (touch_input) return 1;
  if (pointer_input) return touch_device ? 1 : 0;
  return 2;
}

// Draws one frame and answers whether the committed hover changed the look. The order matters: the
// input mode is set before anything is painted, since the highlights depend on it, and the hover
// is committed only after the page has reported the area under the pointer.
bool draw_menu_page(PortMenuActions& out, ImDrawList& p, const MenuView& view, MenuState& st, const MenuLayout& layout,
                    const PageRects& r, UiLanguage lang, std::uint8_t pointer_kind) {
  if (pointer_kind != 2) {
    MenuInput mode = MenuInput::of_tag(MenuInput::Tag::SetInputMode);
    mode.touch = pointer_kind == 1;
    send(out, st, mode);
  }
  set_widget_touch_mode(st.input_mode == InputMode::Touch || view.touch);
  // The drag distance is given in page units: 8 times the inverse of menu_zoom, so it stays the
  // same length on the screen at any zoom.
  if (view.touch) ImGui::GetIO().MouseDragThreshold = 8 * layout.window_scale / layout.menu_scale;
  // The frozen picture is dimmed: only the play field over it, all of it beside a panel.
  const float gs = r.game_scale;
  if (layout.kind == LayoutKind::Overlay) {
    // The play field inside the 640x480 picture: 384 by 448, starting at 32, 16. At a scale of 2
    // the box is 768 by 896.
    const float x = r.view.x0 + 32 * gs, y = r.view.y0 + 16 * gs;
    p.AddRectFilled(ImVec2(x, y), ImVec2(x + 384 * gs, y + 448 * gs), theme_colour(kDimField));
  } else {
    p.AddRectFilled(ImVec2(r.view.x0, r.view.y0), ImVec2(r.view.x1, r.view.y1), theme_colour(kDimFull));
  }
  // Which page to draw is settled once here. A click that opens or closes the settings during this
  // frame shows on the next one.
  if (st.settings_open) {
    draw_settings_page(out, p, view, st, layout, r, lang);
  } else {
    draw_pause_page(out, p, view, st, layout, r, lang);
  }
  // The hover report itself is not kept: it only tells that the look changed.
  return !apply_menu_input(st, MenuInput::of_tag(MenuInput::Tag::CommitHover)).empty();
}

float compact_factor(float content_height) {
  // Written as a negation so that a NaN height also gives 1. Below 640 the factor shrinks with the
  // height, 512 giving 0.8, and stops at 0.72, reached at 460.8.
  if (!(content_height < 640)) return 1;
  return std::clamp(content_height / 640, 0.72f, 1.0f);
}

bool tight_footer(float content_height, float hint_last_top) {
  // Only a short panel can be tight: either it is under 420, or its key hints have wrapped, which
  // shows as a last line that starts below 0.
  return content_height < 640 && (content_height < 420 || hint_last_top > 0);
}

// The table of sizes per layout. The fixed numbers are least sizes in page units, and the terms
// with k take over when the menu is zoomed far down. f shrinks the right panel alone; the other
// two layouts ignore it.
PageMetrics page_metrics(LayoutKind kind, float k, float q, float f) {
  PageMetrics m;
  // The length that gives 14 once multiplied by q. At q = 0.5 it is 28, which then outranks fixed
  // least sizes such as 16 and 15.
  const float px14 = 14 / q;
  switch (kind) {
    case LayoutKind::RightPanel:
      m = {fmax3(18 * k, 42), fmax3(11 * k, 17), 88, fmax3(16 * k, 34), 72, fmax3(14 * k, 28),
           fmax3(11 * k, 16, px14), fmax3(11 * k, 15, px14), fmax3(12 * k, 18, px14), 134, 72};
      // Scales the nine sizes in place after the least sizes were applied, so a compact panel may
      // go below them. chooser_a and chooser_b are not in the list and stay as they are.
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

// Works out where an item's label ends and its value starts, and the style for the value. Both the
// height estimates and draw_menu_item go through here, which is what keeps a row's reserved height
// and its painted value in step.
ChooserRowLayout chooser_row_layout(float width, PortMenuItem item, float size, float chooser_a, float chooser_b,
                                    const ValueChooser& chooser, UiLanguage language) {
  const float label = measure_text(fix_ellipsis(item_label(language, item)), size, GuiFamily::Serif).width;
  const bool none = chooser.kind == ValueChooser::Kind::Hidden;
  const float budget = none ? width - size : 0.42f * width;
  // lw is the label's share, v the value's text size, gap the space between options and b the
  // place where the value starts.
  float lw = std::min(label, budget), v = 0.93f * size, gap = v, b = 0;
  if (chooser.kind == ValueChooser::Kind::Options) {
    lw += size;
    float c = 0;
    for (const auto& o : chooser.options) c += measure_text(o, v, GuiFamily::Serif).width;
    // At least 10 units are left for the value, however long the label is.
    b = std::min(lw, width - 10);
    const auto n = static_cast<float>(chooser.options.size());
    // A single option has no gaps, and the division by n - 1 below needs two or more.
    if (chooser.options.size() >= 2) {
      const float avail = width - b, e = v * (n - 1);
      if (e + c > avail) {
        // Takes the first factor at which the options fit with gaps of at least 60%. With v = 20,
        // three options of 200 together and 210 free: 1.0 needs 224 and 0.95 needs 212.8, but 0.9
        // needs 201.6, so the gap becomes 15 and the text 18. If no factor fits, size and gap stay
        // as they were.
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
    // A row without a value gives the label its whole budget, so a long label is not cut short by
    // an empty value column.
    b = std::min(std::max(budget, lw + size), width - 10);
  }
  ChooserRowLayout out;
  out.style.text_size = v;
  out.style.value_text_size = 0.8f * size;
  out.style.inset = 0;
  out.style.max_value_width = chooser_a;
  out.style.min_value_width = std::min(chooser_b, 56.0f);
  // The gap found above is handed to the selector as its chip padding, which is how the squeezed
  // spacing reaches the painted options.
  out.style.chip_padding = gap;
  out.style.touch_target_width = 0;
  out.style.touch_target_height = 48;
  out.style.touch = false;
  out.style.align_right = true;
  out.style.one_line = true;
  out.label_width = b;
  return out;
}

// Lays the hints out from left to right and wraps them at max_width. With a null draw list it only
// measures: draw_pause_page calls it so from y = 0 and reads the offset of the last line from the
// answer. The width in the answer is that of the last line alone, and no hints give a width of 0
// at the given y.
HintExtent draw_glyph_hints(ImDrawList* p, float x0, float y, const std::vector<KeyHint>& hints, float s, float max_width) {
  if (hints.empty()) return {0, y};
  float x = x0;
  for (std::size_t i = 0; i < hints.size(); ++i) {
    const auto& h = hints[i];
    const bool badge = h.glyph == "Ⓐ" || h.glyph == "Ⓑ";
    const float lw = measure_text(h.word, s, GuiFamily::Proportional).width;
    // A badge is a circle 1.4 text sizes wide, a gap of 0.45 and the word: at size 20 the word
    // starts 37 units in. The painting below uses the same numbers.
    const float width = badge ? lw + 1.4f * s + 0.45f * s : key_hint_width(h.glyph, h.word, s);
    // The first hint is never wrapped, even if it is wider than the line; wrapping it would only
    // leave an empty line above it.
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
        paint_key_hint(*p, x, y, h.glyph, h.word, s);
      }
    }
    x += width;
  }
  return {x - x0, y};
}

// Splits options into rows of equal tiles, as many columns as fit. Five options that need tiles of
// 120 in a column of 400 give 3 columns and 2 rows; the rows are 400 and 266.7 wide, so the tiles
// of the short last row keep the width of those above. No options still give one row, with a width
// of 0.
OptionGrid option_grid(std::span<const float> option_widths, float column_width) {
  OptionGrid g;
  for (float w : option_widths) g.tile = std::max(g.tile, w + 12);
  g.tile = std::max(g.tile, 120.0f);
  const std::size_t n = option_widths.size();
  g.columns = 1;
  for (std::size_t c = n; c >= 2; --c) {
    if (static_cast<float>(c) * g.tile <= column_width) {
      g.columns = c;
      break;
    }
  }
  g.rows = std::max<std::size_t>((n + g.columns - 1) / g.columns, 1);
  for (std::size_t row = 0; row < g.rows; ++row) {
    const std::size_t in_row = std::min(g.columns, n - std::min(n, row * g.columns));
    g.row_widths.push_back(static_cast<float>(in_row) * column_width / static_cast<float>(g.columns));
  }
  return g;
}

namespace {

// The label is fitted to the width less one text size, as draw_menu_item does for a row without a
// value, and gets 20 units above and below.
float menu_row_height(std::string_view label, float width, float size, float least) {
  const FittedLabel f = fit_label(label, size, width - size);
  return std::max(least, f.box.height + 40);
}

OptionGrid quick_grid(const ValueChooser& c, float body, float qw) {
  // Anything but options takes one row over the full width, so callers can use rows and row_widths
  // without asking for the kind.
  if (c.kind != ValueChooser::Kind::Options) return OptionGrid{0, 1, 1, {qw}};
  std::vector<float> widths;
  // Measured at 0.9 of the body size, the text size quick_style gives to the options; the two have
  // to stay equal for the tiles to hold their words.
  for (const auto& o : c.options) widths.push_back(measure_text(o, 0.9f * body, GuiFamily::Serif).width);
  return option_grid(widths, qw);
}

// Has to agree with draw_quick_block, which puts the label in a band of 1.75 body sizes and the
// control under it. With body 32, one row of options takes 56 + 120 + 16 = 192, and Volume 56 +
// 176 = 232: its track area ends 156 below the band, which leaves 20.
float quick_block_height(PortMenuItem item, const ValueChooser& c, float body, float qw, UiLanguage lang) {
  switch (item) {
    case PortMenuItem::Hitboxes:
    case PortMenuItem::Speed: return 1.75f * body + 120 * static_cast<float>(quick_grid(c, body, qw).rows) + 16;
    case PortMenuItem::Volume: return 1.75f * body + 176;
    default: return menu_row_height(item_label(lang, item), qw, body, 120);
  }
}

// dir mirrors the triangle about cx: 1 points it right and -1 left.
void paint_step_triangle(ImDrawList& p, float cx, float cy, int dir, ThemeColour colour) {
  const float d = static_cast<float>(dir);
  p.AddTriangleFilled(ImVec2(cx + 8.6f * d, cy), ImVec2(cx - 8.6f * d, cy - 10), ImVec2(cx - 8.6f * d, cy + 10),
                      theme_colour(colour));
}

// The quick column's Volume: big step buttons at both ends, the value between them and the
// track under it.
std::optional<ValueInput> quick_slider(ImDrawList& p, std::uint32_t id, const ValueChooser& c, float x, float qw, float y2,
                                       float body, bool focused, ThemeColour label_colour, bool live) {
  std::optional<ValueInput> result;
  for (int dir : {-1, 1}) {
    const float bx0 = dir < 0 ? x : x + qw - 120;
    // The direction is hashed into the id, so the two buttons are separate ImGui items under the
    // same block. With live false they are painted but take no clicks.
    const AreaState a = interact_area(ImHashData(&dir, sizeof dir, id), bx0, y2, bx0 + 120, y2 + 120, live);
    p.AddRectFilled(ImVec2(bx0, y2), ImVec2(bx0 + 120, y2 + 120), theme_colour(a.held || focused ? kFocusFillPressed : kStepFill));
    paint_step_triangle(p, bx0 + 60, y2 + 60, dir, label_colour);
    if (a.clicked) result = ValueInput{ValueInput::Step, 0, dir, 0};
  }
  const auto vm = measure_text(c.value_text, body, GuiFamily::Serif);
  const float us = 0.7f * body;
  const auto um = measure_text(c.unit_text, us, GuiFamily::Serif);
  // Value and unit are centred as one text. The 4 units between them count only when there is a
  // unit, so a bare value sits exactly in the middle.
  const float total = vm.width + (c.unit_text.empty() ? 0 : 4 + um.width);
  const float vx = x + (qw - total) / 2, vy = y2 + 60 - vm.height / 2;
  paint_text_outlined(p, c.value_text, vx, vy, body, GuiFamily::Serif, kTextFocus, false);
  if (!c.unit_text.empty()) {
    paint_text_shadowed(p, c.unit_text, vx + vm.width + 4, vy + 0.25f * body, us, GuiFamily::Serif, kTextMuted);
  }
  paint_track_bar(p, x, x + qw, y2 + 140, c.position, focused);
  if (live) {
    // The bar is drawn at 140, but the pointer may take it anywhere from 124 to 156. A value from
    // the track replaces a step found above, so one frame gives one change.
    if (auto f = track_pointer_value(ImHashStr("track", 0, id), x, y2 + 124, x + qw, y2 + 156, true)) {
      result = ValueInput{ValueInput::Slider, 0, 0, *f};
    }
  }
  return result;
}

// Sizes for finger use: targets 120 high, which is also the row height that quick_block_height and
// draw_quick_block count with.
SelectorStyle quick_style(float body) {
  SelectorStyle st;
  st.text_size = 0.9f * body;
  st.value_text_size = body;
  st.inset = 0;
  st.max_value_width = 0;
  st.min_value_width = 0;
  st.chip_padding = body;
  st.touch_target_width = 0;
  st.touch_target_height = 120;
  st.touch = true;
  st.align_right = true;
  st.one_line = true;
  return st;
}

// Draws one setting of the right column: the row's area first, then the label, then its control on
// top. With prompt set everything is still painted, but the areas are off and the function returns
// before it sends anything.
void draw_quick_block(PortMenuActions& out, ImDrawList& p, PortMenuItem item, const ValueChooser& chooser, float x, float qw,
                      float y, float height, float span0, float span1, float body, MenuState& st, UiLanguage lang,
                      bool prompt) {
  const auto item_byte = static_cast<std::uint8_t>(item);
  const std::uint32_t id = item_id("quick", item_byte);
  const AreaState area = row_area(id, span0, y, span1, y + height, !prompt);
  if (!prompt && area.hovered) hover(st, HoverTarget::kItem, item_byte);
  const bool focused = st.input_mode == InputMode::Keys && st.focused == item;
  const bool hovered = st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kItem, item_byte);
  paint_row_highlight(p, span0, y, span1, y + height, 5, focused, hovered, area.held && !prompt);
  const ThemeColour colour = focused || hovered ? kTextFocus : kTextNormal;
  std::optional<ValueInput> result;
  if (chooser.kind == ValueChooser::Kind::Hidden) {
    const float budget = item == PortMenuItem::TouchLayout ? qw - body : qw;
    const FittedLabel label = fit_label(item_label(lang, item), body, budget);
    paint_text_outlined(p, label.text, x, y + (height - label.box.height) / 2, label.size, GuiFamily::Serif, colour, focused,
                        std::max(budget, 10.0f));
    if (item == PortMenuItem::TouchLayout) paint_cursor_mark(p, x + qw - 8, y + height / 2, body, kTextMuted);
  } else {
    const FittedLabel label = fit_label(item_label(lang, item), body, qw);
    paint_text_outlined(p, label.text, x, y + (1.75f * body - label.box.height) / 2, label.size, GuiFamily::Serif, colour,
                        focused, std::max(qw, 10.0f));
    const float y2 = y + 1.75f * body;
    const SelectorStyle style = quick_style(body);
    if (chooser.kind == ValueChooser::Kind::Options) {
      const OptionGrid grid = quick_grid(chooser, body, qw);
      for (std::size_t g = 0; g < grid.rows; ++g) {
        // Each row of the grid is a selector of its own that counts from zero. The marked option
        // is moved down by first when it lies in this row, and a pick is moved back up: with 3
        // columns, option 1 of the second row is option 4 of the setting.
        ValueChooser part;
        part.kind = ValueChooser::Kind::Options;
        const std::size_t first = g * grid.columns, last = std::min(first + grid.columns, chooser.options.size());
        part.options.assign(chooser.options.begin() + static_cast<std::ptrdiff_t>(std::min(first, last)),
                            chooser.options.begin() + static_cast<std::ptrdiff_t>(last));
        if (chooser.current && *chooser.current >= first && *chooser.current < last) part.current = *chooser.current - first;
        const float gy = y2 + 120 * static_cast<float>(g);
        const SelectorAction a = selector_row(p, ImHashData(&g, sizeof g, id), x, gy, x + grid.row_widths[g], gy + 120, part,
                                              focused, style);
        // All rows are drawn, but only the first change found is kept.
        if (!result) {
          result = selector_value_change(a);
          if (result && result->tag == ValueInput::Pick) result->index += first;
        }
      }
    } else if (chooser.kind == ValueChooser::Kind::Number) {
      result = quick_slider(p, id, chooser, x, qw, y2, body, focused, colour, !prompt);
    } else {
      result = selector_value_change(selector_row(p, id, x, y2, x + qw, y2 + 120, chooser, focused, style));
    }
  }
  if (prompt) return;
  if (result) {
    send(out, st, MenuInput::of_item_change(item, *result));
  } else if (area.clicked) {
    send(out, st, MenuInput::of_command(MenuInput::Command::ActivateItem, item_byte));
  }
}

bool offered(const std::vector<PortMenuItem>& items, PortMenuItem item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Draws the touch layout with a panel on each side of the picture. The left column puts the title
// at the top and stacks the cards from the bottom up; the right column holds the quick settings,
// also standing on the bottom. While a question is open, it takes the place of the left cards, and
// the right column is dimmed and takes no input.
void draw_card_layout(PortMenuActions& out, ImDrawList& p, const MenuView& view, MenuState& st, const MenuLayout& layout,
                      const PageRects& r, UiLanguage lang, const std::vector<PortMenuItem>& items) {
  const float k = layout.window_scale / layout.menu_scale;
  const PageMetrics pm = page_metrics(LayoutKind::SidePanels, k, layout.menu_scale, 1);
  const bool prompt = st.confirmation != ConfirmKind::None;
  const float h = pm.row_height;
  // The bars beside the picture.
  p.AddRectFilled(ImVec2(r.screen.x0, r.screen.y0), ImVec2(r.view.x0, r.screen.y1), theme_colour(kPanelFill));
  p.AddRectFilled(ImVec2(r.view.x1, r.screen.y0), ImVec2(r.screen.x1, r.screen.y1), theme_colour(kPanelFill));
  paint_edges(p, r.view.x0, r.screen.y0, r.screen.y1, -1);
  paint_edges(p, r.view.x1, r.screen.y0, r.screen.y1, 1);
  // Left column: title, notices, device line; the cards stand on its bottom.
  const float x = r.content.x0 + 20, cw = std::max(r.view.x0 - 36 - x, 10.0f);
  const float span0 = r.content.x0, span1 = r.view.x0 - 6;
  const float title_h = paint_heading(p, x, r.content.y0 + 44, tr(lang, "paused_title"), stage_line(lang, view.stage, false),
                                      pm.title_size, pm.subtitle_size, cw);
  float y = r.content.y0 + 44 + title_h + 24;
  for (const auto& notice : nosave_notice(lang, view)) {
    y += paint_text_shadowed(p, notice, x, y, pm.notice_size, GuiFamily::Proportional, kTextNote, cw).height + 4;
  }
  paint_text(p, device_version_line(lang, view.gamepad_name, layout.touch), x, y, pm.notice_size, GuiFamily::Proportional,
             kTextMuted, cw);
  y = r.content.y1 - 40;
  if (!prompt) {
    // y moves upward, so the items are walked backwards to appear in their usual order from top to
    // bottom.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (!is_bottom(*it)) continue;
      const float rh = menu_row_height(item_label(lang, *it), cw, 0.94f * pm.body_size, h);
      y -= rh;
      draw_menu_item(out, p, {*it, x, y, x + cw, y + rh, span0, span1, 0.94f * pm.body_size, false}, pm, view, st, layout, lang);
    }
  } else {
    const bool quit = st.confirmation == ConfirmKind::Quit;
    // The prompt's height is taken off first because the drawing runs downward from its top.
    y -= confirm_prompt_height(cw, quit, pm, lang);
    draw_confirm_prompt(out, p, x, y, cw, span0, span1, quit, pm, st, layout, lang);
  }
  y -= 24;
  paint_rule(p, x, x + cw, y + 8);
  if (!prompt) {
    if (offered(items, PortMenuItem::Settings)) {
      const float sh = menu_row_height(tr(lang, "settings_heading"), cw, pm.body_size, h);
      y -= sh;
      draw_menu_item(out, p, {PortMenuItem::Settings, x, y, x + cw, y + sh, span0, span1, pm.body_size, false}, pm, view, st,
                     layout, lang);
    }
    y -= pm.card_height;
    draw_menu_item(out, p, {PortMenuItem::Resume, x, y, x + cw, y + pm.card_height, span0, span1, pm.card_label_size, false}, pm,
                   view, st, layout, lang);
  }
  // Right column: the quick settings, standing on the bottom.
  const float qx = r.view.x1 + 20, qw = std::max(r.content.x1 - 20 - qx, 10.0f);
  std::vector<PortMenuItem> quick;
  std::vector<ValueChooser> choosers;
  std::vector<float> heights;
  float total = 0;
  for (PortMenuItem item : items) {
    // Stops at TouchLayout, one group short of is_middle: Settings has its card in the left column
    // and must not appear twice.
    if (item < PortMenuItem::Hitboxes || item > PortMenuItem::TouchLayout) continue;
    quick.push_back(item);
    choosers.push_back(item_chooser(item, view, st.store, lang));
    // Choosers and heights are kept for the drawing loop. The total is needed before the first
    // block can be placed, as the stack ends 40 units above the content's bottom.
    heights.push_back(quick_block_height(item, choosers.back(), pm.body_size, qw, lang));
    total += heights.back();
  }
  if (quick.empty()) return;
  set_paint_opacity(prompt ? 0.3f : 1.0f);
  const float top = r.content.y1 - 40 - total;
  const std::string_view heading = tr(lang, "quick_settings");
  const float hs = 0.95f * pm.subtitle_size;
  const auto hm = measure_text(heading, hs, GuiFamily::Serif);
  paint_outline_glyphs(p, heading, qx, top - 24 - hm.height, hs, GuiFamily::Serif);
  paint_rule(p, qx, qx + qw, top - 12);
  float qy = top;
  for (std::size_t i = 0; i < quick.size(); ++i) {
    draw_quick_block(out, p, quick[i], choosers[i], qx, qw, qy, heights[i], r.view.x1 + 6, r.screen.x1, pm.body_size, st, lang,
                     prompt);
    qy += heights[i];
    if (i + 1 < quick.size()) paint_rule(p, qx, qx + qw, qy - 8);
  }
  // The opacity outlasts this function, so it is put back to 1 for whatever is painted next.
  set_paint_opacity(1);
}

}  // namespace

// Draws the pause card over the picture or in the right panel and hands the layout with two panels
// to draw_card_layout. It works from both ends: the heading fixes the top, the footer is measured
// to find the bottom, and the rows between them shrink, or give way to an open question, until
// they fit. Only then is anything below the heading painted.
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
  if (layout.kind == LayoutKind::SidePanels) {
    draw_card_layout(out, p, view, st, layout, r, lang, items);
    return;
  }
  const PageMetrics pm = page_metrics(layout.kind, k, layout.menu_scale, f);
  float x0, w, span0, span1, title_y, items_top;
  const float px = pixel_size();
  if (right) {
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
    // In the overlay the card is 48 narrower than the play field, but at most 396 wide: a scale of
    // 1 gives 336.
    w = std::max(std::min(384 * s - 48, 396.0f), 10.0f);
    // Centred on the play field, whose middle is 192 from its left edge, and then moved 7 picture
    // units to the left.
    x0 = fx + 192 * s - w / 2 - 7 * s;
    span0 = x0 - 24;
    span1 = x0 + w + 16;
    // The inner pair bounds the solid part of the backdrop, and the outer pair is where it has
    // faded out.
    const float xs[4] = {x0 - 64, x0 - 4, x0 + w - 4, x0 + w + 56};
    const float ys[4] = {fy + 40, fy + 100, r.view.y0 + 372 * s - 60, r.view.y0 + 372 * s};
    paint_backdrop(p, xs, ys);
    title_y = r.view.y0 + 112;
    items_top = r.view.y0 + 196;
  }
  paint_heading(p, x0, title_y, tr(lang, "paused_title"), stage_line(lang, view.stage, true), pm.title_size,
                pm.subtitle_size, w);
  const auto hints = key_hints(lang, view.gamepad_name, layout.touch, confirm ? HintMode::Confirm : HintMode::Card);
  // A measuring pass: with no draw list and a start at 0, last_y is how far the hints' last line
  // lies below their first.
  const float hint_last = draw_glyph_hints(nullptr, 0, 0, hints, pm.hint_size, w).last_y;
  const auto notices = nosave_notice(lang, view);
  const std::string help(item_help(st, lang));
  const float wrap = std::max(w, 10.0f);
  // The right panel gives each line of a notice 26 points, a notice as many lines as it wraps to.
  std::vector<float> notice_lines;
  float notice_room = 0;
  for (const auto& n : notices) {
    // Counts at least one line, so that every notice has its 26 points.
    const auto lines = std::max(measure_text(n, pm.notice_size, GuiFamily::Proportional, wrap).lines, 1u);
    notice_lines.push_back(26 * static_cast<float>(lines));
    notice_room += notice_lines.back();
  }
  float bottom, hint_top = 0, device_y = 0;
  bool tight = false;
  if (right) {
    // The footer is placed from the bottom up: hints, the device line over them, then notices,
    // help and the rule. Wrapped hints push all of it higher.
    hint_top = r.content.y1 - (compact ? 40.0f : 60.0f) - hint_last;
    tight = tight_footer(ch, hint_last);
    device_y = !compact ? hint_top - 58 : (tight ? hint_top - 4 : hint_top - 34);
    float help_h = help_height(help, pm.help_size, w);
    // Under the pointer the help follows the hovered row, and the rows must not follow the help:
    // shrunk to make room for it, they would slide away from the still pointer, change the hover
    // and the help again. Room is kept for the tallest help the pointer can bring up.
    if (st.input_mode == InputMode::Pointer) {
      for (std::string_view h : pointer_helps(st, lang)) help_h = std::max(help_h, help_height(h, pm.help_size, w));
    }
    bottom = device_y - notice_room - (compact ? 10.0f : 18.0f) - help_h - (compact ? 8.0f : 14.0f);
  } else {
    bottom = r.view.y0 + 336 * s + 12;
  }
  float h = pm.row_height;
  // An answer row is at least 1.6 times as high as its label's text, and on touch at least 48 * k,
  // even where the item rows are lower.
  float r_answer = std::max(h, 1.6f * 1.07f * pm.body_size);
  if (layout.touch) r_answer = std::max(r_answer, 48 * k);
  // Makes Resume and the bottom rows a third higher, which gives their Japanese captions room. A
  // compact panel has none to spare.
  const float j = lang == UiLanguage::Japanese && !compact ? 1.33f : 1.0f;
  const float c = compact ? 0.5f : 1.0f;
  // The sum of the gaps g1 + g2 + g3 + g2 set below: 14 + 10 + 22 + 10 = 56 in the panel and 10 +
  // 6 + 14 + 6 = 36 in the overlay. A gap changed there must be changed here, or the rows run into
  // the footer.
  const float g = right ? 56 * c : 36 * c;
  const float avail = bottom - 12 - items_top - pm.card_height * j - g;
  const auto n_mid = static_cast<float>(std::count_if(items.begin(), items.end(), is_middle));
  const auto n_bot = static_cast<float>(std::count_if(items.begin(), items.end(), is_bottom));
  // A copy, so that the higher answer rows do not change the height of the item rows, which read
  // pm.
  PageMetrics prompt_metrics = pm;
  prompt_metrics.row_height = r_answer;
  bool collapsed = false;
  float prompt_h = 0;
  if (!confirm) {
    // Bottom rows count j times, since they are drawn that much higher; rows whose value is taller
    // than h add the excess.
    if (h * (n_mid + j * n_bot) + quick_settings_height(items, w, view, st, lang, pm, h) > avail) {
      const float m = tight ? 1.18f * pm.body_size : compact ? 1.35f * pm.body_size : 48.0f;
      const float denom = std::max(n_mid + j * n_bot, 1.0f);
      // Shares out what is left, but never above the usual height and not below m, so rows stay
      // readable even when they do not all fit.
      h = std::min(h, std::max((avail - quick_settings_height(items, w, view, st, lang, pm, 0)) / denom, m));
    }
  } else {
    // The 6 is the step taken just before the prompt is drawn.
    prompt_h = confirm_prompt_height(w, st.confirmation == ConfirmKind::Quit, prompt_metrics, lang) + 6;
    // If the prompt and the middle rows do not fit together, the middle rows are left out, along
    // with the gap and rule that follow them, and the prompt moves up under Resume.
    collapsed = h * n_mid + prompt_h + quick_settings_height(items, w, view, st, lang, pm, h) > avail;
  }
  const float g1 = (right ? 14.0f : 10.0f) * c, g2 = (right ? 10.0f : 6.0f) * c, g3 = (right ? 22.0f : 14.0f) * c;
  // Everything but the question is dimmed while it is open; the opacity returns to 1 before the
  // bottom rows or the prompt are drawn.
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
      // A row grows for a tall value by the same rule as in quick_settings_height, so the rows end
      // where the estimate said.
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
  if (right) {
    paint_rule(p, x0, x0 + w, bottom);
    if (!help.empty()) paint_text_shadowed(p, help, x0, bottom + 14, pm.help_size, GuiFamily::Proportional, kTextNote, wrap);
    // The notices end exactly where the device line starts, whatever number of lines they wrapped
    // to.
    float notice_y = device_y - notice_room;
    for (std::size_t i = 0; i < notices.size(); ++i) {
      paint_text(p, notices[i], x0, notice_y, pm.notice_size, GuiFamily::Proportional, kTextMuted, wrap);
      notice_y += notice_lines[i];
    }
    if (!tight) {
      const std::string device = view.gamepad_name ? *view.gamepad_name
                                                   : std::string(tr(lang, layout.touch ? "device_touch" : "device_keyboard"));
      const auto dm = paint_text(p, device, x0, device_y, pm.notice_size, GuiFamily::Proportional, kTextMuted, wrap);
      const std::pair<std::string_view, std::string_view> pair{"version", short_version(kProgramVersion)};
      const std::string version = tr_fill(lang, "version", std::span(&pair, 1));
      const float vw = measure_text(version, pm.notice_size, GuiFamily::Proportional).width;
      // Device and version share a line if 24 units remain between them; otherwise the version
      // goes one and a half text sizes higher.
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
    // Gets the number of lines back from the offset: hints step down 1.7 sizes a line, so an
    // offset of 3.4 sizes means 3 lines. Rounding takes care of small float errors.
    const float hint_lines = 1 + std::round(hint_last / (1.7f * pm.hint_size));
    // The device line is left out when it would push the hints past 360 picture units; the hints
    // themselves are drawn in either case.
    if (y + line_h + 8 + hint_lines * 1.7f * pm.hint_size <= r.view.y0 + 360 * s) {
      paint_text(p, line, x0, y, pm.notice_size, GuiFamily::Proportional, kTextMuted, wrap);
      y += line_h + 8;
    }
    draw_glyph_hints(&p, x0, y, hints, pm.hint_size, w);
  }
}

namespace {

// The header, the back control and the tabs; answers the list's top and the text column.
struct SettingsFrame {
  float panel_left = 0, list_top = 0, left = 0, width = 0;
  bool ended = false;  // back was clicked, or the tab is past the list
};

void paint_tab_highlight(ImDrawList& p, float x0, float y0, float x1, float y1, float bar_x, float bar_w) {
  p.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), theme_colour(kFocusFill));
  const float h = 0.6f * (y1 - y0), top = (y0 + y1 - h) / 2;
  p.AddRectFilled(ImVec2(bar_x, top), ImVec2(bar_x + bar_w, top + h), theme_colour(kAccent));
}

// One id serves the back control of both frames, which works because draw_settings_page draws just
// one of them per frame.
constexpr std::uint32_t kBackId = 0x5e77b0c1;

// The settings header for the overlay and right panel layouts, with the tabs side by side. A click
// on back returns early with ended set, and the caller then draws no list.
SettingsFrame settings_strip_frame(PortMenuActions& out, ImDrawList& p, const MenuView& view, MenuState& st,
                                   const MenuLayout& layout, const PageRects& r, UiLanguage lang,
                                   const std::vector<std::uint8_t>& tabs) {
  SettingsFrame fr;
  const float k = layout.window_scale / layout.menu_scale;
  const float gs = r.view.width() / 640;
  const bool overlay = layout.kind == LayoutKind::Overlay;
  // The panel is at least 534 units wide inside the content in the overlay, and it starts further
  // left if the picture is narrow.
  const float panel = overlay ? std::min(r.content.x1 - 534, r.view.x0 + 360 * gs) : r.view.x0 + 421.33f * gs;
  p.AddRectFilled(ImVec2(panel, r.screen.y0), ImVec2(r.screen.x1, r.screen.y1), theme_colour(kPanelFill));
  paint_edges(p, panel, r.screen.y0, r.screen.y1, 1);
  const float left = panel + (overlay ? 36.0f : 52.0f), right = r.content.x1 - (overlay ? 28.0f : 44.0f);
  const float w = std::max(right - left, 10.0f);
  fr.panel_left = panel;
  fr.left = left;
  fr.width = w;
  const float cs = fmax3(16, 11 * k);
  paint_heading(p, left, r.content.y0 + 30, tr(lang, "settings_heading"), tr(lang, "settings_caption"), fmax3(40, 18 * k), cs,
                w);
  // Back, right-aligned, with the key that goes back in front of it.
  const float b = fmax3(17, 11 * k), by = r.content.y0 + 48;
  const std::string back = "‹ " + std::string(tr(lang, "paused_title"));
  const auto bm = measure_text(back, b, GuiFamily::Proportional);
  const float text_x = left + w - bm.width;
  const bool cap = view.gamepad_name || !layout.touch;
  const std::string_view cap_key = view.gamepad_name ? "B" : "X";
  // The click area begins at the key cap when there is one, so the cap can be clicked as part of
  // the control.
  const float cap_x = cap ? text_x - key_cap_width(cap_key, b) - 10 : text_x;
  if (cap) paint_key_cap(p, cap_x, by + bm.height / 2, cap_key, b);
  paint_text_shadowed(p, back, text_x, by, b, GuiFamily::Proportional, kTextMuted);
  if (interact_area(kBackId, cap_x, by - 8, left + w, by + bm.height + 8).clicked) {
    send(out, st, MenuInput::of_command(MenuInput::Command::Back));
    fr.ended = true;
    return fr;
  }
  // The strip: the text shrinks a point at a time until titles and key caps fit.
  const float top = r.content.y0 + 126;
  const bool pad = view.gamepad_name.has_value();
  const bool caps = pad || !layout.touch;
  const std::string_view lkey = pad ? "LB" : "Q", rkey = pad ? "RB" : "E";
  std::vector<std::string> titles;
  for (auto t : tabs) titles.emplace_back(group_title(lang, t));
  float f = fmax3(lang == UiLanguage::Russian ? 20.0f : 22.0f, 13 * k);
  const auto strip_width = [&](float size) {
    // One gap more than there are tabs, for the spaces between the key caps and the outer titles.
    float total = size * 1.4f * static_cast<float>(tabs.size() + 1);
    for (const auto& t : titles) total += measure_text(t, size, GuiFamily::Serif).width;
    if (caps) total += key_cap_width(lkey, std::fmax(11, 0.8f * size)) + key_cap_width(rkey, std::fmax(11, 0.8f * size));
    return total;
  };
  // Stops at about 13 points even if the strip is still too wide. The guard bounds the loop for a
  // very large starting size.
  for (int guard = 0; guard < 256 && f > 13 && strip_width(f) > w; ++guard) f -= 1;
  const float cap_size = std::fmax(11, 0.8f * f);
  float x = left;
  if (caps) {
    const float first_h = titles.empty() ? measure_text("Ag", f, GuiFamily::Serif).height
                                         : measure_text(titles.front(), f, GuiFamily::Serif).height;
    x = left + paint_key_cap(p, left, top + first_h / 2, lkey, cap_size) + 0.98f * f;
  }
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const auto m = measure_text(titles[i], f, GuiFamily::Serif);
    const bool current = i == st.tab;
    const float hx0 = x - 8, hy0 = top - 10, hx1 = x + m.width + 8, hy1 = top + m.height + 14;
    const AreaState a = interact_area(item_id("tab", i), hx0, hy0, hx1, hy1);
    // With no row selected, the keys act on the tabs, and the current tab carries the focus
    // highlight.
    if (current && st.input_mode == InputMode::Keys && !st.selected_row) paint_tab_highlight(p, hx0, hy0, hx1, hy1, hx0, 3);
    paint_text_outlined(p, titles[i], x, top, f, GuiFamily::Serif, current ? kTextFocus : kTextMuted, false);
    if (current) {
      p.AddRectFilled(ImVec2(x, top + m.height + 9 - 1), ImVec2(x + m.width, top + m.height + 9 + 1), theme_colour(kAccent));
    }
    if (a.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::SelectTab, 0, i));
    x += m.width + 1.4f * f;
  }
  if (caps) {
    const float first_h = measure_text(titles.empty() ? "Ag" : titles.front(), f, GuiFamily::Serif).height;
    // x already stands 1.4 sizes past the last title. Going back 0.42 leaves 0.98, the same gap as
    // after the left cap.
    paint_key_cap(p, x - 0.42f * f, top + first_h / 2, rkey, cap_size);
  }
  paint_rule(p, left, left + w, top + 50);
  fr.list_top = top + 64;
  return fr;
}

// The settings header for touch: back and the tabs fill the left panel one under the other, and
// the list gets the right one. The fields it returns mean the same as those of
// settings_strip_frame.
SettingsFrame settings_side_frame(PortMenuActions& out, ImDrawList& p, const MenuView& view, MenuState& st,
                                  const MenuLayout& layout, const PageRects& r, UiLanguage lang,
                                  const std::vector<std::uint8_t>& tabs) {
  SettingsFrame fr;
  const float k = layout.window_scale / layout.menu_scale;
  const float gs = r.view.width() / 640;
  p.AddRectFilled(ImVec2(r.screen.x0, r.screen.y0), ImVec2(r.view.x0, r.screen.y1), theme_colour(kPanelFill));
  paint_edges(p, r.view.x0, r.screen.y0, r.screen.y1, -1);
  const float x0 = r.content.x0 + 20, y0 = r.content.y0 + 24, x1 = std::max(r.view.x0 - 36, x0 + 10);
  // The header goes back, like the strip's back control.
  const float h = 1.14f * fmax3(28, 14 * k);
  const auto mark = measure_text("‹", h, GuiFamily::Serif);
  paint_text_shadowed(p, "‹", x0, y0 + (120 - mark.height) / 2, h, GuiFamily::Serif, kTextMuted);
  const float tx = x0 + mark.width + 14;
  const FittedLabel title = fit_label(tr(lang, "paused_title"), h, x1 - tx);
  paint_text_outlined(p, title.text, tx, y0 + (120 - title.box.height) / 2, title.size, GuiFamily::Serif, kTextNormal, false,
                      std::max(x1 - tx, 10.0f));
  if (interact_area(kBackId, x0, y0, x1, y0 + 120).clicked) {
    send(out, st, MenuInput::of_command(MenuInput::Command::Back));
    fr.ended = true;
    return fr;
  }
  paint_rule(p, x0, x1, r.content.y0 + 156);
  // The tabs one under the other.
  const float list_y = r.content.y0 + 168;
  const float tab_h = tabs.empty() ? 120.0f
                                   : std::max(std::min(120.0f, (r.content.y1 - 96 - list_y) / static_cast<float>(tabs.size())), 1.0f);
  const float ts = fmax3(lang == UiLanguage::Russian ? 28.0f : 30.0f, 14 * k);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const float ty0 = list_y + static_cast<float>(i) * tab_h, ty1 = ty0 + tab_h;
    const bool current = i == st.tab;
    const AreaState a = interact_area(item_id("tab", i), x0, ty0, x1, ty1);
    if (current && st.input_mode == InputMode::Keys && !st.selected_row) {
      paint_tab_highlight(p, r.content.x0, ty0, r.view.x0 - 6, ty1, r.content.x0, 5);
    }
    const std::string_view name = group_title(lang, tabs[i]);
    const auto m = measure_text(name, ts, GuiFamily::Serif, x1 - x0);
    const float y = (ty0 + ty1 - m.height) / 2;
    paint_text_outlined(p, name, x0, y, ts, GuiFamily::Serif, current ? kTextFocus : kTextMuted, false, x1 - x0);
    if (current) {
      // The underline follows the last line of a wrapped title, not its widest one.
      p.AddRectFilled(ImVec2(x0, y + m.height + 8), ImVec2(x0 + m.last_line_width, y + m.height + 11), theme_colour(kAccent));
    }
    if (a.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::SelectTab, 0, i));
  }
  paint_text_shadowed(p, device_version_line(lang, view.gamepad_name, layout.touch), x0, r.content.y1 - 80, fmax3(19, 12 * k),
                      GuiFamily::Proportional, kTextMuted, std::max(x1 - x0, 10.0f));
  // The play field's right edge, 32 + 384 picture units, so the list never covers the field.
  const float panel = r.view.x0 + 416 * gs;
  p.AddRectFilled(ImVec2(panel, r.screen.y0), ImVec2(r.screen.x1, r.screen.y1), theme_colour(kPanelFill));
  paint_edges(p, panel, r.screen.y0, r.screen.y1, 1);
  fr.panel_left = panel;
  fr.left = panel + 48;
  fr.width = std::max(r.content.x1 - 64 - fr.left, 10.0f);
  fr.list_top = r.content.y0 + 24;
  return fr;
}

void paint_triangle(ImDrawList& p, ImVec2 a, ImVec2 b, ImVec2 c) { p.AddTriangleFilled(a, b, c, theme_colour(kTextMuted)); }

}  // namespace

SelectorStyle settings_row_style(LayoutKind kind, float label_size, float content_width) {
  const bool side = kind == LayoutKind::SidePanels;
  SelectorStyle st;
  st.text_size = 0.96f * label_size;
  st.value_text_size = side ? label_size : 0.8f * label_size;
  st.inset = 0;
  st.max_value_width = side ? 0 : INFINITY;
  st.min_value_width = side ? 72 : 100;
  st.chip_padding = 1.2f * label_size;
  st.touch_target_width = side ? 120 : 0;
  st.touch_target_height = side ? 120 : 48;
  st.touch = side;
  st.align_right = false;
  // Options may wrap in the side panel and in columns narrower than 720; draw_settings_page reads
  // this flag again to decide on stacking.
  st.one_line = !(content_width < 720 || side);
  return st;
}

std::vector<float> settings_row_stops(std::span<const float> row_heights, float base_row) {
  std::vector<float> stops;
  float y = 0;
  for (float h : row_heights) {
    stops.push_back(y);
    y += h;
  }
  stops.push_back(y + 12);
  stops.push_back(y + 12 + base_row);
  return stops;
}

// Draws the settings list and its footer beside the frame that holds the tabs. Row heights are
// worked out before anything is scrolled, because the state needs the stops and the visible height
// to limit the offset. Row number n, one past the last setting, is the reset line throughout: in
// the help, the hover, the selection and the commands.
void draw_settings_page(PortMenuActions& out, ImDrawList& p, const MenuView& view, MenuState& st, const MenuLayout& layout,
                        const PageRects& r, UiLanguage lang) {
  const float k = layout.window_scale / layout.menu_scale;
  const bool side = layout.kind == LayoutKind::SidePanels;
  const SettingsSizes z = settings_sizes(side, k);
  const auto tabs = settings_page_tabs(st.store);
  const SettingsFrame fr = side ? settings_side_frame(out, p, view, st, layout, r, lang, tabs)
                                : settings_strip_frame(out, p, view, st, layout, r, lang, tabs);
  // A tab past the list has no rows to show, and after a click on back the page is no longer the
  // one to draw.
  if (fr.ended || st.tab >= tabs.size()) return;
  const float L = fr.left, W = fr.width;
  // Asked for after the frame, since a click on a tab in there has already been applied to st.
  const auto rows = current_tab_rows(st);
  const std::size_t n = rows.size();
  std::vector<EntryTexts> texts;
  for (auto key : rows) texts.push_back(entry_texts(st.store.slots, key, lang));
  // The help of the row in focus, or of the reset line after the last row.
  std::optional<std::size_t> help_row;
  const bool help_follows_pointer = st.input_mode != InputMode::Keys && !st.options.touch_device;
  if (st.input_mode == InputMode::Keys) {
    help_row = st.selected_row;
  } else if (st.options.touch_device) {
    // A touch device always shows some help: that of the selected row, or of the first one if none
    // is selected.
    help_row = st.selected_row.value_or(0);
  } else if (st.hover.kind == HoverTarget::kRow) {
    help_row = st.hover.row;
  }
  const auto help_of = [&](std::size_t i) {
    return capitalize_first(i < n ? texts[i].help : tr(lang, "help_reset_page"));
  };
  // A row left over from a longer page may lie past the reset line; it gets no help instead of an
  // index out of range.
  const std::string help = help_row && *help_row <= n ? help_of(*help_row) : std::string();
  // Under the pointer the help must not size the list: a taller help would cut the hovered row
  // off the list's end, the row would lose the hover and empty the help, come back whole and be
  // hovered again, frame after frame while the pointer stands still. So the pointer's help block
  // holds the tallest help of the page's rows.
  float help_h = std::max(help_height(help, z.help, W), 3 * z.help);
  if (help_follows_pointer) {
    for (std::size_t i = 0; i <= n; ++i) help_h = std::max(help_h, help_height(help_of(i), z.help, W));
  }
  // The strip layouts keep 80 units under the help for key hints and the device line; the side
  // layout has neither there and keeps 24.
  const float B = side ? r.content.y1 - 24 - help_h - 30 : r.content.y1 - 80 - help_h - 28;
  const float top = fr.list_top;
  const float V = std::max(B - top, 1.0f);
  // The label column: wide enough for the widest phrase of any label, at most half the column.
  float label_col = side ? 0.36f * W : (W < 720 ? 0.42f * W : std::min(440.0f, 0.36f * W));
  for (const EntryTexts& t : texts) {
    const std::string label = fix_ellipsis(t.label);
    for (auto phrase : yvex_ui::wrap_lines_trimmed(label)) {
      label_col = std::max(label_col, measure_text(phrase, z.label, GuiFamily::Serif).width + 24);
    }
  }
  label_col = std::min(label_col, 0.5f * W);
  const float value_w = W - label_col;
  const SelectorStyle style = settings_row_style(layout.kind, z.label, W);
  std::vector<RowValue> values;
  std::vector<bool> stacked;
  std::vector<float> heights;
  const float half = z.base_row / 2;
  for (std::size_t i = 0; i < n; ++i) {
    values.push_back(settings_row_value(st, rows[i], lang));
    const RowValue& v = values.back();
    const bool options = v.kind == RowValue::Kind::Options;
    bool stack = false;
    if (side) {
      // In the side panel a row is stacked, label above value, when an option is too wide beside
      // the label: with 500 for the value, one wider than 315. It also has to pass the second
      // test, that the control stays within 120.
      stack = options && widest_option(v, 0.96f * z.label) > (value_w - 248) / 0.8f &&
              selector_row_height(v, style, value_w) <= 120;
    } else {
      // Elsewhere a row is stacked only for at most five options on one line, when the value
      // column cannot hold even the widest of them.
      stack = options && !v.options.empty() && v.options.size() <= 5 && style.one_line &&
              value_w < widest_option(v, 0.96f * z.label);
    }
    stacked.push_back(stack);
    // Stacked parts add up, while parts side by side take the higher of the two.
    const float h = stack ? fit_label(texts[i].label, z.label, W).box.height + selector_row_height(v, style, W) + z.margin
                          : std::max(fit_label(texts[i].label, z.label, label_col - 24).box.height,
                                     selector_row_height(v, style, value_w)) +
                                z.margin;
    // Heights go up in steps of half a base row. With a base of 70, a height of 71 becomes 105;
    // the 0.01 lets 70.2 pass as 70, so a rounding error does not cost half a row.
    heights.push_back(std::max(z.base_row, std::ceil(h / half - 0.01f) * half));
  }
  const std::vector<float> stops = settings_row_stops(heights, z.base_row);
  // Sent before the wheel, drag and jump inputs below, which move the offset within this geometry.
  send(out, st, MenuInput::of_geometry(stops, V));
  // Scrolling: the wheel over the list, a finger's drag and its fling, then the focus in view.
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 mouse = io.MousePos;
  const bool over_list = mouse.x >= fr.panel_left && mouse.x < r.screen.x1 && mouse.y >= top && mouse.y < B;
  if (over_list && io.MouseWheel != 0) send(out, st, MenuInput::of_tag(MenuInput::Tag::Wheel, io.MouseWheel * 50));
  if (widget_touch_mode()) {
    // Keeps the time step between 1/240 and 0.1 second, so neither a tiny nor a stalled frame
    // gives the fling a wild speed.
    const float dt = std::min(std::max(io.DeltaTime, 1.0f / 240), 0.1f);
    if (io.MouseDown[0] && over_list) {
      // A finger on the list stops a running fling at once, even before its movement counts as a
      // drag.
      send(out, st, MenuInput::of_tag(MenuInput::Tag::StopFling));
      if (drag_direction(*ImGui::GetCurrentContext()) == 2) {
        send(out, st, MenuInput::of_tag(MenuInput::Tag::Drag, io.MouseDelta.y, dt));
      }
    } else {
      // Sent in every frame without a finger on the list, so a finger that leaves the list while
      // dragging releases it too.
      send(out, st, MenuInput::of_tag(MenuInput::Tag::Release));
      send(out, st, MenuInput::of_tag(MenuInput::Tag::Tick, 0, dt));
    }
  }
  // Comes after the wheel and the drag, so the selection has the last word on the offset.
  send(out, st, MenuInput::of_tag(MenuInput::Tag::KeepSelectionVisible));
  // The list is shown from the row top nearest the offset.
  const float O = nearest_value(stops, st.scroll_offset);
  // Only rows that fit entirely are drawn, with half a point allowed for rounding. The last
  // setting ends at the reset line's stop, so it needs the 12 units between them as well.
  const auto whole = [&](std::size_t i) { return stops[i] >= O - 0.5f && stops[i + 1] <= O + V + 0.5f; };
  const float span0 = fr.panel_left + 6, span1 = r.screen.x1;
  p.PushClipRect(ImVec2(fr.panel_left, top), ImVec2(r.screen.x1, B), true);
  for (std::size_t i = 0; i < n; ++i) {
    if (!whole(i)) continue;
    const float y0 = top + stops[i] - O, y1 = y0 + heights[i];
    // The id comes from the setting's key, not from the row's place, so it does not depend on the
    // row's number or the scrolling.
    const AreaState a = row_area(ImHashStr(rows[i].data(), rows[i].size(), ImHashStr("row")), span0, y0, span1, y1);
    if (a.hovered) hover(st, HoverTarget::kRow, 0, i);
    const bool focused = st.input_mode == InputMode::Keys && st.selected_row == i;
    const bool lit = focused || (st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kRow, 0, i));
    paint_row_highlight(p, span0, y0, span1, y1, z.marker, focused, lit, a.held);
    const ThemeColour colour = lit ? kTextFocus : kTextNormal;
    float vx0 = L + label_col, vy0 = y0, vy1 = y1;
    // A stacked row gives the value the full width below the label; the others centre the label in
    // a column 24 units short of the value.
    if (stacked[i]) {
      const FittedLabel label = fit_label(texts[i].label, z.label, W);
      paint_text_outlined(p, label.text, L, y0 + z.margin / 2, label.size, GuiFamily::Serif, colour, lit, std::max(W, 10.0f));
      vx0 = L;
      vy0 = y0 + z.margin / 2 + label.box.height;
      vy1 = y1 - z.margin / 2;
    } else {
      const FittedLabel label = fit_label(texts[i].label, z.label, label_col - 24);
      paint_text_outlined(p, label.text, L, (y0 + y1 - label.box.height) / 2, label.size, GuiFamily::Serif, colour, lit,
                          std::max(label_col - 24, 10.0f));
    }
    if (values[i].kind == RowValue::Kind::Hidden) {
      const auto m = measure_text(values[i].value_text, style.value_text_size, GuiFamily::Serif, std::max(L + W - vx0, 10.0f));
      paint_text_shadowed(p, values[i].value_text, vx0, (vy0 + vy1 - m.height) / 2, style.value_text_size, GuiFamily::Serif,
                          lit ? kTextFocus : kTextNormal, std::max(L + W - vx0, 10.0f));
    }
    const SelectorAction act = selector_row(p, ImHashStr(rows[i].data(), rows[i].size(), ImHashStr("value")), vx0, vy0, L + W,
                                            vy1, values[i], lit, style);
    if (auto change = selector_value_change(act)) {
      // As in draw_menu_item, a change of the value goes before a click on its row.
      send(out, st, MenuInput::of_row_change(i, *change));
    } else if (a.clicked) {
      send(out, st, MenuInput::of_command(MenuInput::Command::ActivateRow, 0, i));
    }
  }
  if (whole(n)) {
    const float y0 = top + stops[n] - O, y1 = y0 + z.base_row;
    paint_rule(p, L, L + W, y0 - 8);
    const AreaState a = interact_area(ImHashStr("reset page"), span0, y0, span1, y1);
    if (a.hovered) hover(st, HoverTarget::kRow, 0, n);
    const bool focused = st.input_mode == InputMode::Keys && st.selected_row == n;
    const bool lit = focused || (st.input_mode == InputMode::Pointer && pending_is(st, HoverTarget::kRow, 0, n));
    paint_row_highlight(p, span0, y0, span1, y1, z.marker, focused, lit, a.held);
    const FittedLabel label = fit_label(tr(lang, st.reset_armed ? "reset_page_ask" : "reset_page"), z.label, W);
    // The armed reset shows the asking words in the alert colour, so the two states of the line
    // can be told apart before it is activated again.
    paint_text_outlined(p, label.text, L, (y0 + y1 - label.box.height) / 2, label.size, GuiFamily::Serif,
                        st.reset_armed ? kTextAlert : kTextDanger, lit, std::max(W, 10.0f));
    if (a.clicked) send(out, st, MenuInput::of_command(MenuInput::Command::ActivateRow, 0, n));
  }
  p.PopClipRect();
  // Page arrows in the margin right of the list.
  const float cx = (L + W + r.content.x1) / 2, aw = z.arrow, mid = (top + B) / 2;
  if (O > 0.5f) {
    paint_triangle(p, ImVec2(cx - aw, top + 12), ImVec2(cx + aw, top + 12), ImVec2(cx, top + 12 - aw));
    // The upper half of the margin beside the list goes back a page, not just the arrow; the lower
    // half does the same for going on.
    if (interact_area(item_id("settings page", 0), L + W, r.screen.y0, r.screen.x1, mid).clicked) {
      float to = 0;
      for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        // Takes the first row from which the present top row is no further than one view away.
        // With rows of 70, an offset of 280 and a view of 150, it goes to 140.
        if (O - stops[i] <= V) {
          to = stops[i];
          break;
        }
      }
      send(out, st, MenuInput::of_tag(MenuInput::Tag::JumpTo, to));
    }
  }
  // The first row at or below the shown top that does not fit. It is where the next page starts,
  // and its absence means the end is in view.
  std::optional<std::size_t> hidden;
  float shown_bottom = -1;
  for (std::size_t i = 0; i <= n; ++i) {
    if (whole(i)) {
      shown_bottom = top + (i < n ? stops[i] + heights[i] : stops[n + 1]) - O;
    } else if (!hidden && stops[i] >= O - 0.5f) {
      hidden = i;
    }
  }
  if (hidden) {
    // The arrow sits under the last row shown, or at the list's end when no row fits.
    const float y = (shown_bottom < 0 ? B : std::min(B, shown_bottom)) - 14;
    paint_triangle(p, ImVec2(cx - aw, y), ImVec2(cx + aw, y), ImVec2(cx, y + aw));
    if (interact_area(item_id("settings page", 1), L + W, mid, r.screen.x1, r.content.y1).clicked) {
      send(out, st, MenuInput::of_tag(MenuInput::Tag::JumpTo, stops[*hidden]));
    }
  }
  // Footer: the help line, then the key hints and the device and version line.
  paint_rule(p, L, L + W, B + 14);
  if (!help.empty()) paint_text_shadowed(p, help, L, B + 28, z.help, GuiFamily::Proportional, kTextNote, W);
  if (!side) {
    const float cs = fmax3(16, 11 * k);
    const auto hints = key_hints(lang, view.gamepad_name, layout.touch, HintMode::Settings);
    const HintExtent last = draw_glyph_hints(&p, L, r.content.y1 - 60, hints, cs, W);
    const std::string line = device_version_line(lang, view.gamepad_name, layout.touch);
    const float lw = measure_text(line, cs, GuiFamily::Proportional).width;
    // The device line joins the last line of hints if 24 units remain between them, and otherwise
    // goes a line lower.
    const float ly = last.last_width + 24 + lw <= W ? last.last_y + 2 : last.last_y + 1.7f * cs;
    paint_text(p, line, L + W - lw, ly, cs, GuiFamily::Proportional, kTextMuted);
  }
}

}  // namespace yvex
