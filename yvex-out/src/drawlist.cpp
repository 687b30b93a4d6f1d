/*
 * Records drawing as two lists, draw commands and texture jobs, and keeps the table of texture
 * slots that both refer to by number. Each job stores how many commands were queued before it,
 * which fixes its place among them. Registering a texture fills a slot and queues the upload, and
 * freeing one queues a release and recycles the number. Text requests are resolved from sprite to
 * slot first and become jobs with pixel positions. take_frame moves both lists out while the slots
 * stay behind, and return_frame hands the emptied storage back for reuse.
 */
#include <yvex_out/drawlist.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>
#include <yvex/numeric.hpp>

namespace yvex_out {
namespace {

constexpr std::uint8_t kWhiteTexel[4] = {0xff, 0xff, 0xff, 0xff};
constexpr std::string_view kScreenLabel = "yvexlogo.jpg";
// Exclusive bound on sprite table numbers, so 24 is the last one a text request may use.
constexpr std::uint32_t kAnmSlots = 25;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A slot that commands and producers name must be live; anything else is a broken invariant.
const TextureSlot& require_live(const DrawList& list, std::uint32_t slot) {
  const TextureSlot* s = live_slot(list, slot);
  // The next line dereferences s, so this relies on fatal not returning.
  if (s == nullptr) yvex::fatal("freed texture");
  return *s;
}

// Halves round away from zero, so 2.5 becomes 3.
std::uint32_t round_u32(float x) { return yvex::f32_to_u32(std::round(x)); }

// Reads a big-endian value, so 00 00 02 80 gives 640. The caller must have checked that at + 3
// lies inside the span.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 8) | std::uint32_t{b[at + 1]};
}

yvex::Unexpected<ImageHeaderError> probe_fail(ImageHeaderError::Kind kind) {
  return yvex::err(ImageHeaderError{kind});
}

yvex::Result<ImageSize, ImageHeaderError> probe_png(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kIhdr[4] = {'I', 'H', 'D', 'R'};
  // The header needs 24 bytes: 8 of signature, 4 of chunk length, the chunk type at 12, the width
  // at 16 and the height at 20. The size test comes first because the comparison reads up to byte
  // 15. A first chunk of another type is reported as Truncated too.
  if (b.size() < 24 || !std::equal(kIhdr, kIhdr + 4, b.begin() + 12)) {
    return probe_fail(ImageHeaderError::Kind::Truncated);
  }
  return ImageSize{be32(b, 16), be32(b, 20)};
}

// Walks the JPEG markers up to the first frame header. Every step advances p by at least one,
// so the walk ends within n steps.
yvex::Result<ImageSize, ImageHeaderError> probe_jpeg(std::span<const std::uint8_t> b) {
  using K = ImageHeaderError::Kind;
  const std::size_t n = b.size();
  if (n < 3) return probe_fail(K::Truncated);
  // The first two bytes are the start marker, already matched by probe_image_size.
  std::size_t p = 2;
  for (;;) {
    if (p >= n) return probe_fail(K::Truncated);
    if (b[p] != 0xff) return probe_fail(K::Format);
    if (p + 1 >= n) return probe_fail(K::Truncated);
    const std::uint8_t m = b[p + 1];
    // This marker stands alone, with no length field to skip.
    if (m == 0x01) {
      p += 2;
    } else if (m == 0xff) {
      // A marker may be preceded by extra 0xff fill bytes. Moving one byte makes the second 0xff
      // the possible start of the real marker.
      p += 1;
    } else if (m == 0xd9 || m == 0xda) {
      // The image ended or its scan data began before a frame header appeared, so there is no size
      // to find.
      return probe_fail(K::Format);
    } else if (m >= 0xd0 && m <= 0xd7) {
      // Restart markers carry no length field either.
      p += 2;
    } else if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
      // After the marker come a 2-byte length, 1 byte of precision, the height at p + 5 and the
      // width at p + 7, so the fields end at p + 9. The three codes left out above share the range
      // but are not frame headers.
      if (n < p + 9) return probe_fail(K::Truncated);
      return ImageSize{be16(b, p + 7), be16(b, p + 5)};
    } else {
      if (p + 4 > n) return probe_fail(K::Truncated);
      // The stored length counts its own two bytes but not the marker, so a length of 16 moves p
      // by 18. p may land past the end, which the test at the top of the loop catches.
      p += 2 + be16(b, p + 2);
    }
  }
}

// Both pointers are borrowed, from the sprite table and from the draw list, so a hit is used at
// once and not kept across a call that adds slots.
struct SpriteHit {
  const AnmSprite* sprite;
  const TextureSlot* slot;
};

// Finds the sprite a text sprite is aimed at; nothing when the request is to be dropped.
std::optional<SpriteHit> find_text_sprite(const DrawList& list, const AnmSpriteTables& anm,
                                          std::int16_t anm_slot, std::int16_t sprite) {
  // Numbers below 1 fall back to entry 0, so -1 selects the first table or sprite instead of
  // wrapping to a huge index.
  const std::uint32_t a = anm_slot < 1 ? 0u : static_cast<std::uint32_t>(anm_slot);
  const std::uint32_t s = sprite < 1 ? 0u : static_cast<std::uint32_t>(sprite);
  // An unknown table or sprite just drops the request, while a known sprite whose slot was freed
  // is fatal in require_live.
  if (a >= kAnmSlots) return std::nullopt;
  const auto table = anm.anm_sprites(a);
  if (!table || s >= table->size()) return std::nullopt;
  const AnmSprite& spr = (*table)[s];
  return SpriteHit{&spr, &require_live(list, spr.texture_slot)};
}

// The part of a text job that differs between the callers of queue_text_job. left and right are
// pixel positions across the slot's bitmap.
struct TextStyle {
  std::uint32_t line_height;
  float left;
  float right;
  std::uint32_t effect_colour;
  std::uint8_t effect;
  std::array<std::uint8_t, 3> text_colour;
};

void queue_text_job(DrawList& list, const SpriteHit& hit, GameText text, const TextStyle& style) {
  const float h = static_cast<float>(hit.slot->height);
  TextureJob::Text job;
  job.text = std::move(text);
  job.layout_mode = 0;
  job.x_offset = 0.0f;
  job.slot = hit.sprite->texture_slot;
  // The sprite's top is a fraction of the texture height, so 0.5 in a slot 256 high gives row 128.
  job.top = round_u32(h * hit.sprite->top);
  // The bitmap spans the whole slot, not just the sprite's own width.
  job.bitmap_width = hit.slot->width;
  job.line_height = style.line_height;
  job.left = style.left;
  job.right = style.right;
  job.effect_colour = style.effect_colour;
  job.effect = style.effect;
  job.text_colour = style.text_colour;
  queue_job(list, std::move(job));
}

// Takes the lowest byte first and drops the highest, so 0x00112233 gives 33, 22, 11.
std::array<std::uint8_t, 3> colour_bytes(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c >> 16)};
}

// The right edge shared by the item and dialogue styles.
float sprite_right(const SpriteHit& hit) {
  // The sprite's left is a fraction of the slot width but its width is already in pixels: 256 *
  // 0.25 + 64 gives 128.
  return static_cast<float>(hit.slot->width) * hit.sprite->left + hit.sprite->width;
}

}  // namespace

SharedBytes SharedBytes::copy_of(std::span<const std::uint8_t> bytes) {
  return adopt(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
SharedBytes SharedBytes::copy_of(std::string_view text) { return copy_of(bytes_of(text)); }
// Moves the vector into shared, immutable storage without copying the bytes. Both copy_of forms
// end here after making their own copy.
SharedBytes SharedBytes::adopt(std::vector<std::uint8_t> bytes) {
  return share(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}
std::span<const std::uint8_t> SharedBytes::span() const {
  if (!p_) return {};
  return {p_->data(), p_->size()};
}
bool SharedBytes::operator==(const SharedBytes& other) const {
  // An absent value and a present but empty one have equal spans, so presence must be compared
  // before the contents.
  if (present() != other.present()) return false;
  const auto a = span();
  const auto b = other.span();
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::string ImageHeaderError::display() const {
  return kind == Kind::Truncated ? "image header truncated" : "not a png or jpeg image";
}

DrawList new_draw_list() {
  DrawList list;
  // The first insertion into an empty list gets slot 0, so the white pixel must go in before any
  // other texture. Its upload job is already waiting for the first frame taken.
  insert_pixel_slot(list, 1, 1, PixelSlotRecord{}, SharedBytes::copy_of(std::span(kWhiteTexel)));
  return list;
}

// Swapping leaves the list with empty queues and copies no command. Slots, the free list and the
// last state and viewport stay in the list and carry over to the next frame.
DrawFrame take_frame(DrawList& list) {
  DrawFrame frame;
  frame.commands.swap(list.commands);
  frame.texture_jobs.swap(list.texture_jobs);
  return frame;
}

void return_frame(DrawList& list, DrawFrame&& frame) {
  // Clearing destroys the old entries but keeps the capacity, so the swaps below pass back storage
  // and no stale commands.
  frame.commands.clear();
  frame.texture_jobs.clear();
  // Keep whichever storage is larger; anything queued meanwhile stays in the list.
  if (list.commands.empty() && frame.commands.capacity() > list.commands.capacity()) {
    list.commands.swap(frame.commands);
  }
  if (list.texture_jobs.empty() && frame.texture_jobs.capacity() > list.texture_jobs.capacity()) {
    list.texture_jobs.swap(frame.texture_jobs);
  }
}

void push_cmd(DrawList& list, DrawCmd cmd) {
  // Suppression drops draw commands but not texture jobs, so uploads and releases made meanwhile
  // still reach the frame.
  if (list.suppress) return;
  list.commands.push_back(std::move(cmd));
}

void queue_job(DrawList& list, TextureJob::Kind job) {
  // The command count marks the job's place: a job queued after three commands stores 3 and
  // belongs before the fourth.
  list.texture_jobs.push_back(TextureJob{list.commands.size(), std::move(job)});
}

// Reuses the most recently freed number first and grows the table when none is free. The whole
// record is overwritten, so nothing of the former texture remains in it.
std::uint32_t insert_texture_slot(DrawList& list, TextureSlot slot) {
  if (!list.free_slots.empty()) {
    const std::uint32_t index = list.free_slots.back();
    list.free_slots.pop_back();
    list.slots[index] = std::move(slot);
    return index;
  }
  list.slots.push_back(std::move(slot));
  return static_cast<std::uint32_t>(list.slots.size() - 1);
}

void free_texture_slot(DrawList& list, std::uint32_t slot) {
  // Slot 0 holds the white pixel from new_draw_list and is kept for the life of the list.
  if (slot == 0) return;
  // Freeing a slot twice would put its number on the free list twice and hand it to two textures
  // later.
  if (live_slot(list, slot) == nullptr) return;
  TextureSlot& s = list.slots[slot];
  s.kind = TextureSlotKind::Freed;
  // Clearing name and label releases their shared bytes now, not when the slot is next reused.
  s.name = {};
  s.label = {};
  list.free_slots.push_back(slot);
  // The job records the current command count, so commands already queued that use this slot stay
  // ahead of the release, and an upload into the reused number comes after it.
  queue_job(list, TextureJob::Free{slot});
}

// Gives null both for a number outside the table and for a freed slot, so callers need one test.
const TextureSlot* live_slot(const DrawList& list, std::uint32_t slot) {
  if (slot >= list.slots.size()) return nullptr;
  const TextureSlot& s = list.slots[slot];
  return s.kind == TextureSlotKind::Freed ? nullptr : &s;
}

yvex::Result<ImageSize, ImageHeaderError> probe_image_size(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[8] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
  if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) return probe_png(bytes);
  if (bytes.size() < 2 || bytes[0] != 0xff || bytes[1] != 0xd8) {
    return probe_fail(ImageHeaderError::Kind::Format);
  }
  return probe_jpeg(bytes);
}

yvex::Result<std::uint32_t, yvex::Error> register_image_texture(DrawList& list,
                                                               std::span<const std::uint8_t> name,
                                                               std::span<const std::uint8_t> image,
                                                               SharedBytes shared) {
  // The size is read before the list is touched, so a rejected image leaves neither a slot nor a
  // job behind.
  const auto size = probe_image_size(image);
  if (!size.ok()) return yvex::err(yvex::Error::from(size.error()));
  const ImageSize sz = size.value();
  TextureSlot slot;
  slot.kind = TextureSlotKind::EncodedImage;
  slot.name = SharedBytes::copy_of(name);
  slot.width = sz.width;
  slot.height = sz.height;
  const std::uint32_t index = insert_texture_slot(list, std::move(slot));
  // Presence has to be read before shared is moved from. When shared is present its bytes go into
  // the job without a copy, and image serves just for the size probe.
  const bool from_shared = shared.present();
  SharedBytes bytes = from_shared ? std::move(shared) : SharedBytes::copy_of(image);
  queue_job(list, TextureJob::EncodedImage{std::move(bytes), index, sz.width, sz.height,
                                           static_cast<std::uint8_t>(from_shared)});
  // The label is queued after the image job and repeats the name given to the slot, with the
  // probed size.
  set_slot_label(list, index, name, sz.width, sz.height);
  return index;
}

std::uint32_t register_pixel_texture(DrawList& list, std::span<const std::uint8_t> name,
                                     std::int32_t index, std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> pixels) {
  // Name and pixels are both copied, so the caller may reuse its buffers as soon as this returns.
  return insert_pixel_slot(list, width, height,
                           PixelSlotRecord{TextureSlotKind::Anm, index, SharedBytes::copy_of(name)},
                           SharedBytes::copy_of(pixels));
}

// Common path for the white pixel and registered pixel textures: the slot is inserted first
// because the job needs its number.
std::uint32_t insert_pixel_slot(DrawList& list, std::uint32_t width, std::uint32_t height,
                                PixelSlotRecord record, SharedBytes pixels) {
  TextureSlot slot;
  slot.kind = record.kind;
  slot.index = record.index;
  slot.name = std::move(record.name);
  slot.width = width;
  slot.height = height;
  const std::uint32_t index = insert_texture_slot(list, std::move(slot));
  queue_job(list, TextureJob::Pixels{std::move(pixels), index, width, height});
  return index;
}

void set_slot_label(DrawList& list, std::uint32_t slot, std::span<const std::uint8_t> label,
                    std::uint32_t width, std::uint32_t height) {
  SharedBytes bytes = SharedBytes::copy_of(label);
  // The list's own record is updated just for a live slot, while the Label job is queued either
  // way.
  if (live_slot(list, slot) != nullptr) {
    TextureSlot& s = list.slots[slot];
    s.label = bytes;
    s.label_width = width;
    s.label_height = height;
  }
  queue_job(list, TextureJob::Label{std::move(bytes), slot, width, height});
}

std::uint32_t take_screen_slot(DrawList& list) {
  TextureSlot slot;
  slot.kind = TextureSlotKind::Screen;
  slot.width = 640;
  slot.height = 480;
  const std::uint32_t index = insert_texture_slot(list, std::move(slot));
  const SharedBytes label = SharedBytes::copy_of(kScreenLabel);
  // The label is written straight into the slot because the ScreenSlot job below carries it.
  // set_slot_label would queue a separate Label job as well.
  TextureSlot& s = list.slots[index];
  s.label = label;
  s.label_width = 640;
  s.label_height = 480;
  queue_job(list, TextureJob::ScreenSlot{label, index});
  return index;
}

void push_cmd_viewport(DrawList& list, float x, float y, float width, float height) {
  // Remembered even while commands are suppressed, so last_viewport holds the latest request and
  // not necessarily the last one queued.
  list.last_viewport = {x, y, width, height};
  push_cmd(list, DrawCmd{DrawCmd::Viewport{x, y, width, height}});
}

void push_cmd_state(DrawList& list, const RenderState& state) {
  // Recorded under suppression as well, like the viewport.
  list.last_state = state;
  push_cmd(list, DrawCmd{DrawCmd::State{state}});
}

void push_cmd_fill_viewport(DrawList& list, std::uint32_t colour) {
  push_cmd(list, DrawCmd{DrawCmd::FillViewport{colour}});
}

void push_cmd_solid_rect(DrawList& list, float x, float y, float width, float height,
                         std::uint32_t colour) {
  push_cmd(list, DrawCmd{DrawCmd::SolidRect{x, y, width, height, colour}});
}

void push_cmd_slot_at(DrawList& list, std::uint32_t slot) {
  push_cmd(list, DrawCmd{DrawCmd::SlotAt{slot, 0.0f, 0.0f}});
}

void push_cmd_sub_rect(DrawList& list, std::uint32_t slot, std::uint32_t x, std::uint32_t y) {
  push_cmd(list, DrawCmd{DrawCmd::SlotRegion{slot, x, y, 640, 480, 0.0f, 0.0f}});
}

void push_cmd_vertex_quad(DrawList& list, std::uint32_t slot, std::uint8_t blend,
                          std::uint8_t depth_write, const std::array<DrawVertex, 4>& vertices) {
  // This path does not go through push_cmd, so it has to test suppression itself.
  if (list.suppress) return;
  // Built right in the list's new element (the conversion's result initialises it directly),
  // not built and then moved in: the sprite emitters push thousands of these a frame.
  struct InPlace {
    // A reference is enough here, because the object is consumed within the emplace_back statement
    // that creates it.
    const std::array<DrawVertex, 4>& vertices;
    std::uint32_t slot;
    std::uint8_t blend, depth_write;
    operator DrawCmd() const {
      // Braced, not parenthesised aggregate initialisation through the variant: clang 14 has no
      // parenthesised form.
      return DrawCmd{DrawCmd::Payload{std::in_place_type<DrawCmd::VertexQuad>,
                                      DrawCmd::VertexQuad{vertices, slot, blend, depth_write}}};
    }
  };
  list.commands.emplace_back(InPlace{vertices, slot, blend, depth_write});
}

// Queues a copy from the given sprite to the fixed destination sprite, both in the same table. A
// missing table or an index beyond it drops the request, but a freed slot behind either sprite is
// fatal.
void queue_slot_copy(const AnmSpriteTables& anm, DrawList& list, std::uint64_t sprite) {
  constexpr std::uint32_t kCopySlot = 10;
  // Equal to kCopySlot by value but a different thing: that one picks the table, this one the
  // entry within it.
  constexpr std::uint32_t kDestSprite = 10;
  const auto table = anm.anm_sprites(kCopySlot);
  if (!table || table->size() <= kDestSprite || sprite >= table->size()) return;
  const AnmSprite& src = (*table)[sprite];
  const AnmSprite& dst = (*table)[kDestSprite];
  const TextureSlot& from = require_live(list, src.texture_slot);
  const TextureSlot& to = require_live(list, dst.texture_slot);
  TextureJob::SlotCopy copy;
  copy.source_x = round_u32(static_cast<float>(from.width) * src.left);
  copy.source_y = round_u32(static_cast<float>(from.height) * src.top);
  copy.dest_x = round_u32(static_cast<float>(to.width) * dst.left);
  copy.dest_y = round_u32(static_cast<float>(to.height) * dst.top);
  // The smaller extent wins so the copy fits both sprites: 128 into 96 copies 96.
  copy.width = yvex::f32_to_u32(std::min(src.width, dst.width));
  copy.height = yvex::f32_to_u32(std::min(src.height, dst.height));
  copy.source_slot = src.texture_slot;
  copy.dest_slot = dst.texture_slot;
  queue_job(list, copy);
}

void queue_frame_capture(CaptureRequest& request, DrawList& list) {
  if (request.pending == 0) return;
  // Cleared before the slot is checked, so a request with a stale slot is dropped once and not
  // tried again on the next call.
  request.pending = 0;
  // The request keeps a slot number from the frame it was set in; the slot may have been
  // released since (a scene change), so a stale one drops the capture instead of the program.
  const TextureSlot* live = live_slot(list, request.slot);
  if (live == nullptr) {
    YVEX_LOG(Warn, "yvex_out::drawlist", "frame capture into freed texture slot {} dropped", request.slot);
    return;
  }
  const TextureSlot& slot = *live;
  TextureJob::FrameCapture job;
  // The captured area is fixed, covering x 32 to 416 and y 16 to 464.
  job.source_x = 32;
  job.source_y = 16;
  job.source_width = 384;
  job.source_height = 448;
  // u and v are fractions of the destination slot, so 0.5 in a slot 256 wide gives 128. The
  // requested width and height are used unscaled.
  job.dest_x = yvex::f32_to_u32(request.u * static_cast<float>(slot.width));
  job.dest_y = yvex::f32_to_u32(request.v * static_cast<float>(slot.height));
  job.dest_width = yvex::f32_to_u32(request.width);
  job.dest_height = yvex::f32_to_u32(request.height);
  job.slot = request.slot;
  queue_job(list, job);
}

bool queue_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text,
                       std::uint32_t text_colour, std::uint32_t effect_colour) {
  const auto hit = find_text_sprite(list, anm, vm.anm_slot, vm.sprite);
  if (!hit) return false;
  // The left edge is rounded first and the right edge derived from it, which keeps the sprite's
  // width exact: 255 * 0.5 is 127.5, so left is 128 and a width of 64 ends at 192.
  const float left = std::round(static_cast<float>(hit->slot->width) * hit->sprite->left);
  queue_text_job(list, *hit, std::move(text),
                 TextStyle{15, left, left + hit->sprite->width, effect_colour, 3,
                           colour_bytes(text_colour)});
  return true;
}

bool queue_vm_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text) {
  const auto hit = find_text_sprite(list, anm, vm.anm_slot, vm.sprite);
  if (!hit) return false;
  // left is 0 while the right edge still includes the sprite's offset, so the span runs from the
  // bitmap's edge and not from the sprite's.
  queue_text_job(list, *hit, std::move(text),
                 TextStyle{15, 0.0f, sprite_right(*hit), 0, 4, {0xff, 0xff, 0xff}});
  return true;
}

bool queue_ending_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text,
                              std::uint32_t rgb) {
  const auto hit = find_text_sprite(list, anm, vm.anm_slot, vm.sprite);
  if (!hit) return false;
  // Here the high byte comes first, the reverse of colour_bytes: 0xFF8000 gives ff, 80, 00.
  const std::array<std::uint8_t, 3> colour = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                              static_cast<std::uint8_t>(rgb)};
  queue_text_job(list, *hit, std::move(text), TextStyle{15, 0.0f, sprite_right(*hit), 0xFFFFFFFFu, 2, colour});
  return true;
}

bool queue_gui_text_sprite(DrawList& list, const AnmSpriteTables& anm, VmSprite vm, GameText text, float left,
                           std::uint32_t layout_mode, float x_offset, const std::array<std::uint8_t, 3>& colour) {
  const auto hit = find_text_sprite(list, anm, vm.anm_slot, vm.sprite);
  if (!hit) return false;
  queue_text_job(list, *hit, std::move(text), TextStyle{15, left, sprite_right(*hit), 0, 1, colour});
  // queue_text_job sets layout_mode and x_offset to zero, so they are patched afterwards. The last
  // job is certain to be that text, because queue_job appends even when drawing is suppressed.
  TextureJob::Text& job = std::get<TextureJob::Text>(list.texture_jobs.back().job);
  job.layout_mode = layout_mode;
  job.x_offset = x_offset;
  return true;
}

void queue_dialogue_text_sprites(DrawList& list, const AnmSpriteTables& anm, DialogueTexts* runner,
                                 const std::array<std::int16_t, 3>& front) {
  if (runner == nullptr) return;
  // Taking the whole set empties the runner's queue, so a text is handled once and does not come
  // back on a later call, even if it is skipped below.
  auto pending = std::exchange(runner->pending, {});
  for (auto& entry : pending) {
    // The first empty entry ends the set, so entries must be filled from the front without gaps.
    if (!entry) break;
    // front has three elements, so a larger target would index past it.
    if (entry->target > 2) continue;
    const auto hit = find_text_sprite(list, anm, 0, front[entry->target]);
    if (!hit) continue;
    // The colour comes in two parts: colour_low 0x2211 with colour_high 0x33 gives 11, 22, 33.
    const std::array<std::uint8_t, 3> colour = {static_cast<std::uint8_t>(entry->colour_low),
                                                static_cast<std::uint8_t>(entry->colour_low >> 8),
                                                entry->colour_high};
    queue_text_job(list, *hit, std::move(entry->text),
                   TextStyle{runner->line_height, 0.0f, sprite_right(*hit), 0, 0, colour});
  }
}

}  // namespace yvex_out
