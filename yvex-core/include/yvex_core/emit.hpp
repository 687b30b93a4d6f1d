#pragma once
// Turning sprites and text lines into draw-list commands: the sprite quads of every projection
// mode, tinting, strips, text lines, fades; and the emit dispatch of the draw tasks.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "yvex/fatal.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {

struct AnmManager;
struct SpriteRect;
struct World;
struct TaskKind;

// The play field within the 640 × 480 screen.
inline constexpr float kPlayFieldX = 32, kPlayFieldY = 16, kPlayFieldW = 384, kPlayFieldH = 448;

// The time-stop tint of bullets and enemies.
inline constexpr std::uint32_t kTimeStopTint = 0xFFF01010;

// One line of queued text. Colour bytes in memory: red, green, blue, alpha (red in the low byte).
struct ScreenText {
  std::string text;  // UTF-8
  float x = 0, y = 0;  // top-left of the first glyph, pixels
  std::uint32_t colour = 0xFFFFFFFF;
  float scale_x = 1, scale_y = 1;
  float advance = 0;  // pixels per character before scaling
  std::uint8_t layer = 0;
  std::uint8_t font = 0;  // 0 regular glyphs in the colour, 1 alternate glyphs in opaque white
  std::uint8_t play_field = 0;  // 1: clipped to the play field
  bool operator==(const ScreenText&) const = default;
};

// One point of a textured strip; the low byte of `alpha` counts.
struct StripPoint {
  float x = 0, y = 0, u = 0, v = 0;
  std::uint32_t alpha = 0;
  bool operator==(const StripPoint&) const = default;
};

// c' = min(255, (c × m) >> 7) per channel of two 0xAARRGGBB words.
std::uint32_t modulate_colour(std::uint32_t colour, std::uint32_t modulation);
// A 0xAARRGGBB word as vertex colour bytes red, green, blue, alpha.
std::uint32_t vertex_colour(std::uint32_t argb);

// The camera of projection modes 4 and 5 without the stage camera: looking at the viewport
// (w × h) so that a point (x, y, 0) lands on (viewport x + x, viewport y + y). Answers view × projection.
Mat4 default_camera(float viewport_width, float viewport_height);
struct ProjectedPoint {
  float x = 0, y = 0, depth = 0;
};
// A point through a view × projection matrix onto the list's current viewport.
ProjectedPoint project_point(const Mat4& view_projection, const std::array<float, 4>& viewport, Vec3f p);

// One sprite VM as one quad (or nothing). Callers pass the manager's `draw_offset`.
void emit_anm_vm(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm, std::uint32_t mode, float z,
                 Vec2f draw_offset);
// The same with the VM standing at `pos` instead of its own position (no copy of the VM).
void emit_anm_vm_at(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm, Vec3f pos, std::uint32_t mode,
                    float z, Vec2f draw_offset);
// The shared back end of the sprite quads: corners top-left, top-right, bottom-left, bottom-right.
void build_quad_vertices(std::uint32_t modulation, std::uint8_t modulation_on, yvex_out::DrawList& list,
                         const AnmVm& vm, const SpriteRect& sprite, const std::array<Vec2f, 4>& corners,
                         const std::array<float, 4>& depths, bool snap, Vec2f draw_offset);
// A copy of the VM at (x, y, 0), mode 0, with the manager's draw offset.
void emit_vm_at(const World& world, yvex_out::DrawList& list, const AnmVm& vm, float x, float y);
void emit_vm_at(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm, float x, float y);
// With `tint_on` exactly 1, a copy whose colour set 2 is the VM's colour in use modulated by `tint`.
void emit_vm_tinted(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm, std::uint32_t mode, float z,
                    std::uint32_t tint_on, std::uint32_t tint);
// A ribbon of quads from consecutive pairs of points with the VM's sprite.
void emit_vm_strip(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm,
                   std::span<const StripPoint> points);
// One sprite of ANM slot 10 unscaled with its top-left at (x, y).
void emit_sprite_rect(const AnmManager& anm, yvex_out::DrawList& list, std::int64_t sprite, float x, float y,
                      float z);
// Text lines with the glyphs of ANM slot 1.
void emit_screen_texts(const AnmManager& anm, yvex_out::DrawList& list, std::span<const ScreenText> texts);
// White of the given alpha over the play field.
void emit_fade_rect(yvex_out::DrawList& list, std::uint32_t alpha);
// An untextured quad between two screen points, its top corners in one 0xAARRGGBB colour and
// its bottom corners in another.
void emit_gradient_quad(yvex_out::DrawList& list, float x0, float y0, float x1, float y1, std::uint32_t top,
                        std::uint32_t bottom, float z);
// Sets the current viewport and pushes its command.
void set_viewport(yvex_out::DrawList& list, float x, float y, float w, float h);

// A filled pie of a disc as one fan: the rim starts straight up and turns clockwise through
// `fraction` of a full turn.
void emit_circle(yvex_out::DrawList& list, float cx, float cy, float radius, float z, std::uint32_t colour,
                 float fraction);

// Four fractions (1.0 = 100 %) drawn as percentages out of the digit sprites of the scratch VM's slot.
struct PercentageSet {
  AnmVm digits;  // scratch VM: its slot holds sprites 136..148
  std::array<float, 4> values{};
};
struct NumberPlacement {
  std::uint64_t index = 0;  // 0..3; beyond is a broken invariant
  float x = 0, y = 0;       // centre line of the number, top of its large digits
  std::uint32_t colour = 0xFFFFFFFF;
};
// One character of a drawn percentage: 0..9 digits, 10 percent sign, 11 decimal point, 12 minus.
struct NumberGlyph {
  std::int32_t glyph = 0;
  float advance = 0;
  bool small = false;
  bool operator==(const NumberGlyph&) const = default;
};
inline constexpr std::int32_t kGlyphPercent = 10, kGlyphPoint = 11, kGlyphMinus = 12;
inline constexpr std::int64_t kFirstDigitSprite = 136;
// The characters of a fraction as a percentage with two decimals; 100 % and above show 100.00%.
std::vector<NumberGlyph> percentage_glyphs(float fraction);
// The same of a value in hundredths of a percent; without `flat_above_100` the decimals stay
// above 100 % (the gauge's numbers).
std::vector<NumberGlyph> hundredths_glyphs(std::int32_t value, bool flat_above_100);
void emit_number(const AnmManager& anm, PercentageSet& set, yvex_out::DrawList& list, const NumberPlacement& at);

// The VM of each of the first n records whose active word is non-zero, mode 2, depth 0; n beyond
// the records is a broken invariant.
template <class R, class A>
void emit_flagged_vms(std::span<const R> records, AnmVm R::*vm, A R::*active, const AnmManager& anm,
                      yvex_out::DrawList& list, std::size_t n);

// The emit dispatch: one draw-task entry's commands into the lent list.
void emit_task(const World& world, TaskKind kind, std::uint8_t value, yvex_out::DrawList& list);
// The GUI's portraits, cut-in, line box, name plate and counters (task kind 11).
void emit_gui(const World& world, yvex_out::DrawList& list);
// The ANM viewer's sprites (task kind 3).
void emit_anm_debug(const World& world, yvex_out::DrawList& list);

// ---- template definitions ----

void emit_anm_vm_default(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm, std::uint32_t mode,
                         float z);

template <class R, class A>
void emit_flagged_vms(std::span<const R> records, AnmVm R::*vm, A R::*active, const AnmManager& anm,
                      yvex_out::DrawList& list, std::size_t n) {
  if (n > records.size()) yvex::fatal("emit_flagged_vms: index out of range");
  for (std::size_t i = 0; i < n; ++i) {
    if (records[i].*active != 0) emit_anm_vm_default(anm, list, records[i].*vm, 2, 0.0f);
  }
}

}  // namespace yvex_core
