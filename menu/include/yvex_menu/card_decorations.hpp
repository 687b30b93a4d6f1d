#pragma once
// The card screen's four decorations, drawn above its backdrop and below everything else:
// `FieldShade` (the overlay layout's shade over the play field), `PanelShadow` (a soft round
// shadow behind the overlay panel: #5A000000 flat up to 45 % of the centre-to-corner radius,
// transparent at the corners), and the two side fills of the side and wide layouts, each an
// opaque band with a bright line next to the game view and a darker one 3 px further away.
// They take no input and put no constraint on layout.
#include <cstdint>

#include "yvex_menu/element.hpp"

namespace yvex::menu {

class CardScreen;

void build_field_shade(CardScreen& screen, Element& instance);
void build_panel_shadow(CardScreen& screen, Element& instance);
void build_right_side_fill(CardScreen& screen, Element& instance);
void build_left_side_fill(CardScreen& screen, Element& instance);

inline constexpr std::uint32_t kFieldShadeColor = 0xB8060103;
inline constexpr std::uint32_t kPanelShadowInner = 0x5A000000, kPanelShadowOuter = 0x00000000;
inline constexpr std::uint32_t kSideFillColor = 0x170C0D, kSideInnerLine = 0x5A4038, kSideOuterLine = 0x33221F;

}  // namespace yvex::menu
