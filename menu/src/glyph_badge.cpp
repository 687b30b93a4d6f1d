/*
 * Draws a key or button glyph either as text or as a pair of line arrows inside a frame sized from
 * the font size. The badge's size, colours and text follow the glyph property, and the arrows flag
 * blanks the text while a conditional slot builds the arrow pair. The arrows read their geometry
 * and directions back from the badge, so both stay in step when the glyph changes.
 */
#include "yvex_menu/glyph_badge.hpp"

#include <algorithm>
#include <cmath>

namespace yvex::menu {

namespace {

constexpr float kArrowSide = 0.85f;

}  // namespace

// Directions 0, 1 and 2 point left, right and up; any other value points down. The shapes share a
// box about 10 units wide and high.
const char* line_arrow_path(std::int32_t direction) {
  switch (direction) {
    case 0: return "M10 5 L1 5 M4.5 1.5 L1 5 L4.5 8.5";
    case 1: return "M0 5 L9 5 M5.5 1.5 L9 5 L5.5 8.5";
    case 2: return "M5 10 L5 1 M1.5 4.5 L5 1 L8.5 4.5";
    default: return "M5 0 L5 9 M1.5 5.5 L5 9 L8.5 5.5";
  }
}

bool glyph_shows_arrows(const std::string& text) { return text == "\xE2\x86\x91\xE2\x86\x93" || text == "\xE2\x86\x90\xE2\x86\x92"; }

LineArrow::LineArrow() {
  stroked.set(true);
  tint.set(argb(0));
  commands.bind([this] { return std::string(line_arrow_path(direction.get())); });
  color.bind([this] { return tint.get(); });
}

// The bindings keep a reference to the badge, so the pair must not outlive it. GlyphBadge ensures
// this by building the pair inside its own slot.
GlyphArrows::GlyphArrows(const GlyphBadge& badge) {
  spacing.set(2);
  align.set(Align::Center);
  width.bind([&badge] { return badge.badge_width.get(); });
  height.bind([&badge] { return badge.badge_height.get(); });
  auto side = [&badge] { return kArrowSide * sane_length(badge.size.get()); };
  // Each cell receives one direction for either glyph text, so the pair switches between 2 with 3
  // and 0 with 1 without being rebuilt.
  auto cell = [this, &badge, side](std::int32_t up_direction, std::int32_t side_direction) {
    auto& c = add<Element>();
    c.layout_h.bind([side] { return LayoutInfo{side(), side(), side(), 0}; });
    c.layout_v.bind([side] { return LayoutInfo{side(), side(), kNoMaximum, 0}; });
    auto& a = c.add<LineArrow>();
    a.tint.set(rgb(kBadgeFill));
    a.width.bind(side);
    a.height.bind(side);
    // Centres the arrow vertically: at size 20 the badge is 30 high and the arrow 17, so y is 6.5.
    a.y.bind([&badge, side] { return std::max(badge.badge_height.get() - side(), 0.0f) * 0.5f; });
    a.direction.bind([&badge, up_direction, side_direction] {
      return badge.glyph.get().text == "\xE2\x86\x91\xE2\x86\x93" ? up_direction : side_direction;
    });
    return &a;
  };
  first_ = cell(2, 0);
  second_ = cell(3, 1);
}

GlyphBadge::GlyphBadge(ComponentLink link) : link_(std::move(link)) {
  arrows.bind([this] { return glyph_shows_arrows(glyph.get().text); });
  badge_height.bind([this] { return 1.5f * sane_length(size.get()); });
  brush.bind([this] { return solid(glyph.get().badge ? rgb(kBadgeFill) : argb(0)); });
  border_color.set(rgb(kBadgeBorder));
  border_width.bind([this] { return glyph.get().badge ? 0.0f : 1.0f; });
  // In badge form the radius is half the 1.5 × size square, which makes it a circle.
  radius.bind([this] { return glyph.get().badge ? 0.75f * sane_length(size.get()) : 3.0f; });
  text_ = &add<MenuText>(link_);
  text_->test_name = "glyph-text";
  text_->serif.set(false);
  text_->outlined.set(false);
  text_->text.bind([this] { return arrows.get() ? std::string() : glyph.get().text; });
  text_->size.bind([this] { return sane_length(size.get()); });
  text_->color.bind([this] { return rgb(glyph.get().badge ? kBadgeLetter : kBadgeFill); });
  text_width.bind([this] { return std::max(text_->text_width.get(), std::ceil(finite_or_zero(text_->minimum_width.get()))); });
  text_height.bind([this] { return std::max(text_->text_height.get(), text_->own_info(true).min); });
  badge_width.bind([this] {
    // At size 20 a badge is 30 wide and arrows take 44. Plain text 10 wide stays at the floor of
    // 30, while text 20 wide needs 16 + 20 = 36.
    float s = sane_length(size.get());
    if (glyph.get().badge) return 1.5f * s;
    return std::max(1.5f * s, arrows.get() ? 2.2f * s : 0.8f * s + text_width.get());
  });
  width.bind([this] { return badge_width.get(); });
  height.bind([this] { return badge_height.get(); });
  text_->width.bind([this] { return text_width.get(); });
  text_->height.bind([this] { return text_height.get(); });
  text_->x.bind([this] { return (badge_width.get() - text_width.get()) * 0.5f; });
  text_->y.bind([this] { return (1.5f * sane_length(size.get()) - text_height.get()) * 0.5f; });
  layout_h.bind([this] {
    // The layout info follows the text rather than the drawn frame, so a parent that needs the
    // frame's width must use badge_width, as HintItem does.
    return LayoutInfo{text_->minimum_width.get(), text_->text_width.get(), kNoMaximum, 1};
  });
  layout_v.bind([this] { return LayoutInfo{text_->own_info(true).min, text_->text_height.get(), kNoMaximum, 1}; });
  arrows_slot_ = &add<Conditional>([this](Element& inst) { inst.add<GlyphArrows>(*this); });
  arrows_slot_->condition.bind([this] { return arrows.get(); });
}

// Null while the glyph is shown as text.
GlyphArrows* GlyphBadge::arrow_pair() const {
  Element* inst = arrows_slot_->instance();
  if (inst == nullptr || inst->children().empty()) return nullptr;
  return static_cast<GlyphArrows*>(inst->children().front().get());
}

}  // namespace yvex::menu
