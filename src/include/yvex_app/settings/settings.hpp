#pragma once
// The settings table and everything driven by it: typed values and validators, the start-up
// configuration built from defaults, port.cfg, the environment and the command line, the
// port.cfg reader and in-place rewriter, and the touch layout's text reader.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/input/keymap.hpp"
#include "yvex_app/input/padmap.hpp"
#include "yvex_app/input/touch.hpp"
#include "yvex/result.hpp"

namespace yvex {

// ---- the table -------------------------------------------------------------------------------

enum class SettingKindTag : std::uint8_t { Bool = 0, Int = 1, Choice = 2, Text = 3, Folder = 4, File = 5 };

struct SettingKind {
  SettingKindTag tag = SettingKindTag::Bool;
  std::int64_t min = 0;                         // Int
  std::int64_t max = 0;                         // Int
  std::span<const std::string_view> choices{};  // Choice
  std::string_view hint{};                      // Text
};

enum class SettingsPage : std::uint8_t {
  GameData = 0,
  Language = 1,
  Display = 2,
  Sound = 3,
  Accessibility = 4,
  Keyboard = 5,
  Gamepad = 6,
  Touch = 7,
  StartGame = 8,
  Cheats = 9,
  Tools = 10,
};
inline constexpr std::size_t kSettingsPageCount = 11;
std::string_view settings_page_key(std::uint8_t page);      // "game_data"
std::string_view settings_page_heading(std::uint8_t page);  // "Game data"

struct SettingFlags {
  std::uint8_t developer = 0;
  std::uint8_t persistent = 0;
  std::uint8_t in_menu = 0;
  std::uint8_t page = 0;       // SettingsPage value
  std::uint8_t platforms = 0;  // bit 0: this desktop build
};

struct ValueWord {
  std::string_view value;
  std::string_view label;
};

struct PortConfig;
// Checks a value text and stores it into the row's field; on failure the configuration is unchanged.
using SettingValidator = Result<void, std::string> (*)(PortConfig& config, std::string_view text);

struct SettingEntry {
  SettingKind kind;
  std::string_view key;
  std::string_view env;
  std::string_view default_text;  // empty: no default
  std::string_view label;
  std::string_view summary;
  std::string_view unit;
  std::span<const ValueWord> words;
  std::string_view help;
  SettingValidator validate;
  SettingFlags flags;
};

inline constexpr std::size_t kSettingCount = 100;
extern const std::array<SettingEntry, kSettingCount> ENTRIES;

// By key, with "-" read as "_", ASCII case ignored, or by the variable name without "YVEX_".
const SettingEntry* find_setting_row(std::string_view name);
std::size_t row_index(const SettingEntry& row);
// The row of a key spelled exactly as in the table; a missing key is a broken invariant.
const SettingEntry& setting_row(std::string_view key);

// The form of a row's value for help texts: "1-4", "N", "auto|ja|en|ru", "NAME", the hint,
// "PATH", "FILE" or the empty text for on/off rows.
std::string value_syntax(const SettingKind& kind);

// ---- values ----------------------------------------------------------------------------------

struct SettingValue {
  enum class Tag : std::uint8_t { Bool = 0, Int = 1, Choice = 2, Path = 3, Text = 4 };
  Tag tag = Tag::Bool;
  bool on = false;                    // Bool
  std::optional<std::int64_t> number; // Int; none = unset
  std::string text;                   // Choice, Path, Text

  static SettingValue of_bool(bool v) { return {Tag::Bool, v, std::nullopt, {}}; }
  static SettingValue of_int(std::optional<std::int64_t> v) { return {Tag::Int, false, v, {}}; }
  static SettingValue of_text(Tag tag, std::string v) { return {tag, false, std::nullopt, std::move(v)}; }
  bool operator==(const SettingValue& other) const;
};

std::string setting_value_text(const SettingValue& value);
// Never fails: a bad on/off text is off, a bad number unset.
SettingValue parse_value_of_kind(SettingKindTag kind, std::string_view text);
Result<bool, std::string> parse_bool(std::string_view text);
// A decimal floating-point number: digits with an optional point and exponent, a leading sign
// ("+" too), or inf / infinity / nan in any case. No hexadecimal forms.
std::optional<double> parse_decimal_f64(std::string_view text);
// Integers of one type: an optional "+" ("-" for signed types) and decimal digits, trimmed.
template <class T>
Result<T, std::string> parse_int_of_type(std::string_view text);
Result<float, std::string> parse_f32(std::string_view text);
Result<std::uint16_t, std::string> parse_mask_u16(std::string_view item);

// The number's type name in "expected a {}" messages.
template <class T>
constexpr std::string_view number_type_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, unsigned long long>) return "u64";
  else if constexpr (std::is_same_v<T, std::size_t>) return "usize";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else return "f32";
}

// The kind's check (on/off, number, range), then the row's validator.
Result<void, std::string> parse_entry_value(const SettingEntry& row, PortConfig& config, std::string_view text);

inline constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 7> REPLAY_RATES = {
    {{1, 4}, {1, 2}, {3, 4}, {1, 1}, {2, 1}, {4, 1}, {8, 1}}};

// ---- direct-start readers --------------------------------------------------------------------

std::optional<std::uint8_t> parse_difficulty_arg(std::string_view text);  // 0..4
std::optional<std::uint8_t> parse_stage_arg(std::string_view text);       // 0..8
std::optional<std::uint8_t> parse_shot_arg(std::string_view text);        // 0..11

// ---- touch layout text -----------------------------------------------------------------------

Result<TouchLayout, std::string> parse_touch_layout(std::string_view text, bool left);
bool touch_layout_eq(const TouchLayout& a, const TouchLayout& b);

// ---- the start-up configuration --------------------------------------------------------------

enum class ValueSource : std::uint8_t {
  Default = 0,
  Bundled = 1,
  PortCfg = 2,
  Env = 3,
  CommandLine = 4,
  SettingsScreen = 5,
};
std::string_view value_source_label(ValueSource source);  // "default", "port.cfg:", ...

struct PortDirs {
  std::vector<std::filesystem::path> soundfonts;
  std::optional<std::filesystem::path> config_dir;
  std::optional<std::filesystem::path> save_dir;
};

struct GivenText {
  std::string text;  // trimmed text last accepted
  ValueSource source = ValueSource::Default;
  bool operator==(const GivenText&) const = default;
};

struct RenderScale {
  bool automatic = false;
  std::uint32_t factor = 1;
  bool operator==(const RenderScale&) const = default;
};

struct EndingChoice {
  std::optional<std::filesystem::path> file;  // a ".end" file
  std::uint8_t shot = 0;                      // else shot number and ending letter
  std::string letter;
};

// A file that a setting names and that start-up could not use (`shell/setting_files`); the
// setting went back to its default.
enum class FileFault : std::uint8_t { Missing, Unreadable, Malformed };
std::string_view file_fault_word(FileFault fault);  // "missing", "unreadable", "malformed"

struct SettingFileFault {
  std::string key;  // the row's key ("font")
  ValueSource source = ValueSource::Default;
  std::string file;    // the value as given
  FileFault fault = FileFault::Missing;
  std::string detail;  // the system's or the reader's words; none for a missing file
  bool operator==(const SettingFileFault&) const = default;
};

struct PortConfig {
  std::optional<std::filesystem::path> game_dir;
  std::optional<UiLanguage> language;   // none = auto
  std::optional<std::string> game_text; // none = follow
  std::uint32_t scale = 1;
  bool fullscreen = false;
  bool vsync = true;
  std::uint32_t screen_margin = 0;
  bool launcher = true;
  bool update_check = true;
  bool discord = false;
  bool pause_unfocused = true;
  std::uint8_t scale_filter = 1;  // smooth 0, sharp 1, nearest 2
  bool integer_scale = false;
  RenderScale render_scale;
  float volume_master = 1.0f;
  float volume_bgm = 1.0f;
  float volume_se = 1.0f;
  bool mute_unfocused = true;
  bool now_playing = false;
  std::optional<std::uint32_t> audio_buffer;  // none = the device's own
  std::uint8_t color_filter = 0;
  float brightness = 1.0f;
  std::uint8_t hitboxes = 0;
  KeyList key_up, key_down, key_left, key_right, key_shot, key_bomb, key_focus, key_pause, key_skip,
      key_enter, key_quit, key_retry;
  PadButtonList pad_shot, pad_bomb, pad_focus, pad_pause, pad_skip, pad_enter, pad_quit, pad_retry;
  std::uint8_t screenshot_size = 0;
  std::optional<std::uint8_t> input_display;  // none = off
  float input_display_opacity = 0.8f;
  std::uint8_t touch = 0;
  std::uint8_t touch_move = 1;
  std::uint8_t touch_side = 0;  // right 0, left 1
  float touch_sens = 1.0f;
  std::uint8_t touch_focus = 0;
  bool touch_autofire = true;
  float touch_opacity = 0.5f;
  TouchLayout touch_layout;
  std::optional<std::filesystem::path> save_dir;
  bool stats = true;
  std::optional<std::filesystem::path> font;
  bool declarative_ui = false;
  std::optional<std::filesystem::path> pack;
  std::optional<std::filesystem::path> soundfont;
  std::optional<std::uint16_t> seed;
  std::optional<std::uint8_t> stage;
  std::uint32_t stage_frame = 0;
  std::optional<std::uint8_t> player;
  std::optional<std::uint8_t> rank;
  std::optional<float> power;
  std::uint8_t continues = 0;
  std::optional<EndingChoice> ending;
  std::optional<std::string> replay;
  std::uint8_t replay_speed = 0;
  std::uint8_t replay_rate = 3;  // index into REPLAY_RATES
  std::optional<std::uint32_t> replay_save;
  std::optional<std::string> input;
  bool invuln = false;
  bool unlock = false;
  std::int32_t enemy_dmg = 0;
  std::optional<std::size_t> bomb;
  std::optional<std::vector<std::uint16_t>> clrd;
  std::optional<std::array<std::int64_t, 6>> screen_fx;
  std::optional<std::uint64_t> shot;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> shot_size;
  bool touch_mouse = false;
  std::uint32_t turbo = 0;
  std::optional<std::uint32_t> present_hz;
  std::optional<std::size_t> slot_test;
  std::optional<std::string> anm;
  std::vector<std::pair<std::uint64_t, std::uint16_t>> anm_int;
  std::vector<float> anm_pos;
  std::optional<std::int32_t> anm_mode;
  bool se_log = false;
  std::optional<std::string> drawlog;
  std::vector<std::uint32_t> result_shots;
  std::uint32_t test_frames = 4000;
  std::optional<std::int64_t> session_rng;
  std::optional<std::pair<std::int64_t, std::int64_t>> session_dump;
  bool session_pb = false;
  bool bdump = false;
  bool idump = false;
  std::optional<std::uint8_t> edump;
  bool sht_dump = false;

  PortDirs dirs;
  std::map<std::string, GivenText> given_texts;
  // What start-up found wrong with the files that settings name, for the launcher's notices.
  std::vector<SettingFileFault> file_faults;
};

// The twelve key lists and the eight pad lists in table order.
std::array<const KeyList*, 12> key_bindings(const PortConfig& config);
PadBindings pad_bindings(const PortConfig& config);

PortConfig new_config();
void apply_defaults(PortConfig& config);
// Trims, applies and records the text; a refused text changes nothing and gives the reason.
Result<void, std::string> try_set_from_text(PortConfig& config, ValueSource source, const SettingEntry& row,
                                            std::string_view text);
// The same, with a refusal logged.
void set_from_text(PortConfig& config, ValueSource source, std::string_view key, const SettingEntry& row,
                   std::string_view text);
// A line about a value the settings could not take: one from port.cfg goes to the log (the
// launcher shows port.cfg's values), one from the environment or the command line to standard
// error too.
void log_setting_warning(ValueSource source, std::string_view line);
// The name a value was given by in messages: the variable for the environment, else the key.
std::string_view setting_name_from(const SettingEntry& row, ValueSource source);
// Defaults, folders, port.cfg and the environment.
PortConfig load_settings(PortDirs dirs, const EnvLookup& env = process_env);
PortConfig apply_env(PortConfig config, const EnvLookup& env = process_env);
std::vector<std::string_view> active_cheats(const PortConfig& config);
// A developer tool run (shot, drawlog, input, anm or slot_test given) starts again from
// tool_run_config and the same arguments: no port.cfg, no configuration or save folder. A tool
// setting given whose value start-up could not use (an input script that does not read, which
// leaves the keyboard to play) still makes a tool run.
bool is_tool_run(const PortConfig& config);
PortConfig tool_run_config(const PortDirs& dirs, const EnvLookup& env = process_env);

// ---- port.cfg --------------------------------------------------------------------------------

inline constexpr std::string_view kPortCfgName = "port.cfg";
// A port.cfg above this size is refused as unreadable rather than read into memory.
inline constexpr std::size_t kMaxPortCfgBytes = 4u << 20;
// The longest path a path setting may hold: the platform's limit for a path name, less the
// terminating NUL.
#ifdef PATH_MAX
inline constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;
#else
inline constexpr std::size_t kMaxPathBytes = 4095;
#endif

struct CfgText {
  std::string text;  // invalid sequences replaced by U+FFFD
  bool valid_utf8 = true;
};
// Absent file: none; a read error: its message "{path}: {error}".
Result<std::optional<CfgText>, std::string> read_cfg_text(const std::filesystem::path& path);

using CfgPair = std::pair<std::string, std::string>;
// Setting lines as (key, value); lines without "=" are reported and skipped.
std::vector<CfgPair> cfg_lines(std::string_view text);
std::vector<CfgPair> read_port_cfg(const PortDirs& dirs);

// (key, value): with a value the key's line holds it; without one the line goes.
using SettingChange = std::pair<std::string, std::optional<std::string>>;

std::vector<std::string> developer_keys_in_cfg(std::string_view text);
std::string rewrite_cfg_key(std::string_view text, std::string_view key, const std::optional<std::string>& value);
Result<void, std::string> write_port_cfg(const PortDirs& dirs, std::span<const SettingChange> changes);
void save_port_cfg(const PortDirs& dirs, std::span<const SettingChange> changes);

// ---- command line ----------------------------------------------------------------------------

struct CommandLineError {
  enum class Kind : std::uint8_t { Help, Refused };
  Kind kind = Kind::Refused;
  std::string message;  // the full text the shell prints (help to stdout, refusals to stderr)
  int exit_status() const { return kind == Kind::Help ? 0 : 2; }
  const std::string& display() const { return message; }
};

// Applies the arguments (without the program name) in the order given; the game folder first.
Result<PortConfig, CommandLineError> parse_command_line(PortConfig config, std::span<const std::string> args);
std::string command_line_help(const PortDirs& dirs);

}  // namespace yvex
