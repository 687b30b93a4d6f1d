#pragma once
// The game's own 60-byte configuration file yvex.cfg: pad assignments, dead zones, options.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace yvex_core {

inline constexpr std::size_t kConfigRecordSize = 60;
inline constexpr std::uint32_t kConfigFormatTag = 0x80001;
inline constexpr std::uint16_t kNoButton = 0xffff;
// Byte offsets of the record that the running game reads from `WorldState::run_config`.
namespace config_byte {
inline constexpr std::size_t kLives = 28, kColourDepth = 30, kMusicMode = 31, kSoundSwitch = 32, kWindowMode = 34,
                             kDrawInterval = 35, kEffectSetting = 36, kSlowMode = 37, kMusicVolume = 39,
                             kSoundVolume = 40;
}  // namespace config_byte

// Pad button order of the record and of the pad mapping.
enum class PadButton : std::uint8_t { Shot, Bomb, Focus, Pause, Up, Down, Left, Right, Skip };

// The decoded record; the World keeps it as `config`.
struct GameConfig {
  std::array<std::uint16_t, 9> pad_buttons{0, 1, 2, 4, kNoButton, kNoButton, kNoButton, kNoButton, 3};
  std::uint16_t zero = 0;
  std::int16_t dead_zone_x = 600;
  std::int16_t dead_zone_y = 600;
  std::uint8_t lives = 2;             // 28
  std::uint8_t option29 = 3;          // 29
  std::uint8_t option30 = 0;          // 30
  std::uint8_t music_mode = 1;        // 31: 0 off, 1 streamed, 2 MIDI
  std::uint8_t se_enabled = 1;        // 32
  std::uint8_t difficulty = 1;        // 33
  std::uint8_t window_mode = 0;       // 34: 1 windowed, 0 full screen
  std::uint8_t draw_interval = 0;     // 35
  std::uint8_t effect_setting = 2;    // 36
  std::uint8_t slow_mode = 0;         // 37: slow motion; replays are not recorded under it
  std::uint8_t auto_focus = 0;        // 38
  std::uint8_t music_volume = 100;    // 39
  std::uint8_t se_volume = 80;        // 40
  std::array<std::uint8_t, 7> kept41{};
  std::array<std::uint8_t, 8> kept48{};
  std::uint32_t flags = 1;            // 56
  bool operator==(const GameConfig&) const = default;
};

// The defaults; music mode 2 when the music archive is missing.
GameConfig default_game_config(bool music_archive_missing);

std::array<std::uint8_t, kConfigRecordSize> encode_config_record(const GameConfig& config);
// Every field at its offset, checking nothing.
GameConfig config_from_record(std::span<const std::uint8_t, kConfigRecordSize> bytes);
// The fields of a valid record, or nothing for a wrong length, tag or option byte out of range.
std::optional<GameConfig> parse_config_record(std::span<const std::uint8_t> bytes);
// What the boot takes: the file's fields (flags bit 0 set), else the defaults with the warnings.
GameConfig decode_config_record(std::optional<std::span<const std::uint8_t>> bytes, bool music_archive_missing);

}  // namespace yvex_core
