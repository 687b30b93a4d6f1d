// Our renderer of the toolkit's meshes on the GPU layer.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <yvex/fatal.hpp>

#include "yvex_app/input/overlay/overlay_gui.hpp"

namespace yvex {
namespace {

namespace gpu = yvex_render::gpu;

// Positions in target pixels with a top-left origin: the layer's targets have their top row at
// clip-space y +1 (as the window shows them), while its scissor rows count from the top.
constexpr const char* kGuiShader = R"(
#ifdef VERTEX
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(std140) uniform block_g1_b0 { vec4 screen; };
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = uv;
  v_color = color;
  gl_Position = vec4(pos.x / screen.x * 2.0 - 1.0, 1.0 - pos.y / screen.y * 2.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
uniform sampler2D tex_g0;
void main() { o_color = v_color * texture(tex_g0, v_uv); }
#endif
)";

// Doubles from at least 1024, so slowly growing meshes do not need a new buffer each frame: a need
// of 3000 gives 4096.
std::uint64_t grown(std::uint64_t have, std::uint64_t need) {
  std::uint64_t n = std::max<std::uint64_t>(have, 1024);
  while (n < need) n *= 2;
  return n;
}

}  // namespace

// Holds the GPU objects that outlive a frame. Bind group 0 is the texture with its sampler and
// changes between draws; group 1 is the screen size and is shared by all draws of a pass.
struct GuiRenderer::State {
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::BindGroupLayout> texture_layout, uniform_layout;
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::Sampler> sampler;
  std::shared_ptr<gpu::Buffer> uniform;
  std::shared_ptr<gpu::BindGroup> uniform_group;
  std::shared_ptr<gpu::Buffer> vertices, indices;
  // Counted in vertices and indices, not in bytes.
  std::uint64_t vertex_cap = 0, index_cap = 0;
  struct Texture {
    std::shared_ptr<gpu::Texture> texture;
    std::shared_ptr<gpu::BindGroup> group;
    std::uint32_t width = 0, height = 0;
  };
  // Keyed by the number that draw commands carry as their TextureId.
  std::map<std::uint64_t, Texture> textures;
  // Scratch space of render(), kept to reuse its memory.
  std::vector<std::uint32_t> wide_indices;
};

GuiRenderer::GuiRenderer(gpu::Device& device, gpu::TextureFormat format) : s_(std::make_unique<State>()), format_(format) {
  using gpu::BindingKind;
  // Needs a device that is already owned by a shared_ptr.
  s_->device = device.shared_from_this();
  s_->texture_layout = device.create_bind_group_layout({{0, BindingKind::Texture}, {1, BindingKind::Sampler}});
  s_->uniform_layout = device.create_bind_group_layout({{0, BindingKind::UniformBuffer}});
  gpu::RenderPipelineDesc d;
  d.label = "overlay gui";
  // The position in this list is the group number that render() passes to set_bind_group: 0 for
  // the texture, 1 for the screen size.
  d.layout = device.create_pipeline_layout({s_->texture_layout, s_->uniform_layout});
  d.module = device.create_shader_module("overlay gui", kGuiShader);
  // Stride and offsets are taken from ImDrawVert itself, and the last numbers are the shader's
  // input locations. The packed colour is read as four bytes, each scaled to 0 to 1.
  d.vertex_buffer = gpu::VertexBufferLayout{
      sizeof(ImDrawVert),
      {{gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, pos), 0},
       {gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, uv), 1},
       {gpu::VertexFormat::Unorm8x4, offsetof(ImDrawVert, col), 2}}};
  d.target.format = format;
  gpu::BlendState blend;
  // Colours come with straight alpha and are multiplied by it here. Alpha itself uses One: 0.5
  // drawn over an empty target leaves 0.5, where SrcAlpha would leave 0.25.
  blend.color = {gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha};
  blend.alpha = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha};
  d.target.blend = blend;
  s_->pipeline = device.create_render_pipeline(d);
  gpu::SamplerDesc sd;
  sd.label = "overlay gui";
  sd.mag = sd.min = gpu::FilterMode::Linear;
  s_->sampler = device.create_sampler(sd);
  // 16 bytes are the one vec4 of the shader's uniform block.
  s_->uniform = device.create_buffer("overlay gui screen", 16, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst);
  s_->uniform_group = device.create_bind_group(s_->uniform_layout, {{0, nullptr, nullptr, s_->uniform}});
}

GuiRenderer::~GuiRenderer() = default;

// Expects tightly packed RGBA rows, width * 4 bytes each, for the full height.
void GuiRenderer::set_texture(gpu::Device& device, gpu::Queue& queue, std::uint64_t id, std::uint32_t width,
                              std::uint32_t height, const std::uint8_t* rgba) {
  auto t = device.create_texture({"overlay gui texture", width, height, gpu::TextureFormat::Rgba8Unorm,
                                  gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
  queue.write_texture(t, {0, 0}, {width, height}, {rgba, std::size_t{width} * height * 4}, width * 4);
  auto group = device.create_bind_group(s_->texture_layout, {{0, gpu::create_view(t), nullptr, nullptr},
                                                            {1, nullptr, s_->sampler, nullptr}});
  // An entry with the same id is replaced together with its bind group, which refers to the old
  // texture and could not be kept.
  s_->textures[id] = {std::move(t), std::move(group), width, height};
}

// Updates a band of rows in place; rgba points at the first row of the band, not at the top of the
// texture. An unknown id or a changed size leads to a new texture instead.
void GuiRenderer::write_texture_rows(gpu::Device& device, gpu::Queue& queue, std::uint64_t id, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t y0, std::uint32_t rows, const std::uint8_t* rgba) {
  if (y0 >= height || rows == 0 || !rgba) return;
  // Cuts the band at the bottom edge: y0 2040 with 16 rows in a height of 2048 writes 8. The test
  // above has made sure that the subtraction cannot wrap.
  rows = std::min(rows, height - y0);
  const auto it = s_->textures.find(id);
  if (it == s_->textures.end() || it->second.width != width || it->second.height != height) {
    if (y0 == 0 && rows == height) return set_texture(device, queue, id, width, height, rgba);
    // Rows of a texture this renderer never had: the rest of it starts empty.
    std::vector<std::uint8_t> whole(std::size_t{width} * height * 4, 0);
    std::copy(rgba, rgba + std::size_t{width} * rows * 4, whole.begin() + static_cast<std::ptrdiff_t>(std::size_t{width} * y0 * 4));
    return set_texture(device, queue, id, width, height, whole.data());
  }
  queue.write_texture(it->second.texture, {0, y0}, {width, rows}, {rgba, std::size_t{width} * rows * 4}, width * 4);
}

// Erasing an unknown id does nothing. Draw commands that still name a freed texture are skipped in
// render().
void GuiRenderer::free_texture(std::uint64_t id) { s_->textures.erase(id); }
bool GuiRenderer::has_texture(std::uint64_t id) const { return s_->textures.count(id) != 0; }
std::uint64_t GuiRenderer::vertex_capacity() const { return s_->vertex_cap; }
std::uint64_t GuiRenderer::index_capacity() const { return s_->index_cap; }

// Works in two passes over the lists: the first uploads all vertices and indices into shared
// buffers, the second draws with offsets into them. The mesh is in GUI points and zoom is the
// number of target pixels per point.
void GuiRenderer::render(const ImDrawData& data, const yvex_render::OverlayContext& target, gpu::CommandEncoder& encoder,
                         std::string_view label, float zoom) {
  auto& s = *s_;
  auto& device = *target.device;
  auto& queue = *target.queue;
  const auto total_v = static_cast<std::uint64_t>(std::max(data.TotalVtxCount, 0));
  const auto total_i = static_cast<std::uint64_t>(std::max(data.TotalIdxCount, 0));
  if (total_v == 0 || total_i == 0) return;
  // Buffers grow but do not shrink. The old content need not be copied, since each call writes its
  // whole mesh again.
  if (total_v > s.vertex_cap) {
    s.vertex_cap = grown(s.vertex_cap, total_v);
    s.vertices = device.create_buffer("overlay gui vertices", s.vertex_cap * sizeof(ImDrawVert),
                                      gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst);
  }
  if (total_i > s.index_cap) {
    s.index_cap = grown(s.index_cap, total_i);
    s.indices = device.create_buffer("overlay gui indices", s.index_cap * 4, gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst);
  }
  // The toolkit's 16-bit indices become the layer's 32-bit ones; each command's vertex offset
  // is its base vertex, so a list may hold more than 65,535 vertices.
  s.wide_indices.resize(total_i);
  // Running totals of the vertices and indices of earlier lists. The total counts in data must
  // match the sums over the lists, because the buffers are sized by them.
  std::uint64_t vo = 0, io = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    const auto vbytes = static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert);
    queue.write_buffer(s.vertices, vo * sizeof(ImDrawVert),
                       {reinterpret_cast<const std::uint8_t*>(list.VtxBuffer.Data), vbytes});
    // The copy widens each index as it goes; the values stay relative to their own list.
    std::copy(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size, s.wide_indices.begin() + static_cast<std::ptrdiff_t>(io));
    vo += static_cast<std::uint64_t>(list.VtxBuffer.Size);
    io += static_cast<std::uint64_t>(list.IdxBuffer.Size);
  }
  queue.write_buffer(s.indices, 0, {reinterpret_cast<const std::uint8_t*>(s.wide_indices.data()), total_i * 4});
  // Written as a negated comparison so that NaN is caught along with zero and negative values.
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
  // The target's size in points: 1920 pixels at zoom 1.5 are 1280 points, so a vertex at x 1280
  // lies on the right edge.
  const float screen[4] = {static_cast<float>(target.width) / zoom, static_cast<float>(target.height) / zoom, 0, 0};
  queue.write_buffer(s.uniform, 0, {reinterpret_cast<const std::uint8_t*>(screen), sizeof screen});

  gpu::RenderPassDesc pass;
  pass.label = std::string(label);
  pass.color.view = target.view;
  // Loads rather than clears, because the mesh is drawn over what the target already shows.
  pass.color.load = gpu::LoadOp::Load;
  auto rp = encoder.begin_render_pass(pass);
  rp.set_pipeline(s.pipeline);
  rp.set_bind_group(1, s.uniform_group);
  rp.set_vertex_buffer(s.vertices);
  rp.set_index_buffer(s.indices);
  const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
  // Counted again from zero in the same list order as the upload, so each list finds its own data.
  vo = 0;
  io = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // Callback commands are skipped and the callback is not run.
      if (cmd.UserCallback) continue;
      // Clip rectangles are in points as well. Clamping to the target keeps the casts to unsigned
      // below within range.
      const float x0 = std::clamp(cmd.ClipRect.x * zoom, 0.0f, w), y0 = std::clamp(cmd.ClipRect.y * zoom, 0.0f, h);
      const float x1 = std::clamp(cmd.ClipRect.z * zoom, 0.0f, w), y1 = std::clamp(cmd.ClipRect.w * zoom, 0.0f, h);
      // A rectangle fully outside the target has collapsed to zero size by now and is dropped
      // here.
      if (!(x1 > x0 && y1 > y0) || cmd.ElemCount == 0) continue;
      const auto it = s.textures.find(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId)));
      if (it == s.textures.end()) continue;
      rp.set_bind_group(0, it->second.group);
      const auto sx = static_cast<std::uint32_t>(x0), sy = static_cast<std::uint32_t>(y0);
      // Rounds outwards so that partly covered pixels are kept: 10.4 to 20.2 starts at 10 and is
      // 11 wide.
      rp.set_scissor_rect(sx, sy, static_cast<std::uint32_t>(std::ceil(x1)) - sx, static_cast<std::uint32_t>(std::ceil(y1)) - sy);
      // If earlier lists hold 100 vertices, index 3 of this list reads vertex 103, plus the
      // command's own offset.
      rp.draw_indexed(cmd.ElemCount, 1, static_cast<std::uint32_t>(io + cmd.IdxOffset),
                      static_cast<std::int32_t>(vo + cmd.VtxOffset));
    }
    vo += static_cast<std::uint64_t>(list.VtxBuffer.Size);
    io += static_cast<std::uint64_t>(list.IdxBuffer.Size);
  }
  rp.end();
}

}  // namespace yvex
