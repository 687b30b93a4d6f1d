#pragma once
// Sound-effect requests, the music operations and the commands handed to the audio sink.
// Volumes are hundredths of a decibel: 0 full, -10000 silent.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "yvex_formats/musiccmt.hpp"

namespace yvex_core {

struct World;

using BgmTrack = yvex_formats::BgmTrack;

// Streamed music. Variants in order: Play, Halt, SetPaused, Stop, Volume.
struct BgmCommand {
  struct Play {
    BgmTrack track;
    bool operator==(const Play&) const = default;
  };
  struct Halt {
    bool operator==(const Halt&) const = default;
  };
  struct SetPaused {
    bool paused = false;
    bool operator==(const SetPaused&) const = default;
  };
  struct Stop {
    bool operator==(const Stop&) const = default;
  };
  struct Volume {
    std::int32_t volume = 0;
    bool operator==(const Volume&) const = default;
  };
  std::variant<Play, Halt, SetPaused, Stop, Volume> v;
  bool operator==(const BgmCommand&) const = default;
};

// MIDI music. Variants in order: LoadSlot, PlaySlot, PlayNamed, Stop, PlaySpecial, FadeOut.
struct MidiCommand {
  struct LoadSlot {
    std::vector<std::uint8_t> path;
    std::uint32_t slot = 0;
    bool operator==(const LoadSlot&) const = default;
  };
  struct PlaySlot {
    std::uint32_t slot = 0;
    bool operator==(const PlaySlot&) const = default;
  };
  struct PlayNamed {
    std::string path;
    bool operator==(const PlayNamed&) const = default;
  };
  struct Stop {
    bool operator==(const Stop&) const = default;
  };
  // Stop and play the sink's slot 30, the synthesizer's initialisation file.
  struct PlaySpecial {
    bool operator==(const PlaySpecial&) const = default;
  };
  struct FadeOut {
    std::uint32_t ms = 0;
    bool operator==(const FadeOut&) const = default;
  };
  std::variant<LoadSlot, PlaySlot, PlayNamed, Stop, PlaySpecial, FadeOut> v;
  bool operator==(const MidiCommand&) const = default;
};

// The command queued for the audio sink. Variants in order: Se, Bgm, Midi.
struct SoundCommand {
  struct Se {
    std::uint32_t id = 0;
    std::int32_t pan = 0;
    std::int32_t volume = 0;
    bool operator==(const Se&) const = default;
  };
  std::variant<Se, BgmCommand, MidiCommand> v;
  bool operator==(const SoundCommand&) const = default;

  static SoundCommand se(std::uint32_t id, std::int32_t pan, std::int32_t volume) { return {Se{id, pan, volume}}; }
  static SoundCommand bgm(BgmCommand c) { return {std::move(c)}; }
  static SoundCommand midi(MidiCommand c) { return {std::move(c)}; }
};

// Deep copy; texts and byte lists are duplicated.
SoundCommand clone_sound_command(const SoundCommand& c);

struct SoundLogEntry {
  std::uint64_t frame = 0;
  SoundCommand command;
  bool operator==(const SoundLogEntry&) const = default;
};

// ---- sound-effect requests ----

inline constexpr std::uint32_t kSeCount = 46;
inline constexpr std::size_t kSeMaxIds = 12;
inline constexpr std::size_t kSeMaxValues = 128;

struct SeRow {
  std::string_view stem;
  std::int16_t base;
};
extern const std::array<SeRow, kSeCount> SE_TABLE;

// The pans asked for one effect during the current frame.
struct SeRequest {
  std::uint32_t id = 0;
  std::vector<std::int32_t> values;
  bool operator==(const SeRequest&) const = default;
};

void queue_sound_effect(std::vector<SeRequest>& queue, std::uint32_t id, std::int32_t value);
// The pan of a play-field object at x on the 384-wide field.
std::int32_t field_pan(float x);

// ---- volume curves ----

std::int32_t se_volume(std::int16_t base, std::uint8_t setting);
// The music curve with a base offset; base 0 is the streamed-music curve.
std::int32_t bgm_volume_curve(std::int32_t base, std::uint8_t setting);

// ---- the music record ----

struct FadeRequest {
  std::uint32_t pending = 0;
  std::int32_t seconds = 0;
  bool operator==(const FadeRequest&) const = default;
};

struct MusicFade {
  std::uint32_t active = 0;
  std::int32_t remaining = 0;
  std::int32_t total = 0;
  std::uint8_t kind = 0;
  bool operator==(const MusicFade&) const = default;
};

inline constexpr std::size_t kBgmSlots = 16;

struct SoundManager {
  std::vector<BgmTrack> tracks;
  std::vector<SoundCommand> commands;
  std::array<std::optional<std::string>, kBgmSlots> bgm_slots;
  FadeRequest fade_request;
  MusicFade fade;
  std::int32_t volume_offset = 0;
  bool midi_ready = false;
  std::uint8_t bgm_volume = 100;
  // 0 no music, 1 streamed music, 2 MIDI.
  std::uint8_t music_mode = 1;
  bool operator==(const SoundManager&) const = default;
};

// A new record whose tracks come from the whole 52-byte records of lyrix.fmt.
SoundManager load_bgm_format_table(std::span<const std::uint8_t> fmt);

// The key under which a music path is looked up in the track table.
std::string bgm_track_key(std::string_view path);
void queue_bgm(SoundManager& sm, std::string_view path);
void play_bgm(SoundManager& sm, std::string_view path);
void set_bgm_slot(SoundManager& sm, std::uint32_t slot, std::string_view path);
void stop_bgm(SoundManager& sm);
void play_bgm_slot(SoundManager& sm, std::uint64_t slot);
void apply_bgm_settings(SoundManager& sm, std::uint8_t music_mode, std::uint8_t volume);
void resume_bgm(SoundManager& sm);
void restore_bgm_volume(SoundManager& sm);
void stop_midi_bgm(SoundManager& sm);
bool midi_plays(const SoundManager& sm);
// One frame of a running music fade: moves the volume offset and queues the new volume;
// a finished fade-out pauses the music.
void step_music_fade(SoundManager& sm);

// ---- spell-practice music ----

struct SpellMidiRow {
  std::string_view path;
  std::uint16_t last_card;
  std::uint8_t flag;
  std::uint32_t third;
};
extern const std::array<SpellMidiRow, 18> SPELL_MIDI_TABLE;
// The row that covers a card, if any.
const SpellMidiRow* spell_midi_row(std::uint16_t card);
// Cards 143..146 and 171..190 (the id read as signed) keep their own music: a continue from
// the pause menu stops the music for them instead of resuming it.
bool is_special_music_card(std::uint16_t card_id);
// The music-slot names of the stage being set up; the four names come from the stage data.
void stage_midi_track(World& world, std::span<const std::string, 4> stage_names);
std::uint8_t spell_midi_track(const World& world);

// ---- the per-frame flush ----

void flush_sound(World& world);
void drain_sound_commands(World& world);

}  // namespace yvex_core
