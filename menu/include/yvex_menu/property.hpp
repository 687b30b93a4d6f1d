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
Counters& counters();

class Cell;

namespace detail {
// One end of a link between a binding and a cell it reads: the cell at the other end, and where
// this link's other end stands in that cell's list, so that either end drops it at once.
struct CellLink {
  Cell* cell;
  std::uint32_t back;
};

// The links of a cell: most have one or two, kept inside the cell so that building a tree does
// not allocate per link; longer lists move to the heap.
class LinkList {
 public:
  LinkList() = default;
  LinkList(const LinkList&) = delete;
  LinkList& operator=(const LinkList&) = delete;
  ~LinkList() {
    if (data_ != inline_) release(data_, capacity_);
  }
  const CellLink* begin() const { return data_; }
  const CellLink* end() const { return data_ + size_; }
  CellLink& operator[](std::uint32_t i) { return data_[i]; }
  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push_back(CellLink l) {
    if (size_ == capacity_) grow();
    data_[size_++] = l;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

 private:
  void grow();
  static void release(CellLink* data, std::uint32_t capacity);
  static constexpr std::uint32_t kInline = 2;
  CellLink* data_ = inline_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  CellLink inline_[kInline];
};
}  // namespace detail

// A node of the dependency graph: a value, a binding or a watcher.
class Cell {
 public:
  Cell() = default;
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;
  virtual ~Cell();

  bool dirty() const { return dirty_; }

 protected:
  // Makes this cell a source of the binding being evaluated, if any.
  void track() const;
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
  // Called when a source changed; the default marks the cell dirty and passes it on.
  virtual void source_changed();
  bool dirty_ = false;

 private:
  friend struct EvaluationScope;
  // While alive, this cell collects the sources read (its old ones dropped first).
  struct Tracking {
    explicit Tracking(Cell& cell);
    ~Tracking();
    Tracking(const Tracking&) = delete;
    Tracking& operator=(const Tracking&) = delete;
    Cell& cell;
    Cell* saved;
  };
  // Drops the link at `at` of a list, the last one taking its place; its other end, in the
  // list `far` of the cell it names, is told where it went.
  static void drop_link_at(detail::LinkList& list, std::uint32_t at, detail::LinkList Cell::*far);
  mutable detail::LinkList dependents_;
  detail::LinkList sources_;
  bool evaluating_ = false;
  // The evaluation that last tracked this cell, so that a binding reading it again (a box over
  // thousands of cells reads each several times) finds it at once.
  mutable const Cell* last_reader_ = nullptr;
  mutable std::uint64_t last_reading_ = 0;
  std::uint64_t evaluation_ = 0;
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
    const_cast<Property*>(this)->refresh();
    return value_;
  }
  // A plain write: drops the binding (a two-way link passes the write on to its global).
  void set(T value) {
    if (forward_ != nullptr) {
      forward_->set(std::move(value));
      return;
    }
    binding_ = nullptr;
    drop_sources();
    dirty_ = false;
    if (value_ == value) return;
    value_ = std::move(value);
    ++counters().value_changes;
    notify_dependents();
  }
  // A lazy binding, evaluated when read.
  void bind(std::function<T()> binding) {
    forward_ = nullptr;
    binding_ = std::move(binding);
    dirty_ = true;
    notify_dependents();
  }
  // A two-way link: the value follows `global`, and writes here are writes to it.
  void link(Property<T>& global) {
    bind([g = &global] { return g->get(); });
    forward_ = &global;
  }
  bool bound() const { return static_cast<bool>(binding_); }

 private:
  void refresh() {
    if (!dirty_ || !binding_) return;
    evaluate_tracked([this] {
      ++counters().binding_evaluations;
      T next = binding_();
      dirty_ = false;
      if (!(value_ == next)) {
        value_ = std::move(next);
        ++counters().value_changes;
      }
    });
  }

  T value_{};
  std::function<T()> binding_;
  Property<T>* forward_ = nullptr;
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
  ~Watcher() override;
  // Runs the queued watchers (also those queued meanwhile, up to a bound: a handler that keeps
  // changing what it watches is a loop, fatal). Returns how many ran.
  static std::size_t run_pending();

 protected:
  void source_changed() override;
  virtual void run() = 0;

 private:
  bool queued_ = false;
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
