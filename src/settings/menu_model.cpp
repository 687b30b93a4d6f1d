#include "yvex_app/settings/menu_model.hpp"

#include <algorithm>
#include <cmath>

namespace yvex {

std::vector<std::uint8_t> settings_page_tabs(const SettingsStore& store) {
  static constexpr std::uint8_t kOrder[] = {3, 2, 4, 7, 1, 0, 5, 6, 8, 9, 10};
  std::vector<std::uint8_t> out;
  for (std::uint8_t page : kOrder) {
    bool any = std::any_of(store.slots.begin(), store.slots.end(), [&](const SettingSlot& s) {
      return s.entry->flags.page == page && row_visible(store, s);
    });
    if (any) out.push_back(page);
  }
  return out;
}

std::vector<std::string_view> page_row_indices(const SettingsStore& store, std::uint8_t page) {
  std::vector<std::string_view> out;
  for (const auto& s : store.slots) {
    if (s.entry->flags.page == page && row_visible(store, s)) out.push_back(s.entry->key);
  }
  return out;
}

std::optional<std::pair<std::string_view, std::string>> row_text_item(const SettingsStore& store, std::string_view key) {
  const SettingSlot& slot = find_slot(store, key);
  std::string text = setting_value_text(slot.current);
  bool has_value = slot.current.tag == SettingValue::Tag::Bool || !text.empty();
  if (!has_value) return std::nullopt;
  return std::pair<std::string_view, std::string>{slot.entry->key, std::move(text)};
}

std::vector<std::pair<std::string_view, std::string>> visible_row_texts(const PortMenuModel& model) {
  std::vector<std::pair<std::string_view, std::string>> out;
  for (auto key : visible_rows(model.store)) {
    if (auto item = row_text_item(model.store, key)) out.push_back(std::move(*item));
  }
  return out;
}

float nearest_value(std::span<const float> values, float x) {
  if (values.size() < 2) return 0.0f;
  float best = values[0];
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    if (std::fabs(values[i] - x) < std::fabs(best - x)) best = values[i];
  }
  return best;
}

void activate_row(PortMenuModel& model, std::size_t index) {
  auto tabs = settings_page_tabs(model.store);
  std::vector<std::string_view> rows;
  if (model.tab < tabs.size()) rows = page_row_indices(model.store, tabs[model.tab]);
  model.selected_row = index;
  if (index == rows.size()) {
    if (!model.reset_prompt) {
      model.reset_prompt = true;
      return;
    }
    model.reset_prompt = false;
    for (auto key : rows) {
      SettingSlot& slot = find_slot(model.store, key);
      set_current_value(slot, parse_value_of_kind(slot.entry->kind.tag, slot.entry->default_text));
    }
  } else if (index < rows.size()) {
    model.reset_prompt = false;
    step_value(find_slot(model.store, rows[index]), 1, true);
  }
}

std::optional<PortMenuAction> page_action(PortMenuModel& model, PortMenuItem item, std::int32_t step) {
  switch (item) {
    case PortMenuItem::Hitboxes: {
      const std::int64_t mode = std::clamp<std::int64_t>(std::int64_t{model.hitbox_mode} + step, 0, 2);
      if (mode == model.hitbox_mode) return std::nullopt;
      PortMenuAction a;
      a.kind = PortMenuAction::kHitboxes;
      a.hitbox_mode = static_cast<std::uint8_t>(mode);
      return a;
    }
    case PortMenuItem::Volume: {
      auto rows = visible_rows(model.store);
      if (std::find(rows.begin(), rows.end(), "volume_master") != rows.end()) {
        step_value(find_slot(model.store, "volume_master"), step, false);
      }
      return std::nullopt;
    }
    case PortMenuItem::Speed: {
      if (!model.speed_offered || model.speed_options.empty()) return std::nullopt;
      auto it = std::find(model.speed_options.begin(), model.speed_options.end(), model.speed);
      const std::int64_t i = it == model.speed_options.end() ? 0 : it - model.speed_options.begin();
      const std::int64_t last = static_cast<std::int64_t>(model.speed_options.size()) - 1;
      const std::int64_t next = std::clamp<std::int64_t>(i + step, 0, last);
      if (next == i) return std::nullopt;
      PortMenuAction a;
      a.kind = PortMenuAction::kSpeed;
      a.speed = model.speed_options[static_cast<std::size_t>(next)];
      return a;
    }
    default: return std::nullopt;
  }
}

std::optional<PortMenuAction> page_key_action(PortMenuModel& model, PortMenuItem item) {
  model.focused = item;
  PortMenuAction a;
  switch (item) {
    case PortMenuItem::Resume: a.kind = PortMenuAction::kResume; return a;
    case PortMenuItem::Hitboxes:
      a.kind = PortMenuAction::kHitboxes;
      a.hitbox_mode = static_cast<std::uint8_t>((model.hitbox_mode + 1) % 3);
      return a;
    case PortMenuItem::Screenshot: a.kind = PortMenuAction::kScreenshot; return a;
    case PortMenuItem::TouchLayout: a.kind = PortMenuAction::kTouchLayout; return a;
    case PortMenuItem::Settings:
      model.settings_open = true;
      model.tab = 0;
      model.selected_row = 0;
      model.reset_prompt = false;
      model.scroll_offset = 0;
      model.scroll_speed = 0;
      model.scroll_into_view = true;
      return std::nullopt;
    case PortMenuItem::Retry:
    case PortMenuItem::Quit:
      model.confirmation = item == PortMenuItem::Retry ? 0 : 1;
      model.confirm_second = false;
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::vector<PortMenuItem> concat3(std::span<const PortMenuItem> a, std::span<const PortMenuItem> b,
                                  std::span<const PortMenuItem> c) {
  std::vector<PortMenuItem> out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

}  // namespace yvex
