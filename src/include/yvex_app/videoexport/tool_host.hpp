#pragma once
// The World's host for a game run without a window (the replay video export): no keyboard,
// pad or touch, a clock that advances one 1/60 s frame per step the owner counts, and file
// access that never reaches the user's save folder unless a folder is given.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <yvex_core/game.hpp>

#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/shell/file_store.hpp"

namespace yvex {

class ToolHost final : public yvex_core::Host {
 public:
  yvex_core::InputState read_input() override;
  std::uint64_t now_unix_ms() override { return system_unix_ms(); }
  std::uint64_t clock_ms() override { return host_clock_value(clock, std::chrono::steady_clock::now()); }
  yvex_core::LocalDateTime local_now() override { return stored_date ? *stored_date : local_date_time_now(); }
  std::optional<yvex_core::Bytes> read_file(std::string_view name) override { return file_store_read(files, name); }
  void write_file(std::string_view name, std::span<const std::uint8_t> bytes) override;
  void create_dir_all(std::string_view name) override { file_store_create_dir(files, name); }
  std::vector<yvex_core::DirEntry> list_dir(std::string_view name) override { return file_store_entries(files, name); }
  yvex::Result<yvex_core::Bytes, yvex::Error> read_path(std::string_view path) override {
    return read_path_or_store(files, path);
  }
  const std::type_info& as_any() const override { return typeid(ToolHost); }

  HostClock clock;
  FileStore files;
  std::shared_ptr<const std::vector<std::uint16_t>> key_list;
  std::int64_t key_index = 0;
  std::optional<yvex_core::LocalDateTime> stored_date;
  std::uint32_t fixed_keys = 0;
};

// The export's host: fixed step from the milliseconds elapsed since `start`, no folder, no keys.
// Without a folder the game reads none of the player's files: its boot takes the game folder's
// "yvex.cfg" when there is one, else the defaults, so its options may differ from Watch's.
std::unique_ptr<ToolHost> new_export_tool_host(std::chrono::steady_clock::time_point start);
// The World's host as the tool host; a World built with another host is a broken invariant.
ToolHost& tool_host_of(yvex_core::World& world);
// Counts one World step on a fixed-step clock.
void advance_tool_clock(ToolHost& host);

}  // namespace yvex
