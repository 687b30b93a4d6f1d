/*
 * Builds the pause card as plain values, pushes what changed into the UI models, and turns UI
 * callbacks back into menu actions. connect_card_callbacks wires the screen once, and its handlers
 * only append to a shared queue, so MenuState changes nowhere but inside update_card_page. That
 * call applies navigation, then the queued events, then the hover, and derives a CardView from the
 * state that results. The view is compared with the last one pushed, which CardPage keeps, and a
 * push happens only when they differ. Row numbers coming from the screen are positions in
 * menu_item_order, not item ids.
 */
#include "yvex_app/menuhost/card.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <yvex_ui/wrap.hpp>

#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/shell/crashlog.hpp"

namespace yvex {

// Maps a negative row to the largest 64-bit value, so that the single test index >= items.size()
// in apply_card_event rejects it as well. 3 stays 3, while -1 becomes 18446744073709551615.
std::uint64_t widen_index(std::int32_t index) {
  return index < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(index);
}

// Copies the texts into strings, so the CardView kept as last_pushed does not depend on the
// storage behind the hints.
HintTexts owned_hints(std::span<const KeyHint> hints) {
  HintTexts out;
  out.reserve(hints.size());
  for (const KeyHint& h : hints) out.emplace_back(h.glyph, std::string(h.word));
  return out;
}

namespace {

// The four-iterator form of std::equal treats lists of different length as unequal instead of
// reading past the shorter one.
bool rows_equal(std::span<const MenuItemRow> a, std::span<const MenuItemRow> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), card_row_equal);
}

// The handler holds its own copy of the queue handle, so the queue lives as long as the callback
// does. Nothing is applied here: the event waits until update_card_page takes it.
template <class... Args, class Make>
void queue_on(menu::Callback<Args...>& callback, const CardEventQueue& queue, Make make) {
  callback.set_handler([queue, make](Args... args) { queue->borrow()->push_back(make(args...)); });
}

menu::ModelHandle<std::string> text_model(const std::vector<std::string>& texts) {
  return std::make_shared<menu::ListModel<std::string>>(texts);
}

}  // namespace

// Decides whether update_card_page may skip the push. A new CardView field has to be added here
// too, or a change in that field alone would not reach the screen. A row whose value is NaN makes
// the views unequal, so the push runs again.
bool card_views_equal(const CardView& a, const CardView& b) {
  return card_row_equal(a.resume_row, b.resume_row) && card_row_equal(a.settings_row, b.settings_row) &&
         rows_equal(a.list_rows, b.list_rows) && rows_equal(a.run_rows, b.run_rows) &&
         rows_equal(a.card_rows, b.card_rows) && a.title == b.title && a.stage_text == b.stage_text &&
         a.quick_settings_title == b.quick_settings_title && a.help_text == b.help_text &&
         a.notice_lines == b.notice_lines && a.device_word == b.device_word && a.version_text == b.version_text &&
         a.device_line == b.device_line && a.confirm_question == b.confirm_question &&
         a.confirm_note == b.confirm_note && a.keep_text == b.keep_text && a.act_text == b.act_text &&
         hint_lists_equal(a.hints, b.hints) && a.focused_index == b.focused_index &&
         a.confirm_shown == b.confirm_shown && a.act_focused == b.act_focused && a.russian == b.russian &&
         a.keys_focus == b.keys_focus && a.pointer_focus == b.pointer_focus;
}

// The three row models are created once and given to the card. Later pushes change these same
// models in place, so they must not be replaced in CardPage without setting them on the card
// again.
CardPage connect_card_callbacks(RootHandle root, AdapterHandle adapter) {
  CardPage page;
  page.events = std::make_shared<SingleBorrow<std::vector<CardEvent>>>();
  page.list_rows = std::make_shared<menu::ListModel<menu::MenuEntry>>();
  page.run_rows = std::make_shared<menu::ListModel<menu::MenuEntry>>();
  page.card_rows = std::make_shared<menu::ListModel<menu::MenuEntry>>();
  menu::CardScreenState& card = root->card();
  card.list_rows.set(page.list_rows);
  card.exit_rows.set(page.run_rows);
  card.quick_rows.set(page.card_rows);
  const CardEventQueue& q = page.events;
  queue_on(card.activate, q, [](std::int32_t item) { return CardEvent{CardEvent::kActivate, 0, 0, widen_index(item), 0}; });
  // The signed step travels as raw bits in an unsigned field: -1 is stored as 0xFFFFFFFF, and
  // apply_card_event casts it back to -1.
  queue_on(card.step, q, [](std::int32_t item, std::int32_t step) {
    return CardEvent{CardEvent::kStep, 0, std::bit_cast<std::uint32_t>(step), widen_index(item), 0};
  });
  queue_on(card.choose, q, [](std::int32_t item, std::int32_t option) {
    return CardEvent{CardEvent::kChoose, 0, 0, widen_index(item), widen_index(option)};
  });
  // The position shares the amount field with the step, again as raw bits, so 0.5 travels as
  // 0x3F000000 and comes back without rounding.
  queue_on(card.slide, q, [](std::int32_t item, float position) {
    return CardEvent{CardEvent::kSlide, 0, std::bit_cast<std::uint32_t>(position), widen_index(item), 0};
  });
  queue_on(card.answer, q, [](bool act) { return CardEvent{CardEvent::kAnswer, act ? std::uint8_t{1} : std::uint8_t{0}, 0, 0, 0}; });
  // Moving the handle leaves the screen object where it is, so the callbacks set through card
  // above stay connected.
  page.root = std::move(root);
  page.window_adapter = std::move(adapter);
  return page;
}

// Compares the same eight fields that card_row_model_row reads. A field used there but not
// compared here could change without its row being pushed.
bool card_row_equal(const MenuItemRow& a, const MenuItemRow& b) {
  // An unordered value (NaN) never equals, so such a row is pushed again.
  return a.kind == b.kind && a.current == b.current && a.value == b.value && a.label == b.label &&
         a.caption == b.caption && a.options == b.options && a.value_text == b.value_text && a.unit_text == b.unit_text;
}

// The label goes out in two forms, as one joined text and as a model of separate lines. The line
// and option models are built anew on each call, so a row never shares them with the row it
// replaces.
menu::MenuEntry card_row_model_row(const MenuItemRow& row) {
  menu::MenuEntry e;
  e.caption = row.caption;
  e.label = yvex_ui::join_phrases(row.label);
  e.text = row.value_text;
  e.suffix = row.unit_text;
  std::vector<std::string> lines;
  for (auto piece : yvex_ui::wrap_lines_trimmed(row.label)) lines.emplace_back(piece);
  e.lines = text_model(lines);
  std::vector<std::string> options;
  options.reserve(row.options.size());
  for (const auto& o : row.options) options.push_back(yvex_ui::join_phrases(o));
  e.choices = text_model(options);
  e.fraction = row.value;
  // The item row kinds: 2 opens a page or the editor here, not the plain-text kind of a row.
  e.kind = static_cast<std::int32_t>(row.kind);
  e.selected = row.current;
  return e;
}

// With an unchanged count only the differing rows are set, so one change among six rows costs one
// set_row. With a different count the whole model is replaced. On the first push the old list is
// empty, so any rows at all take the second path.
void update_card_rows(menu::ListModel<menu::MenuEntry>& model, std::span<const MenuItemRow> old_rows,
                      std::span<const MenuItemRow> new_rows) {
  if (old_rows.size() == new_rows.size()) {
    for (std::size_t i = 0; i < new_rows.size(); ++i) {
      // old_rows comes from the last view and not from the model itself, so the index is also
      // checked against the model's own size.
      if (i < model.size() && !card_row_equal(old_rows[i], new_rows[i])) model.set_row(i, card_row_model_row(new_rows[i]));
    }
    return;
  }
  std::vector<menu::MenuEntry> rows;
  rows.reserve(new_rows.size());
  for (const auto& r : new_rows) rows.push_back(card_row_model_row(r));
  model.replace_all(std::move(rows));
}

// Splits each glyph text at its spaces and replaces the circled letters A and B by a plain letter
// with the flag set. "Ⓐ Esc" gives {"A", true} and {"Esc", false}. An empty text gives one empty
// piece, and two spaces in a row give an empty piece between them.
menu::ModelHandle<menu::HintEntry> hint_glyph_model(std::span<const std::pair<std::string, std::string>> hints) {
  std::vector<menu::HintEntry> entries;
  entries.reserve(hints.size());
  for (const auto& [glyph, word] : hints) {
    std::vector<menu::HintPiece> pieces;
    std::size_t start = 0;
    for (;;) {
      const std::size_t space = glyph.find(' ', start);
      const std::string piece = glyph.substr(start, space == std::string::npos ? std::string::npos : space - start);
      if (piece == "\u24B6") {
        pieces.push_back({"A", true});
      } else if (piece == "\u24B7") {
        pieces.push_back({"B", true});
      } else {
        pieces.push_back({piece, false});
      }
      if (space == std::string::npos) break;
      // After a trailing space, start equals the length of the text. substr still accepts that
      // position and returns an empty last piece.
      start = space + 1;
    }
    entries.push_back({word, std::make_shared<menu::ListModel<menu::HintPiece>>(std::move(pieces))});
  }
  return std::make_shared<menu::ListModel<menu::HintEntry>>(std::move(entries));
}

bool hint_lists_equal(std::span<const std::pair<std::string, std::string>> a,
                      std::span<const std::pair<std::string, std::string>> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The first three hints go to one line and the rest to the other: five split into 3 and 2. With
// three or fewer the second model is empty, and setting it still clears what an earlier, longer
// list left there.
void push_hint_lines(menu::Property<menu::ModelHandle<menu::HintEntry>>& first,
                     menu::Property<menu::ModelHandle<menu::HintEntry>>& rest, const HintTexts& hints) {
  const std::size_t split = std::min<std::size_t>(3, hints.size());
  const std::span<const std::pair<std::string, std::string>> all(hints);
  first.set(hint_glyph_model(all.first(split)));
  rest.set(hint_glyph_model(all.subspan(split)));
}

// Reads the state without changing it and touches no UI object, so it has to run after the inputs
// of the same call are applied.
CardView card_page_texts(const MenuView& view, const MenuState& state, LayoutKind kind, bool touch) {
  const UiLanguage lang = ui_language(state.store.slots);
  const std::vector<PortMenuItem> order = menu_item_order(state);
  CardView v;
  auto row = [&](PortMenuItem item) { return menu_item_row(item, view, state.store, lang); };
  const bool card_layout = state.options.card_layout;
  for (PortMenuItem item : order) {
    const auto id = static_cast<std::uint8_t>(item);
    // The layout decides which list is filled: ids 1 to 5 go to card_rows in the card layout,
    // otherwise ids 1 to 6 go to list_rows. Ids 7 and 8 go to run_rows in both. Within a list the
    // rows keep the order of menu_item_order.
    if (card_layout && id >= 1 && id <= 5) v.card_rows.push_back(row(item));
    if (!card_layout && id >= 1 && id <= 6) v.list_rows.push_back(row(item));
    if (id == 7 || id == 8) v.run_rows.push_back(row(item));
  }
  v.resume_row = row(PortMenuItem::Resume);
  v.settings_row = row(PortMenuItem::Settings);
  v.title = std::string(tr(lang, "paused_title"));
  v.stage_text = stage_line(lang, view.stage, kind != LayoutKind::SidePanels);
  v.quick_settings_title = std::string(tr(lang, "quick_settings"));
  v.help_text = capitalize_first(item_help(state, lang));
  v.notice_lines = nosave_notice(lang, view);
  // A named gamepad takes precedence over touch, and the keyboard word is used when there is
  // neither.
  if (view.gamepad_name) {
    v.device_word = *view.gamepad_name;
  } else {
    v.device_word = std::string(tr(lang, touch ? "device_touch" : "device_keyboard"));
  }
  const std::string_view version = short_version(kProgramVersion).substr(0, 5);
  // The span below points at this pair, so it needs a name and must live until tr_fill returns.
  const std::pair<std::string_view, std::string_view> pair{"version", version};
  v.version_text = tr_fill(lang, "version", std::span(&pair, 1));
  v.device_line = device_version_line(lang, view.gamepad_name, touch);
  const bool confirming = state.confirmation != ConfirmKind::None;
  // Without a question these texts stay empty. Any confirmation other than None and Retry takes
  // the quit texts.
  if (confirming) {
    const bool retry = state.confirmation == ConfirmKind::Retry;
    v.confirm_question = std::string(tr(lang, retry ? "retry_ask" : "quit_ask"));
    v.confirm_note = std::string(tr(lang, retry ? "retry_note" : "quit_note"));
    v.act_text = std::string(tr(lang, retry ? "retry_do" : "quit_do"));
  }
  v.keep_text = std::string(tr(lang, "keep_playing"));
  v.hints = owned_hints(key_hints(lang, view.gamepad_name, touch, confirming ? HintMode::Confirm : HintMode::Card));
  if (!confirming && state.input_mode == InputMode::Keys) {
    // Focus is reported as a position in order, the same numbering the screen uses for its events.
    // It keeps its default while a question is open, outside key mode, or when the focused item is
    // not in the list.
    auto it = std::find(order.begin(), order.end(), state.focused);
    const auto pos = it - order.begin();
    if (it != order.end() && pos <= std::numeric_limits<std::int32_t>::max()) v.focused_index = static_cast<std::int32_t>(pos);
  }
  v.confirm_shown = confirming ? 1 : 0;
  v.act_focused = state.act_answer;
  v.russian = lang == UiLanguage::Russian;
  v.keys_focus = state.input_mode == InputMode::Keys;
  v.pointer_focus = state.input_mode == InputMode::Pointer;
  return v;
}

// Works in logical pixels, that is surface pixels divided by the menu scale. g is the size of one
// game pixel on a 640-wide picture: a 1280-pixel game at menu scale 2 gives gw = 640 and g = 1.
// Fields a layout does not set keep the defaults of CardLayout.
menu::CardLayout card_screen_geometry(const MenuFrameGeometry& geo) {
  const MenuLayout& l = geo.layout;
  const auto [W, H, L, T, R, B, gx, gy, gw, gh] = logical_frame(geo);
  const float g = gw / 640.0f;
  menu::CardLayout c;
  c.bottom = H - B;
  c.game_height = gh;
  c.game_x = gx;
  c.game_right = gx + gw;
  c.game_y = gy;
  c.mode = static_cast<std::int32_t>(l.kind);
  switch (l.kind) {
    case LayoutKind::RightPanel:
      c.band_left = gx + gw + 6;
      c.band_right = W;
      c.top = T;
      // 88 is the 44 margin on both sides. With W = 1000, R = 0, gx = 0 and gw = 640 the panel
      // starts at 684, is 272 wide and ends at 956. The band runs on to W, under the right inset.
      c.panel_width = W - R - gx - gw - 88;
      c.panel_x = gx + gw + 44;
      break;
    case LayoutKind::Overlay: {
      // The card sits over the play field, its centre 7 game pixels left of the field's.
      const float w = std::fmin(384 * g - 48, 396);  // 396 when the first is NaN
      // 217 is the field's centre, 32 + 384 / 2 = 224, less the 7. With g = 1 and gx = 0, w is 336
      // and the card starts at 217 - 168 = 49. The 396 cap takes effect from g = 1.15625.
      const float cx = gx + 217 * g - w / 2;
      c.band_left = cx - 24;
      c.band_right = cx + w + 16;
      c.overlay_limit = gy + 360 * g;
      c.overlay_hints_y = gy + 336 * g + 12;
      c.playfield_height = 448 * g;
      c.playfield_width = 384 * g;
      c.playfield_x = gx + 32 * g;
      c.playfield_y = gy + 16 * g;
      c.overlay_list_height = 356 * g - 40;
      c.overlay_box_width = w + 120;
      c.overlay_box_x = cx - 64;
      c.overlay_top = gy + 16 * g + 40;
      c.top = gy + 80;
      c.panel_width = w;
      c.panel_x = cx;
      break;
    }
    case LayoutKind::SidePanels:
      c.band_left = L;
      c.band_right = gx - 6;
      c.right_band_left = gx + gw + 6;
      c.right_band_right = W;
      // The right panel keeps 20 on both sides, hence the 40. The left one starts at L + 20 and
      // ends at gx - 36.
      c.right_panel_width = W - R - gx - gw - 40;
      c.right_panel_x = gx + gw + 20;
      c.top = T;
      c.panel_width = gx - L - 56;
      c.panel_x = L + 20;
      break;
  }
  return c;
}

// The two touch options have different sources: the view says whether a touch layout is offered,
// the computed layout whether this is a touch device.
MenuOptions card_menu_options(const MenuView& view, const MenuState& state, const MenuLayout& layout) {
  MenuOptions o;
  o.speed = view.speed;
  o.touch_layout_offered = view.touch;
  o.touch_device = layout.touch;
  o.retry_quit_offered = view.retry_quit_offered;
  o.card_layout = layout.kind == LayoutKind::SidePanels;
  o.hitbox_mode = view.hitbox_mode;
  (void)state;
  return o;
}

namespace {

void apply_all(MenuState& state, PortMenuActions& out, MenuInput input) {
  auto actions = apply_menu_input(state, std::move(input));
  out.insert(out.end(), actions.begin(), actions.end());
}

// Turns one queued event into a menu input. Row numbers are resolved against items, the list
// update_card_page read before it applied any input.
void apply_card_event(MenuState& state, const std::vector<PortMenuItem>& items, const CardEvent& e,
                      PortMenuActions& out) {
  // An answer names no row, and its index is just 0, so it is handled before the row check.
  // Otherwise an empty item list would swallow it.
  if (e.tag == CardEvent::kAnswer) {
    apply_all(state, out, MenuInput::of_command(MenuInput::Command::Answer, e.answer & 1u));
    return;
  }
  if (e.tag > CardEvent::kAnswer || e.index >= items.size()) return;
  const PortMenuItem item = items[e.index];
  ValueChange change;
  switch (e.tag) {
    case CardEvent::kActivate:
      apply_all(state, out, MenuInput::of_command(MenuInput::Command::ActivateItem, static_cast<std::uint8_t>(item)));
      return;
    case CardEvent::kStep:
      change.tag = ValueChange::Step;
      change.step = std::bit_cast<std::int32_t>(e.amount);
      break;
    case CardEvent::kChoose:
      change.tag = ValueChange::Pick;
      change.index = e.option;
      break;
    default:
      change.tag = ValueChange::Slider;
      change.position = std::bit_cast<float>(e.amount);
      break;
  }
  apply_all(state, out, MenuInput::of_item_change(item, change));
}

// 0 stands for keys, 1 for the pointer, 2 for neither; keys win when both are set.
std::uint8_t focus_style_of(bool keys, bool pointer) { return keys ? 0 : pointer ? 1 : 2; }

void push_card_view(CardPage& page, const CardView& now) {
  static const CardView kEmpty{};
  // old refers into page.last_pushed, so the caller may store the new view only after this
  // function returns.
  const CardView& old = page.last_pushed ? *page.last_pushed : kEmpty;
  menu::CardScreenState& card = page.root->card();
  update_card_rows(*page.list_rows, old.list_rows, now.list_rows);
  update_card_rows(*page.run_rows, old.run_rows, now.run_rows);
  update_card_rows(*page.card_rows, old.card_rows, now.card_rows);
  // The test for a first push matters here: a row equal to the default one would compare as
  // unchanged against kEmpty and never be set.
  if (!page.last_pushed || !card_row_equal(old.resume_row, now.resume_row)) {
    menu::record_property_set(card.resume_row, card_row_model_row(now.resume_row));
  }
  if (!page.last_pushed || !card_row_equal(old.settings_row, now.settings_row)) {
    menu::record_property_set(card.settings_row, card_row_model_row(now.settings_row));
  }
  if (!page.last_pushed || old.notice_lines != now.notice_lines) {
    std::vector<std::string> lines;
    for (const auto& l : now.notice_lines) lines.push_back(yvex_ui::join_phrases(l));
    card.notice_lines.set(text_model(lines));
  }
  if (!page.last_pushed || !hint_lists_equal(old.hints, now.hints)) push_hint_lines(card.hints_first, card.hints_rest, now.hints);
  card.current_row.set(now.focused_index);
  card.confirming.set(static_cast<std::int32_t>(now.confirm_shown));
  card.act_focused.set(now.act_focused);
  card.title.set(now.title);
  card.stage_line.set(now.stage_text);
  card.quick_heading.set(now.quick_settings_title);
  card.help_text.set(yvex_ui::join_phrases(now.help_text));
  card.device_word.set(now.device_word);
  card.version_text.set(now.version_text);
  card.device_line.set(now.device_line);
  card.confirm_question.set(yvex_ui::join_phrases(now.confirm_question));
  card.confirm_note.set(yvex_ui::join_phrases(now.confirm_note));
  card.keep_text.set(now.keep_text);
  card.confirm_act.set(now.act_text);
}

}  // namespace

// The order of steps is the contract: options, item list, navigation, queued events, hover, and
// only then the view. The returned actions stand in the order in which their inputs were applied.
PortMenuActions update_card_page(CardPage& page, const MenuView& view, MenuState& state,
                                 const MenuFrameGeometry& geometry, std::vector<MenuNav> nav) {
  const MenuLayout& layout = geometry.layout;
  // menu_item_order takes nothing but the state, so whatever the new options change about the
  // order has to get in through this call first.
  find_menu_item(state, card_menu_options(view, state, layout));
  const std::vector<PortMenuItem> items = menu_item_order(state);
  PortMenuActions out = reduce_inputs(state, nav);

  std::vector<CardEvent> events;
  {
    // The borrow ends with this block, before any event is applied, so a callback firing later can
    // queue again. A moved-from vector is not guaranteed to be empty, hence the clear.
    auto queue = page.events->borrow();
    events = std::move(*queue);
    queue->clear();
  }
  for (const CardEvent& e : events) apply_card_event(state, items, e, out);

  menu::CardScreenState& card = page.root->card();
  const std::int32_t hovered_item = card.hovered_row.get();
  const std::int32_t hovered_answer = card.hovered_answer.get();
  // Checked after the events, so a question opened or closed by one of them already decides which
  // hover counts. An index of -1 means no hover and fails both tests.
  if (state.confirmation == ConfirmKind::None) {
    if (hovered_item >= 0 && static_cast<std::size_t>(hovered_item) < items.size()) {
      HoverTarget h;
      h.kind = HoverTarget::kItem;
      h.value = static_cast<std::uint8_t>(items[static_cast<std::size_t>(hovered_item)]);
      apply_all(state, out, MenuInput::of_hover(h));
    }
  } else if (hovered_answer == 0 || hovered_answer == 1) {
    HoverTarget h;
    h.kind = HoverTarget::kAnswer;
    h.value = static_cast<std::uint8_t>(hovered_answer);
    apply_all(state, out, MenuInput::of_hover(h));
  }
  // Sent on every call, also when no target was reported above.
  apply_all(state, out, MenuInput::of_tag(MenuInput::Tag::CommitHover));

  CardView now = card_page_texts(view, state, layout.kind, layout.touch);

  // Style, layout and window size are not part of CardView, so they are set before the early
  // return. After it, a resize with unchanged texts would be lost.
  menu::MenuStyle& style = page.root->style();
  style.large_metrics.set(layout.touch);
  style.wide_targets.set(layout.kind == LayoutKind::SidePanels);
  // With a window scale of 2 and a menu scale of 1.6 this gives 1.25.
  style.ui_scale.set(layout.window_scale / layout.menu_scale);
  style.russian_text.set(now.russian);
  const std::uint8_t focus = focus_style_of(now.keys_focus, now.pointer_focus);
  style.input_mode.set(focus);
  style.hide_focus.set(focus != 0);

  menu::record_property_set(card.layout, card_screen_geometry(geometry));
  sync_declarative_window(*page.root, *page.window_adapter, geometry.surface_width, geometry.surface_height,
                          layout.menu_scale);

  if (page.last_pushed && card_views_equal(*page.last_pushed, now)) return out;
  push_card_view(page, now);
  page.last_pushed = std::move(now);
  return out;
}

// Drops clicks and hover left from before, so the next update does not act on them. last_pushed
// stays, because the models still hold that view.
void reset_card_events(CardPage& page) {
  page.events->borrow()->clear();
  page.root->card().hovered_row.set(-1);
  page.root->card().hovered_answer.set(-1);
}

}  // namespace yvex
