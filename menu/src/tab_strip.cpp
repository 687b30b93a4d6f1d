/*
 * Lays out tabs either as a stacked list or as one row with an optional glyph badge at each end,
 * and sizes the labels to fit. Probe labels inside a clip element are measured on one line, and
 * tab_fit compares their width with the strip to get the width left for tabs and a shrink ratio.
 * The row form reads these, with the compact flag, for its fonts, gaps and cells. In compact mode
 * the buttons' widest words feed compact_tab_widths, whose shares go back to the cells. Selection,
 * focus and clicks all go through the strip by tab index.
 */
#include "yvex_menu/tab_strip.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_menu/shared_pieces.hpp"
#include "yvex_menu/value_label.hpp"

namespace yvex::menu {

// ---- pure rules ------------------------------------------------------------------------------

float target_min_height(bool large_metrics) { return large_metrics ? 120.0f : 48.0f; }

// Finds how far the row must shrink, from the width its labels need at full size. The ratio never
// exceeds 1, so short rows are not enlarged: a strip of 600 without badges gives 0.75 for a probe
// row of 800 and 1 for one of 500.
TabFit tab_fit(float strip_width, float tab_font_size, bool has_prev_glyph, float probe_row_width, bool stacked,
               float ui_scale) {
  TabFit f;
  const double w = finite_or_zero(strip_width), s = finite_or_zero(tab_font_size);
  // The badges' room grows with the font size. On a very narrow strip the rest can be negative,
  // and the ratio below then is too.
  f.tabs_width = static_cast<float>(has_prev_glyph ? w - kTabBadgeRoom * s : w);
  // A row measured at 0 (no labels) or a width at or below 0 keeps the ratio finite.
  const double need = std::max(static_cast<double>(sane_length(probe_row_width)), 1.0);
  f.fit_ratio = static_cast<float>(std::min(1.0, static_cast<double>(f.tabs_width) / need));
  f.compact = tab_strip_cramped(stacked, finite_or_zero(ui_scale), f.fit_ratio, static_cast<float>(s));
  return f;
}

// Compact rows ignore the asked size and use 13 times the scale, so scale 2 gives 26. Other rows
// scale the asked size by the ratio: 40 at 0.75 gives 30.
float row_tab_font_size(bool compact, float tab_font_size, float fit_ratio, float ui_scale) {
  if (compact) return static_cast<float>(std::max(0.0, 13.0 * static_cast<double>(finite_or_zero(ui_scale))));
  return static_cast<float>(static_cast<double>(finite_or_zero(tab_font_size)) * static_cast<double>(finite_or_zero(fit_ratio)));
}

// The equal share of each tab once the n - 1 gaps between them are taken off. No tabs gives 0
// instead of a division by zero.
float compact_tab_width(float tabs_width, int tabs) {
  if (tabs <= 0) return 0;
  const double n = tabs;
  return sane_length(static_cast<float>((static_cast<double>(finite_or_zero(tabs_width)) - kCompactTabGap * (n - 1)) / n));
}

// Shares the row so that, where possible, each tab is at least as wide as its widest word. With
// room 300 and words of 150, 60 and 30, the equal share is 100; the first tab takes 150, and the
// other two split the remaining 150 as 75 each. The result has one width for each word, in the
// same order.
std::vector<float> compact_tab_widths(float tabs_width, const std::vector<float>& words) {
  const std::size_t n = words.size();
  if (n == 0) return {};
  const float equal = compact_tab_width(tabs_width, static_cast<int>(n));
  // The gaps are already out of this figure because it is built from the equal share.
  const double room = static_cast<double>(equal) * static_cast<double>(n);
  std::vector<double> need(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    need[i] = sane_length(words[i]);
    total += need[i];
  }
  std::vector<float> out(n, equal);
  // Without any word width the equal shares stand; this also avoids 0 / 0 below when the room is 0
  // too.
  if (total <= 0) return out;
  // The words do not all fit, so every tab gives way in proportion: room 300 with words of 200,
  // 150 and 50 gives 150, 112.5 and 37.5.
  if (total >= room) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(need[i] * room / total);
    return out;
  }
  // Tabs whose word is wider than the share of the tabs not yet fixed take their word; the share
  // of the rest only shrinks as tabs are fixed, so this ends within n rounds.
  std::vector<bool> fixed(n, false);
  double share = equal;
  for (bool changed = true; changed;) {
    changed = false;
    // What is left is counted afresh in each round from the tabs fixed so far, so no tab is
    // subtracted twice.
    double rest = room;
    std::size_t open = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (fixed[i]) rest -= need[i];
      else ++open;
    }
    // The words total less than the room, so they cannot all exceed the share; this keeps the
    // division below defined should rounding ever say otherwise.
    if (open == 0) break;
    share = rest / static_cast<double>(open);
    for (std::size_t i = 0; i < n; ++i) {
      if (!fixed[i] && need[i] > share) {
        fixed[i] = true;
        changed = true;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(fixed[i] ? need[i] : share);
  return out;
}

// Shrinks a wrapping label until its widest word fits the width, but to no less than three
// quarters of its size. Size 20 with a word of 100 in a width of 90 gives a factor of 0.895 and so
// 17.9; in a width of 60 the factor would be 0.595, so the limit applies and gives 15.
float fitted_label_size(float size, bool wrap, float widest_word, float width) {
  size = sane_length(size);
  widest_word = sane_length(widest_word);
  width = sane_length(width);
  if (!wrap || widest_word <= width) return size;
  // Half a pixel of slack: the scaled advances round on their own and must not push the word
  // back over the edge, where it would break between its letters.
  const double fit = std::max(0.0, (static_cast<double>(width) - 0.5) / static_cast<double>(widest_word));
  // A label shrunk further is no longer legible: a word broken between its letters still is.
  constexpr double kLeastLabelScale = 0.75;
  return static_cast<float>(static_cast<double>(size) * std::max(fit, kLeastLabelScale));
}

namespace {

// A tab's cell along the list: its own vertical constraint with the touch-target minimum in place
// of whatever minimum it reports.
LayoutInfo tab_cell_v(const TabButton& b, const MenuStyle& style) {
  LayoutInfo v = b.layout_v.get();
  // A label on several lines can report a larger minimum than this; replacing it lets the layout
  // squeeze such a tab down to the touch target.
  v.min = target_min_height(style.large_metrics.get());
  return v;
}

// The cast relies on add_tab_button putting the TabButton first in each instance, so a row builder
// must not add another element before it. Instances without children are skipped, so the result
// can be shorter than the model.
std::vector<TabButton*> tab_buttons_of(const Repeater<std::string>& tabs) {
  std::vector<TabButton*> out;
  for (const auto& inst : tabs.children()) {
    if (!inst->children().empty()) out.push_back(static_cast<TabButton*>(inst->children().front().get()));
  }
  return out;
}

// What every form gives each of its tabs: label, selection, focus and the click.
TabButton& add_tab_button(RowInstance<std::string>& inst, const ComponentLink& link, TabStrip& strip) {
  // The bindings read the index from the instance when they run instead of keeping a copy, so a
  // tab whose index changes still reports the right one.
  auto& b = inst.add<TabButton>(link);
  b.label.bind([&inst] { return inst.data.get(); });
  b.selected.bind([&inst, &strip] { return strip.is_selected(inst.index.get()); });
  b.focused.bind([&inst, &strip] { return strip.is_focused(inst.index.get()); });
  b.height.bind([&inst] { return inst.height.get(); });
  b.clicked.set_handler([&inst, &strip] { strip.tab_clicked(inst.index.get()); });
  return b;
}

}  // namespace

// ---- the tab button --------------------------------------------------------------------------

TabButton::TabButton(ComponentLink link) : link_(std::move(link)) {
  test_name = "tab-button";
  const MenuStyle& style = link_.shared->style;
  enabled.set(true);
  accessible_role.set(kRoleButton);
  accessible_label.bind([this] { return "tab|" + label.get(); });
  accessible_id.bind([this] { return "target|tab|" + label.get(); });

  frame_slot_ = &add<Conditional>([this](Element& inst) {
    auto& f = inst.add<FocusFrame>(link_);
    f.test_name = "tab-frame";
    // The frame exists only while the tab is focused, so its own flag can be constant.
    f.focused.set(true);
    // The frame reaches 12 past the tab on both sides, hence the 24 below: a tab 100 wide gets a
    // frame from -12 to 112.
    f.x.set(-12);
    f.width.bind([this] { return sane_length(width.get()) + 24; });
    f.height.bind([this] { return sane_length(height.get()); });
  });
  frame_slot_->condition.bind([this] { return focused.get(); });

  text_ = &add<MenuText>(link_);
  text_->test_name = "tab-label";
  text_->text.bind([this] { return label.get(); });
  // Measuring uses the asked size and not the size the label draws with. The drawn size depends on
  // widest_word, so reading it here would make the two bindings depend on each other.
  auto asked = [this] { return TextStyle{text_->family.get(), sane_length(font_size.get()), Wrap::None, Overflow::Clip}; };
  line_width.bind([this, asked] {
    return std::ceil(finite_or_zero(link_.shared->window().measurer().one_line_width(label.get(), asked())));
  });
  widest_word.bind([this, asked] {
    TextStyle st = asked();
    // Word wrap makes min_width return the widest run that cannot be broken; without it the answer
    // would be the whole line.
    st.wrap = Wrap::Word;
    return std::ceil(finite_or_zero(link_.shared->window().measurer().min_width(label.get(), st)));
  });
  text_->size.bind([this] { return fitted_label_size(font_size.get(), wrap.get(), widest_word.get(), width.get()); });
  text_->color.bind([this] { return rgb(selected.get() ? kTabSelected : kTabUnselected); });
  text_->halign.set(HAlign::Right);
  text_->wrap.bind([this] { return wrap.get() ? Wrap::Word : Wrap::None; });
  text_->width.bind([this] { return sane_length(width.get()); });
  label_height.bind([this] { return std::max(text_->text_height.get(), std::ceil(text_->own_info(true).min)); });
  // Centres the label, and goes negative when it is taller than the tab: height 48 with a label of
  // 60 gives -6.
  label_top.bind([this] { return (sane_length(height.get()) - label_height.get()) * 0.5f; });
  text_->height.bind([this] { return label_height.get(); });
  text_->y.bind([this] { return label_top.get(); });

  // Kept on purpose: the label stands at the right while the underline starts at the left edge.
  underline_ = &add<RectElement>();
  underline_->test_name = "tab-underline";
  // As long as the drawn text, but never past the tab's right edge.
  underline_->width.bind([this] { return std::min(text_->text_width.get(), sane_length(width.get())); });
  // Placed from the tab's bottom edge and not from the label, so the underlines of equally tall
  // tabs line up however their labels wrap.
  underline_->y.bind([this, &style] { return sane_length(height.get()) - (style.wide_targets.get() ? 16.0f : 6.0f); });
  underline_->height.bind([&style] { return style.wide_targets.get() ? 3.0f : 2.0f; });
  underline_->brush.bind([this] { return solid(selected.get() ? rgb(kTabUnderline) : argb(0)); });

  // A wrapping tab may shrink to its widest word, any other only to its whole line. Both prefer
  // the whole line.
  layout_h.bind([this] { return LayoutInfo{wrap.get() ? widest_word.get() : line_width.get(), line_width.get(), kNoMaximum, 0}; });
  layout_v.bind([this, &style] {
    // The touch-target floor applies to the minimum alone; the preferred height is that of the
    // text and may be smaller, such as 20 against a minimum of 48.
    const float floor = target_min_height(style.large_metrics.get());
    const float own_min = std::ceil(finite_or_zero(text_->own_info(true).min));
    return LayoutInfo{std::max(own_min, floor), sane_length(text_->text_height.get()), kNoMaximum, 0};
  });
}

// ---- the stacked form ------------------------------------------------------------------------

PlainTabList::PlainTabList(ComponentLink link, TabStrip& strip) {
  test_name = "plain-tab-list";
  const MenuStyle& style = link.shared->style;
  align.set(Align::Start);
  spacing.set(0);
  tabs_ = &add<Repeater<std::string>>([link, &strip, &style](RowInstance<std::string>& inst) {
    auto& b = add_tab_button(inst, link, strip);
    // The list uses the asked size without the fit ratio, since a long label here wraps instead;
    // only a word wider than the strip shrinks it.
    b.font_size.bind([&strip] { return strip.tab_font_size.get(); });
    b.wrap.set(true);
    // Every tab is the strip wide, however long its label.
    b.width.bind([&strip] { return sane_length(strip.width.get()); });
    // A preferred width of 0 keeps the label lengths out of the list's own width; the button takes
    // its width from the strip instead.
    inst.cell_h.set(LayoutInfo{0, 0, kNoMaximum, 1});
    inst.layout_v.bind([&b, &style] { return tab_cell_v(b, style); });
  });
  tabs_->model.bind([&strip] { return strip.tabs.get(); });
}

std::vector<TabButton*> PlainTabList::buttons() const { return tab_buttons_of(*tabs_); }

// ---- the row form ----------------------------------------------------------------------------

BadgedTabRow::BadgedTabRow(ComponentLink link, TabStrip& strip) {
  test_name = "badged-tab-row";
  const MenuStyle& style = link.shared->style;
  align.set(Align::Start);
  // In compact mode the gap must be the one compact_tab_width takes off, or the shares would not
  // add up to the row. Otherwise the probes' gap shrinks by the same ratio as the font, so the row
  // scales as a whole.
  spacing.bind([&strip] {
    if (strip.compact.get()) return kCompactTabGap;
    return static_cast<float>(kTabProbeGap * static_cast<double>(strip.fit_ratio.get()));
  });
  // Badge sizes follow the asked font size and not the shrunk one, just as tab_fit takes their
  // room off before it works out the ratio.
  auto size_of = [&strip] { return static_cast<float>(kTabBadgeScale * static_cast<double>(sane_length(strip.tab_font_size.get()))); };
  auto badge_height = [&strip] { return static_cast<float>(kTabBadgeHeight * static_cast<double>(sane_length(strip.tab_font_size.get()))); };
  auto badge_slot = [this, link, &strip, size_of, badge_height](const Property<std::string>& glyph, const char* name) {
    // The helpers are captured by value because the slot can run this builder after the
    // constructor has returned. The glyph stays a reference to a property of the strip, so that
    // the badge follows its changes.
    auto& slot = add<Conditional>([link, &strip, &glyph, size_of, badge_height, name](Element& inst) {
      auto& b = inst.add<GlyphBadge>(link);
      b.test_name = name;
      b.glyph.bind([&glyph] { return HintPiece{glyph.get(), false}; });
      b.size.bind(size_of);
      b.y.bind([&strip, badge_height] {
        // Centres the badge, but keeps it at the top when the strip is lower than the badge:
        // heights of 48 and 30 give 9, and 20 and 30 give 0.
        return static_cast<float>(std::max(0.0, (static_cast<double>(sane_length(strip.height.get())) - badge_height()) * 0.5));
      });
      inst.layout_h.bind([&b] {
        const float w = b.badge_width.get();
        // The width is fixed, so a badge neither shrinks nor takes spare room from the tabs.
        return LayoutInfo{w, w, w, b.layout_h.get().stretch};
      });
      inst.layout_v.bind([&b, badge_height] {
        const float h = badge_height();
        return LayoutInfo{h, h, kNoMaximum, b.layout_v.get().stretch};
      });
    });
    slot.condition.bind([&glyph] { return !glyph.get().empty(); });
    return &slot;
  };
  // The badges and tabs are added in the order in which they stand along the row.
  prev_ = badge_slot(strip.prev_tab_glyph, "prev-tab-badge");
  tabs_ = &add<Repeater<std::string>>([this, link, &strip, &style](RowInstance<std::string>& inst) {
    auto& b = add_tab_button(inst, link, strip);
    b.font_size.bind([&strip, &style] {
      return row_tab_font_size(strip.compact.get(), strip.tab_font_size.get(), strip.fit_ratio.get(), style.ui_scale.get());
    });
    // Outside compact mode the ratio makes the labels fit on one line, so only compact tabs may
    // wrap.
    b.wrap.bind([&strip] { return strip.compact.get(); });
    b.width.bind([&inst] { return inst.width.get(); });
    inst.layout_h.bind([this, &inst, &b, &strip] {
      LayoutInfo h = b.layout_h.get();
      if (strip.compact.get()) {
        // The tab's share of the row, also when its word is wider than that: the label then
        // shrinks to its tab rather than pushing the row past the strip.
        const auto& widths = compact_widths_.get();
        const auto at = static_cast<std::size_t>(std::max(0, inst.index.get()));
        // The list of shares can be shorter than the model, as buttons() skips instances without
        // children; a tab without an entry takes the equal share for now.
        const float w = at < widths.size() ? widths[at]
                                           : compact_tab_width(strip.tabs_width.get(), strip.tabs.get() ? strip.tabs.get()->row_count() : 0);
        // The button reports its widest word as the minimum, which could exceed the share and keep
        // the cell from shrinking to it.
        h.min = std::min(h.min, w);
        h.preferred = w;
        h.max = w;
      } else {
        h.max = kTabMaxWidth;
      }
      return h;
    });
    inst.layout_v.bind([&b, &style] { return tab_cell_v(b, style); });
  });
  tabs_->model.bind([&strip] { return strip.tabs.get(); });
  // No loop arises from these shares: they depend on widest_word, which follows the label and font
  // size and not the tab's width. Outside compact mode the list is empty and not read.
  compact_widths_.bind([this, &strip] {
    std::vector<float> words;
    if (!strip.compact.get()) return words;
    tabs_->structure_version();  // a tab added or removed changes the shares
    for (const TabButton* b : buttons()) words.push_back(b->widest_word.get());
    return compact_tab_widths(strip.tabs_width.get(), words);
  });
  next_ = badge_slot(strip.next_tab_glyph, "next-tab-badge");
}

std::vector<TabButton*> BadgedTabRow::buttons() const { return tab_buttons_of(*tabs_); }
// A badge exists only while its glyph is non-empty, so look it up when needed rather than keeping
// the pointer.
GlyphBadge* BadgedTabRow::prev_badge() const { return instance_child<GlyphBadge>(*prev_); }
GlyphBadge* BadgedTabRow::next_badge() const { return instance_child<GlyphBadge>(*next_); }

// ---- the strip -------------------------------------------------------------------------------

TabStrip::TabStrip(ComponentLink link) : Component(std::move(link)) {
  test_name = "tab-strip";
  const MenuStyle& style = shared().style;
  auto& clip = add<ClipElement>();
  clip.test_name = "tab-probes";
  probes_ = &clip.add<HBox>();
  // The full gap, unscaled: the probes show the width the row would need at a ratio of 1.
  probes_->spacing.set(kTabProbeGap);
  probes_->width.bind([this] { return width.get(); });
  probes_->height.bind([this] { return height.get(); });
  // Every label measured on one line in the family the tabs draw with.
  auto& labels = probes_->add<Repeater<std::string>>([this](RowInstance<std::string>& inst) {
    auto& t = inst.add<TextElement>();
    t.test_name = "tab-label-probe";
    t.family.set(Family::Serif);
    // The asked size and not the shrunk one, since the fit ratio is worked out from this
    // measurement and must not feed back into it.
    t.size.bind([this] { return sane_length(tab_font_size.get()); });
    t.color.bind([this] { return shared().metrics.foreground.get().from; });
    t.text.bind([&inst] { return inst.data.get(); });
    t.height.bind([this] { return height.get(); });
    read_as_text(t);
    bind_instance_cell(inst, t);
  });
  labels.model.bind([this] { return tabs.get(); });

  // With no labels the probe width is 0, which tab_fit treats as 1, so an empty strip is not
  // shrunk. The compact flag in the result is not taken from here; it is bound separately below.
  auto fit = [this, &style] {
    return tab_fit(width.get(), tab_font_size.get(), !prev_tab_glyph.get().empty(),
                   probes_->cells().empty() ? 0.0f : probes_->own_info(false).preferred, stacked.get(),
                   style.ui_scale.get());
  };
  tabs_width.bind([fit] { return fit().tabs_width; });
  fit_ratio.bind([fit] { return fit().fit_ratio; });
  bind_tab_strip_cramped(compact, stacked, style, fit_ratio, tab_font_size);

  // The two slots have opposite conditions, so only one form is wanted at a time, and a change of
  // stacked builds the other form's buttons anew. Pointers from buttons() do not outlive such a
  // change.
  row_slot_ = &add<Conditional>([this](Element& inst) {
    auto& row = inst.add<BadgedTabRow>(child_link(), *this);
    row.width.bind([this] { return width.get(); });
    row.height.bind([this] { return height.get(); });
  });
  row_slot_->condition.bind([this] { return !stacked.get(); });
  list_slot_ = &add<Conditional>([this](Element& inst) {
    auto& list = inst.add<PlainTabList>(child_link(), *this);
    list.width.bind([this] { return width.get(); });
    list.height.bind([this] { return height.get(); });
  });
  list_slot_->condition.bind([this] { return stacked.get(); });

  // Towards the header: the tallest label; along a row the strip fits itself and needs no
  // minimum width.
  layout_v.bind([this] { return probes_->own_info(true); });
  layout_h.bind([this] {
    // Counts the labels and the gaps between them, but not the badges.
    const float pref = probes_->cells().empty() ? 0.0f : probes_->own_info(false).preferred;
    return LayoutInfo{0, pref, kNoMaximum, 1};
  });
}

// Either form may be absent; with neither built the result is empty.
std::vector<TabButton*> TabStrip::buttons() const {
  if (auto* r = row_form()) return r->buttons();
  if (auto* l = stacked_form()) return l->buttons();
  return {};
}

// An index that matches no tab simply leaves all of them unselected.
bool TabStrip::is_selected(std::int32_t index) const { return index == current_tab.get(); }
// The frame follows the selection, so at most the current tab shows it, and only while the strip
// has the keyboard.
bool TabStrip::is_focused(std::int32_t index) const { return keyboard_focus.get() && is_selected(index); }

}  // namespace yvex::menu
