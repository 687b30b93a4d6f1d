/*
 * Runs the video export of a replay from the option dialog to the closing notice. The dialog's
 * choices live in the tab state as a VideoDialogState; Save copies them, closes the dialog, and
 * hands the copy to the export start, which checks for ffmpeg, asks for a file and launches a
 * detached worker. From then on the launcher and the worker share two objects, an atomic cancel
 * flag and a mutex-guarded job. Drawing code polls the job for progress, and the settling step
 * turns its result into a notice and frees the slot for the next export.
 */
#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/text.hpp>

#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/videoexport/video_worker.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kVdNormal{196, 188, 203}, kVdFocus{252, 252, 252}, kVdSecondary{182, 174, 191};

// The comparison lowers the path's extension but not ext, so callers pass ext in lower case:
// "clip.MP4" matches "mp4".
bool vd_extension_is(const std::filesystem::path& p, std::string_view ext) {
  return ascii_lower(output_extension(p)) == ext;
}

// One option row: the label, then the selector; the index picked or stepped to.
std::optional<std::size_t> vd_option_row(LauncherState& s, ImDrawList& painter, std::string_view key,
                                         std::vector<std::string> options, std::size_t current, float x, float y,
                                         float width, UiLanguage lang) {
  const FocusTarget target{FocusTarget::Kind::Choice, key, 0};
  const float label_w = std::min(170.0f, width * 0.4f);
  const std::string_view label = tr(lang, key);
  const PaintedText m = measure_text(label, 17, GuiFamily::Serif, label_w);
  const bool focused = is_focused(s, target);
  // Counted before the options are moved into the chooser below; afterwards the vector's size
  // could no longer be relied on.
  const std::size_t n = options.size();
  ValueChooser chooser{ValueChooser::Kind::Options, std::move(options), current, {}, {}, 0};
  SelectorStyle style;
  style.touch = s.focus_mode == FocusMode::Touch || s.touch_device;
  const std::string id = fmt::format("rp video option {}", key);
  // The row's highlight goes under the selector, though it is registered after it.
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  const SelectorAction a =
      selector_row(painter, ImGui::GetID(id.c_str()), x + label_w, y, x + width, y + 40, chooser, focused, style);
  painter.ChannelsSetCurrent(0);
  (void)focus_target_widget(s, painter, {x, y, x + width, y + 40}, target);
  painter.ChannelsMerge();
  paint_text(painter, label, x, y + (40 - m.height) / 2, 17, GuiFamily::Serif, focused ? kVdFocus : kVdNormal, label_w);
  std::optional<std::int32_t> step;
  // A picked index is checked against the option count and returned as it is, ahead of any
  // keyboard step.
  if (a.kind == SelectorAction::Kind::Pick && a.index < n) return static_cast<std::size_t>(a.index);
  if (a.kind == SelectorAction::Kind::Step) step = a.step;
  // A pending focus action of 0 is an activation rather than an arrow, and here it moves on by one
  // option.
  if (auto p = take_focus_action(s, target)) step = *p == 0 ? 1 : *p;
  if (!step || *step == 0) return std::nullopt;
  // Steps of any size count as one, and the clamp stops at both ends instead of wrapping: with
  // three sizes and index 2, a step right returns 2 again. The clamp needs at least one option, as
  // its upper bound is n - 1.
  const auto next = static_cast<std::int64_t>(current) + (*step > 0 ? 1 : -1);
  return static_cast<std::size_t>(std::clamp<std::int64_t>(next, 0, static_cast<std::int64_t>(n) - 1));
}

// A framed button that is a focus target; whether it was activated.
bool vd_button(LauncherState& s, ImDrawList& painter, const FocusTarget& target, std::string_view text, float x, float y,
               ThemeColour colour) {
  const PaintedText m = measure_text(text, 17, GuiFamily::Serif);
  const ScreenRect r{x, y, x + m.width + 24, y + 40};
  const AreaState a = focus_target_widget(s, painter, r, target);
  painter.AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), theme_colour(palette::kEdgeInner), 4, 0, pixel_size());
  const bool lit = a.hovered || is_focused(s, target);
  paint_text_outlined(painter, text, x + 12, y + (40 - m.height) / 2, 17, GuiFamily::Serif, lit ? kVdFocus : colour, false);
  const auto step = take_focus_action(s, target);
  return a.clicked || (step && *step == 0);
}

}  // namespace

// An unset scale gives 2, and a number outside the three offered sizes is pulled in, so 4 becomes
// 3. The dialog relies on a result of at least 1, because it uses scale - 1 as an option index.
std::uint32_t video_dialog_scale(std::optional<std::uint32_t> setting) {
  if (!setting) return 2;
  return std::clamp<std::uint32_t>(*setting, 1, 3);
}

void open_video_dialog(LauncherState& s, const std::filesystem::path& replay) {
  // The dialog starts from the saved settings but keeps its own copy, so changing a row here does
  // not write to the store. Any non-zero hitbox setting shows as on.
  const PortConfig config = store_to_config(s.store);
  // The scale setting has no automatic value today: its number 1..4 is held to the sizes offered.
  replays_tab_state(s).video_dialog =
      VideoDialogState{replay, video_dialog_scale(config.scale), config.input_display.has_value(), config.hitboxes != 0};
  // Puts the focus on the first option row, so the keys act inside the dialog from its first
  // frame.
  s.focus = FocusTarget{FocusTarget::Kind::Choice, "rp_video_scale", 0};
}

VideoExportOptions default_video_options(const std::filesystem::path& replay, const std::filesystem::path& output) {
  VideoExportOptions o;
  o.output = {VideoOutput::Kind::VideoFile, output};
  o.replay = replay;
  return o;
}

VideoExportOptions dialog_video_options(const VideoDialogState& d, const PortConfig& config,
                                        const std::filesystem::path& output) {
  VideoExportOptions o = default_video_options(d.replay, output);
  o.scale = std::clamp<std::uint32_t>(d.scale, 1, 3);
  // Switching inputs on restores the configured value, or 2 when none is set; switching them off
  // passes 255. The dialog stores just on or off, which is why the config is needed again here.
  o.inputs = d.input_display ? config.input_display.value_or(2) : std::uint8_t{255};
  o.hitboxes = d.hitboxes ? 2 : 0;
  return o;
}

// Keeps an mp4 or mkv name and replaces any other extension: "run.avi" and "run" both become
// "run.mp4", while "run.MKV" stays as typed.
std::filesystem::path video_output_path(std::filesystem::path chosen) {
  if (!vd_extension_is(chosen, "mp4") && !vd_extension_is(chosen, "mkv")) chosen.replace_extension("mp4");
  return chosen;
}

// The checks run before the file dialog opens, so nobody picks a name for an export that cannot
// start. Failures leave a notice of kind 1; a missing dialog service or a cancelled save returns
// silently. The parameter d must not refer to the tab's own dialog state, which the caller has
// already reset.
void start_dialog_export(LauncherState& s, const VideoDialogState& d) {
  ReplaysTabState& t = replays_tab_state(s);
  const UiLanguage lang = ui_language(s.store.slots, s.env);
  if (t.export_job) {  // one export at a time
    s.replays_notice = {1, tab_text_filled(lang, "rp_video_failed", "err", "another video export is running")};
    return;
  }
  // The probe is bounded: a program that never exits is killed and counted missing.
  if (!probe_ffmpeg(t.ffmpeg)) {
    s.replays_notice = {1, std::string(tr(lang, "rp_video_no_ffmpeg"))};
    return;
  }
  if (!s.dialogs) return;
  if (!dialog_can_open(s, {FocusTarget::Kind::Action, "rp_video_save", 0})) {
    s.replays_notice = {1, std::string(tr(lang, "dialog_missing"))};
    return;
  }
  const std::string stem = utf8_lossy(d.replay.stem().native());
  FileDialog dialog{std::string(tr(lang, "rp_video")), {}, std::nullopt, stem + ".mp4"};
  static constexpr std::string_view kMp4[] = {"mp4"}, kMkv[] = {"mkv"};
  dialog = dialog_with_filter(dialog_with_filter(std::move(dialog), "MP4", kMp4), "MKV", kMkv);
  if (auto folders = user_folders(s.env); folders && folders->videos) dialog.start_folder = folders->videos;
  auto chosen = s.dialogs->save_file(dialog);
  if (!chosen) return;
  const std::filesystem::path output = video_output_path(*chosen);
  // Read at this point, after the file dialog has returned, so the export uses the settings in
  // force when it starts.
  const PortConfig config = store_to_config(s.store);
  VideoExportOptions options = dialog_video_options(d, config, output);
  options.ffmpeg = t.ffmpeg;
  // Clears an earlier failure or success message, which would otherwise stand beside the new
  // export's progress.
  s.replays_notice = {};
  // One flag shared by both sides: the Cancel button stores true in it while the worker may be
  // reading, hence the atomic.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto job = std::make_shared<VideoExportJob>();
  // The worker gets copies and the two shared objects only; it runs on after the launcher.
  std::thread worker = start_video_export(config, options, cancel, job, s.repaint);
  // Destroying a std::thread that is still joinable ends the program, so the worker is detached
  // before the local goes out of scope.
  worker.detach();
  // Filling this slot marks an export as running. The handle shares ownership of the flag and the
  // job, so they stay alive until both the launcher and the worker have let go.
  t.export_job = VideoExportHandle{utf8_lossy(d.replay.filename().native()), output, std::move(cancel), std::move(job)};
}

void video_export_dialog(LauncherState& s, ReplaysTabState& t, ImDrawList& painter, const ScreenRect& area,
                         UiLanguage lang) {
  // The caller must have an open dialog: the optional is dereferenced without a check, and d
  // becomes dangling once the dialog is reset below.
  VideoDialogState& d = *t.video_dialog;
  const float pad = 20;
  // The text column stays between 120 and 420 wide. An area 400 wide leaves 400 - 40 - 16 = 344.
  const float inner = std::min(420.0f, std::max(area.width() - 2 * pad - 16, 120.0f));
  const float w = inner + 2 * pad;
  const std::string title = tab_text_filled(lang, "rp_video_title", "file", utf8_lossy(d.replay.filename().native()));
  const std::string_view hint = tr(lang, "rp_video_hint");
  const PaintedText tm = measure_text(title, 20, GuiFamily::Serif, inner);
  const PaintedText hm = measure_text(hint, 14, GuiFamily::Proportional, inner);
  // Repeats the vertical advances made below: title, hint, three rows of 40, the gap and the
  // button row. A row added there must be added here too, or the panel's frame no longer encloses
  // it.
  const float h = pad + tm.height + 6 + hm.height + 12 + 3 * 40 + 12 + 40 + pad;
  const float x0 = area.x0 + std::max((area.width() - w) / 2, 0.0f);
  const float y0 = area.y0 + std::max((area.height() - h) / 2, 0.0f);
  painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + w, y0 + h), theme_colour(palette::kPanelFill), 6);
  painter.AddRect(ImVec2(x0, y0), ImVec2(x0 + w, y0 + h), theme_colour(palette::kEdgeInner), 6, 0, 2 * pixel_size());
  const float x = x0 + pad;
  float y = y0 + pad;
  paint_text_outlined(painter, title, x, y, 20, GuiFamily::Serif, kVdFocus, false, inner);
  y += tm.height + 6;
  y += label_job(painter, hint, x, y, inner) + 12;
  std::vector<std::string> sizes;
  // Yields 640×480, 1280×960 and 1920×1440. Index i stands for scale i + 1, so the order matters
  // to the conversions on both sides of the selector.
  for (std::uint32_t k = 1; k <= 3; ++k) sizes.push_back(fmt::format("{}×{}", 640 * k, 480 * k));
  // Off comes first, so index 1 means on for both switches.
  const std::vector<std::string> off_on = {std::string(tr(lang, "word_off")), std::string(tr(lang, "word_on"))};
  if (auto i = vd_option_row(s, painter, "rp_video_scale", sizes, d.scale - 1, x, y, inner, lang)) {
    d.scale = static_cast<std::uint32_t>(*i) + 1;
  }
  y += 40;
  if (auto i = vd_option_row(s, painter, "rp_video_inputs", off_on, d.input_display ? 1 : 0, x, y, inner, lang)) {
    d.input_display = *i == 1;
  }
  y += 40;
  if (auto i = vd_option_row(s, painter, "rp_video_hitboxes", off_on, d.hitboxes ? 1 : 0, x, y, inner, lang)) {
    d.hitboxes = *i == 1;
  }
  y += 40 + 12;
  const std::string save_text = fix_ellipsis(tr(lang, "rp_video_save"));
  // Must match the width vd_button gives its frame, text plus 24, for Cancel to start 24 beyond
  // Save's edge.
  const float save_w = measure_text(save_text, 17, GuiFamily::Serif).width + 24;
  const bool save = vd_button(s, painter, {FocusTarget::Kind::Action, "rp_video_save", 0}, save_text, x, y, kVdFocus);
  const bool cancel =
      vd_button(s, painter, {FocusTarget::Kind::Action, "cancel", 0}, tr(lang, "cancel"), x + save_w + 24, y, kVdNormal);
  bool outside = false;
  if (ImGui::IsMouseClicked(0)) {
    const ImVec2 p = ImGui::GetIO().MousePos;
    outside = p.x < x0 || p.x > x0 + w || p.y < y0 || p.y > y0 + h;
  }
  if (save) {
    // Copied because d refers into the optional that the next statement empties.
    const VideoDialogState chosen = d;
    t.video_dialog.reset();
    // The dialog's controls vanish with it, so the focus moves to a control of the tab itself.
    s.focus = FocusTarget{FocusTarget::Kind::Choice, "rp_sort", 0};
    start_dialog_export(s, chosen);
    return;
  }
  if (cancel || outside) {
    t.video_dialog.reset();
    s.focus = FocusTarget{FocusTarget::Kind::Choice, "rp_sort", 0};
  }
}

void settle_replay_export(LauncherState& s, ReplaysTabState& t, UiLanguage lang) {
  if (!t.export_job) return;
  // A running job gives no notice and nothing changes. Once there is one, dropping the handle lets
  // start_dialog_export accept another export.
  if (auto notice = export_end_notice(*t.export_job, copy_export_job(*t.export_job->job), lang)) {
    s.replays_notice = std::move(*notice);
    t.export_job.reset();
    s.wants_frame_in = 0;  // Export video comes back on the rows
  }
}

ExportProgressView export_progress_view(std::string_view file_name, std::uint64_t done, std::uint64_t total,
                                        UiLanguage lang) {
  // Taking the largest of total, done and 1 prevents a division by zero and keeps the fraction at
  // most 1: 0 of 0 shows as 0 of 1, and 120 of 100 shows as 120 of 120.
  const std::uint64_t shown_total = std::max<std::uint64_t>({total, done, 1});
  const std::string d = std::to_string(done), n = std::to_string(shown_total);
  const std::pair<std::string_view, std::string_view> p[] = {{"file", file_name}, {"done", d}, {"total", n}};
  return {tr_fill(lang, "rp_video_running", p),
          static_cast<float>(static_cast<double>(done) / static_cast<double>(shown_total))};
}

ExportJobCopy copy_export_job(VideoExportJob& job) {
  // The three fields are copied under one lock, so they belong together, and the mutex is free
  // again before any text is measured or painted.
  std::lock_guard lock(job.mutex);
  return {job.progress_done, job.progress_total, job.result};
}

std::optional<ReplaysNotice> export_end_notice(const VideoExportHandle& h, const ExportJobCopy& c, UiLanguage lang) {
  if (!c.result) return std::nullopt;
  if (std::holds_alternative<ExportSummary>(*c.result)) {
    return ReplaysNotice{0, tab_text_filled(lang, "rp_video_done", "path", utf8_lossy(h.output.native()))};
  }
  // The string alternative covers two endings: empty means cancelled and gives an ordinary notice
  // of kind 0, any other text is an error.
  const std::string& err = std::get<std::string>(*c.result);
  if (err.empty()) return ReplaysNotice{0, std::string(tr(lang, "rp_video_cancelled"))};
  return ReplaysNotice{1, tab_text_filled(lang, "rp_video_failed", "err", err)};
}

// Returns the height used, so the caller can place what follows; 0 means no progress block was
// drawn.
float draw_replay_export_progress(LauncherState& s, ReplaysTabState& t, ImDrawList& painter, float x0, float x1,
                                  float y, UiLanguage lang, bool interactive) {
  if (!t.export_job) return 0;
  VideoExportHandle& h = *t.export_job;
  const ExportJobCopy c = copy_export_job(*h.job);
  if (c.result) return 0;  // settled by the next frame
  const float w = std::max(x1 - x0, 10.0f);
  const ExportProgressView v = export_progress_view(h.file_name, c.done, c.total, lang);
  const float top = y;
  y += paint_text_shadowed(painter, v.line, x0, y, 14, GuiFamily::Proportional, kVdSecondary, w).height + 4;
  painter.AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 14), theme_colour(palette::kTrack), 3);
  if (v.fraction > 0) {
    painter.AddRectFilled(ImVec2(x0, y), ImVec2(x0 + (x1 - x0) * std::min(v.fraction, 1.0f), y + 14),
                          theme_colour(palette::kTrackFill), 3);
  }
  y += 14;
  // Once cancelling has been requested the button disappears, while the progress stays until the
  // worker posts its result.
  if (!h.cancel->load()) {
    // Equal to the dialog's own Cancel target, so the two would share a widget ID and pending
    // actions if both were registered in one frame.
    const FocusTarget target{FocusTarget::Kind::Action, "cancel", 0};
    bool activated = false;
    bool focused = false;
    if (interactive) {
      const AreaState a = focus_target_widget(s, painter, {x0, y, x1, y + 47}, target);
      focused = is_focused(s, target) || a.hovered;
      const auto step = take_focus_action(s, target);
      activated = a.clicked || (step && *step == 0);
    }
    const std::string_view text = tr(lang, "cancel");
    const PaintedText m = measure_text(text, 17, GuiFamily::Serif);
    paint_text_outlined(painter, text, x0 + 8, y + (47 - m.height) / 2, 17, GuiFamily::Serif, focused ? kVdFocus : kVdNormal,
                        false);
    if (activated) h.cancel->store(true);
    y += 47;
  }
  // The worker asks for frames while it renders; a slow one is still looked at now and then.
  s.wants_frame_in = s.wants_frame_in ? std::min(*s.wants_frame_in, 0.5) : 0.5;
  return y - top + 6;
}

}  // namespace yvex
