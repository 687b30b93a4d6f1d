/*
 * Builds the two headings of the settings screen, one across the top of the panel and one standing
 * at its side, each with a back control and a tab strip. The constructors create the elements and
 * attach bindings; data then flows from the shared settings state, the style and the screen's page
 * metrics into texts, sizes and layout cells. Clicks travel the other way, as calls to back or
 * select_tab on that state. Both headers share the back control and the tab wiring but place them
 * differently. The bindings refer to the shared state and the screen, so both must outlive the
 * headers.
 */
#include "yvex_menu/settings_header.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_menu/settings_screen.hpp"

namespace yvex::menu {

// Each size grows with the scale but has a floor: at scale 2 the heading is max(36, 40) = 40, the
// caption 22, the back label 22 and the device line max(16, 19) = 19.
HeaderFonts header_fonts(float ui_scale) {
  // fmax: a NaN scale falls to the floors.
  HeaderFonts f;
  f.heading = std::fmax(18.0f * ui_scale, 40.0f);
  f.caption = std::fmax(11.0f * ui_scale, 16.0f);
  f.back = std::fmax(11.0f * ui_scale, 17.0f);
  f.device = std::fmax(8.0f * ui_scale, 19.0f);
  return f;
}

float back_gap(float back_font_size) { return static_cast<float>(0.6 * static_cast<double>(sane_length(back_font_size))); }

namespace {

// A text's height as a fixed cell: its lines at its width, neither growing nor shrinking.
LayoutInfo fixed_text_height(const MenuText& t) {
  const float h = sane_length(t.text_height.get());
  return {h, h, h, 0};
}

// The back control's cell across the header: its own constraint with the touch-target minimum,
// preferring at least that.
LayoutInfo back_cell_v(const HeaderBadge& back, const MenuStyle& style) {
  LayoutInfo v = sanitize(back.layout_v.get());
  // The control's own minimum is replaced, not merely raised, and the preferred height is then
  // lifted to it: a minimum of 48 turns a preferred 33 into 48.
  v.min = target_min_height(style.large_metrics.get());
  v.preferred = std::max(v.preferred, v.min);
  return v;
}

// What both headers hand their tab strip from the globals.
void bind_header_tabs(TabStrip& tabs, MenuShared& shared, const SettingsScreen& screen) {
  // The lambdas capture the shared state itself, not these local names, so they stay valid after
  // this function returns for as long as the state and the screen live.
  SettingsScreenState& state = shared.settings;
  const MenuStyle& style = shared.style;
  tabs.tabs.bind([&state] { return state.tabs.get(); });
  tabs.current_tab.bind([&state] { return state.current_tab.get(); });
  // A negative current row puts the selection on the tabs; the strip has focus only then, and only
  // in input mode 0, the mode in which rows mark the current one.
  tabs.keyboard_focus.bind([&state, &style] { return style.input_mode.get() == 0 && state.current_row.get() < 0; });
  tabs.tab_font_size.bind([&screen] { return screen.header_font_size.get(); });
  tabs.tab_clicked.set_handler([&state](std::int32_t i) { state.select_tab(i); });
}

}  // namespace

// ---- the back control ------------------------------------------------------------------------

HeaderBadge::HeaderBadge(ComponentLink link) : link_(std::move(link)) {
  test_name = "header-badge";
  const MenuStyle& style = link_.shared->style;
  enabled.set(true);
  accessible_role.set(kRoleButton);
  accessible_id.set("target|back");
  accessible_label.set("back");
  show_badge.bind([this] { return !glyph.get().empty(); });

  row_ = &add<HBox>();
  row_->test_name = "header-badge-row";
  row_->width.bind([this] { return width.get(); });
  row_->height.bind([this] { return height.get(); });
  row_->spacing.bind([this] { return back_gap(font_size.get()); });
  // An emphasized control, as in the side header, starts at the row's beginning; a plain one is
  // packed at the end.
  row_->align.bind([this] { return emphasized.get() ? Align::Start : Align::End; });

  badge_slot_ = &row_->add<Conditional>([this](Element& inst) {
    auto& b = inst.add<GlyphBadge>(link_);
    b.test_name = "back-badge";
    b.glyph.bind([this] { return HintPiece{glyph.get(), false}; });
    b.size.bind([this] { return sane_length(font_size.get()); });
    // Centres a badge taken as 1.5 font sizes high: height 48 and font 20 give (48 - 30) / 2 = 9.
    // In a lower control the offset stops at 0.
    b.y.bind([this] {
      return std::max(0.0f, (sane_length(height.get()) - 1.5f * sane_length(font_size.get())) * 0.5f);
    });
    inst.layout_h.bind([&b] {
      const float w = b.badge_width.get();
      return LayoutInfo{w, w, w, b.layout_h.get().stretch};
    });
    inst.layout_v.bind([this, &b] {
      const float h = 1.5f * sane_length(font_size.get());
      return LayoutInfo{h, h, kNoMaximum, b.layout_v.get().stretch};
    });
  });
  badge_slot_->condition.bind([this] { return show_badge.get(); });

  text_ = &row_->add<MenuText>(link_);
  text_->test_name = "back-label";
  text_->text.bind([this] { return std::string(kBackPrefix) + label.get(); });
  text_->size.bind([this] { return sane_length(font_size.get()); });
  text_->serif.bind([this] { return emphasized.get(); });
  text_->color.bind([this] { return rgb(emphasized.get() ? kBackEmphasized : kBackPlain); });
  text_->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*text_, 0)); });
  // The minimum is rounded up to a whole pixel while the preferred height stays exact: a text 25.3
  // high gives 26 and 25.3.
  text_->cell_v.bind([this] {
    return std::optional<LayoutInfo>(LayoutInfo{std::ceil(text_->text_height.get()), text_->text_height.get(), kNoMaximum, 0});
  });

  // The height of the line alone, without the touch-target minimum that layout_v adds; the top
  // header needs it to find where the line ends.
  content_height.bind([this] { return sanitize(row_->own_info(true)).preferred; });
  layout_h.bind([this] { return row_->own_info(false); });
  layout_v.bind([this, &style] {
    LayoutInfo v = row_->own_info(true);
    v.min = std::max(v.min, target_min_height(style.large_metrics.get()));
    v.preferred = std::max(v.preferred, 0.0f);
    v.stretch = std::min(v.stretch, 1.0f);
    return v;
  });
}

// ---- the top header --------------------------------------------------------------------------

PanelHeader::PanelHeader(ComponentLink link, SettingsScreen& screen) : Component(std::move(link)) {
  test_name = "panel-header";
  MenuShared& sh = shared();
  SettingsScreenState& state = sh.settings;
  const MenuStyle& style = sh.style;
  const SettingsRowMetrics& m = screen.metrics;
  // The bindings below copy this lambda, since the local is gone once the constructor returns.
  auto fonts = [&style] { return header_fonts(style.ui_scale.get()); };
  heading_size.bind([fonts] { return fonts().heading; });
  caption_size.bind([fonts] { return fonts().caption; });
  // A heading of 40 indents the caption by 46. The heading's floor keeps this positive, as the
  // clamp in the box's padding requires.
  caption_indent.bind([this] { return static_cast<float>(1.15 * static_cast<double>(heading_size.get())); });

  column_ = &add<VBox>();
  column_->test_name = "panel-header-column";
  column_->width.bind([this] { return width.get(); });
  column_->height.bind([this] { return height.get(); });
  column_->spacing.set(kHeaderSpacing);
  column_->padding.bind([&m, &screen] {
    const SettingsLayout& p = m.page.get();
    return Padding{sane_length(p.content_x - p.panel_x), kHeaderTopPadding, screen.right_margin.get(), 0};
  });

  top_row_ = &column_->add<HBox>();
  top_row_->test_name = "header-top-row";
  title_column_ = &top_row_->add<VBox>();
  title_column_->test_name = "header-title-column";
  title_column_->align.set(Align::Start);
  // The caption's box overlaps the heading's line by 2 px; the title stands 4 px above the row.
  title_column_->spacing.set(-2);
  title_column_->padding.set(Padding{0, -4, 0, 0});
  title_column_->cell_h.bind([this] {
    LayoutInfo h = title_column_->own_info(false);
    h.stretch = 0;
    return std::optional<LayoutInfo>(h);
  });
  heading_ = &title_column_->add<MenuText>(child_link());
  heading_->test_name = "header-heading";
  heading_->text.bind([&state] { return state.heading.get(); });
  heading_->size.bind([this] { return heading_size.get(); });
  heading_->color.set(rgb(kHeading));
  heading_->halign.set(HAlign::Right);
  heading_->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*heading_, 0)); });
  heading_->cell_v.bind([this] { return std::optional<LayoutInfo>(fixed_text_height(*heading_)); });
  auto& caption_box = title_column_->add<HBox>();
  caption_box.test_name = "header-caption-box";
  // The back control's line is centred in its height; a caption line wholly below it may run on
  // under the back control instead of being elided at the title column's end.
  caption_room.bind([this, &caption_box] {
    // back_ and caption_ are assigned further down, so the bindings of this box must not be read
    // before the constructor has created them.
    const float column = sane_length(caption_box.width.get());
    // Bottom edge of the centred line: a control 48 high with content 30 has it at (48 + 30) / 2 =
    // 39.
    const float back_line_bottom = (sane_length(back_->height.get()) + back_->content_height.get()) / 2;
    if (caption_box.y.get() < back_->y.get() + back_line_bottom) return column;
    return std::max(column, sane_length(top_row_->width.get()) - title_column_->x.get());
  });
  // The indent gives way before the caption's text does: a narrow room first loses the indent,
  // then elides the caption.
  caption_box.padding.bind([this] {
    // What the text leaves over, limited to the full indent: room 300 and text 270 leave 30, text
    // 320 leaves none.
    const float room = caption_room.get() - caption_->text_width.get();
    return Padding{std::clamp(room, 0.0f, caption_indent.get()), 0, 0, 0};
  });
  caption_box.cell_h.bind([this] {
    const LayoutInfo c = text_cell_h(*caption_, 0);
    // The indent counts in the preferred width but not in the minimum, so the column asks for it
    // and can still be laid out without it.
    return std::optional<LayoutInfo>(LayoutInfo{c.min, c.preferred + caption_indent.get(), kNoMaximum, 0});
  });
  caption_ = &caption_box.add<MenuText>(child_link());
  caption_->test_name = "header-caption";
  caption_->text.bind([&state] { return state.caption.get(); });
  caption_->size.bind([this] { return caption_size.get(); });
  caption_->color.set(rgb(kHeadingCaption));
  caption_->halign.set(HAlign::Right);
  // A narrow panel shrinks the caption down to its elided width, and the drawing shows the "…".
  caption_->overflow.set(Overflow::Elide);
  // Within the title column the caption fills the box, right-aligned; running on under the back
  // control it holds its own width, up to the room, past the box's end.
  caption_->cell_h.bind([this, &caption_box] {
    LayoutInfo c = text_cell_h(*caption_, 0);
    // With no room beyond the column, past cannot exceed inside and the cell stays shrinkable.
    // With room 600, a box of 200, an indent of 46 and a 270 px caption, inside is 154 and past
    // 270, so minimum and preferred both become 270 and the text overruns the box.
    const float inside = sane_length(caption_box.width.get()) - caption_box.padding.get().left;
    const float past = std::min(c.preferred, caption_room.get() - caption_box.padding.get().left);
    if (past > inside) c.min = c.preferred = std::max(c.min, past);
    return std::optional<LayoutInfo>(c);
  });
  caption_->cell_v.bind([this] { return std::optional<LayoutInfo>(fixed_text_height(*caption_)); });

  auto& filler = top_row_->add<Element>();
  filler.test_name = "header-filler";
  // Only the gap as its minimum: in a narrow row the title column and the back control take the
  // width first, but the heading never runs into the back control's key badge.
  filler.layout_h.bind([fonts] { return LayoutInfo{back_gap(fonts().back), 0, kNoMaximum, 1}; });
  // The wrapper takes the row's cell while the control inside sets its own height, so a tall title
  // column does not make the control taller.
  auto& back_box = top_row_->add<Element>();
  back_box.test_name = "header-back-box";
  back_ = &back_box.add<HeaderBadge>(child_link());
  back_->glyph.bind([&state] { return state.back_glyph.get(); });
  back_->label.bind([&state] { return state.paused_title.get(); });
  back_->font_size.bind([fonts] { return fonts().back; });
  back_->clicked.set_handler([&state] { state.back(); });
  back_->width.bind([&back_box] { return back_box.width.get(); });
  // The smallest of row height, preferred and maximum, but at least the touch target: row 90,
  // preferred 30 and a target of 48 give 48.
  back_->height.bind([this, &style] {
    const LayoutInfo v = sanitize(back_->layout_v.get());
    const float row_h = sane_length(top_row_->height.get());
    return std::max(std::min({row_h, v.preferred, v.max}), target_min_height(style.large_metrics.get()));
  });
  back_box.cell_h.bind([this] {
    LayoutInfo h = sanitize(back_->layout_h.get());
    h.stretch = 0;
    return std::optional<LayoutInfo>(h);
  });
  back_box.cell_v.bind([this, &style] { return std::optional<LayoutInfo>(back_cell_v(*back_, style)); });

  tabs_ = &column_->add<TabStrip>(child_link());
  bind_header_tabs(*tabs_, sh, screen);
  tabs_->prev_tab_glyph.bind([&state] { return state.prev_tab_glyph.get(); });
  tabs_->next_tab_glyph.bind([&state] { return state.next_tab_glyph.get(); });
  // Compact or not decides the height, whatever the strip asks for; only its stretch is taken
  // over, up to 1.
  tabs_->cell_v.bind([this] {
    const float t = tabs_->compact.get() ? kCompactTabRowHeight : kTabRowHeight;
    const float stretch = std::min(sanitize(tabs_->layout_v.get()).stretch, 1.0f);
    return std::optional<LayoutInfo>(LayoutInfo{t, t, t, stretch});
  });

  divider_ = &column_->add<RectElement>();
  divider_->test_name = "header-divider";
  divider_->brush.set(solid(argb(kHeaderDivider)));
  divider_->cell_v.set(LayoutInfo{1, 1, 1, 1});

  // Never stretched by the screen's column: the list takes the surplus.
  layout_v.bind([this] {
    LayoutInfo v = column_->own_info(true);
    v.stretch = 0;
    return v;
  });
  layout_h.bind([this] { return column_->own_info(false); });
}

// ---- the side header -------------------------------------------------------------------------

SideHeader::SideHeader(ComponentLink link, SettingsScreen& screen) : Component(std::move(link)) {
  test_name = "side-header";
  MenuShared& sh = shared();
  SettingsScreenState& state = sh.settings;
  const MenuStyle& style = sh.style;
  const SettingsRowMetrics& m = screen.metrics;
  auto screen_height = [&screen] { return sane_length(screen.height.get()); };

  background_ = &add<RectElement>();
  background_->test_name = "side-header-background";
  background_->brush.set(solid(argb(kHeaderBackground)));
  background_->width.bind([&m] { return m.page.get().game_x; });
  background_->height.bind(screen_height);
  edge_ = &background_->add<RectElement>();
  edge_->test_name = "side-header-edge";
  edge_->brush.set(solid(argb(kHeaderEdge)));
  // One pixel inside the background's right border: with game_x 420 the line starts at 419.
  edge_->x.bind([&m] { return m.page.get().game_x - 1; });
  edge_->width.set(1);
  edge_->height.bind(screen_height);

  column_ = &background_->add<VBox>();
  column_->test_name = "side-header-column";
  column_->spacing.set(kHeaderSpacing);
  column_->x.bind([&m] { return m.page.get().left_margin; });
  column_->y.bind([&m] { return m.page.get().top + kSideColumnDrop; });
  column_->width.bind([&m] { return m.page.get().side_width; });
  // The drop is taken off again because y already includes it; the column then ends at the page's
  // bottom.
  column_->height.bind([&m] { return sane_length(m.page.get().bottom - m.page.get().top - kSideColumnDrop); });
  const LayoutInfo full_width{0, 0, kNoMaximum, 1};

  back_ = &column_->add<HeaderBadge>(child_link());
  back_->label.bind([&state] { return state.paused_title.get(); });
  back_->emphasized.set(true);
  // Follows the row font instead of the header_fonts entry the top header uses: rows at 20 give
  // 22.8.
  back_->font_size.bind([&m] { return static_cast<float>(static_cast<double>(m.row_font_size.get()) * 1.14); });
  back_->clicked.set_handler([&state] { state.back(); });
  back_->cell_h.set(full_width);
  // Sets the minimum alone, unlike back_cell_v, which also lifts the preferred height.
  back_->cell_v.bind([this, &style] {
    LayoutInfo v = back_->layout_v.get();
    v.min = target_min_height(style.large_metrics.get());
    return std::optional<LayoutInfo>(v);
  });

  auto& divider = column_->add<RectElement>();
  divider.test_name = "side-header-divider";
  divider.brush.set(solid(argb(kHeaderDivider)));
  divider.cell_h.set(full_width);
  divider.cell_v.set(LayoutInfo{1, 0, 1, 1});

  // The cell clips the strip, so stacked tabs needing more height than the cell has are cut at its
  // edge and do not draw over the device line.
  tabs_cell_ = &column_->add<ClipElement>();
  tabs_cell_->test_name = "side-header-tabs";
  tabs_cell_->cell_h.set(full_width);
  tabs_ = &tabs_cell_->add<TabStrip>(child_link());
  bind_header_tabs(*tabs_, sh, screen);
  tabs_->stacked.set(true);
  tabs_->width.bind([this] { return tabs_cell_->width.get(); });
  tabs_->height.bind([this] { return tabs_cell_->height.get(); });
  // Bound once tabs_ exists, because it reads the strip's layout. The stretch of 1 lets this cell
  // take surplus height, which keeps the device line at the column's bottom.
  tabs_cell_->cell_v.bind([this] {
    LayoutInfo v = sanitize(tabs_->layout_v.get());
    v.stretch = 1;
    return std::optional<LayoutInfo>(v);
  });

  device_ = &column_->add<MenuText>(child_link());
  device_->test_name = "side-header-device-line";
  device_->text.bind([&state] { return state.device_line.get(); });
  device_->serif.set(false);
  device_->outlined.set(false);
  device_->halign.set(HAlign::Right);
  device_->color.set(rgb(kDeviceLine));
  device_->size.bind([&style] { return header_fonts(style.ui_scale.get()).device; });
  device_->cell_h.set(full_width);
  device_->cell_v.bind([this] { return std::optional<LayoutInfo>(fixed_text_height(*device_)); });
}

}  // namespace yvex::menu
