#pragma once
// Element trees of the declarative menu. Geometry is in logical pixels, relative to the parent
// (conditional and repeated children add no offset of their own). Children may lie outside
// their parent: they are drawn and hit there too; only clip containers and scroll areas cut.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "yvex_menu/layout.hpp"
#include "yvex_menu/model.hpp"
#include "yvex_menu/property.hpp"
#include "yvex_menu/text.hpp"

namespace yvex::menu {

class Window;
class Element;

// A dependent of what an element's pass work read last (a conditional's condition, a box's
// solution, a scroll area's clamp inputs): a change of any of it asks the window to visit the
// element again at the next pass of that kind.
class PassWatch final : public ChangeSignal {
 public:
  enum class Pass : std::uint8_t { Update, Layout };
  PassWatch(Element& owner, Pass pass) : owner_(owner), pass_(pass) {}
  // Runs `read`, the cells it reads becoming what is watched (the old ones dropped).
  template <class F>
  void read(const F& f) {
    evaluate_tracked(f);
  }

 protected:
  void sources_changed() override;

 private:
  Element& owner_;
  Pass pass_;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
};
// #RRGGBB (opaque) or #AARRGGBB as a number: 0xRRGGBB is opaque, 0xAARRGGBB when `with_alpha`.
Color rgb(std::uint32_t rrggbb);
Color argb(std::uint32_t aarrggbb);

// A solid colour; a linear gradient left to right with its stops at 0 and 1; a radial gradient
// centred on the box, its radius the centre-to-corner distance, flat `from` up to 45 % of it and
// then running to `to` at the radius.
struct Brush {
  enum class Kind : std::uint8_t { Solid, Linear, Radial };
  Kind kind = Kind::Solid;
  Color from, to;
  bool operator==(const Brush&) const = default;
};
inline Brush solid(Color c) { return {Brush::Kind::Solid, c, c}; }
inline constexpr float kRadialFlatStop = 0.45f;

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

enum class ElementKind : std::uint8_t {
  Empty, Rect, Text, Path, Clip, TouchArea, ScrollArea, Box, Conditional, Repeater, Instance
};

class Element;
// The children of an element, their array taken from the thread's pool of blocks.
using ChildList = std::vector<std::unique_ptr<Element>, detail::PoolAllocator<std::unique_ptr<Element>>>;

class Element {
 public:
  explicit Element(ElementKind kind = ElementKind::Empty);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  virtual ~Element();
  // Elements come from the thread's pool of blocks: a page opened and closed again and again
  // reuses its elements' memory.
  static void* operator new(std::size_t bytes) { return detail::take_block(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { detail::give_block(block, bytes); }

  ElementKind kind() const { return kind_; }
  Element* parent() const { return parent_; }
  const ChildList& children() const { return children_; }
  // The window of the tree (null while the tree is not shown in one). Its link to the parent's
  // is made at the first read: most elements never ask.
  Window* window() const {
    if (!window_.bound()) const_cast<Element*>(this)->bind_window();
    return window_.get();
  }

  Element& adopt(std::unique_ptr<Element> child);
  template <class E, class... Args>
  E& add(Args&&... args) {
    return static_cast<E&>(adopt(std::make_unique<E>(std::forward<Args>(args)...)));
  }
  // Drops every child (their elements leave the renderer's caches first).
  void clear_children();

  Property<float> x{0}, y{0}, width{0}, height{0};
  Property<bool> visible{true};
  Property<float> opacity{1};
  // This element's own layout info (what a box reads of a plain element).
  Property<LayoutInfo> layout_h, layout_v;
  // A box cell's override of the child's own info.
  Property<std::optional<LayoutInfo>> cell_h, cell_v;
  // Stored for accessibility, never read by the runtime; bindable like any property.
  Property<std::uint8_t> accessible_role{0};
  Property<std::string> accessible_label, accessible_id;
  std::string test_name;

  // The info a box sees: the cell override if set, else the element's own.
  LayoutInfo cell_info(bool vertical) const;
  virtual LayoutInfo own_info(bool vertical) const { return vertical ? layout_v.get() : layout_h.get(); }
  // The height this element would take at a width, without touching its bound layout.
  virtual float height_for_width(float w) const;
  // Whether the element adds no offset or cell of its own (conditional and repeated children).
  bool transparent() const {
    return kind_ == ElementKind::Conditional || kind_ == ElementKind::Repeater;
  }
  // Work of the update pass before layout (instances made or dropped). The window's pass calls
  // it on an element once when it is new and again whenever the element asks for it.
  virtual bool update_children() { return false; }

  // The window visits only the elements that asked since its last visit, in tree order: these
  // ask for a call of `update_children` at the next update pass, or for a visit of the next
  // layout round (a box placing its cells, a scroll area clamping its viewport).
  void request_update_visit() { request_visit(kUpdateSelf); }
  void request_layout_visit() { request_visit(kLayoutSelf); }

  // A tracked read of the child list's version.
  std::uint32_t structure_version() const { return structure_.get(); }
  void bump_structure() { structure_.set(structure_.get() + 1); }

  // A weak link: reads through it after the element is gone find nothing.
  std::weak_ptr<Element*> weak() const {
    if (!self_) self_ = std::make_shared<Element*>(const_cast<Element*>(this));
    return self_;
  }

 protected:
  friend class Window;
  void detach_all();

 private:
  // Visit marks: this element asked for a visit of a pass, or some element below it did (an
  // element marked has every ancestor marked "below", so the passes skip unmarked subtrees).
  enum : std::uint8_t { kUpdateSelf = 1, kUpdateBelow = 2, kLayoutSelf = 4, kLayoutBelow = 8 };
  void request_visit(std::uint8_t self);
  void mark_below(std::uint8_t below);

  void bind_window();
  ElementKind kind_;
  std::uint8_t visits_ = 0;
  Element* parent_ = nullptr;
  Window* owner_ = nullptr;  // set on a window's root only
  // The window, tracked: a subtree moved into a window measures again.
  Property<Window*> window_;
  // Counts changes of the child list (tracked: boxes read it through `cells`).
  Property<std::uint32_t> structure_{0};
  ChildList children_;
  // Made at the first weak link asked for: most elements never give one out.
  mutable std::shared_ptr<Element*> self_;
};

// Reads through a weak link: the value of `read`, or the neutral value of its type when gone.
template <class T, class F>
T read_through(const std::weak_ptr<Element*>& link, F read) {
  auto p = link.lock();
  if (!p) return T{};
  return read(**p);
}

class RectElement : public Element {
 public:
  RectElement() : Element(ElementKind::Rect) {}
  Property<Brush> brush;
  Property<float> border_width{0};
  Property<Color> border_color;
  Property<float> radius{0};
};

enum class HAlign : std::uint8_t { Start, Left, Center, Right, End };
enum class VAlign : std::uint8_t { Top, Center };

class TextElement : public Element {
 public:
  TextElement();
  Property<std::string> text;
  Property<Family> family{Family::Sans};
  Property<float> size{14};
  Property<Color> color{Color{0, 0, 0, 255}};
  Property<HAlign> halign{HAlign::Start};
  Property<VAlign> valign{VAlign::Top};
  Property<Wrap> wrap{Wrap::None};
  Property<Overflow> overflow{Overflow::Clip};
  Property<bool> outline{false};  // a 1 px opaque black ring outside the glyphs

  TextStyle style() const { return {family.get(), size.get(), wrap.get(), overflow.get()}; }
  // Measured values (tracked): one-line width, minimum width by mode, height at the width.
  Property<float> one_line_width, minimum_width, height_at_width;
  LayoutInfo own_info(bool vertical) const override;
  float height_for_width(float w) const override;
};

// A path in a 10 × 10 view box mapped onto the element's box (non-uniformly): "M x y", "L x y",
// "Z". Filled, or stroked 1.2 logical pixels wide (not scaled by the view box) with butt caps
// and no fill; a stroked path may hold several open sub-paths.
class PathElement : public Element {
 public:
  PathElement() : Element(ElementKind::Path) {}
  Property<std::string> commands;
  Property<bool> stroked{false};
  Property<Color> color{Color{0, 0, 0, 255}};
};
inline constexpr float kPathStrokeWidth = 1.2f;
// The sub-paths of a path text in view-box units; a broken command ends the path there.
std::vector<std::vector<std::array<float, 2>>> parse_path(const std::string& commands, std::vector<bool>* closed);

class ClipElement : public Element {
 public:
  ClipElement() : Element(ElementKind::Clip) {}
};

enum class PointerKind : std::int32_t { Down = 0, Up = 1, Cancel = 2, Move = 3 };

class TouchArea : public Element {
 public:
  TouchArea() : Element(ElementKind::TouchArea) {}
  Property<bool> enabled{true};
  Property<bool> pressed{false};
  Property<bool> has_hover{false};
  Property<float> mouse_x{0}, mouse_y{0};      // the pointer, relative to the area
  Property<float> pressed_x{0}, pressed_y{0};  // where the press began
  Callback<> clicked;
  Callback<> moved;
  Callback<std::int32_t> pointer_event;  // a PointerKind
  bool has_handlers() const {
    return clicked.has_handler() || moved.has_handler() || pointer_event.has_handler();
  }
};

// A box of cells along one axis (see layout.hpp for the rule).
class BoxElement : public Element {
 public:
  explicit BoxElement(bool vertical);
  const bool vertical;
  Property<float> spacing{0};
  Property<Padding> padding;
  Property<Align> align{Align::Stretch};
  Property<Align> cross_align{Align::Stretch};
  // The cells: children, with conditional and repeated children replaced by their instances.
  std::vector<Element*> cells() const;
  LayoutInfo own_info(bool vertical_axis) const override;
  float height_for_width(float w) const override;
  // The solved cell rectangles (relative to the box), tracked.
  Property<std::vector<Rect>> solution;
  // The solution as the layout pass reads it: its next change asks for the box's next visit.
  const std::vector<Rect>& placement_solution();
  // The solution the cells were last given, and the thread's structure count then: the layout
  // pass leaves a box whose cells hold it (a child list changed since gives them anew).
  std::optional<std::vector<Rect>> applied;
  std::uint64_t applied_structure = 0;

 private:
  Property<LayoutInfo> combined_h_, combined_v_;
  PassWatch placement_watch_{*this, PassWatch::Pass::Layout};
};

class HBox : public BoxElement {
 public:
  HBox() : BoxElement(false) {}
};
class VBox : public BoxElement {
 public:
  VBox() : BoxElement(true) {}
};

// Clipped content that scrolls. Rows go into `content()`, a vertical box as wide as the area
// whose height follows its rows; the viewport position is ≤ 0 and kept within [−max, 0].
class ScrollArea : public Element {
 public:
  ScrollArea();
  VBox& content() { return *content_; }
  const VBox& content() const { return *content_; }
  Property<float> viewport_x{0}, viewport_y{0};
  Property<bool> interactive{true};
  Property<bool> drag_enabled{false};  // on in touch mode only
  float max_scroll_y() const;
  float max_scroll_x() const;
  // Moves the viewport by a wheel delta in logical pixels (positive scrolls up); false when it
  // was already at that end.
  bool scroll_by(float dx, float dy);
  // Keeps the viewport inside the content after the content changed.
  void clamp_viewport();
  // The same for the layout pass: a later change of what it read asks for the area's next visit.
  void clamp_viewport_watched();

 private:
  VBox* content_;
  PassWatch clamp_watch_{*this, PassWatch::Pass::Layout};
};
// How far a press must travel on a scroll area in touch mode before the area takes it over.
inline constexpr float kDragThreshold = 8;

// 0 or 1 instance of its child, by `condition`, read at update-pass time.
class Conditional : public Element {
 public:
  using Factory = std::function<void(Element& instance)>;
  explicit Conditional(Factory factory) : Element(ElementKind::Conditional), factory_(std::move(factory)) {}
  Property<bool> condition{false};
  // The instance, or null; a tracked value.
  Element* instance() const;
  bool update_children() override;

 private:
  Factory factory_;
  Property<bool> present_{false};
  PassWatch condition_watch_{*this, PassWatch::Pass::Update};
};

// One instance per row of a list model. A changed row refreshes its instance in place; only
// added rows create instances; a model property bound to another model object drops every
// instance and builds them again.
template <class Row>
class RowInstance : public Element {
 public:
  RowInstance() : Element(ElementKind::Instance) {}
  Property<Row> data;
  Property<int> index{0};
};

class RepeaterBase : public Element {
 public:
  RepeaterBase() : Element(ElementKind::Repeater) {}
  int instance_count() const { return count_.get(); }

 protected:
  Property<int> count_{0};
  // The model property as the update pass read it last.
  PassWatch model_watch_{*this, PassWatch::Pass::Update};
};

template <class Row>
class Repeater final : public RepeaterBase, private ModelObserver {
 public:
  using Factory = std::function<void(RowInstance<Row>& instance)>;
  explicit Repeater(Factory factory) : factory_(std::move(factory)) { model.set(empty_model<Row>()); }
  ~Repeater() override {
    if (observed_) observed_->remove_observer(this);
  }
  Property<ModelHandle<Row>> model;

  bool update_children() override {
    ModelHandle<Row> now;
    model_watch_.read([&] { now = model.get(); });
    if (!now) now = empty_model<Row>();
    if (now == observed_) return false;
    if (observed_) observed_->remove_observer(this);
    observed_ = now;
    observed_->add_observer(this);
    clear_children();
    rows_added(0, observed_->size());
    return true;
  }

 private:
  void rows_added(std::size_t first, std::size_t n) override {
    (void)first;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t row = children().size();
      if (row >= observed_->size()) break;
      auto inst = std::make_unique<RowInstance<Row>>();
      inst->data.set(observed_->row(row));
      inst->index.set(static_cast<int>(row));
      ++counters().instance_creations;
      auto& ref = static_cast<RowInstance<Row>&>(adopt(std::move(inst)));
      UntrackedScope untracked;
      factory_(ref);
    }
    count_.set(static_cast<int>(children().size()));
  }
  void row_changed(std::size_t row) override {
    if (row < children().size()) static_cast<RowInstance<Row>&>(*children()[row]).data.set(observed_->row(row));
  }
  void rows_removed(std::size_t first, std::size_t) override { drop_from(first); }
  void model_reset() override {
    clear_children();
    count_.set(0);
    rows_added(0, observed_->size());
  }
  void drop_from(std::size_t first);

  Factory factory_;
  ModelHandle<Row> observed_;
};

// Child lists changed on this thread so far.
std::uint64_t structure_changes();

// The window rectangle of an element (logical pixels), offsets of every ancestor added.
Rect window_rect(const Element& e);
// Drops the last children of an element from `first` on.
void drop_children_from(Element& parent, std::size_t first);

template <class Row>
void Repeater<Row>::drop_from(std::size_t first) {
  drop_children_from(*this, first);
  count_.set(static_cast<int>(children().size()));
}

}  // namespace yvex::menu
