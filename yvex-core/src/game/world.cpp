// The World record, the deep clone and the saves made from it.
#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_formats/scoredat.hpp"

namespace yvex_core {

World::World() : dispatch(game_task_dispatch()) {}
World::World(World&&) noexcept = default;
World& World::operator=(World&&) noexcept = default;

// Tears the members down in a fixed order, whatever their order in the class. Each moved-out local
// dies at its closing brace, so the state is gone before the draw list, and both before the sinks;
// the host outlives the state, content and sinks.
World::~World() {
  { const WorldState dropped = std::move(state); }
  { const yvex_out::DrawList dropped = std::move(draw_list); }
  draw_sink.reset();
  { const GameContent dropped = std::move(content); }
  audio_sink.reset();
  sound_log.reset();
  host.reset();
  draw_log.reset();
}

WorldState clone_world(const World& world) {
  // Every member is a value or a deep-copying box; the read-only data that managers share
  // is held through reference-counted handles, which the copy shares.
  return WorldState(world.state);
}

// Overwrites the score data's spell cards with the snapshot, which stays in place; without a
// snapshot nothing changes.
void clone_spell_records(WorldState& s) {
  if (s.score_record.spell_snapshot) s.score_record.score_data.spell_cards = *s.score_record.spell_snapshot;
}

namespace {
// now_ms has to come from the same clock as the play mark. A stopped clock adds nothing.
void fold_play_time_so_far(WorldState& s, std::uint64_t now_ms) {
  auto& play = s.score_record.play_clock.play;
  if (play.running) yvex_formats::fold_play_time(s.score_record.score_data.play_stats.game_time, play, now_ms);
}
}  // namespace

void stop_play_clock(World& w) {
  auto& play = w.state.score_record.play_clock.play;
  // Without a host the mark stands in for the present, so the span is empty. The fold comes before
  // running is cleared, since it skips a stopped clock.
  fold_play_time_so_far(w.state, w.host ? w.host->clock_ms() : play.mark_ms);
  play.running = false;
}

// A replay leaves the clock stopped. A span still running is not folded here, only its mark is
// moved, so stop_play_clock must come first if that time is to count.
void restart_play_clock(World& w) {
  auto& play = w.state.score_record.play_clock.play;
  play.running = (w.state.game_flags & game_flag::kReplay) == 0;
  play.mark_ms = w.host ? w.host->clock_ms() : play.mark_ms;
}

// Changes the state it saves: play time is folded in, the generator may advance through the
// callback and the file is marked as loaded. The image is returned even when saves are disabled,
// which lets the return to the title load it again.
Bytes save_score_file(WorldState& s, bool trim, Host& host) {
  yvex_formats::ScoreSaveInput input;
  input.trim = trim;
  input.now_ms = host.clock_ms();
  // A game under way keeps its play time so far should the program close now.
  fold_play_time_so_far(s, input.now_ms);
  // The input borrows pointers into the state, so those tables must stay put until the image is
  // built.
  input.first_clear = &s.first_clear;
  input.second_clear = &s.second_clear;
  if (s.config.slow_mode != 0 && s.score_record.spell_snapshot) input.spell_cards = &*s.score_record.spell_snapshot;
  Bytes image = yvex_formats::build_score_file(s.score_record.score_data, s.score_record.play_clock.timer, input,
                                               [&s] { return rng_next(s.rng); });
  s.score_record.score_file_loaded = true;
  if (s.saves_enabled) host.write_file("score.dat", image);
  return image;
}

namespace {
void write_config(const WorldState& s, Host& host) {
  if (!s.saves_enabled) return;
  const auto record = encode_config_record(pad_config_to_save(s));
  host.write_file("yvex.cfg", record);
}
}  // namespace

// Saving a copy keeps the folded time and generator draws out of the running game. The host must
// be present, as it is dereferenced unchecked.
Bytes save_from_clone(const World& world) {
  WorldState copy = clone_world(world);
  Bytes image = save_score_file(copy, true, *world.host);
  write_config(copy, *world.host);
  return image;
}

void save_on_exit(World& world) {
  auto& s = world.state;
  if (midi_plays(s.sound)) s.sound.commands.push_back(SoundCommand::midi({MidiCommand::PlaySpecial{}}));
  drain_sound_commands(world);
  (void)save_score_file(s, true, *world.host);
  write_config(s, *world.host);
}

// No bytes at all means a fresh start and answers true; bytes that fail to parse also give default
// data but answer false. score_file_loaded is set only after a successful parse.
bool load_score(WorldState& s, std::optional<std::span<const std::uint8_t>> bytes, std::uint64_t now_ms) {
  auto& rec = s.score_record;
  rec.score_file_loaded = false;
  bool ok = true;
  if (!bytes) {
    rec.score_data = yvex_formats::new_score_data();
  } else {
    std::optional<std::string_view> version;
    if (rec.version_text) {
      version = std::string_view(reinterpret_cast<const char*>(rec.version_text->data()), rec.version_text->size());
    }
    auto parsed = yvex_formats::read_score_file(*bytes, version);
    if (parsed.ok()) {
      rec.score_data = std::move(parsed).value();
      rec.score_file_loaded = true;
    } else {
      YVEX_LOG(Warn, "yvex_core::gamemgr", "score.dat: {}; starting from defaults", parsed.error());
      rec.score_data = yvex_formats::new_score_data();
      ok = false;
    }
  }
  for (std::size_t i = 0; i < rec.score_data.clear_progress.size(); ++i) {
    const auto& words = rec.score_data.clear_progress[i].words;
    // The first five words are the clears that calc.cpp marks only when no continue was used; the
    // rest are those marked either way. Both tables in the state are overwritten.
    std::copy(words.begin(), words.begin() + 5, s.first_clear[i].begin());
    std::copy(words.begin() + 5, words.end(), s.second_clear[i].begin());
  }
  // The play time of the score data counts from here.
  rec.play_clock.timer = {true, now_ms};
  return ok;
}

// Two-digit padding makes names from four-digit years sort by time; two calls within the same
// second give the same name.
std::string bad_score_name(const LocalDateTime& t) {
  return fmt::format("score.dat.bad-{}-{:02}-{:02}_{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second);
}

}  // namespace yvex_core
