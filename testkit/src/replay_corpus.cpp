#include "yvex_testkit/replay_corpus.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <span>

#include <fmt/format.h>

#include <yvex/file.hpp>
#include <yvex_core/gamemgr.hpp>
#include <yvex_core/hidden_frame.hpp>
#include <yvex_core/replay.hpp>
#include <yvex_core/supervisor.hpp>
#include <yvex_formats/game_keys_scores.hpp>
#include <yvex_formats/replay.hpp>
#include <yvex_out/drawlist.hpp>

#include "yvex_testkit/trace_text.hpp"
#include "yvex_testkit/world.hpp"

#ifndef YVEX_SOURCE_DIR
#define YVEX_SOURCE_DIR "."
#endif

namespace yvex_testkit {
namespace {

namespace yc = yvex_core;
namespace yf = yvex_formats;

constexpr const char* kSlotPath = "replay/yvx_01.rpy";
constexpr std::int32_t kGameScene = 2, kTitleAfterReplay = 7;
constexpr std::array<std::uint8_t, 8> kName{'C', 'O', 'R', 'P', 'U', 'S', 0, 0};

// Shot held most of the time, with moves, focus and a bomb in between (the fidelity corpus's
// opening), then what each recipe adds. The route recipes change the focused stretch between
// the opening's first and last keys.
const std::string kPlayFirst = "90:0,240:1,40:65,40:129,200:1,1:3,120:1";
const std::string kPlayLast = "60:69,60:133,60:17,60:33";
const std::string kPlay = kPlayFirst + ",60:5," + kPlayLast;

ReplayRecipe recipe(std::string name, std::vector<std::uint64_t> stages, std::uint64_t stage, std::uint8_t player,
                    std::int32_t rank, std::uint16_t seed, std::string input, std::uint64_t frames) {
  ReplayRecipe r;
  r.name = std::move(name);
  r.game.stages = std::move(stages);
  r.options.stage = stage;
  r.options.player = player;
  r.options.rank = rank;
  r.options.seed = seed;
  r.input = std::move(input);
  r.frames = frames;
  return r;
}

// The steps of a run and the lines they give.
struct Runner {
  yc::World& world;
  TestSession& session;
  const ReplayRunOptions& options;
  ReplayTrace trace{};
  std::uint64_t steps = 0;
  // The stage set-up count and replay frame of the last line.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> last{};
  bool in_game = false;
  std::optional<std::int32_t> asked{};

  // One step and its draw; false when the run cannot go on. As the program runs the steps
  // before a frame's drawn one: hidden, emitting nothing.
  bool step() {
    if (options.script_keys) answer_script_keys();
    const bool cleared_before = (world.state.game_flags & yc::replay_flag::kStageCleared) != 0;
    const bool drawn = (steps + 1) % std::max<std::uint32_t>(options.steps_per_draw, 1) == 0;
    const yc::StepResult r = drawn ? yc::world_step(world) : yc::step_hidden_frame(world);
    steps += 1;
    if (r == yc::StepResult::Quit) {
      trace.end = "quit";
      return false;
    }
    if (r == yc::StepResult::ToTitle) {
      trace.end = "title";
      return false;
    }
    if (drawn) yc::draw_world(world);
    session.draw->frames.clear();
    (void)yvex_out::take_frame(world.draw_list);
    session.audio->commands.clear();
    take_line(cleared_before);
    if (options.watch) options.watch(world, steps);
    // The game's end is named by the scene the game asked for (playback's 7 leads to the title).
    const std::int32_t scene = world.state.current_scene;
    if (scene == kGameScene) {
      in_game = true;
      if (world.state.scene_request != kGameScene) asked = world.state.scene_request;
    }
    if (in_game && scene != kGameScene) {
      trace.end = fmt::format("scene {}", asked.value_or(scene));
      return false;
    }
    return true;
  }

  // The script's word at its cursor is the one this step's input reads.
  void answer_script_keys() {
    yc::Supervisor* sup = world.state.supervisor.get();
    if (sup == nullptr || !sup->input_script || sup->input_frames >= sup->input_script->size()) return;
    std::uint16_t& keys = (*sup->input_script)[sup->input_frames];
    keys = options.script_keys(world, keys);
  }

  void take_line(bool cleared_before) {
    const yc::WorldState& s = world.state;
    if (!s.replay || s.replay->frame == 0 || cleared_before) return;
    // The frame of a game over is not compared: a live game opens its continue menu there (whose
    // sprites draw from the generator), a playback ends.
    if (s.continue_request != 0 || s.scene_request == kTitleAfterReplay) return;
    const std::pair<std::uint32_t, std::uint32_t> key{s.game_flow.stages_started, s.replay->frame};
    if (last == key) return;
    ReplayFrame f;
    f.stage = s.stage_index;
    f.frame = s.replay->frame;
    const auto t0 = std::chrono::steady_clock::now();
    const auto parts = yc::play_state_hashes(s);
    trace.hash_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (std::size_t i = 0; i < parts.size(); ++i) f.parts[i] = parts[i].hash;
    f.combined = yc::play_state_hash(parts);
    trace.frames.push_back(f);
    if (options.dump_line == trace.frames.size()) {
      for (std::size_t i = 0; i < parts.size(); ++i) trace.dump.push_back(yc::play_state_part_text(s, i));
    }
    last = key;
  }

  bool lines_full(std::optional<std::uint64_t> lines) const { return lines && trace.frames.size() >= *lines; }

  void finish(std::chrono::steady_clock::time_point t0) {
    if (trace.end.empty()) trace.end = "steps";
    trace.steps = steps;
    trace.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
};

yvex::Result<yc::World, yvex::Error> boot(const ReplayRecipe& recipe, TestSession& session, yc::SessionOptions start) {
  auto booted = yc::boot_world_now(session.request(std::move(start), false));
  if (!booted.ok()) return yvex::err(booted.error().context(fmt::format("{}: boot failed", recipe.name)));
  return std::move(booted).value();
}

std::string hex8(std::uint64_t v) { return fmt::format("{:08x}", v & 0xFFFFFFFFu); }

std::vector<std::string> frame_fields(const ReplayFrame& f) {
  std::vector<std::string> out{std::to_string(f.stage), std::to_string(f.frame), fmt::format("{:016x}", f.combined)};
  for (const std::uint64_t p : f.parts) out.push_back(hex8(p));
  return out;
}

yvex::Result<std::vector<std::uint8_t>, yvex::Error> read_golden(const std::string& path) {
  auto bytes = yvex::read_file_bytes(path);
  if (!bytes.ok()) {
    return yvex::err(yvex::Error(fmt::format("golden missing: {} (scripts/replay-corpus --update writes it)", path)));
  }
  return std::move(bytes).value();
}

// The first place where two dumps differ, with some of what comes before and after.
std::string text_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i > 160 ? i - 160 : 0;
  return fmt::format("at character {}:\n  first:  …{}…\n  second: …{}…", i, a.substr(from, i - from + 80),
                     b.substr(from, i - from + 80));
}

// Reads the part that differs in both runs again at the differing line.
template <class RunA, class RunB>
void add_detail(ReplayDiff& d, RunA&& run_a, RunB&& run_b) {
  const auto names = replay_field_names();
  const auto it = std::find(names.begin(), names.end(), d.field);
  if (it == names.end() || it - names.begin() < 3) return;
  const std::size_t part = static_cast<std::size_t>(it - names.begin()) - 3;
  ReplayRunOptions o;
  o.dump_line = d.line;
  o.max_lines = d.line;
  auto a = run_a(o);
  auto b = run_b(o);
  if (!a.ok() || !b.ok() || a.value().dump.size() <= part || b.value().dump.size() <= part) return;
  d.detail = text_difference(a.value().dump[part], b.value().dump[part]);
}

}  // namespace

std::vector<ReplayRecipe> replay_recipes() {
  std::vector<ReplayRecipe> out;
  // Stage 1 with no spare life: the first death is the game over, and the live game takes the
  // continue, which its replay never reaches (a game over ends a playback at the result).
  {
    std::string taps;
    for (int i = 0; i < 40; ++i) taps += ",10:0,1:1";
    // Up on the continue menu picks "continue"; the taps confirm it once the menu takes keys.
    // The stage-clear tally goes on at a new press of the shot key, let go for a frame once the
    // continued stage has ended.
    ReplayRecipe r = recipe("stage1-continue", {0, 1}, 0, 0, 1, 0x1234,
                            "90:0,240:1,40:65,30:0,1:16" + taps + ",430:1,1:0,1069:1", 1500);
    r.lives = 0;
    r.playback_ends_early = true;
    out.push_back(std::move(r));
  }
  // Stage 1 into stage 2: waves, both dialogues, both boss cards, a bomb and a death in each
  // stage, then the stage-start values, the carried score and the generator's restore.
  // The shot key is let go for a frame after stage 1 has ended: the tally waits for a new press.
  out.push_back(recipe("stage1-stage2", {0, 1, 2}, 0, 1, 1, 0x2345, kPlay + ",240:1,1:0,2759:1", 2400));
  // Spell practice of stage 1's first card: once its boss has left, the practice ends in the
  // continue menu (a playback ends there).
  {
    ReplayRecipe r = recipe("spell-practice", {0}, 0, 2, 1, 0x3456, kPlay + ",1000:1", 900);
    r.game_flags = yc::replay_flag::kPractice | yc::replay_flag::kSpellPractice;
    r.playback_ends_early = true;
    r.spell_card = static_cast<std::uint16_t>(synthetic_boss_cards(0).first);
    out.push_back(std::move(r));
  }
  // Stage practice from stage 3.
  {
    ReplayRecipe r = recipe("practice-stage3", {2, 3}, 2, 3, 2, 0x4567, kPlay + ",1000:1", 1200);
    r.game_flags = yc::replay_flag::kPractice;
    out.push_back(std::move(r));
  }
  // Pauses while recording: the pause key opens the menu, a second press closes it.
  out.push_back(recipe("pauses", {1, 2}, 1, 4, 1, 0x5678,
                       "90:0,120:1,1:9,60:0,1:8,30:0,200:1,1:8,10:0,1:8,100:65,1:9,45:0,1:8,600:1", 1100));
  // The route decision of stage 5: the live rule's three classes (no marks; stage 6 cleared with
  // the first team; a second-team shot type), each stored in the route byte and played back.
  SyntheticGameSpec route_game;
  route_game.stages = {5, 6, 7};
  route_game.wave_frames = 240;
  route_game.card_frames = 120;
  // The stage ends at step 783, within the opening's focused stretch; the shot key is let go
  // for the step after it, so that the tally's wait ends at once on the new press.
  const std::string route_play = kPlayFirst + ",52:5,1:4,7:5," + kPlayLast + ",2000:1";
  {
    ReplayRecipe r = recipe("route-0", {}, 5, 0, 1, 0x6789, route_play, 1300);
    r.game = route_game;
    out.push_back(std::move(r));
  }
  {
    ReplayRecipe r = recipe("route-1", {}, 5, 1, 1, 0x789a, route_play, 1300);
    r.game = route_game;
    r.options.clrd = std::vector<std::uint16_t>{1, 0x40};
    out.push_back(std::move(r));
  }
  {
    ReplayRecipe r = recipe("route-2", {}, 5, 6, 1, 0x89ab, route_play, 1300);
    r.game = route_game;
    out.push_back(std::move(r));
  }
  // Recorded with the draw interval 2: the draw steps that change state run every second call.
  {
    ReplayRecipe r = recipe("draw-interval-2", {1, 2}, 1, 5, 2, 0x9abc, kPlay + ",1000:1", 900);
    r.draw_interval = 2;
    out.push_back(std::move(r));
  }
  // A hand-built file with three key words a frame.
  {
    ReplayRecipe r = recipe("three-words", {1, 2}, 1, 7, 1, 0xabcd, kPlay + ",1000:1", 800);
    r.wide_keys = true;
    out.push_back(std::move(r));
  }
  return out;
}

yvex::Result<ReplayRecording, yvex::Error> record_replay(const ReplayRecipe& recipe, const ReplayRunOptions& options) {
  TestSession session = synthetic_game_session(recipe.game);
  yc::SessionOptions start = recipe.options;
  start.input = recipe.input;
  YVEX_TRY(yc::World world, boot(recipe, session, start));
  if (recipe.lives) world.state.config.lives = *recipe.lives;
  world.state.config.draw_interval = recipe.draw_interval;
  world.state.game_flags |= recipe.game_flags;
  world.state.spell_card = recipe.spell_card;
  Runner run{world, session, options};
  const auto t0 = std::chrono::steady_clock::now();
  while (run.steps < recipe.frames && !run.lines_full(options.max_lines) && run.step()) {
  }
  run.finish(t0);
  if (!world.state.score_record.replay_record) {
    return yvex::err(yvex::Error(fmt::format("{}: no recording left after {} steps ({})", recipe.name, run.steps, run.trace.end)));
  }
  world.state.saves_enabled = true;
  yc::write_replay_file(world, 1, kName);
  const auto it = session.host->files.find(kSlotPath);
  if (it == session.host->files.end()) return yvex::err(yvex::Error(fmt::format("{}: the replay was not written", recipe.name)));
  ReplayRecording out{std::move(run.trace), it->second};
  if (recipe.wide_keys) out.file = widen_replay_keys(out.file);
  return out;
}

yvex::Result<ReplayTrace, yvex::Error> play_replay(const ReplayRecipe& recipe, const std::vector<std::uint8_t>& file,
                                                   std::uint64_t lines, const ReplayRunOptions& options) {
  TestSession session = synthetic_game_session(recipe.game);
  session.host->files[kSlotPath] = file;
  yc::SessionOptions start;
  start.replay = kSlotPath;
  if (!options.drop_clear_marks) start.clrd = recipe.options.clrd;
  YVEX_TRY(yc::World world, boot(recipe, session, start));
  // The list's start replaces the option's before the game's first step.
  if (options.list_start) {
    const std::vector<std::uint8_t> v = version_file();
    auto read = yf::read_replay(file, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
    if (!read.ok()) return yvex::err(yvex::Error(fmt::format("{}: {}", recipe.name, read.error().display())));
    if (!yc::start_replay_playback(world, std::move(read).value(), true, *options.list_start, false, 0)) {
      return yvex::err(yvex::Error(fmt::format("{}: playback from stage {} refused", recipe.name, *options.list_start)));
    }
  }
  world.state.config.draw_interval = options.player_draw_interval;
  Runner run{world, session, options};
  const std::uint64_t cap = std::min<std::uint64_t>(lines, options.max_lines.value_or(lines));
  const std::uint64_t step_cap = 2 * recipe.frames + 1000;
  const auto t0 = std::chrono::steady_clock::now();
  while (!run.lines_full(cap) && run.steps < step_cap && run.step()) {
  }
  run.finish(t0);
  return std::move(run.trace);
}

std::vector<std::uint8_t> widen_replay_keys(const std::vector<std::uint8_t>& file) {
  const std::vector<std::uint8_t> v = version_file();
  auto read = yf::read_replay(file, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  if (!read.ok()) return {};
  yf::ReplayRecord r = std::move(read).value();
  for (auto& slot : r.stages) {
    if (!slot) continue;
    std::vector<std::uint16_t> wide;
    wide.reserve(slot->keys.size() * 3);
    for (const std::uint16_t k : slot->keys) {
      wide.push_back(k);
      wide.push_back(static_cast<std::uint16_t>(~k));
      wide.push_back(0x5a5a);
    }
    slot->keys = std::move(wide);
  }
  r.key_layout = 1;
  const yf::ReplayFileDraws draws{file[20], static_cast<std::uint8_t>(file[21] - yf::game_keys::kReplayMaskSeedOffset)};
  auto encoded = yf::encode_replay_file(r, draws);
  return encoded.ok() ? std::move(encoded).value() : std::vector<std::uint8_t>{};
}

std::vector<std::string> replay_field_names() {
  std::vector<std::string> out{"stage", "frame", "play_state"};
  for (const auto& p : yc::play_state_hashes(yc::WorldState{})) out.emplace_back(p.name);
  return out;
}

std::string replay_trace_text(const ReplayTrace& trace, std::string_view recipe) {
  std::string out = fmt::format("# replay trace: {}\n#", recipe);
  for (const auto& n : replay_field_names()) out += " " + n;
  out += '\n';
  for (const ReplayFrame& f : trace.frames) append_trace_line(out, frame_fields(f));
  out += "# end: " + trace.end + "\n";
  return out;
}

yvex::Result<ReplayTrace, yvex::Error> parse_replay_trace(std::string_view text) {
  ReplayTrace trace;
  const std::size_t want = 3 + yc::kPlayStateParts;
  std::uint64_t line_no = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_no;
    if (line.empty()) continue;
    if (line.front() == '#') {
      constexpr std::string_view kEnd = "# end: ";
      if (line.substr(0, kEnd.size()) == kEnd) trace.end = std::string(line.substr(kEnd.size()));
      continue;
    }
    const std::vector<std::string_view> t = split_trace_fields(line);
    if (t.size() != want) return yvex::err(yvex::Error(fmt::format("line {}: {} fields, {} expected", line_no, t.size(), want)));
    ReplayFrame f;
    bool ok = parse_trace_number(t[0], f.stage) && parse_trace_number(t[1], f.frame) && t[2].size() == 16 &&
              parse_trace_number(t[2], f.combined, 16);
    for (std::size_t i = 0; i < f.parts.size(); ++i) ok = ok && t[3 + i].size() == 8 && parse_trace_number(t[3 + i], f.parts[i], 16);
    if (!ok) return yvex::err(yvex::Error(fmt::format("line {}: a field is not a number of its kind", line_no)));
    trace.frames.push_back(f);
  }
  return trace;
}

std::string ReplayDiff::message() const {
  std::string m = fmt::format("first difference at line {} ({}), {}: {} vs {}", line, at, field, a, b);
  if (!detail.empty()) m += "\n" + field + " " + detail;
  return m;
}

std::optional<ReplayDiff> compare_replay_traces(const ReplayTrace& a, const ReplayTrace& b, bool allow_prefix) {
  const auto names = replay_field_names();
  const std::size_t n = std::min(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto fa = frame_fields(a.frames[i]), fb = frame_fields(b.frames[i]);
    if (fa == fb) continue;
    // The part that differs says more than the combined value: name it first.
    std::size_t k = 0;
    for (std::size_t j = 3; j < fa.size(); ++j) {
      if (fa[j] != fb[j]) {
        k = j;
        break;
      }
    }
    if (k == 0) {
      while (fa[k] == fb[k]) ++k;
    }
    const std::string at = fmt::format("stage {} frame {}", b.frames[i].stage, b.frames[i].frame);
    return ReplayDiff{i + 1, at, names[k], fa[k], fb[k], {}};
  }
  if (a.frames.size() != b.frames.size() && !allow_prefix) {
    return ReplayDiff{n + 1, "end", "line count", fmt::format("{} ({})", a.frames.size(), a.end),
                      fmt::format("{} ({})", b.frames.size(), b.end), {}};
  }
  return std::nullopt;
}

ReplayOutcome check_replay_recipe(const ReplayRecipe& recipe, const ReplayRunOptions& options, bool record) {
  const std::string rpy_path = replay_golden_path(recipe.name, "rpy");
  const std::string txt_path = replay_golden_path(recipe.name, "txt");
  auto rpy = read_golden(rpy_path);
  if (!rpy.ok()) return {false, rpy.error().display(), 0};
  auto txt = read_golden(txt_path);
  if (!txt.ok()) return {false, txt.error().display(), 0};
  auto golden = parse_replay_trace(std::string_view(reinterpret_cast<const char*>(txt.value().data()), txt.value().size()));
  if (!golden.ok()) return {false, fmt::format("{}: {:#}", txt_path, golden.error()), 0};
  const ReplayTrace& want = golden.value();
  const bool capped = options.max_lines && *options.max_lines < want.frames.size();

  const std::uint64_t cap = want.frames.size() + (recipe.playback_ends_early ? 1 : 0);
  auto played = play_replay(recipe, rpy.value(), cap, options);
  if (!played.ok()) return {false, fmt::format("{:#}", played.error()), 0};
  const std::uint64_t lines = played.value().frames.size();
  if (!capped && played.value().end != want.end) {
    return {false, fmt::format("{}: playback of {} ended with {}, the golden with {}", recipe.name, rpy_path,
                               played.value().end, want.end),
            lines};
  }
  if (const auto d = compare_replay_traces(played.value(), want, capped)) {
    return {false,
            fmt::format("{}: playing {} against {}: {} (the golden keeps hashes only: `scripts/replay-corpus --update {}` on "
                        "this build shows where its own recording and playback part)",
                        recipe.name, rpy_path, txt_path, d->message(), recipe.name),
            lines};
  }
  if (!record) return {true, {}, lines};

  auto live = record_replay(recipe, options);
  if (!live.ok()) return {false, fmt::format("{:#}", live.error()), lines};
  const auto& rec = live.value();
  // The recording goes on where a playback ends early; its lines up to there must agree.
  if (auto d = compare_replay_traces(rec.trace, want, capped || recipe.playback_ends_early)) {
    // The playback of the golden file matched, so the recording is what moved: show where.
    add_detail(
        *d,
        [&](const ReplayRunOptions& o) {
          auto r = record_replay(recipe, o);
          return r.ok() ? yvex::Result<ReplayTrace, yvex::Error>(std::move(r).value().trace)
                        : yvex::Result<ReplayTrace, yvex::Error>(yvex::err(r.error()));
        },
        [&](const ReplayRunOptions& o) { return play_replay(recipe, rpy.value(), d->line, o); });
    return {false, fmt::format("{}: the recording against {}: {}", recipe.name, txt_path, d->message()), lines};
  }
  // A recording cut at the cap wrote a shorter file, also where the golden's playback ends
  // before the cap (a game over) while the live game went on.
  const bool recording_cut = options.max_lines && rec.trace.frames.size() >= *options.max_lines;
  if (!capped && !recording_cut && rec.file != rpy.value()) {
    const auto& a = rec.file;
    const auto& b = rpy.value();
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return {false, fmt::format("{}: the written file differs from {} at byte {} ({} and {} bytes)", recipe.name, rpy_path, i,
                               a.size(), b.size()),
            lines};
  }
  return {true, {}, lines};
}

yvex::Result<std::vector<std::string>, yvex::Error> update_replay_golden(const ReplayRecipe& recipe) {
  YVEX_TRY(const ReplayRecording rec, record_replay(recipe));
  // A playback that ends early must end before it makes a line more.
  const std::uint64_t lines = rec.trace.frames.size() + (recipe.playback_ends_early ? 1 : 0);
  YVEX_TRY(const ReplayTrace played, play_replay(recipe, rec.file, lines));
  if (recipe.playback_ends_early && played.end.substr(0, 6) != "scene ") {
    return yvex::err(yvex::Error(fmt::format("{}: playback did not end early ({} lines, {})", recipe.name,
                                             played.frames.size(), played.end)));
  }
  // Only a recording that its own playback reproduces becomes a golden.
  if (auto d = compare_replay_traces(played, rec.trace, recipe.playback_ends_early)) {
    add_detail(
        *d, [&](const ReplayRunOptions& o) { return play_replay(recipe, rec.file, d->line, o); },
        [&](const ReplayRunOptions& o) {
          auto r = record_replay(recipe, o);
          return r.ok() ? yvex::Result<ReplayTrace, yvex::Error>(std::move(r).value().trace)
                        : yvex::Result<ReplayTrace, yvex::Error>(yvex::err(r.error()));
        });
    return yvex::err(yvex::Error(fmt::format("{}: playback differs from the recording: {}", recipe.name, d->message())));
  }
  std::error_code ec;
  std::filesystem::create_directories(replay_golden_dir(), ec);
  const std::string rpy_path = replay_golden_path(recipe.name, "rpy");
  const std::string txt_path = replay_golden_path(recipe.name, "txt");
  const std::string_view bytes(reinterpret_cast<const char*>(rec.file.data()), rec.file.size());
  for (const auto& [path, content] : {std::pair<std::string, std::string>{rpy_path, std::string(bytes)},
                                      {txt_path, replay_trace_text(played, recipe.name)}}) {
    auto written = yvex::write_file_safely(path, content);
    if (!written.ok()) return yvex::err(yvex::Error(fmt::format("{}: {}", path, written.error().message())));
  }
  return std::vector<std::string>{rpy_path, txt_path};
}

std::string replay_golden_dir() { return std::string(YVEX_SOURCE_DIR) + "/testkit/replay"; }

std::string replay_golden_path(std::string_view recipe, std::string_view extension) {
  return fmt::format("{}/{}.{}", replay_golden_dir(), recipe, extension);
}

}  // namespace yvex_testkit
