// The World record, its input step, the deep clone and the saves made from it.
#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex_core/game.hpp"
#include "yvex_formats/scoredat.hpp"

namespace yvex_core {

World::World() : dispatch(game_task_dispatch()) {}
World::World(World&&) noexcept = default;
World& World::operator=(World&&) noexcept = default;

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

void read_frame_input(World& world, std::optional<std::uint16_t> scripted_keys) {
  auto& in = world.state.input;
  InputState frame;
  if (scripted_keys) {
    frame.keys = *scripted_keys;
  } else if (world.host) {
    frame = world.host->read_input();
  }
  in.keys = frame.keys;
  in.stick_x = frame.stick_x;
  in.stick_y = frame.stick_y;
  in.buttons = frame.buttons;
  in.pad_keys = map_pad_input(world.state.config, frame, in.focus_hold);
  in.previous = in.combined;
  in.combined = static_cast<std::uint16_t>(in.pad_keys | in.keys);
  if (in.combined != in.previous) {
    in.repeat_counter = 0;
    in.repeat_pulse = false;
  } else {
    in.repeat_counter += 1;
    in.repeat_pulse = in.repeat_counter == 32 || (in.repeat_counter > 32 && (in.repeat_counter - 32) % 8 == 0);
  }
}

WorldState clone_world(const World& world) {
  // Every member is a value or a deep-copying box; the read-only data that managers share
  // is held through reference-counted handles, which the copy shares.
  return WorldState(world.state);
}

void clone_spell_records(WorldState& s) {
  if (s.score_record.spell_snapshot) s.score_record.score_data.spell_cards = *s.score_record.spell_snapshot;
}

Bytes save_score_file(WorldState& s, bool trim, Host& host) {
  yvex_formats::ScoreSaveInput input;
  input.trim = trim;
  input.now_ms = host.clock_ms();
  input.first_clear = &s.first_clear;
  input.second_clear = &s.second_clear;
  if (s.config.spell_record != 0 && s.score_record.spell_snapshot) input.spell_cards = &*s.score_record.spell_snapshot;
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
    std::copy(words.begin(), words.begin() + 5, s.first_clear[i].begin());
    std::copy(words.begin() + 5, words.end(), s.second_clear[i].begin());
  }
  // The play time of the score data counts from here.
  rec.play_clock.timer = {true, now_ms};
  return ok;
}

yvex::Result<void, yvex::Error> apply_replay_stage_start(WorldState& s, PlayerStageStart& player) {
  const auto& record = s.score_record.replay_record;
  if (!record) return yvex::err(yvex::Error("no replay loaded"));
  s.run_config = yvex_formats::replay_config_record(record->info);
  YVEX_TRY(const yvex_formats::ReplayStageStart start, yvex_formats::replay_stage_start(*record, s.stage_index));
  const yvex_formats::ReplayStageSlot& st = *start.slot;
  if (start.carried_score) player.score = player.shown_score = *start.carried_score;
  player.score_after = 0;
  s.stage_start_value = st.start_bytes[3];
  for (int i = 0; i < 4; ++i) rng_next(s.rng);
  player.value_b1 = static_cast<float>(st.start_bytes[1]);
  player.value_b2 = static_cast<float>(st.start_bytes[2]);
  player.power = static_cast<float>(st.start_bytes[0]);
  for (int i = 0; i < 4; ++i) rng_next(s.rng);
  player.value1 = st.start_values[0];
  player.value2 = st.start_values[1];
  player.value34 = std::uint64_t(st.start_values[2]) | std::uint64_t(st.start_values[3]) << 32;
  player.value5 = st.start_values[4];
  player.word0 = st.start_words[0];
  player.byte4 = st.start_bytes[4];
  player.byte5 = st.start_bytes[5];
  player.byte6 = static_cast<std::int8_t>(st.start_bytes[6]);
  s.rng.state = st.start_words[1];
  return {};
}

std::string bad_score_name(const LocalDateTime& t) {
  return fmt::format("score.dat.bad-{}-{:02}-{:02}_{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second);
}

}  // namespace yvex_core
