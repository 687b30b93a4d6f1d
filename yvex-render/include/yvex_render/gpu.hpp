#pragma once
// A small GPU interface in the WebGPU style, implemented on OpenGL 3.3 core with
// ARB_clip_control (upper-left origin, zero-to-one depth) through EGL.
//
// Semantics follow WebGPU where the renderer depends on them: command encoders only record,
// work happens in submission order on the queue, queue writes take effect at the point of the
// call in that order, texture row 0 is the top row, and mistakes that WebGPU would refuse
// (format mismatches in copies, short uploads, oversized textures) are reported through the
// device's uncaptured-error handler while the offending operation is skipped.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yvex/result.hpp>

struct SDL_Window;

namespace yvex_render::gpu {

struct Context;  // the EGL display, context and GL state of one device (layer-internal)

enum class TextureFormat : std::uint8_t {
  Undefined,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  Depth32Float,
};
bool is_bgra(TextureFormat f);
bool is_depth(TextureFormat f);
std::string_view format_name(TextureFormat f);
// Formats that only differ in their sRGB flag count as the same for copies.
bool copy_compatible(TextureFormat a, TextureFormat b);

namespace TextureUsage {
enum : std::uint32_t { CopySrc = 1, CopyDst = 2, TextureBinding = 4, RenderAttachment = 16 };
}
namespace BufferUsage {
enum : std::uint32_t { MapRead = 1, CopySrc = 4, CopyDst = 8, Index = 16, Vertex = 32, Uniform = 64 };
}

enum class Backend : std::uint8_t { Gl };
enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
std::string_view backend_name(Backend b);
std::string_view device_type_name(DeviceType t);

enum class ErrorKind : std::uint8_t { OutOfMemory, Validation, Internal };
struct GpuError {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;
  // "Out of Memory" for out-of-memory errors, the description otherwise.
  std::string display() const;
};

enum class LostReason : std::uint8_t { Unknown, Destroyed };
std::string_view lost_reason_name(LostReason r);  // "Unknown", "Destroyed"

using DeviceLostCallback = std::function<void(LostReason reason, std::string_view message)>;
using ErrorCallback = std::function<void(const GpuError& error)>;

struct Limits {
  std::uint32_t max_texture_dimension_1d = 2048;
  std::uint32_t max_texture_dimension_2d = 2048;
  std::uint32_t max_texture_dimension_3d = 256;
  std::uint32_t max_texture_array_layers = 256;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_uniform_buffer_binding_size = 16384;
  std::uint64_t max_buffer_size = 268435456;
  std::uint32_t max_vertex_buffers = 8;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 255;
  std::uint32_t max_color_attachments = 4;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
};
// The most conservative (WebGL2-like) set, with the texture sizes taken from `adapter`.
Limits downlevel_limits_with_textures_of(const Limits& adapter);

struct AdapterInfo {
  std::string name;  // the GL renderer string
  Backend backend = Backend::Gl;
  DeviceType device_type = DeviceType::Other;
};

struct Extent3 {
  std::uint32_t width = 0, height = 0;
};
struct Origin {
  std::uint32_t x = 0, y = 0;
};
struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};

// ---- resources ----------------------------------------------------------------------------

struct TextureDesc {
  std::string label;
  std::uint32_t width = 1, height = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t usage = 0;
};

struct Texture {
  TextureDesc desc;
  std::shared_ptr<Context> ctx;  // null for a texture that failed validation
  std::uint32_t name = 0;        // GL texture name
  bool valid() const { return ctx != nullptr; }
  ~Texture();
};

// A view of the whole texture with its own format (the only view kind the renderer uses).
struct TextureView {
  std::shared_ptr<Texture> texture;
};
std::shared_ptr<TextureView> create_view(const std::shared_ptr<Texture>& texture);

enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class AddressMode : std::uint8_t { ClampToEdge, Repeat };
struct SamplerDesc {
  std::string label;
  AddressMode address_u = AddressMode::ClampToEdge, address_v = AddressMode::ClampToEdge,
              address_w = AddressMode::ClampToEdge;
  FilterMode mag = FilterMode::Nearest, min = FilterMode::Nearest, mip = FilterMode::Nearest;
  float lod_min = 0, lod_max = 32;
};
struct Sampler {
  SamplerDesc desc;
  std::shared_ptr<Context> ctx;
  std::uint32_t name = 0;
  ~Sampler();
};

enum class MapStatus : std::uint8_t { Success, Error };
struct Buffer {
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  std::shared_ptr<Context> ctx;
  std::uint32_t name = 0;  // GL buffer (a pixel-pack buffer for map-read buffers)
  std::uintptr_t fence = 0;  // GL sync object of the last copy into a map-read buffer
  std::vector<std::uint8_t> mapped;  // the mapped range while mapped
  std::uint32_t deferred_writes = 0;  // writes into it waiting behind a query resolve
  bool is_mapped = false;
  bool valid() const { return ctx != nullptr; }
  // The mapped bytes; empty when not mapped.
  std::span<const std::uint8_t> mapped_range() const { return mapped; }
  void unmap();
  ~Buffer();
};

enum class BindingKind : std::uint8_t { Texture, Sampler, UniformBuffer };
struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::Texture;
};
struct BindGroupLayout {
  std::vector<BindGroupLayoutEntry> entries;
};
struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::shared_ptr<TextureView> view;
  std::shared_ptr<Sampler> sampler;
  std::shared_ptr<Buffer> buffer;
};
struct BindGroup {
  std::shared_ptr<BindGroupLayout> layout;
  std::vector<BindGroupEntry> entries;
  bool valid = false;
};
struct PipelineLayout {
  std::vector<std::shared_ptr<BindGroupLayout>> groups;
};

// A shader module holds GLSL 330 text with several entry points: each entry is a `main`
// guarded by `#ifdef ENTRY_<name>`, and the stage is announced by `#define VERTEX` or
// `#define FRAGMENT`. The texture of group G is the uniform `sampler2D tex_gG`; the uniform
// buffer at binding B of group G is the block `block_gG_bB`. An overridable constant NAME is
// passed as `#define NAME <value>` ahead of the text.
struct ShaderModule {
  std::string label;
  std::string source;
};

enum class VertexFormat : std::uint8_t { Float32, Float32x2, Float32x4, Unorm8x4 };
struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32;
  std::uint32_t offset = 0;
  std::uint32_t location = 0;
};
struct VertexBufferLayout {
  std::uint32_t stride = 0;
  std::vector<VertexAttribute> attributes;
};
enum class Topology : std::uint8_t { TriangleList, TriangleStrip };
enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha };
struct BlendComponent {
  BlendFactor src = BlendFactor::One, dst = BlendFactor::Zero;
};
struct BlendState {
  BlendComponent color, alpha;
};
namespace ColorWrite {
enum : std::uint32_t { None = 0, All = 0xF };
}
struct ColorTarget {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  std::uint32_t write_mask = ColorWrite::All;
};
enum class CompareFunction : std::uint8_t { Always, LessEqual };
struct DepthState {
  TextureFormat format = TextureFormat::Depth32Float;
  bool write = false;
  CompareFunction compare = CompareFunction::Always;
};
struct RenderPipelineDesc {
  std::string label;
  std::shared_ptr<PipelineLayout> layout;
  std::shared_ptr<ShaderModule> module;
  std::string vertex_entry = "vs", fragment_entry = "fs";
  std::vector<std::pair<std::string, double>> constants;
  std::optional<VertexBufferLayout> vertex_buffer;
  Topology topology = Topology::TriangleList;
  ColorTarget target;
  std::optional<DepthState> depth;
};
struct RenderPipeline {
  RenderPipelineDesc desc;
  std::shared_ptr<Context> ctx;
  std::uint32_t program = 0;
  std::int32_t fill_bias_location = -1;
  bool valid() const { return ctx != nullptr && program != 0; }
  ~RenderPipeline();
};

struct QuerySet {
  std::shared_ptr<Context> ctx;
  std::vector<std::uint32_t> names;  // GL query objects
  ~QuerySet();
};

// ---- commands ---------------------------------------------------------------------------

struct CommandBuffer {
  std::vector<std::function<void(Context&)>> ops;
};

enum class LoadOp : std::uint8_t { Clear, Load };
struct ColorAttachment {
  std::shared_ptr<TextureView> view;
  LoadOp load = LoadOp::Clear;
  Color clear{0, 0, 0, 1};
};
struct DepthAttachment {
  std::shared_ptr<TextureView> view;
  LoadOp load = LoadOp::Clear;
  float clear = 1.0f;
};
struct RenderPassDesc {
  std::string label;
  ColorAttachment color;
  std::optional<DepthAttachment> depth;
};

class CommandEncoder;

// Records into its encoder; `end` closes the pass.
class RenderPassEncoder {
 public:
  void set_pipeline(const std::shared_ptr<RenderPipeline>& p);
  void set_bind_group(std::uint32_t index, const std::shared_ptr<BindGroup>& g);
  void set_vertex_buffer(const std::shared_ptr<Buffer>& b);
  void set_index_buffer(const std::shared_ptr<Buffer>& b);  // 32-bit indices
  void set_viewport(float x, float y, float w, float h, float min_depth, float max_depth);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
  // Sets what the scissor rectangle holds: the colour attachment to `colour` (when given, in
  // its channel order) and the depth attachment (when the pass has one) to `depth`, whatever
  // the pipeline's masks; they hold again for the draws after.
  void clear_scissored(std::optional<std::array<float, 4>> colour, float depth);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0);
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1,
                    std::uint32_t first_index = 0, std::int32_t base_vertex = 0);
  void end();

 private:
  friend class CommandEncoder;
  explicit RenderPassEncoder(CommandEncoder* e) : enc_(e) {}
  CommandEncoder* enc_;
};

class Device;

class CommandEncoder {
 public:
  RenderPassEncoder begin_render_pass(const RenderPassDesc& desc);
  void copy_texture_to_texture(const std::shared_ptr<Texture>& src, Origin src_origin,
                               const std::shared_ptr<Texture>& dst, Origin dst_origin, Extent3 size);
  // Copies a region of `src` into `dst` at `offset`, rows `bytes_per_row` apart (a multiple of 256).
  void copy_texture_to_buffer(const std::shared_ptr<Texture>& src, Origin origin, Extent3 size,
                              const std::shared_ptr<Buffer>& dst, std::uint64_t offset,
                              std::uint32_t bytes_per_row);
  void write_timestamp(const std::shared_ptr<QuerySet>& set, std::uint32_t index);
  // Writes the nanosecond values of queries first..first+count-1 as u64 into `dst`. The
  // submission never waits for the GPU: the values land once the queries have their results,
  // found by a later `poll` (a mapping of `dst`, or of a buffer copied from it, waits for them).
  void resolve_query_set(const std::shared_ptr<QuerySet>& set, std::uint32_t first, std::uint32_t count,
                         const std::shared_ptr<Buffer>& dst, std::uint64_t offset);
  // Copies `size` bytes of `src` at `src_offset` into `dst` at `dst_offset` (offsets and size
  // multiples of 4, `src` a copy source, `dst` a copy destination); queued behind a pending
  // resolve into either buffer.
  void copy_buffer_to_buffer(const std::shared_ptr<Buffer>& src, std::uint64_t src_offset,
                             const std::shared_ptr<Buffer>& dst, std::uint64_t dst_offset, std::uint64_t size);
  CommandBuffer finish();

 private:
  friend class Device;
  friend class RenderPassEncoder;
  explicit CommandEncoder(Device* d) : dev_(d) {}
  void validation_error(std::string message);
  Device* dev_;
  CommandBuffer buf_;
  bool in_pass_ = false;
};

// ---- device, queue, instance, surface ---------------------------------------------------

class Queue {
 public:
  void submit(std::vector<CommandBuffer> buffers);
  void submit(CommandBuffer buffer);
  // Hands what was submitted to the driver at once: a software rasterizer draws it on its own
  // threads while the caller goes on, instead of when the result is first needed.
  void flush();
  void write_buffer(const std::shared_ptr<Buffer>& b, std::uint64_t offset, std::span<const std::uint8_t> data);
  // Writes a width × height region at `origin`; `data` must hold bytes_per_row × (height − 1)
  // + width × 4 bytes, else the write is refused.
  void write_texture(const std::shared_ptr<Texture>& t, Origin origin, Extent3 size,
                     std::span<const std::uint8_t> data, std::uint32_t bytes_per_row);
  float timestamp_period() const { return 1.0f; }  // nanoseconds per tick

 private:
  friend class Adapter;
  friend class Device;
  std::weak_ptr<Device> dev_;
};

struct DeviceDesc {
  bool timestamp_query = false;
  Limits limits;
};

class Device : public std::enable_shared_from_this<Device> {
 public:
  ~Device();
  std::shared_ptr<Texture> create_texture(const TextureDesc& desc);
  std::shared_ptr<Sampler> create_sampler(const SamplerDesc& desc);
  std::shared_ptr<Buffer> create_buffer(std::string label, std::uint64_t size, std::uint32_t usage);
  std::shared_ptr<Buffer> create_buffer_init(std::string label, std::span<const std::uint8_t> data,
                                             std::uint32_t usage);
  std::shared_ptr<ShaderModule> create_shader_module(std::string label, std::string source);
  std::shared_ptr<BindGroupLayout> create_bind_group_layout(std::vector<BindGroupLayoutEntry> entries);
  std::shared_ptr<PipelineLayout> create_pipeline_layout(std::vector<std::shared_ptr<BindGroupLayout>> groups);
  std::shared_ptr<BindGroup> create_bind_group(const std::shared_ptr<BindGroupLayout>& layout,
                                               std::vector<BindGroupEntry> entries);
  std::shared_ptr<RenderPipeline> create_render_pipeline(const RenderPipelineDesc& desc);
  std::shared_ptr<QuerySet> create_query_set(std::uint32_t count);
  CommandEncoder create_command_encoder();

  // Asks for a read mapping of a map-read buffer; the callback runs inside a later `poll`.
  void map_read_async(const std::shared_ptr<Buffer>& b, std::function<void(MapStatus)> callback);
  // Lands the resolves whose queries have their results (and the copies queued behind them),
  // then runs the callbacks of finished mappings; with `wait`, first waits for all pending work.
  void poll(bool wait);
  // Waits for the work submitted so far, then copies a region of a colour texture into `out`
  // on this thread, rows `bytes_per_row` apart, in the texture's channel order: a picture read
  // back every frame makes one copy, not one into a buffer and another out of it.
  MapStatus read_texture_now(const std::shared_ptr<Texture>& t, Origin origin, Extent3 size, std::uint32_t bytes_per_row,
                             std::span<std::uint8_t> out);
  // Test hook: while held, queries count as not yet finished for a `poll` that does not wait.
  void hold_query_results_for_test(bool hold) { hold_queries_ = hold; }

  void set_device_lost_callback(DeviceLostCallback cb);
  void set_uncaptured_error_callback(ErrorCallback cb);
  // Test hook: loses the device as a driver reset would; the lost callback runs once.
  void lose_for_test(LostReason reason = LostReason::Destroyed, std::string message = "device lost by the test hook");
  // Destroys the device on purpose; the lost callback runs once with the reason Destroyed.
  void destroy() { lose_for_test(LostReason::Destroyed, "the device was destroyed"); }
  bool is_lost() const { return lost_; }
  bool has_timestamp_query() const { return timestamp_query_; }
  const Limits& limits() const { return limits_; }
  const AdapterInfo& info() const { return info_; }

  // Layer-internal.
  void report(ErrorKind kind, std::string message);
  Context* context() const { return ctx_.get(); }
  const std::shared_ptr<Context>& shared_context() const { return ctx_; }
  bool activate();  // makes the context current on this thread; false when lost
  void check_reset();
  // A resolve waiting for its queries' results (`set` present) or a buffer copy queued behind
  // one; run in submission order.
  struct DeferredWrite {
    std::shared_ptr<QuerySet> set;
    std::uint32_t first = 0, count = 0;
    std::shared_ptr<Buffer> src;
    std::uint64_t src_offset = 0;
    std::shared_ptr<Buffer> dst;
    std::uint64_t offset = 0, size = 0;
  };
  void defer_write(DeferredWrite write);
  bool has_deferred_writes() const { return !deferred_.empty(); }

 private:
  friend class Adapter;
  Device() = default;
  // Lands deferred writes from the front while their queries are done (all of them with `wait`).
  void land_deferred_writes(bool wait);
  std::vector<DeferredWrite> deferred_;
  bool hold_queries_ = false;
  std::shared_ptr<Context> ctx_;
  Limits limits_;
  AdapterInfo info_;
  bool timestamp_query_ = false;
  bool lost_ = false;
  DeviceLostCallback lost_cb_;
  ErrorCallback error_cb_;
  struct PendingMap {
    std::shared_ptr<Buffer> buffer;
    std::function<void(MapStatus)> callback;
  };
  std::vector<PendingMap> pending_maps_;
};

class Surface;

struct AdapterOptions {
  const Surface* compatible_surface = nullptr;
  bool force_fallback = false;
};

class Adapter {
 public:
  const AdapterInfo& info() const { return info_; }
  const Limits& limits() const { return limits_; }
  bool has_timestamp_query() const { return timestamp_query_; }
  yvex::Result<std::pair<std::shared_ptr<Device>, std::shared_ptr<Queue>>, GpuError> request_device(
      const DeviceDesc& desc);
  ~Adapter();

 private:
  friend class Instance;
  std::shared_ptr<Context> ctx_;  // handed to the device
  AdapterInfo info_;
  Limits limits_;
  bool timestamp_query_ = false;
};

enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync, Fifo, Immediate };
struct SurfaceConfiguration {
  std::uint32_t usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t width = 1, height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
  std::vector<TextureFormat> view_formats;
};
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
};

enum class SurfaceStatus : std::uint8_t { Good, Suboptimal, Timeout, Occluded, Outdated, Lost, Error };
struct SurfaceTexture {
  SurfaceStatus status = SurfaceStatus::Error;
  std::shared_ptr<Texture> texture;
};

class Surface {
 public:
  ~Surface();
  SurfaceCapabilities capabilities(const Adapter& adapter) const;
  void configure(const std::shared_ptr<Device>& device, const SurfaceConfiguration& config);
  SurfaceTexture get_current_texture();
  void present();
  // Test hooks: the next acquisition reports this status once.
  void force_status_for_test(SurfaceStatus s) { forced_ = s; }
  bool configured() const { return device_ != nullptr; }

  // Layer-internal.
  std::uintptr_t egl_surface = 0;
  std::uintptr_t egl_config = 0;

 private:
  friend class Instance;
  std::shared_ptr<Context> display_;  // keeps the display alive
  std::shared_ptr<Device> device_;
  SurfaceConfiguration config_;
  std::shared_ptr<Texture> frame_;
  bool acquired_ = false;
  std::optional<SurfaceStatus> forced_;
};

struct InstanceDesc {
  // The window whose display the instance talks to; null for a headless instance (EGL
  // surfaceless), which makes adapters without a surface only.
  SDL_Window* display_window = nullptr;
};

class Instance {
 public:
  static yvex::Result<std::shared_ptr<Instance>, GpuError> create(const InstanceDesc& desc);
  yvex::Result<std::shared_ptr<Surface>, GpuError> create_surface(SDL_Window* window);
  yvex::Result<std::shared_ptr<Adapter>, GpuError> request_adapter(const AdapterOptions& options);
  bool headless() const { return headless_; }

 private:
  std::shared_ptr<Context> display_;  // a context record that holds only the display
  bool headless_ = true;
};

}  // namespace yvex_render::gpu
