#include "yvex_app/videoexport/tool_host.hpp"

#include <yvex/fatal.hpp>

namespace yvex {

yvex_core::InputState ToolHost::read_input() {
  yvex_core::InputState s;
  if (key_list) {
    const auto n = static_cast<std::int64_t>(key_list->size());
    s.keys = key_index >= 0 && key_index < n ? (*key_list)[static_cast<std::size_t>(key_index)] : 0;
    // Past the end the index keeps counting, so a list that ends reads as released keys.
    key_index += 1;
  } else {
    s.keys = static_cast<std::uint16_t>(fixed_keys);
  }
  return s;
}

void ToolHost::write_file(std::string_view name, std::span<const std::uint8_t> bytes) {
  // Without a folder the store writes nothing; no refusal after slow motion here.
  (void)file_store_write(files, name, bytes);
}

std::unique_ptr<ToolHost> new_export_tool_host(std::chrono::steady_clock::time_point start) {
  auto host = std::make_unique<ToolHost>();
  const auto now = std::chrono::steady_clock::now();
  host->clock.fixed_step = true;
  host->clock.base_ms =
      now <= start ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
  host->clock.start = now;
  return host;
}

ToolHost& tool_host_of(yvex_core::World& world) {
  if (!world.host || world.host->as_any() != typeid(ToolHost)) fatal("not a ToolHost");
  return static_cast<ToolHost&>(*world.host);
}

void advance_tool_clock(ToolHost& host) {
  if (host.clock.fixed_step) host.clock.step_count += 1;
}

}  // namespace yvex
