#pragma once
// Shorthands the instruction tests share: a float as its argument word, the main thread's
// local slots read back, and whether a sound request was queued.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "yvex_core/sound.hpp"
#include "yvex_testkit/ecl_thread.hpp"
#include "yvex_testkit/ecl_writer.hpp"

namespace yvex_core {

inline std::int32_t F(float v) { return yvex_testkit::ecl_f32(v); }

inline float local_f(const yvex_testkit::EclHarness& h, std::size_t i) {
  return std::bit_cast<float>(h.enemy.ecl.frame.locals[i]);
}
inline std::int32_t local_i(const yvex_testkit::EclHarness& h, std::size_t i) {
  return static_cast<std::int32_t>(h.enemy.ecl.frame.locals[i]);
}

inline bool queued(const yvex_testkit::EclHarness& h, std::uint32_t id) {
  return std::any_of(h.state->se_requests.begin(), h.state->se_requests.end(),
                     [&](const SeRequest& r) { return r.id == id; });
}

}  // namespace yvex_core
