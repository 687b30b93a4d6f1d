// Stand-ins for the replay start that the replay module provides; removed when it lands.
#include "yvex_core/replay.hpp"

namespace yvex_core {

bool start_replay_playback(World&, yvex_formats::ReplayRecord, bool, std::uint64_t, bool, std::uint8_t) {
  return false;
}

yvex::Result<std::uint8_t, yvex::Error> parse_demo_number(std::string_view) {
  return yvex::err(yvex::Error("not built yet"));
}

}  // namespace yvex_core
