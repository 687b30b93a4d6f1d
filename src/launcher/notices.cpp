/*
 * Builds the column of notices on the launcher's start panel and carries out what its buttons ask
 * for. On each call start_panel copies the update state, notice_column turns it and the launcher
 * state into plain blocks of text and buttons, and the draw functions lay those out and hand back
 * the key of an activated button. notice_action then maps that key to an effect, so a button's key
 * must match in both places. The self-update runs on a detached thread that shares only a progress
 * record and a cancel flag with the launcher. Opening and copying go through the Opener and
 * Clipboard interfaces, which the launcher state can replace.
 */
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
#include "yvex_app/replays/replays.hpp"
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
  // Success means only that xdg-open was started; a failure inside it shows up later, in the log.
  // posix_spawnp returns its error code instead of setting errno, so rc is what gets turned into
  // the message.
  Result<void, std::string> open(const std::string& target) override {
    char program[] = "xdg-open";
    // argv needs writable char pointers, hence the local copies of the program name and the
    // target.
    std::string arg = target;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) return err(std::error_code(rc, std::generic_category()).message());
    try {
      // A child has to be waited for or it stays behind as a zombie, and waiting here would block
      // the interface. The thread takes pid and target by value because it outlives this call. If
      // it cannot be created, open still returns success, since the program is already running.
      std::thread([pid, target] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
          // A signal can interrupt the wait, which is then repeated; after another error there is
          // no status to report.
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
  // Needs a current ImGui context. The text is passed as a C string, so it ends at the first NUL.
  void set_text(const std::string& text) override { ImGui::SetClipboardText(text.c_str()); }
};

// A null pointer in the state selects the process-wide implementation.
Opener& state_opener(LauncherState& s) { return s.opener != nullptr ? *s.opener : system_opener(); }
Clipboard& state_clipboard(LauncherState& s) { return s.clipboard != nullptr ? *s.clipboard : gui_clipboard(); }

constexpr float kNoticeTextSize = 14;
constexpr float kNoticeButtonSize = 15;
constexpr float kNoticeButtonPad = 12;
constexpr float kNoticeGap = 8;

NoticeItem notice_text(std::string text, ThemeColour colour) {
  return {NoticeItem::Kind::Text, std::move(text), colour, {}};
}

NoticeItem notice_heading(std::string text, ThemeColour colour) {
  // The trailing true sets strong, which draw_notice_line renders at the button text size and with
  // an outline.
  return {NoticeItem::Kind::Text, std::move(text), colour, {}, true};
}

NoticeItem notice_button(UiLanguage lang, std::string_view key) {
  // The key serves twice: as the id of the translated label and as the value notice_action
  // compares.
  return {NoticeItem::Kind::Button, std::string(tr(lang, key)), palette::kTextNormal, key};
}

NoticeBlock single_note(NoticeBlock::Kind kind, std::string text, ThemeColour colour) {
  NoticeBlock b{kind, false, {}};
  b.lines.push_back({notice_text(std::move(text), colour)});
  return b;
}

// A line's items from left to right, a new line where the next one does not fit; a text too
// wide for a line of its own wraps. The key of the button activated this frame, if any.
std::optional<std::string_view> draw_notice_line(LauncherState& s, LayoutRegion& region, float x, float width,
                                                 const std::vector<NoticeItem>& line) {
  std::optional<std::string_view> activated;
  // With no region painter, text and labels are measured but not painted, yet region.y still
  // advances. The focus area needs a draw list either way, so the window's own stands in.
  ImDrawList* painter = region.painter ? region.painter : ImGui::GetWindowDrawList();
  const float wrap = std::max(width, 10.0f), right = x + width;
  float cx = x, top = region.y, line_h = 0;
  // Texts beside buttons are centred on the buttons' height.
  const bool with_buttons =
      std::any_of(line.begin(), line.end(), [](const NoticeItem& i) { return i.kind == NoticeItem::Kind::Button; });
  for (const NoticeItem& item : line) {
    const bool button = item.kind == NoticeItem::Kind::Button;
    const float size = button || item.strong ? kNoticeButtonSize : kNoticeTextSize;
    const std::string laid = button ? fix_ellipsis(item.text) : phrase_wrapped(item.text, size, wrap);
    const PaintedText m = button ? measure_text(laid, size, GuiFamily::Proportional)
                                 : measure_text(laid, size, GuiFamily::Proportional, wrap);
    const float w = button ? m.width + 2 * kNoticeButtonPad : m.width;
    // Example: a text 17 high takes 25 on its own and is painted 4 below the top. Beside a button
    // it takes max(34, 25) = 34 and is painted 8.5 below.
    const float h = button ? kNoticeButton : with_buttons ? std::max(kNoticeButton, m.height + 8) : m.height + 8;
    // The cx > x test keeps the first item of a row in place, so one that is too wide leaves no
    // empty row above it. Example: in a width of 300, items 180 and 120 wide would end at 180 + 8
    // + 120 = 308, so the second starts a new row.
    if (cx > x && cx + w > right) {
      top += line_h;
      cx = x;
      line_h = 0;
    }
    if (button) {
      const FocusTarget target{FocusTarget::Kind::Action, item.key, 0};
      const ScreenRect rect{cx, top, cx + w, top + h};
      if (focus_area_button(s, *painter, rect, target).activated) activated = item.key;
      if (region.painter) {
        target_label(*region.painter, {cx + kNoticeButtonPad, top, cx + w, top + h}, laid, kNoticeButtonSize,
                     GuiFamily::Proportional, item.colour, is_focused(s, target));
      }
    } else if (region.painter && item.strong) {
      paint_text_outlined(*region.painter, laid, cx, top + (h - m.height) / 2, size, GuiFamily::Proportional, item.colour,
                          false, wrap);
    } else if (region.painter) {
      paint_text_shadowed(*region.painter, laid, cx, top + (h - m.height) / 2, size, GuiFamily::Proportional, item.colour,
                          wrap);
    }
    cx += w + kNoticeGap;
    line_h = std::max(line_h, h);
  }
  // An empty line has line_h 0 and leaves region.y where it was.
  region.y = top + line_h;
  return activated;
}

// Contents drawn into the second channel, the frame under them once their height is known.
template <class Body>
void framed_group(LayoutRegion& region, Body&& body) {
  ImDrawList* painter = region.painter;
  const float top = region.y;
  // Channel 0 ends up beneath channel 1 after the merge, which lets the frame be painted last and
  // still lie under the contents. ImGui does not support nested splits on one draw list, so body
  // must not open another framed group.
  if (painter) painter->ChannelsSplit(2);
  if (painter) painter->ChannelsSetCurrent(1);
  const float left = region.left, right = region.right;
  region.left += kNoticeMargin;
  region.right -= kNoticeMargin;
  region.space(kNoticeMargin);
  body();
  // This padding comes before region.y is read for the frame and so lies inside it; the space
  // after the merge separates the group from the next block.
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

std::optional<std::string_view> draw_notice_block(LauncherState& s, LayoutRegion& region, float x, float width,
                                                  const NoticeBlock& block) {
  std::optional<std::string_view> activated;
  const auto lines = [&](float lx, float lw) {
    for (const auto& line : block.lines) {
      // The loop runs on after a hit so that the remaining lines are still drawn.
      if (auto key = draw_notice_line(s, region, lx, lw, line)) activated = key;
    }
  };
  if (block.framed) {
    // The region is read inside the lambda, after framed_group has inset it. A framed block
    // therefore ignores x and width.
    framed_group(region, [&] { lines(region.left, region.width()); });
  } else {
    lines(x, width);
  }
  return activated;
}

// What a click on one of the column's buttons does.
void notice_action(LauncherState& s, std::string_view key, const std::optional<ReleaseInfo>& release, bool& dismissed) {
  const auto& folder = s.store.dirs.config_dir;
  if (key == "update_notes" && release) open_network_address(state_opener(s), release->page_url);
  if (key == "update_download" && release) open_network_address(state_opener(s), release->download_url);
  if (key == "update_install" && release) start_self_update(s, *release);
  // This only raises the flag shared with the job; the card changes once the job reports a new
  // stage.
  if (key == "update_cancel" && s.self_update) s.self_update->second->store(true);
  if (key == "copy_report" && s.last_error) state_clipboard(s).set_text(*s.last_error);
  if (key == "open_folder" && folder) open_with_system(state_opener(s), folder->string());
  // Only noted here; start_panel does the removal after all blocks are drawn.
  if (key == "dismiss") dismissed = true;
}

}  // namespace

Opener& system_opener() {
  // Created on first use and kept until the program exits, so the returned reference can be held.
  static XdgOpener opener;
  return opener;
}

Clipboard& gui_clipboard() {
  static GuiClipboard clipboard;
  return clipboard;
}

void open_with_system(Opener& opener, const std::string& target) {
  auto opened = opener.open(target);
  // The failure ends in the log; the caller is not told.
  if (!opened) YVEX_LOG(Warn, kLauncherTarget, "{}: {}", target, opened.error());
}

void open_network_address(Opener& opener, const std::string& address) {
  // The prefix is compared case-sensitively, and an address without it is logged and dropped.
  // Folders go to open_with_system directly, since they would not pass this test.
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
  // Text that is not valid UTF-8 or holds nothing but whitespace counts as no report, so a
  // returned string has something to show.
  if (!is_valid_utf8(text) || trim_unicode(text).empty()) return std::nullopt;
  return text;
}

// Takes the message between the first line ending in a colon after the first blank line and the
// backtrace or warnings section. Example: "app\n\nerror:\ndisk full\nbacktrace:\n#0" gives "disk
// full". A report without that shape is returned whole, trimmed.
std::string last_error_summary(std::string_view report) {
  const std::size_t blank = report.find("\n\n");
  if (blank == std::string_view::npos) return std::string(trim_unicode(report));
  const std::string_view after = report.substr(blank + 2);
  const std::size_t colon = after.find(":\n");
  if (colon == std::string_view::npos) return std::string(trim_unicode(report));
  std::string_view tail = after.substr(colon + 2);
  // npos is the largest size_t, so min picks the earlier marker and yields npos only when neither
  // is found.
  const std::size_t end = std::min(tail.find("\nbacktrace:\n"), tail.find("\nlast warnings:\n"));
  if (end != std::string_view::npos) tail = tail.substr(0, end);
  return std::string(trim_unicode(tail));
}

void remove_last_error_file(const std::filesystem::path& config_dir) {
  std::error_code ignored;
  // The error_code overload does not throw on filesystem errors, and a file that is already gone
  // is not an error.
  std::filesystem::remove(config_dir / kLastErrorName, ignored);
}

std::vector<std::string> setting_label_list(std::span<const SettingSlot> slots, UiLanguage language) {
  std::vector<std::string> out;
  for (const SettingSlot& slot : slots) {
    // The null test must come first, because the tests after it read the entry.
    if (slot.entry == nullptr || !slot.entry->flags.developer || !setting_differs_from_default(slot)) continue;
    const std::string id = fmt::format("entry.{}.label", slot.entry->key);
    out.emplace_back(tr_lookup(language, id, slot.entry->label));
  }
  return out;
}

// An unknown fraction gives an empty string. Example: 0.125 becomes 12.5 and prints "12%", while
// 0.375 becomes 37.5 and prints "38%".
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
  // Stages still in progress have no failure line; a cancelled update was answered above with its
  // own text.
  if (progress.stage != Stage::Failed) return std::nullopt;
  switch (progress.error.kind) {
    case Kind::Network: return fill_placeholder(tr(lang, "update_fail_network"), "err", progress.error.detail);
    case Kind::Sums: return std::string(tr(lang, "update_fail_sums"));
    case Kind::Hash: return std::string(tr(lang, "update_fail_hash"));
    // Leaves the switch for the install text below, which also gives the function a return for a
    // kind not listed here.
    case Kind::Install: break;
  }
  return fill_placeholder(tr(lang, "update_fail_install"), "err", progress.error.detail);
}

void start_self_update(LauncherState& s, const ReleaseInfo& release) {
  // Both records are shared pointers, held by the job and by the launcher state, so either side
  // can end first.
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
    // std::thread throws when no thread can be created. The error goes into the same record the
    // worker would have used, so the card shows it like a failed install.
    UpdateProgress failed;
    failed.stage = UpdateProgress::Stage::Failed;
    failed.error = {SelfUpdateError::Kind::Install, e.what()};
    progress->progress = failed;
  }
  // A retry replaces the pair from the previous attempt; an older job keeps its own references.
  s.self_update = std::pair(std::move(progress), std::move(cancel));
}

NoticeBlock update_card_block(UiLanguage lang, const ReleaseInfo& release, const std::optional<UpdateProgress>& stage,
                              bool installed_by_installer) {
  using Stage = UpdateProgress::Stage;
  NoticeBlock card{NoticeBlock::Kind::UpdateCard, true, {}};
  std::vector<NoticeItem> row{notice_heading(fill_placeholder(tr(lang, "update_available"), "version", release.version),
                                             palette::kTextFocus)};
  // With no stage there is no update under way, and the card falls through to its plain buttons. A
  // failed or cancelled update gets the same buttons, plus the line added at the end.
  const Stage shown = stage ? stage->stage : Stage::Failed;
  if (stage && shown == Stage::Downloading) {
    std::string text = fill_placeholder(tr(lang, "update_downloading"), "version", release.version);
    row.push_back(notice_text(fill_placeholder(text, "progress", update_progress_text(stage->fraction)), palette::kTextNormal));
    row.push_back(notice_button(lang, "update_cancel"));
  } else if (stage && shown == Stage::Verifying) {
    row.push_back(notice_text(std::string(tr(lang, "update_verifying")), palette::kTextNormal));
  } else if (stage && shown == Stage::Installing) {
    row.push_back(notice_text(std::string(tr(lang, "update_installing")), palette::kTextNormal));
  } else {
    row.push_back(notice_button(lang, "update_notes"));
    // Installing in place needs all three: an installer-made installation, an asset name and a
    // checksum address. Otherwise only the notes and the download are offered.
    if (installed_by_installer && release.asset_name && release.sums_url) row.push_back(notice_button(lang, "update_install"));
    row.push_back(notice_button(lang, "update_download"));
  }
  card.lines.push_back(std::move(row));
  if (stage) {
    if (auto line = update_failure_line(lang, *stage)) card.lines.push_back({notice_text(std::move(*line), kNoticeError)});
  }
  return card;
}

NoticeBlock last_error_block(UiLanguage lang, std::string_view report, const std::optional<std::filesystem::path>& config_dir,
                             const EnvLookup& env) {
  NoticeBlock b{NoticeBlock::Kind::LastError, true, {}};
  b.lines.push_back({notice_heading(std::string(tr(lang, "last_failed")), kNoticeBorder)});
  // Only the summary is shown, with paths shortened for display; the copy button takes the full,
  // unaltered report from the launcher state.
  b.lines.push_back({notice_text(tilde_paths_in_text(last_error_summary(report), env), palette::kTextNormal)});
  if (config_dir) {
    b.lines.push_back({notice_text(tilde_path(utf8_lossy((*config_dir / kLastErrorName).native()), env), palette::kTextMuted)});
  }
  std::vector<NoticeItem> buttons{notice_button(lang, "copy_report")};
  // Without a configuration folder there is nothing to open, and the path line above is left out
  // as well.
  if (config_dir) buttons.push_back(notice_button(lang, "open_folder"));
  buttons.push_back(notice_button(lang, "dismiss"));
  b.lines.push_back(std::move(buttons));
  return b;
}

NoticeBlock setting_files_block(UiLanguage lang, std::span<const SettingFileFault> faults, const EnvLookup& env) {
  NoticeBlock b{NoticeBlock::Kind::FileNote, false, {}};
  for (const SettingFileFault& f : faults) {
    // A fault that is neither missing nor unreadable is reported as malformed.
    const std::string_view key = f.fault == FileFault::Missing      ? "file_missing"
                                 : f.fault == FileFault::Unreadable ? "file_unreadable"
                                                                    : "file_malformed";
    const std::string label(tr_lookup(lang, fmt::format("entry.{}.label", f.key), setting_row(f.key).label));
    const std::string text = fill_placeholder(fill_placeholder(tr(lang, key), "setting", label), "file", tilde_path(f.file, env));
    b.lines.push_back({notice_text(text, kNoticeNote)});
  }
  return b;
}

std::vector<NoticeBlock> notice_column(const LauncherState& s, UiLanguage lang, const std::optional<ReleaseInfo>& release,
                                       const std::optional<UpdateProgress>& stage) {
  // The order of the pushes is the order on screen.
  std::vector<NoticeBlock> out;
  if (release) out.push_back(update_card_block(lang, *release, stage, s.update.installed_by_installer));
  if (s.last_error) out.push_back(last_error_block(lang, *s.last_error, s.store.dirs.config_dir, s.env));
  if (!s.file_faults.empty()) out.push_back(setting_files_block(lang, s.file_faults, s.env));
  // Changed developer settings are listed here only while show_developer is off. The cheats note
  // below does not depend on that switch.
  if (!s.store.show_developer) {
    const auto labels = setting_label_list(s.store.slots, lang);
    if (!labels.empty()) {
      std::string list;
      // The separator goes before each label except the first: "A" and "B" give "A, B".
      for (const auto& label : labels) list += (list.empty() ? "" : ", ") + label;
      out.push_back(single_note(NoticeBlock::Kind::DeveloperNote, fill_placeholder(tr(lang, "dev_active"), "list", list),
                                kNoticeNote));
    }
  }
  const auto cheats = collect_dev_rows(s.store.slots);
  if (auto text = active_developer_settings(lang, cheats))
    out.push_back(single_note(NoticeBlock::Kind::CheatsNote, std::move(*text), kNoticeNote));
  if (s.store.game_dir_found)
    out.push_back(single_note(NoticeBlock::Kind::ShippedNote, std::string(tr(lang, "bundled_note")), kNoticeMuted));
  return out;
}

std::optional<AppAction> start_panel(LauncherState& s, UiLanguage lang, LayoutRegion& region, float x, float width) {
  std::optional<AppAction> request;
  UpdateCheckInputs inputs = s.update_inputs;
  // Replaces whatever environment the stored inputs carried with the launcher's own.
  inputs.env = s.env;
  start_update_check(s.update, s.store, s.repaint, inputs);
  // Copies only: the locks are never held across drawing.
  std::optional<ReleaseInfo> release;
  std::optional<UpdateProgress> stage;
  if (s.update.state == UpdateCheckState::Started) release = read_update_result(s.update.result);
  if (release && s.self_update) stage = read_update_progress(s.self_update->first);
  // The quit request is only returned at the end, so the column is still drawn in this call.
  if (stage && stage->stage == UpdateProgress::Stage::Installing) request = AppAction{AppAction::Kind::Quit};
  bool dismissed = false;
  for (const NoticeBlock& block : notice_column(s, lang, release, stage)) {
    // Works on the copies taken above, so an update started by this click shows its progress from
    // the next call on.
    if (auto key = draw_notice_block(s, region, x, width, block)) notice_action(s, *key, release, dismissed);
  }
  if (dismissed) {
    // File and memory are cleared together: a file left behind could be read again later, and a
    // report left in memory would keep its block on screen.
    if (s.store.dirs.config_dir) remove_last_error_file(*s.store.dirs.config_dir);
    s.last_error.reset();
  }
  return request;
}

}  // namespace yvex
