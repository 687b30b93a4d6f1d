#include "yvex_app/launcher/notices.hpp"

#include <imgui.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <thread>

#include "yvex/file.hpp"
#include "yvex/log.hpp"
#include "yvex/text.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/theme/theme.hpp"

extern char** environ;

namespace yvex {

namespace {

constexpr std::string_view kLauncherTarget = "yvex::launcher";
constexpr ThemeColour kNoticeNote{236, 192, 195, 255};   // developer and cheats notes
constexpr ThemeColour kNoticeMuted{154, 147, 166, 255};  // the shipped-folder note
constexpr ThemeColour kNoticeError = palette::kTextDanger;
constexpr ThemeColour kNoticeBorder{202, 120, 128, 255};
constexpr ThemeColour kNoticeFill{44, 24, 27, 230};
constexpr float kNoticeMargin = 6;
constexpr float kNoticeButton = 34;

class XdgOpener final : public Opener {
 public:
  Result<void, std::string> open(const std::string& target) override {
    char program[] = "xdg-open";
    std::string arg = target;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) return err(std::error_code(rc, std::generic_category()).message());
    try {
      std::thread([pid, target] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
          if (errno != EINTR) return;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
          YVEX_LOG(Warn, kLauncherTarget, "{}: {}", target, fmt::format("xdg-open exited with status {}", WEXITSTATUS(status)));
      }).detach();
    } catch (const std::system_error&) {
    }
    return {};
  }
};

class GuiClipboard final : public Clipboard {
 public:
  void set_text(const std::string& text) override { ImGui::SetClipboardText(text.c_str()); }
};

Opener& state_opener(LauncherState& s) { return s.opener != nullptr ? *s.opener : system_opener(); }
Clipboard& state_clipboard(LauncherState& s) { return s.clipboard != nullptr ? *s.clipboard : gui_clipboard(); }

bool setting_differs_from_default(const SettingSlot& slot) {
  const SettingValue def = parse_value_of_kind(slot.entry->kind.tag, slot.entry->default_text);
  const SettingValue& v = slot.current;
  if (v.tag != def.tag) return true;
  switch (v.tag) {
    case SettingValue::Tag::Bool: return v.on != def.on;
    case SettingValue::Tag::Int: return v.number != def.number;
    default: return v.text != def.text;  // Text, and Choice and Path as their texts
  }
}

// A text band of the notices column, wrapped to the width.
void notice_line(LayoutRegion& region, float x, float width, std::string_view text, ThemeColour colour) {
  note_text(region, x, width, text, 14, colour);
}

bool notice_button(LauncherState& s, LayoutRegion& region, float x, float width, std::string_view key,
                   std::string_view text) {
  const ScreenRect band = region.claim(kNoticeButton);
  const FocusTarget target{FocusTarget::Kind::Action, key, 0};
  const FocusRowResponse r = focus_row_button(s, region, band.y0, band.y1, target);
  if (region.painter)
    target_label(*region.painter, {x, band.y0, x + width, band.y1}, text, 15, GuiFamily::Proportional,
                 palette::kTextNormal, is_focused(s, target));
  return r.activated;
}

// Contents drawn into the second channel, the frame under them once their height is known.
template <class Body>
void framed_group(LayoutRegion& region, Body&& body) {
  ImDrawList* painter = region.painter;
  const float top = region.y;
  if (painter) painter->ChannelsSplit(2);
  if (painter) painter->ChannelsSetCurrent(1);
  const float left = region.left, right = region.right;
  region.left += kNoticeMargin;
  region.right -= kNoticeMargin;
  region.space(kNoticeMargin);
  body();
  region.space(kNoticeMargin);
  region.left = left;
  region.right = right;
  if (painter) {
    painter->ChannelsSetCurrent(0);
    painter->AddRectFilled({left, top}, {right, region.y}, theme_colour(kNoticeFill), 4);
    painter->AddRect({left, top}, {right, region.y}, theme_colour(kNoticeBorder), 4, 0, 1);
    painter->ChannelsMerge();
  }
  region.space(6);
}

std::optional<AppAction> update_card(LauncherState& s, UiLanguage lang, LayoutRegion& region, const ReleaseInfo& release,
                                     const std::optional<UpdateProgress>& stage) {
  std::optional<AppAction> request;
  framed_group(region, [&] {
    const float x = region.left, w = region.width();
    notice_line(region, x, w, fill_placeholder(tr(lang, "update_available"), "version", release.version),
                palette::kTextFocus);
    using Stage = UpdateProgress::Stage;
    const Stage shown = stage ? stage->stage : Stage::Failed;
    if (stage && shown == Stage::Downloading) {
      std::string text = fill_placeholder(tr(lang, "update_downloading"), "version", release.version);
      text = fill_placeholder(text, "progress", update_progress_text(stage->fraction));
      notice_line(region, x, w, text, palette::kTextNormal);
      if (notice_button(s, region, x, w, "update_cancel", tr(lang, "update_cancel")) && s.self_update)
        s.self_update->second->store(true);
    } else if (stage && shown == Stage::Verifying) {
      notice_line(region, x, w, tr(lang, "update_verifying"), palette::kTextNormal);
    } else if (stage && shown == Stage::Installing) {
      notice_line(region, x, w, tr(lang, "update_installing"), palette::kTextNormal);
      request = AppAction{AppAction::Kind::Quit};
    } else {
      if (notice_button(s, region, x, w, "update_notes", tr(lang, "update_notes")))
        open_network_address(state_opener(s), release.page_url);
      if (s.update.installed_by_installer && release.asset_name && release.sums_url &&
          notice_button(s, region, x, w, "update_install", tr(lang, "update_install")))
        start_self_update(s, release);
      if (notice_button(s, region, x, w, "update_download", tr(lang, "update_download")))
        open_network_address(state_opener(s), release.download_url);
    }
    if (stage)
      if (auto line = update_failure_line(lang, *stage)) notice_line(region, x, w, *line, kNoticeError);
  });
  return request;
}

void last_error_notice(LauncherState& s, UiLanguage lang, LayoutRegion& region) {
  bool dismissed = false;
  const std::string& report = *s.last_error;
  const auto& folder = s.store.dirs.config_dir;
  framed_group(region, [&] {
    const float x = region.left, w = region.width();
    notice_line(region, x, w, tr(lang, "last_failed"), kNoticeBorder);
    notice_line(region, x, w, last_error_summary(report), palette::kTextNormal);
    if (folder) notice_line(region, x, w, (*folder / kLastErrorName).string(), palette::kTextMuted);
    if (notice_button(s, region, x, w, "copy_report", tr(lang, "copy_report"))) state_clipboard(s).set_text(report);
    if (folder && notice_button(s, region, x, w, "open_folder", tr(lang, "open_folder")))
      open_with_system(state_opener(s), folder->string());
    if (notice_button(s, region, x, w, "dismiss", tr(lang, "dismiss"))) dismissed = true;
  });
  if (dismissed) {
    if (folder) remove_last_error_file(*folder);
    s.last_error.reset();
  }
}

}  // namespace

Opener& system_opener() {
  static XdgOpener opener;
  return opener;
}

Clipboard& gui_clipboard() {
  static GuiClipboard clipboard;
  return clipboard;
}

void open_with_system(Opener& opener, const std::string& target) {
  auto opened = opener.open(target);
  if (!opened) YVEX_LOG(Warn, kLauncherTarget, "{}: {}", target, opened.error());
}

void open_network_address(Opener& opener, const std::string& address) {
  if (!address.starts_with("https://")) {
    YVEX_LOG(Warn, kLauncherTarget, "{}: {}", address, "not an https:// address; not opened");
    return;
  }
  open_with_system(opener, address);
}

std::optional<std::string> read_last_error_report(const std::optional<std::filesystem::path>& config_dir) {
  if (!config_dir) return std::nullopt;
  auto bytes = read_regular_file(*config_dir / kLastErrorName, kLastErrorCap);
  if (!bytes) return std::nullopt;
  std::string text(bytes.value().begin(), bytes.value().end());
  if (!is_valid_utf8(text) || trim_unicode(text).empty()) return std::nullopt;
  return text;
}

std::string last_error_summary(std::string_view report) {
  const std::size_t blank = report.find("\n\n");
  if (blank == std::string_view::npos) return std::string(trim_unicode(report));
  const std::string_view after = report.substr(blank + 2);
  const std::size_t colon = after.find(":\n");
  if (colon == std::string_view::npos) return std::string(trim_unicode(report));
  std::string_view tail = after.substr(colon + 2);
  const std::size_t end = std::min(tail.find("\nbacktrace:\n"), tail.find("\nlast warnings:\n"));
  if (end != std::string_view::npos) tail = tail.substr(0, end);
  return std::string(trim_unicode(tail));
}

void remove_last_error_file(const std::filesystem::path& config_dir) {
  std::error_code ignored;
  std::filesystem::remove(config_dir / kLastErrorName, ignored);
}

std::vector<std::string> setting_label_list(std::span<const SettingSlot> slots, UiLanguage language) {
  std::vector<std::string> out;
  for (const SettingSlot& slot : slots) {
    if (slot.entry == nullptr || !slot.entry->flags.developer || !setting_differs_from_default(slot)) continue;
    const std::string id = fmt::format("entry.{}.label", slot.entry->key);
    out.emplace_back(tr_lookup(language, id, slot.entry->label));
  }
  return out;
}

std::string update_progress_text(std::optional<float> fraction) {
  if (!fraction) return {};
  // std::nearbyint rounds a half to the even neighbour in the default rounding mode.
  const double percent = std::nearbyint(static_cast<double>(*fraction) * 100.0);
  return fmt::format("{}%", static_cast<int>(percent));
}

std::optional<std::string> update_failure_line(UiLanguage lang, const UpdateProgress& progress) {
  using Stage = UpdateProgress::Stage;
  using Kind = SelfUpdateError::Kind;
  if (progress.stage == Stage::UserCancelled) return std::string(tr(lang, "update_cancelled"));
  if (progress.stage != Stage::Failed) return std::nullopt;
  switch (progress.error.kind) {
    case Kind::Network: return fill_placeholder(tr(lang, "update_fail_network"), "err", progress.error.detail);
    case Kind::Sums: return std::string(tr(lang, "update_fail_sums"));
    case Kind::Hash: return std::string(tr(lang, "update_fail_hash"));
    case Kind::Install: break;
  }
  return fill_placeholder(tr(lang, "update_fail_install"), "err", progress.error.detail);
}

void start_self_update(LauncherState& s, const ReleaseInfo& release) {
  auto progress = std::make_shared<UpdateProgressRecord>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  SelfUpdateJob job;
  job.release = clone_release_info(release);
  job.progress = progress;
  job.repaint = s.repaint;
  job.cancel = cancel;
  job.agent = s.update_agent;
  job.env = s.env;
  try {
    // Detached: the job owns its copies, so the launcher (or the program) may go first.
    std::thread(self_update_thread, std::move(job)).detach();
  } catch (const std::system_error& e) {
    UpdateProgress failed;
    failed.stage = UpdateProgress::Stage::Failed;
    failed.error = {SelfUpdateError::Kind::Install, e.what()};
    progress->progress = failed;
  }
  s.self_update = std::pair(std::move(progress), std::move(cancel));
}

std::optional<AppAction> start_panel(LauncherState& s, UiLanguage lang, LayoutRegion& region, float x, float width) {
  std::optional<AppAction> request;
  UpdateCheckInputs inputs = s.update_inputs;
  inputs.env = s.env;
  start_update_check(s.update, s.store, s.repaint, inputs);
  if (s.update.state == UpdateCheckState::Started) {
    if (auto release = read_update_result(s.update.result)) {
      std::optional<UpdateProgress> stage;
      if (s.self_update) stage = read_update_progress(s.self_update->first);
      request = update_card(s, lang, region, *release, stage);
    }
  }
  if (s.last_error) last_error_notice(s, lang, region);
  if (!s.store.show_developer) {
    const auto labels = setting_label_list(s.store.slots, lang);
    if (!labels.empty()) {
      std::string list;
      for (const auto& label : labels) list += (list.empty() ? "" : ", ") + label;
      notice_line(region, x, width, fill_placeholder(tr(lang, "dev_active"), "list", list), kNoticeNote);
    }
  }
  const auto cheats = collect_dev_rows(s.store.slots);
  if (auto text = active_developer_settings(lang, cheats)) notice_line(region, x, width, *text, kNoticeNote);
  if (s.store.game_dir_found) notice_line(region, x, width, tr(lang, "bundled_note"), kNoticeMuted);
  return request;
}

}  // namespace yvex
