/*
 * Gives the game core its desktop services: input, time, files and start options. read_input
 * merges keyboard, touch and gamepad into one InputState, with the held keys tracked by set_key
 * between calls. The host clock runs either on real time or on counted steps, and freeze_clock and
 * release_clock switch between the two without a jump. File calls go to the store under the game
 * files folder, and write_file notes each outcome by name. session_options_from_config and
 * apply_named_setting carry settings towards a session.
 */
#include "yvex_app/shell/desktop_host.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "yvex/file.hpp"
#include "yvex/log.hpp"
#include "yvex/text.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/shell/platform.hpp"

namespace yvex {
namespace {

constexpr const char* kPlatform = "yvex::platform";

template <class T>
T clamp_u(std::uint64_t v) {
  return static_cast<T>(std::min<std::uint64_t>(v, std::numeric_limits<T>::max()));
}
template <class T>
T clamp_i(std::int64_t v) {
  return static_cast<T>(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

bool is_dir(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::uint64_t host_clock_value(const HostClock& c, std::chrono::steady_clock::time_point now) {
  // Multiplying before dividing keeps the rounding from adding up: steps 1, 2 and 3 give 16, 33
  // and 50 ms, and 60 steps give exactly 1000.
  if (c.fixed_step) return c.base_ms + c.step_count * 50 / 3;
  const std::int64_t elapsed =
      now <= c.start ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(now - c.start).count();
  const std::int64_t v = elapsed + c.offset_ms;
  // A negative offset can outweigh the elapsed time, and the unsigned result would then wrap to a
  // huge value, so it stops at 0.
  return v <= 0 ? 0 : static_cast<std::uint64_t>(v);
}

void freeze_clock(HostClock& c, std::chrono::steady_clock::time_point now) {
  if (c.fixed_step) return;
  // Read while fixed_step is still false, so the frozen clock starts from the live value.
  // offset_ms is left as it is for release_clock to build on.
  c.base_ms = host_clock_value(c, now);
  c.step_count = 0;
  c.fixed_step = true;
}

void release_clock(HostClock& c, std::chrono::steady_clock::time_point now) {
  if (!c.fixed_step) return;
  const std::uint64_t fixed = host_clock_value(c, now);
  c.fixed_step = false;
  const std::uint64_t live = host_clock_value(c, now);
  // Shifts the live clock to the frozen reading. If the steps reached 6000 while live time reads
  // 9000, the offset drops by 3000 and the clock goes on from 6000.
  c.offset_ms += static_cast<std::int64_t>(fixed) - static_cast<std::int64_t>(live);
}

// Fallback keys beside the configured ones. A value is a mask and may carry two input bits, as 80
// is 64 and 16; Home and KeyP share one.
const std::array<ExtraKey, 8> EXTRA_KEYS = {{{"Numpad7", 80},
                                             {"Numpad9", 144},
                                             {"Numpad1", 96},
                                             {"Numpad3", 160},
                                             {"KeyS", 1024},
                                             {"Home", 2048},
                                             {"KeyP", 2048},
                                             {"KeyD", 8192}}};

// Turns the twelve configured rows into one entry per key. Row i belongs to KEY_PRESETS[i], so
// both must keep the same order. A key listed in two rows gets the bits of both, and an extra key
// is added only if no row uses it. The new map starts with nothing held.
KeyMap build_key_map(const std::array<KeyList, 12>& rows) {
  std::vector<KeyBinding> entries;
  auto find = [&](KeyCode c) {
    return std::find_if(entries.begin(), entries.end(), [c](const KeyBinding& b) { return b.code == c; });
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto bit = static_cast<std::uint16_t>(KEY_PRESETS[i].input_bit);
    for (KeyCode c : rows[i]) {
      if (auto it = find(c); it != entries.end()) {
        it->bits = static_cast<std::uint16_t>(it->bits | bit);
      } else {
        entries.push_back({c, bit});
      }
    }
  }
  for (const auto& extra : EXTRA_KEYS) {
    const auto code = key_code(extra.name);
    if (code && find(*code) == entries.end()) entries.push_back({*code, extra.bits});
  }
  // An entry's index is its bit in the 64-bit held mask, so a 65th entry could not be tracked. The
  // extras stand last and are the first to be cut.
  if (entries.size() > 64) entries.resize(64);
  return KeyMap{std::make_shared<const std::vector<KeyBinding>>(std::move(entries)), 0, false};
}

// Needs a map with entries set. Codes are unique in it, so the first match ends the search, and an
// unbound key changes nothing. The ignored flag is not consulted, so held stays current while
// key_map_bits reports 0.
void set_key(KeyMap& map, KeyCode code, bool pressed) {
  const auto& e = *map.entries;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i].code != code) continue;
    const std::uint64_t bit = std::uint64_t{1} << i;
    map.held = pressed ? (map.held | bit) : (map.held & ~bit);
    return;
  }
}

std::uint16_t key_map_bits(const KeyMap& map) {
  if (map.ignored || !map.entries) return 0;
  std::uint16_t k = 0;
  const auto& e = *map.entries;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (map.held & (std::uint64_t{1} << i)) k = static_cast<std::uint16_t>(k | e[i].bits);
  }
  return k;
}

std::array<KeyList, 12> config_key_lists(const PortConfig& config) {
  std::array<KeyList, 12> out;
  const auto rows = key_bindings(config);
  for (std::size_t i = 0; i < rows.size(); ++i) out[i] = *rows[i];
  return out;
}

std::optional<std::string_view> scancode_name(std::uint32_t scancode) {
  // F1..F12 are contiguous scancodes.
  static constexpr std::string_view kFunction[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                   "F7", "F8", "F9", "F10", "F11", "F12"};
  // Scancode 61 gives index 3, "F4".
  if (scancode >= 58 && scancode <= 69) return kFunction[scancode - 58];
  if (scancode == 270) return "BrowserBack";
  if (scancode > 255) return std::nullopt;
  return key_name(static_cast<KeyCode>(scancode));
}

// Stricter than scancode_name: 270 has a name there but is refused here, as is any code above 255.
std::optional<KeyCode> bindable_code(std::uint32_t scancode) {
  if (scancode > 255 || !key_name(static_cast<KeyCode>(scancode))) return std::nullopt;
  return static_cast<KeyCode>(scancode);
}

bool refused_after_slow_motion(std::string_view name) {
  return name == "score.dat" || name == "score.txt" || (name.size() >= 7 && name.substr(0, 7) == "replay/");
}

// Adds the pad to a state whose keys are already filled, since custom bindings are ORed into
// s.keys. With default bindings the low 16 button bits pass through in s.buttons; with custom ones
// s.buttons is 0 and each held row sets the input bit of the same row in PAD_DEFAULTS.
void apply_pad_state(yvex_core::InputState& s, const PadState& pad, const PadBindings& bindings,
                     bool bindings_default) {
  if (bindings_default) {
    s.buttons = pad.buttons & 0xFFFFu;
  } else {
    s.buttons = 0;
    for (std::size_t row = 0; row < bindings.size(); ++row) {
      // The i < 32 test guards the shift, which is undefined for a 32-bit value from 32 up.
      const bool held = std::any_of(bindings[row].begin(), bindings[row].end(),
                                    [&](std::size_t i) { return i < 32 && (pad.buttons >> i) & 1u; });
      if (held) s.keys = static_cast<std::uint16_t>(s.keys | PAD_DEFAULTS[row].input_bit);
    }
  }
  const bool up = pad.buttons & (1u << 12), down = pad.buttons & (1u << 13);
  const bool left = pad.buttons & (1u << 14), right = pad.buttons & (1u << 15);
  // Bits 12 to 15 override the analog stick with full deflection, under either kind of binding.
  // Opposite directions held together cancel out, and the stick's own value is used.
  s.stick_x = left && !right ? -1000 : right && !left ? 1000 : pad.stick_x;
  s.stick_y = up && !down ? -1000 : down && !up ? 1000 : pad.stick_y;
}

DesktopHost::DesktopHost(const PortConfig& config, std::chrono::steady_clock::time_point now,
                         const PadLibraryStart& pads) {
  files.root = game_files_folder(config);
  pad_context = init_gamepads(pads);
  // Set after init_gamepads, whose result replaces the whole context. pad_bindings_default is
  // worked out from these bindings just once, so code that changes them later must refresh it too.
  pad_context.bindings = pad_bindings(config);
  pad_bindings_default = pad_context.bindings == default_pad_buttons();
  touch_input = new_touch_input(config);
  key_map = build_key_map(config_key_lists(config));
  clock.start = now;
}

yvex_core::InputState DesktopHost::read_input() {
  yvex_core::InputState s;
  // Keys come first because apply_pad_state adds to them.
  s.keys = static_cast<std::uint16_t>(key_map_bits(key_map) | touch_frame_bits(touch_input));
  apply_pad_state(s, read_pad_state(pad_context), pad_context.bindings, pad_bindings_default);
  return s;
}

std::uint64_t system_unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint64_t DesktopHost::now_unix_ms() { return system_unix_ms(); }

std::uint64_t DesktopHost::clock_ms() { return host_clock_value(clock, std::chrono::steady_clock::now()); }

yvex_core::LocalDateTime DesktopHost::local_now() { return local_date_time_now(); }


std::optional<yvex_core::Bytes> DesktopHost::read_file(std::string_view name) { return file_store_read(files, name); }

void DesktopHost::write_file(std::string_view name, std::span<const std::uint8_t> bytes) {
  std::optional<std::string> refused;
  if (slow_motion_used && refused_after_slow_motion(name)) {
    YVEX_LOG(Info, kPlatform, "{}: not written (slow motion was used)", name);
    refused = "slow motion was used";
  } else {
    refused = file_store_write(files, name, bytes);
  }
  // The call itself returns nothing, so the outcome is kept here: nullopt for a written file,
  // otherwise the reason. A later write to the same name replaces it.
  last_writes.insert_or_assign(std::string(name), std::move(refused));
}

void DesktopHost::create_dir_all(std::string_view name) { file_store_create_dir(files, name); }

std::vector<yvex_core::DirEntry> file_store_entries(const FileStore& files, std::string_view name) {
  std::vector<yvex_core::DirEntry> out;
  for (auto& n : file_store_list(files, name)) {
    // Worked out before the name is moved from. The name is joined straight to the root, so
    // file_store_list has to give names relative to the root, not to the listed folder.
    const bool dir = files.root && is_dir(*files.root / n);
    out.push_back({std::move(n), dir});
  }
  return out;
}

Result<yvex_core::Bytes, Error> read_path_or_store(const FileStore& files, std::string_view path) {
  // Read as the launcher reads a replay file: the path names anything the user typed, and a
  // FIFO would block the start for good and a device read without end.
  const std::filesystem::path named{std::string(path)};
  auto direct = read_replay_bytes(named);
  if (direct.ok()) return std::move(direct).value();
  // The path as typed wins over a stored file of the same name. If both fail, the caller gets the
  // error of the first try, which concerns the path the user gave.
  if (files.root && store_name_ok(path)) {
    if (auto stored = read_replay_bytes(*files.root / named); stored.ok()) return std::move(stored).value();
  }
  return err(Error(std::move(direct).error()));
}

std::vector<yvex_core::DirEntry> DesktopHost::list_dir(std::string_view name) { return file_store_entries(files, name); }

Result<yvex_core::Bytes, Error> DesktopHost::read_path(std::string_view path) { return read_path_or_store(files, path); }

std::optional<std::filesystem::path> game_files_folder(const PortConfig& config) {
  return config.save_dir ? config.save_dir : config.dirs.config_dir;
}

std::unique_ptr<DesktopHost> new_desktop_host(const PortConfig& config) {
  return std::make_unique<DesktopHost>(config, std::chrono::steady_clock::now());
}

DesktopHost* desktop_host_of(yvex_core::World& world) {
  // The exact type is checked before the static_cast, so another kind of host gives null. The
  // pointer is borrowed, and the world still owns the host.
  if (!world.host || world.host->as_any() != typeid(DesktopHost)) return nullptr;
  return static_cast<DesktopHost*>(world.host.get());
}

// Optional settings are copied only when given, which leaves the defaults of SessionOptions in
// force for the rest. Numbers too large for their field are clamped rather than wrapped.
yvex_core::SessionOptions session_options_from_config(const PortConfig& c) {
  yvex_core::SessionOptions o;
  o.seed = c.seed;
  if (c.stage) o.stage = *c.stage;
  o.stage_frame = c.stage_frame;
  o.player = c.player;
  if (c.rank) o.rank = *c.rank;
  o.power = c.power;
  o.continues = c.continues;
  if (c.ending) {
    // A file takes precedence over a route. For a route only the first byte of the letter counts,
    // and an empty one means 'a'.
    if (c.ending->file) {
      o.ending = yvex_core::EndingRequest{yvex_core::EndingRequest::File{c.ending->file->string()}};
    } else {
      const std::uint32_t letter = c.ending->letter.empty() ? 'a' : static_cast<unsigned char>(c.ending->letter[0]);
      o.ending = yvex_core::EndingRequest{yvex_core::EndingRequest::Route{c.ending->shot, letter}};
    }
  }
  o.replay = c.replay;
  o.replay_speed = c.replay_speed;
  o.replay_save = c.replay_save;
  o.input = c.input;
  o.invuln = c.invuln;
  o.unlock = c.unlock;
  o.enemy_dmg = c.enemy_dmg < 0 ? 0u : static_cast<std::uint32_t>(c.enemy_dmg);
  if (c.bomb) o.bomb = clamp_u<std::uint32_t>(*c.bomb);
  o.clrd = c.clrd;
  if (c.screen_fx) {
    const auto& f = *c.screen_fx;
    // Negative values become 0 before the unsigned cast; a -1 cast directly would wrap and clamp
    // to the maximum. For the second field, 300 becomes 255.
    o.screen_fx = yvex_core::ScreenFxRequest{clamp_u<std::uint32_t>(f[0] < 0 ? 0 : static_cast<std::uint64_t>(f[0])),
                                             clamp_u<std::uint8_t>(f[1] < 0 ? 0 : static_cast<std::uint64_t>(f[1])),
                                             {clamp_i<std::int32_t>(f[2]), clamp_i<std::int32_t>(f[3]),
                                              clamp_i<std::int32_t>(f[4]), clamp_i<std::int32_t>(f[5])}};
  }
  if (c.slot_test) o.slot_test = clamp_u<std::uint32_t>(*c.slot_test);
  o.anm = c.anm;
  // The settings parser keeps interrupts within 1..32767, so each fits the viewer's i16.
  for (const auto& [frame, irq] : c.anm_int) o.anm_int.push_back({frame, clamp_i<std::int16_t>(irq)});
  o.anm_pos = c.anm_pos;
  o.anm_mode = c.anm_mode;
  if (c.font) o.font = c.font->string();
  o.se_log = c.se_log;
  return o;
}

Result<void, std::string> apply_named_setting(PortConfig& config, ValueSource source, std::string_view name,
                                              std::string_view text) {
  const SettingEntry* row = find_setting_row(name);
  if (!row) return err(fmt::format("unknown setting {}", name));
  const std::string_view trimmed = trim_unicode(text);
  auto r = parse_entry_value(*row, config, trimmed);
  if (!r.ok()) return r;
  // Recorded only after a successful parse, so a refused text never replaces an earlier one. The
  // key is the row's own, not the name passed in.
  config.given_texts[std::string(row->key)] = GivenText{std::string(trimmed), source};
  return {};
}

}  // namespace yvex
