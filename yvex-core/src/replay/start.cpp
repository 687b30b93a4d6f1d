// Starting a replay (from the title's list, as a demo, from the `replay` start option) and
// the start-up request of an ending.
#include <algorithm>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex_core/content.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_core {

namespace {

namespace yf = yvex_formats;

constexpr std::string_view kDemoPrefix = "demo";
constexpr std::int32_t kGameScene = 2;
constexpr std::int32_t kEndingScene = 9;

// The lowest slot that holds a record wins: with only slots 2 and 5 filled the answer is 2. An
// empty result tells a replay without stages apart from one that starts at stage 0.
std::optional<std::uint64_t> first_stage(const yf::ReplayRecord& r) {
  for (std::size_t i = 0; i < r.stages.size(); ++i) {
    if (r.stages[i]) return i;
  }
  return std::nullopt;
}

}  // namespace

// For a game that is played. When a replayed stage starts, `apply_replay_stage_start` overwrites
// this value with the configuration from the replay's info record.
void start_run_config(WorldState& state) { state.run_config = encode_config_record(state.config); }

// The refusals all come before the first write to the state, so a refused replay leaves the world
// as it was; keep new checks above that point. `start_stage` counts only when `from_list` is set,
// otherwise the first recorded stage replaces it. Success only files the record and requests the
// scene; the stage values are put in place later, by `apply_replay_stage_start`.
yvex::Result<void, yvex::Error> try_start_replay_playback(World& world, yf::ReplayRecord record, bool from_list,
                                                         std::uint64_t start_stage, bool demo, std::uint8_t demo_index) {
  WorldState& s = world.state;
  // Shot type, difficulty and card are read from fixed offsets of the info bytes below, so a short
  // record has to be refused first.
  if (record.info.size() < yf::kReplayInfoSize) {
    return yvex::err(yvex::Error(fmt::format("replay info record of {} bytes", record.info.size())));
  }
  if (!from_list) {
    const auto first = first_stage(record);
    if (!first) return yvex::err(yvex::Error("the replay has no stage"));
    start_stage = *first;
  } else if (!record.stages[start_stage % yf::kReplayStageCount]) {
    // The stage set-up needs the stage's record; refusing here keeps it from failing there.
    return yvex::err(
        yvex::Error(fmt::format("replay has no record for stage {}", start_stage % yf::kReplayStageCount)));
  }
  // Read as signed, so a stored 0xFFFF becomes -1: it passes the upper bound and skips the
  // spell-practice branch below. Card 0 is a real card, which is why that branch tests for 0 and
  // above.
  const auto card = static_cast<std::int16_t>(yf::u16_at(record.info, yf::kReplayInfoCard));
  if (card >= static_cast<std::int16_t>(yf::kSpellCardCount)) {
    // Card tables all over the game are indexed by it.
    return yvex::err(yvex::Error(fmt::format("replay names spell card {}, which does not exist", card)));
  }
  // Bytes from the file are forced into range instead of refused: difficulty 7 becomes 4, shot
  // type 14 becomes 2.
  s.difficulty = std::min<std::uint8_t>(record.info[3], 4);
  s.shot_type = static_cast<std::uint8_t>(record.info[2] % 12);
  s.stage_index = start_stage;
  // Of the old flags only the kept bits survive, so nothing else from the previous game reaches
  // the playback.
  s.game_flags = (s.game_flags & replay_flag::kKept) | replay_flag::kPlayback;
  if (card >= 0) {
    s.game_flags = (s.game_flags & replay_flag::kKept) | replay_flag::kSpellPractice | replay_flag::kPlayback;
    s.spell_card = static_cast<std::uint16_t>(card);
  }
  // The demo flag is added after the assignments above, which rebuild the flags from the kept
  // bits.
  if (demo) {
    s.game_flags |= replay_flag::kDemo;
    s.game_flow.demo_index = demo_index;
    s.game_flow.demo_frames = 0;
    // The low bit of the stored shot, added to the shot type modulo 12 where a shot is looked up
    // for the results. Shot 11 gives offset 1 and so entry 0.
    s.demo_shot_offset = record.info[2] & 1;
  } else {
    // Cleared so that the offset of an earlier demo does not carry over into this replay.
    s.demo_shot_offset = 0;
  }
  // The record is given away only here, because its info bytes are read up to the lines above.
  s.score_record.replay_record = std::move(record);
  s.new_game = true;
  s.scene_request = kGameScene;
  return {};
}

// The same start for callers that need only a yes or no: the reason for a refusal goes to the log
// as a warning and is not returned.
bool start_replay_playback(World& world, yf::ReplayRecord record, bool from_list, std::uint64_t start_stage,
                           bool demo, std::uint8_t demo_index) {
  auto started = try_start_replay_playback(world, std::move(record), from_list, start_stage, demo, demo_index);
  if (!started.ok()) YVEX_LOG(Warn, "yvex_core::replay", "replay not started: {}", started.error().display());
  return started.ok();
}

// Accepts one optional '+' and then decimal digits up to 255. Leading zeros are fine, so "007" is
// 7; an empty text, "+", "-1" and "256" are errors that quote the whole text.
yvex::Result<std::uint8_t, yvex::Error> parse_demo_number(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto bad = [&] { return yvex::Error(fmt::format("not a demo number: \"{}\"", text)); };
  if (digits.empty()) return yvex::err(bad());
  std::uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return yvex::err(bad());
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so the value entering the next step is at most 255 and the product
    // stays below 2560; a long run of digits cannot overflow.
    if (v > 255) return yvex::err(bad());
  }
  return static_cast<std::uint8_t>(v);
}

// A successful read passes through untouched; only a failure gains the option and path in its
// message.
yvex::Result<std::vector<std::uint8_t>, yvex::Error> replay_read_context(
    yvex::Result<std::vector<std::uint8_t>, yvex::Error> read, std::string_view path) {
  if (!read.ok()) return yvex::err(std::move(read).error().context(fmt::format("YVEX_REPLAY={}", path)));
  return std::move(read).value();
}

// The view borrows the bytes held in the state, so it must not outlive them or a change to them.
std::optional<std::string_view> replay_version_file(const WorldState& s) {
  const auto& text = s.score_record.version_text;
  if (!text) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(text->data()), text->size());
}

// False means that nothing was started and nothing went wrong: no option was given, or the replay
// has no stage.
yvex::Result<bool, yvex::Error> run_startup_replay(World& world) {
  const auto& option = world.session_options.replay;
  if (!option) return false;
  const std::string_view text = *option;
  // Only the prefix decides. "demo3" is looked up in the game data as demorpy3.rpy; a text with
  // another beginning is a path for the host to read.
  const bool demo_name = text.substr(0, kDemoPrefix.size()) == kDemoPrefix;
  const std::string_view rest = demo_name ? text.substr(kDemoPrefix.size()) : std::string_view{};
  // What the errors below name: the game-data file of a demo name, else the path.
  const std::string what = demo_name ? fmt::format("demorpy{}.rpy", rest) : std::string(text);
  std::vector<std::uint8_t> bytes;
  if (demo_name) {
    if (!world.content.game_data) return yvex::err(yvex::Error(fmt::format("{}: no game data", what)));
    auto read = read_data_file(*world.content.game_data, what);
    if (!read.ok()) return yvex::err(data_file_error(read.error(), what));
    bytes = std::move(read).value();
  } else {
    // Starts out as the error, so a missing host takes the same route through
    // `replay_read_context` as a failed read.
    yvex::Result<std::vector<std::uint8_t>, yvex::Error> read = yvex::err(yvex::Error("no host to read it"));
    if (world.host) read = world.host->read_path(text);
    YVEX_TRY(bytes, replay_read_context(std::move(read), text));
  }
  auto parsed = yf::read_replay(bytes, replay_version_file(world.state));
  if (!parsed.ok()) return yvex::err(yvex::with_context(parsed.error(), what));
  // Set before the check for stages, so the speed option takes effect even when this replay starts
  // nothing.
  world.state.replay_speed = world.session_options.replay_speed;
  // A record without stages starts nothing, and the title follows; every other refusal is the
  // start-up's error.
  if (!first_stage(parsed.value())) return false;
  // The number is needed only for the demo flag and index. A demo name whose rest is not a number,
  // such as "demoA", still plays from its data file, but as an ordinary replay.
  const auto number = demo_name ? parse_demo_number(rest) : yvex::err(yvex::Error("not a demo"));
  const bool demo = number.ok();
  auto started =
      try_start_replay_playback(world, std::move(parsed).value(), false, 0, demo, demo ? number.value() : 0);
  if (!started.ok()) return yvex::err(yvex::with_context(started.error(), what));
  return true;
}

// Puts the state into the shape a finished game would have left, as far as the ending needs it,
// then requests the scene. Without a rank the difficulty is 1, and without a player a file request
// uses shot 0.
void request_ending_scene(World& world, const SessionOptions& options, const EndingRequest& request) {
  WorldState& s = world.state;
  // A negative rank would index the difficulty tables from below.
  s.difficulty = options.rank ? std::clamp<std::int32_t>(*options.rank, 0, 3) : 1;
  s.continues_used = options.continues;
  // The unlock bits stay: they say what the session has already announced.
  const auto flags = [&](std::uint32_t f) { return (s.game_flags & replay_flag::kKept) | f; };
  if (std::holds_alternative<EndingRequest::File>(request.v)) {
    s.shot_type = options.player ? static_cast<std::uint8_t>(*options.player % 12) : 0;
    s.game_flags = flags(replay_flag::kAllClear);
    s.stage_index = 6;
  } else {
    const auto& route = std::get<EndingRequest::Route>(request.v);
    s.shot_type = static_cast<std::uint8_t>(route.shot_type % 12);
    // Only this route goes without the all-clear flag and sets an ending value. Letters other than
    // 'a' and 'c' share the last branch.
    if (route.letter == 'a') {
      s.game_flags = flags(0);
      s.stage_index = 4;
      s.ending_value = 12;
    } else if (route.letter == 'c') {
      s.game_flags = flags(replay_flag::kAllClear);
      s.stage_index = 7;
    } else {
      s.game_flags = flags(replay_flag::kAllClear);
      s.stage_index = 6;
    }
  }
  s.scene_request = kEndingScene;
}

}  // namespace yvex_core
