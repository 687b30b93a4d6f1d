#pragma once
// The seam through which the game world hands each finished frame to a renderer, and the
// records a renderer gives back while draw recording is on.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include <yvex_out/drawlist.hpp>

namespace yvex_out {

struct DrawLogQuad {
  RenderState state;  // its first word is the record's kind word (0 or 1)
  SharedBytes label;
  std::uint32_t label_a = 0, label_b = 0;
  std::array<float, 4> viewport{};
  std::array<DrawVertex, 4> vertices{};  // strip order
  std::uint32_t slot = 0;
  bool textured = false, additive = false, depth_test = false, depth_write = false;
  bool operator==(const DrawLogQuad&) const = default;
};
struct DrawLogClear {
  std::array<float, 4> viewport{};
  std::uint32_t word = 0;
  std::uint8_t has_color = 0;
  std::uint32_t color = 0;
  bool operator==(const DrawLogClear&) const = default;
};
struct DrawLogBlit {
  std::string source, target;  // one of the two is "screen"
  std::uint32_t source_x = 0, source_y = 0, width = 0, height = 0;
  std::uint32_t dest_x = 0, dest_y = 0;
  bool operator==(const DrawLogBlit&) const = default;
};
struct DrawLogFan {
  std::vector<DrawVertex> vertices;
  std::array<float, 4> viewport{};
  std::uint8_t blend = 0;
  bool operator==(const DrawLogFan&) const = default;
};
using DrawLogRecord = std::variant<DrawLogQuad, DrawLogClear, DrawLogBlit, DrawLogFan>;

// Kind words: a quad's is its state's first word, then 2 clear, 3 blit, 4 fan.
inline std::uint32_t draw_log_kind(const DrawLogRecord& r) {
  if (const auto* q = std::get_if<DrawLogQuad>(&r)) return q->state.fog_mode;
  return static_cast<std::uint32_t>(r.index()) + 1;
}

class DrawSink {
 public:
  virtual ~DrawSink() = default;
  virtual void render_frame(DrawList& list) = 0;
  virtual void start_capture() = 0;
  virtual std::vector<DrawLogRecord> render_and_take_captures(DrawList& list) = 0;
  virtual void set_text_override(std::optional<std::span<const std::uint8_t>> font_path) = 0;
  virtual const std::type_info& as_any() const = 0;
};

// The sink as its concrete type, or nullptr when it is another.
template <class T>
T* sink_as(DrawSink& sink) {
  return sink.as_any() == typeid(T) ? static_cast<T*>(&sink) : nullptr;
}

}  // namespace yvex_out
