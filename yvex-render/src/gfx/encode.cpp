// Draw commands become quads in the frame's vertex, index and batch lists; the end of frame
// records them as one game pass into the game target.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <yvex/fatal.hpp>
#include <yvex/numeric.hpp>

#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

using yvex_out::DrawCmd;
using V4 = std::array<GameVertex, 4>;

// Turns draw commands into quads of four vertices and six indices, gathers them into batches, and
// replays those batches as one render pass. Everything draw_command draws ends in push_quad, which
// also fills the optional draw log and extends the last batch where it can. The viewport, depth
// test and draw state live in Gfx between commands, so the order of commands decides what a quad
// carries. At the end of frame encode_draw_list reads the lists, without emptying them, and leaves
// out work whose result is already known.
constexpr std::array<std::uint32_t, 6> kPerimeter{0, 1, 2, 0, 2, 3};
// kPerimeter expects the corners in order around the quad, kStrip in zigzag order (top left, top
// right, bottom left, bottom right). Pairing vertices with the other pattern folds the quad over
// itself. push_quad tells the two apart by the fourth index, 0 or 1.
constexpr std::array<std::uint32_t, 6> kStrip{0, 1, 2, 1, 2, 3};
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// Serves as the depth attachment's clear value and as PassDepth's starting value. The two must
// agree, or encode_draw_list would skip depth clears that do change something.
constexpr float kPassDepthClear = 1.0f;  // the game pass's depth at its start

// The reference points into gfx.slots, so it is good only until that list changes.
const GpuSlot& checked_slot(const Gfx& gfx, std::uint32_t slot) {
  if (slot >= gfx.slots.size()) yvex::fatal("texture slot index out of range");
  if (!gfx.slots[slot].live()) yvex::fatal("freed texture");
  return gfx.slots[slot];
}

// Draws with the draw log held aside, so that a primitive logged whole adds no quads.
template <class F>
void without_log(Gfx& gfx, F&& f) {
  // The exchange leaves the log empty, so push_quad records nothing while f runs. A log started
  // inside f would be lost when the held one is moved back.
  auto held = std::exchange(gfx.draw_log, std::nullopt);
  f();
  gfx.draw_log = std::move(held);
}

// The corners run clockwise from the top left, so they belong with kPerimeter.
V4 rect_vertices(float x, float y, float w, float h, float u0, float v0, float u1, float v1, std::uint32_t c) {
  return {screen_vertex(x, y, 0, u0, v0, c), screen_vertex(x + w, y, 0, u1, v0, c),
          screen_vertex(x + w, y + h, 0, u1, v1, c), screen_vertex(x, y + h, 0, u0, v1, c)};
}

template <class Q>
V4 corner_vertices(const Q& q) {
  // The corners keep the command's own order; the caller must pass the index pattern that fits it.
  V4 v;
  for (int i = 0; i < 4; ++i) v[i] = screen_vertex(q.corners[i].x, q.corners[i].y, 0, q.uvs[i].u, q.uvs[i].v, q.colour);
  return v;
}

// The key holds blend, depth test, depth write and a kind: 0 for an ordinary quad, 1 for a clear
// of colour and depth, 2 for a clear of depth alone.
PrimitiveKey key_of(std::uint8_t blend, std::uint8_t depth_test, std::uint8_t depth_write) {
  return {static_cast<std::uint8_t>(blend & 1), static_cast<std::uint8_t>(depth_test & 1),
          static_cast<std::uint8_t>(depth_write & 1), 0};
}

void solid_rect(Gfx& gfx, float x, float y, float w, float h, std::uint32_t colour) {
  // The half pixel moves the rectangle without resizing it: x 0 with width 10 spans 0.5 to 10.5.
  push_quad(gfx, gfx.white_slot, key_of(0, gfx.depth_test, 0),
            rect_vertices(x + 0.5f, y + 0.5f, w, h, 0, 0, 1, 1, colour), kPerimeter);
}

void slot_blit(Gfx& gfx, std::uint32_t slot, std::uint32_t sx, std::uint32_t sy, std::uint32_t w, std::uint32_t h,
               float dx, float dy) {
  const GpuSlot& s = checked_slot(gfx, slot);
  if (gfx.draw_log) {
    gfx.draw_log->push_back(yvex_out::DrawLogBlit{slot_label(gfx.slots, slot), "screen", sx, sy, w, h,
                                                  yvex::f32_to_u32(dx), yvex::f32_to_u32(dy)});
  }
  float lw = static_cast<float>(s.width), lh = static_cast<float>(s.height);
  // Source pixels become fractions of the slot's size: in a slot 64 wide, a source x of 16 and a
  // width of 32 give u from 0.25 to 0.75.
  V4 v = rect_vertices(dx, dy, float(w), float(h), float(sx) / lw, float(sy) / lh, (float(sx) + float(w)) / lw,
                       (float(sy) + float(h)) / lh, kWhite);
  without_log(gfx, [&] { push_quad(gfx, slot, key_of(0, gfx.depth_test, 0), v, kPerimeter); });
}

void fan(Gfx& gfx, const DrawCmd::Fan& f) {
  const auto& v = f.vertices;
  // Fewer than three vertices make no triangle; such a fan is not logged either.
  if (v.size() < 3) return;
  without_log(gfx, [&] {
    // Each step takes the first vertex and two neighbours: five vertices give 0-1-2, 0-2-3 and
    // 0-3-4.
    for (std::size_t k = 1; k + 1 < v.size(); ++k) {
      push_quad(gfx, gfx.white_slot, key_of(f.blend, gfx.depth_test, 0), {v[0], v[k], v[k + 1], v[k + 1]},
                {0, 1, 2, 0, 1, 2});
    }
  });
  // This has to follow without_log, which has put the log back by now; the fan then stands in it
  // as one record.
  if (gfx.draw_log) gfx.draw_log->push_back(yvex_out::DrawLogFan{v, gfx.viewport, f.blend});
}

template <class S>
void strip(Gfx& gfx, std::uint32_t slot, const S& s) {
  // Strips carry their own state: bit 0 of the flags is blend and bit 8 the depth test, so 0x101
  // sets both. The depth test kept in gfx does not apply to them.
  auto blend = static_cast<std::uint8_t>(s.flags & 1);
  auto dt = static_cast<std::uint8_t>((s.flags >> 8) & 1);
  push_quad(gfx, slot, key_of(blend, dt, s.depth_write), s.vertices, kStrip);
}

}  // namespace

GameVertex screen_vertex(float x, float y, float z, float u, float v, std::uint32_t colour) {
  GameVertex g;
  // Maps the 640 by 480 screen to clip space with y turned over: x 0, 320 and 640 become -1, 0 and
  // 1, while y 0 becomes 1 and y 480 becomes -1.
  g.x = x / 320.0f - 1.0f;
  g.y = 1.0f - y / 240.0f;
  g.z = z;
  // batch_draws_opaque relies on w being exactly 1.
  g.w = 1.0f;
  g.u = u;
  g.v = v;
  g.colour = colour;
  g.fog_colour = 0;
  g.fog = 1.0f;
  return g;
}

void draw_command(Gfx& gfx, DrawCmd& cmd) {
  // A payload type without a branch below is ignored without an error.
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, DrawCmd::ColourStrip> || std::is_same_v<T, DrawCmd::ColourStrip2>) {
          strip(gfx, gfx.white_slot, c);
        } else if constexpr (std::is_same_v<T, DrawCmd::TexturedStrip>) {
          strip(gfx, c.slot, c);
        } else if constexpr (std::is_same_v<T, DrawCmd::Viewport>) {
          // Only quads pushed from here on see the new viewport, because push_quad copies it into
          // their batch.
          gfx.viewport = {c.x, c.y, c.width, c.height};
        } else if constexpr (std::is_same_v<T, DrawCmd::FillViewport>) {
          solid_rect(gfx, gfx.viewport[0], gfx.viewport[1], gfx.viewport[2], gfx.viewport[3], c.colour);
        } else if constexpr (std::is_same_v<T, DrawCmd::TexturedRect>) {
          push_quad(gfx, c.slot, key_of(c.blend, gfx.depth_test, 0),
                    rect_vertices(c.x, c.y, c.width, c.height, c.left_u, c.top_v, c.right_u, c.bottom_v, c.colour),
                    kPerimeter);
        } else if constexpr (std::is_same_v<T, DrawCmd::TexturedQuad>) {
          push_quad(gfx, c.slot, key_of(c.blend, gfx.depth_test, 0), corner_vertices(c), kPerimeter);
        } else if constexpr (std::is_same_v<T, DrawCmd::TexturedQuadStrip>) {
          push_quad(gfx, c.slot, key_of(c.blend, gfx.depth_test, 0), corner_vertices(c), kStrip);
        } else if constexpr (std::is_same_v<T, DrawCmd::VertexQuad>) {
          // The depth test comes from the current state, but blend and depth write come from the
          // command.
          push_quad(gfx, c.slot, key_of(c.blend, gfx.depth_test, c.depth_write), c.vertices, kStrip);
        } else if constexpr (std::is_same_v<T, DrawCmd::DepthTest>) {
          gfx.depth_test = c.depth_test;
        } else if constexpr (std::is_same_v<T, DrawCmd::Clear>) {
          // The word goes to the draw log only. The quad writes depth as well as colour.
          push_clear_quad(gfx, c.colour, 0xFF000000u);
        } else if constexpr (std::is_same_v<T, DrawCmd::ClearDepth>) {
          // The command's colour field serves only as the logged word here; no colour is drawn.
          push_clear_quad(gfx, std::nullopt, c.colour);
        } else if constexpr (std::is_same_v<T, DrawCmd::SolidRect>) {
          solid_rect(gfx, c.x, c.y, c.width, c.height, c.colour);
        } else if constexpr (std::is_same_v<T, DrawCmd::SolidQuad>) {
          V4 v;
          // Texture coordinates for corners in perimeter order: (0,0), (1,0), (1,1), (0,1).
          constexpr float u[4] = {0, 1, 1, 0}, w[4] = {0, 0, 1, 1};
          for (int i = 0; i < 4; ++i) v[i] = screen_vertex(c.corners[i].x, c.corners[i].y, 0, u[i], w[i], c.colour);
          push_quad(gfx, gfx.white_slot, key_of(c.blend, gfx.depth_test, 0), v, kPerimeter);
        } else if constexpr (std::is_same_v<T, DrawCmd::SlotAt>) {
          // The slot is checked before its size is read, since the whole slot is the source.
          const GpuSlot& s = checked_slot(gfx, c.slot);
          slot_blit(gfx, c.slot, 0, 0, s.width, s.height, c.x, c.y);
        } else if constexpr (std::is_same_v<T, DrawCmd::SlotRegion>) {
          slot_blit(gfx, c.slot, c.source_x, c.source_y, c.width, c.height, c.x, c.y);
        } else if constexpr (std::is_same_v<T, DrawCmd::Fan>) {
          fan(gfx, c);
        } else if constexpr (std::is_same_v<T, DrawCmd::State>) {
          // The state reaches the log through push_quad, which copies it into each quad record.
          gfx.draw_state = c.state;
        }
      },
      cmd.payload);
}

void push_quad(Gfx& gfx, std::uint32_t slot, PrimitiveKey key, const V4& v, const std::array<std::uint32_t, 6>& idx) {
  // Reducing the first three entries to one bit lets equal states compare equal when batches merge
  // and keeps pipeline_index within its table. The kind is kept whole.
  key = {static_cast<std::uint8_t>(key[0] & 1), static_cast<std::uint8_t>(key[1] & 1),
         static_cast<std::uint8_t>(key[2] & 1), key[3]};
  // Clear quads have a kind other than 0 and are logged by push_clear_quad instead, so they do not
  // appear twice.
  if (key[3] == 0 && gfx.draw_log) {
    yvex_out::DrawLogQuad q;
    q.state = gfx.draw_state;
    // Unlike checked_slot, a slot that is out of range or freed is no error here; the record just
    // stays without a label.
    if (slot < gfx.slots.size() && gfx.slots[slot].live() && gfx.slots[slot].label.present()) {
      q.label = gfx.slots[slot].label;
      q.label_a = gfx.slots[slot].label_a;
      q.label_b = gfx.slots[slot].label_b;
    }
    q.viewport = gfx.viewport;
    // Logged vertices are in strip order. A perimeter quad has its last two swapped: top left, top
    // right, bottom right, bottom left becomes top left, top right, bottom left, bottom right.
    q.vertices = idx[3] == 0 ? V4{v[0], v[1], v[3], v[2]} : v;
    q.slot = slot;
    q.textured = slot != gfx.white_slot;
    q.additive = key[0];
    q.depth_test = key[1];
    q.depth_write = key[2];
    gfx.draw_log->push_back(std::move(q));
  }
  // Taken before the insert, so that the quad's indices 0 to 3 point at its own four vertices.
  auto base = static_cast<std::uint32_t>(gfx.vertices.size());
  gfx.vertices.insert(gfx.vertices.end(), v.begin(), v.end());
  auto first = static_cast<std::uint32_t>(gfx.indices.size());
  for (auto i : idx) gfx.indices.push_back(base + i);
  if (!gfx.batches.empty()) {
    DrawBatch& last = gfx.batches.back();
    // Only the last batch may grow, which keeps the drawing order and makes its indices one
    // unbroken range: two matching quads at the start give 0 to 12. A viewport holding NaN never
    // equals itself, so its quads do not merge.
    if (last.slot == slot && last.key == key && last.viewport == gfx.viewport) {
      last.end += 6;
      return;
    }
  }
  gfx.batches.push_back(DrawBatch{key, slot, gfx.viewport, first, first + 6});
}

void push_clear_quad(Gfx& gfx, std::optional<std::uint32_t> colour, std::uint32_t word) {
  const auto& vp = gfx.viewport;
  // Without a colour the vertices hold 0, which is not meant for the target: the kind becomes 2,
  // depth alone.
  std::uint32_t c = colour.value_or(0);
  // Zigzag order for kStrip; z is 1 at all corners, which clear_depth turns into depth 1.
  V4 v = {screen_vertex(vp[0], vp[1], 1, 0, 0, c), screen_vertex(vp[0] + vp[2], vp[1], 1, 0, 0, c),
          screen_vertex(vp[0], vp[1] + vp[3], 1, 0, 0, c), screen_vertex(vp[0] + vp[2], vp[1] + vp[3], 1, 0, 0, c)};
  if (gfx.draw_log) {
    gfx.draw_log->push_back(yvex_out::DrawLogClear{vp, word, static_cast<std::uint8_t>(colour ? 1 : 0), c});
  }
  push_quad(gfx, gfx.white_slot, {0, 0, 1, static_cast<std::uint8_t>(colour ? 1 : 2)}, v, kStrip);
}

std::optional<Rect> batch_scissor(const std::array<float, 4>& vp) {
  auto edge = [](float v, float limit) {
    // NaN would pass through clamp, and converting it to an unsigned integer is undefined.
    if (std::isnan(v)) return 0.0f;
    return std::clamp(std::round(v), 0.0f, limit);
  };
  // The edges are rounded, not the size, so viewports that touch leave no gap. An x of 10.4 with
  // width 20.3 gives edges 10 and 31, a width of 21. The result is in 640 by 480 units; the caller
  // applies the render scale.
  float x0 = edge(vp[0], 640), y0 = edge(vp[1], 480), x1 = edge(vp[0] + vp[2], 640), y1 = edge(vp[1] + vp[3], 480);
  // Nothing of the viewport is left on the screen, and the caller skips the batch.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Rect{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
}

std::uint32_t pipeline_index(PrimitiveKey key) {
  // The table holds the ordinary states at 0 to 7, the two clears at 8 and 9 and the opaque
  // pipelines from 10. Blend and depth test without depth write give 1 + 2 = 3.
  if (key[3] == 1) return 8;
  if (key[3] != 0) return 9;
  return (key[0] & 1u) + 2u * (key[1] & 1u) + 4u * (key[2] & 1u);
}

// Blend has no part in the index because batch_draws_opaque demands that it be 0. Depth test and
// depth write together give 13.
std::uint32_t opaque_pipeline_index(PrimitiveKey key) { return 10u + (key[1] & 1u) + 2u * (key[2] & 1u); }

bool batch_draws_opaque(const Gfx& gfx, const DrawBatch& b) {
  // The range test must come before the slot's opaque flag is read.
  if (b.key[0] != 0 || b.key[3] != 0 || b.slot >= gfx.slots.size() || !gfx.slots[b.slot].opaque) return false;
  // Alpha 255 at corners of w 1 is alpha 1 at every fragment, so blending gives the source
  // colour exactly and no fragment fails the alpha test.
  for (std::uint32_t k = b.first; k < b.end; ++k) {
    const GameVertex& v = gfx.vertices[gfx.indices[k]];
    if ((v.colour >> 24) != 255 || v.w != 1.0f) return false;
  }
  return true;
}

namespace {

// A clear quad writes its vertices' colour unblended, alpha included.
bool keeps_target_opaque(const Gfx& gfx, const DrawBatch& b) {
  // Only a colour clear is examined; any other batch counts as keeping the target opaque.
  if (b.key[3] != 1) return true;
  for (std::uint32_t k = b.first; k < b.end; ++k) {
    if ((gfx.vertices[gfx.indices[k]].colour >> 24) != 255) return false;
  }
  return true;
}

bool on_whole_pixels(const std::array<float, 4>& viewport) {
  // The finite test is needed because infinity equals its own floor.
  return std::all_of(viewport.begin(), viewport.end(), [](float v) { return std::isfinite(v) && v == std::floor(v); });
}

// A clear quad over a viewport on whole pixels covers exactly the pixels of its scissor (no
// pixel centre lies near its edges) and writes its colour and depth unblended: it is a clear of
// the scissor rectangle, which the software rasterizer does without shading a pixel. The quads
// of a batch share the viewport, so the last one's colour and depth are what stay.
bool is_clear_batch(const DrawBatch& b) { return b.key[3] != 0 && b.end != b.first && on_whole_pixels(b.viewport); }

// The batch must not be empty, which is_clear_batch makes sure of. Any corner of the last quad
// would do, since push_clear_quad gives all four the same colour and z.
const GameVertex& clear_vertex(const Gfx& gfx, const DrawBatch& b) { return gfx.vertices[gfx.indices[b.end - 1]]; }

// Takes z from the range -1 to 1 into 0 to 1: z 0 is depth 0.5, z 1 is depth 1.
float clear_depth(const Gfx& gfx, const DrawBatch& b) { return 0.5f * clear_vertex(gfx, b).z + 0.5f; }

void encode_clear_batch(const Gfx& gfx, const DrawBatch& b, gpu::RenderPassEncoder& pass) {
  std::optional<std::array<float, 4>> colour;
  if (b.key[3] == 1) {
    std::array<float, 4> c{};
    // The vertex colour's bytes in memory order are the attachment's channels.
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &clear_vertex(gfx, b).colour, 4);
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(bytes[i]) / 255.0f;
    colour = c;
  }
  pass.clear_scissored(colour, clear_depth(gfx, b));
}

// The depth attachment as the game pass knows it: one value everywhere until a draw or a clear
// of a part writes another.
struct PassDepth {
  // Once false it stays so until the pass ends, and every later depth clear is then carried out.
  bool uniform = true;
  float value = kPassDepthClear;
};

// A quad whose corners are all fully transparent draws nothing in the textured pipelines:
// every fragment fails their alpha test (a write of depth included).
bool quad_unseen(const Gfx& gfx, std::uint32_t first) {
  // The index must be the start of a quad with all six indices present; seen_runs steps by six to
  // keep to that.
  for (std::uint32_t k = first; k < first + 6; ++k) {
    if ((gfx.vertices[gfx.indices[k]].colour >> 24) != 0) return false;
  }
  return true;
}

// The index ranges of a batch's quads that draw something, in order.
void seen_runs(const Gfx& gfx, const DrawBatch& b, std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs) {
  runs.clear();
  // The alpha test does not decide for clear quads, so a transparent clear must still be drawn.
  if (b.key[3] != 0) {
    runs.emplace_back(b.first, b.end);
    return;
  }
  // With four quads of which the second is unseen, the ranges are 0 to 6 and 12 to 24.
  for (std::uint32_t at = b.first; at + 6 <= b.end;) {
    while (at + 6 <= b.end && quad_unseen(gfx, at)) at += 6;
    std::uint32_t end = at;
    while (end + 6 <= b.end && !quad_unseen(gfx, end)) end += 6;
    // Unseen quads at the end of the batch leave an empty range, which is not added.
    if (end > at) runs.emplace_back(at, end);
    at = end;
  }
}

void change_render_scale(Gfx& gfx, std::uint32_t n) {
  auto& p = gfx.pipelines;
  // This copy of the pointer keeps the old target alive while it is the source of the pass below.
  auto old = p.game_target;
  auto target = gfx.device->create_texture({"game target", 640 * n, 480 * n, old->desc.format, old->desc.usage});
  {
    auto enc = gfx.device->create_command_encoder();
    // The last picture is carried over at the new size because the game pass loads its target
    // rather than clearing it.
    encode_downscale_pass(p, *gfx.device, enc, texture_bind_group(gfx, old, p.nearest_sampler), target,
                          {0, 0, old->desc.width, old->desc.height}, {0, 0, 640 * n, 480 * n});
    // Submitted here, ahead of the frame's own encoder, so the picture is in place before the game
    // pass loads it.
    gfx.queue->submit(enc.finish());
  }
  p.target_bind_linear = texture_bind_group(gfx, target, p.linear_sampler);
  p.target_bind_nearest = texture_bind_group(gfx, target, p.nearest_sampler);
  p.game_target = target;
  // Snap pipelines are kept for one scale at a time. At scale 1 older ones may remain;
  // encode_draw_list does not use them then.
  if (n >= 2 && (!p.snap_pipelines || p.snap_pipelines->first != n)) {
    p.snap_pipelines.emplace(n, build_game_pipelines(*gfx.device, p.game_layout, gfx.surface_config.format, true, n));
  }
  gfx.render_scale = n;
  // Dropped so that encode_draw_list makes a depth texture of the new size.
  gfx.depth_target.reset();
  for (std::uint32_t i = 0; i < gfx.slots.size(); ++i) {
    if (!gfx.slots[i].live()) continue;
    const auto& src = gfx.slot_sources[i];
    bool has_text = src && !src->text_runs.empty();
    // A slot without text is left as it is when the scale grows, and is redone only when its own
    // scale exceeds the new one. Slots with text are redone either way.
    if (gfx.slots[i].scale <= n && !has_text) continue;
    rescale_slot(gfx, i, n);
    if (has_text && gfx.layout_text != nullptr) {
      // Copied because layout_text is handed gfx itself, whose slot_sources hold the list being
      // walked.
      auto runs = src->text_runs;
      for (const auto& run : runs) gfx.layout_text(gfx, run);
    }
  }
}

}  // namespace

void encode_draw_list(Gfx& gfx, gpu::CommandEncoder& encoder) {
  std::uint32_t n = effective_render_scale(gfx);
  // Must come before the target's view is made, since it replaces the target texture.
  if (n != gfx.render_scale) change_render_scale(gfx, n);
  std::uint32_t tw = 640 * gfx.render_scale, th = 480 * gfx.render_scale;
  if (!gfx.depth_target || gfx.depth_target->width != tw || gfx.depth_target->height != th) {
    auto t = gfx.device->create_texture({"game depth", tw, th, gpu::TextureFormat::Depth32Float,
                                         gpu::TextureUsage::RenderAttachment});
    gfx.depth_target = DepthTarget{tw, th, t, gpu::create_view(t)};
  }
  auto view = gpu::create_view(gfx.pipelines.game_target);
  std::shared_ptr<gpu::Buffer> vbuf, ibuf;
  // With no vertices there are no buffers, but the pass is still begun, so the first one clears
  // the target.
  if (!gfx.vertices.empty()) {
    auto vbytes = std::as_bytes(std::span(gfx.vertices));
    auto ibytes = std::as_bytes(std::span(gfx.indices));
    vbuf = gfx.device->create_buffer_init(
        "game vertices", {reinterpret_cast<const std::uint8_t*>(vbytes.data()), vbytes.size()}, gpu::BufferUsage::Vertex);
    ibuf = gfx.device->create_buffer_init(
        "game indices", {reinterpret_cast<const std::uint8_t*>(ibytes.data()), ibytes.size()}, gpu::BufferUsage::Index);
  }
  gpu::RenderPassDesc desc;
  desc.label = "game pass";
  // The picture is kept from the frame before: the game clears the screen itself when it means
  // to. A frame that only lays a half-black rectangle over the screen (the step into the next
  // stage) must dim the last picture, which the next frame then copies as the loading screen;
  // cleared here, that screen stayed black for as long as the loading lasted.
  desc.color = {view, gfx.pipelines.game_target_drawn ? gpu::LoadOp::Load : gpu::LoadOp::Clear, {0, 0, 0, 1}};
  // The first pass clears to black with alpha 1, so the target starts opaque. The test has to come
  // before the next line sets the flag.
  if (!gfx.pipelines.game_target_drawn) gfx.pipelines.game_target_opaque = true;
  gfx.pipelines.game_target_drawn = true;
  desc.depth = gpu::DepthAttachment{gfx.depth_target->view, gpu::LoadOp::Clear, kPassDepthClear};
  auto pass = encoder.begin_render_pass(desc);
  if (vbuf) {
    pass.set_vertex_buffer(vbuf);
    pass.set_index_buffer(ibuf);
    const auto& p = gfx.pipelines;
    // Snap pipelines built for another scale do not fit; the ordinary table is used instead.
    bool snap = gfx.render_scale >= 2 && p.snap_pipelines && p.snap_pipelines->first == gfx.render_scale;
    const auto& table = snap ? p.snap_pipelines->second : p.game_pipelines;
    std::uint32_t s = gfx.render_scale;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    PassDepth depth;
    for (const auto& b : gfx.batches) {
      // Asked before any batch is skipped, so a clear that lies off the screen may also take the
      // flag away; the error is towards not opaque.
      if (!keeps_target_opaque(gfx, b)) gfx.pipelines.game_target_opaque = false;
      auto sc = batch_scissor(b.viewport);
      if (!sc) continue;
      seen_runs(gfx, b, runs);
      if (runs.empty()) continue;
      if (is_clear_batch(b)) {
        const float d = clear_depth(gfx, b);
        // A clear of depth alone to the value the whole attachment still holds changes nothing
        // (the game clears the play area's depth so at the start of each frame).
        if (b.key[3] == 2 && depth.uniform && d == depth.value) continue;
        // Clearing a part to the value the attachment already holds leaves it uniform.
        if (d != depth.value) depth.uniform = false;
        // The scissor is scaled to the target's pixels: x 10 at scale 3 is 30.
        pass.set_scissor_rect(sc->x * s, sc->y * s, sc->width * s, sc->height * s);
        encode_clear_batch(gfx, b, pass);
        continue;
      }
      // A clear whose viewport is not on whole pixels arrives here and is drawn as quads, writing
      // depth too.
      if (b.key[2] != 0 || b.key[3] != 0) depth.uniform = false;
      pass.set_scissor_rect(sc->x * s, sc->y * s, sc->width * s, sc->height * s);
      pass.set_pipeline(table[batch_draws_opaque(gfx, b) ? opaque_pipeline_index(b.key) : pipeline_index(b.key)]);
      // The slot is checked again at this point: push_quad accepts any index, and the slot must be
      // live when the pass is recorded.
      pass.set_bind_group(0, checked_slot(gfx, b.slot).bind_group);
      for (const auto& [first, end] : runs) pass.draw_indexed(end - first, 1, first, 0);
    }
  }
  pass.end();
}

}  // namespace yvex_render
