/*
 * Brings replay files from outside into the save folder's replay directory and draws the pop-up
 * shown while files hover over the window. Each path is handled on its own: read, parsed as a
 * check, then written under a new name, with a failure noted and the loop moving on. The outcome
 * is gathered into one notice for the Replays tab.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <yvex/text.hpp>
#include <yvex_formats/replay.hpp>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/save_lock.hpp"

namespace yvex {

void import_replays(LauncherState& s, std::span<const std::filesystem::path> paths, UiLanguage language) {
  const auto folder = replay_folder(s.store);
  if (!folder) {
    s.replays_notice = {1, std::string(tr(language, "rp_no_save"))};
    return;
  }
  // The replay folder is the save folder's "replay": another running copy's folder takes none.
  if (auto refused = save_folder_refusal_notice(folder->parent_path(), language)) {
    s.replays_notice = {1, std::move(*refused)};
    return;
  }
  std::size_t count = 0;
  std::vector<std::string> failures;
  for (const auto& path : paths) {
    const std::string name = utf8_lossy(path.filename().native());
    const auto fail = [&](std::string_view why) {
      const std::pair<std::string_view, std::string_view> pairs[] = {{"file", name}, {"err", why}};
      failures.push_back(tr_fill(language, "rp_import_failed", pairs));
    };
    auto bytes = read_replay_bytes(path);
    if (!bytes) {
      fail(bytes.error());
      continue;
    }
    // Parsing serves as validation; what gets stored is the original bytes, not anything rebuilt
    // from the summary.
    auto parsed = yvex_formats::read_replay_summary(*bytes, std::nullopt);
    // A replay recorded in slow motion is stored like any other.
    if (!parsed && parsed.error().kind != yvex_formats::ReplayError::Kind::SlowMode) {
      fail(parsed.error().display());
      continue;
    }
    std::error_code ec;
    // Made when the first valid replay needs it, so a batch of unreadable files creates no folder.
    // An existing folder is not an error.
    std::filesystem::create_directories(*folder, ec);
    if (ec) {
      fail(fmt::format("{}: {}", folder->string(), ec.message()));
      continue;
    }
    auto written = write_new_replay(*folder, safe_replay_name(name), *bytes);
    if (!written) {
      fail(written.error());
      continue;
    }
    keep_modified_time(path, *written);
    ++count;
  }
  const std::string n = std::to_string(count);
  const std::pair<std::string_view, std::string_view> pairs[] = {{"n", n}};
  std::string summary = tr_fill(language, "rp_imported", pairs);
  // One failure is enough to turn the notice into kind 1: three files with one bad give a count of
  // 2 plus one failure line.
  if (failures.empty()) {
    s.replays_notice = {0, std::move(summary)};
  } else {
    for (const auto& f : failures) summary += "\n" + f;
    s.replays_notice = {1, std::move(summary)};
  }
  // Makes the tab read its list again, so the new files appear.
  s.replays_cached = false;
}

void drop_hint(const ScreenRect& screen, UiLanguage language) {
  // A pop-up frame in the foreground layer, centred on the window and sized to its label.
  ImGui::SetNextWindowPos(ImVec2((screen.x0 + screen.x1) / 2, (screen.y0 + screen.y1) / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::Begin("##launcher drop hint", nullptr, kFlags);
  const std::string_view text = tr(language, "rp_drop");
  const TextStyleSpec style = text_style(TextStyle::Heading);
  const PaintedText m = measure_text(text, style.size, style.family);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  // The colour is multiplied by its alpha before rounding: a channel of 1.0 at alpha 0.5 becomes
  // 128.
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  paint_text(*ImGui::GetWindowDrawList(), text, at.x, at.y, style.size, style.family,
             ThemeColour{byte(c.x * c.w), byte(c.y * c.w), byte(c.z * c.w), byte(c.w)});
  // Text painted straight into the draw list takes no layout space; the dummy item gives the
  // auto-sized window its extent.
  ImGui::Dummy(ImVec2(m.width, m.height));
  ImGui::End();
}

}  // namespace yvex
