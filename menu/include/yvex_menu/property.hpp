#pragma once
// Properties of the declarative menu: typed cells with lazy bindings and dependency tracking.
//
// A cell read while a binding evaluates becomes one of its sources; a change of a source only
// marks the binding dirty (and everything that depends on it), and the binding runs again when
// it is next read, so a binding runs at most once however many paths lead to it. Setting a
// value equal to the current one wakes nothing. Everything runs on one thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace yvex::menu {

// Work counters of the calling thread, read by tests and benchmarks.
struct Counters {
  std::uint64_t binding_evaluations = 0;
  std::uint64_t text_measurements = 0;
  std::uint64_t instance_creations = 0;
  std::uint64_t layout_solves = 0;
  std::uint64_t value_changes = 0;  // sets and re-evaluations that changed a value
};
namespace detail {
extern constinit thread_local Counters t_counters;
}  // namespace detail
inline Counters& counters() { return detail::t_counters; }

class Cell;

namespace detail {
// One end of a link between a binding and a cell it reads: the cell at the other end, and where
// this link's other end stands in that cell's list, so that either end drops it at once.
struct CellLink {
  Cell* cell;
  std::uint32_t back;
};

// Blocks of the thread's small-block pool (bindings and long link lists): a tree built and
// dropped again and again would otherwise take them from the allocator each time.
void* take_block(std::size_t bytes);
void give_block(void* block, std::size_t bytes) noexcept;

// An allocator drawing on the pool of blocks, for the small arrays a tree keeps per element.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(take_block(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { give_block(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

// The links of a cell: most have none or a few, kept inside the cell so that building a tree
// does not allocate per link; longer lists move to a pooled block. A list of at most `N` links
// holds them inline, a longer one on the heap (capacity 2^shift).
template <std::uint32_t N>
class LinkList {
 public:
  LinkList() {}
  LinkList(const LinkList&) = delete;
  LinkList& operator=(const LinkList&) = delete;
  ~LinkList() {
    if (shift_ != 0) give_block(heap_, sizeof(CellLink) << shift_);
  }
  CellLink* data() { return shift_ == 0 ? inline_ : heap_; }
  const CellLink* data() const { return shift_ == 0 ? inline_ : heap_; }
  const CellLink* begin() const { return data(); }
  const CellLink* end() const { return data() + size_; }
  CellLink& operator[](std::uint32_t i) { return data()[i]; }
  const CellLink& back() const { return data()[size_ - 1]; }
  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push_back(CellLink l) {
    if (size_ == capacity()) grow();
    data()[size_++] = l;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

 private:
  std::uint32_t capacity() const { return shift_ == 0 ? N : std::uint32_t{1} << shift_; }
  [[gnu::noinline]] void grow() {
    // The first heap list holds 8 links (or twice the inline ones), each next one twice that.
    std::uint8_t shift = shift_ != 0 ? static_cast<std::uint8_t>(shift_ + 1) : kFirstShift;
    auto* data = static_cast<CellLink*>(take_block(sizeof(CellLink) << shift));
    const CellLink* from = this->data();
    for (std::uint32_t i = 0; i < size_; ++i) data[i] = from[i];
    if (shift_ != 0) give_block(heap_, sizeof(CellLink) << shift_);
    heap_ = data;
    shift_ = shift;
  }
  static constexpr std::uint8_t kFirstShift = N < 4 ? 3 : (N < 8 ? 4 : 5);
  static_assert(N < 16);
  union {
    CellLink inline_[N];
    CellLink* heap_;
  };
  std::uint32_t size_ = 0;
  std::uint8_t shift_ = 0;

 public:
  // Bits of the list's owner, kept in what would be the list's padding.
  std::uint8_t owner_bits = 0;
};

// The cell whose binding is evaluating on this thread (null outside bindings and in handlers).
extern constinit thread_local Cell* t_evaluating;

// What a cell needs only while it evaluates: the cells it read last time, and for a property's
// binding its function and forward link. A cell without one (a plain value) has no sources.
struct Evaluation {
  Evaluation() = default;
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;
  virtual ~Evaluation() = default;
  static void* operator new(std::size_t bytes) { return take_block(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { give_block(block, bytes); }
  LinkList<3> sources;
  // While evaluating: how many of `sources` were read so far (they stand in front).
  std::uint32_t cursor = 0;
};
}  // namespace detail

// A node of the dependency graph: a value, a binding or a watcher. A plain value is its
// dependents' list and one null pointer; whatever a binding needs lives in its evaluation block.
class Cell {
 public:
  Cell() = default;
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;
  ~Cell();

  bool dirty() const { return (dependents_.owner_bits & kDirty) != 0; }

 protected:
  // Made by watchers only: a change of a source queues them instead of passing it on.
  struct AsWatcher {};
  explicit Cell(AsWatcher) { dependents_.owner_bits = kWatcher; }
  // Made by change signals only: a change of a source calls them at once.
  struct AsSignal {};
  explicit Cell(AsSignal) { dependents_.owner_bits = kSignal; }

  // Makes this cell a source of the binding being evaluated, if any. An evaluation keeps its
  // last sources: the ones read again move to the front as they are read; most are read in the
  // same order, found here at once without touching their cells.
  void track() const {
    Cell* reader = detail::t_evaluating;
    if (reader == nullptr) return;
    detail::Evaluation& ev = *reader->evaluation_;
    if (ev.cursor < ev.sources.size() && ev.sources[ev.cursor].cell == this) {
      ++ev.cursor;
      return;
    }
    track_slow(reader);
  }
  // Marks every dependent dirty (transitively).
  void notify_dependents();
  // Runs `evaluate` with this cell as the one collecting sources (the old ones dropped first).
  // A cell that reads itself while evaluating is a broken binding: fatal.
  void evaluate_tracked(const std::function<void()>& evaluate);
  // The same for a lambda, called as it is (every binding evaluates through here).
  template <class F>
  void evaluate_tracked(const F& evaluate) {
    Tracking tracking(*this);
    evaluate();
  }
  void drop_sources();
  void set_dirty(bool on) {
    dependents_.owner_bits = static_cast<std::uint8_t>(on ? dependents_.owner_bits | kDirty : dependents_.owner_bits & ~kDirty);
  }
  detail::Evaluation* evaluation() const { return evaluation_; }
  // Puts a new evaluation block in place of the old one (its sources dropped first).
  void replace_evaluation(detail::Evaluation* next);

 private:
  friend class Watcher;
  friend class ChangeSignal;
  friend struct CellLists;
  static constexpr std::uint8_t kDirty = 1, kEvaluating = 2, kWatcher = 4, kSignal = 8;
  // Called when a source changed: marks the cell dirty and passes it on (a watcher queues).
  void source_changed();
  // While alive, this cell collects the sources read (its old ones dropped first).
  struct Tracking {
    explicit Tracking(Cell& c) : cell(c), saved(detail::t_evaluating) {
      if (c.has_bit(kEvaluating) || c.evaluation_ == nullptr) begin_slow(c);
      c.evaluation_->cursor = 0;
      c.dependents_.owner_bits |= kEvaluating;
      detail::t_evaluating = &c;
    }
    ~Tracking() {
      cell.dependents_.owner_bits &= static_cast<std::uint8_t>(~kEvaluating);
      detail::t_evaluating = saved;
      if (cell.evaluation_->sources.size() > cell.evaluation_->cursor) drop_unread();
    }
    Tracking(const Tracking&) = delete;
    Tracking& operator=(const Tracking&) = delete;
    // A cell evaluating again inside its own evaluation (fatal), or evaluating for the first time.
    static void begin_slow(Cell& c);
    void drop_unread();
    Cell& cell;
    Cell* saved;
  };
  // The rest of `track`: a source read out of its last order, again, or for the first time.
  void track_slow(Cell* reader) const;
  bool has_bit(std::uint8_t bit) const { return (dependents_.owner_bits & bit) != 0; }
  // Moves or swaps links within an evaluation's sources, their far ends told.
  static void move_source(detail::Evaluation& ev, std::uint32_t from, std::uint32_t to);
  static void swap_sources(detail::Evaluation& ev, std::uint32_t a, std::uint32_t b);
  mutable detail::LinkList<1> dependents_;
  detail::Evaluation* evaluation_ = nullptr;
};

// While alive, reads are not tracked (a handler reading values must not become a source).
struct UntrackedScope {
  UntrackedScope();
  ~UntrackedScope();
  UntrackedScope(const UntrackedScope&) = delete;
  UntrackedScope& operator=(const UntrackedScope&) = delete;
  Cell* saved;
};

template <class T>
class Property : public Cell {
 public:
  Property() = default;
  explicit Property(T value) : value_(std::move(value)) {}

  // The value; a dirty binding is evaluated first.
  const T& get() const {
    track();
    if (dirty()) const_cast<Property*>(this)->refresh();
    return value_;
  }
  // A plain write: drops the binding (a two-way link passes the write on to its global).
  void set(T value) {
    if (evaluation() != nullptr) {
      if (Property<T>* forward = binding()->forward; forward != nullptr) {
        forward->set(std::move(value));
        return;
      }
      replace_evaluation(nullptr);
      set_dirty(false);
    }
    if (value_ == value) return;
    value_ = std::move(value);
    ++counters().value_changes;
    notify_dependents();
  }
  // A lazy binding, evaluated when read.
  template <class F>
  void bind(F binding) {
    replace_evaluation(new BindingOf<F>(std::move(binding)));
    set_dirty(true);
    notify_dependents();
  }
  // A two-way link: the value follows `global`, and writes here are writes to it.
  void link(Property<T>& global) {
    bind([g = &global] { return g->get(); });
    binding()->forward = &global;
  }
  bool bound() const { return evaluation() != nullptr; }

 private:
  struct Binding : detail::Evaluation {
    virtual T evaluate() = 0;
    Property<T>* forward = nullptr;
  };
  template <class F>
  struct BindingOf final : Binding {
    explicit BindingOf(F f) : function(std::move(f)) {}
    T evaluate() override { return function(); }
    F function;
  };
  Binding* binding() const { return static_cast<Binding*>(evaluation()); }

  // Out of line, so that a read of a clean value stays a few instructions wherever it stands.
  [[gnu::noinline]] void refresh() {
    Binding* b = binding();
    if (b == nullptr) return;
    evaluate_tracked([this, b] {
      ++counters().binding_evaluations;
      T next = b->evaluate();
      set_dirty(false);
      if (!(value_ == next)) {
        value_ = std::move(next);
        ++counters().value_changes;
      }
    });
  }

  T value_{};
};

// A record property is a property of a plain record compared field by field with the record's
// defaulted `==`: strings by content, floats by value (a NaN field is never equal, so writing it
// again notifies), nested models (shared handles) by identity.
template <class Record>
void record_property_set(Property<Record>& property, Record value) {
  property.set(std::move(value));
}

// Watchers queued by a change of what they watch; the update pass runs them.
class Watcher : public Cell {
 public:
  Watcher() : Cell(AsWatcher{}) {}
  virtual ~Watcher();
  // Runs the queued watchers (also those queued meanwhile, up to a bound: a handler that keeps
  // changing what it watches is a loop, fatal). Returns how many ran.
  static std::size_t run_pending();

 protected:
  virtual void run() = 0;

 private:
  friend class Cell;
  void queue();
  bool queued_ = false;
};

// A cell told at once, within the change, that something it read changed: nothing is queued and
// nothing passed on (the window's visit marks, which must be in place before the pass that
// follows the change).
class ChangeSignal : public Cell {
 public:
  ChangeSignal() : Cell(AsSignal{}) {}

 protected:
  ~ChangeSignal() = default;
  virtual void sources_changed() = 0;

 private:
  friend class Cell;
};

// A change handler: runs with the new value when the watched value changed, after the update
// pass noticed; silent when attached.
template <class T>
class ChangeHandler final : public Watcher {
 public:
  ChangeHandler(const Property<T>& watched, std::function<void(const T&)> handler)
      : watched_(watched), handler_(std::move(handler)) {
    evaluate_tracked([this] { last_ = watched_.get(); });
  }

 private:
  void run() override {
    T now{};
    evaluate_tracked([&] { now = watched_.get(); });
    if (now == last_) return;
    last_ = now;
    UntrackedScope untracked;
    handler_(last_);
  }
  const Property<T>& watched_;
  std::function<void(const T&)> handler_;
  T last_{};
};

[[noreturn]] void callback_reentered();

// A callback with one replaceable handler; no handler does nothing. A handler that calls its own
// callback again (directly or through others) is a loop: fatal.
template <class... Args>
class Callback {
 public:
  void set_handler(std::function<void(Args...)> handler) { handler_ = std::move(handler); }
  void clear() { handler_ = nullptr; }
  bool has_handler() const { return static_cast<bool>(handler_); }
  void operator()(Args... args) {
    if (!handler_) return;
    if (running_) callback_reentered();
    running_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{running_};
    // A copy, so that a handler replacing itself runs to its end.
    auto keep = handler_;
    UntrackedScope untracked;
    keep(args...);
  }

 private:
  std::function<void(Args...)> handler_;
  bool running_ = false;
};

// The shortest decimal text of a length: "13.5", "14", "0" (no exponent below 2^24).
std::string format_number(float value);

}  // namespace yvex::menu
