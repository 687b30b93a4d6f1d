/*
 * Computes a card screen from one layout value and the card state: text sizes, row heights, where
 * the content starts and ends, and which blocks give way when space runs short. The constructor
 * builds the element tree, init() binds the layout, the conditions and the measures, and
 * init_bindings() binds the help panel, on whose position the end of the content depends in mode
 * 0. Invisible copies of the texts are wrapped at real column widths, and their heights feed the
 * fit tests. update_pass() then brings the conditional and repeated parts up to date in a fixed
 * order.
 */
#include "yvex_menu/card_screen.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_menu/card_decorations.hpp"
#include "yvex_menu/card_help_panel.hpp"
#include "yvex_menu/card_lines.hpp"
#include "yvex_menu/text_list_panel.hpp"

namespace yvex::menu {

namespace {

// Only a mode 0 layout less than this high is compact; one of exactly 640 is not.
constexpr float kCompactHeight = 640;
// The scale stops falling here, which happens at a height of 0.72 × 640 = 460.8.
constexpr float kMinCompactScale = 0.72f;
// A side layout's help panel stands this far above the page's foot (compact: half).
constexpr float kHelpPanelMargin = 24, kCompactHelpPanelMargin = 12;

bool side(const CardLayout& l) { return l.mode == 0; }
bool overlay(const CardLayout& l) { return l.mode == 1; }
bool wide(const CardLayout& l) { return l.mode == 2; }

template <class Row>
int rows_in(const Property<ModelHandle<Row>>& model) {
  // A null model handle counts as no rows, so the height formulas work before a model is supplied.
  const ModelHandle<Row>& m = model.get();
  return m ? m->row_count() : 0;
}

// factor × `ui-scale`, never below the floor (a NaN or infinite product takes the floor).
float floored(float ui_scale, float factor, float floor) {
  // With factor 18 and floor 42, a scale of 2 gives 36 and so 42, while a scale of 3 gives 54.
  float v = ui_scale * factor;
  return std::isfinite(v) && v > floor ? v : floor;
}

// A float product formed in double precision and stored once.
float dmul(float a, double b) { return static_cast<float>(static_cast<double>(a) * b); }

// A constraint with stretch 0, its maximum open (a measured text as the screen's columns see it).
LayoutInfo unstretched(LayoutInfo info) {
  info.stretch = 0;
  return info;
}

// The limits the screen's own constraints leave with: a finite maximum, no negatives, stretch ≤ 1.
LayoutInfo limited(LayoutInfo info) {
  info = sanitize(info);
  info.max = std::min(info.max, kLargestFloat);
  info.stretch = std::min(info.stretch, 1.0f);
  return info;
}

// The update of a subtree's conditional and repeated parts, parents first.
bool update_subtree(Element& e) {
  // Parents come first because their update may create or remove the very children visited next;
  // for the same reason the loop asks for the size again at each step. `|=` always evaluates its
  // right side, so no subtree is skipped once something has changed.
  bool changed = e.update_children();
  for (std::size_t i = 0; i < e.children().size(); ++i) changed |= update_subtree(*e.children()[i]);
  return changed;
}

void place_hidden_text(TextElement& t, Family family) {
  t.family.set(family);
  t.wrap.set(Wrap::Word);
  t.accessible_role.set(kRoleText);
  t.accessible_label.bind([&t] { return t.text.get(); });
}

}  // namespace

// ---- the formulas ----------------------------------------------------------------------------

bool card_compact(const CardLayout& l) { return side(l) && l.bottom - l.top < kCompactHeight; }

// A height of 560 gives 560 / 640 = 0.875; a height of 400 gives 0.625, which is raised to 0.72. A
// height that is NaN fails the compact test and gets 1, and a negative infinite one gets the
// minimum.
float card_compact_scale(const CardLayout& l) {
  if (!card_compact(l)) return 1.0f;
  float s = (l.bottom - l.top) / kCompactHeight;
  s = std::min(s, 1.0f);
  return std::isfinite(s) && s > kMinCompactScale ? s : kMinCompactScale;
}

// Each size is `a` times a factor with a floor that depends on the mode, then multiplied by the
// compact scale. The scale comes after the floor, so a compact size can end below it: a mode 0
// title at its floor of 42 with scale 0.72 is 30.24.
CardTextSizes card_text_sizes(std::int32_t mode, float a, float scale) {
  CardTextSizes s;
  if (mode == 0) {
    // The values are matched to the fields by position, so a change in the order of the struct's
    // fields would swap sizes without any error.
    s = {floored(a, 18, 42), floored(a, 11, 17), floored(a, 12, 18), floored(a, 11, 15), floored(a, 14, 28),
         floored(a, 11, 16), floored(a, 16, 34)};
  } else if (mode == 1) {
    s = {floored(a, 18, 34), floored(a, 11, 15), floored(a, 12, 14), floored(a, 11, 14), floored(a, 14, 22),
         floored(a, 11, 14), floored(a, 16, 28)};
  } else {
    s = {floored(a, 20, 48), floored(a, 11, 21), floored(a, 12, 14), floored(a, 11, 16), floored(a, 12, 32),
         floored(a, 8, 19), floored(a, 16, 44)};
  }
  for (float* v : {&s.title, &s.row_text, &s.body, &s.small, &s.heading, &s.footer, &s.caption}) *v *= scale;
  return s;
}

// The minimum row height has three sources. When compact it follows the heading size, for instance
// 20 × 1.35 = 27; in mode 1 it equals the full row height, so rows there do not shrink; otherwise
// it is 48 times the scale.
CardRowMetrics card_row_metrics(std::int32_t mode, bool compact, float scale, float heading_size) {
  CardRowMetrics m;
  float header = mode == 0 ? 88.0f : mode == 1 ? 54.0f : 140.0f;
  float row = mode == 0 ? 72.0f : mode == 1 ? 42.0f : 120.0f;
  m.header_height = scale * header;
  m.row_height = scale * row;
  if (compact) {
    m.min_row_height = dmul(heading_size, 1.35);
  } else {
    m.min_row_height = mode == 1 ? m.row_height : scale * 48;
  }
  return m;
}

// Shares the free height among all rows, within the minimum and the full row height. Take top 160,
// bottom 700, header 88, pad 60, minimum 48, full height 72, 2 exit rows, 4 list rows and labels
// 120 high. Reserved is 120 - 2 × 48 = 24, free is 700 - 160 - 88 - 60 - 24 = 368, and each row
// gets 368 / 6, about 61.3. With bottom 800 the share would be 78 and is cut to 72.
float fitted_row_height(const FittedRowInputs& in) {
  // Labels that wrap need more than the minimum rows offer. That excess is taken off before the
  // division, and it is never negative.
  float reserved = std::max(in.row_labels_height - in.min_row_height * static_cast<float>(in.exit_rows), 0.0f);
  float free = in.content_bottom - in.content_top - in.header_height - in.pad - reserved;
  // At least one row is assumed, so an empty card does not divide by zero.
  float rows = static_cast<float>(std::max(in.exit_rows + in.list_rows, 1));
  float share = std::min(free / rows, in.row_height);
  // A share that is too small, negative or not finite falls back to the minimum, so the rows may
  // then run past the content bottom.
  return std::isfinite(share) && share > in.min_row_height ? share : in.min_row_height;
}

// ---- the screen --------------------------------------------------------------------------------

CardScreen::CardScreen(ComponentLink link, CardPanelMakers makers) : MenuScreen(std::move(link)), makers_(std::move(makers)) {
  test_name = "card-screen";
  // Only creates the elements; the layout, conditions and models are bound later in init().
  build_tree();
}

CardScreen::~CardScreen() {
  // Every instance reads the screen's properties: they go while those still stand.
  clear_children();
}

// The changing parts are added in the same order in which dynamic_part() numbers them, with the
// help panel between `card_panel` and `text_list_panel`. Keep the two lists in step when adding a
// part.
void CardScreen::build_tree() {
  backdrop = &add<RectElement>();
  backdrop->test_name = "backdrop";
  auto part = [this](const char* name, void (*build)(CardScreen&, Element&)) {
    auto& c = add<Conditional>([this, build](Element& inst) { build(*this, inst); });
    c.test_name = name;
    return &c;
  };
  field_shade = part("FieldShade", build_field_shade);
  panel_shadow = part("PanelShadow", build_panel_shadow);
  right_side_fill = part("RightSideFill", build_right_side_fill);
  left_side_fill = part("LeftSideFill", build_left_side_fill);

  header = &add<VBox>();
  header->test_name = "header";
  title = &header->add<MenuText>(child_link());
  title->test_name = "title";
  stage_row = &header->add<HBox>();
  stage_row->test_name = "stage_row";
  stage = &stage_row->add<MenuText>(child_link());
  stage->test_name = "stage";

  hidden_texts = &add<Element>();
  hidden_texts->test_name = "hidden_texts";
  confirm_column = &hidden_texts->add<VBox>();
  confirm_column->test_name = "confirm_column";
  confirm_question = &confirm_column->add<TextElement>();
  confirm_question->test_name = "confirm_question";
  confirm_note = &confirm_column->add<TextElement>();
  confirm_note->test_name = "confirm_note";
  confirm_gap = &confirm_column->add<Element>();
  confirm_gap->test_name = "confirm_gap";
  notice_column = &hidden_texts->add<VBox>();
  notice_column->test_name = "notice_column";
  notice_lines = &notice_column->add<Repeater<std::string>>(
      [this](RowInstance<std::string>& inst) { build_notice_line(*this, inst); });
  notice_lines->test_name = "NoticeLine";
  row_label_column = &hidden_texts->add<VBox>();
  row_label_column->test_name = "row_label_column";
  row_labels = &row_label_column->add<Repeater<MenuEntry>>(
      [this](RowInstance<MenuEntry>& inst) { build_row_label_line(*this, inst); });
  row_labels->test_name = "RowLabelLine";
  help_line = &hidden_texts->add<TextElement>();
  help_line->test_name = "help_line";
  footer_line = &hidden_texts->add<TextElement>();
  footer_line->test_name = "footer_line";

  // Takes a pointer to a member of `makers_`, so the maker is looked up when the part is made, not
  // now. A maker that was not supplied leaves its part empty.
  auto panel = [this](const char* name, CardPartMaker CardPanelMakers::*maker) {
    auto& c = add<Conditional>([this, maker](Element& inst) {
      if (const CardPartMaker& make = makers_.*maker) make(*this, inst);
    });
    c.test_name = name;
    return &c;
  };
  card_panel = panel("CardPanel", &CardPanelMakers::card_panel);
  attach_help_panel();
  text_list_panel = &add<Conditional>([this](Element& inst) { build_text_list_panel(*this, inst); });
  text_list_panel->test_name = "TextListPanel";
  confirm_panel = panel("ConfirmPanel", &CardPanelMakers::confirm_panel);
  card = panel("Card", &CardPanelMakers::card);
}

// Mode 0 shows the right fill and the card panel; mode 1 the field shade, the panel shadow and the
// card panel; mode 2 both side fills, the text list, the confirm panel and the card. The
// conditions read the mode when evaluated, so a new layout swaps the parts.
yvex::Result<void, std::string> CardScreen::init() {
  const CardScreenState& s = state();
  // The screen's bindings read this copy, which has been through sane_layout(), and not the raw
  // layout in the state.
  layout.bind([&s] { return sane_layout(s.layout.get()); });
  // The parts' conditions and models.
  field_shade->condition.bind([this] { return overlay(layout.get()); });
  panel_shadow->condition.bind([this] { return overlay(layout.get()); });
  right_side_fill->condition.bind([this] { return !overlay(layout.get()); });
  left_side_fill->condition.bind([this] { return wide(layout.get()); });
  notice_lines->model.bind([&s] { return s.notice_lines.get(); });
  row_labels->model.bind([&s] { return s.exit_rows.get(); });
  card_panel->condition.bind([this] { return !wide(layout.get()); });
  text_list_panel->condition.bind([this] { return wide(layout.get()); });
  confirm_panel->condition.bind([this] { return wide(layout.get()); });
  card->condition.bind([this] { return wide(layout.get()); });
  bind_metrics();
  bind_title_block();
  bind_hidden_texts();
  return {};
}

// Bound apart from init(), but the formulas there need it: in mode 0 `content_bottom` reads
// `help_panel_y`, and `device_line_height` measures a text that is bound here.
yvex::Result<void, std::string> CardScreen::init_bindings() {
  bind_help_panel_inputs();
  return {};
}

// The values build on one another: the layout gives the compact flag and scale, these give the
// text sizes, the heading size gives the row metrics, and the row metrics give the block heights
// used by the fit tests at the end.
void CardScreen::bind_metrics() {
  const CardScreenState& s = state();
  const MenuStyle& style = shared().style;
  compact.bind([this] { return card_compact(layout.get()); });
  compact_scale.bind([this] { return card_compact_scale(layout.get()); });
  // The sizes are computed together in one struct, and the single properties pick their field from
  // it. The pointer is to a member of the screen, so the copies held by the bindings stay valid
  // after this function returns.
  Property<CardTextSizes>* sizes = &text_sizes_;
  sizes->bind([this, &style] { return card_text_sizes(layout.get().mode, style.ui_scale.get(), compact_scale.get()); });
  title_size.bind([sizes] { return sizes->get().title; });
  row_text_size.bind([sizes] { return sizes->get().row_text; });
  body_size.bind([sizes] { return sizes->get().body; });
  small_size.bind([sizes] { return sizes->get().small; });
  heading_size.bind([sizes] { return sizes->get().heading; });
  footer_size.bind([sizes] { return sizes->get().footer; });
  caption_size.bind([sizes] { return sizes->get().caption; });

  Property<CardRowMetrics>* rows = &row_metrics_;
  rows->bind([this] { return card_row_metrics(layout.get().mode, compact.get(), compact_scale.get(), heading_size.get()); });
  header_height.bind([rows] { return rows->get().header_height; });
  row_height.bind([rows] { return rows->get().row_height; });
  min_row_height.bind([rows] { return rows->get().min_row_height; });

  auto pad = [this] { return compact.get() ? 30.0f : 60.0f; };
  panel_width.bind([this] { return layout.get().band_right - layout.get().band_left; });
  panel_inset.bind([this] { return layout.get().panel_x - layout.get().band_left; });
  card_text_inset.bind([this] { return layout.get().right_panel_x - layout.get().right_band_left; });
  // Compact screens make room from the title's size: a title of 30 adds 30 × 2.4 + 20 = 92.
  // Otherwise the content starts 160 below the top in mode 0 and 116 in the other modes.
  content_top.bind([this] {
    const CardLayout& l = layout.get();
    float add = compact.get() ? dmul(title_size.get(), 2.4) + 20 : side(l) ? 160.0f : 116.0f;
    return l.top + add;
  });
  // In mode 0 the content ends 12 above the help panel, so it moves when that panel gains or loses
  // texts. The drop tests below decide those texts and must not read this value, or they would
  // depend on themselves; they compare with the layout's own limits instead.
  content_bottom.bind([this] {
    const CardLayout& l = layout.get();
    return side(l) ? help_panel_y.get() - 12 : l.overlay_hints_y;
  });
  // The list at full row height, before any fitting: 4 rows of 72 under a header of 88 with pad 60
  // need 436.
  upper_list_height.bind([this, &s, pad] {
    return header_height.get() + row_height.get() * static_cast<float>(rows_in(s.list_rows)) + pad();
  });
  // The least height the card can do with. Exit rows count as the larger of their minimum heights
  // and their measured labels, which may wrap. While confirming, the measured prompt column takes
  // the place of all rows, the list rows included.
  card_panel_min_height.bind([this, &s, pad] {
    float rows_part;
    if (s.confirming.get() == 0) {
      float exit = static_cast<float>(rows_in(s.exit_rows)) * min_row_height.get();
      rows_part = std::max(exit, row_label_vinfo.get().preferred) +
                  static_cast<float>(rows_in(s.list_rows)) * min_row_height.get();
    } else {
      rows_part = confirm_column_vinfo.get().preferred;
    }
    return header_height.get() + pad() + rows_part;
  });
  fitted_row_height.bind([this, &s, pad] {
    // Fitting applies only in mode 0 with no confirmation open; in the other cases rows keep their
    // full height.
    if (!side(layout.get()) || s.confirming.get() != 0) return row_height.get();
    FittedRowInputs in;
    in.content_top = content_top.get();
    in.content_bottom = content_bottom.get();
    in.header_height = header_height.get();
    in.pad = pad();
    in.row_height = row_height.get();
    in.min_row_height = min_row_height.get();
    in.row_labels_height = row_label_vinfo.get().preferred;
    in.exit_rows = rows_in(s.exit_rows);
    in.list_rows = rows_in(s.list_rows);
    // The qualified name is needed: inside the class, the plain name means the property being
    // bound here and not the free function.
    return yvex::menu::fitted_row_height(in);
  });
  // The notices plus a share for the lines below them: notices of 40 with a small size of 15 give
  // 40 + 51 + 24 = 115.
  notice_block_height.bind([this] { return notice_vinfo.get().preferred + dmul(small_size.get(), 3.4) + 24; });
  // Room for two rows, each at least as high as the style's target size, plus a little space from
  // the body size. A body size of 18 and rows of 72 give 16.2 + 144 = 160.2 if the target size is
  // no larger than 72.
  confirm_gap_height.bind([this, &style] {
    return dmul(body_size.get(), 0.9) + 2 * std::max(row_height.get(), style.target_size.get());
  });
  // With a header of 54, rows of 42, 4 list rows and 2 exit rows this is 54 + 52 + 168 + 84 = 358,
  // provided the target size is at most 42. Upper rows that are hidden count as nothing, and an
  // open prompt replaces the exit rows.
  overlay_menu_height.bind([this, &s, &style] {
    double r = std::max(row_height.get(), style.target_size.get());
    double upper = hide_upper_rows_overlay.get() ? 0.0 : r * rows_in(s.list_rows);
    double lower = s.confirming.get() == 0 ? r * rows_in(s.exit_rows) : confirm_column_vinfo.get().preferred;
    return static_cast<float>(header_height.get() + 52.0 + upper + lower);
  });

  // The fit tests: the bottom of a stack of blocks from the content top against the layout's limit.
  drop_hints.bind([this] {
    const CardLayout& l = layout.get();
    if (side(l)) return content_top.get() + card_panel_min_height.get() + notice_block_height.get() + 36 > l.bottom;
    if (overlay(l)) return content_top.get() + overlay_menu_height.get() + notice_block_height.get() > l.overlay_limit;
    return false;
  });
  drop_notices.bind([this] {
    const CardLayout& l = layout.get();
    // Uses the bare height of the notices with a fixed allowance of 170 or 28, not
    // `notice_block_height`, which already includes the share for the lines below.
    float notices = notice_vinfo.get().preferred;
    if (side(l)) return content_top.get() + card_panel_min_height.get() + notices + 170 > l.bottom;
    if (overlay(l)) return content_top.get() + overlay_menu_height.get() + notices + 28 > l.overlay_limit;
    return false;
  });
  drop_help_texts.bind([this] {
    const CardLayout& l = layout.get();
    // Help texts are dropped only in mode 0; elsewhere the answer is false whatever the space.
    if (!side(l)) return false;
    return content_top.get() + card_panel_min_height.get() + notice_block_height.get() + help_line_vinfo.get().preferred +
               dmul(footer_size.get(), 1.6) + 36 >
           l.bottom;
  });
  // Asks whether list, prompt and notice block together exceed the room below the content top. It
  // adds the parts up itself, because `overlay_menu_height` reads this result and using it here
  // would close a circle.
  hide_upper_rows_overlay.bind([this, &s] {
    const CardLayout& l = layout.get();
    if (s.confirming.get() == 0 || !overlay(l)) return false;
    return upper_list_height.get() + confirm_column_vinfo.get().preferred + notice_block_height.get() >
           l.overlay_limit - content_top.get();
  });
  // Mode 1 takes over the answer above. Mode 0 leaves the notices out of the sum, since
  // `content_bottom` already ends above the help panel that shows them. In mode 2, or with no
  // confirmation open, the upper rows stay.
  hide_upper_rows.bind([this, &s] {
    const CardLayout& l = layout.get();
    if (overlay(l)) return hide_upper_rows_overlay.get();
    if (s.confirming.get() == 0 || !side(l)) return false;
    return confirm_column_vinfo.get().preferred + upper_list_height.get() > content_bottom.get() - content_top.get();
  });

  title_block_y.bind([this] {
    const CardLayout& l = layout.get();
    return l.top + (compact.get() ? 20.0f : side(l) ? 44.0f : 32.0f);
  });
  centered_x.bind([this] { return (width.get() - layout.get().panel_width) / 2; });
  // Labels are measured one heading size narrower than the column: 320 with a heading of 28 leaves
  // 292. In a very narrow column the difference could be negative, so it goes through
  // sane_length().
  row_label_width.bind([this] { return sane_length(layout.get().panel_width - heading_size.get()); });
}

void CardScreen::bind_title_block() {
  const CardScreenState& s = state();
  backdrop->brush.set(solid(argb(kCardBackdrop)));
  backdrop->width.bind([this] { return width.get(); });
  backdrop->height.bind([this] { return height.get(); });
  // Mode 1 has no backdrop; the field shade and the panel shadow stand there instead.
  backdrop->visible.bind([this] { return !overlay(layout.get()); });

  header->opacity.bind([&s] { return s.confirming.get() == 0 ? 1.0f : 0.3f; });
  header->spacing.set(-2);  // the stage line overlaps the title by 2 px
  header->align.set(Align::Start);
  header->x.bind([this] { return layout.get().panel_x; });
  header->y.bind([this] { return title_block_y.get(); });
  header->width.bind([this] { return layout.get().panel_width; });
  header->height.bind([this] { return height.get(); });
  header_vinfo.bind([this] { return header->own_info(true); });

  // Both keep the whole column width: the title is right-aligned across it.
  const LayoutInfo whole{0, 0, kNoMaximum, 1};
  title->text.bind([&s] { return s.title.get(); });
  title->color.set(rgb(kCardTitleColor));
  title->halign.set(HAlign::Right);
  title->size.bind([this] { return title_size.get(); });
  // Replaces the title's own horizontal constraint, so a long title asks for no width beyond the
  // column.
  title->cell_h.set(whole);
  title->cell_v.bind([this] { return std::optional<LayoutInfo>(text_cell_v(*title)); });

  stage_row->padding.set(Padding{2, 0, 0, 0});
  stage_row->cell_h.set(whole);
  stage_row_vinfo.bind([this] { return sanitize(text_cell_v(*stage)); });
  stage_row->cell_v.bind([this] { return std::optional<LayoutInfo>(stage_row_vinfo.get()); });
  stage->text.bind([&s] { return s.stage_line.get(); });
  stage->color.set(rgb(kCardStageColor));
  stage->halign.set(HAlign::Right);
  stage->size.bind([this] { return row_text_size.get(); });
  stage->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*stage, 0)); });
}

// The texts here are not shown but measured. Each gets a real column width and wraps at it, and
// the resulting `*_vinfo` values feed the row, prompt and drop formulas in bind_metrics(). Their
// sizes and widths therefore have to match those of the texts they stand for.
void CardScreen::bind_hidden_texts() {
  const CardScreenState& s = state();
  hidden_texts->visible.set(false);
  auto column_width = [this] { return layout.get().panel_width; };
  auto screen_height = [this] { return height.get(); };

  confirm_column->x.bind([this] { return centered_x.get(); });
  confirm_column->width.bind(column_width);
  confirm_column->height.bind(screen_height);
  confirm_column->spacing.bind([this] { return dmul(heading_size.get(), 0.3); });
  for (TextElement* t : {confirm_question, confirm_note}) {
    place_hidden_text(*t, t == confirm_question ? Family::Serif : Family::Sans);
    t->color.bind([this] { return shared().metrics.foreground.get().from; });
    // Measured at the column's width (a long word does not widen the cell) with stretch 0.
    t->cell_h.set(LayoutInfo{0, 0, kNoMaximum, 1});
    // `t` is captured by value, as the loop variable is gone when the binding runs.
    t->cell_v.bind([t] { return std::optional<LayoutInfo>(unstretched(t->own_info(true))); });
  }
  confirm_question->text.bind([&s] { return s.confirm_question.get(); });
  confirm_question->size.bind([this] { return dmul(heading_size.get(), 1.14); });
  confirm_note->text.bind([&s] { return s.confirm_note.get(); });
  confirm_note->size.bind([this] { return body_size.get(); });
  confirm_gap->layout_v.bind([this] {
    float h = confirm_gap_height.get();
    // Minimum and maximum are both `h`, so the gap cannot be laid out at another height.
    return LayoutInfo{h, 0, h, 1};
  });
  confirm_gap->cell_h.set(LayoutInfo{});
  confirm_column_vinfo.bind([this] { return confirm_column->own_info(true); });
  // Built from the texts' own widths, because their `cell_h` was set to ask for nothing and the
  // column would report no width for them.
  confirm_column_hinfo.bind([this] {
    LayoutInfo parts[] = {unstretched(confirm_question->own_info(false)), unstretched(confirm_note->own_info(false)),
                          LayoutInfo{0, 0, kNoMaximum, 0}};
    return combine_across(parts, 0, 0);
  });

  notice_column->x.bind([this] { return centered_x.get(); });
  notice_column->width.bind(column_width);
  notice_column->height.bind(screen_height);
  notice_column->spacing.set(8);
  notice_vinfo.bind([this] { return notice_column->own_info(true); });
  notice_hinfo.bind([this] { return notice_column->own_info(false); });

  row_label_column->width.bind([this] { return row_label_width.get(); });
  row_label_column->x.bind([this] { return (width.get() - row_label_width.get()) * 0.5f; });
  row_label_column->height.bind(screen_height);
  row_label_vinfo.bind([this] { return row_label_column->own_info(true); });
  row_label_hinfo.bind([this] { return row_label_column->own_info(false); });

  for (TextElement* t : {help_line, footer_line}) {
    place_hidden_text(*t, Family::Sans);
    t->color.bind([this] { return shared().metrics.foreground.get().from; });
    t->x.bind([this] { return centered_x.get(); });
    t->width.bind(column_width);
    // The height is what the text needs at the width bound above, and the vertical position is
    // then worked out from that height.
    t->height.bind([t] { return t->own_info(true).preferred; });
    t->y.bind([this, t] { return (height.get() - t->height.get()) / 2; });
  }
  help_line->text.bind([&s] { return s.help_text.get(); });
  help_line->size.bind([this] { return body_size.get(); });
  footer_line->size.bind([this] { return footer_size.get(); });
  // A wrapped help line may shrink to nothing; the footer to its widest word.
  help_line_hinfo.bind([this] {
    LayoutInfo h = unstretched(help_line->own_info(false));
    h.min = 0;
    h.preferred = std::ceil(h.preferred);
    return h;
  });
  help_line_vinfo.bind([this] { return unstretched(help_line->own_info(true)); });
  footer_line_hinfo.bind([this] {
    LayoutInfo h = unstretched(footer_line->own_info(false));
    // Rounding up keeps the reported width from falling below the measured one: 101.2 becomes 102.
    h.min = std::ceil(h.min);
    h.preferred = std::ceil(h.preferred);
    return h;
  });
  footer_line_vinfo.bind([this] { return unstretched(footer_line->own_info(true)); });
  // Measured whether or not the device line is on show, so the list footer can test if the line
  // would fit before making it.
  device_line_height.bind([this] { return footer_line_vinfo.get().preferred; });

  // The screen's constraints come from the five measured blocks, not from the visible panels, and
  // own_info() returns them.
  screen_hinfo.bind([this] {
    LayoutInfo parts[] = {confirm_column_hinfo.get(), notice_hinfo.get(), row_label_hinfo.get(), help_line_hinfo.get(),
                          footer_line_hinfo.get()};
    return limited(combine_across(parts, 0, 0));
  });
  screen_vinfo.bind([this] {
    LayoutInfo parts[] = {confirm_column_vinfo.get(), notice_vinfo.get(), row_label_vinfo.get(), help_line_vinfo.get(),
                          footer_line_vinfo.get()};
    return limited(combine_across(parts, 0, 0));
  });
}

void CardScreen::bind_help_panel_inputs() {
  const CardScreenState& s = state();
  footer_line->text.bind([&s] { return s.device_line.get(); });
  help_panel_shown.bind([this] { return side(layout.get()); });
  // `||` binds more tightly than `?:`, so the text is empty if the mode is not 0 or if the help
  // texts are dropped. The help text below needs no mode test, since `drop_help_texts` is false
  // outside mode 0 and the panel is invisible there.
  help_device_text.bind([this, &s] {
    return !side(layout.get()) || drop_help_texts.get() ? std::string() : s.device_word.get();
  });
  help_help_text.bind([this, &s] { return drop_help_texts.get() ? std::string() : s.help_text.get(); });
  help_version_text.bind([this, &s] {
    return !side(layout.get()) || drop_help_texts.get() ? std::string() : s.version_text.get();
  });
  // A withheld model is the one persistent empty model: a rewrite of the layout changes nothing.
  help_hints_first.bind([this, &s] {
    return side(layout.get()) && !drop_hints.get() ? s.hints_first.get() : empty_model<HintEntry>();
  });
  help_hints_rest.bind([this, &s] {
    return side(layout.get()) && !drop_hints.get() ? s.hints_rest.get() : empty_model<HintEntry>();
  });
  help_notices.bind([this, &s] {
    return side(layout.get()) && !drop_notices.get() ? s.notice_lines.get() : empty_model<std::string>();
  });
  help_panel_height.bind([this] { return sanitize(help_panel_vinfo.get()).preferred; });
  // With bottom 800, margin 24 and a panel 100 high, y is 676 and `content_bottom` becomes 664.
  // The panel's foot stays put, so added lines push its top upward and take room from the rows.
  help_panel_y.bind([this] {
    float margin = compact.get() ? kCompactHelpPanelMargin : kHelpPanelMargin;
    return layout.get().bottom - margin - help_panel_height.get();
  });
  // The cast rests on attach_help_panel(), which stores a CardHelpPanel in this pointer; it has to
  // have run before, as it does in build_tree().
  auto& panel = static_cast<CardHelpPanel&>(*help_panel);
  panel.caption.bind([this] { return help_help_text.get(); });
  panel.caption_font_size.bind([this] { return body_size.get(); });
  panel.lines.bind([this] { return help_notices.get(); });
  panel.text_font_size.bind([this] { return footer_size.get(); });
  panel.detail_label.bind([this] { return help_device_text.get(); });
  panel.detail_value.bind([this] { return help_version_text.get(); });
  panel.hint_line_1.bind([this] { return help_hints_first.get(); });
  panel.hint_line_2.bind([this] { return help_hints_rest.get(); });
  panel.hint_font_size.bind([this] { return small_size.get(); });
  panel.show_caption.set(true);
  panel.compact.bind([this] { return compact.get(); });
  panel.column_width.bind([this] { return layout.get().panel_width; });
  help_panel->visible.bind([this] { return help_panel_shown.get(); });
  help_panel->x.bind([this] { return layout.get().panel_x; });
  help_panel->y.bind([this] { return help_panel_y.get(); });
  help_panel->width.bind([this] { return layout.get().panel_width; });
  help_panel->height.bind([this] { return help_panel_height.get(); });
}

// Sets the three things the rest of the screen uses for the help panel: the pointer, its height
// constraint and the update step. The lambdas hold a reference to the panel, which stays in place
// as a child until the screen clears its children.
void CardScreen::attach_help_panel() {
  auto& panel = add<CardHelpPanel>(child_link());
  help_panel = &panel;
  help_panel->test_name = "help_panel";
  help_panel_vinfo.bind([&panel] { return panel.layout_v.get(); });
  // Its own parts after the screen's ten, on every pass.
  help_panel_update_ = [&panel] { return update_subtree(panel); };
}

// Valid indices are 0 to 9, in the order in which the parts are updated; other values go to
// invalid_dynamic_index().
Element& CardScreen::dynamic_part(std::size_t index) {
  switch (index) {
    case 0: return *field_shade;
    case 1: return *panel_shadow;
    case 2: return *right_side_fill;
    case 3: return *left_side_fill;
    case 4: return *notice_lines;
    case 5: return *row_labels;
    case 6: return *card_panel;
    case 7: return *text_list_panel;
    case 8: return *confirm_panel;
    case 9: return *card;
    default: invalid_dynamic_index(index);
  }
}

bool CardScreen::update_pass() {
  // Every part on every pass, in order; then the help panel, also when an earlier part changed.
  bool changed = false;
  // `|=` is deliberate in effect: with `||` the first change would stop the later parts from being
  // updated in the same pass.
  for (std::size_t i = 0; i < kDynamicParts; ++i) changed |= dynamic_part(i).update_children();
  changed |= help_panel_update_();
  return changed;
}

LayoutInfo CardScreen::own_info(bool vertical) const { return vertical ? screen_vinfo.get() : screen_hinfo.get(); }

ScreenMaker card_screen_maker(CardPanelMakers makers) {
  return [makers = std::move(makers)](ComponentLink link) -> std::unique_ptr<MenuScreen> {
    // Copies the makers into each screen instead of moving them, so the returned function can be
    // called again and still has them.
    return std::make_unique<CardScreen>(std::move(link), makers);
  };
}

}  // namespace yvex::menu
