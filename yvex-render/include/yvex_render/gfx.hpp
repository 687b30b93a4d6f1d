#pragma once
// The renderer: draws the game's draw list on the 640×480 game target at the render scale,
// mirrors its texture slots on the GPU, fits the picture into the window through the chosen
// filter and colour pass, paints the overlay passes, survives device loss and reads frames back.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>
#include <yvex_out/drawlist.hpp>
#include <yvex_out/drawsink.hpp>
#include <yvex_out/pack.hpp>
#include <yvex_render/gpu.hpp>

namespace yvex_render {

using GameVertex = yvex_out::DrawVertex;
using WindowHandle = std::shared_ptr<SDL_Window>;

// ---- overlays ---------------------------------------------------------------------------------

struct OverlayContext {
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  std::shared_ptr<gpu::TextureView> view;
  std::uint32_t width = 0, height = 0;
  float x = 0, y = 0, picture_width = 0, picture_height = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
};

// A painter the application attaches; it paints over the finished window frame.
class OverlayPass {
 public:
  virtual ~OverlayPass() = default;
  virtual void run(const OverlayContext& ctx, gpu::CommandEncoder& encoder) = 0;
  virtual const std::type_info& as_any() const = 0;
  // Drops the pass's GPU objects, so that the next run makes them on the current device.
  virtual void release() = 0;
};

// ---- pipelines --------------------------------------------------------------------------------

struct GfxPipelines {
  // Eight textured (by `pipeline_index`), two clears, four for opaque texels (by
  // `opaque_pipeline_index`).
  std::vector<std::shared_ptr<gpu::RenderPipeline>> game_pipelines;
  std::vector<std::pair<gpu::TextureFormat, std::shared_ptr<gpu::RenderPipeline>>> downscale_pipelines;
  std::optional<std::pair<std::uint32_t, std::vector<std::shared_ptr<gpu::RenderPipeline>>>> snap_pipelines;
  std::shared_ptr<gpu::Texture> game_target;
  // Whether a game pass has drawn into `game_target`: the first pass clears it to opaque black,
  // later ones draw over the picture before.
  bool game_target_drawn = false;
  // Whether every pixel of `game_target` has alpha 255 after the passes encoded so far: the
  // first pass clears it so, blending keeps alpha 1 over alpha 1, and only a clear quad writes
  // its own alpha. A picture copied from it is then opaque too.
  bool game_target_opaque = false;
  std::shared_ptr<gpu::BindGroupLayout> texture_layout;
  std::shared_ptr<gpu::Sampler> repeat_sampler;
  std::shared_ptr<gpu::BindGroup> target_bind_linear;
  std::shared_ptr<gpu::RenderPipeline> blit_pipeline;
  std::shared_ptr<gpu::BindGroup> target_bind_nearest;
  std::shared_ptr<gpu::RenderPipeline> color_matrix_pipeline;
  std::shared_ptr<gpu::Buffer> color_matrix_uniform;
  std::shared_ptr<gpu::BindGroup> color_matrix_bind;
  std::shared_ptr<gpu::RenderPipeline> quad_pipeline;
  std::shared_ptr<gpu::Sampler> linear_sampler;
  std::shared_ptr<gpu::Sampler> nearest_sampler;
  std::shared_ptr<gpu::PipelineLayout> game_layout;
  std::shared_ptr<gpu::BindGroupLayout> uniform_layout;
};

struct ColorMatrixParams {
  std::array<float, 4> m0{1, 0, 0, 0}, m1{0, 1, 0, 0}, m2{0, 0, 1, 0}, off{0, 0, 0, 0}, p{0, 1, 1, 1};
};
static_assert(sizeof(ColorMatrixParams) == 80);

struct DownscaleParams {
  std::array<float, 4> dst{}, src{}, n{};
};
static_assert(sizeof(DownscaleParams) == 48);

struct Rect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

using DeviceLostFlag = std::shared_ptr<std::atomic<bool>>;

// ---- slots ---------------------------------------------------------------------------------------

struct GpuSlot {
  std::shared_ptr<gpu::Texture> texture;  // null for a freed entry
  std::shared_ptr<gpu::BindGroup> bind_group;
  yvex_out::SharedBytes label;
  std::uint32_t label_a = 0, label_b = 0;
  std::uint32_t width = 0, height = 0;  // logical
  std::uint32_t scale = 1;
  // Every texel's alpha is 255 (known from the pixels it was made from and cleared by any later
  // write into it): any sample of it, filtered or wrapped, has alpha 1.
  bool opaque = false;
  bool live() const { return texture != nullptr; }
};

struct PixelPatch {
  std::vector<std::uint8_t> pixels;
  std::uint32_t scale = 1;
  Rect rect;
};
struct CopyPatch {
  std::uint32_t source_slot = 0;
  std::uint32_t source_x = 0, source_y = 0;
  Rect rect;
};
using SourcePatch = std::variant<PixelPatch, CopyPatch>;

using TextRun = yvex_out::TextureJob::Text;

struct SlotSource {
  std::vector<SourcePatch> patches;
  std::vector<TextRun> text_runs;
  yvex_out::SharedBytes pixels;  // logical size, scale 1
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  std::uint32_t width = 0, height = 0;
  std::uint32_t scale = 1;
};

// ---- frame ------------------------------------------------------------------------------------

using PrimitiveKey = std::array<std::uint8_t, 4>;  // additive, depth test, depth write, clear kind

struct DrawBatch {
  PrimitiveKey key{};
  std::uint32_t slot = 0;
  std::array<float, 4> viewport{};
  std::uint32_t first = 0, end = 0;
};

struct DepthTarget {
  std::uint32_t width = 0, height = 0;
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
};

struct SurfaceBinding {
  std::shared_ptr<gpu::Surface> surface;
  std::optional<gpu::SurfaceConfiguration> config;
  WindowHandle window;
};
void drop_surface_binding(std::optional<SurfaceBinding>& binding);

struct RenderScaleSetting {
  bool automatic = false;
  std::uint32_t scale = 1;
};

struct GameViewport {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const GameViewport&) const = default;
};

using yvex_out::FitMode;
struct DialogueFont;  // owned by the text layer

class Gfx;
// Draws a text run into its slot; the text layer installs it.
using LayoutTextFn = void (*)(Gfx& gfx, const TextRun& run);

class Gfx final : public yvex_out::DrawSink {
 public:
  Gfx() = default;
  Gfx(const Gfx&) = delete;
  Gfx& operator=(const Gfx&) = delete;
  ~Gfx() override;  // releases the owned members in declaration order

  void render_frame(yvex_out::DrawList& list) override;
  void start_capture() override;
  std::vector<yvex_out::DrawLogRecord> render_and_take_captures(yvex_out::DrawList& list) override;
  void set_text_override(std::optional<std::span<const std::uint8_t>> font_path) override;
  const std::type_info& as_any() const override { return typeid(Gfx); }

  // Owned members, in release order.
  std::optional<SurfaceBinding> surface;
  std::unique_ptr<OverlayPass> touch_overlay_pass;
  std::unique_ptr<OverlayPass> port_hud_pass;
  std::unique_ptr<OverlayPass> hitbox_pass;
  std::shared_ptr<gpu::Instance> instance;
  WindowHandle window;
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  gpu::SurfaceConfiguration surface_config;
  GfxPipelines pipelines;
  std::optional<DepthTarget> depth_target;
  std::vector<GpuSlot> slots;
  std::vector<std::optional<SlotSource>> slot_sources;
  DeviceLostFlag device_lost;
  std::vector<GameVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<DrawBatch> batches;
  std::optional<std::vector<yvex_out::DrawLogRecord>> draw_log;
  std::shared_ptr<DialogueFont> dialogue_font;
  // The mounted pack's texts, fonts and fit modes; none: the game's own texts.
  std::shared_ptr<const yvex_out::MountedPack> text_tables;
  std::optional<std::vector<std::uint8_t>> font_path;

  // Plain members.
  RenderScaleSetting render_scale_setting;
  yvex_out::RenderState draw_state;
  float brightness = 1.0f;
  std::uint8_t color_filter = 0;  // 0 off, 1 protan, 2 deutan, 3 tritan, 4 high contrast
  std::uint8_t scale_filter = 0;  // 0 smooth, 1 sharp, 2 nearest
  bool integer_scale = false;
  std::array<std::uint32_t, 4> safe_area{};
  std::array<float, 4> viewport{0, 0, 640, 480};
  std::uint32_t render_scale = 1;
  std::uint32_t generation = 0;
  std::uint32_t white_slot = 0;
  bool headless = true;
  std::uint8_t depth_test = 0;
  // Frames counted by `force_device_loss`; at the frame named by `debug_device_loss` the device
  // is destroyed on purpose, to exercise the recovery.
  std::uint32_t frame_counter = 0;
  std::optional<std::uint32_t> debug_device_loss;
  LayoutTextFn layout_text = nullptr;
};

// ---- 7.101 frame --------------------------------------------------------------------------------
std::unique_ptr<Gfx> new_gfx(std::shared_ptr<gpu::Instance> instance, std::optional<SurfaceBinding> surface,
                             std::shared_ptr<gpu::Device> device, std::shared_ptr<gpu::Queue> queue,
                             gpu::SurfaceConfiguration config);
void run_overlay_passes(Gfx& gfx, gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::TextureView>& view,
                        std::uint32_t width, std::uint32_t height);
std::shared_ptr<gpu::TextureView> create_default_view(const std::shared_ptr<gpu::Texture>& texture);
// Detaches the window (on suspend): the surface binding and the window handle are released;
// the renderer draws nothing to the window until `bind_window_surface`.
void drop_surface_binding(Gfx& gfx);
// Empties the per-frame state after an end of frame.
void reset_frame_state(Gfx& gfx);

// ---- 7.102 encoding -------------------------------------------------------------------------
void draw_command(Gfx& gfx, yvex_out::DrawCmd& cmd);
void push_quad(Gfx& gfx, std::uint32_t slot, PrimitiveKey key, const std::array<GameVertex, 4>& v,
               const std::array<std::uint32_t, 6>& idx);
void push_clear_quad(Gfx& gfx, std::optional<std::uint32_t> colour, std::uint32_t word);
void encode_draw_list(Gfx& gfx, gpu::CommandEncoder& encoder);
// The scissor of a batch viewport in 640×480 units, or nothing when it is empty.
std::optional<Rect> batch_scissor(const std::array<float, 4>& viewport);
std::uint32_t pipeline_index(PrimitiveKey key);
// The pipeline of a batch that draws opaque texels only (`batch_draws_opaque`): no alpha test
// and no blending, which give the same pixels there.
std::uint32_t opaque_pipeline_index(PrimitiveKey key);
// Whether every fragment of the batch has alpha exactly 1: a blended batch (not additive) of an
// opaque slot whose vertices all have alpha 255 and w 1.
bool batch_draws_opaque(const Gfx& gfx, const DrawBatch& batch);
// Whether every pixel has alpha 255 (RGBA bytes).
bool all_texels_opaque(std::span<const std::uint8_t> rgba);
GameVertex screen_vertex(float x, float y, float z, float u, float v, std::uint32_t colour);

// ---- 7.103 slots ------------------------------------------------------------------------------
void apply_texture_commands(Gfx& gfx, yvex_out::TextureJob& job);
void put_slot_texture(Gfx& gfx, std::uint32_t slot, std::uint32_t width, std::uint32_t height,
                      yvex_out::SharedBytes pixels, gpu::TextureFormat format);
GpuSlot create_slot_texture(Gfx& gfx, std::uint32_t width, std::uint32_t height, std::uint32_t scale,
                            std::span<const std::uint8_t> pixels, gpu::TextureFormat format);
void rescale_slot(Gfx& gfx, std::uint32_t slot, std::uint32_t scale);
void copy_slot_region(Gfx& gfx, gpu::CommandEncoder& encoder, std::uint32_t src, std::uint32_t sx, std::uint32_t sy,
                      std::uint32_t dst, std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h);
void write_slot_region(Gfx& gfx, std::uint32_t slot, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                       std::uint32_t height, std::span<const std::uint8_t> pixels, std::uint32_t pixel_scale);
// The clipped, rescaled upload of write_slot_region without recording a patch.
void upload_slot_region(Gfx& gfx, std::uint32_t slot, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height, std::span<const std::uint8_t> pixels, std::uint32_t pixel_scale);
void add_source_patch(std::vector<std::optional<SlotSource>>& sources, std::uint32_t slot, SourcePatch patch);
void trim_text_runs(std::vector<std::optional<SlotSource>>& sources, std::uint32_t slot, Rect rect);
void set_slot_label(std::vector<GpuSlot>& slots, std::uint32_t slot, yvex_out::SharedBytes label,
                    std::uint32_t a, std::uint32_t b);
std::string slot_label(const std::vector<GpuSlot>& slots, std::uint32_t slot);
std::vector<std::uint8_t> resample_rgba(std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                                        std::uint32_t from_scale, std::uint32_t to_scale);

struct DecodedImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA
};
yvex::Result<DecodedImage, yvex::Error> decode_image(std::span<const std::uint8_t> bytes);
// Separable triangle filter whose support widens with the reduction ratio.
std::vector<std::uint8_t> resize_triangle(const DecodedImage& img, std::uint32_t width, std::uint32_t height);

// ---- 7.104 pipelines ------------------------------------------------------------------------
GfxPipelines build_gfx_pipelines(gpu::Device& device, gpu::TextureFormat format);
std::vector<std::shared_ptr<gpu::RenderPipeline>> build_game_pipelines(gpu::Device& device,
                                                                       const std::shared_ptr<gpu::PipelineLayout>& layout,
                                                                       gpu::TextureFormat format, bool snap, std::uint32_t scale);
std::shared_ptr<gpu::RenderPipeline> build_fullscreen_pipeline(gpu::Device& device,
                                                               const std::shared_ptr<gpu::PipelineLayout>& layout,
                                                               gpu::TextureFormat format, std::string_view label,
                                                               std::string_view source);
DeviceLostFlag install_device_callbacks(gpu::Device& device);
void encode_downscale_pass(GfxPipelines& p, gpu::Device& device, gpu::CommandEncoder& encoder,
                           const std::shared_ptr<gpu::BindGroup>& source, const std::shared_ptr<gpu::Texture>& target,
                           Rect src, Rect dst);
// Sub-samples per axis of a downscale from `src` to `dst` (at least 1).
float downscale_samples(Rect src, Rect dst);
std::shared_ptr<gpu::BindGroup> texture_bind_group(Gfx& gfx, const std::shared_ptr<gpu::Texture>& texture,
                                                   const std::shared_ptr<gpu::Sampler>& sampler);
void on_device_lost(const DeviceLostFlag& flag, gpu::LostReason reason, std::string_view message);
void on_gpu_error(const DeviceLostFlag& flag, const gpu::GpuError& error);

// ---- 7.105 post pass ----------------------------------------------------------------------------
GameViewport fit_picture(std::uint32_t width, std::uint32_t height, const std::array<std::uint32_t, 4>& safe_area,
                         bool integer_scale);
GameViewport compute_game_viewport(const Gfx& gfx, std::uint32_t width, std::uint32_t height);
ColorMatrixParams color_filter_params(std::uint8_t filter);
bool needs_color_work(const Gfx& gfx);
// The colour-matrix uniform for a picture fitted to `vp`.
ColorMatrixParams post_pass_params(const Gfx& gfx, const GameViewport& vp);
void encode_post_pass(Gfx& gfx, gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::TextureView>& view,
                      std::uint32_t width, std::uint32_t height);
std::uint32_t effective_render_scale(const Gfx& gfx);

// ---- 7.106 start-up -----------------------------------------------------------------------------
yvex::Result<std::shared_ptr<gpu::Adapter>, yvex::Error> init_gpu_adapter(gpu::Instance& instance,
                                                                          const gpu::Surface* surface);
yvex::Result<std::pair<std::shared_ptr<gpu::Device>, std::shared_ptr<gpu::Queue>>, yvex::Error> init_gpu_device(
    gpu::Adapter& adapter);
// The SDL video driver whose windows the renderer draws on: EGL takes the window's X11 display
// and window, which no other driver's windows have.
inline constexpr const char* kWindowVideoDriver = "x11";
yvex::Result<std::unique_ptr<Gfx>, yvex::Error> create_gfx_for_window(WindowHandle window, bool vsync);
// A Gfx without a window, on a device of its own (one per thread may exist).
yvex::Result<std::unique_ptr<Gfx>, yvex::Error> create_headless_gfx(gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm);
yvex::Result<void, yvex::Error> bind_window_surface(Gfx& gfx, WindowHandle window);
void resize_surface(Gfx& gfx, std::uint32_t width, std::uint32_t height);
// Configures the bound surface again with `surface_config` (after its size or present mode
// changed); without a surface the next bound one takes the configuration.
void configure_surface(Gfx& gfx);
gpu::PresentMode present_mode_for(bool vsync);
gpu::TextureFormat choose_surface_format(const std::vector<gpu::TextureFormat>& formats);

// ---- 7.107 recovery -----------------------------------------------------------------------------
void rebuild_device(Gfx& gfx);
std::optional<gpu::SurfaceTexture> acquire_surface_texture(Gfx& gfx);
bool redraw_last_frame(Gfx& gfx);
// Counts one presented frame; destroys the device when the debug device-loss frame is reached.
void force_device_loss(Gfx& gfx);

// ---- 7.108 read-back ----------------------------------------------------------------------------
struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};
struct PendingSnapshot {
  std::shared_ptr<gpu::Buffer> buffer;
  std::shared_ptr<std::atomic<std::uint8_t>> status;  // 0 pending, 1 mapped, 2 failed
  std::uint32_t width = 0, height = 0, pitch = 0;
  bool bgra = false;
};
std::uint32_t readback_pitch(std::uint32_t width);
RgbaImage read_back_chunked(Gfx& gfx, gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::Texture>& texture);
PendingSnapshot snapshot_frame(Gfx& gfx, std::optional<std::pair<std::uint32_t, std::uint32_t>> size);
// The tightly packed RGBA rows of a mapped snapshot (empty until it is mapped).
RgbaImage snapshot_pixels(const PendingSnapshot& snap);
// Draws the list into the game target without presenting it (its end of frame, with a window,
// presents as usual).
void draw_to_target(Gfx& gfx, yvex_out::DrawList& list);
RgbaImage render_to_target(Gfx& gfx, yvex_out::DrawList& list,
                           std::optional<std::pair<std::uint32_t, std::uint32_t>> size);
RgbaImage render_overlaid_frame(Gfx& gfx);
RgbaImage read_back_now(Gfx& gfx);
// A read-back done every frame (the video export): the overlaid frame's target and the rows
// that packed RGB is made from are kept from one frame to the next.
struct FrameReader {
  std::shared_ptr<gpu::Texture> overlaid;
  std::vector<std::uint8_t> rows;
};
struct FrameSize {
  std::uint32_t width = 0, height = 0;
};
// The game target's picture as packed RGB rows in `rgb` (resized to width × height × 3): the
// bytes of read_back_now's picture without its alpha. With `overlays`, the picture
// render_overlaid_frame draws, the overlay passes over it.
FrameSize read_back_rgb(Gfx& gfx, FrameReader& reader, bool overlays, std::vector<std::uint8_t>& rgb);
// The same picture as read back, for a caller that packs it elsewhere (the video export's
// frame writer): `rows` (resized to pitch × height) holds rows of `pitch` bytes of four-byte
// pixels, RGBA or, with `bgra`, BGRA.
struct FrameRows {
  FrameSize size;
  std::uint32_t pitch = 0;
  bool bgra = false;
};
FrameRows read_back_rows(Gfx& gfx, FrameReader& reader, bool overlays, std::vector<std::uint8_t>& rows);
// Rows of `pitch` bytes of RGBA (or BGRA) pixels into packed RGB rows; `rgb` holds
// width × height × 3 bytes, `bytes` at least the rows.
void rows_to_rgb(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                 bool bgra, std::span<std::uint8_t> rgb);

}  // namespace yvex_render
