/*
 * Draws the tab where language packs are installed, updated and removed, and starts the workers
 * that do it. Each frame copies the shared job record once and draws from that snapshot, while
 * activated pack buttons only fill an action slot that is started after everything is drawn. The
 * record's `running` field admits one job at a time and is claimed under its mutex before a worker
 * starts. An empty language in that field means a server listing, a non-empty one an install or a
 * removal. The other functions turn job state, server entries and paths into the texts shown.
 */
#include "yvex_app/launcher/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include <yvex/text.hpp>

#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/settings_store.hpp"

namespace yvex {

namespace fs = std::filesystem;

namespace {

constexpr ThemeColour kTrDim{140, 134, 152, 255}, kTrDone{182, 174, 191, 255}, kTrWarn{232, 207, 180, 255},
    kTrDisabled{96, 90, 104, 255};
constexpr float kTrBody = 15, kTrSmall = 13, kTrRowHeight = 30, kTrServerRowHeight = 28, kTrServerListMax = 220;

using TrFill = std::pair<std::string_view, std::string_view>;

// A framed button that is a focus target while enabled; whether it was activated.
struct TrButton {
  bool activated = false;
  float width = 0;
};
// A disabled button is measured and painted but never registered as a focus target, so it can be
// neither clicked nor reached by focus. The returned width includes 10 of padding on each side,
// which callers use to place whatever follows.
TrButton tr_button(LauncherState& s, ImDrawList& painter, const FocusTarget& target, std::string_view text, float x,
                   float y, float height, bool enabled) {
  const PaintedText m = measure_text(text, kTrBody, GuiFamily::Serif);
  const ScreenRect r{x, y, x + m.width + 20, y + height};
  bool lit = false, activated = false;
  if (enabled) {
    const AreaState a = focus_target_widget(s, painter, r, target);
    lit = a.hovered || is_focused(s, target);
    const auto step = take_focus_action(s, target);
    // A click and a focus action at step 0 count alike; any other step does not activate the
    // button.
    activated = a.clicked || (step && *step == 0);
  }
  painter.AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), theme_colour(enabled ? palette::kEdgeInner : palette::kEdgeOuter),
                  4, 0, pixel_size());
  const ThemeColour colour = !enabled ? kTrDisabled : lit ? palette::kTextFocus : palette::kTextNormal;
  paint_text_shadowed(painter, text, x + 10, y + (height - m.height) / 2, kTrBody, GuiFamily::Serif, colour);
  return {activated, r.width()};
}

enum class TrCell : std::uint8_t { Label, Path };

// A label vertically centred in a band, cut to the width (a path by its middle folders); its
// width.
float tr_cell_text(ImDrawList& painter, std::string_view text, float x, float y, float height, float size, GuiFamily family,
                   ThemeColour colour, float max_width, TrCell kind = TrCell::Label) {
  PaintedText m = measure_text(text, size, family);
  std::string shown(text);
  // The floor of 10 keeps the limit positive when a narrow window leaves the column no room.
  if (m.width > std::max(max_width, 10.0f)) {
    shown = kind == TrCell::Path ? shorten_path(shown, std::max(max_width, 10.0f))
                                 : fit_cell_text(shown, std::max(max_width, 10.0f), size, family);
    // Measured again because both the vertical centring and the returned width must belong to the
    // shortened text.
    m = measure_text(shown, size, family);
  }
  // The clip still matters after shortening, since even a lone "…" may be wider than the column.
  painter.PushClipRect(ImVec2(x, y), ImVec2(x + std::max(max_width, 10.0f), y + height), true);
  paint_text_shadowed(painter, shown, x, y + (height - m.height) / 2, size, family, colour);
  painter.PopClipRect();
  return m.width;
}

// An open arc of 4.2 radians whose start angle follows the clock at 6 radians a second. It turns
// only as often as frames are drawn.
void tr_spinner(ImDrawList& painter, float cx, float cy, float radius) {
  const float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
  painter.PathArcTo(ImVec2(cx, cy), radius, t, t + 4.2f, 16);
  painter.PathStroke(theme_colour(palette::kAccent), 0, 2 * pixel_size());
}

// A fraction of zero or less paints only the track, and one above 1 is held to the full bar. The
// text is centred over the whole bar, not over the filled part.
void tr_progress_bar(ImDrawList& painter, const ScreenRect& r, float fraction, bool animated, std::string_view text) {
  painter.AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), theme_colour(palette::kTrack), 3);
  if (fraction > 0) {
    painter.AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x0 + r.width() * std::min(fraction, 1.0f), r.y1),
                          theme_colour(palette::kTrackFill), 3);
  }
  if (animated) {  // a light band running along the bar while the pack is built
    const float w = r.width() * 0.2f;
    const float phase = static_cast<float>(std::fmod(ImGui::GetTime() * 0.6, 1.0));
    // The band starts just left of the bar and ends just past its right edge. For a bar 400 wide
    // the band is 80, so x0 runs from -80 to 400 relative to the bar; the clip hides the overhang.
    // One pass takes 1 / 0.6, about 1.7 seconds.
    const float x0 = r.x0 + (r.width() + w) * phase - w;
    painter.PushClipRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), true);
    painter.AddRectFilled(ImVec2(x0, r.y0), ImVec2(x0 + w, r.y1), theme_colour(ThemeColour{252, 252, 252, 40}), 3);
    painter.PopClipRect();
  }
  const PaintedText m = measure_text(text, kTrSmall, GuiFamily::Proportional);
  paint_text_shadowed(painter, text, r.x0 + (r.width() - m.width) / 2, r.y0 + (r.height() - m.height) / 2, kTrSmall,
                      GuiFamily::Proportional, palette::kTextFocus);
}

// One line at the region's left edge, wrapped at its width.
void tr_line(LayoutRegion& region, std::string_view text, float size, ThemeColour colour) {
  note_text(region, region.left, region.width(), text, size, colour);
}

std::string tr_language_text(std::string_view language) { return excerpt_as_written(utf8_lossy(language), 40); }

}  // namespace

// ---- what the lists show ----

std::string_view language_of_id(std::string_view id) {
  // "lang_de" gives "de"; an id without the prefix is returned whole. The result is a view into
  // the argument, so the id must outlive it.
  if (id.size() >= 5 && id.starts_with("lang_")) return id.substr(5);
  return id;
}

std::string one_decimal(double value) {
  // NaN and infinities have no useful percentage and read as "0.0".
  if (!std::isfinite(value)) return "0.0";
  // Rounding first settles the ties: 12.25 becomes 122.5, then 123, and prints as "12.3", where
  // formatting it directly would give "12.2".
  const double tenths = std::round(value * 10);  // halves away from zero
  return fmt::format("{:.1f}", tenths / 10);
}

std::string server_title_text(std::string_view title) { return excerpt_as_written(utf8_lossy(title), 160); }

// Text that already fits is returned unchanged, without an ellipsis.
std::string fit_cell_text(std::string_view text, float max_width, float size, GuiFamily family) {
  if (measure_text(text, size, family).width <= max_width) return std::string(text);
  // The longest beginning that fits with its "…", found by halving over the character
  // boundaries: a few measures a frame, each the same text in every frame.
  std::vector<std::size_t> ends{0};
  // A decoded length of zero still advances one byte, or the loop would never end. Cutting only at
  // these offsets keeps a multi-byte character whole.
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_at(text, i);
    i += c.len == 0 ? 1 : c.len;
    ends.push_back(i);
  }
  std::size_t lo = 0, hi = ends.size() - 1;  // ends[lo] fits; ends[hi] is the whole text, which does not
  // With ten characters of which six fit, (lo, hi) goes (0, 10), (5, 10), (5, 7), (6, 7) and stops
  // with lo at 6.
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    // The beginning is trimmed before the "…" is added, so a cut just after a word leaves no gap.
    // The measured text is built the same way as the returned one.
    const std::string candidate = fmt::format("{}…", trim_unicode(text.substr(0, ends[mid])));
    if (measure_text(candidate, size, family).width <= max_width) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // If not even one character fits, lo is still 0 and the result is a bare "…".
  return fmt::format("{}…", trim_unicode(text.substr(0, ends[lo])));
}

std::string server_estimate_text(UiLanguage lang, const ServerTranslation& e) {
  // The count is scaled so that 47 files read as 100: 20 files give 42.55, shown as 43.
  const double share = static_cast<double>(e.file_count) * 100.0 / 47.0;
  const std::string pct = fmt::format("{:.0f}", std::round(share));
  const TrFill fill[] = {{"pct", pct}};
  std::string text = tr_fill(lang, "tr_estimate", fill);
  if (!e.bases.empty()) {
    std::string bases;
    // Bases are listed without their prefix: "lang_de" and "lang_fr" are filled in as "de, fr".
    for (const auto& b : e.bases) bases += (bases.empty() ? "" : ", ") + std::string(language_of_id(b));
    const TrFill base[] = {{"base", bases}};
    text += "; " + tr_fill(lang, "tr_on_top", base);
  }
  return text;
}

// Without a server list nothing is known to be current, so the answer is false and the row offers
// an update.
bool pack_up_to_date(const InstalledPack& pack, const std::optional<std::vector<ServerTranslation>>& list) {
  if (!list) return false;
  for (const auto& e : *list) {
    if (language_of_id(e.id) != pack.language) continue;
    // The first entry of the pack's language decides. An entry with bases never counts as up to
    // date, even when its own revision matches.
    return e.bases.empty() && e.revision == pack.revision;
  }
  return false;
}

// The filter must already be in lower case. Titles are lowered before the search, but ids are
// compared as they stand. An empty filter matches every entry from `from` on.
std::optional<std::size_t> next_matching_server_entry(std::span<const ServerTranslation> list,
                                                      std::string_view filter_lower, std::size_t from) {
  for (std::size_t i = from; i < list.size(); ++i) {
    const ServerTranslation& e = list[i];
    if (filter_lower.empty() || e.id.find(filter_lower) != std::string::npos ||
        full_lower(utf8_lossy(e.title)).find(filter_lower) != std::string::npos) {
      return i;
    }
  }
  return std::nullopt;
}

void sort_server_entries(std::vector<std::size_t>& indices, std::span<const ServerTranslation> list,
                         std::string_view filter_lower) {
  if (indices.size() < 2) return;
  // For the filter "de", the code "de" ranks 0, "de_at" ranks 1, and an entry found elsewhere in
  // its id or title ranks 2. An empty filter puts every non-empty code at 1.
  const auto rank = [&](std::size_t i) {
    const std::string_view code = language_of_id(list[i].id);
    if (code == filter_lower) return 0;
    return code.starts_with(filter_lower) ? 1 : 2;
  };
  // The stable sort keeps the server's order within a rank.
  std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
}

// Returns positions in `list`, not copies, so they hold only for that same list. Searching resumes
// at *i + 1; resuming at *i would find the same entry forever.
std::vector<std::size_t> server_rows(std::span<const ServerTranslation> list, std::string_view filter_lower) {
  std::vector<std::size_t> out;
  for (auto i = next_matching_server_entry(list, filter_lower, 0); i; i = next_matching_server_entry(list, filter_lower, *i + 1)) {
    out.push_back(*i);
  }
  sort_server_entries(out, list, filter_lower);
  return out;
}

namespace {

JobLineView job_line_texts(UiLanguage lang, const TranslationJob& job) {
  JobLineView v;
  // A listing runs with an empty language and is skipped here; its spinner belongs to the server
  // panel. Any outcome still on the record is then shown.
  if (job.running && !job.running->empty()) {
    const std::string language = tr_language_text(*job.running);
    const std::string done = std::to_string(job.done), total = std::to_string(job.total);
    // The fill holds views, so the strings above need names that live until tr_fill has returned.
    const TrFill fill[] = {{"lang", language}, {"done", done}, {"total", total}};
    v.kind = JobLineView::Kind::Progress;
    v.text = tr_fill(lang, job.building ? "tr_building" : "tr_working", fill);
    // A total of zero means no progress is known yet and must not be divided by. 3 of 12 gives
    // 0.25, and a count past the total is held at 1.
    v.fraction = job.total == 0 ? 0.0f
                                : static_cast<float>(std::min(1.0, static_cast<double>(job.done) / static_cast<double>(job.total)));
    v.animated = job.building;
    v.status = job.status;
    return v;
  }
  if (!job.outcome) return v;
  if (const auto* i = std::get_if<JobOutcome::Installed>(&job.outcome->v)) {
    const std::string language = tr_language_text(i->language), pct = one_decimal(i->percent);
    const TrFill fill[] = {{"lang", language}, {"pct", pct}};
    v.kind = JobLineView::Kind::Installed;
    v.text = tr_fill(lang, "tr_done", fill);
  } else if (const auto* r = std::get_if<JobOutcome::Removed>(&job.outcome->v)) {
    const std::string language = tr_language_text(r->language);
    const TrFill fill[] = {{"lang", language}};
    v.kind = JobLineView::Kind::Removed;
    v.text = tr_fill(lang, "tr_removed", fill);
  } else if (const auto* f = std::get_if<JobOutcome::Failed>(&job.outcome->v)) {
    v.kind = JobLineView::Kind::Failed;
    // A failed listing stands in the name of its server, a job in that of its language.
    const std::string language = tr_language_text(f->language);
    const TrFill fill[] = {{"lang", language}, {"err", f->error}};
    v.text = tr_fill(lang, "tr_failed", fill);
  }
  return v;
}

}  // namespace

// Shortens home paths after the text is filled in, because an error message or a status line can
// carry a path anywhere inside it.
JobLineView translation_job_line(UiLanguage lang, const TranslationJob& job, const EnvLookup& env) {
  JobLineView v = job_line_texts(lang, job);
  v.text = tilde_paths_in_text(v.text, env);
  v.status = tilde_paths_in_text(v.status, env);
  return v;
}

std::string translations_caption(UiLanguage lang, const fs::path& config_folder, const EnvLookup& env) {
  const std::string dir = tilde_path(utf8_lossy((config_folder / "packs").native()), env);
  const TrFill fill[] = {{"dir", dir}};
  return tr_fill(lang, "tr_attribution", fill);
}

// ---- the frame ----

std::optional<std::string> translation_game_folder(const LauncherState& s) {
  // The empty result does two jobs in translations_tab: it disables the install and update buttons
  // and brings up the line saying that game data is needed.
  if (s.shipped_files || !game_folder_ok(s)) return std::nullopt;
  return setting_value_text(find_slot(s.store, "game_dir").current);
}

// At most one action is started per frame. If both lists report one, the installed pack's wins and
// the other is dropped.
PackActionSlot frame_pack_action(PackActionSlot installed, PackActionSlot server) {
  return installed ? std::move(installed) : std::move(server);
}

namespace {

// The check-and-set of `running`: false when a job runs already. A job that an earlier
// launcher of this process started (before a game was played) has a record of its own and
// still counts: two imports would share the build folder.
bool claim_translation_job(const SharedTranslationJob& job, const std::string& language) {
  if (running_translation_workers() > 0) return false;
  // The test and the assignment below share this lock; with separate locks two callers could both
  // find `running` empty.
  std::lock_guard lock(job->mutex);
  TranslationJob& j = job->job;
  if (j.running) return false;
  // An empty string still counts as a running job, because the test is for presence. Only the
  // progress fields are reset; the previous outcome and server list stay on the record.
  j.running = language;
  j.building = false;
  j.done = j.total = 0;
  j.status.clear();
  return true;
}

}  // namespace

// Returns false when an install has no game folder, when a job already holds the record, or when
// the start itself reports failure.
bool start_pack_action(const TranslationsState& t, const PackAction& action, const std::optional<std::string>& game_folder,
                       const ThreadStarter& starter) {
  // Checked before the claim: returning after it would leave `running` set with no worker to clear
  // it.
  if (action.kind == PackAction::Kind::Install && !game_folder) return false;
  if (!claim_translation_job(t.job, action.language)) return false;
  const JobContext ctx(t.job, t.wake);
  // The worker owns copies of everything it touches: the request, the record's handle, the
  // wake callable; nothing of the launcher's state.
  if (action.kind == PackAction::Kind::Install) {
    // The closure shares ownership of the request, which therefore outlives this call for as long
    // as the worker's closure exists. The folder may be dereferenced because an install without
    // one has already returned.
    auto request = std::make_shared<ImportRequest>(
        ImportRequest{action.language, t.config_folder, fs::path(*game_folder), t.job, t.wake, t.server});
    return start_translation_job(ctx, action.language, [request] { return import_translation_work(*request); }, starter);
  }
  auto request = std::make_shared<RemoveRequest>(RemoveRequest{action.language, t.config_folder, t.job, t.wake});
  return start_translation_job(ctx, action.language, [request] { return remove_installed_pack_work(*request); }, starter);
}

// Claims the record under the empty language that marks a listing. True means that the worker was
// started, not that the listing succeeded.
bool start_server_listing(const TranslationsState& t, const ThreadStarter& starter) {
  if (!claim_translation_job(t.job, "")) return false;
  const JobContext ctx(t.job, t.wake);
  // Starting a thread can throw std::system_error when the system has no resources for one, and by
  // then the record is already claimed.
  try {
    starter([ctx, server = t.server] { list_translations_job(ctx, server); });
    return true;
  } catch (const std::system_error& e) {
    // No worker: the listing ends at once, so `running` does not stay set.
    end_translation_job(ctx, "", err(Error(e.code().message()).context("worker thread")));
    return false;
  }
}

// An unmanaged pack shows only its folder and gets no buttons. For a managed one, updating needs
// `can_start`, which includes a game folder, while removing only needs that no job is running.
void installed_translation_row(LauncherState& s, ImDrawList& painter, const ScreenRect& cell, std::size_t row,
                               const InstalledPack& pack, const TranslationJob& snapshot, UiLanguage lang, bool can_start,
                               PackActionSlot& slot, bool job_running) {
  const float h = cell.height();
  if (!pack.managed) {
    const std::string folder = tilde_path(utf8_lossy(pack.folder.native()), s.env);
    (void)tr_cell_text(painter, folder, cell.x0, cell.y0, h, kTrSmall, GuiFamily::Proportional, kTrDim, cell.width(),
                       TrCell::Path);
    return;
  }
  float x = cell.x0;
  if (pack_up_to_date(pack, snapshot.server_list)) {
    x += tr_cell_text(painter, tr(lang, "tr_up_to_date"), x, cell.y0, h, kTrSmall, GuiFamily::Proportional, kTrDim,
                      cell.width()) + 12;
  } else {
    const TrButton b = tr_button(s, painter, {FocusTarget::Kind::Pack, "tr_update", row}, tr(lang, "tr_update"), x,
                                 cell.y0 + 2, h - 4, can_start);
    // The action is only noted here. Starting it in the middle of the drawing would put the shared
    // record ahead of the snapshot the remaining rows use.
    if (b.activated) slot = PackAction{PackAction::Kind::Install, pack.language};
    x += b.width + 8;
  }
  const TrButton b = tr_button(s, painter, {FocusTarget::Kind::Pack, "tr_remove", row}, tr(lang, "tr_remove"), x,
                               cell.y0 + 2, h - 4, !job_running);
  if (b.activated) slot = PackAction{PackAction::Kind::Remove, pack.language};
}

// Works in two passes: the first measures every pack to find common column widths, the second
// draws. Drawing while measuring would leave the columns ragged.
void installed_pack_rows(LauncherState& s, LayoutRegion& region, const TranslationJob& snapshot, UiLanguage lang,
                         bool can_start, PackActionSlot& slot, bool job_running) {
  ImDrawList& painter = *region.painter;
  // Three columns 12 apart: the code, the title with its share, the buttons.
  std::vector<std::string> titles;
  float code_w = 0, title_w = 0;
  for (const auto& p : s.installed_packs) {
    std::string title = server_title_text(p.title);
    if (p.coverage) {
      const std::string pct = one_decimal(*p.coverage);
      const TrFill fill[] = {{"pct", pct}};
      title += "  (" + tr_fill(lang, "tr_translated", fill) + ")";
    }
    code_w = std::max(code_w, measure_text(tr_language_text(p.language), 14, GuiFamily::Monospace).width);
    title_w = std::max(title_w, measure_text(title, kTrBody, GuiFamily::Proportional).width);
    // Kept in the order of the packs, so the second pass can use the same index for both.
    titles.push_back(std::move(title));
  }
  const float width = region.width();
  // The caps leave room for the buttons: in a region 800 wide the code gets at most 160 and the
  // title at most 360.
  code_w = std::min(code_w, width * 0.2f);
  title_w = std::min(title_w, width * 0.45f);
  for (std::size_t i = 0; i < s.installed_packs.size(); ++i) {
    const InstalledPack& p = s.installed_packs[i];
    const ScreenRect r = region.claim(kTrRowHeight);
    region.space(4);
    float x = r.x0;
    (void)tr_cell_text(painter, tr_language_text(p.language), x, r.y0, r.height(), 14, GuiFamily::Monospace,
                       palette::kTextNormal, code_w);
    x += code_w + 12;
    (void)tr_cell_text(painter, titles[i], x, r.y0, r.height(), kTrBody, GuiFamily::Proportional, palette::kTextNormal,
                       title_w);
    x += title_w + 12;
    installed_translation_row(s, painter, {x, r.y0, r.x1, r.y1}, i, p, snapshot, lang, can_start, slot, job_running);
  }
}

// While a listing runs the panel shows a spinner; with neither a listing nor a list it offers the
// load button. The filter box appears whenever a list is present, so a list kept during a new
// listing shows both.
void translation_server_panel(LauncherState& s, LayoutRegion& region, UiLanguage lang, const std::optional<std::string>& running,
                              const std::optional<std::vector<ServerTranslation>>& server_list) {
  ImDrawList& painter = *region.painter;
  const ScreenRect r = region.claim(kTrRowHeight + 4);
  float x = r.x0;
  x += tr_cell_text(painter, tr(lang, "tr_server"), x, r.y0, r.height(), kTrBody, GuiFamily::Proportional,
                    palette::kTextNormal, r.width()) + 12;
  if (running && running->empty()) {
    tr_spinner(painter, x + 8, (r.y0 + r.y1) / 2, 7);
    x += 24;
    x += tr_cell_text(painter, tr(lang, "tr_loading"), x, r.y0, r.height(), kTrBody, GuiFamily::Proportional, kTrDim,
                      std::max(r.x1 - x, 10.0f)) + 12;
  } else if (!server_list) {
    // Disabled during an install or removal too, since a listing needs the same single job record.
    const TrButton b = tr_button(s, painter, {FocusTarget::Kind::Action, "tr_load", 0}, tr(lang, "tr_load"), x, r.y0 + 2,
                                 r.height() - 4, !running);
    if (b.activated && s.translations) (void)start_server_listing(*s.translations);
    x += b.width + 12;
  }
  if (!server_list) return;
  // The filter box edits the launcher's `server_filter` on every keystroke.
  static thread_local std::vector<char> buffer;
  constexpr std::size_t kFilterBytes = 256;
  buffer.assign(kFilterBytes, '\0');
  // At most 255 bytes are copied into the zeroed buffer, so a terminating zero always remains for
  // ImGui and for the assignment below. A longer filter is shown cut.
  std::memcpy(buffer.data(), s.server_filter.data(), std::min(s.server_filter.size(), kFilterBytes - 1));
  const float field_h = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(x, (r.y0 + r.y1 - field_h) / 2));
  ImGui::SetNextItemWidth(140);
  // A string of its own, because ImGui wants a zero-terminated hint and a view need not have one.
  const std::string hint(tr(lang, "tr_filter"));
  if (ImGui::InputTextWithHint("##tr server filter", hint.c_str(), buffer.data(), buffer.size())) {
    s.server_filter = buffer.data();
  }
}

// Draws the filtered entries in a scrolling child window and reports an activated button through
// `slot`. With no matching entry it claims no height at all.
void server_list_grid(LauncherState& s, LayoutRegion& region, const std::vector<ServerTranslation>& list,
                      std::string_view filter_lower, bool can_start, UiLanguage lang, PackActionSlot& slot) {
  const std::vector<std::size_t> rows = server_rows(list, filter_lower);
  if (rows.empty()) return;
  // Each row takes 28 plus a gap of 3. Five rows make the window 155 high; ten would need 310, so
  // it stops at 220 and scrolls.
  const float content_h = static_cast<float>(rows.size()) * (kTrServerRowHeight + 3);
  const float h = std::min(content_h, kTrServerListMax);
  const float width = region.width();
  ImGui::SetCursorScreenPos(ImVec2(region.left, region.y));
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("tr server list", ImVec2(width, h), false, kFlags);
  // The padding has taken effect once BeginChild returns, so it is popped here and does not reach
  // windows opened later.
  ImGui::PopStyleVar();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The cursor position already includes the scroll offset, so rows laid out from here move with
  // the list.
  const float top = ImGui::GetCursorScreenPos().y;
  LayoutRegion inner{&painter, region.left, region.left + width, top};
  // Four columns 12 apart: the button, the code, the title, the estimate.
  const std::string_view install = tr(lang, "tr_install"), update = tr(lang, "tr_update");
  // Sized for the wider of the two labels, so the code column starts at the same x in every row.
  // The 20 must match the padding in tr_button.
  const float button_w = std::max(measure_text(install, kTrBody, GuiFamily::Serif).width,
                                  measure_text(update, kTrBody, GuiFamily::Serif).width) + 20;
  float code_w = 0, title_w = 0;
  // Indexed by position in `list`, not by visible row; entries the filter leaves out stay empty.
  std::vector<std::string> titles(list.size());
  for (std::size_t i : rows) {
    code_w = std::max(code_w, measure_text(tr_language_text(language_of_id(list[i].id)), 14, GuiFamily::Monospace).width);
    titles[i] = server_title_text(list[i].title);
    title_w = std::max(title_w, measure_text(titles[i], kTrBody, GuiFamily::Proportional).width);
  }
  code_w = std::min(code_w, width * 0.15f);
  title_w = std::min(title_w, width * 0.35f);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const ServerTranslation& e = list[rows[n]];
    const std::string_view code = language_of_id(e.id);
    const ScreenRect r = inner.claim(kTrServerRowHeight);
    inner.space(3);
    // A row scrolled out of the list's view keeps only its button's target, for the keys.
    const bool in_view = r.y1 >= painter.GetClipRectMin().y && r.y0 <= painter.GetClipRectMax().y;
    // An unmanaged pack of the same language does not count as installed, so its entry still
    // offers an install.
    const bool installed = std::any_of(s.installed_packs.begin(), s.installed_packs.end(),
                                       [&](const InstalledPack& p) { return p.managed && p.language == code; });
    const std::string_view key = installed ? "tr_update" : "tr_install";
    // The offset of 1000 keeps these targets apart from the installed rows, which use the same
    // "tr_update" key with small row numbers. Using the list position rather than the visible row
    // keeps focus on the same entry while the filter changes.
    const TrButton b = tr_button(s, painter, {FocusTarget::Kind::Pack, key, 1000 + rows[n]}, tr(lang, key), r.x0, r.y0,
                                 r.height(), can_start);
    // An update is an install of the same language; there is no separate action for it.
    if (b.activated) slot = PackAction{PackAction::Kind::Install, std::string(code)};
    if (!in_view) continue;
    float x = r.x0 + button_w + 12;
    (void)tr_cell_text(painter, tr_language_text(code), x, r.y0, r.height(), 14, GuiFamily::Monospace, palette::kTextNormal,
                       code_w);
    x += code_w + 12;
    (void)tr_cell_text(painter, titles[rows[n]], x, r.y0, r.height(), kTrBody, GuiFamily::Proportional,
                       palette::kTextNormal, title_w);
    x += title_w + 12;
    (void)tr_cell_text(painter, server_estimate_text(lang, e), x, r.y0, r.height(), kTrSmall, GuiFamily::Proportional,
                       kTrDim, std::max(r.x1 - x, 10.0f));
  }
  // Moving the cursor to the end and submitting an empty item tells ImGui how tall the content is.
  // The rows were placed by hand, so without this the scroll range would not be sure to reach the
  // last one.
  ImGui::SetCursorScreenPos(ImVec2(region.left, inner.y));
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::EndChild();
  // The outer region moves on by the visible height, not by the full height of the content.
  region.space(h);
}

namespace {

// A job's end brings its outcome line into view once; a listing that succeeds only shows its list.
void reveal_new_job_line(LauncherState& s, const TranslationJob& snapshot, JobLineView::Kind kind, const ScreenRect& line) {
  // Waits until the job has ended, and then handles each generation once, so the view is not
  // pulled back to the line on every later frame.
  if (snapshot.running || snapshot.generation == s.revealed_job_generation) return;
  const bool listed = snapshot.server_list.has_value();
  const bool outcome = kind != JobLineView::Kind::None && kind != JobLineView::Kind::Progress;
  // A list that was absent at the last check and is present now means that a listing has just
  // succeeded, which needs no scrolling. Later outcomes with the list still there are revealed.
  if (outcome && !(listed && !s.revealed_with_list)) reveal_notice(s, line);
  // Recorded even when nothing was revealed, or the same ended job would be considered again on
  // the next frame.
  s.revealed_job_generation = snapshot.generation;
  s.revealed_with_list = listed;
}

}  // namespace

// Widens the region to the content width when it is narrower, but never narrows it. Without a
// translations state only the top gap is claimed. Past that point the region must have a painter,
// since it is dereferenced unchecked.
void translations_tab(LauncherState& s, LayoutRegion& region, float content_width, UiLanguage lang) {
  region.right = std::max(region.right, region.left + content_width);
  region.space(6);
  const std::optional<std::string> game_folder = translation_game_folder(s);
  if (!s.translations) return;
  const TranslationsState& t = *s.translations;
  const TranslationJob snapshot = pack_job_state(t.job);
  // Workers wake nobody: progress moves by these frames alone.
  if (snapshot.running) s.wants_frame_in = s.wants_frame_in ? std::min(*s.wants_frame_in, 0.15) : 0.15;
  const bool job_running = snapshot.running.has_value();
  const bool can_start = !job_running && game_folder.has_value();
  ImDrawList& painter = *region.painter;

  const ScreenRect heading = region.claim(30);
  paint_text_outlined(painter, tr(lang, "tr_title"), heading.x0, heading.y0 + 4, 18, GuiFamily::Serif, palette::kTextFocus,
                      false);
  tr_line(region, tr(lang, "tr_installed"), kTrBody, palette::kTextNormal);
  if (s.installed_packs.empty()) tr_line(region, tr(lang, "tr_none"), kTrBody, kTrDim);
  PackActionSlot installed_action, server_action;
  installed_pack_rows(s, region, snapshot, lang, can_start, installed_action, job_running);
  region.space(4);
  translation_server_panel(s, region, lang, snapshot.running, snapshot.server_list);
  if (snapshot.server_list) {
    // The filter is lowered here once, as the matching and ranking functions expect.
    server_list_grid(s, region, *snapshot.server_list, full_lower(s.server_filter), can_start, lang, server_action);
  }
  const PackActionSlot action = frame_pack_action(std::move(installed_action), std::move(server_action));
  if (!game_folder) tr_line(region, tr(lang, "tr_needs_data"), kTrBody, kTrWarn);

  const JobLineView line = translation_job_line(lang, snapshot, s.env);
  // Taken before the line is drawn, so the band passed to reveal_new_job_line covers its full
  // height, however many lines it wraps to.
  const float line_top = region.y;
  switch (line.kind) {
    case JobLineView::Kind::None: break;
    case JobLineView::Kind::Progress: {
      region.space(4);
      const ScreenRect bar = region.claim(22);
      // The bar stops growing at 420 wide, while the status line below it may use the whole
      // region.
      tr_progress_bar(painter, {bar.x0, bar.y0, bar.x0 + std::min(bar.width(), 420.0f), bar.y1}, line.fraction,
                      line.animated, line.text);
      region.space(4);
      tr_line(region, line.status, kTrSmall, kTrDim);
      break;
    }
    case JobLineView::Kind::Installed: tr_line(region, line.text, kTrBody, kTrDone); break;
    case JobLineView::Kind::Removed: tr_line(region, line.text, kTrBody, palette::kTextNormal); break;
    case JobLineView::Kind::Failed: tr_line(region, line.text, kTrBody, palette::kTextDanger); break;
  }
  reveal_new_job_line(s, snapshot, line.kind, {region.left, line_top, region.right, region.y});
  tr_line(region, translations_caption(lang, t.config_folder, s.env), kTrSmall, kTrDim);
  region.space(10);  // before the next page's heading
  // Started last, once the whole frame has been drawn from one snapshot. The result is ignored,
  // since a refused start has no worker to follow up.
  if (action) (void)start_pack_action(t, *action, game_folder);
}

}  // namespace yvex
