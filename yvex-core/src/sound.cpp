/*
 * Turns the game's requests for music and effects into one ordered list of SoundCommands. The
 * music functions append BGM or MIDI commands at once, chosen by the music mode and midi_plays,
 * while effects first gather in a request list. flush_sound starts a pending fade, turns the
 * gathered effects into commands and calls drain_sound_commands, which passes the list to the log
 * and the audio sink. step_music_fade advances a running fade by one step per call, so its caller
 * sets the pace.
 */
#include "yvex_core/sound.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

namespace {
constexpr const char* kSoundTarget = "yvex_core::sound";
constexpr std::uint32_t kSoundSpellPracticeFlag = 1u << 14;

void push_bgm(SoundManager& sm, BgmCommand c) { sm.commands.push_back(SoundCommand::bgm(std::move(c))); }
void push_midi(SoundManager& sm, MidiCommand c) { sm.commands.push_back(SoundCommand::midi(std::move(c))); }

// The queues' buffers outlive each frame's requests and commands, so that a frame allocates
// nothing once the busiest frames have been seen: the pan lists of flushed requests, and the
// command list the last drain went through.
std::vector<std::vector<std::int32_t>>& spare_values() {
  thread_local std::vector<std::vector<std::int32_t>> spare;
  return spare;
}
std::vector<std::int32_t> take_spare_values() {
  auto& spare = spare_values();
  if (spare.empty()) return {};
  std::vector<std::int32_t> v = std::move(spare.back());
  spare.pop_back();
  return v;
}
void keep_spare_values(std::vector<std::int32_t>&& v) {
  auto& spare = spare_values();
  if (spare.size() >= kSeMaxIds) return;
  v.clear();
  spare.push_back(std::move(v));
}
std::vector<SoundCommand>& spare_commands() {
  thread_local std::vector<SoundCommand> spare;
  return spare;
}

// The pan an effect plays at: the mean of the pans asked for it this frame.
std::int32_t mean_pan(const SeRequest& r) {
  // The list must not be empty, or the division is by zero; queue_sound_effect puts a value into a
  // request before queueing it. Pans -1000 and 500 give -250.
  std::int32_t sum = 0;
  for (std::int32_t v : r.values) sum = yvex::wrap_add(sum, v);
  return yvex::wrap_div(sum, static_cast<std::int32_t>(r.values.size()));
}
}  // namespace

// The index is the effect id, so a row inserted in the middle would renumber those after it.
// Several ids share a sample name and differ in base volume.
const std::array<SeRow, kSeCount> SE_TABLE = {{
    {"se_plst00", -1900},  {"se_plst00", -2100},   {"se_enep00", -1200}, {"se_enep00", -1500},
    {"se_pldead00", -1100}, {"se_power0", -700},   {"se_power1", -700},  {"se_tan00", -1900},
    {"se_tan01", -2200},   {"se_tan02", -2400},    {"se_ok00", -1100},   {"se_cancel00", -1100},
    {"se_select00", -1500}, {"se_gun00", -1500},   {"se_cat00", -1000},  {"se_tan00", -1100},
    {"se_lazer00", -1300}, {"se_lazer01", -1400},  {"se_enep01", -900},  {"se_nep00", -400},
    {"se_damage00", -880}, {"se_item00", -1500},   {"se_tan00", -300},   {"se_tan01", -1800},
    {"se_tan02", -1800},   {"se_kira00", -1100},   {"se_kira01", -1300}, {"se_kira02", -1500},
    {"se_extend", -500},   {"se_timeout", -500},   {"se_graze", -1100},  {"se_powerup", -800},
    {"se_graze", -1200},   {"se_kira00", -500},    {"se_pause", -800},   {"se_cardget", -800},
    {"se_option", -800},   {"se_damage01", -700},  {"se_timeout2", -300}, {"se_opshow", -800},
    {"se_ophide", -800},   {"se_invalid", -200},   {"se_slash", 0},      {"se_slash", -600},
    {"se_item01", -800},   {"se_ok00", -100},
}};

// Rows must stay in rising order of last_card: spell_midi_row takes the first row whose last card
// is not below the card. Card 100 is past 99 and within 118, so it gets bgm/yvex_12.mid.
const std::array<SpellMidiRow, 18> SPELL_MIDI_TABLE = {{
    {"bgm/yvex_00.mid", 1, 0, 0},     {"bgm/yvex_03.mid", 12, 0, 1},   {"bgm/yvex_04.mid", 16, 0, 0},
    {"bgm/yvex_05.mid", 31, 0, 1},    {"bgm/yvex_06.mid", 35, 0, 0},   {"bgm/yvex_07.mid", 53, 0, 1},
    {"bgm/yvex_09.mid", 76, 0, 1},    {"bgm/yvex_10.mid", 99, 0, 1},   {"bgm/yvex_12.mid", 118, 0, 1},
    {"bgm/yvex_13.mid", 122, 0, 0},   {"bgm/yvex_14.mid", 142, 0, 1},  {"bgm/yvex_13b.mid", 146, 1, 2},
    {"bgm/yvex_13.mid", 150, 0, 0},   {"bgm/yvex_15.mid", 170, 0, 1},  {"bgm/yvex_13b.mid", 190, 1, 2},
    {"bgm/yvex_18.mid", 193, 0, 0},   {"bgm/yvex_19.mid", 204, 0, 1},  {"bgm/yvex_20.mid", 222, 0, 2},
}};

SoundCommand clone_sound_command(const SoundCommand& c) { return c; }

// Keeps one request per id, so an effect asked for several times plays once at the mean pan. New
// ids past kSeMaxIds and pans past kSeMaxValues are dropped without a message.
void queue_sound_effect(std::vector<SeRequest>& queue, std::uint32_t id, std::int32_t value) {
  if (id >= kSeCount) return;
  for (auto& r : queue) {
    if (r.id != id) continue;
    if (r.values.size() < kSeMaxValues) r.values.push_back(value);
    return;
  }
  if (queue.size() >= kSeMaxIds) return;
  SeRequest r{id, take_spare_values()};
  r.values.push_back(value);
  queue.push_back(std::move(r));
}

// Maps x from 0 to 384 onto a pan from -1000 to 1000 with 192 as the middle: 288 gives 500. Values
// outside are not clamped here.
std::int32_t field_pan(float x) { return yvex::f32_to_i32((x - 192.0f) * 1000.0f / 192.0f); }

std::int32_t se_volume(std::int16_t base, std::uint8_t setting) {
  if (setting == 0) return -10000;
  const float v = static_cast<float>(std::min<std::uint8_t>(setting, 100));
  // e falls from 1 to 0 as the setting rises to 100. Base -1000 at setting 50: e = 0.5, g = 0.875,
  // 4000 * 0.875 - 5000 = -1500. At 100 the base comes back unchanged.
  const float e = v / -100.0f + 1.0f;
  const float g = 1.0f - e * e * e;
  return yvex::f32_to_i32(static_cast<float>(base + 5000) * g) - 5000;
}

// Has the shape of se_volume with a square for the cube, so a middle setting lowers the sound
// further: base 0 at 50 gives 5000 * 0.75 - 5000 = -1250, where the cube would give -625.
std::int32_t bgm_volume_curve(std::int32_t base, std::uint8_t setting) {
  if (setting == 0) return -10000;
  const float e = static_cast<float>(std::min<std::uint8_t>(setting, 100)) / -100.0f + 1.0f;
  return yvex::wrap_sub(yvex::f32_to_i32(static_cast<float>(yvex::wrap_add(base, 5000)) * (1.0f - e * e)), 5000);
}

SoundManager load_bgm_format_table(std::span<const std::uint8_t> fmt) {
  SoundManager sm;
  yvex_formats::BgmFormatCursor cursor{fmt};
  while (auto track = yvex_formats::next_bgm_format_record(cursor)) sm.tracks.push_back(std::move(*track));
  return sm;
}

std::string bgm_track_key(std::string_view path) {
  // The dot is searched in the last path part, so one in a directory name does not count.
  // bgm/yvex_00.mid gives yvex_00.wav; a name without a dot gets no suffix.
  const auto cut = path.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return std::string(last);
  return fmt::format("{}.wav", last.substr(0, dot));
}

// Mode 2 with midi_ready unset falls through to the streamed music in the functions below, which
// test mode 0 first.
bool midi_plays(const SoundManager& sm) { return sm.music_mode == 2 && sm.midi_ready; }

void queue_bgm(SoundManager& sm, std::string_view path) {
  if (sm.tracks.empty()) {
    YVEX_LOG(Warn, kSoundTarget, "no bgm {}", path);
    return;
  }
  const std::string key = bgm_track_key(path);
  auto it = std::find_if(sm.tracks.begin(), sm.tracks.end(), [&](const BgmTrack& t) { return t.name == key; });
  const BgmTrack& row = it == sm.tracks.end() ? sm.tracks.front() : *it;
  // A fade left over from the previous track would lower or pause the new one, so it is dropped
  // first. The volume goes ahead of Play so that the track starts at the right level.
  sm.fade_request.pending = 0;
  sm.fade.active = 0;
  sm.volume_offset = 0;
  push_bgm(sm, {BgmCommand::Volume{bgm_volume_curve(0, sm.bgm_volume)}});
  push_bgm(sm, {BgmCommand::Play{row}});
}

void play_bgm(SoundManager& sm, std::string_view path) {
  if (sm.music_mode == 0) return;
  if (midi_plays(sm)) {
    push_midi(sm, {MidiCommand::PlayNamed{std::string(path)}});
    return;
  }
  queue_bgm(sm, path);
}

void set_bgm_slot(SoundManager& sm, std::uint32_t slot, std::string_view path) {
  if (sm.music_mode == 0) return;
  if (midi_plays(sm)) {
    push_midi(sm, {MidiCommand::LoadSlot{std::vector<std::uint8_t>(path.begin(), path.end()), slot}});
    return;
  }
  if (slot < kBgmSlots) sm.bgm_slots[slot] = std::string(path);
}

void stop_bgm(SoundManager& sm) {
  if (sm.music_mode == 0) return;
  if (midi_plays(sm)) {
    push_midi(sm, {MidiCommand::Stop{}});
    return;
  }
  sm.fade_request.pending = 0;
  sm.fade.active = 0;
  push_bgm(sm, {BgmCommand::Halt{}});
}

void play_bgm_slot(SoundManager& sm, std::uint64_t slot) {
  if (sm.music_mode == 0) return;
  if (midi_plays(sm)) {
    push_midi(sm, {MidiCommand::PlaySlot{static_cast<std::uint32_t>(slot)}});
    return;
  }
  if (slot < kBgmSlots && sm.bgm_slots[slot]) {
    const std::string name = *sm.bgm_slots[slot];
    queue_bgm(sm, name);
    return;
  }
  YVEX_LOG(Warn, kSoundTarget, "bgm slot {} not loaded", slot);
}

void apply_bgm_settings(SoundManager& sm, std::uint8_t music_mode, std::uint8_t volume) {
  sm.music_mode = music_mode;
  sm.bgm_volume = volume;
  // The fade's offset stays in the sum, so a new setting during a fade does not jump back to full
  // volume.
  push_bgm(sm, {BgmCommand::Volume{bgm_volume_curve(sm.volume_offset, volume)}});
}

void resume_bgm(SoundManager& sm) {
  if (sm.music_mode == 0 || midi_plays(sm)) return;
  push_bgm(sm, {BgmCommand::SetPaused{false}});
}

void restore_bgm_volume(SoundManager& sm) {
  // Drops the music by 1000 at once and lets step_music_fade bring it back over 60 steps. Offset
  // and kind must agree, as kind 3 starts from -1000.
  sm.fade = MusicFade{1, 60, 60, 3};
  sm.volume_offset = -1000;
  push_bgm(sm, {BgmCommand::Volume{bgm_volume_curve(sm.volume_offset, sm.bgm_volume)}});
}

void step_music_fade(SoundManager& sm) {
  auto& f = sm.fade;
  if (f.active != 1) return;
  const std::int32_t r = f.remaining;
  f.remaining = yvex::wrap_sub(r, 1);
  // The last step sends no volume. Testing for it before the division also keeps a fade of zero
  // frames from dividing by t = 0.
  if (r <= 1) {
    f.active = 0;
    if (f.kind == 1) push_bgm(sm, {BgmCommand::SetPaused{true}});
    return;
  }
  const std::int32_t m = r - 1;
  const std::int32_t t = f.total;
  // 32-bit arithmetic throughout: a fade length far out of range wraps rather than overflows.
  switch (f.kind) {
    // Kind 1 falls from 0 towards -5000, kind 2 rises from -5000, kind 3 rises from -1000, and
    // others fall towards -1000. For kind 1 over 60 steps the first gives 59 * 5000 / 60 - 5000 =
    // 4916 - 5000 = -84.
    case 1: sm.volume_offset = yvex::wrap_sub(yvex::wrap_div(yvex::wrap_mul(m, 5000), t), 5000); break;
    case 2: sm.volume_offset = yvex::wrap_neg(yvex::wrap_div(yvex::wrap_mul(m, 5000), t)); break;
    case 3: sm.volume_offset = yvex::wrap_neg(yvex::wrap_div(yvex::wrap_mul(m, 1000), t)); break;
    default: sm.volume_offset = yvex::wrap_sub(yvex::wrap_div(yvex::wrap_mul(m, 1000), t), 1000); break;
  }
  push_bgm(sm, {BgmCommand::Volume{bgm_volume_curve(sm.volume_offset, sm.bgm_volume)}});
}

void stop_midi_bgm(SoundManager& sm) {
  if (midi_plays(sm)) push_midi(sm, {MidiCommand::PlaySpecial{}});
}

const SpellMidiRow* spell_midi_row(std::uint16_t card) {
  const auto c = static_cast<std::int16_t>(card);
  // The card is read as signed, so 0x8000 and up count as negative and get the first row. A card
  // past 222 gets no row, and the callers fall back.
  if (c < 2) return &SPELL_MIDI_TABLE[0];
  for (const auto& row : SPELL_MIDI_TABLE) {
    if (c <= row.last_card) return &row;
  }
  return nullptr;
}

bool is_special_music_card(std::uint16_t card_id) {
  const auto c = static_cast<std::int16_t>(card_id);
  // These are the cards of the two bgm/yvex_13b.mid rows in SPELL_MIDI_TABLE, so the ranges and
  // the rows have to change together.
  return (c >= 143 && c <= 146) || (c >= 171 && c <= 190);
}

namespace {

// Names a stage's music slot, and notes the name beside the game state for the music room's
// heard marks (the sound manager keeps names in the streamed music mode only).
void name_stage_slot(World& world, std::uint32_t slot, std::string_view path) {
  set_bgm_slot(world.state.sound, slot, path);
  world.stage_music_paths[slot] = std::string(path);
}

}  // namespace

void stage_midi_track(World& world, std::span<const std::string, 4> names) {
  auto& s = world.state;
  if (!s.stage) yvex::fatal("no stage");
  world.stage_music_paths = {};
  if (s.game_flags & kSoundSpellPracticeFlag) {
    const SpellMidiRow* row = spell_midi_row(s.spell_card);
    name_stage_slot(world, 0, row ? row->path : std::string_view(names[0]));
    return;
  }
  name_stage_slot(world, 0, names[0]);
  for (std::uint32_t i = 1; i < 4; ++i) {
    // A leading space marks a slot without a track. An empty name does not count as such a mark
    // and is passed on.
    if (!names[i].empty() && names[i][0] == ' ') continue;
    name_stage_slot(world, i, names[i]);
  }
}

std::uint8_t spell_midi_track(const World& world) {
  const auto& s = world.state;
  if (!(s.music_kept && (s.game_flags & kSoundSpellPracticeFlag))) return 1;
  const SpellMidiRow* row = spell_midi_row(s.spell_card);
  return row ? static_cast<std::uint8_t>(2 - row->flag) : 2;
}

void flush_sound(World& world) {
  auto& s = world.state;
  auto& sm = s.sound;
  const std::uint32_t pending = sm.fade_request.pending;
  sm.fade_request.pending = 0;
  if (pending == 1) {
    const std::int32_t frames = yvex::f64_to_i32(static_cast<double>(sm.fade_request.seconds) * 60.0);
    sm.fade = MusicFade{1, frames, frames, 1};
  }
  if (s.config.se_enabled != 0 && !s.se_requests.empty()) {
    if (world.se_log && yvex::log_enabled(yvex::LogLevel::Info, "yvex_core::game")) {
      std::string list = "[";
      for (std::size_t i = 0; i < s.se_requests.size(); ++i) {
        list += fmt::format("{}({}, {})", i ? ", " : "", s.se_requests[i].id, mean_pan(s.se_requests[i]));
      }
      list += "]";
      yvex::log_write(yvex::LogLevel::Info, "yvex_core::game", fmt::format("frame {} se {}", s.frame_counter, list));
    }
    for (SeRequest& r : s.se_requests) {
      // The pan is computed before the list is moved away on the next line. The table index is in
      // range because queue_sound_effect refuses ids from kSeCount up.
      sm.commands.push_back(SoundCommand::se(r.id, mean_pan(r), se_volume(SE_TABLE[r.id].base, s.config.se_volume)));
      keep_spare_values(std::move(r.values));
    }
    s.se_requests.clear();
  }
  drain_sound_commands(world);
}

void drain_sound_commands(World& world) {
  // The queue is handed over whole, so that what is queued while the sink plays these waits for
  // the next drain; it takes the spare list's room in its place.
  std::vector<SoundCommand> commands = std::move(spare_commands());
  commands.clear();
  commands.swap(world.state.sound.commands);
  for (auto& c : commands) {
    // The log copies the command first, since the sink receives it by move.
    if (world.sound_log) world.sound_log->push_back(SoundLogEntry{world.state.frame_counter, clone_sound_command(c)});
    if (world.audio_sink) world.audio_sink->apply_sound_command(std::move(c));
  }
  commands.clear();
  spare_commands() = std::move(commands);
}

}  // namespace yvex_core
