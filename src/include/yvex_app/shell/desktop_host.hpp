#pragma once
// The World's host in a desktop game session: keyboard input through the key map, the clocks,
// the game's files in the save folder (refusing score and replay writes after slow motion),
// the copy of the configuration into the boot options and the setting of one value by name.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yvex_core/game.hpp>

#include "yvex_app/shell/file_store.hpp"
#include "yvex_app/input/pad.hpp"
#include "yvex_app/input/touch_input.hpp"
#include "yvex_app/settings/settings.hpp"

namespace yvex {

struct HostClock {
  bool fixed_step = false;
  std::uint64_t base_ms = 0;
  std::uint64_t step_count = 0;
  std::chrono::steady_clock::time_point start{};
  std::int64_t offset_ms = 0;
};
std::uint64_t host_clock_value(const HostClock& clock, std::chrono::steady_clock::time_point now);
// The Host operations both hosts share (the local date and time is `local_date_time_now`):
// wall-clock milliseconds since 1970 (0 before it), a store listing as entries, and a whole
// path read that falls back to the store's file of the same name. The path is read as a replay
// file is (`read_replay_bytes`: a regular file within its size cap); the error is the path's.
std::uint64_t system_unix_ms();
std::vector<yvex_core::DirEntry> file_store_entries(const FileStore& files, std::string_view name);
Result<yvex_core::Bytes, Error> read_path_or_store(const FileStore& files, std::string_view path);

void freeze_clock(HostClock& clock, std::chrono::steady_clock::time_point now);
void release_clock(HostClock& clock, std::chrono::steady_clock::time_point now);

struct KeyBinding {
  KeyCode code = 0;
  std::uint16_t bits = 0;
};

struct KeyMap {
  std::shared_ptr<const std::vector<KeyBinding>> entries;
  std::uint64_t held = 0;
  bool ignored = false;
};

struct ExtraKey {
  std::string_view name;
  std::uint16_t bits;
};
extern const std::array<ExtraKey, 8> EXTRA_KEYS;

KeyMap build_key_map(const std::array<KeyList, 12>& rows);
void set_key(KeyMap& map, KeyCode code, bool pressed);
std::uint16_t key_map_bits(const KeyMap& map);
// The key lists of a configuration in KEY_PRESETS order.
std::array<KeyList, 12> config_key_lists(const PortConfig& config);

// The W3C `code` name of a window-library scancode: the bindable keys and the function keys.
std::optional<std::string_view> scancode_name(std::uint32_t scancode);
// The bindable key code of a scancode (the codes are the same numbers), or none.
std::optional<KeyCode> bindable_code(std::uint32_t scancode);

// The pad's part of a frame's input: raw buttons while the bindings are the defaults, else the
// rows' game bits; the D-pad overrides the stick axis by axis.
void apply_pad_state(yvex_core::InputState& input, const PadState& pad, const PadBindings& bindings,
                     bool bindings_default);

class DesktopHost final : public yvex_core::Host {
 public:
  DesktopHost(const PortConfig& config, std::chrono::steady_clock::time_point now,
              const PadLibraryStart& pads = start_sdl_controllers);

  yvex_core::InputState read_input() override;
  std::uint64_t now_unix_ms() override;
  std::uint64_t clock_ms() override;
  yvex_core::LocalDateTime local_now() override;
  std::optional<yvex_core::Bytes> read_file(std::string_view name) override;
  void write_file(std::string_view name, std::span<const std::uint8_t> bytes) override;
  void create_dir_all(std::string_view name) override;
  std::vector<yvex_core::DirEntry> list_dir(std::string_view name) override;
  yvex::Result<yvex_core::Bytes, yvex::Error> read_path(std::string_view path) override;
  const std::type_info& as_any() const override { return typeid(DesktopHost); }

  HostClock clock;
  PadContext pad_context;
  TouchInput touch_input;
  KeyMap key_map;
  FileStore files;
  bool slow_motion_used = false;
  // What became of the World's last write of each name: none when written, else why not (the
  // lines that report a save tell what happened).
  std::map<std::string, std::optional<std::string>, std::less<>> last_writes;
  // The pad lists equal the defaults (computed once: the per-frame test must not parse texts).
  bool pad_bindings_default = true;
};

std::unique_ptr<DesktopHost> new_desktop_host(const PortConfig& config);
// The folder the game's own files (yvex.cfg, score.dat, replays) are kept in: the save folder
// setting, else the user's configuration folder.
std::optional<std::filesystem::path> game_files_folder(const PortConfig& config);
// The host behind the World's interface when it is the desktop host.
DesktopHost* desktop_host_of(yvex_core::World& world);

// A refused write after slow motion: "score.dat", "score.txt" or a name under "replay/".
bool refused_after_slow_motion(std::string_view name);

yvex_core::SessionOptions session_options_from_config(const PortConfig& config);
// Finds the row by name, validates the trimmed text and records it with the source.
Result<void, std::string> apply_named_setting(PortConfig& config, ValueSource source, std::string_view name,
                                              std::string_view text);

}  // namespace yvex
