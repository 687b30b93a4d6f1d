/*
 * Writes a frame's recorded draw calls as lines of text. Each record becomes one drawing line,
 * preceded by texture, state or viewport lines only where these differ from the last ones written
 * in that frame. Vertices are turned into screen positions and printed in the shortest form at a
 * fixed number of decimals, and a textured quad that prints as an upright rectangle gets a compact
 * form. The frame's header comes first in the text but is made last, since it holds the quad
 * count. The log's counters advance for every frame, also for those outside its range.
 */
#include <yvex_out/drawfmt.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace yvex_out {
namespace {

constexpr std::uint64_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};

void strip_fraction_zeros(std::string& s) {
  // Without a point the zeros belong to the number itself: "100" must not become "1".
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

std::string to_chars_text(double x, std::chars_format format, int precision) {
  // Ample for a float: in fixed form with nine decimals it takes at most 50 characters, of which
  // 39 stand before the point.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, format, precision);
  return std::string(buf, r.ptr);
}

// The exactly rounded |x| × 10^n, for |x| < 2^33; nothing beyond.
std::optional<std::uint64_t> scaled_exact(float x, int n) {
  // Takes the float apart into m × 2^e and drops the sign, which the caller adds back. The
  // exponent is -149 for subnormal values; normal ones get their hidden top bit restored.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t exp_field = (bits >> 23) & 0xff;
  std::uint64_t m = bits & 0x7fffff;
  int e = -149;
  if (exp_field != 0) {
    m |= 0x800000;
    e = static_cast<int>(exp_field) - 150;
  }
  // m is below 2^24 and 10^n below 2^30, so the product stays below 2^54, and a shift by up to 9
  // still fits 64 bits.
  if (e > 9) return std::nullopt;
  const std::uint64_t scaled = m * kPow10[n];
  if (e >= 0) return scaled << e;
  const int s = -e;
  // The product is below 2^54, so dividing by 2^63 or more always rounds to zero; shifting by 64
  // or more would also be undefined.
  if (s > 62) return 0;
  std::uint64_t q = scaled >> s;
  const std::uint64_t r = scaled - (q << s);
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  // Ties go to the even neighbour: 0.125 at two decimals is 12.5, with q = 12 and r equal to half,
  // and stays 12, while 0.375 is 37.5 and becomes 38.
  if (r > half || (r == half && (q & 1) != 0)) ++q;
  return q;
}

// Alpha, red, green, blue of a colour whose bytes are red, green, blue, alpha.
std::string hex8(std::uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 0xf];
  return out;
}
// Swaps red and blue and leaves alpha and green in place: 0x80112233 gives "80332211".
std::string argb_hex(std::uint32_t c) {
  return hex8((c & 0xff000000u) | ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu));
}

struct VertexText {
  std::string sx, sy, z, rhw, u, v, colour;
};

// Divides by w and maps -1..1 to a 640 × 480 screen, with y pointing down and a half-pixel shift:
// the centre prints as 319.5 and 239.5. Texture coordinates print as "-" when no texture is used.
VertexText vertex_text(const DrawVertex& p, bool textured) {
  VertexText t;
  t.sx = fmt_float_short((p.x / p.w + 1.0f) * 320.0f - 0.5f, 2);
  t.sy = fmt_float_short((1.0f - p.y / p.w) * 240.0f - 0.5f, 2);
  t.z = fmt_float_short(p.z / p.w, 4);
  t.rhw = fmt_float_short(1.0f / p.w, 4);
  t.u = textured ? fmt_float_short(p.u, 5) : "-";
  t.v = textured ? fmt_float_short(p.v, 5) : "-";
  t.colour = argb_hex(p.colour);
  return t;
}

std::string texture_line(const DrawLogQuad& q) {
  if (!q.textured) return "T -";
  if (q.label.present()) {
    const auto l = q.label.span();
    return fmt::format("T {} {} {}", std::string_view(reinterpret_cast<const char*>(l.data()), l.size()),
                       q.label_a, q.label_b);
  }
  // A texture without a label is named by its slot in hex, so slot 31 gives "T ?1f 0 0".
  return fmt::format("T ?{:x} 0 0", q.slot);
}

// The renderer draws with the low bit of a blend byte, so the dump reads the same bit.
std::string_view blend_word(bool additive) { return additive ? "add" : "alpha"; }

std::string state_line(const DrawLogQuad& q) {
  const std::string_view c = q.textured ? "tex*col" : "col";
  std::string line = fmt::format("S blend={} atest=ge4 ztest={} zwrite={} c={} a={}", blend_word(q.additive),
                                 q.depth_test ? "le" : "always", q.depth_write ? 1 : 0, c, c);
  // Fog is written for mode 1 only, as ff and two hex digits per colour, then the near and far
  // distances: 16, 32, 255 starts with "fog=ff1020ff".
  if (q.state.fog_mode == 1) {
    line += fmt::format(" fog=ff{:02x}{:02x}{:02x},{},{}", q.state.fog_red, q.state.fog_green,
                        q.state.fog_blue, fmt_float_g(q.state.fog_near), fmt_float_g(q.state.fog_far));
  }
  return line;
}

std::string viewport_line(const std::array<float, 4>& v) { return fmt_viewport_line(v[0], v[1], v[2], v[3]); }

// Compares the printed texts, not the floats, so vertices that differ by less than the dump shows
// still count as equal. Vertices 0 and 1 form one horizontal edge, 2 and 3 the other. Each rhw
// must be "1", because the short line has no place for it.
bool is_printed_rect(const std::array<VertexText, 4>& t) {
  const auto same_z_colour = std::all_of(t.begin(), t.end(), [&](const VertexText& p) {
    return p.z == t[0].z && p.colour == t[0].colour && p.rhw == "1";
  });
  return same_z_colour && t[0].sy == t[1].sy && t[0].v == t[1].v && t[2].sy == t[3].sy &&
         t[2].v == t[3].v && t[0].sx == t[2].sx && t[0].u == t[2].u && t[1].sx == t[3].sx &&
         t[1].u == t[3].u;
}

std::string vertex_line(const DrawLogQuad& q) {
  std::array<VertexText, 4> t;
  for (int i = 0; i < 4; ++i) t[i] = vertex_text(q.vertices[i], q.textured);
  if (q.textured && is_printed_rect(t)) {
    // Corners 0 and 3 are opposite and determine the other two. Depth is added only when it isn't
    // "0".
    std::string line = fmt::format("R {} {} {} {} {} {} {} {} {}", t[0].sx, t[0].sy, t[3].sx, t[3].sy,
                                   t[0].u, t[0].v, t[3].u, t[3].v, t[0].colour);
    if (t[0].z != "0") line += " " + t[0].z;
    return line;
  }
  std::string line = "Q";
  for (const VertexText& p : t) {
    for (const std::string* field : {&p.sx, &p.sy, &p.z, &p.rhw, &p.u, &p.v, &p.colour}) {
      line += ' ';
      line += *field;
    }
  }
  return line;
}

struct FrameBody {
  std::string text;
  // These start out empty for each frame, so a frame's text repeats the state it needs and can be
  // read alone.
  std::string last_t, last_s, last_v;
  std::uint64_t quads = 0;

  void line(std::string_view l) {
    text += l;
    text += '\n';
  }
  void quad(const DrawLogQuad& q) {
    push_unique_line(text, last_t, texture_line(q));
    push_unique_line(text, last_s, state_line(q));
    push_unique_line(text, last_v, viewport_line(q.viewport));
    line(vertex_line(q));
    ++quads;
  }
  void clear(const DrawLogClear& c) {
    push_unique_line(text, last_v, viewport_line(c.viewport));
    line((c.has_color & 1) != 0 ? "C tz " + argb_hex(c.color) : "C z " + hex8(c.word));
  }
  void copy(const DrawLogBlit& c) {
    line(fmt::format("K {} {} {} {} {} {} {} {}", c.source, c.target, c.source_x, c.source_y, c.width,
                     c.height, c.dest_x, c.dest_y));
  }
  // Fans write their own fixed state and no texture, through the same remembered lines, so a quad
  // that follows prints its state again if it differs.
  void fan(const DrawLogFan& f) {
    push_unique_line(text, last_t, "T -");
    push_unique_line(text, last_s, fmt::format("S blend={} atest=ge4 ztest=always zwrite=0 c=col a=col",
                                               blend_word((f.blend & 1) != 0)));
    push_unique_line(text, last_v, viewport_line(f.viewport));
    std::string l = fmt::format("P fan {}", f.vertices.size());
    for (const DrawVertex& v : f.vertices) {
      const VertexText t = vertex_text(v, false);
      l += fmt::format(" {} {} {} {} - - {}", t.sx, t.sy, t.z, t.rhw, t.colour);
    }
    line(l);
  }
};

bool frame_in_range(const DrawLog& log, const DrawFrameInfo& info) {
  // Tested before the mode's low bit, which chooses between the game's counter (only while in a
  // game) and the log's own frame number. Both ends of the range are included.
  if (log.range_mode == kDrawLogNoRange) return true;
  if ((log.range_mode & 1) != 0) {
    return (info.game_flags & 2) != 0 && info.game_counter >= log.from && info.game_counter <= log.to;
  }
  return log.frame >= log.from && log.frame <= log.to;
}

}  // namespace

std::string capture_slot_name(const SharedBytes& label, std::uint32_t slot) {
  if (label.present()) {
    const auto l = label.span();
    return std::string(reinterpret_cast<const char*>(l.data()), l.size());
  }
  return fmt::format("?{:x}", slot);
}

std::string fmt_draw_state(const DrawLogQuad& quad) { return state_line(quad); }

std::string fmt_float_short(float x, int decimals) {
  // The table of powers has entries for 0 to 9 only.
  const int n = std::clamp(decimals, 0, 9);
  // Infinities, NaN and magnitudes of 2^33 or more take the slower path through to_chars.
  const auto d = std::isfinite(x) ? scaled_exact(x, n) : std::nullopt;
  if (!d) {
    std::string s = to_chars_text(static_cast<double>(x), std::chars_format::fixed, n);
    strip_fraction_zeros(s);
    return s == "-0" ? "0" : s;
  }
  // Returning before the sign is written keeps -0.001 at two decimals from printing as "-0".
  if (*d == 0) return "0";
  // Digits written straight into a buffer: the dump formats millions of these.
  char buf[32];
  char* p = buf;
  if (std::signbit(x)) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, *d / kPow10[n]).ptr;
  std::uint64_t frac = *d % kPow10[n];
  if (frac != 0) {
    int digits = n;
    // Drops trailing zeros but keeps count of the places, so that leading ones survive: at two
    // decimals 2.5 is 250, leaving 5 in one place, while 2.05 is 205 and writes "05".
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    *p++ = '.';
    for (int i = digits - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    p += digits;
  }
  return std::string(buf, p);
}

std::string fmt_float_g(float x) {
  // Gives every NaN one spelling; to_chars may add a sign or a suffix.
  if (std::isnan(x)) return "nan";
  return to_chars_text(static_cast<double>(x), std::chars_format::general, 6);
}

std::string fmt_viewport_line(float x, float y, float width, float height) {
  return fmt::format("V {} {} {} {}", fmt_float_short(x, 2), fmt_float_short(y, 2),
                     fmt_float_short(width, 2), fmt_float_short(height, 2));
}

// Compares with the last line of its kind only, so a state that returns after a change is written
// again.
void push_unique_line(std::string& out, std::string& last, std::string_view line) {
  if (line == last) return;
  out += line;
  out += '\n';
  last.assign(line);
}

std::string fmt_frame_text(std::uint64_t log_frame, std::uint64_t scene_frames,
                           const DrawFrameInfo& info, std::span<const DrawLogRecord> records) {
  // The body is built before the header, which needs its quad count.
  FrameBody body;
  for (const DrawLogRecord& r : records) {
    std::visit(
        [&](const auto& rec) {
          using T = std::decay_t<decltype(rec)>;
          if constexpr (std::is_same_v<T, DrawLogQuad>) body.quad(rec);
          if constexpr (std::is_same_v<T, DrawLogClear>) body.clear(rec);
          if constexpr (std::is_same_v<T, DrawLogBlit>) body.copy(rec);
          if constexpr (std::is_same_v<T, DrawLogFan>) body.fan(rec);
        },
        r);
  }
  const bool in_game = (info.game_flags & 2) != 0;
  // Outside a game the stage prints as -1 and the counter as 0, whatever info holds.
  std::string text = fmt::format("F {} {} {} {} {} {} {:04x} {}\n", log_frame, info.scene, scene_frames,
                                 info.game_frame, in_game ? info.stage_value : -1,
                                 in_game ? info.game_counter : 0, info.input_word, body.quads);
  text += body.text;
  return text;
}

void fmt_draw_frame(DrawLog& log, const DrawFrameInfo& info, std::span<const DrawLogRecord> records) {
  // Counted before the range test, so the numbers of written frames also reflect the skipped ones.
  ++log.frame;
  if (log.tracked_scene == info.scene) {
    ++log.scene_frames;
  } else {
    log.tracked_scene = info.scene;
    log.scene_frames = 1;
  }
  if (!frame_in_range(log, info)) return;
  std::string text = fmt_frame_text(log.frame, log.scene_frames, info, records);
  if (auto* writer = std::get_if<DrawLogWriter>(&log.sink)) {
    // A sink holding an empty writer drops the text; the other kind of sink collects the frames in
    // order.
    if (*writer) (*writer)(text);
  } else {
    std::get<std::vector<std::string>>(log.sink).push_back(std::move(text));
  }
}

}  // namespace yvex_out
