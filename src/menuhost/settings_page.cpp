/*
 * Carries the settings page between its UI properties and the menu state. UI callbacks only append
 * plain records to a shared queue; run_settings_page later turns the scroll offset, hover, keys
 * and those records into menu inputs, then writes the resulting state back to the page.
 * connect_page_callbacks comes first, since it creates the queue and the row model that later
 * steps dereference. Texts, tab titles and row labels are compared with copies kept in the host,
 * so unchanged ones are not set again. The reset row takes its label from the cached page texts,
 * so those should be in place before rows are built.
 */
#include "yvex_app/menuhost/settings_page.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <yvex/fatal.hpp>
#include <yvex_ui/wrap.hpp>

#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/settings/settings_store.hpp"

namespace yvex {
namespace {

// The handler holds its own copy of the queue handle, so the queue lives as long as the callback
// does. The borrow lasts for the whole push, and make runs inside it, so make must not touch the
// queue itself.
template <class... Args, class Make>
void queue_settings_event(menu::Callback<Args...>& callback, const SettingsEventQueue& queue, Make make) {
  callback.set_handler([queue, make](Args... args) { queue->borrow()->push_back(make(args...)); });
}

menu::ModelHandle<std::string> texts_model(std::vector<std::string> texts) {
  return std::make_shared<menu::ListModel<std::string>>(std::move(texts));
}

// Two null handles, or two handles to one model, are equal without reading rows; a null and a
// non-null handle differ, even when the list is empty.
bool models_equal(const menu::ModelHandle<std::string>& a, const menu::ModelHandle<std::string>& b) {
  if (a == b) return true;
  if (!a || !b || a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (a->row(i) != b->row(i)) return false;
  }
  return true;
}

// Rows compare by content: the value bit for bit, every text byte for byte, the lists element
// by element (the record's own comparison takes the lists by identity).
bool entries_equal(const menu::MenuEntry& a, const menu::MenuEntry& b) {
  // Comparing the fraction's bits lets an unchanged NaN count as equal, while 0.0 and -0.0 differ.
  // A field left out of this chain would not cause a row to be rewritten when it alone changes.
  return a.kind == b.kind && a.selected == b.selected && a.reset_line == b.reset_line &&
         std::bit_cast<std::uint32_t>(a.fraction) == std::bit_cast<std::uint32_t>(b.fraction) &&
         a.caption == b.caption && a.help == b.help && a.label == b.label && a.text == b.text && a.suffix == b.suffix &&
         a.plain_value == b.plain_value && models_equal(a.lines, b.lines) && models_equal(a.choices, b.choices);
}

// Turns a missing index, or one above 2147483647, into -1, which the page properties use for no
// row or no choice.
std::int32_t fit_index(std::optional<std::size_t> index) {
  if (!index || *index > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  return static_cast<std::int32_t>(*index);
}

std::uint8_t focus_style_of(InputMode mode) {
  switch (mode) {
    case InputMode::Keys: return 0;
    case InputMode::Pointer: return 1;
    case InputMode::Touch: return 2;
  }
  return 0;
}

// For inputs whose actions the caller does not want; the change to the state still stands.
void apply_dropping(MenuState& state, MenuInput input) { (void)apply_menu_input(state, std::move(input)); }

// Appends, so the actions keep the order in which the inputs were applied.
void apply_into(MenuState& state, PortMenuActions& out, MenuInput input) {
  auto actions = apply_menu_input(state, std::move(input));
  out.insert(out.end(), actions.begin(), actions.end());
}

// Undoes the packing done in connect_page_callbacks. The 32-bit value holds raw bits, so a step of
// -1 travels as 0xFFFFFFFF and comes back as -1, and a slider position returns as the same float.
MenuInput input_of(const SettingsEvent& e) {
  ValueChange change;
  switch (e.tag) {
    case SettingsEvent::kRowStepped:
      change.tag = ValueChange::Step;
      change.step = std::bit_cast<std::int32_t>(e.value);
      return MenuInput::of_row_change(e.first, change);
    case SettingsEvent::kChoicePicked:
      change.tag = ValueChange::Pick;
      change.index = e.second;
      return MenuInput::of_row_change(e.first, change);
    case SettingsEvent::kSliderMoved:
      change.tag = ValueChange::Slider;
      change.position = std::bit_cast<float>(e.value);
      return MenuInput::of_row_change(e.first, change);
    case SettingsEvent::kRowActivated:
      return MenuInput::of_command(MenuInput::Command::ActivateRow, 0, e.first);
    case SettingsEvent::kTabSelected:
      return MenuInput::of_command(MenuInput::Command::SelectTab, 0, e.first);
    // kBackPressed has no case of its own and lands here, as would a new tag added without one.
    default:
      return MenuInput::of_command(MenuInput::Command::Back);
  }
}

}  // namespace

SettingsPageHost connect_page_callbacks(RootHandle root, AdapterHandle adapter) {
  SettingsPageHost host;
  host.queue = std::make_shared<SingleBorrow<std::vector<SettingsEvent>>>();
  host.rows = std::make_shared<menu::ListModel<menu::MenuEntry>>();
  menu::SettingsScreenState& st = root->settings();
  // The page and the host share this one model, so refresh_row_model can edit rows in place
  // without setting the property again.
  st.row_entries.set(host.rows);
  const SettingsEventQueue& q = host.queue;
  queue_settings_event(st.activate, q, [](std::int32_t row) {
    return SettingsEvent{SettingsEvent::kRowActivated, 0, widen_index(row), 0};
  });
  queue_settings_event(st.back, q, [] { return SettingsEvent{SettingsEvent::kBackPressed, 0, 0, 0}; });
  queue_settings_event(st.choose, q, [](std::int32_t row, std::int32_t choice) {
    return SettingsEvent{SettingsEvent::kChoicePicked, 0, widen_index(row), widen_index(choice)};
  });
  queue_settings_event(st.slide, q, [](std::int32_t row, float position) {
    return SettingsEvent{SettingsEvent::kSliderMoved, std::bit_cast<std::uint32_t>(position), widen_index(row), 0};
  });
  queue_settings_event(st.step, q, [](std::int32_t row, std::int32_t step) {
    return SettingsEvent{SettingsEvent::kRowStepped, std::bit_cast<std::uint32_t>(step), widen_index(row), 0};
  });
  queue_settings_event(st.select_tab, q, [](std::int32_t tab) {
    return SettingsEvent{SettingsEvent::kTabSelected, 0, widen_index(tab), 0};
  });
  host.root = std::move(root);
  host.window = std::move(adapter);
  return host;
}

// Drops events still waiting, so the next run_settings_page does not replay them; a hovered row of
// -1 keeps it from sending a hover input.
void reset_page_events(menu::PortMenu& root, SingleBorrow<std::vector<SettingsEvent>>& queue, bool touch) {
  queue.borrow()->clear();
  root.settings().list_viewport_y.set(0);
  root.settings().hovered_row.set(-1);
  root.style().large_metrics.set(touch);
}

SettingsTexts settings_page_texts(UiLanguage lang, const std::optional<std::string>& gamepad, bool touch) {
  SettingsTexts t;
  t.heading = std::string(tr(lang, "settings_heading"));
  t.caption = std::string(tr(lang, "settings_caption"));
  t.paused_title = std::string(tr(lang, "paused_title"));
  // A gamepad wins over touch. With touch alone none of the three glyphs is assigned.
  if (gamepad) {
    t.back_glyph = "B", t.prev_tab_glyph = "LB", t.next_tab_glyph = "RB";
  } else if (!touch) {
    t.back_glyph = "X", t.prev_tab_glyph = "Q", t.next_tab_glyph = "E";
  }
  t.device_line = device_version_line(lang, gamepad, touch);
  t.reset_question = std::string(tr(lang, "reset_page_ask"));
  t.reset_label = std::string(tr(lang, "reset_page"));
  t.reset_help = capitalize_first(tr(lang, "help_reset_page"));
  t.hints = owned_hints(key_hints(lang, gamepad, touch, HintMode::Settings));
  return t;
}

// Returns whether anything was pushed. The first call always pushes, because nothing is cached
// yet.
bool update_settings_texts(SettingsPageHost& host, const SettingsTexts& t) {
  // A text added to SettingsTexts must join this comparison too, or a change in it alone would be
  // skipped.
  if (const auto& last = host.page_texts) {
    const bool same = last->heading == t.heading && last->caption == t.caption && last->paused_title == t.paused_title &&
                      last->back_glyph == t.back_glyph && last->prev_tab_glyph == t.prev_tab_glyph &&
                      last->next_tab_glyph == t.next_tab_glyph && last->device_line == t.device_line &&
                      last->reset_question == t.reset_question && last->reset_label == t.reset_label &&
                      last->reset_help == t.reset_help && hint_lists_equal(last->hints, t.hints);
    if (same) return false;
  }
  menu::SettingsScreenState& st = host.root->settings();
  st.heading.set(t.heading);
  st.caption.set(t.caption);
  st.paused_title.set(t.paused_title);
  st.back_glyph.set(t.back_glyph);
  st.prev_tab_glyph.set(t.prev_tab_glyph);
  st.next_tab_glyph.set(t.next_tab_glyph);
  st.device_line.set(t.device_line);
  // The screen gets the joined form, but the cache keeps the raw text, so the next comparison is
  // raw against raw.
  st.reset_question.set(yvex_ui::join_phrases(t.reset_question));
  push_hint_lines(st.hints_first, st.hints_rest, t.hints);
  host.page_texts = t;
  return true;
}

// Builds one row afresh from the store. The label goes out twice, joined into one string and as
// wrapped pieces; the kind (0 options, 1 number, 2 plain value) decides which value fields are
// filled.
menu::MenuEntry settings_row_entry(const SettingsStore& store, std::string_view key, UiLanguage language) {
  const EntryTexts texts = entry_texts(store.slots, key, language);
  menu::MenuEntry e;
  e.label = yvex_ui::join_phrases(texts.label);
  e.help = yvex_ui::join_phrases(capitalize_first(texts.help));
  std::vector<std::string> lines;
  for (auto piece : yvex_ui::wrap_lines_trimmed(texts.label)) lines.emplace_back(piece);
  e.lines = texts_model(std::move(lines));
  const SettingSlot& slot = find_slot(store, key);
  const RowValue value = row_value_text(language, slot);
  switch (value.kind) {
    case ValueChooser::Kind::Options: {
      e.kind = 0;
      e.selected = fit_index(value.current);
      std::vector<std::string> options;
      for (const auto& o : value.options) options.push_back(yvex_ui::join_phrases(o));
      e.choices = texts_model(std::move(options));
      break;
    }
    case ValueChooser::Kind::Number:
      e.kind = 1;
      e.fraction = value.position;
      e.text = value.value_text;
      e.suffix = value.unit_text;
      break;
    default:
      e.kind = 2;
      e.plain_value = setting_value_text(slot.current);
      break;
  }
  return e;
}

menu::MenuEntry reset_line_entry(const std::optional<SettingsTexts>& texts) {
  menu::MenuEntry e;
  if (texts) {
    e.label = yvex_ui::join_phrases(texts->reset_label);
    e.help = yvex_ui::join_phrases(texts->reset_help);
  }
  e.kind = 3;
  e.reset_line = true;
  return e;
}

// Edits the shared model in place, touching only rows that differ. With 2 rows in the model and 4
// new ones, rows 0 and 1 are compared and 2 and 3 appended; with 5 and 3, the last two are
// removed. The reset line always comes last, at index row_keys.size().
void refresh_row_model(SettingsPageHost& host, const SettingsStore& store, UiLanguage language) {
  std::vector<menu::MenuEntry> rows;
  rows.reserve(host.row_keys.size() + 1);
  for (auto key : host.row_keys) rows.push_back(settings_row_entry(store, key, language));
  rows.push_back(reset_line_entry(host.page_texts));
  menu::ListModel<menu::MenuEntry>& model = *host.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i >= model.size()) {
      model.append(std::move(rows[i]));
    } else if (!entries_equal(model.row(i), rows[i])) {
      model.set_row(i, std::move(rows[i]));
    }
  }
  while (model.size() > rows.size()) model.remove_last(1);
}

void update_settings_page(SettingsPageHost& host, std::size_t tab, const SettingsStore& store, UiLanguage language) {
  menu::PortMenu& root = *host.root;
  root.style().russian_text.set(language == UiLanguage::Russian);
  const std::vector<std::uint8_t> tabs = settings_page_tabs(store);
  // Clamps to the last tab: 7 with four tabs gives 3, and no tabs gives 0.
  const std::size_t shown = std::min(tab, tabs.empty() ? std::size_t{0} : tabs.size() - 1);
  host.shown_tab = shown;
  root.settings().current_tab.set(static_cast<std::int32_t>(std::min<std::size_t>(shown, INT32_MAX)));
  std::vector<std::string> titles;
  titles.reserve(tabs.size());
  for (auto page : tabs) titles.push_back(yvex_ui::join_phrases(group_title(language, page)));
  if (titles != host.tab_titles) {
    // texts_model takes its list by value, so the titles are copied here and can still be moved
    // into the cache below.
    root.settings().tabs.set(texts_model(titles));
    host.tab_titles = std::move(titles);
  }
  // With no tabs, shown is 0 and fails this test, leaving only the reset line. The keys are views,
  // so the strings behind them must outlive their use in later refreshes.
  host.row_keys = shown < tabs.size() ? page_row_indices(store, tabs[shown]) : std::vector<std::string_view>{};
  refresh_row_model(host, store, language);
  // One text per row: the label's wrapped pieces joined by line feeds.
  std::vector<std::string> phrases;
  phrases.reserve(host.row_keys.size());
  for (auto key : host.row_keys) {
    std::string text;
    for (auto piece : yvex_ui::wrap_lines_trimmed(entry_texts(store.slots, key, language).label)) {
      if (!text.empty()) text += '\n';
      text += piece;
    }
    phrases.push_back(std::move(text));
  }
  if (phrases != host.label_phrases) {
    root.settings().row_texts.set(texts_model(phrases));
    host.label_phrases = std::move(phrases);
  }
}

PortMenuActions run_settings_page(SettingsPageHost& host, MenuState& state, std::vector<MenuNav> nav,
                                  UiLanguage language) {
  menu::PortMenu& root = *host.root;
  menu::SettingsScreenState& st = root.settings();
  apply_dropping(state, MenuInput::of_tag(MenuInput::Tag::SetOffset, st.scroll_offset.get()));
  const std::int32_t hovered = st.hovered_row.get();
  if (hovered >= 0) {
    HoverTarget h;
    h.kind = HoverTarget::kRow;
    h.row = static_cast<std::size_t>(hovered);
    apply_dropping(state, MenuInput::of_hover(h));
  }
  // Sent even when no row is hovered; from here on the actions are kept for the caller.
  PortMenuActions out = apply_menu_input(state, MenuInput::of_tag(MenuInput::Tag::CommitHover));
  for (MenuNav key : nav) apply_into(state, out, MenuInput::of_key(key));
  std::vector<SettingsEvent> events;
  {
    // The borrow ends with this block, before any event is applied, so a callback fired meanwhile
    // can still queue its event for the next call. A moved-from vector has unspecified contents,
    // hence the clear.
    auto queue = host.queue->borrow();
    events = std::move(*queue);
    queue->clear();
  }
  for (const SettingsEvent& e : events) apply_into(state, out, input_of(e));
  // An input may have switched tabs, which needs new row keys before the rows are refreshed.
  if (state.tab != host.shown_tab) update_settings_page(host, state.tab, state.store, language);
  refresh_row_model(host, state.store, language);

  const std::int32_t selected = fit_index(state.selected_row);
  st.current_row.set(selected);
  st.reset_armed.set(state.reset_armed);
  const std::uint8_t focus = focus_style_of(state.input_mode);
  root.style().input_mode.set(focus);
  root.style().hide_focus.set(focus != 0);
  // Row whose help is shown: the selected one with keys, the selected one or row 0 on a touch
  // device, the hovered one with a pointer, otherwise -1. The touch test precedes the pointer
  // test, so a touch device ignores hover here.
  std::int32_t focus_row = -1;
  if (state.input_mode == InputMode::Keys) {
    focus_row = selected;
  } else if (state.options.touch_device) {
    focus_row = selected >= 0 ? selected : 0;
  } else if (state.input_mode == InputMode::Pointer && state.hover.kind == HoverTarget::kRow) {
    focus_row = fit_index(state.hover.row);
  }
  st.help_row.set(focus_row);
  const bool to_top = std::any_of(out.begin(), out.end(),
                                  [](const PortMenuAction& a) { return a.kind == PortMenuAction::kScrollToTop; });
  // The viewport position is the negated offset: an offset of 120 puts the list at -120.
  if (to_top) st.list_viewport_y.set(-state.scroll_offset);
  state.key_navigated = false;
  return out;
}

}  // namespace yvex
