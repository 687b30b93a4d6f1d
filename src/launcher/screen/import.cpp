#include <imgui.h>

#include <fmt/format.h>

#include <yvex/text.hpp>
#include <yvex_formats/replay.hpp>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"

namespace yvex {

void import_replays(LauncherState& s, std::span<const std::filesystem::path> paths, UiLanguage language) {
  const auto folder = replay_folder(s.store);
  if (!folder) {
    s.replays_notice = {1, std::string(tr(language, "rp_no_save"))};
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
    auto parsed = yvex_formats::read_replay_summary(*bytes, std::nullopt);
    // A replay recorded in slow motion is stored like any other.
    if (!parsed && parsed.error().kind != yvex_formats::ReplayError::Kind::SlowMode) {
      fail(parsed.error().display());
      continue;
    }
    std::error_code ec;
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
  if (failures.empty()) {
    s.replays_notice = {0, std::move(summary)};
  } else {
    for (const auto& f : failures) summary += "\n" + f;
    s.replays_notice = {1, std::move(summary)};
  }
  s.replays_cached = false;
}

void drop_hint(ImDrawList& painter, const ScreenRect& screen, UiLanguage language) {
  const std::string_view text = tr(language, "rp_drop");
  const auto style = text_style(TextStyle::Heading);
  const PaintedText m = measure_text(text, style.size, style.family);
  const float pad_x = 36, pad_y = 24;
  const float w = m.width + 2 * pad_x, h = m.height + 2 * pad_y;
  const float cx = (screen.x0 + screen.x1) / 2, cy = (screen.y0 + screen.y1) / 2;
  painter.AddRectFilled(ImVec2(screen.x0, screen.y0), ImVec2(screen.x1, screen.y1), theme_colour(palette::kBackdrop));
  painter.AddRectFilled(ImVec2(cx - w / 2, cy - h / 2), ImVec2(cx + w / 2, cy + h / 2), theme_colour(palette::kPanelFill));
  painter.AddRect(ImVec2(cx - w / 2, cy - h / 2), ImVec2(cx + w / 2, cy + h / 2), theme_colour(palette::kEdgeInner), 0, 0,
                  2 * pixel_size());
  paint_text_outlined(painter, text, cx - m.width / 2, cy - m.height / 2, style.size, style.family, palette::kTextFocus,
                      false);
}

}  // namespace yvex
