#pragma once
// `HelpText`: the menu's help text. Its look is fixed (dim #B6AEBF, sans family, top-aligned,
// word-wrapped); its lines end at the right edge unless the embedder sets `halign` (the card
// help panel's caption starts them at the left). The embedding component binds its text, `size`
// (the font size) and its geometry. It publishes its measured size in its accessible id "t|w|size|n|w|h".
#include <memory>

#include "yvex_menu/element.hpp"
#include "yvex_menu/menu_shared.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kHelpTextColor = 0xB6AEBF;

class HelpText final : public TextElement {
 public:
  explicit HelpText(ComponentLink link);
  // The one-line width and the height at the element's width, measured on the menu window.
  Property<float> preferred_width, preferred_height;
  const ComponentLink& link() const { return link_; }

 private:
  ComponentLink link_;
};

}  // namespace yvex::menu
