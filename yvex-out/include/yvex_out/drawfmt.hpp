#pragma once
// The plain-text draw log: one header line per frame and a group of lines per draw call,
// built from the records that the renderer keeps while capturing (DrawLogRecord).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <yvex_out/drawsink.hpp>

namespace yvex_out {

// The name of the game screen in copy records.
inline constexpr std::string_view kCaptureScreenName = "screen";
// A slot's name in copy records: its label, else "?" and the index in lowercase hexadecimal.
std::string capture_slot_name(const SharedBytes& label, std::uint32_t slot);

using DrawLogWriter = std::function<void(std::string_view frame_text)>;

// Range modes: kDrawLogNoRange, or bit 0 set to count game frames, clear to count log frames.
inline constexpr std::uint8_t kDrawLogNoRange = 2;

// The World's draw log: where the text goes, the frame range and the counters.
struct DrawLog {
  std::variant<DrawLogWriter, std::vector<std::string>> sink{std::vector<std::string>{}};
  std::uint64_t from = 0, to = 0;  // inclusive
  std::uint8_t range_mode = kDrawLogNoRange;
  std::uint64_t frame = 0;  // draw-log frames so far
  std::optional<std::int32_t> tracked_scene;
  std::uint64_t scene_frames = 0;
};

// What the frame header reads of the World.
struct DrawFrameInfo {
  std::int32_t scene = 0;
  std::uint64_t game_frame = 0;  // 0 outside the game
  std::uint32_t game_flags = 0;  // bit 1: a game is running
  std::int64_t stage_value = 0;
  std::uint64_t game_counter = 0;
  std::uint16_t input_word = 0;
};

// Counts the frame and, unless it is outside the range, hands its text to the sink. The caller
// has rendered the frame with capture on and passes the records, whatever the range says.
void fmt_draw_frame(DrawLog& log, const DrawFrameInfo& info, std::span<const DrawLogRecord> records);

// The frame's text without the counting: the F line and the body.
std::string fmt_frame_text(std::uint64_t log_frame, std::uint64_t scene_frames,
                           const DrawFrameInfo& info, std::span<const DrawLogRecord> records);

// The S line of a quad.
std::string fmt_draw_state(const DrawLogQuad& quad);
// x with n decimals (0..9), ties to even, trailing zeros and point removed, never "-0".
std::string fmt_float_short(float x, int decimals);
// %g with six significant digits, independent of the C locale.
std::string fmt_float_g(float x);
std::string fmt_viewport_line(float x, float y, float width, float height);
// Appends the line and a line feed unless it equals the last line of its kind.
void push_unique_line(std::string& out, std::string& last, std::string_view line);

}  // namespace yvex_out
