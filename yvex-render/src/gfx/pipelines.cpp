// Shader modules, pipelines, samplers, the game target and the device callbacks.
#include <cmath>
#include <cstring>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>

#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

// Turns embedded GLSL into render pipelines and joins them to layouts, samplers and bind groups,
// so that a picture drawn into a 640×480 target can be sampled by later fullscreen passes. Set-up
// follows the dependencies: layouts come before the pipelines that use them, and the target and
// samplers before the bind groups that hold them. Texture and sampler sit in group 0 and uniforms
// in group 1, an order that the shader block names, the pipeline layouts and the pass encoding
// must share. Downscale pipelines are built on first use for a target format and then kept in the
// bundle. The device callbacks report through one shared atomic flag.
constexpr const char* kPipelinesTarget = "yvex_render::gfx";

// The game module; SNAPPING selects the variant that snaps to the 640×480 grid and samples
// 1:1 sprites sharply at render scales of 2 and 3.
constexpr std::string_view kGameSource = R"(
#if defined(SNAPPING) && !defined(SCALE)
#define SCALE 2.0
#endif
#ifdef VERTEX
layout(location = 0) in vec4 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 3) in vec4 fogc;
layout(location = 4) in float fog;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_fogc;
out float v_fog;
float snap(float c) { return abs(fract(c) - 0.5) < 0.001 ? c - 0.5 : c; }
void main() {
  vec4 p = pos;
#ifdef SNAPPING
  if (p.w > 1e-6) {
    float x = snap((p.x / p.w + 1.0) * 320.0);
    float y = snap((1.0 - p.y / p.w) * 240.0);
    p = vec4((x / 320.0 - 1.0) * p.w, (1.0 - y / 240.0) * p.w, p.z, p.w);
  }
#endif
  gl_Position = p;
  v_uv = uv;
  v_color = color;
  v_fogc = fogc;
  v_fog = fog;
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
in vec4 v_color;
in vec4 v_fogc;
in float v_fog;
out vec4 o_color;
uniform sampler2D tex_g0;
#if defined(ENTRY_fs) || defined(ENTRY_fs_opaque)
void main() {
  vec2 coord = v_uv;
#ifdef SNAPPING
  vec2 size = vec2(textureSize(tex_g0, 0));
  vec2 texel = v_uv * size;
  vec2 gx = vec2(dFdx(texel.x), dFdy(texel.x));
  vec2 gy = vec2(dFdx(texel.y), dFdy(texel.y));
  vec2 sc = 1.0 / max(vec2(length(gx), length(gy)), vec2(1e-6));
  vec2 k = max(sc, vec2(1.0));
  vec2 rr = 0.5 - 0.5 / k;
  vec2 d = fract(texel) - 0.5;
  vec2 sharp_uv = (floor(texel) + (d - clamp(d, -rr, rr)) * k + 0.5) / size;
  if (sc.x <= SCALE * 1.01) coord.x = sharp_uv.x;
  if (sc.y <= SCALE * 1.01) coord.y = sharp_uv.y;
#endif
  vec4 c = texture(tex_g0, coord) * v_color;
#ifdef ENTRY_fs
  if (c.a * 255.0 < 3.5) discard;
#endif
  o_color = vec4(mix(v_fogc.rgb, c.rgb, clamp(v_fog, 0.0, 1.0)), c.a);
}
#endif
#ifdef ENTRY_fs_clear
void main() { o_color = v_color; }
#endif
#endif
)";

// One triangle over the whole viewport, uv 0..1 with y pointing down.
constexpr std::string_view kFullscreenVertex = R"(
#ifdef VERTEX
out vec2 v_uv;
void main() {
  int i = gl_VertexID;
  vec2 uv = vec2(float((i << 1) & 2), float(i & 2));
  v_uv = uv;
  gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
#endif
)";

// The shader does no filtering of its own: the sampler bound in group 0 decides it, so one
// pipeline serves both the linear and the nearest bind group.
constexpr std::string_view kBlitFragment = R"(
#ifdef FRAGMENT
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D tex_g0;
void main() { o_color = texture(tex_g0, v_uv); }
#endif
)";

// With p.x set, sampling is sharpened: p.yz hold target pixels per texel, and only a band one
// target pixel wide around each texel edge is blended. At scale 3, rr is 0.333, so any d within
// ±0.333 lands on the texel centre, while d = 0.5 gives (0.5 - 0.333) * 3 = 0.5, the edge itself.
// This relies on a linear sampler. Scales under 1 are raised to 1, where the formula returns the
// uv unchanged. The colour is clamped before pow, which GLSL leaves undefined for a negative base.
constexpr std::string_view kColorMatrixFragment = R"(
#ifdef FRAGMENT
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D tex_g0;
layout(std140) uniform block_g1_b0 { vec4 m0; vec4 m1; vec4 m2; vec4 off; vec4 p; } fx;
void main() {
  vec2 uv = v_uv;
  if (fx.p.x > 0.5) {
    vec2 size = vec2(textureSize(tex_g0, 0));
    vec2 texel = uv * size;
    vec2 sc = max(fx.p.yz, vec2(1.0));
    vec2 rr = 0.5 - 0.5 / sc;
    vec2 d = fract(texel) - 0.5;
    uv = (floor(texel) + (d - clamp(d, -rr, rr)) * sc + 0.5) / size;
  }
  vec4 c = texture(tex_g0, uv);
  vec3 rgb = vec3(dot(fx.m0.xyz, c.rgb), dot(fx.m1.xyz, c.rgb), dot(fx.m2.xyz, c.rgb)) + fx.off.xyz;
  o_color = vec4(pow(clamp(rgb, 0.0, 1.0), vec3(fx.p.w)), c.a);
}
#endif
)";

// Averages an n × n grid of samples spread over the source area of each target pixel. Halving 1280
// to 640 gives r = 2 and n = 2, so pixel 0 samples at 0.5 and 1.5 and reads texels 0 and 1 once
// each per axis. The clamp to lo and hi keeps texels outside the source rectangle from bleeding
// in. texelFetch bypasses the sampler, so the one in group 0 has no effect here.
constexpr std::string_view kDownscaleFragment = R"(
#ifdef FRAGMENT
out vec4 o_color;
uniform sampler2D tex_g0;
layout(std140) uniform block_g1_b0 { vec4 dst; vec4 src; vec4 n; } p;
void main() {
  vec2 ix = floor(gl_FragCoord.xy) - p.dst.xy;
  vec2 r = p.src.zw / p.dst.zw;
  int n = int(p.n.x);
  ivec2 lo = ivec2(p.src.xy);
  ivec2 hi = ivec2(p.src.xy + p.src.zw) - 1;
  vec4 sum = vec4(0.0);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      vec2 o = (vec2(x, y) + 0.5) / float(n);
      ivec2 at = clamp(ivec2(floor(p.src.xy + (ix + o) * r)), lo, hi);
      sum += texelFetch(tex_g0, at, 0);
    }
  }
  o_color = sum / float(n * n);
}
#endif
)";

// Positions are taken as clip-space coordinates with no transform, so the caller must work out the
// corners, including the direction of y.
constexpr std::string_view kQuadSource = R"(
#ifdef VERTEX
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
out vec2 v_uv;
void main() {
  v_uv = uv;
  gl_Position = vec4(pos, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D tex_g0;
void main() { o_color = texture(tex_g0, v_uv); }
#endif
)";

// Order matters: a define has to stand before the source whose #if lines test it.
std::string concat(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

gpu::BlendState blend_for(bool additive) {
  gpu::BlendState b;
  b.color = {gpu::BlendFactor::SrcAlpha, additive ? gpu::BlendFactor::One : gpu::BlendFactor::OneMinusSrcAlpha};
  b.alpha = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha};
  return b;
}

gpu::VertexBufferLayout game_vertex_layout() {
  using F = gpu::VertexFormat;
  // The stride is 16 + 8 + 4 + 4 + 4 = 36 bytes. Each entry gives format, byte offset and shader
  // location, and must agree with the inputs of kGameSource and with the vertex data the caller
  // uploads. The two Unorm8x4 colours reach the shader as vec4 values from 0 to 1.
  return {36, {{F::Float32x4, 0, 0}, {F::Float32x2, 16, 1}, {F::Unorm8x4, 24, 2}, {F::Unorm8x4, 28, 3}, {F::Float32, 32, 4}}};
}

std::shared_ptr<gpu::Sampler> make_sampler(gpu::Device& d, const char* label, gpu::FilterMode filter,
                                           gpu::AddressMode uv) {
  gpu::SamplerDesc s;
  s.label = label;
  s.address_u = s.address_v = uv;
  // The third axis plays no part in 2D lookups, so it stays clamped whatever mode the caller asks
  // for.
  s.address_w = gpu::AddressMode::ClampToEdge;
  s.mag = s.min = filter;
  // Takes a single mip level rather than blending two, even when the filter within a level is
  // linear.
  s.mip = gpu::FilterMode::Nearest;
  return d.create_sampler(s);
}

// Binding 0 is the texture and binding 1 the sampler, as texture_layout declares them. The group
// refers to this particular texture, so replacing the texture means building a new group.
std::shared_ptr<gpu::BindGroup> bind_texture(gpu::Device& d, const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                             const std::shared_ptr<gpu::Texture>& t,
                                             const std::shared_ptr<gpu::Sampler>& s) {
  return d.create_bind_group(layout, {{0, gpu::create_view(t), nullptr, nullptr}, {1, nullptr, s, nullptr}});
}

}  // namespace

// The position in the returned vector is the key by which a caller picks a pipeline, so the order
// must not change. For 0 to 7, bit 0 selects additive blending, bit 1 the depth test and bit 2
// depth writes: index 5 is additive, untested and writes depth. 8 and 9 are clears, and 10 to 13
// the opaque draws. The scale matters only when snap is set.
std::vector<std::shared_ptr<gpu::RenderPipeline>> build_game_pipelines(gpu::Device& device,
                                                                       const std::shared_ptr<gpu::PipelineLayout>& layout,
                                                                       gpu::TextureFormat format, bool snap,
                                                                       std::uint32_t scale) {
  // One module holds the code for all three fragment entries; the entry name set on each pipeline
  // below selects which main is used.
  auto module = device.create_shader_module(snap ? "game snapping" : "game plain",
                                            snap ? concat("#define SNAPPING\n", kGameSource) : std::string(kGameSource));
  std::vector<std::shared_ptr<gpu::RenderPipeline>> out;
  for (std::uint32_t i = 0; i < 14; ++i) {
    gpu::RenderPipelineDesc d;
    d.label = "game";
    d.layout = layout;
    d.module = module;
    d.vertex_entry = "vs";
    // Without this the shader falls back to 2.0, and a sprite drawn at scale 3 would fail the sc
    // <= SCALE * 1.01 test (3 against 2.02) and lose its sharp sampling.
    if (snap) d.constants.push_back({"SCALE", static_cast<double>(static_cast<float>(scale))});
    d.vertex_buffer = game_vertex_layout();
    d.topology = gpu::Topology::TriangleList;
    d.target.format = format;
    // Must be set before the branches, since each of them writes through d.depth.
    d.depth = gpu::DepthState{};
    if (i < 8) {
      d.fragment_entry = "fs";
      d.target.blend = blend_for(i & 1);
      d.depth->compare = (i & 2) ? gpu::CompareFunction::LessEqual : gpu::CompareFunction::Always;
      d.depth->write = (i & 4) != 0;
    } else if (i >= 10) {
      // For opaque texels: without the alpha test and blending, which leave their colour as it
      // is, the software rasterizer takes its path for opaque draws.
      const std::uint32_t k = i - 10;
      d.fragment_entry = "fs_opaque";
      // The bits sit one place lower than in the first group because there is no blend choice:
      // index 13 gives k = 3, which both tests and writes depth.
      d.depth->compare = (k & 1) ? gpu::CompareFunction::LessEqual : gpu::CompareFunction::Always;
      d.depth->write = (k & 2) != 0;
    } else {
      d.fragment_entry = "fs_clear";
      // A clear is an ordinary draw, so it must pass whatever depth is already stored in order to
      // replace it with the depth of its own vertices.
      d.depth->compare = gpu::CompareFunction::Always;
      d.depth->write = true;
      // Index 8 clears colour and depth; index 9 leaves the colour untouched and resets depth
      // alone.
      d.target.write_mask = i == 8 ? gpu::ColorWrite::All : gpu::ColorWrite::None;
    }
    out.push_back(device.create_render_pipeline(d));
  }
  return out;
}

// No vertex buffer is declared because the corners come from gl_VertexID, so users must draw
// exactly three vertices. Ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), hence positions (-1,1),
// (3,1) and (-1,-3), a triangle that covers the viewport with no diagonal seam. No depth state is
// set either.
std::shared_ptr<gpu::RenderPipeline> build_fullscreen_pipeline(gpu::Device& device,
                                                               const std::shared_ptr<gpu::PipelineLayout>& layout,
                                                               gpu::TextureFormat format, std::string_view label,
                                                               std::string_view source) {
  gpu::RenderPipelineDesc d;
  d.label = std::string(label);
  d.layout = layout;
  d.module = device.create_shader_module(std::string(label), concat(kFullscreenVertex, source));
  d.target.format = format;
  return device.create_render_pipeline(d);
}

// The given format applies to the game target and to the pipelines built from it here, except the
// positioned quad. Downscale pipelines are not made here, as their formats are known only when a
// pass is encoded.
GfxPipelines build_gfx_pipelines(gpu::Device& device, gpu::TextureFormat format) {
  using gpu::BindingKind;
  GfxPipelines p;
  p.texture_layout = device.create_bind_group_layout({{0, BindingKind::Texture}, {1, BindingKind::Sampler}});
  p.game_layout = device.create_pipeline_layout({p.texture_layout});
  // Starts with the plain variant, for which the scale of 1 is unused.
  p.game_pipelines = build_game_pipelines(device, p.game_layout, format, false, 1);
  p.repeat_sampler = make_sampler(device, "repeat", gpu::FilterMode::Linear, gpu::AddressMode::Repeat);
  p.blit_pipeline = build_fullscreen_pipeline(device, p.game_layout, format, "blit", kBlitFragment);
  {
    gpu::RenderPipelineDesc d;
    d.label = "positioned quad";
    d.layout = p.game_layout;
    d.module = device.create_shader_module("positioned quad", std::string(kQuadSource));
    d.vertex_buffer = gpu::VertexBufferLayout{16, {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x2, 8, 1}}};
    // A strip needs four vertices for a quad, in zigzag order rather than around the edge.
    d.topology = gpu::Topology::TriangleStrip;
    // Fixed rather than taken from the format argument, so this pipeline suits only Rgba8Unorm
    // attachments.
    d.target.format = gpu::TextureFormat::Rgba8Unorm;
    p.quad_pipeline = device.create_render_pipeline(d);
  }
  // The usages cover drawing into the target, sampling it in the post pass and copying it out.
  p.game_target = device.create_texture({"game target", 640, 480, format,
                                         gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding |
                                             gpu::TextureUsage::CopySrc});
  p.linear_sampler = make_sampler(device, "linear", gpu::FilterMode::Linear, gpu::AddressMode::ClampToEdge);
  // This group and the nearest one below hold views of game_target, so both have to be rebuilt
  // whenever that texture is replaced.
  p.target_bind_linear = bind_texture(device, p.texture_layout, p.game_target, p.linear_sampler);
  p.nearest_sampler = make_sampler(device, "nearest", gpu::FilterMode::Nearest, gpu::AddressMode::ClampToEdge);
  p.target_bind_nearest = bind_texture(device, p.texture_layout, p.game_target, p.nearest_sampler);
  p.uniform_layout = device.create_bind_group_layout({{0, BindingKind::UniformBuffer}});
  // One buffer lives as long as the bundle and is overwritten by encode_post_pass, which is why it
  // needs CopyDst. Its size must match the block in kColorMatrixFragment.
  p.color_matrix_uniform = device.create_buffer("colour matrix", sizeof(ColorMatrixParams),
                                                gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst);
  p.color_matrix_bind = device.create_bind_group(p.uniform_layout, {{0, nullptr, nullptr, p.color_matrix_uniform}});
  // The position in this list is the group number: uniforms come second to match block_g1_b0 in
  // the shader.
  auto cm_layout = device.create_pipeline_layout({p.texture_layout, p.uniform_layout});
  p.color_matrix_pipeline = build_fullscreen_pipeline(device, cm_layout, format, "colour matrix", kColorMatrixFragment);
  return p;
}

// Only records the loss; nothing is torn down inside the callback. The flag is not cleared here,
// so its holder has to poll it and act.
void on_device_lost(const DeviceLostFlag& flag, gpu::LostReason reason, std::string_view message) {
  YVEX_LOG(Warn, kPipelinesTarget, "device lost ({}): {}", gpu::lost_reason_name(reason), message);
  flag->store(true);
}

void on_gpu_error(const DeviceLostFlag& flag, const gpu::GpuError& error) {
  YVEX_LOG(Error, kPipelinesTarget, "gpu error: {}", error);
  // Running out of memory is treated like a lost device, while other errors are logged and work
  // goes on.
  if (error.kind == gpu::ErrorKind::OutOfMemory) flag->store(true);
}

// Both callbacks capture the shared pointer by value, so the flag stays valid even if the caller
// drops its copy before the device goes away. It is atomic so that a callback may set it on one
// thread while another reads it.
DeviceLostFlag install_device_callbacks(gpu::Device& device) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  device.set_device_lost_callback([flag](gpu::LostReason r, std::string_view m) { on_device_lost(flag, r, m); });
  device.set_uncaptured_error_callback([flag](const gpu::GpuError& e) { on_gpu_error(flag, e); });
  return flag;
}

std::shared_ptr<gpu::BindGroup> texture_bind_group(Gfx& gfx, const std::shared_ptr<gpu::Texture>& texture,
                                                   const std::shared_ptr<gpu::Sampler>& sampler) {
  return bind_texture(*gfx.device, gfx.pipelines.texture_layout, texture, sampler);
}

// Takes the larger of the two axis ratios and rounds up, so neighbouring samples lie at most one
// texel apart: 1920×1080 into 640×480 gives max(3, 2.25) = 3, or nine fetches per pixel. Enlarging
// gives 1. Both sides of dst must be nonzero, which encode_downscale_pass checks first.
float downscale_samples(Rect src, Rect dst) {
  float ratio = std::max(static_cast<float>(src.width) / static_cast<float>(dst.width),
                         static_cast<float>(src.height) / static_cast<float>(dst.height));
  return std::max(1.0f, std::ceil(ratio));
}

// The source group must be built on texture_layout, and both rectangles are in pixels of their own
// texture. The pass is recorded into the caller's encoder, and p changes when a new format is met.
void encode_downscale_pass(GfxPipelines& p, gpu::Device& device, gpu::CommandEncoder& encoder,
                           const std::shared_ptr<gpu::BindGroup>& source, const std::shared_ptr<gpu::Texture>& target,
                           Rect src, Rect dst) {
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  for (const auto& [format, pl] : p.downscale_pipelines) {
    if (format == target->desc.format) pipeline = pl;
  }
  // A pipeline is tied to its attachment format, so the first pass for each format builds one and
  // stores it for the next.
  if (!pipeline) {
    auto layout = device.create_pipeline_layout({p.texture_layout, p.uniform_layout});
    pipeline = build_fullscreen_pipeline(device, layout, target->desc.format, "downscale", kDownscaleFragment);
    p.downscale_pipelines.emplace_back(target->desc.format, pipeline);
  }
  if (dst.width == 0 || dst.height == 0) return;
  float n = downscale_samples(src, dst);
  DownscaleParams params;
  params.dst = {float(dst.x), float(dst.y), float(dst.width), float(dst.height)};
  params.src = {float(src.x), float(src.y), float(src.width), float(src.height)};
  params.n = {n, 0, 0, 0};
  std::array<std::uint8_t, sizeof params> bytes;
  std::memcpy(bytes.data(), &params, sizeof params);
  // A new buffer for each call lets several downscales recorded in the same encoder keep their own
  // rectangles.
  auto ubo = device.create_buffer_init("downscale params", bytes, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst);
  auto bind = device.create_bind_group(p.uniform_layout, {{0, nullptr, nullptr, ubo}});
  gpu::RenderPassDesc pass;
  pass.label = "downscale";
  // Loading keeps whatever the target already holds outside dst.
  pass.color = {gpu::create_view(target), gpu::LoadOp::Load, {}};
  auto rp = encoder.begin_render_pass(pass);
  // The viewport confines the oversized triangle to dst. gl_FragCoord still counts from the
  // target's origin, which is why the shader subtracts dst.xy.
  rp.set_viewport(float(dst.x), float(dst.y), float(dst.width), float(dst.height), 0, 1);
  rp.set_pipeline(pipeline);
  rp.set_bind_group(0, source);
  rp.set_bind_group(1, bind);
  rp.draw(3);
  rp.end();
}

}  // namespace yvex_render
