#pragma once
// The presentation-neutral output of one frame: draw commands in the 640×480 logical screen,
// texture jobs applied at a command index, and the persistent table of texture slots.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>
#include <yvex_out/textref.hpp>

namespace yvex_out {

// A reference-counted immutable byte array. A default-constructed buffer is absent, which is
// how an optional buffer (a slot's label) says "none"; an absent buffer reads as empty.
class SharedBytes {
 public:
  SharedBytes() = default;
  static SharedBytes copy_of(std::span<const std::uint8_t> bytes);
  static SharedBytes copy_of(std::string_view text);
  static SharedBytes adopt(std::vector<std::uint8_t> bytes);
  // Shares bytes that another owner (a mounted pack, an archive cache) already holds.
  static SharedBytes share(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    SharedBytes out;
    out.p_ = std::move(bytes);
    return out;
  }
  const std::shared_ptr<const std::vector<std::uint8_t>>& shared() const { return p_; }

  bool present() const { return p_ != nullptr; }
  std::span<const std::uint8_t> span() const;
  const std::uint8_t* data() const { return span().data(); }
  std::size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  long use_count() const { return p_.use_count(); }
  // Byte comparison; an absent buffer equals only an absent one.
  bool operator==(const SharedBytes& other) const;

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> p_;
};

// Handed to the GPU as it stands: no gaps between the fields.
struct DrawVertex {
  float x = 0, y = 0, z = 0, w = 1;  // clip space of the whole screen
  float u = 0, v = 0;
  std::uint32_t colour = 0;      // bytes red, green, blue, alpha
  std::uint32_t fog_colour = 0;  // same byte order; alpha unused
  float fog = 1.0f;              // 1.0 = no fog
  bool operator==(const DrawVertex&) const = default;
};
static_assert(sizeof(DrawVertex) == 36);
static_assert(offsetof(DrawVertex, u) == 16 && offsetof(DrawVertex, colour) == 24 &&
              offsetof(DrawVertex, fog_colour) == 28 && offsetof(DrawVertex, fog) == 32);

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};
struct TexCoord {
  float u = 0, v = 0;
  bool operator==(const TexCoord&) const = default;
};

struct RenderState {
  std::uint32_t fog_mode = 0;  // 1 fog on, 0 off
  float fog_near = 0;
  float fog_far = 0;
  std::uint8_t fog_red = 0, fog_green = 0, fog_blue = 0;
  std::uint8_t spare = 0;
  bool operator==(const RenderState&) const = default;
};
static_assert(sizeof(RenderState) == 16);

// A tagged draw command; the tag is the index of the payload (0..18).
struct DrawCmd {
  struct ColourStrip {  // 0: strip order, white texture
    std::array<DrawVertex, 4> vertices{};
    std::uint16_t flags = 0;  // bit 0 additive, bit 8 depth test less-or-equal
    std::uint8_t depth_write = 0;
    bool operator==(const ColourStrip&) const = default;
  };
  struct TexturedStrip {  // 1
    std::uint32_t slot = 0;
    std::array<DrawVertex, 4> vertices{};
    std::uint16_t flags = 0;
    std::uint8_t depth_write = 0;
    bool operator==(const TexturedStrip&) const = default;
  };
  struct Viewport {  // 2
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Viewport&) const = default;
  };
  struct FillViewport {  // 3
    std::uint32_t colour = 0;
    bool operator==(const FillViewport&) const = default;
  };
  struct TexturedRect {  // 4: perimeter order
    std::uint32_t slot = 0;
    float x = 0, y = 0, width = 0, height = 0;
    float left_u = 0, top_v = 0, right_u = 0, bottom_v = 0;
    std::uint32_t colour = 0;
    std::uint8_t blend = 0;
    bool operator==(const TexturedRect&) const = default;
  };
  struct TexturedQuad {  // 5: corners in perimeter order
    std::uint32_t slot = 0;
    std::array<Vec2, 4> corners{};
    std::array<TexCoord, 4> uvs{};
    std::uint32_t colour = 0;
    std::uint8_t blend = 0;
    bool operator==(const TexturedQuad&) const = default;
  };
  struct TexturedQuadStrip {  // 6: as 5 with the corners in strip order
    std::uint32_t slot = 0;
    std::array<Vec2, 4> corners{};
    std::array<TexCoord, 4> uvs{};
    std::uint32_t colour = 0;
    std::uint8_t blend = 0;
    bool operator==(const TexturedQuadStrip&) const = default;
  };
  struct VertexQuad {  // 7: strip order, depth test from the DepthTest state
    std::array<DrawVertex, 4> vertices{};
    std::uint32_t slot = 0;
    std::uint8_t blend = 0;
    std::uint8_t depth_write = 0;
    bool operator==(const VertexQuad&) const = default;
  };
  struct DepthTest {  // 8
    std::uint8_t depth_test = 0;  // 0 always, 1 less-or-equal
    bool operator==(const DepthTest&) const = default;
  };
  struct Clear {  // 9: depth, and colour when given, within the viewport
    std::optional<std::uint32_t> colour;
    bool operator==(const Clear&) const = default;
  };
  struct ClearDepth {  // 10: the colour is only reported in the draw log
    std::uint32_t colour = 0;
    bool operator==(const ClearDepth&) const = default;
  };
  struct SolidRect {  // 11
    float x = 0, y = 0, width = 0, height = 0;
    std::uint32_t colour = 0;
    bool operator==(const SolidRect&) const = default;
  };
  struct SolidQuad {  // 12: perimeter order
    std::array<Vec2, 4> corners{};
    std::uint32_t colour = 0;
    std::uint8_t blend = 0;
    bool operator==(const SolidQuad&) const = default;
  };
  struct SlotAt {  // 13
    std::uint32_t slot = 0;
    float x = 0, y = 0;
    bool operator==(const SlotAt&) const = default;
  };
  struct SlotRegion {  // 14
    std::uint32_t slot = 0;
    std::uint32_t source_x = 0, source_y = 0, width = 0, height = 0;
    float x = 0, y = 0;
    bool operator==(const SlotRegion&) const = default;
  };
  struct Fan {  // 15: the only command that owns memory
    std::vector<DrawVertex> vertices;
    std::uint8_t blend = 0;
    bool operator==(const Fan&) const = default;
  };
  struct ColourStrip2 {  // 16: drawn exactly as 0
    std::array<DrawVertex, 4> vertices{};
    std::uint16_t flags = 0;
    std::uint8_t depth_write = 0;
    bool operator==(const ColourStrip2&) const = default;
  };
  struct State {  // 17
    RenderState state;
    bool operator==(const State&) const = default;
  };
  struct EndFrame {  // 18
    bool operator==(const EndFrame&) const = default;
  };

  using Payload = std::variant<ColourStrip, TexturedStrip, Viewport, FillViewport, TexturedRect,
                               TexturedQuad, TexturedQuadStrip, VertexQuad, DepthTest, Clear,
                               ClearDepth, SolidRect, SolidQuad, SlotAt, SlotRegion, Fan,
                               ColourStrip2, State, EndFrame>;
  Payload payload{EndFrame{}};

  std::uint32_t tag() const { return static_cast<std::uint32_t>(payload.index()); }
  bool operator==(const DrawCmd&) const = default;
};
static_assert(sizeof(DrawCmd) == 160);
static_assert(std::variant_size_v<DrawCmd::Payload> == 19);

// A texel rectangle of an ANM texture's sprite.
struct TexelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TexelRect&) const = default;
};
using SharedRects = std::shared_ptr<const std::vector<TexelRect>>;

// A texture change applied just before command `at` is drawn.
struct TextureJob {
  struct Pixels {  // 0: RGBA8, rows top to bottom
    SharedBytes pixels;
    std::uint32_t slot = 0, width = 0, height = 0;
    bool operator==(const Pixels&) const = default;
  };
  struct EncodedImage {  // 1: PNG or JPEG file bytes
    SharedBytes bytes;
    std::uint32_t slot = 0, width = 0, height = 0;
    std::uint8_t from_shared = 0;
    bool operator==(const EncodedImage&) const = default;
  };
  struct AnmWithPackImage {  // 2
    SharedBytes pixels;
    SharedRects sprites;
    SharedBytes image;
    std::uint32_t slot = 0, width = 0, height = 0;
    bool operator==(const AnmWithPackImage&) const = default;
  };
  struct ScreenSlot {  // 3
    SharedBytes label;
    std::uint32_t slot = 0;
    bool operator==(const ScreenSlot&) const = default;
  };
  struct FrameCapture {  // 4
    std::uint32_t source_x = 0, source_y = 0, source_width = 0, source_height = 0;
    std::uint32_t dest_x = 0, dest_y = 0, dest_width = 0, dest_height = 0;
    std::uint32_t slot = 0;
    bool operator==(const FrameCapture&) const = default;
  };
  struct Free {  // 5
    std::uint32_t slot = 0;
    bool operator==(const Free&) const = default;
  };
  struct PixelRect {  // 6
    std::vector<std::uint8_t> pixels;
    std::uint32_t slot = 0, x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
  };
  struct SlotCopy {  // 7
    std::uint32_t source_x = 0, source_y = 0, dest_x = 0, dest_y = 0, width = 0, height = 0;
    std::uint32_t source_slot = 0, dest_slot = 0;
    bool operator==(const SlotCopy&) const = default;
  };
  struct Label {  // 8
    SharedBytes label;
    std::uint32_t slot = 0, width = 0, height = 0;
    bool operator==(const Label&) const = default;
  };
  struct Text {  // 9
    GameText text;
    std::uint32_t layout_mode = 0;
    float x_offset = 0;
    std::uint32_t slot = 0;
    std::uint32_t top = 0;           // texels
    std::uint32_t bitmap_width = 0;  // texels
    std::uint32_t line_height = 0;   // texels
    float left = 0, right = 0;       // texels
    std::uint32_t effect_colour = 0;
    std::uint8_t effect = 0;
    std::array<std::uint8_t, 3> text_colour{};  // low byte of the caller's colour first
    bool operator==(const Text&) const = default;
  };

  using Kind = std::variant<Pixels, EncodedImage, AnmWithPackImage, ScreenSlot, FrameCapture, Free,
                            PixelRect, SlotCopy, Label, Text>;

  std::uint64_t at = 0;  // number of commands in the list when the job was queued
  Kind job{Free{}};

  std::uint32_t kind() const { return static_cast<std::uint32_t>(job.index()); }
  bool operator==(const TextureJob&) const = default;
};
static_assert(sizeof(TextureJob) == 104);
static_assert(std::variant_size_v<TextureJob::Kind> == 10);

enum class TextureSlotKind : std::int32_t { Freed = -1, Pixels = 0, Anm = 1, EncodedImage = 2, Screen = 4 };

struct TextureSlot {
  TextureSlotKind kind = TextureSlotKind::Pixels;
  std::int32_t index = 0;  // kind Anm: the texture's number in its ANM file
  SharedBytes name;        // kinds Anm and EncodedImage
  SharedBytes label;       // absent until labelled
  std::uint32_t label_width = 0, label_height = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const TextureSlot&) const = default;
};
static_assert(sizeof(TextureSlot) == 56);

struct CachedSprite {
  std::uint16_t key_a = 0, key_b = 0;
  float width = 0, height = 0;
  bool operator==(const CachedSprite&) const = default;
};

struct DrawList {
  std::vector<DrawCmd> commands;
  std::vector<TextureJob> texture_jobs;
  std::vector<TextureSlot> slots;
  std::vector<std::uint32_t> free_slots;  // stack; the last freed index is reused first
  RenderState last_state;
  std::array<float, 4> last_viewport{0, 0, 640, 480};
  // Caches of the game's draw emission, so that it pushes no unchanged state twice.
  std::uint8_t last_depth_test = 0;
  std::optional<std::uint32_t> cached_texture;
  std::optional<CachedSprite> cached_sprite;
  std::uint8_t last_blend = 0;
  bool suppress = false;  // while set, no command is appended (jobs still are)
};

// The size probe's error.
struct ImageHeaderError {
  enum class Kind : std::uint8_t { Truncated, Format };
  Kind kind = Kind::Format;
  std::string display() const;
  bool operator==(const ImageHeaderError&) const = default;
};

struct ImageSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The pending frame capture that a sprite script sets; kept by the ANM manager.
struct CaptureRequest {
  std::uint8_t pending = 0;  // 1 = requested
  float u = 0, v = 0;        // fractions of the destination slot's width and height
  std::uint32_t slot = 0;
  float width = 0, height = 0;  // of the destination rectangle, in texels
};

// One sprite of a loaded ANM file, as the draw list reads it.
struct AnmSprite {
  float left = 0, top = 0;  // fractions of the texture's width and height
  std::uint32_t texture_slot = 0;
  float width = 0, height = 0;  // texels
};

// What the draw list reads of the ANM manager's 25 file slots; the manager implements it.
class AnmSpriteTables {
 public:
  virtual ~AnmSpriteTables() = default;
  // The sprite table of a loaded slot; nothing for an empty slot or one beyond 24.
  virtual std::optional<std::span<const AnmSprite>> anm_sprites(std::uint32_t anm_slot) const = 0;
};

// The two fields of a running sprite that a text sprite is aimed by.
struct VmSprite {
  std::int16_t anm_slot = 0;
  std::int16_t sprite = 0;
};

// A dialogue line waiting to be rendered; kept by the dialogue runner.
struct DialogueText {
  GameText text;
  std::uint64_t target = 0;  // 0..2: the runner's first three front sprites
  std::uint16_t colour_low = 0;
  std::uint8_t colour_high = 0;
  bool operator==(const DialogueText&) const = default;
};
struct DialogueTexts {
  std::vector<std::optional<DialogueText>> pending;  // an empty entry ends a pass
  std::uint32_t line_height = 0;
  bool operator==(const DialogueTexts&) const = default;
};

// The commands and jobs of one frame, as the renderer takes them.
struct DrawFrame {
  std::vector<DrawCmd> commands;
  std::vector<TextureJob> texture_jobs;
};

DrawList new_draw_list();

// Moves the frame's commands and jobs out, leaving both empty.
DrawFrame take_frame(DrawList& list);
// Hands the drawn frame's vectors back, emptied, so that the list keeps its storage.
void return_frame(DrawList& list, DrawFrame&& frame);

// Appends a command unless `suppress` is set.
void push_cmd(DrawList& list, DrawCmd cmd);
// Appends a job, stamped with the current number of commands.
void queue_job(DrawList& list, TextureJob::Kind job);

std::uint32_t insert_texture_slot(DrawList& list, TextureSlot slot);
void free_texture_slot(DrawList& list, std::uint32_t slot);
// The live slot at an index, or nullptr when it is freed or beyond the table.
const TextureSlot* live_slot(const DrawList& list, std::uint32_t slot);

yvex::Result<ImageSize, ImageHeaderError> probe_image_size(std::span<const std::uint8_t> bytes);
// `shared` (when present) stands in for the bytes; the size is probed from `image`.
yvex::Result<std::uint32_t, yvex::Error> register_image_texture(DrawList& list,
                                                               std::span<const std::uint8_t> name,
                                                               std::span<const std::uint8_t> image,
                                                               SharedBytes shared = {});
std::uint32_t register_pixel_texture(DrawList& list, std::span<const std::uint8_t> name,
                                     std::int32_t index, std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> pixels);

struct PixelSlotRecord {
  TextureSlotKind kind = TextureSlotKind::Pixels;
  std::int32_t index = 0;
  SharedBytes name;
};
std::uint32_t insert_pixel_slot(DrawList& list, std::uint32_t width, std::uint32_t height,
                                PixelSlotRecord record, SharedBytes pixels);
void set_slot_label(DrawList& list, std::uint32_t slot, std::span<const std::uint8_t> label,
                    std::uint32_t width, std::uint32_t height);
std::uint32_t take_screen_slot(DrawList& list);

void push_cmd_viewport(DrawList& list, float x, float y, float width, float height);
void push_cmd_state(DrawList& list, const RenderState& state);
void push_cmd_fill_viewport(DrawList& list, std::uint32_t colour);
void push_cmd_solid_rect(DrawList& list, float x, float y, float width, float height,
                         std::uint32_t colour);
void push_cmd_slot_at(DrawList& list, std::uint32_t slot);
void push_cmd_sub_rect(DrawList& list, std::uint32_t slot, std::uint32_t x, std::uint32_t y);
void push_cmd_vertex_quad(DrawList& list, std::uint32_t slot, std::uint8_t blend,
                          std::uint8_t depth_write, const std::array<DrawVertex, 4>& vertices);

// A copy between two sprites of ANM file slot 10.
void queue_slot_copy(const AnmSpriteTables& anm, DrawList& list, std::uint64_t sprite);
// Turns a pending capture request into a FrameCapture job; one naming a freed slot is dropped.
void queue_frame_capture(CaptureRequest& request, DrawList& list);

// Text sprites answer whether the job was queued; the caller then sets the sprite's visible flag.
bool queue_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text,
                       std::uint32_t text_colour, std::uint32_t effect_colour);
bool queue_vm_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text);
// An ending line into the sprite's texture region from its left edge, in the 0xRRGGBB colour
// (red, green and blue bytes in that order), layout mode 2; false when the sprite is missing.
bool queue_ending_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text,
                              std::uint32_t rgb);
// A GUI line into the texture region of a sprite: from `left` to the sprite's right edge, with
// the line's layout mode and x offset, effect 1; false when the sprite is missing.
bool queue_gui_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text, float left,
                           std::uint32_t layout_mode, float x_offset, const std::array<std::uint8_t, 3>& colour);
// Takes the runner's pending texts (nothing without a runner); `front` holds the sprite numbers
// of the runner's first three front sprites.
void queue_dialogue_text_sprites(DrawList& list, const AnmSpriteTables& anm, DialogueTexts* runner,
                                 const std::array<std::int16_t, 3>& front);

// The names under which the scene and HUD code call three of the operations above.
inline void queue_slot_pixels(DrawList& list, std::uint32_t slot, std::span<const std::uint8_t> label,
                              std::uint32_t width, std::uint32_t height) {
  set_slot_label(list, slot, label, width, height);
}
inline std::uint32_t queue_logo_image(DrawList& list) { return take_screen_slot(list); }
inline void queue_hud_text_sprites(DrawList& list, const AnmSpriteTables& anm, DialogueTexts* runner,
                                   const std::array<std::int16_t, 3>& front) {
  queue_dialogue_text_sprites(list, anm, runner, front);
}

}  // namespace yvex_out
