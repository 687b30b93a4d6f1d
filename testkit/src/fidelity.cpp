/*
 * Plays fixed key scripts through synthetic games and reduces each frame to numbers and digests,
 * so that two runs can be compared frame by frame. run_fidelity makes a trace, fidelity_text and
 * parse_fidelity_text carry it to and from a golden file, and compare_fidelity finds the first
 * field that differs. check_fidelity joins these for one scenario, and update_fidelity_golden
 * writes the file it reads. The field order is shared by frame_fields, parse_line,
 * fidelity_field_names and draw_field, so a change to one needs the same change in the others.
 */
#include "yvex_testkit/fidelity.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include <yvex/file.hpp>
#include <yvex/hash.hpp>
#include <yvex_core/bullet.hpp>
#include <yvex_core/enemy.hpp>
#include <yvex_core/msg.hpp>
#include <yvex_core/player.hpp>
#include <yvex_core/stage.hpp>
#include <yvex_core/task.hpp>
#include <yvex_core/worldhash.hpp>
#include <yvex_out/drawlist.hpp>

#include "yvex_testkit/trace_text.hpp"

#ifndef YVEX_SOURCE_DIR
// Without a definition from the build, the golden folder is looked up from the working directory.
#define YVEX_SOURCE_DIR "."
#endif

namespace yvex_testkit {
namespace {

namespace yc = yvex_core;

FidelityScenario scenario(std::string name, std::vector<std::uint64_t> stages, std::uint64_t stage,
                          std::uint8_t player, std::int32_t rank, std::uint16_t seed, std::string input,
                          std::uint64_t frames) {
  FidelityScenario s;
  s.name = std::move(name);
  s.game.stages = std::move(stages);
  s.options.stage = stage;
  s.options.player = player;
  s.options.rank = rank;
  s.options.seed = seed;
  s.input = std::move(input);
  s.frames = frames;
  return s;
}

std::string sha_hex(std::span<const std::uint8_t> bytes) { return yvex::to_hex(yvex::sha256(bytes)); }

// The frame's draw commands: what is left in the World's list and what reached the sink.
yvex_out::DrawFrame collect_frame(yc::World& world, DrawLogState& sink) {
  yvex_out::DrawFrame frame;
  // Frames that reached the sink come first and the World's remainder last. The digest is taken
  // over this order, so swapping the two would change it for a frame that has both.
  for (auto& f : sink.frames) {
    std::move(f.commands.begin(), f.commands.end(), std::back_inserter(frame.commands));
    std::move(f.texture_jobs.begin(), f.texture_jobs.end(), std::back_inserter(frame.texture_jobs));
  }
  // The sink keeps its frames between steps, so without this the next frame would collect these
  // entries again.
  sink.frames.clear();
  yvex_out::DrawFrame rest = yvex_out::take_frame(world.draw_list);
  std::move(rest.commands.begin(), rest.commands.end(), std::back_inserter(frame.commands));
  std::move(rest.texture_jobs.begin(), rest.texture_jobs.end(), std::back_inserter(frame.texture_jobs));
  return frame;
}

// Frame number, world hash, 22 snapshot values, two generator values and two digests: 28 columns.
// parse_line refuses a line with any other count.
constexpr std::size_t kFields = 1 + 1 + 22 + 2 + 2;

// Columns by index: 0 frame, 1 world hash, 2 to 23 snapshot, 24 and 25 generator state and draws,
// 26 draw digest, 27 sound digest. The golden file and the comparison both use these strings, so a
// difference is reported just as the file shows it.
std::vector<std::string> frame_fields(const FidelityFrame& f) {
  std::vector<std::string> out;
  out.reserve(kFields);
  out.push_back(std::to_string(f.frame));
  // Padded to 16 digits because parse_line requires that width; a hash of 0x1f is written with 14
  // leading zeros.
  out.push_back(fmt::format("{:016x}", f.world_hash));
  for (const std::uint64_t v : f.snapshot) out.push_back(std::to_string(v));
  out.push_back(std::to_string(f.rng_state));
  out.push_back(std::to_string(f.rng_draws));
  out.push_back(f.draw_sha256);
  out.push_back(f.sound_sha256);
  return out;
}

// Upper case is refused: digests are compared as text, so one digest must have one spelling.
bool is_hex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

yvex::Result<FidelityFrame, yvex::Error> parse_line(std::string_view line) {
  const std::vector<std::string_view> t = split_trace_fields(line);
  if (t.size() != kFields) return yvex::err(yvex::Error(fmt::format("{} fields, {} expected", t.size(), kFields)));
  FidelityFrame f;
  bool ok = parse_trace_number(t[0], f.frame) && t[1].size() == 16 && parse_trace_number(t[1], f.world_hash, 16);
  // The snapshot starts at column 2, so its last value, index 21, is column 23 and the generator
  // state follows at 24. Once ok is false the remaining fields are no longer parsed.
  for (std::size_t i = 0; i < 22; ++i) ok = ok && parse_trace_number(t[2 + i], f.snapshot[i]);
  ok = ok && parse_trace_number(t[24], f.rng_state) && parse_trace_number(t[25], f.rng_draws) && is_hex64(t[26]) && is_hex64(t[27]);
  if (!ok) return yvex::err(yvex::Error("a field is not a number of its kind"));
  f.draw_sha256 = std::string(t[26]);
  f.sound_sha256 = std::string(t[27]);
  return f;
}

// The fields the state-only comparison leaves out: the draw digest.
bool draw_field(std::size_t index) { return index == 26; }

}  // namespace

std::vector<FidelityScenario> fidelity_scenarios() {
  // Shot held most of the time, with moves, focus and one bomb in between. Each folder also
  // holds the stage after the last one played, so that a stage end always leads somewhere.
  const std::string play = "90:0,240:1,40:65,40:129,200:1,1:3,120:1,60:5,60:69,60:133,60:17,60:33";
  // The stage-clear tally waits for a new press: the shot key is let go for a frame once the
  // stage has ended (about frame 1200) and held again, which goes on into the next stage.
  const std::string next_stage = ",210:1,1:0";
  std::vector<FidelityScenario> out;
  // The parts of the script add up: play covers 1031 frames and next_stage 211 more, so the shot
  // key is let go on frame 1242 of the script. The last hold reaches past the end of the run, at
  // 4031 against 3000 frames here and at 2531 against 1500 below.
  out.push_back(scenario("stage1-stage2", {0, 1, 2}, 0, 0, 1, 0x1234, play + next_stage + ",2789:1", 3000));
  out.push_back(scenario("stage2", {1, 2}, 1, 5, 2, 0x0777, play + next_stage + ",1289:1", 1500));
  // The Extra stage's clear leads to the result screen; taps of the shot key then go through
  // it to the title and from the title into a new game.
  std::string taps = ",40:1";
  // The 40 taps take 20 frames each. With play and the first hold that is 1031 + 40 + 800 = 1871
  // frames, so the tapping outlasts the 1800 frames of the scenario.
  for (int i = 0; i < 40; ++i) taps += ",10:0,10:1";
  out.push_back(scenario("extra", {kSyntheticExtraStage}, kSyntheticExtraStage, 2, 4, 0x4242, play + taps, 1800));
  // Copies the stage2 scenario by its position, so that one must stay second in the list. Only the
  // name and the emit switch differ; keys, seed and frame count have to stay equal for its state
  // to match the stage2 golden.
  FidelityScenario dark = out[1];
  dark.name = "stage2-no-emission";
  dark.emit = false;
  out.push_back(std::move(dark));
  return out;
}

// Names the scenario whose golden also serves this one, or nothing if it has its own. The link is
// by name, so renaming either scenario in fidelity_scenarios needs the same change here.
std::optional<std::string> fidelity_state_twin(const FidelityScenario& scenario) {
  if (scenario.name == "stage2-no-emission") return std::string("stage2");
  return std::nullopt;
}

void fidelity_draw(yc::World& world) { yc::draw_world(world); }

yvex::Result<FidelityTrace, yvex::Error> run_fidelity(const FidelityScenario& scenario, const FidelityRunOptions& options) {
  TestSession session = synthetic_game_session(scenario.game);
  yc::SessionOptions start = scenario.options;
  start.input = scenario.input;
  auto booted = yc::boot_world_now(session.request(start, false));
  if (!booted.ok()) return yvex::err(booted.error().context(fmt::format("{}: boot failed", scenario.name)));
  yc::World world = std::move(booted).value();
  world.emit = scenario.emit;
  // The option can only shorten a run: a max_frames above the scenario's own count has no effect.
  const std::uint64_t frames = std::min(scenario.frames, options.max_frames.value_or(scenario.frames));
  FidelityTrace trace;
  trace.frames.reserve(frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const yc::StepResult step = yc::world_step(world);
    // As the program does: a step that asks for the title rebuilds the session in the same
    // World, and that frame draws nothing (the rebuilt draw counter counts from the next step).
    if (step == yc::StepResult::ToTitle) {
      auto back = yc::try_return_to_title(world);
      if (!back.ok()) return yvex::err(back.error().context(fmt::format("{}: return to the title after frame {}", scenario.name, i)));
    } else {
      fidelity_draw(world);
    }
    // Also done after a return to the title, where fidelity_draw was skipped, so that such a frame
    // still gets a draw digest and a line in the trace.
    const yvex_out::DrawFrame drawn = collect_frame(world, *session.draw);
    FidelityFrame f;
    f.frame = i;
    f.world_hash = yc::world_hash(world.state);
    f.snapshot = yc::take_state_snapshot(world.state).values;
    f.rng_state = world.state.rng.state;
    f.rng_draws = world.state.rng.total_calls;
    f.draw_sha256 = sha_hex(yc::draw_frame_bytes(drawn));
    f.sound_sha256 = sha_hex(yc::sound_command_bytes(session.audio->commands));
    // Cleared each frame so that the sound digest covers this frame's commands and not all those
    // since the start.
    session.audio->commands.clear();
    // The callback must run before the push below, which moves the frame's strings away.
    if (options.watch) options.watch(world, f);
    trace.frames.push_back(std::move(f));
    // Draw texts are kept on request only; the trace otherwise holds just digests. They are keyed
    // by frame number, which is how compare_fidelity looks them up.
    if (options.keep_all_draws || options.keep_draw_frame == i) trace.draw_texts[i] = yc::draw_frame_text(drawn);
    // Checked last, so the frame on which the world quits is still recorded. The stopped text lets
    // check_fidelity tell a world that ended early from a run cut short by max_frames.
    if (step == yc::StepResult::Quit) {
      trace.stopped = fmt::format("the world quit after frame {}", i);
      break;
    }
  }
  return trace;
}

// One line of progress for a person to read. Parts of the state that are absent show as a dash, -1
// or 0, so it can be called in any scene.
std::string fidelity_watch_line(const yc::World& world, const FidelityFrame& frame) {
  const yc::WorldState& s = world.state;
  std::size_t bullets = 0, lasers = 0, enemies = 0;
  if (s.bullets) {
    for (const auto& b : s.bullets->bullets) bullets += b.state != 0 ? 1 : 0;
    for (const auto& l : s.bullets->lasers) lasers += l.active != 0 ? 1 : 0;
  }
  std::size_t effects = 0;
  for (const auto& e : s.effects.effects) effects += e.active != 0 ? 1 : 0;
  const std::uint64_t items = s.bullets ? s.bullets->items.active.size() : 0;
  std::string card = "-";
  if (s.enemies) {
    for (const auto& e : s.enemies->enemies) enemies += (e->flags & yc::enemy_flag::kInUse) != 0 ? 1 : 0;
    if (s.enemies->spell_card) card = std::to_string(s.enemies->spell_card->card_index);
  }
  std::string player = "-";
  if (s.player) player = fmt::format("({:.0f},{:.0f}) lives {} deaths {} bombs {} score {}", s.player->position.x, s.player->position.y, s.player->lives, s.player->death_count, s.player->bombs, s.player->score);
  return fmt::format("{:5} scene {}->{} stage {} frame {} enemies {} bullets {} lasers {} items {} effects {} card {} dialogue {} cleared {} player {}",
                     frame.frame, s.current_scene, s.scene_request, s.stage_index, s.stage ? s.stage->frame : -1, enemies,
                     bullets, lasers, items, effects, card, s.dialogue ? s.dialogue->entry : -1, s.dialogue ? s.dialogue->stage_cleared : 0, player);
}

// Must list the names in the order of frame_fields, since compare_fidelity uses one index for
// both.
std::vector<std::string> fidelity_field_names() {
  std::vector<std::string> out{"frame", "world_hash"};
  for (int i = 0; i < 22; ++i) out.push_back(fmt::format("snapshot[{}]", i));
  for (const char* n : {"rng_state", "rng_draws", "draw_sha256", "sound_sha256"}) out.emplace_back(n);
  return out;
}

// Header and stop note start with '#', so the parser can tell them from frame lines. The stop note
// is the only such line it reads back.
std::string fidelity_text(const FidelityTrace& trace, std::string_view scenario) {
  std::string out = fmt::format("# fidelity trace: {}\n#", scenario);
  for (const auto& n : fidelity_field_names()) out += " " + n;
  out += '\n';
  for (const FidelityFrame& f : trace.frames) append_trace_line(out, frame_fields(f));
  if (trace.stopped) out += "# stopped: " + *trace.stopped + "\n";
  return out;
}

yvex::Result<FidelityTrace, yvex::Error> parse_fidelity_text(std::string_view text) {
  FidelityTrace trace;
  std::uint64_t line_no = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline makes find return npos, which min turns into the text's size;
    // the end + 1 below then ends the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_no;
    // Accepts files with Windows line ends, whose '\r' would otherwise stick to the last digest
    // and fail is_hex64.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '#') {
      constexpr std::string_view kStopped = "# stopped: ";
      if (line.substr(0, kStopped.size()) == kStopped) trace.stopped = std::string(line.substr(kStopped.size()));
      continue;
    }
    auto f = parse_line(line);
    if (!f.ok()) return yvex::err(f.error().context(fmt::format("line {}", line_no)));
    // Frames must count up from 0 without gaps or repeats, because compare_fidelity pairs frames
    // by position and reports that position as the frame number.
    if (f.value().frame != trace.frames.size()) {
      return yvex::err(yvex::Error(fmt::format("line {}: frame {} out of order", line_no, f.value().frame)));
    }
    trace.frames.push_back(std::move(f).value());
  }
  return trace;
}

std::string FidelityDiff::message() const {
  std::string m = fmt::format("first difference at frame {}, {}: {} vs {}", frame, field, a, b);
  m += "\n--- draw of the first run ---\n" + draw_a.value_or("(not kept)\n");
  m += "--- draw of the second run ---\n" + draw_b.value_or("(not kept)\n");
  return m;
}

// Returns the earliest frame that differs and the first differing column in it, or nothing if the
// traces agree. The stopped texts are not compared.
std::optional<FidelityDiff> compare_fidelity(const FidelityTrace& a, const FidelityTrace& b, const FidelityCompare& how) {
  const auto names = fidelity_field_names();
  const std::size_t n = std::min(a.frames.size(), b.frames.size());
  const auto draws = [](const FidelityTrace& t, std::uint64_t i) -> std::optional<std::string> {
    const auto it = t.draw_texts.find(i);
    if (it == t.draw_texts.end()) return std::nullopt;
    return it->second;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (a.frames[i] == b.frames[i]) continue;
    const auto fa = frame_fields(a.frames[i]), fb = frame_fields(b.frames[i]);
    for (std::size_t k = 0; k < fa.size(); ++k) {
      // With state_only, a frame whose draw digest alone differs passes through this loop without
      // a result, and the search goes on with the next frame.
      if (fa[k] == fb[k] || (how.state_only && draw_field(k))) continue;
      return FidelityDiff{i, names[k], fa[k], fb[k], draws(a, i), draws(b, i)};
    }
  }
  // Lengths count only once all shared frames agree. Traces of 1000 and 1500 frames then give a
  // difference at frame 1000, the first one that only one of them has. allow_prefix accepts either
  // side being the shorter.
  if (a.frames.size() != b.frames.size() && !how.allow_prefix) {
    const auto at = static_cast<std::uint64_t>(n);
    return FidelityDiff{at, "frame count", std::to_string(a.frames.size()), std::to_string(b.frames.size()),
                        draws(a, n), draws(b, n)};
  }
  return std::nullopt;
}

FidelityOutcome check_fidelity(const FidelityScenario& scenario, const FidelityRunOptions& options) {
  using K = FidelityOutcome::Kind;
  const std::optional<std::string> twin = fidelity_state_twin(scenario);
  // A scenario with a twin is checked against the twin's golden, and state_only below then leaves
  // out the draw digest.
  const std::string path = fidelity_golden_path(twin.value_or(scenario.name));
  auto run = run_fidelity(scenario, options);
  if (!run.ok()) return {K::Failed, fmt::format("{:#}", run.error()), 0};
  const std::uint64_t frames = run.value().frames.size();
  auto bytes = yvex::read_file_bytes(path);
  if (!bytes.ok()) return {K::GoldenMissing, fmt::format("golden missing: {} (scripts/fidelity --update writes it)", path), frames};
  auto golden = parse_fidelity_text(std::string_view(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size()));
  if (!golden.ok()) return {K::Failed, fmt::format("{}: {:#}", path, golden.error()), frames};
  FidelityCompare how;
  how.state_only = twin.has_value();
  // A run shortened by max_frames may match the start of the golden: 500 of 1500 frames are
  // compared and the rest is ignored. If the world quit by itself at 500, the shorter length is
  // reported as a difference.
  how.allow_prefix = frames < scenario.frames && !run.value().stopped;
  const auto diff = compare_fidelity(run.value(), golden.value(), how);
  if (!diff) return {K::Match, {}, frames};
  // Run again to the differing frame to read what this build drew there; the golden keeps
  // digests only.
  FidelityRunOptions again = options;
  // The count is one more than the frame number so that the differing frame is included: a
  // difference at frame 120 needs 121 frames. The other options are copied, so a watch callback is
  // called again during this second run.
  again.max_frames = diff->frame + 1;
  again.keep_draw_frame = diff->frame;
  FidelityDiff shown = *diff;
  if (auto rerun = run_fidelity(scenario, again); rerun.ok()) {
    // There may be no text for that frame: if the run quit before the golden's end, the differing
    // frame is one it never reached, and the message then says "(not kept)".
    const auto it = rerun.value().draw_texts.find(diff->frame);
    if (it != rerun.value().draw_texts.end()) shown.draw_a = it->second;
  }
  shown.draw_b = fmt::format("(the golden keeps digests only: run `scripts/fidelity --draw {} {}` on the commit that wrote it)\n",
                             scenario.name, diff->frame);
  return {K::Differs, fmt::format("{} against {}: {}", scenario.name, path, shown.message()), frames};
}

yvex::Result<std::optional<std::string>, yvex::Error> update_fidelity_golden(const FidelityScenario& scenario) {
  // A scenario checked against its twin has no golden of its own, so an empty path is returned as
  // a success with nothing written.
  if (fidelity_state_twin(scenario)) return std::optional<std::string>{};
  auto run = run_fidelity(scenario);
  if (!run.ok()) return yvex::err(run.error());
  const std::string path = fidelity_golden_path(scenario.name);
  std::error_code ec;
  // The error_code overload does not throw on a file system error; if the folder could not be
  // made, the write that follows reports the failure.
  std::filesystem::create_directories(fidelity_golden_dir(), ec);
  auto written = yvex::write_file_safely(path, fidelity_text(run.value(), scenario.name));
  if (!written.ok()) return yvex::err(yvex::Error(fmt::format("{}: {}", path, written.error().message())));
  return std::optional<std::string>{path};
}

std::string fidelity_golden_dir() { return std::string(YVEX_SOURCE_DIR) + "/testkit/fidelity"; }

std::string fidelity_golden_path(std::string_view scenario) {
  return fmt::format("{}/{}.txt", fidelity_golden_dir(), scenario);
}

}  // namespace yvex_testkit
