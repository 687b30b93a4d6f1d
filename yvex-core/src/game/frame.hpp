/*
 * Registers and frees notice textures by slot in the World's current draw list.
 */
#pragma once
#include <cstdint>
#include <string_view>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/content.hpp"

namespace yvex_core {

struct World;

// Not during a lend_draw_list loan: return_draw_list overwrites the temporary list, slot included.
yvex::Result<std::uint32_t, yvex::Error> register_notice_texture(World& world, std::string_view name,
                                                                 const LoadedDataFile& file);
void free_notice_texture(World& world, std::uint32_t slot);

}  // namespace yvex_core
