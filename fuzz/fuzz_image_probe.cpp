// The size probe reads PNG and JPEG headers from game folders and packs.
#include <cstddef>
#include <cstdint>
#include <span>

#include <yvex_out/drawlist.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace yvex_out;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto probed = probe_image_size(bytes);
  DrawList list = new_draw_list();
  const auto slot = register_image_texture(list, bytes.first(size < 8 ? size : 8), bytes);
  if (probed.ok() != slot.ok()) __builtin_trap();
  if (!slot.ok() && (list.slots.size() != 1 || list.texture_jobs.size() != 1)) __builtin_trap();
  return 0;
}
