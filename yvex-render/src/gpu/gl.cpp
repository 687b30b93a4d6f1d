// Device resources, command recording and the queue on OpenGL.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "gpu/context.hpp"

namespace yvex_render::gpu {
namespace {

// Carries out GPU work on OpenGL in two phases. A CommandEncoder and its RenderPassEncoder check
// arguments and append closures to a buffer without calling GL; Queue::submit later replays them
// in order against the Context, which holds the pass, pipeline and buffer state the closures
// share. Resource creation and the queue's own writes run at once instead. Query results and the
// copies behind them are parked on the Device and land in Device::poll, which also completes
// buffer mappings. A resource that cannot be created still comes back as an object, never as null.
GLenum internal_format(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Bgra8UnormSrgb: return GL_SRGB8_ALPHA8;
    case TextureFormat::Depth32Float: return GL_DEPTH_COMPONENT32F;
    default: return GL_RGBA8;
  }
}

// Byte order used when pixels are transferred. BGRA textures are stored in the same internal
// formats as RGBA ones, and GL swaps the channels on upload and readback: the bytes 10, 20, 30,
// 255 written to a Bgra8Unorm texture mean blue 10 and red 30.
GLenum pixel_format(TextureFormat f) {
  if (is_depth(f)) return GL_DEPTH_COMPONENT;
  return is_bgra(f) ? GL_BGRA : GL_RGBA;
}

GLenum blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
  }
  return GL_ONE;
}

// Builds the text of one stage from the module's shared source: the version line, which GLSL
// requires first, the macros that select stage and entry point, the constants, and then the source
// itself.
std::string stage_source(const ShaderModule& m, const char* stage, const std::string& entry,
                         const std::vector<std::pair<std::string, double>>& constants) {
  std::string out = "#version 330 core\n";
  out += fmt::format("#define {}\n#define ENTRY_{}\n", stage, entry);
  // The float() wrapper keeps whole values floating point: 1.0 prints as 1 and becomes float(1),
  // where a bare 1 would be an int.
  for (const auto& [name, value] : constants) out += fmt::format("#define {} float({:.9g})\n", name, value);
  bool vertex = std::string_view(stage) == "VERTEX";
  // The module's main is renamed so that the main appended below can call it and then adjust the
  // position.
  if (vertex) out += "#define main yvex_stage_main\n";
  // Restarts the line count so that line numbers in the compile log match the module's own source.
  out += "#line 1\n";
  out += m.source;
  if (vertex) {
    // GL fills pixels whose centre lies on an edge by its own bottom-left rule in this
    // orientation; lifting the geometry by a fraction of a sub-pixel step gives WebGPU's
    // top-left rule for such ties.
    out += "\n#undef main\nuniform float yvex_fill_bias;\n"
           "void main() { yvex_stage_main(); gl_Position.y += gl_Position.w * yvex_fill_bias; }\n";
  }
  return out;
}

// Returns the shader name, or 0 with the driver's message in log. The message is cut at 2047
// characters, and the zeroed buffer keeps it terminated.
GLuint compile(GLenum kind, const std::string& text, std::string& log) {
  GLuint s = glCreateShader(kind);
  const char* p = text.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

void attach_color(GLenum target, const Texture& t) {
  glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
}

// The sums are made in 64 bits because x = 4294967295 with width 2 would wrap to 1 in 32 bits and
// pass. A region that ends exactly at the edge is inside.
bool region_inside(const Texture& t, Origin o, Extent3 s) {
  return std::uint64_t(o.x) + s.width <= t.desc.width && std::uint64_t(o.y) + s.height <= t.desc.height;
}

// Reads a region of a colour texture, rows `bytes_per_row` apart, into `dst`: client memory, or
// an offset into the bound pixel-pack buffer.
void read_pixels(const Context& c, const Texture& t, Origin origin, Extent3 size, std::uint32_t bytes_per_row,
                 void* dst) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.read_fbo);
  attach_color(GL_READ_FRAMEBUFFER, t);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // GL counts the row length in pixels of 4 bytes, so callers must pass a multiple of 4; 1024
  // bytes give 256 pixels.
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(bytes_per_row / 4));
  glReadPixels(static_cast<GLint>(origin.x), static_cast<GLint>(origin.y), static_cast<GLsizei>(size.width),
               static_cast<GLsizei>(size.height), pixel_format(t.desc.format), GL_UNSIGNED_BYTE, dst);
  // Pixel-store settings persist in the context, so the length goes back to 0, which means tightly
  // packed rows.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace

// ---- small helpers --------------------------------------------------------------------------

bool is_bgra(TextureFormat f) { return f == TextureFormat::Bgra8Unorm || f == TextureFormat::Bgra8UnormSrgb; }
bool is_depth(TextureFormat f) { return f == TextureFormat::Depth32Float; }

std::string_view format_name(TextureFormat f) {
  switch (f) {
    case TextureFormat::Undefined: return "Undefined";
    case TextureFormat::Rgba8Unorm: return "Rgba8Unorm";
    case TextureFormat::Rgba8UnormSrgb: return "Rgba8UnormSrgb";
    case TextureFormat::Bgra8Unorm: return "Bgra8Unorm";
    case TextureFormat::Bgra8UnormSrgb: return "Bgra8UnormSrgb";
    case TextureFormat::Depth32Float: return "Depth32Float";
  }
  return "?";
}

// Formats that differ only in sRGB encoding may be copied into each other, so Rgba8Unorm matches
// Rgba8UnormSrgb. Rgba8Unorm and Bgra8Unorm do not match.
bool copy_compatible(TextureFormat a, TextureFormat b) {
  auto plain = [](TextureFormat f) {
    if (f == TextureFormat::Rgba8UnormSrgb) return TextureFormat::Rgba8Unorm;
    if (f == TextureFormat::Bgra8UnormSrgb) return TextureFormat::Bgra8Unorm;
    return f;
  };
  return plain(a) == plain(b);
}

std::string_view backend_name(Backend) { return "Gl"; }

std::string_view device_type_name(DeviceType t) {
  switch (t) {
    case DeviceType::IntegratedGpu: return "IntegratedGpu";
    case DeviceType::DiscreteGpu: return "DiscreteGpu";
    case DeviceType::VirtualGpu: return "VirtualGpu";
    case DeviceType::Cpu: return "Cpu";
    case DeviceType::Other: break;
  }
  return "Other";
}

// An out-of-memory error shows a fixed text, and its own message is not used.
std::string GpuError::display() const { return kind == ErrorKind::OutOfMemory ? "Out of Memory" : message; }

std::string_view lost_reason_name(LostReason r) { return r == LostReason::Destroyed ? "Destroyed" : "Unknown"; }

// Only the three texture dimensions come from the adapter. The other limits keep the defaults of
// Limits, among them max_buffer_size, which create_buffer enforces.
Limits downlevel_limits_with_textures_of(const Limits& adapter) {
  Limits l;
  l.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
  l.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
  l.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
  return l;
}

// The view shares ownership of the texture, so whatever holds the view also keeps the texture
// alive.
std::shared_ptr<TextureView> create_view(const std::shared_ptr<Texture>& texture) {
  auto v = std::make_shared<TextureView>();
  v->texture = texture;
  return v;
}

// ---- resource release -----------------------------------------------------------------------

Texture::~Texture() {
  // GL deletes a name in whichever context is current, so the owning one is made current first; in
  // another context the same number could belong to a different object. The shared ctx keeps the
  // context alive until its last resource is gone.
  if (ctx && name != 0 && ctx->make_current()) glDeleteTextures(1, &name);
}
Sampler::~Sampler() {
  if (ctx && name != 0 && ctx->make_current()) glDeleteSamplers(1, &name);
}
Buffer::~Buffer() {
  if (ctx && ctx->make_current()) {
    // The fence is a sync object of its own that the buffer owns, so deleting the buffer name
    // would not free it.
    if (fence != 0) glDeleteSync(reinterpret_cast<GLsync>(fence));
    if (name != 0) glDeleteBuffers(1, &name);
  }
}
// Frees the CPU copy that poll() filled. While is_mapped is set, map_read_async refuses the
// buffer, so this has to come before the next mapping.
void Buffer::unmap() {
  mapped.clear();
  mapped.shrink_to_fit();
  is_mapped = false;
}
RenderPipeline::~RenderPipeline() {
  if (ctx && program != 0 && ctx->make_current()) glDeleteProgram(program);
}
QuerySet::~QuerySet() {
  if (ctx && !names.empty() && ctx->make_current()) glDeleteQueries(static_cast<GLsizei>(names.size()), names.data());
}

// ---- device -----------------------------------------------------------------------------------

Device::~Device() {
  // Resources may hold the context longer than the device lives. With the back pointer cleared,
  // Context::report drops messages instead of following a dangling pointer.
  if (ctx_) ctx_->device = nullptr;
}

// Without an error callback the error is dropped.
void Device::report(ErrorKind kind, std::string message) {
  GpuError e{kind, std::move(message)};
  if (error_cb_) error_cb_(e);
}

// Gate in front of GL work: false once the device is lost, otherwise it makes the context current
// on the calling thread.
bool Device::activate() { return !lost_ && ctx_ && ctx_->make_current(); }

// Asks the driver whether the context was reset, which is set up only for contexts created with
// reset notification. The context must be current, as it is after a submission or a readback.
void Device::check_reset() {
  if (lost_ || !ctx_->robust) return;
  if (glGetGraphicsResetStatus() != GL_NO_ERROR) lose_for_test(LostReason::Unknown, "the graphics driver was reset");
}

// Puts the device into its lost state once; later calls return at the first line. lost_ is set
// before any callback runs, so a callback that calls back into the device already finds it lost.
void Device::lose_for_test(LostReason reason, std::string message) {
  if (lost_) return;
  lost_ = true;
  // The parked writes are dropped, so the counts on their buffers have to go to 0 with them.
  for (auto& w : deferred_) w.dst->deferred_writes = 0;
  deferred_.clear();
  for (auto& p : pending_maps_) p.callback(MapStatus::Error);
  pending_maps_.clear();
  if (lost_cb_) lost_cb_(reason, message);
}

void Device::set_device_lost_callback(DeviceLostCallback cb) { lost_cb_ = std::move(cb); }
void Device::set_uncaptured_error_callback(ErrorCallback cb) { error_cb_ = std::move(cb); }

// On a bad size or format, or without a usable context, the returned texture has no GL name and
// its destructor deletes nothing. Running out of memory is reported, but the texture keeps its
// name.
std::shared_ptr<Texture> Device::create_texture(const TextureDesc& desc) {
  auto t = std::make_shared<Texture>();
  t->desc = desc;
  auto max = limits_.max_texture_dimension_2d;
  if (desc.width == 0 || desc.height == 0 || desc.width > max || desc.height > max) {
    report(ErrorKind::Validation, fmt::format("texture \"{}\" of {}x{} is outside 1..{}", desc.label, desc.width,
                                              desc.height, max));
    return t;
  }
  if (desc.format == TextureFormat::Undefined) {
    report(ErrorKind::Validation, fmt::format("texture \"{}\" has no format", desc.label));
    return t;
  }
  if (!activate()) return t;
  t->ctx = ctx_;
  glGenTextures(1, &t->name);
  glBindTexture(GL_TEXTURE_2D, t->name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // With the maximum level at 0 the single level makes the texture complete, even under the mipmap
  // filters that create_sampler sets.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  auto w = static_cast<GLsizei>(desc.width), h = static_cast<GLsizei>(desc.height);
  if (is_depth(desc.format)) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  } else {
    // Textures start zeroed, as a WebGPU texture does.
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format(desc.format), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx_->draw_fbo);
    attach_color(GL_DRAW_FRAMEBUFFER, *t);
    // glClear obeys the scissor box and the colour mask, so state left by an earlier pass would
    // keep parts of the texture from being zeroed.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Detached because an attachment would keep the texture's storage alive after its name is
    // deleted.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  }
  if (glGetError() == GL_OUT_OF_MEMORY) {
    report(ErrorKind::OutOfMemory, "texture allocation");
  }
  return t;
}

std::shared_ptr<Sampler> Device::create_sampler(const SamplerDesc& desc) {
  auto s = std::make_shared<Sampler>();
  s->desc = desc;
  if (!activate()) return s;
  s->ctx = ctx_;
  glGenSamplers(1, &s->name);
  auto wrap = [](AddressMode m) { return m == AddressMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
  glSamplerParameteri(s->name, GL_TEXTURE_WRAP_S, wrap(desc.address_u));
  glSamplerParameteri(s->name, GL_TEXTURE_WRAP_T, wrap(desc.address_v));
  glSamplerParameteri(s->name, GL_TEXTURE_WRAP_R, wrap(desc.address_w));
  glSamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER, desc.mag == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
  // GL joins the minification and mipmap filters in one value: linear with a nearest mip filter
  // gives GL_LINEAR_MIPMAP_NEAREST.
  GLenum min = desc.min == FilterMode::Linear ? (desc.mip == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                              : (desc.mip == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
  glSamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, desc.lod_min);
  glSamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, desc.lod_max);
  return s;
}

// A size equal to the limit is accepted, and a larger one is reported and returns a buffer without
// a GL name. The copy-write target is used because no vertex array or draw state depends on it.
std::shared_ptr<Buffer> Device::create_buffer(std::string label, std::uint64_t size, std::uint32_t usage) {
  auto b = std::make_shared<Buffer>();
  b->label = std::move(label);
  b->size = size;
  b->usage = usage;
  if (size > limits_.max_buffer_size) {
    report(ErrorKind::Validation, fmt::format("buffer \"{}\" of {} bytes exceeds the limit", b->label, size));
    return b;
  }
  if (!activate()) return b;
  b->ctx = ctx_;
  glGenBuffers(1, &b->name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), nullptr,
               (usage & BufferUsage::MapRead) ? GL_STREAM_READ : GL_DYNAMIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (glGetError() == GL_OUT_OF_MEMORY) report(ErrorKind::OutOfMemory, "buffer allocation");
  return b;
}

std::shared_ptr<Buffer> Device::create_buffer_init(std::string label, std::span<const std::uint8_t> data,
                                                   std::uint32_t usage) {
  auto b = create_buffer(std::move(label), data.size(), usage);
  // create_buffer has left the context current, so the upload can follow directly. Empty data has
  // nothing to upload.
  if (b->valid() && !data.empty()) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(data.size()), data.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  return b;
}

// Nothing is compiled here, because stage, entry point and constants are known only with a
// pipeline. Errors in the source are therefore reported by create_render_pipeline.
std::shared_ptr<ShaderModule> Device::create_shader_module(std::string label, std::string source) {
  auto m = std::make_shared<ShaderModule>();
  m->label = std::move(label);
  m->source = std::move(source);
  return m;
}

std::shared_ptr<BindGroupLayout> Device::create_bind_group_layout(std::vector<BindGroupLayoutEntry> entries) {
  auto l = std::make_shared<BindGroupLayout>();
  l->entries = std::move(entries);
  return l;
}

std::shared_ptr<PipelineLayout> Device::create_pipeline_layout(std::vector<std::shared_ptr<BindGroupLayout>> groups) {
  auto l = std::make_shared<PipelineLayout>();
  l->groups = std::move(groups);
  return l;
}

// Checks each layout entry against the first group entry with the same binding number. A missing
// or unfit resource is reported and marks the whole group invalid, and set_bind_group then binds
// nothing from it. Entries the layout does not name go unchecked.
std::shared_ptr<BindGroup> Device::create_bind_group(const std::shared_ptr<BindGroupLayout>& layout,
                                                     std::vector<BindGroupEntry> entries) {
  auto g = std::make_shared<BindGroup>();
  g->layout = layout;
  g->entries = std::move(entries);
  g->valid = true;
  for (const auto& le : layout->entries) {
    auto it = std::find_if(g->entries.begin(), g->entries.end(), [&](const BindGroupEntry& e) { return e.binding == le.binding; });
    bool ok = it != g->entries.end();
    if (ok && le.kind == BindingKind::Texture) ok = it->view && it->view->texture && it->view->texture->valid();
    if (ok && le.kind == BindingKind::Sampler) ok = it->sampler && it->sampler->ctx;
    if (ok && le.kind == BindingKind::UniformBuffer) ok = it->buffer && it->buffer->valid() && (it->buffer->usage & BufferUsage::Uniform);
    if (!ok) {
      report(ErrorKind::Validation, fmt::format("bind group entry {} does not match its layout", le.binding));
      g->valid = false;
    }
  }
  return g;
}

// Compiles both stages from one module, links them and fixes their binding points. ctx and program
// are set only at the end, so a pipeline that failed part way has no program.
std::shared_ptr<RenderPipeline> Device::create_render_pipeline(const RenderPipelineDesc& desc) {
  auto p = std::make_shared<RenderPipeline>();
  p->desc = desc;
  if (!desc.module || !activate()) return p;
  std::string log;
  GLuint vs = compile(GL_VERTEX_SHADER, stage_source(*desc.module, "VERTEX", desc.vertex_entry, desc.constants), log);
  // The fragment stage is skipped after a vertex failure, so log holds the message of the stage
  // that failed first.
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, stage_source(*desc.module, "FRAGMENT", desc.fragment_entry, desc.constants), log) : 0;
  if (vs == 0 || fs == 0) {
    if (vs) glDeleteShader(vs);
    report(ErrorKind::Validation, fmt::format("shader \"{}\": {}", desc.module->label, log));
    return p;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  // Deleting attached shaders only flags them; GL frees them together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetProgramInfoLog(prog, sizeof buf - 1, nullptr, buf);
    glDeleteProgram(prog);
    report(ErrorKind::Validation, fmt::format("pipeline \"{}\": {}", desc.label, buf));
    return p;
  }
  // glUniform1i writes to the program in use, so the new one is bound for the assignments below.
  glUseProgram(prog);
  // The GLSL names carry group and binding, and set_bind_group uses the same numbers: tex_g2 reads
  // texture unit 2, and block_g1_b2 uses uniform binding 1 * 4 + 2 = 6. Names the shader does not
  // have are skipped.
  for (int g = 0; g < 4; ++g) {
    GLint loc = glGetUniformLocation(prog, fmt::format("tex_g{}", g).c_str());
    if (loc >= 0) glUniform1i(loc, g);
    for (int b = 0; b < 4; ++b) {
      GLuint idx = glGetUniformBlockIndex(prog, fmt::format("block_g{}_b{}", g, b).c_str());
      if (idx != GL_INVALID_INDEX) glUniformBlockBinding(prog, idx, static_cast<GLuint>(g * 4 + b));
    }
  }
  // The location is -1 when the program has no such active uniform, and prepare_draw then does not
  // set it.
  p->fill_bias_location = glGetUniformLocation(prog, "yvex_fill_bias");
  glUseProgram(0);
  p->ctx = ctx_;
  p->program = prog;
  return p;
}

std::shared_ptr<QuerySet> Device::create_query_set(std::uint32_t count) {
  auto q = std::make_shared<QuerySet>();
  if (!timestamp_query_) {
    report(ErrorKind::Validation, "timestamp queries are not enabled on this device");
    return q;
  }
  if (!activate()) return q;
  q->ctx = ctx_;
  q->names.resize(count);
  glGenQueries(static_cast<GLsizei>(count), q->names.data());
  return q;
}

// The encoder is given a plain pointer and reports errors through it, so the device has to stay
// alive while commands are recorded.
CommandEncoder Device::create_command_encoder() { return CommandEncoder(this); }

// Only queues the request; the callback runs in a later poll() or when the device is lost. A
// refused request is queued too, with a null buffer, so its Error arrives the same way and not
// from inside this call.
void Device::map_read_async(const std::shared_ptr<Buffer>& b, std::function<void(MapStatus)> callback) {
  if (lost_ || !b || !b->valid() || !(b->usage & BufferUsage::MapRead) || b->is_mapped) {
    if (!lost_) report(ErrorKind::Validation, "buffer cannot be mapped for reading");
    pending_maps_.push_back({nullptr, [cb = std::move(callback)](MapStatus) { cb(MapStatus::Error); }});
    return;
  }
  pending_maps_.push_back({b, std::move(callback)});
}

// Moves parked writes and map requests forward. With wait false it only checks what is ready; with
// wait true it blocks on query results and fences. On a lost device the queued requests end in
// Error.
void Device::poll(bool wait) {
  if (lost_) {
    // Moved out first, so a callback that queues another request does not change the vector being
    // walked.
    auto pending = std::move(pending_maps_);
    pending_maps_.clear();
    for (auto& p : pending) p.callback(MapStatus::Error);
    return;
  }
  if (!activate()) {
    // A context that cannot be made current finishes no work: waiting on it would never end.
    lose_for_test(LostReason::Unknown, "the graphics context could not be made current");
    return;
  }
  // Comes before the map check, since landing a write lowers deferred_writes and may put a new
  // fence on the buffer.
  land_deferred_writes(wait);
  std::vector<PendingMap> done;
  for (auto it = pending_maps_.begin(); it != pending_maps_.end();) {
    // A buffer with parked writes does not have its final contents yet, whatever its fence says. A
    // null buffer is a refused request and is ready at once.
    bool ready = !it->buffer || it->buffer->deferred_writes == 0;
    if (ready && it->buffer && it->buffer->fence != 0) {
      auto sync = reinterpret_cast<GLsync>(it->buffer->fence);
      // The flush bit makes sure the fence reaches the GPU, without which a wait might not end.
      // The timeout is in nanoseconds, so a waiting poll gives each fence up to ten seconds and
      // leaves the request queued after that.
      GLenum r = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, wait ? 10'000'000'000ull : 0);
      ready = r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
      // The request is let through and not kept queued for ever; glGetBufferSubData itself waits
      // for earlier GL commands.
      if (r == GL_WAIT_FAILED) ready = true;
    }
    if (!ready) {
      ++it;
      continue;
    }
    // Finished requests are set aside and answered after the loop, because a callback may queue a
    // new request and invalidate the iterator.
    done.push_back(std::move(*it));
    it = pending_maps_.erase(it);
  }
  for (auto& p : done) {
    if (!p.buffer) {
      p.callback(MapStatus::Error);
      continue;
    }
    Buffer& b = *p.buffer;
    // Mapping is a copy into client memory. is_mapped is set before the callback runs, so the
    // callback can read the data and unmap straight away.
    b.mapped.resize(b.size);
    glBindBuffer(GL_COPY_READ_BUFFER, b.name);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(b.size), b.mapped.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    b.is_mapped = true;
    p.callback(MapStatus::Success);
  }
}

// Reads back into client memory and blocks until the pixels are there. The last row needs its
// pixels but not the full row pitch: 100 x 10 pixels with 512 bytes per row need 512 * 9 + 400 =
// 5008 bytes.
MapStatus Device::read_texture_now(const std::shared_ptr<Texture>& t, Origin origin, Extent3 size,
                                   std::uint32_t bytes_per_row, std::span<std::uint8_t> out) {
  if (lost_) return MapStatus::Error;
  const std::uint64_t row = std::uint64_t(size.width) * 4;
  const std::uint64_t need = size.height == 0 ? 0 : std::uint64_t(bytes_per_row) * (size.height - 1) + row;
  if (!t || !t->valid() || is_depth(t->desc.format) || !(t->desc.usage & TextureUsage::CopySrc) ||
      !region_inside(*t, origin, size) || bytes_per_row < row || bytes_per_row % 4 != 0 || out.size() < need) {
    report(ErrorKind::Validation, "texture cannot be read");
    return MapStatus::Error;
  }
  if (!activate()) {
    lose_for_test(LostReason::Unknown, "the graphics context could not be made current");
    return MapStatus::Error;
  }
  // An empty region that passed the checks succeeds and leaves out untouched.
  if (size.width == 0 || size.height == 0) return MapStatus::Success;
  read_pixels(*context(), *t, origin, size, bytes_per_row, out.data());
  // Fetched before the reset check so that it belongs to this read. If the device turns out to be
  // lost, the loss callback has told the caller and the GL error is not reported as well.
  const GLenum e = glGetError();
  check_reset();
  if (lost_) return MapStatus::Error;
  if (e != GL_NO_ERROR) {
    report(ErrorKind::Internal, fmt::format("OpenGL error {:#x} reading \"{}\"", e, t->desc.label));
    return MapStatus::Error;
  }
  return MapStatus::Success;
}

// ---- queue ------------------------------------------------------------------------------------

void Queue::submit(CommandBuffer buffer) {
  // push_back moves the buffer in, where a braced list would copy it.
  std::vector<CommandBuffer> v;
  v.push_back(std::move(buffer));
  submit(std::move(v));
}

// Replays the buffers in order on the calling thread. Without a live device whose context can be
// made current they are dropped without a report.
void Queue::submit(std::vector<CommandBuffer> buffers) {
  auto dev = dev_.lock();
  if (!dev || !dev->activate()) return;
  Context& ctx = *dev->context();
  // prepare_draw's attribute settings are stored in this vertex array, so it has to be bound
  // before any draw is replayed.
  glBindVertexArray(ctx.vao);
  for (auto& cb : buffers) {
    for (auto& op : cb.ops) op(ctx);
  }
  // glGetError hands out one recorded error per call, so it is called until none is left; a
  // leftover would be blamed on a later operation.
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    if (e == GL_OUT_OF_MEMORY) {
      dev->report(ErrorKind::OutOfMemory, "out of memory during submission");
    } else {
      dev->report(ErrorKind::Internal, fmt::format("OpenGL error {:#x} during submission", e));
    }
  }
  dev->check_reset();
}

void Queue::flush() {
  auto dev = dev_.lock();
  if (!dev || !dev->activate()) return;
  glFlush();
}

// Takes effect at once: a command buffer recorded before this call but submitted after it reads
// the new data. A write may end exactly at the buffer's end, so 8 bytes at offset 8 fit into 16,
// while 8 bytes at 12 are refused.
void Queue::write_buffer(const std::shared_ptr<Buffer>& b, std::uint64_t offset, std::span<const std::uint8_t> data) {
  auto dev = dev_.lock();
  if (!dev || !dev->activate() || !b || !b->valid()) return;
  if (offset + data.size() > b->size) {
    dev->report(ErrorKind::Validation, fmt::format("write of {} bytes at {} overruns buffer \"{}\"", data.size(), offset, b->label));
    return;
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
  glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()), data.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void Queue::write_texture(const std::shared_ptr<Texture>& t, Origin origin, Extent3 size,
                          std::span<const std::uint8_t> data, std::uint32_t bytes_per_row) {
  auto dev = dev_.lock();
  if (!dev || !dev->activate() || !t || !t->valid()) return;
  // An empty region is no error, and returning here keeps size.height - 1 below from wrapping.
  if (size.width == 0 || size.height == 0) return;
  if (is_depth(t->desc.format) || !region_inside(*t, origin, size)) {
    dev->report(ErrorKind::Validation, fmt::format("texture write outside \"{}\"", t->desc.label));
    return;
  }
  std::uint64_t row = std::uint64_t(size.width) * 4;
  // The last row may stop after its pixels: 3 x 2 pixels with 16 bytes per row need 16 * 1 + 12 =
  // 28 bytes.
  std::uint64_t need = std::uint64_t(bytes_per_row) * (size.height - 1) + row;
  if (bytes_per_row < row || bytes_per_row % 4 != 0 || data.size() < need) {
    dev->report(ErrorKind::Validation, fmt::format("texture write to \"{}\" needs {} bytes, has {}", t->desc.label, need, data.size()));
    return;
  }
  glBindTexture(GL_TEXTURE_2D, t->name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The row length is in pixels, which is why a bytes_per_row that is not a multiple of 4 is
  // refused above.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytes_per_row / 4));
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(origin.x), static_cast<GLint>(origin.y),
                  static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), pixel_format(t->desc.format),
                  GL_UNSIGNED_BYTE, data.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// ---- command encoder ----------------------------------------------------------------------

void CommandEncoder::validation_error(std::string message) { dev_->report(ErrorKind::Validation, std::move(message)); }

// Checks the attachments while recording but creates the framebuffer at replay. The closure shares
// the textures, so they live at least as long as the command buffer. A depth attachment must have
// the same size as the colour one.
RenderPassEncoder CommandEncoder::begin_render_pass(const RenderPassDesc& desc) {
  in_pass_ = true;
  auto color = desc.color.view ? desc.color.view->texture : nullptr;
  auto depth = desc.depth && desc.depth->view ? desc.depth->view->texture : nullptr;
  bool ok = color && color->valid() && (color->desc.usage & TextureUsage::RenderAttachment) && !is_depth(color->desc.format);
  if (ok && desc.depth) {
    ok = depth && depth->valid() && is_depth(depth->desc.format) && depth->desc.width == color->desc.width &&
         depth->desc.height == color->desc.height;
  }
  if (!ok) {
    validation_error(fmt::format("render pass \"{}\" has invalid attachments", desc.label));
    // A pass_fbo of 0 marks the pass as unusable, and the draws, clears and pipeline changes
    // recorded after it see that and do nothing.
    buf_.ops.push_back([](Context& c) { c.pass_fbo = 0; });
    return RenderPassEncoder(this);
  }
  buf_.ops.push_back([color, depth, cd = desc.color, dd = desc.depth](Context& c) {
    glGenFramebuffers(1, &c.pass_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, c.pass_fbo);
    attach_color(GL_FRAMEBUFFER, *color);
    if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth->name, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    c.pass_depth = depth != nullptr;
    c.pass_format = color->desc.format;
    // No pipeline carries over from an earlier pass, so draws are skipped until set_pipeline, and
    // the vertex attributes are set up afresh.
    c.pipeline = nullptr;
    c.attribs_for = nullptr;
    auto w = static_cast<GLsizei>(color->desc.width), h = static_cast<GLsizei>(color->desc.height);
    glViewport(0, 0, w, h);
    c.viewport_height = static_cast<float>(h);
    glDepthRange(0.0, 1.0);
    // The clear below obeys the scissor box and the write masks, so all are opened first. The
    // scissor test goes on after it, with a box that covers the whole target.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    GLbitfield mask = 0;
    if (cd.load == LoadOp::Clear) {
      glClearColor(static_cast<float>(cd.clear.r), static_cast<float>(cd.clear.g), static_cast<float>(cd.clear.b),
                   static_cast<float>(cd.clear.a));
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (dd && dd->load == LoadOp::Clear) {
      glClearDepth(dd->clear);
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
  });
  return RenderPassEncoder(this);
}

namespace {

// Bits 0 to 3 of the mask stand for red, green, blue and alpha, so 7 writes colour and leaves
// alpha alone. A pipeline without depth state leaves the depth mask as it is.
void apply_write_masks(const RenderPipeline& p) {
  const auto m = p.desc.target.write_mask;
  glColorMask(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
  if (p.desc.depth) glDepthMask(p.desc.depth->write ? GL_TRUE : GL_FALSE);
}

}  // namespace

// Whether the pipeline fits is checked at replay: it needs the pass's colour format, and depth
// state exactly when the pass has a depth attachment. After a mismatch c.pipeline is null, and
// draws are skipped until a fitting pipeline is set.
void RenderPassEncoder::set_pipeline(const std::shared_ptr<RenderPipeline>& p) {
  enc_->buf_.ops.push_back([p](Context& c) {
    if (c.pass_fbo == 0) return;
    if (!p->valid() || p->desc.target.format != c.pass_format || p->desc.depth.has_value() != c.pass_depth) {
      if (c.device) {
        c.report(ErrorKind::Validation, fmt::format("pipeline \"{}\" does not match the render pass", p->desc.label));
      }
      c.pipeline = nullptr;
      return;
    }
    // A plain pointer is enough, because the closure's own share keeps the pipeline alive while
    // the command buffer exists, and the closure of end() clears it.
    c.pipeline = p.get();
    glUseProgram(p->program);
    const auto& t = p->desc.target;
    if (t.blend) {
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFuncSeparate(blend_factor(t.blend->color.src), blend_factor(t.blend->color.dst),
                          blend_factor(t.blend->alpha.src), blend_factor(t.blend->alpha.dst));
    } else {
      glDisable(GL_BLEND);
    }
    apply_write_masks(*p);
    const auto& depth = p->desc.depth;
    if (depth && (depth->write || depth->compare != CompareFunction::Always)) {
      // GL writes no depth while its depth test is off, so "always" is a test that passes. A
      // test that passes and writes nothing is left off: the software rasterizer's paths for
      // opaque draws take only draws without one.
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(depth->compare == CompareFunction::LessEqual ? GL_LEQUAL : GL_ALWAYS);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDisable(GL_CULL_FACE);
  });
}

// The group index is the texture and sampler unit, and uniform buffers go to index * 4 + binding,
// as create_render_pipeline laid them out. Uniform bindings must stay below 4: binding 5 of group
// 0 would land on 5, the slot of group 1 binding 1. A second texture in one group would replace
// the first.
void RenderPassEncoder::set_bind_group(std::uint32_t index, const std::shared_ptr<BindGroup>& g) {
  enc_->buf_.ops.push_back([index, g](Context& c) {
    if (c.pass_fbo == 0 || !g->valid) return;
    for (const auto& e : g->entries) {
      if (e.view && e.view->texture) {
        glActiveTexture(GL_TEXTURE0 + index);
        glBindTexture(GL_TEXTURE_2D, e.view->texture->name);
      }
      if (e.sampler) glBindSampler(index, e.sampler->name);
      if (e.buffer) glBindBufferBase(GL_UNIFORM_BUFFER, index * 4 + e.binding, e.buffer->name);
    }
    // Texture creation and upload bind without choosing a unit, so the active unit is put back to
    // 0.
    glActiveTexture(GL_TEXTURE0);
  });
}

void RenderPassEncoder::set_vertex_buffer(const std::shared_ptr<Buffer>& b) {
  // Notes just the GL name; prepare_draw points the attributes at it when a draw needs them. An
  // unusable buffer gives 0, and draws that need vertices are then skipped.
  enc_->buf_.ops.push_back([b](Context& c) { c.vertex_buffer = b->valid() ? b->name : 0; });
}

void RenderPassEncoder::set_index_buffer(const std::shared_ptr<Buffer>& b) {
  enc_->buf_.ops.push_back([b](Context& c) {
    c.index_buffer = b->valid() ? b->name : 0;
  });
}

// Clears inside the current scissor box. Without a colour the colour attachment is left alone,
// while depth is cleared whenever the pass has it.
void RenderPassEncoder::clear_scissored(std::optional<std::array<float, 4>> colour, float depth) {
  enc_->buf_.ops.push_back([=](Context& c) {
    if (c.pass_fbo == 0) return;
    GLbitfield mask = 0;
    if (colour) {
      // The last pipeline's write masks would also limit glClear, so they are opened first.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor((*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (c.pass_depth) {
      glDepthMask(GL_TRUE);
      glClearDepth(depth);
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    // The pipeline's own masks again for the draws after.
    if (c.pipeline) apply_write_masks(*c.pipeline);
  });
}

void RenderPassEncoder::set_viewport(float x, float y, float w, float h, float min_depth, float max_depth) {
  enc_->buf_.ops.push_back([=](Context& c) {
    if (c.pass_fbo == 0) return;
    c.viewport_height = h;
    glViewport(static_cast<GLint>(std::lround(x)), static_cast<GLint>(std::lround(y)), static_cast<GLsizei>(std::lround(w)),
               static_cast<GLsizei>(std::lround(h)));
    glDepthRange(min_depth, max_depth);
  });
}

// y counts from row 0 of the texture, which is the top of the image, so no flip is needed.
void RenderPassEncoder::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  enc_->buf_.ops.push_back([=](Context& c) {
    if (c.pass_fbo == 0) return;
    glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  });
}

namespace {

// Points the vertex attributes of the pipeline at the bound vertex buffer.
bool prepare_draw(Context& c) {
  // Covers both a pass with invalid attachments and a pipeline that is missing or was refused.
  if (c.pass_fbo == 0 || c.pipeline == nullptr) return false;
  if (c.pipeline->fill_bias_location >= 0 && c.viewport_height > 0) {
    // Clip space is 2 units high, so a pixel is 2 / height and the bias is 1/200 of a pixel: at
    // height 500 it is 2 / 100000 = 0.00002. The shader multiplies it by w, which cancels the
    // perspective divide.
    glUniform1f(c.pipeline->fill_bias_location, 2.0f / (c.viewport_height * 200.0f));
  }
  const auto& vb = c.pipeline->desc.vertex_buffer;
  if (!vb) {
    // This pipeline reads no vertex buffer, so arrays that an earlier one enabled are switched
    // off, once per change of pipeline.
    if (c.attribs_for != c.pipeline) {
      for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
      c.attribs_for = c.pipeline;
    }
    return true;
  }
  if (c.vertex_buffer == 0) return false;
  // The vertex array keeps the attribute setup, so it is redone only when the pipeline or the
  // buffer has changed.
  if (c.attribs_for == c.pipeline && c.attribs_buffer == c.vertex_buffer) return true;
  // glVertexAttribPointer captures the buffer bound to this target, so the bind has to come before
  // the calls below.
  glBindBuffer(GL_ARRAY_BUFFER, c.vertex_buffer);
  for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
  for (const auto& a : vb->attributes) {
    auto stride = static_cast<GLsizei>(vb->stride);
    // With a buffer bound, GL takes this pointer as a byte offset into it.
    const void* off = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.offset));
    glEnableVertexAttribArray(a.location);
    switch (a.format) {
      case VertexFormat::Float32: glVertexAttribPointer(a.location, 1, GL_FLOAT, GL_FALSE, stride, off); break;
      case VertexFormat::Float32x2: glVertexAttribPointer(a.location, 2, GL_FLOAT, GL_FALSE, stride, off); break;
      case VertexFormat::Float32x4: glVertexAttribPointer(a.location, 4, GL_FLOAT, GL_FALSE, stride, off); break;
      // Normalised, so a byte of 255 reaches the shader as 1.0.
      case VertexFormat::Unorm8x4: glVertexAttribPointer(a.location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, off); break;
    }
  }
  c.attribs_for = c.pipeline;
  c.attribs_buffer = c.vertex_buffer;
  return true;
}

// Call only after prepare_draw has returned true, which guarantees that there is a pipeline.
GLenum topology(const Context& c) {
  return c.pipeline->desc.topology == Topology::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
}

}  // namespace

void RenderPassEncoder::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex) {
  enc_->buf_.ops.push_back([=](Context& c) {
    if (!prepare_draw(c)) return;
    glDrawArraysInstanced(topology(c), static_cast<GLint>(first_vertex), static_cast<GLsizei>(vertex_count),
                          static_cast<GLsizei>(instance_count));
  });
}

void RenderPassEncoder::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                                     std::uint32_t first_index, std::int32_t base_vertex) {
  enc_->buf_.ops.push_back([=](Context& c) {
    if (!prepare_draw(c) || c.index_buffer == 0) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.index_buffer);
    // Indices are 32 bits wide and the offset is in bytes, so first_index 6 starts at byte 24.
    const void* off = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index) * 4);
    glDrawElementsInstancedBaseVertex(topology(c), static_cast<GLsizei>(index_count), GL_UNSIGNED_INT, off,
                                      static_cast<GLsizei>(instance_count), base_vertex);
  });
}

// Has to come before finish(), which reports an encoder still inside a pass. The replay deletes
// the framebuffer made for the pass and clears the pipeline pointer and buffer names, since their
// objects may be gone before the next pass.
void RenderPassEncoder::end() {
  enc_->in_pass_ = false;
  enc_->buf_.ops.push_back([](Context& c) {
    if (c.pass_fbo != 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &c.pass_fbo);
    }
    c.pass_fbo = 0;
    c.pipeline = nullptr;
    c.attribs_for = nullptr;
    c.vertex_buffer = c.index_buffer = 0;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
  });
}

void CommandEncoder::copy_texture_to_texture(const std::shared_ptr<Texture>& src, Origin so,
                                             const std::shared_ptr<Texture>& dst, Origin dso, Extent3 size) {
  if (!src || !dst || !src->valid() || !dst->valid()) return;
  if (!copy_compatible(src->desc.format, dst->desc.format)) {
    validation_error(fmt::format("copy from {} texture \"{}\" into {} texture \"{}\": formats differ",
                                 format_name(src->desc.format), src->desc.label, format_name(dst->desc.format),
                                 dst->desc.label));
    return;
  }
  // Copies within one texture are refused, as GL leaves blits between overlapping regions
  // undefined.
  if (src == dst || !(src->desc.usage & TextureUsage::CopySrc) || !(dst->desc.usage & TextureUsage::CopyDst) ||
      !region_inside(*src, so, size) || !region_inside(*dst, dso, size)) {
    validation_error(fmt::format("invalid copy from \"{}\" into \"{}\"", src->desc.label, dst->desc.label));
    return;
  }
  // Comes after the checks, so an empty copy with a wrong format or usage is still reported.
  if (size.width == 0 || size.height == 0) return;
  buf_.ops.push_back([=](Context& c) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c.read_fbo);
    attach_color(GL_READ_FRAMEBUFFER, *src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.draw_fbo);
    attach_color(GL_DRAW_FRAMEBUFFER, *dst);
    // The scissor test would clip the blit to whatever box was set last.
    glDisable(GL_SCISSOR_TEST);
    auto sx = static_cast<GLint>(so.x), sy = static_cast<GLint>(so.y), dx = static_cast<GLint>(dso.x),
         dy = static_cast<GLint>(dso.y), w = static_cast<GLint>(size.width), h = static_cast<GLint>(size.height);
    glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  });
}

void CommandEncoder::copy_texture_to_buffer(const std::shared_ptr<Texture>& src, Origin origin, Extent3 size,
                                            const std::shared_ptr<Buffer>& dst, std::uint64_t offset,
                                            std::uint32_t bytes_per_row) {
  if (!src || !dst || !src->valid() || !dst->valid()) return;
  // Bytes from the start of the buffer to the end of the last pixel: 10 x 3 pixels at offset 0
  // with 256 bytes per row need 256 * 2 + 40 = 552.
  std::uint64_t need = size.height == 0 ? 0 : offset + std::uint64_t(bytes_per_row) * (size.height - 1) + size.width * 4ull;
  // The 256-byte multiple is WebGPU's rule for buffer copies, and it also meets the 4-byte rule of
  // read_pixels.
  if (is_depth(src->desc.format) || !(src->desc.usage & TextureUsage::CopySrc) || bytes_per_row % 256 != 0 ||
      bytes_per_row < size.width * 4ull || need > dst->size || !region_inside(*src, origin, size)) {
    validation_error(fmt::format("invalid copy from texture \"{}\" into buffer \"{}\"", src->desc.label, dst->label));
    return;
  }
  buf_.ops.push_back([=](Context& c) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, dst->name);
    read_pixels(c, *src, origin, size, bytes_per_row, reinterpret_cast<void*>(static_cast<std::uintptr_t>(offset)));
    // Has to be unbound, or the client pointer in read_texture_now would be taken for an offset
    // into this buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (dst->fence != 0) glDeleteSync(reinterpret_cast<GLsync>(dst->fence));
    // Marks the point after this copy, which poll() waits for before it reads the buffer. Only the
    // newest fence is kept, because it signals after all earlier commands.
    dst->fence = reinterpret_cast<std::uintptr_t>(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  });
}

void CommandEncoder::write_timestamp(const std::shared_ptr<QuerySet>& set, std::uint32_t index) {
  if (!set || !set->ctx || index >= set->names.size()) {
    validation_error("timestamp query index out of range");
    return;
  }
  buf_.ops.push_back([set, index](Context&) { glQueryCounter(set->names[index], GL_TIMESTAMP); });
}

void CommandEncoder::resolve_query_set(const std::shared_ptr<QuerySet>& set, std::uint32_t first,
                                       std::uint32_t count, const std::shared_ptr<Buffer>& dst, std::uint64_t offset) {
  // Each result takes 8 bytes, so 2 queries at offset 16 need a buffer of at least 32 bytes.
  if (!set || !set->ctx || !dst || !dst->valid() || std::uint64_t(first) + count > set->names.size() ||
      offset + count * 8ull > dst->size) {
    validation_error("invalid query resolve");
    return;
  }
  // Reading a query's result at once would stall the CPU until the GPU reached it; the write is
  // parked on the device and lands in a later poll, once the results are available.
  buf_.ops.push_back([=](Context& c) {
    if (c.device == nullptr) return;
    Device::DeferredWrite w;
    w.set = set;
    w.first = first;
    w.count = count;
    w.dst = dst;
    w.offset = offset;
    w.size = count * 8ull;
    c.device->defer_write(std::move(w));
  });
}

namespace {

// Copies on the GPU without waiting. Only a MapRead destination gets a fence, since fences are
// looked at only when a buffer is mapped.
void copy_buffer_now(Buffer& src, std::uint64_t src_offset, Buffer& dst, std::uint64_t dst_offset, std::uint64_t size) {
  glBindBuffer(GL_COPY_READ_BUFFER, src.name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, dst.name);
  glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(src_offset),
                      static_cast<GLintptr>(dst_offset), static_cast<GLsizeiptr>(size));
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  if (dst.usage & BufferUsage::MapRead) {
    if (dst.fence != 0) glDeleteSync(reinterpret_cast<GLsync>(dst.fence));
    dst.fence = reinterpret_cast<std::uintptr_t>(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  }
}

}  // namespace

void CommandEncoder::copy_buffer_to_buffer(const std::shared_ptr<Buffer>& src, std::uint64_t src_offset,
                                           const std::shared_ptr<Buffer>& dst, std::uint64_t dst_offset,
                                           std::uint64_t size) {
  if (!src || !dst || !src->valid() || !dst->valid()) return;
  // Each offset is compared with the size before it is subtracted, so the difference cannot go
  // below zero, and unlike a sum it cannot overflow.
  if (src == dst || !(src->usage & BufferUsage::CopySrc) || !(dst->usage & BufferUsage::CopyDst) || size % 4 != 0 ||
      src_offset % 4 != 0 || dst_offset % 4 != 0 || src_offset > src->size || size > src->size - src_offset ||
      dst_offset > dst->size || size > dst->size - dst_offset) {
    validation_error(fmt::format("invalid copy from buffer \"{}\" into buffer \"{}\"", src->label, dst->label));
    return;
  }
  buf_.ops.push_back([=](Context& c) {
    // A copy that touches a buffer with parked writes is parked behind them. Done now, it could
    // read the source before its query results arrive, or be overwritten later by an older parked
    // write.
    if (c.device != nullptr && (src->deferred_writes > 0 || dst->deferred_writes > 0)) {
      Device::DeferredWrite w;
      w.src = src;
      w.src_offset = src_offset;
      w.dst = dst;
      w.offset = dst_offset;
      w.size = size;
      c.device->defer_write(std::move(w));
      return;
    }
    copy_buffer_now(*src, src_offset, *dst, dst_offset, size);
  });
}

// Keeps the destination's count equal to the number of its parked writes; landing lowers it and
// losing the device zeroes it. The entry shares the query set and buffers, so they stay alive
// until then.
void Device::defer_write(DeferredWrite write) {
  write.dst->deferred_writes += 1;
  deferred_.push_back(std::move(write));
}

// Lands parked writes strictly in the order they were added and stops at the first whose queries
// are not ready, since a later copy may read what that one writes.
void Device::land_deferred_writes(bool wait) {
  std::size_t done = 0;
  for (; done < deferred_.size(); ++done) {
    DeferredWrite& w = deferred_[done];
    if (w.set) {
      if (!wait) {
        // Keeps query writes parked as long as polls do not wait; a waiting poll goes past it.
        if (hold_queries_) break;
        bool available = true;
        for (std::uint32_t i = 0; i < w.count && available; ++i) {
          GLuint ready = 0;
          glGetQueryObjectuiv(w.set->names[w.first + i], GL_QUERY_RESULT_AVAILABLE, &ready);
          available = ready != 0;
        }
        if (!available) break;
      }
      std::vector<GLuint64> values(w.count);
      for (std::uint32_t i = 0; i < w.count; ++i) {
        // Asking for the result blocks until it is there, which can happen only with wait set, as
        // the other path has checked availability.
        glGetQueryObjectui64v(w.set->names[w.first + i], GL_QUERY_RESULT, &values[i]);
      }
      glBindBuffer(GL_COPY_WRITE_BUFFER, w.dst->name);
      glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(w.offset), static_cast<GLsizeiptr>(w.size),
                      values.data());
      glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    } else {
      copy_buffer_now(*w.src, w.src_offset, *w.dst, w.offset, w.size);
    }
    w.dst->deferred_writes -= 1;
  }
  // Removes only the landed entries at the front; the rest keep their order for the next poll.
  deferred_.erase(deferred_.begin(), deferred_.begin() + static_cast<std::ptrdiff_t>(done));
}

CommandBuffer CommandEncoder::finish() {
  // The misuse is reported, but the recorded commands are still returned. They are moved out, so
  // finish an encoder only once.
  if (in_pass_) validation_error("command encoder finished inside a render pass");
  return std::move(buf_);
}

}  // namespace yvex_render::gpu
