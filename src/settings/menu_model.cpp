/*
 * Holds the behaviour of the pause menu and its settings pages as a reducer: apply_menu_input
 * takes a MenuState and one MenuInput, changes the state and returns the actions left to the
 * caller. handle_input sorts inputs by tag, and keys then go to the settings, the pause items or
 * an open confirmation, depending on what is showing. Tabs and rows come from a per-thread cache
 * of the visible settings, and a tab or row number is a position in those lists. Value edits made
 * through the reducer report whether a shown text moved, which becomes a single kSettingsChanged
 * at the end.
 */
#include "yvex_app/settings/menu_model.hpp"

#include <array>

#include <algorithm>
#include <cmath>

#include <yvex/fatal.hpp>

namespace yvex {

// Checks the range before the cast, so a byte from outside cannot become a MenuNav without a name.
// The test relies on NextTab being the last enumerator.
std::optional<MenuNav> menu_nav_of(std::uint8_t byte) {
  if (byte > static_cast<std::uint8_t>(MenuNav::NextTab)) return std::nullopt;
  return static_cast<MenuNav>(byte);
}

// Compares only the field that the kind uses: row for kRow, value for the other kinds. Leftover
// fields are ignored, so two kNothing targets are equal whatever they hold. CommitHover depends on
// this to report a real change only.
bool HoverTarget::operator==(const HoverTarget& other) const {
  if (kind == kNothing && other.kind == kNothing) return true;
  if (kind != other.kind) return false;
  return kind == kRow ? row == other.row : value == other.value;
}

MenuInput MenuInput::of_key(MenuNav key) {
  MenuInput in;
  in.tag = Tag::Key;
  in.key = key;
  return in;
}

// Which argument counts depends on the command: ActivateItem and Answer read item, ActivateRow and
// SelectTab read index, and Back reads neither.
MenuInput MenuInput::of_command(Command command, std::uint8_t item, std::size_t index) {
  MenuInput in;
  in.tag = Tag::Command;
  in.command = command;
  in.item = item;
  in.index = index;
  return in;
}

// The item is stored as a byte, and change_input checks it against kPortMenuItemCount before
// casting it back.
MenuInput MenuInput::of_item_change(PortMenuItem item, ValueChange change) {
  MenuInput in;
  in.tag = Tag::Change;
  in.target = kTargetItem;
  in.item = static_cast<std::uint8_t>(item);
  in.change = change;
  return in;
}

// The row is a position among the visible rows of the current tab, not an index into the store's
// slots.
MenuInput MenuInput::of_row_change(std::size_t row, ValueChange change) {
  MenuInput in;
  in.tag = Tag::Change;
  in.target = kTargetRow;
  in.index = row;
  in.change = change;
  return in;
}

// The meaning of amount follows the tag: a distance for Wheel and Drag, an absolute offset for
// SetOffset and JumpTo. Tick uses only seconds.
MenuInput MenuInput::of_tag(Tag tag, float amount, float seconds) {
  MenuInput in;
  in.tag = tag;
  in.amount = amount;
  in.seconds = seconds;
  return in;
}

MenuInput MenuInput::of_hover(HoverTarget hover) {
  MenuInput in;
  in.tag = Tag::Hover;
  in.hover = hover;
  return in;
}

// The viewport height travels in amount, so the finite check in scroll_input covers it. The stops
// themselves are not checked there.
MenuInput MenuInput::of_geometry(std::vector<float> stops, float viewport_height) {
  MenuInput in;
  in.tag = Tag::SetGeometry;
  in.stops = std::move(stops);
  in.amount = viewport_height;
  return in;
}

// The developer switch and the row mode both decide which rows are visible, so they are set before
// anything asks for the rows. A store that arrives with developer rows switched on starts with
// them hidden here.
MenuState new_menu_state(SettingsStore store, bool touch_controls) {
  MenuState s;
  s.store = std::move(store);
  s.store.show_developer = false;
  s.store.row_mode = touch_controls ? 1 : 0;
  s.input_mode = touch_controls ? InputMode::Touch : InputMode::Keys;
  s.selected_row = 0;
  return s;
}

namespace {

// The offered items in display order, without a heap list: every key on the pause page reads it.
struct ItemOrder {
  // The array has one place per item, which is enough because offered_items names no item twice.
  // span points into this object, so the ItemOrder must be kept in a variable for as long as the
  // span is used.
  std::array<PortMenuItem, kPortMenuItemCount> items{};
  std::size_t count = 0;
  std::span<const PortMenuItem> span() const { return {items.data(), count}; }
};

// Both layouts hold the same nine items in a different order, and the same filters apply to both.
// Without speed, touch layout and retry/quit, the list layout leaves Resume, Hitboxes, Volume,
// Screenshot and Settings. Resume is never filtered out, so the result is never empty and Resume
// can always take the focus.
ItemOrder offered_items(const MenuOptions& o) {
  using I = PortMenuItem;
  static constexpr I kList[] = {I::Resume, I::Hitboxes, I::Volume, I::Speed, I::Screenshot,
                                I::TouchLayout, I::Settings, I::Retry, I::Quit};
  static constexpr I kCard[] = {I::Resume, I::Settings, I::Retry, I::Quit, I::Volume,
                                I::Hitboxes, I::Speed, I::Screenshot, I::TouchLayout};
  ItemOrder out;
  for (I item : o.card_layout ? std::span<const I>(kCard) : std::span<const I>(kList)) {
    if (item == I::Speed && !o.speed) continue;
    if (item == I::TouchLayout && !o.touch_layout_offered) continue;
    if ((item == I::Retry || item == I::Quit) && !o.retry_quit_offered) continue;
    out.items[out.count++] = item;
  }
  return out;
}

}  // namespace

std::vector<PortMenuItem> menu_item_order(const MenuState& state) {
  const ItemOrder order = offered_items(state.options);
  return {order.span().begin(), order.span().end()};
}

// New options can withdraw the focused item, for example Speed once no speed is set. The focus
// then goes to Resume, so that a key press does not act on an item that is no longer offered.
void find_menu_item(MenuState& state, const MenuOptions& options) {
  state.options = options;
  const ItemOrder order = offered_items(state.options);
  if (std::find(order.span().begin(), order.span().end(), state.focused) == order.span().end()) {
    state.focused = PortMenuItem::Resume;
  }
}

namespace {

// Which rows show depends on the table's flags, the developer switch and the row mode alone: the
// pages and their rows are worked out once for each of those and kept (per thread).
struct PageRows {
  // These five fields are the cache key. The first and last entry and the slot count stand for the
  // whole table, so copies of a store share one result, and a changed value alone does not rebuild
  // it.
  const SettingEntry* first = nullptr;
  const SettingEntry* last = nullptr;
  std::size_t count = 0;
  bool show_developer = false;
  std::uint8_t row_mode = 0;
  // Holds page numbers in display order, and MenuState::tab is an index into this list. The arrays
  // below are indexed by page number, so a tab has to go through tabs first.
  std::vector<std::uint8_t> tabs;
  std::array<std::vector<std::string_view>, 32> rows;
  std::array<std::vector<std::size_t>, 32> row_slots;  // the slot of each of `rows`
};

// The reference leads to thread-local storage that is overwritten when a store with another key is
// passed in on the same thread. It must not be kept across such a call.
const PageRows& page_rows(const SettingsStore& store) {
  thread_local PageRows cache;
  thread_local bool filled = false;
  const SettingEntry* first = store.slots.empty() ? nullptr : store.slots.front().entry;
  const SettingEntry* last = store.slots.empty() ? nullptr : store.slots.back().entry;
  if (filled && cache.first == first && cache.last == last && cache.count == store.slots.size() &&
      cache.show_developer == store.show_developer && cache.row_mode == store.row_mode) {
    return cache;
  }
  // Starting from a fresh object empties the lists of the previous key. The loop below only
  // appends, so old rows would otherwise remain.
  cache = PageRows{first, last, store.slots.size(), store.show_developer, store.row_mode, {}, {}, {}};
  for (std::size_t i = 0; i < store.slots.size(); ++i) {
    const SettingSlot& s = store.slots[i];
    // A page number of 32 or more would index past the arrays, so such a row is left out
    // altogether.
    if (!row_visible(store, s) || s.entry->flags.page >= cache.rows.size()) continue;
    cache.rows[s.entry->flags.page].push_back(s.entry->key);
    cache.row_slots[s.entry->flags.page].push_back(i);
  }
  // The order of the tabs on screen. A page without visible rows gets no tab, and a page above 10
  // gets none either, although its rows can still be read through page_row_indices.
  static constexpr std::uint8_t kOrder[] = {3, 2, 4, 7, 1, 0, 5, 6, 8, 9, 10};
  for (std::uint8_t page : kOrder) {
    if (!cache.rows[page].empty()) cache.tabs.push_back(page);
  }
  filled = true;
  return cache;
}

}  // namespace

std::vector<std::uint8_t> settings_page_tabs(const SettingsStore& store) { return page_rows(store).tabs; }

// Takes a page number, not a tab position, and gives an empty list for a number past the arrays.
std::vector<std::string_view> page_row_indices(const SettingsStore& store, std::uint8_t page) {
  const PageRows& p = page_rows(store);
  return page < p.rows.size() ? p.rows[page] : std::vector<std::string_view>{};
}

namespace {
// The slots of the current tab's rows, without copying the rows (none when the tab is past the list).
std::span<const std::size_t> current_tab_slots(const MenuState& state) {
  const PageRows& p = page_rows(state.store);
  if (state.tab >= p.tabs.size()) return {};
  return p.row_slots[p.tabs[state.tab]];
}
std::size_t current_tab_row_count(const MenuState& state) { return current_tab_slots(state).size(); }
}  // namespace

std::vector<std::string_view> current_tab_rows(const MenuState& state) {
  const PageRows& p = page_rows(state.store);
  if (state.tab >= p.tabs.size()) return {};
  return p.rows[p.tabs[state.tab]];
}

namespace {
// The text a row shows for a value; none for an empty one (an on/off value always shows).
std::optional<std::string> shown_value_text(const SettingValue& value) {
  std::string text = setting_value_text(value);
  if (value.tag != SettingValue::Tag::Bool && text.empty()) return std::nullopt;
  return text;
}

std::optional<std::pair<std::string_view, std::string>> slot_text_item(const SettingSlot& slot) {
  auto text = shown_value_text(slot.current);
  if (!text) return std::nullopt;
  return std::pair<std::string_view, std::string>{slot.entry->key, std::move(*text)};
}
}  // namespace

// Visibility is not looked at, so a hidden row gives its text as well, unlike in
// visible_row_texts.
std::optional<std::pair<std::string_view, std::string>> row_text_item(const SettingsStore& store, std::string_view key) {
  return slot_text_item(find_slot(store, key));
}

namespace {

// Whether a row would show another value text (or none instead of one) after going from `a` to
// `b`. Values of one kind show the same text exactly when they are equal, so only values of two
// kinds are formatted.
bool value_text_differs(const SettingValue& a, const SettingValue& b) {
  if (a.tag == b.tag) return !(a == b);
  return shown_value_text(a) != shown_value_text(b);
}

// Runs `edit` on one slot; true when the slot is a shown row and its value text moved. Only the
// touched slot is compared, its old value kept in a buffer that keeps its storage between calls.
template <class Edit>
bool edit_slot(const SettingsStore& store, SettingSlot& slot, Edit edit) {
  // One buffer serves all calls with the same edit type on a thread, so an edit must not start
  // another edit_slot of its own type: that would overwrite the old value before it is compared.
  thread_local SettingValue before;
  before = slot.current;
  edit(slot);
  // A hidden slot is still edited, but the result is false, as nothing on screen has changed.
  return row_visible(store, slot) && value_text_differs(before, slot.current);
}

bool step_slot(const SettingsStore& store, SettingSlot& slot, std::int32_t step, bool wrap) {
  return edit_slot(store, slot, [&](SettingSlot& s) { step_value(s, step, wrap); });
}

// The reset line's second press and a row's press; true when a shown value text moved.
bool activate_tab_row(MenuState& state, std::size_t index) {
  const std::span<const std::size_t> rows = current_tab_slots(state);
  state.selected_row = index;
  if (index == rows.size()) {
    if (!state.reset_armed) {
      state.reset_armed = true;
      return false;
    }
    state.reset_armed = false;
    bool moved = false;
    // Resets only the rows visible on this tab; hidden settings of the same page keep their
    // values. The |= evaluates its right side each time, so an early change does not stop the
    // remaining rows from being reset.
    for (std::size_t i : rows) {
      SettingSlot& slot = state.store.slots[i];
      moved |= edit_slot(state.store, slot, [](SettingSlot& s) {
        set_current_value(s, parse_value_of_kind(s.entry->kind.tag, s.entry->default_text));
      });
    }
    return moved;
  }
  if (index < rows.size()) {
    state.reset_armed = false;
    // A press steps with wrapping on, so that one button can reach all the choices. The arrow keys
    // pass false instead.
    return step_slot(state.store, state.store.slots[rows[index]], 1, true);
  }
  return false;
}

}  // namespace

// Follows the order of the slots in the store and covers all pages, not the order of the tabs or
// only the current one.
std::vector<std::pair<std::string_view, std::string>> visible_row_texts(const MenuState& state) {
  std::vector<std::pair<std::string_view, std::string>> out;
  for (const SettingSlot& slot : state.store.slots) {
    if (!row_visible(state.store, slot)) continue;
    if (auto item = slot_text_item(slot)) out.push_back(std::move(*item));
  }
  return out;
}

// The last value is the end of the content and not the start of a row, so it is never chosen. For
// 0, 40, 80, 120 an x of 70 gives 80, and so does 110. A tie keeps the earlier value, so 20 gives
// 0.
float nearest_value(std::span<const float> values, float x) {
  if (values.size() < 2) return 0.0f;
  float best = values[0];
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    if (std::fabs(values[i] - x) < std::fabs(best - x)) best = values[i];
  }
  return best;
}

// Finds the first stop from which the rest of the content fits the viewport. For stops 0, 40, 80,
// 120 a height of 50 gives 80, since 120 - 40 is too much and 120 - 80 fits, and a height of 200
// gives 0. The stops must ascend. If not even the last row fits, its start is the limit.
float largest_scroll_offset(std::span<const float> stops, float viewport_height) {
  if (stops.size() < 2) return 0;
  const float end = stops.back();
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    if (end - stops[i] <= viewport_height) return stops[i];
  }
  return stops[stops.size() - 2];
}

// The flag for a moved value text is dropped here, so a direct caller gets no kSettingsChanged for
// the edit.
void activate_row(MenuState& state, std::size_t index) { (void)activate_tab_row(state, index); }

namespace {

PortMenuAction hitbox_action(std::int64_t mode) {
  PortMenuAction a = PortMenuAction::of(PortMenuAction::kHitboxes);
  // Clamps before narrowing to a byte, as -1 would otherwise turn into 255.
  a.hitbox_mode = static_cast<std::uint8_t>(std::clamp<std::int64_t>(mode, 0, 2));
  return a;
}

PortMenuAction speed_action(SpeedOption speed) {
  PortMenuAction a = PortMenuAction::of(PortMenuAction::kSpeed);
  a.speed = speed;
  return a;
}

// A speed that is not among the choices counts as position 0, so one step to the right from it
// leads to the second choice.
std::size_t current_speed_index(const MenuOptions& o) {
  if (!o.speed) return 0;
  auto it = std::find(o.speed_choices.begin(), o.speed_choices.end(), *o.speed);
  return it == o.speed_choices.end() ? 0 : static_cast<std::size_t>(it - o.speed_choices.begin());
}

// The shown slot of a key, if there is one.
SettingSlot* visible_slot(SettingsStore& store, std::string_view key) {
  for (SettingSlot& slot : store.slots) {
    if (slot.entry->key == key && row_visible(store, slot)) return &slot;
  }
  return nullptr;
}

// A turn of a pause-card item; `moved` is set when a shown value text moved.
std::optional<PortMenuAction> turn_item(MenuState& state, PortMenuItem item, std::int32_t step, bool& moved) {
  const auto& o = state.options;
  switch (item) {
    case PortMenuItem::Hitboxes: {
      const std::int64_t mode = std::clamp<std::int64_t>(std::int64_t{o.hitbox_mode} + step, 0, 2);
      // No action at the end of the range: from mode 2 a step to the right is clamped back to 2,
      // and repeating the current mode would tell the caller nothing new.
      if (mode == o.hitbox_mode) return std::nullopt;
      return hitbox_action(mode);
    }
    case PortMenuItem::Volume: {
      SettingSlot* slot = visible_slot(state.store, "volume_master");
      if (slot) moved |= step_slot(state.store, *slot, step, false);
      return std::nullopt;
    }
    case PortMenuItem::Speed: {
      if (!o.speed || o.speed_choices.empty()) return std::nullopt;
      const auto i = static_cast<std::int64_t>(current_speed_index(o));
      const std::int64_t last = static_cast<std::int64_t>(o.speed_choices.size()) - 1;
      const std::int64_t next = std::clamp<std::int64_t>(i + step, 0, last);
      if (next == i) return std::nullopt;
      return speed_action(o.speed_choices[static_cast<std::size_t>(next)]);
    }
    default: return std::nullopt;
  }
}

}  // namespace

// A Volume step changes the store but returns no action, and the moved flag is dropped, so the
// caller has to look for the changed value itself.
std::optional<PortMenuAction> page_action(MenuState& state, PortMenuItem item, std::int32_t step) {
  bool moved = false;
  return turn_item(state, item, step, moved);
}

namespace {

// Also disarms the reset line, so an armed reset cannot carry over to another tab.
// apply_menu_input turns the request flag into one kScrollToTop action.
void reset_scroll(MenuState& s) {
  s.reset_armed = false;
  s.scroll_offset = 0;
  s.fling_velocity = 0;
  s.scroll_reset_requested = true;
}

void close_settings(MenuState& s) {
  s.settings_open = false;
  s.focused = PortMenuItem::Settings;
  s.reset_armed = false;
}

// The confirmation closes; `act` answers it, else the asking item takes the focus back.
std::optional<PortMenuAction> answer_confirmation(MenuState& s, bool act) {
  const ConfirmKind kind = s.confirmation;
  s.confirmation = ConfirmKind::None;
  s.act_answer = false;
  if (act) return PortMenuAction::of(kind == ConfirmKind::Quit ? PortMenuAction::kQuitToTitle : PortMenuAction::kRetry);
  s.focused = kind == ConfirmKind::Quit ? PortMenuItem::Quit : PortMenuItem::Retry;
  return std::nullopt;
}

}  // namespace

std::optional<PortMenuAction> page_key_action(MenuState& state, PortMenuItem item) {
  state.focused = item;
  switch (item) {
    case PortMenuItem::Resume: return PortMenuAction::of(PortMenuAction::kResume);
    // Confirm cycles through 0, 1, 2 and back to 0, where Left and Right stop at the ends.
    case PortMenuItem::Hitboxes: return hitbox_action((state.options.hitbox_mode + 1) % 3);
    case PortMenuItem::Screenshot: return PortMenuAction::of(PortMenuAction::kScreenshot);
    case PortMenuItem::TouchLayout: return PortMenuAction::of(PortMenuAction::kTouchLayout);
    case PortMenuItem::Settings:
      state.settings_open = true;
      state.tab = 0;
      state.selected_row = 0;
      reset_scroll(state);
      return std::nullopt;
    case PortMenuItem::Retry:
    case PortMenuItem::Quit:
      state.confirmation = item == PortMenuItem::Retry ? ConfirmKind::Retry : ConfirmKind::Quit;
      // The confirmation starts on the answer that keeps the run. Pressing Confirm twice by
      // accident therefore opens it and closes it again without ending anything.
      state.act_answer = false;
      return std::nullopt;
    default: return std::nullopt;
  }
}

namespace {

// The upper limit is kept at 0 or more because std::clamp needs its bounds in order. Wheel, Drag
// and SetOffset do not clamp, so their offset may lie outside the content until
// KeepSelectionVisible brings it back.
void clamp_scroll(MenuState& s) {
  if (s.row_stops.size() < 2) {
    s.scroll_offset = 0;
    return;
  }
  const float top = largest_scroll_offset(s.row_stops, s.viewport_height);
  s.scroll_offset = std::clamp(s.scroll_offset, 0.0f, std::max(top, 0.0f));
}

float nearest_stop(const MenuState& s) { return nearest_value(s.row_stops, s.scroll_offset); }

// An empty selected_row means that the focus is on the tab strip. Up from row 0 goes there, Down
// returns to row 0, and Left and Right change the tab there but the value on a row.
std::optional<PortMenuAction> settings_key(MenuState& s, MenuNav key, bool& moved) {
  const PageRows& pages = page_rows(s.store);
  const std::vector<std::uint8_t>& tabs = pages.tabs;
  // Without tabs only Back has an effect, so the page can still be left. The wrap further down
  // also needs at least one tab, as tabs.size() - 1 would underflow.
  if (tabs.empty()) {
    if (key == MenuNav::Back) close_settings(s);
    return std::nullopt;
  }
  std::span<const std::size_t> rows;
  if (s.tab < tabs.size()) rows = pages.row_slots[tabs[s.tab]];
  const std::size_t count = rows.size();
  // Handled before the reset is disarmed below, because the second press on the reset line must
  // still find it armed.
  if (key == MenuNav::Confirm) {
    if (s.selected_row) moved |= activate_tab_row(s, *s.selected_row);
    return std::nullopt;
  }
  s.reset_armed = false;
  switch (key) {
    case MenuNav::Up:
      if (!s.selected_row) break;
      if (*s.selected_row == 0) {
        s.selected_row.reset();
        reset_scroll(s);
      } else {
        *s.selected_row -= 1;
      }
      break;
    // The limit is count and not count - 1, since the reset line follows the rows: with five rows,
    // Down goes from 4 to 5 and stays there.
    case MenuNav::Down: s.selected_row = s.selected_row ? std::min(*s.selected_row + 1, count) : 0; break;
    case MenuNav::Left:
    case MenuNav::Right: {
      const std::int32_t step = key == MenuNav::Left ? -1 : 1;
      if (s.selected_row) {
        if (*s.selected_row < count) {
          moved |= step_slot(s.store, s.store.slots[rows[*s.selected_row]], step, false);
        }
      } else if (step < 0 && s.tab > 0) {
        s.tab -= 1;
        reset_scroll(s);
      } else if (step > 0 && s.tab + 1 < tabs.size()) {
        s.tab += 1;
        reset_scroll(s);
      }
      break;
    }
    case MenuNav::Back: close_settings(s); break;
    case MenuNav::PrevTab:
    case MenuNav::NextTab:
      // These keys wrap around, unlike Left and Right on the tab strip. With three tabs, NextTab
      // goes from 2 to 0 and PrevTab from 0 to 2.
      if (key == MenuNav::PrevTab) {
        s.tab = s.tab == 0 ? tabs.size() - 1 : s.tab - 1;
      } else {
        s.tab = s.tab + 1 >= tabs.size() ? 0 : s.tab + 1;
      }
      // A focus on the rows moves to the first row of the new tab, while a focus on the tab strip
      // stays there.
      if (s.selected_row) s.selected_row = 0;
      reset_scroll(s);
      break;
    case MenuNav::Confirm: break;
  }
  return std::nullopt;
}

std::optional<PortMenuAction> pause_key(MenuState& s, MenuNav key, bool& moved) {
  const ItemOrder order = offered_items(s.options);
  const std::span<const PortMenuItem> items = order.span();
  const auto it = std::find(items.begin(), items.end(), s.focused);
  // A focused item that is not offered counts as the first one. Up and Down stop at the ends of
  // the list and do not wrap.
  const std::size_t i = it == items.end() ? 0 : static_cast<std::size_t>(it - items.begin());
  switch (key) {
    case MenuNav::Up:
      if (!items.empty()) s.focused = items[i == 0 ? 0 : i - 1];
      return std::nullopt;
    case MenuNav::Down:
      if (!items.empty()) s.focused = items[std::min(i + 1, items.size() - 1)];
      return std::nullopt;
    case MenuNav::Left: return turn_item(s, s.focused, -1, moved);
    case MenuNav::Right: return turn_item(s, s.focused, 1, moved);
    case MenuNav::Confirm: return page_key_action(s, s.focused);
    case MenuNav::Back: return PortMenuAction::of(PortMenuAction::kResume);
    default: return std::nullopt;
  }
}

std::optional<PortMenuAction> confirm_key(MenuState& s, MenuNav key) {
  switch (key) {
    case MenuNav::Up:
    // There are just two answers, so both directions do the same thing.
    case MenuNav::Down: s.act_answer = !s.act_answer; return std::nullopt;
    case MenuNav::Confirm: return answer_confirmation(s, s.act_answer);
    case MenuNav::Back: return answer_confirmation(s, false);
    default: return std::nullopt;
  }
}

std::optional<PortMenuAction> key_input(MenuState& s, MenuNav key, bool& moved) {
  s.key_navigated = true;
  // When keys take over from pointer or touch, the committed hover target becomes the selection,
  // so the keyboard continues where the pointer was. Confirm, Back and the tab keys then act at
  // once, on that new selection.
  if (s.input_mode != InputMode::Keys) {
    s.input_mode = InputMode::Keys;
    const HoverTarget& h = s.hover;
    if (h.kind == HoverTarget::kAnswer && s.confirmation != ConfirmKind::None) {
      s.act_answer = h.value != 0;
    } else if (h.kind == HoverTarget::kRow && s.settings_open) {
      s.selected_row = h.row;
    } else if (h.kind == HoverTarget::kItem && !s.settings_open && s.confirmation == ConfirmKind::None &&
               h.value < kPortMenuItemCount) {
      s.focused = static_cast<PortMenuItem>(h.value);
    }
    // The first arrow after pointer use only shows the focus.
    if (key == MenuNav::Up || key == MenuNav::Down || key == MenuNav::Left || key == MenuNav::Right) return std::nullopt;
  }
  if (s.settings_open) return settings_key(s, key, moved);
  if (s.confirmation == ConfirmKind::None) return pause_key(s, key, moved);
  return confirm_key(s, key);
}

std::optional<PortMenuAction> command_input(MenuState& s, const MenuInput& in, bool& moved) {
  using C = MenuInput::Command;
  switch (in.command) {
    case C::ActivateItem:
      if (s.confirmation != ConfirmKind::None || in.item >= kPortMenuItemCount) return std::nullopt;
      return page_key_action(s, static_cast<PortMenuItem>(in.item));
    case C::ActivateRow:
      if (s.settings_open) moved |= activate_tab_row(s, in.index);
      return std::nullopt;
    case C::Answer:
      if (s.confirmation == ConfirmKind::None) return std::nullopt;
      // Only the lowest bit of item is read: 1 acts and 0 keeps playing.
      return answer_confirmation(s, (in.item & 1) != 0);
    case C::SelectTab:
      if (!s.settings_open) return std::nullopt;
      // The index is not checked here. Until the next input clamps it, a tab past the list simply
      // has no rows.
      s.tab = in.index;
      if (s.selected_row) s.selected_row = 0;
      reset_scroll(s);
      return std::nullopt;
    case C::Back:
      // With neither settings nor a confirmation open this command does nothing, whereas the Back
      // key resumes the game.
      if (s.settings_open) {
        close_settings(s);
      } else if (s.confirmation != ConfirmKind::None) {
        answer_confirmation(s, false);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<PortMenuAction> item_change(MenuState& s, PortMenuItem item, const ValueChange& c, bool& moved) {
  s.focused = item;
  const auto& o = s.options;
  switch (item) {
    case PortMenuItem::Speed: {
      if (o.speed_choices.empty()) return std::nullopt;
      if (c.tag == ValueChange::Pick) {
        if (c.index >= o.speed_choices.size()) return std::nullopt;
        return speed_action(o.speed_choices[c.index]);
      }
      if (c.tag == ValueChange::Step) {
        // The position is held between 0 and the last choice. Unlike turn_item, this returns an
        // action at the end too: with three choices, a step up from 2 gives 3, is cut to 2 and
        // reports that speed again.
        const std::int64_t j = std::max<std::int64_t>(static_cast<std::int64_t>(current_speed_index(o)) + c.step, 0);
        const auto last = static_cast<std::int64_t>(o.speed_choices.size()) - 1;
        return speed_action(o.speed_choices[static_cast<std::size_t>(std::min(j, last))]);
      }
      return std::nullopt;
    }
    case PortMenuItem::Volume:
      moved |= edit_slot(s.store, find_slot(s.store, "volume_master"),
                         [&](SettingSlot& v) { set_value_from_ui(v, c, {}); });
      return std::nullopt;
    case PortMenuItem::Hitboxes:
      // The minimum is taken while the index is still unsigned, because a huge value could turn
      // negative in the cast.
      if (c.tag == ValueChange::Pick) return hitbox_action(static_cast<std::int64_t>(std::min<std::uint64_t>(c.index, 2)));
      if (c.tag == ValueChange::Step) return hitbox_action(std::max<std::int64_t>(std::int64_t{o.hitbox_mode} + c.step, 0));
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<PortMenuAction> change_input(MenuState& s, const MenuInput& in, bool& moved) {
  if (in.target == MenuInput::kTargetRow) {
    if (!s.settings_open) return std::nullopt;
    s.selected_row = in.index;
    s.reset_armed = false;
    const std::span<const std::size_t> rows = current_tab_slots(s);
    // An index equal to the row count is the reset line: it gets selected but has no value to
    // change.
    if (in.index < rows.size()) {
      moved |= edit_slot(s.store, s.store.slots[rows[in.index]],
                         [&](SettingSlot& v) { set_value_from_ui(v, in.change, {}); });
    }
    return std::nullopt;
  }
  if (s.confirmation != ConfirmKind::None || in.item >= kPortMenuItemCount) return std::nullopt;
  return item_change(s, static_cast<PortMenuItem>(in.item), in.change, moved);
}

void keep_selection_visible(MenuState& s) {
  // Acts only after keys have been used, so scrolling with a pointer alone is not pulled back to
  // the selected row. A row needs its own stop and the next one, which gives its bottom edge.
  if (s.key_navigated && s.selected_row && *s.selected_row + 1 < s.row_stops.size()) {
    const float top = s.row_stops[*s.selected_row], bottom = s.row_stops[*s.selected_row + 1];
    if (s.scroll_offset > top) {
      s.scroll_offset = top;
    } else if (bottom > s.scroll_offset + s.viewport_height) {
      // Looks for the smallest stop that shows the bottom of the row, so the list moves no further
      // than needed. With stops 0, 40, 80, 120, 160 and a height of 100, going to row 3 from
      // offset 0 picks 80, as 160 - 80 fits and 160 - 40 does not.
      float offset = top;
      for (std::size_t i = 0; i + 1 < s.row_stops.size(); ++i) {
        if (bottom - s.row_stops[i] <= s.viewport_height) {
          offset = s.row_stops[i];
          break;
        }
      }
      s.scroll_offset = offset;
    }
  }
  clamp_scroll(s);
}

std::optional<PortMenuAction> scroll_input(MenuState& s, MenuInput& in) {
  using T = MenuInput::Tag;
  // Lengths and times come from pointer events and clocks: a non-finite one moves nothing.
  if (!std::isfinite(in.amount) || !std::isfinite(in.seconds)) return std::nullopt;
  switch (in.tag) {
    case T::SetGeometry:
      s.row_stops = std::move(in.stops);
      s.viewport_height = in.amount;
      break;
    case T::Wheel: s.scroll_offset -= in.amount; break;
    case T::StopFling: s.fling_velocity = 0; break;
    // The speed blends 70% of the old value with 30% of the new, so one uneven event counts
    // little. Its sign is that of the offset: from rest, a drag of -30 in 0.1 seconds gives -0.3 *
    // -30 / 0.1 = 90.
    case T::Drag:
      s.fling_velocity = 0;
      s.dragging = true;
      s.scroll_offset -= in.amount;
      // A drag within one instant has no speed to add.
      if (in.seconds > 0) s.drag_velocity = 0.7f * s.drag_velocity - 0.3f * in.amount / in.seconds;
      break;
    case T::Release:
      if (!s.dragging) break;
      s.dragging = false;
      // A fast release becomes a fling of at most 3000 either way, and a slower one settles on the
      // nearest row start.
      if (std::fabs(s.drag_velocity) > 200) {
        s.fling_velocity = std::clamp(s.drag_velocity, -3000.0f, 3000.0f);
      } else {
        s.scroll_offset = nearest_stop(s);
      }
      s.drag_velocity = 0;
      break;
    case T::Tick:
      if (s.fling_velocity == 0) break;
      s.scroll_offset += s.fling_velocity * in.seconds;
      // The speed shrinks with time: 1000 after a tick of 0.016 seconds becomes 904. The limit of
      // 0.9 keeps the factor positive, as a tick of 0.5 seconds would otherwise give 1 - 3 = -2
      // and reverse the fling.
      s.fling_velocity *= 1 - std::min(6 * in.seconds, 0.9f);
      if (std::fabs(s.fling_velocity) < 200) {
        s.fling_velocity = 0;
        s.scroll_offset = nearest_stop(s);
      }
      break;
    case T::KeepSelectionVisible: keep_selection_visible(s); break;
    case T::SetOffset: s.scroll_offset = in.amount; break;
    // Also ends a running fling, which SetOffset lets continue from the new offset.
    case T::JumpTo:
      s.scroll_offset = in.amount;
      s.fling_velocity = 0;
      break;
    default: break;
  }
  return std::nullopt;
}

// `moved` is set when the input moved a shown row's value text.
std::optional<PortMenuAction> handle_input(MenuState& s, MenuInput& in, PortMenuActions& out, bool& moved) {
  using T = MenuInput::Tag;
  switch (in.tag) {
    case T::Key: return key_input(s, in.key, moved);
    case T::Command: return command_input(s, in, moved);
    case T::Change: return change_input(s, in, moved);
    case T::SetInputMode: s.input_mode = in.touch ? InputMode::Touch : InputMode::Pointer; return std::nullopt;
    // Hover is collected first and committed later, so several Hover inputs before one CommitHover
    // end in a single change and the last one wins. Without a new Hover, the next commit clears
    // the target.
    case T::Hover:
      if (s.input_mode != InputMode::Touch) s.pending_hover = in.hover;
      return std::nullopt;
    case T::CommitHover:
      if (!(s.hover == s.pending_hover)) out.push_back(PortMenuAction::of(PortMenuAction::kHoverChanged));
      s.hover = s.pending_hover;
      s.pending_hover = HoverTarget{};
      return std::nullopt;
    default: return scroll_input(s, in);
  }
}

}  // namespace

PortMenuActions apply_menu_input(MenuState& state, MenuInput input) {
  PortMenuActions out;
  // The visible rows may have become fewer since the last input, so tab and row are brought into
  // range first. The tab comes before the row, because the row limit depends on it. A row equal to
  // the count is kept, as that is the reset line.
  if (state.settings_open) {
    const std::size_t tabs = page_rows(state.store).tabs.size();
    state.tab = std::min(state.tab, tabs == 0 ? 0 : tabs - 1);
    if (state.selected_row) state.selected_row = std::min(*state.selected_row, current_tab_row_count(state));
  }
  // Nothing in the reducer changes which rows show, so a moved value text can only be one of the
  // slots the input touched: each edit compares its own slot.
  bool moved = false;
  // The input's own action goes to the front of the list, and kScrollToTop and kSettingsChanged
  // follow last, in that order.
  if (auto action = handle_input(state, input, out, moved)) out.insert(out.begin(), *action);
  if (state.scroll_reset_requested) {
    state.scroll_reset_requested = false;
    out.push_back(PortMenuAction::of(PortMenuAction::kScrollToTop));
  }
  if (moved) out.push_back(PortMenuAction::of(PortMenuAction::kSettingsChanged));
  return out;
}

// Joins the three lists in the order given and keeps duplicates. Any of them may be empty.
std::vector<PortMenuItem> concat3(std::span<const PortMenuItem> a, std::span<const PortMenuItem> b,
                                  std::span<const PortMenuItem> c) {
  std::vector<PortMenuItem> out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

}  // namespace yvex
