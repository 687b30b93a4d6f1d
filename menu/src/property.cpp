#include "yvex_menu/property.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <yvex/fatal.hpp>

namespace yvex::menu {

namespace {

thread_local std::vector<Watcher*> t_pending;

// A handler that keeps waking itself (or a ring of handlers) would run forever.
constexpr std::size_t kMaxWatcherRuns = 100000;
constexpr std::size_t kSearchedSources = 16;
constexpr std::uint32_t kNone = ~std::uint32_t{0};

}  // namespace

namespace detail {

constinit thread_local Cell* t_evaluating = nullptr;
constinit thread_local Counters t_counters;

namespace {

// Freed blocks by size (16 bytes a step up to 512, then 128 bytes a step up to 4096: bindings,
// link lists and elements), kept for the next ones of this thread. A free block holds the next
// one in its first word. Trivially destructible, so that a cell outliving the thread's pool
// still finds it (and then goes to the allocator).
struct BlockPool {
  static constexpr std::size_t kStep = 16, kSmall = 32, kLargeStep = 128, kLargest = 4096;
  static constexpr std::size_t kClasses = kSmall + (kLargest - kStep * kSmall) / kLargeStep;
  void* free[kClasses] = {};
  bool gone = false;
};
thread_local BlockPool t_blocks;

// Hands the kept blocks back when the thread ends.
struct BlockPoolDrain {
  ~BlockPoolDrain() {
    for (void*& head : t_blocks.free) {
      while (head != nullptr) {
        void* next = *static_cast<void**>(head);
        ::operator delete(head);
        head = next;
      }
    }
    t_blocks.gone = true;
  }
};
thread_local BlockPoolDrain t_blocks_drain;

// The pool's class of a size, or kClasses for sizes it does not keep.
std::size_t block_class(std::size_t bytes) {
  constexpr std::size_t small_end = BlockPool::kStep * BlockPool::kSmall;
  if (bytes == 0 || bytes > BlockPool::kLargest) return BlockPool::kClasses;
  if (bytes <= small_end) return (bytes - 1) / BlockPool::kStep;
  return BlockPool::kSmall + (bytes - small_end - 1) / BlockPool::kLargeStep;
}

// The size of the blocks of a class.
std::size_t class_bytes(std::size_t c) {
  if (c < BlockPool::kSmall) return (c + 1) * BlockPool::kStep;
  return BlockPool::kStep * BlockPool::kSmall + (c - BlockPool::kSmall + 1) * BlockPool::kLargeStep;
}

}  // namespace

void* take_block(std::size_t bytes) {
  const std::size_t c = block_class(bytes);
  if (c == BlockPool::kClasses || t_blocks.gone) return ::operator new(bytes);
  (void)&t_blocks_drain;
  void*& head = t_blocks.free[c];
  if (head == nullptr) return ::operator new(class_bytes(c));
  void* block = head;
  head = *static_cast<void**>(block);
  return block;
}

void give_block(void* block, std::size_t bytes) noexcept {
  const std::size_t c = block_class(bytes);
  if (c == BlockPool::kClasses || t_blocks.gone) {
    ::operator delete(block);
    return;
  }
  (void)&t_blocks_drain;
  *static_cast<void**>(block) = t_blocks.free[c];
  t_blocks.free[c] = block;
}

}  // namespace detail


namespace {

// Drops the link at `at` of a list, the last one taking its place; its other end, in the list
// `far` gives of the cell it names, is told where it went.
template <class List, class Far>
void drop_link_at(List& list, std::uint32_t at, Far far) {
  std::uint32_t last = list.size() - 1;
  if (at != last) {
    detail::CellLink moved = list[last];
    list[at] = moved;
    far(*moved.cell)[moved.back].back = at;
  }
  list.pop_back();
}

}  // namespace

// The far ends' lists, for the links' other ends.
struct CellLists {
  struct Dependents {
    auto& operator()(Cell& c) const { return c.dependents_; }
  };
  struct Sources {
    auto& operator()(Cell& c) const { return c.evaluation_->sources; }
  };
};

Cell::~Cell() {
  if (evaluation_ != nullptr) {
    drop_sources();
    delete evaluation_;
  }
  // Front to back: a link moved into a dropped one's place lies further on, its end told.
  for (std::uint32_t i = 0; i < dependents_.size(); ++i) {
    Cell& reader = *dependents_[i].cell;
    std::uint32_t at = dependents_[i].back;
    detail::Evaluation& ev = *reader.evaluation_;
    // A reader in the middle of its evaluation keeps the links it read so far in front: the
    // last of those fills the hole, and the list's last fills its place.
    if (reader.has_bit(kEvaluating) && at < ev.cursor) {
      --ev.cursor;
      move_source(ev, ev.cursor, at);
      at = ev.cursor;
    }
    drop_link_at(ev.sources, at, CellLists::Dependents{});
  }
  if (detail::t_evaluating == this) detail::t_evaluating = nullptr;
}

void Cell::replace_evaluation(detail::Evaluation* next) {
  if (evaluation_ != nullptr) {
    drop_sources();
    delete evaluation_;
  }
  evaluation_ = next;
}

void Cell::move_source(detail::Evaluation& ev, std::uint32_t from, std::uint32_t to) {
  if (from == to) return;
  detail::CellLink moved = ev.sources[from];
  ev.sources[to] = moved;
  moved.cell->dependents_[moved.back].back = to;
}

void Cell::swap_sources(detail::Evaluation& ev, std::uint32_t a, std::uint32_t b) {
  if (a == b) return;
  detail::CellLink la = ev.sources[a], lb = ev.sources[b];
  ev.sources[a] = lb;
  ev.sources[b] = la;
  lb.cell->dependents_[lb.back].back = a;
  la.cell->dependents_[la.back].back = b;
}

void Cell::track_slow(Cell* reader) const {
  if (reader == this) fatal("declarative menu: a binding reads its own property");
  detail::Evaluation& ev = *reader->evaluation_;
  auto& sources = ev.sources;
  const std::uint32_t cur = ev.cursor;
  // Where a link between the two stands in the reader's list, if it is found: the shorter of
  // the two lists is searched; when both are long a cell read again may stand twice, which
  // costs one more wake-up and nothing else.
  std::uint32_t found = kNone;
  if (sources.size() <= kSearchedSources && sources.size() <= dependents_.size()) {
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
      if (sources[i].cell == this) {
        found = i;
        if (found < cur) return;  // read already in this evaluation
      }
    }
  } else if (dependents_.size() <= kSearchedSources) {
    for (const detail::CellLink& l : dependents_) {
      if (l.cell == reader) {
        found = l.back;
        if (found < cur) return;
      }
    }
  }
  if (found == kNone) {
    found = sources.size();
    sources.push_back({const_cast<Cell*>(this), dependents_.size()});
    dependents_.push_back({reader, found});
  }
  if (found != cur) swap_sources(ev, cur, found);
  ev.cursor = cur + 1;
}

void Cell::notify_dependents() {
  // Telling a dependent only marks it (or queues a watcher): no list changes meanwhile, so the
  // list is walked as it stands.
  for (const detail::CellLink& l : dependents_) l.cell->source_changed();
}

void Cell::source_changed() {
  if (has_bit(kSignal)) {
    static_cast<ChangeSignal*>(this)->sources_changed();
    return;
  }
  if (has_bit(kWatcher)) {
    set_dirty(true);
    static_cast<Watcher*>(this)->queue();
    return;
  }
  if (dirty()) return;
  set_dirty(true);
  notify_dependents();
}

void Cell::drop_sources() {
  if (evaluation_ == nullptr) return;
  auto& sources = evaluation_->sources;
  // Front to back, as in the destructor: a link of this cell moved within a source's list is
  // one not yet dropped, and its end here is told where it went.
  for (std::uint32_t i = 0; i < sources.size(); ++i) {
    drop_link_at(sources[i].cell->dependents_, sources[i].back, CellLists::Sources{});
  }
  sources.clear();
}

void Cell::Tracking::begin_slow(Cell& c) {
  if (c.has_bit(kEvaluating)) fatal("declarative menu: a binding reads its own property");
  c.evaluation_ = new detail::Evaluation;
}

void Cell::Tracking::drop_unread() {
  // The old sources not read this time, from the end: nothing moves within this list.
  auto& sources = cell.evaluation_->sources;
  while (sources.size() > cell.evaluation_->cursor) {
    const detail::CellLink l = sources[sources.size() - 1];
    drop_link_at(l.cell->dependents_, l.back, CellLists::Sources{});
    sources.pop_back();
  }
}

void Cell::evaluate_tracked(const std::function<void()>& evaluate) {
  Tracking tracking(*this);
  evaluate();
}

UntrackedScope::UntrackedScope() : saved(detail::t_evaluating) { detail::t_evaluating = nullptr; }
UntrackedScope::~UntrackedScope() { detail::t_evaluating = saved; }

Watcher::~Watcher() {
  if (queued_) t_pending.erase(std::remove(t_pending.begin(), t_pending.end(), this), t_pending.end());
}

void Watcher::queue() {
  if (queued_) return;
  queued_ = true;
  t_pending.push_back(this);
}

std::size_t Watcher::run_pending() {
  std::size_t runs = 0;
  while (!t_pending.empty()) {
    Watcher* w = t_pending.front();
    t_pending.erase(t_pending.begin());
    w->queued_ = false;
    w->set_dirty(false);
    if (++runs > kMaxWatcherRuns) fatal("declarative menu: change handlers keep waking each other");
    w->run();
  }
  return runs;
}

void callback_reentered() { fatal("declarative menu: a callback was called again from its own handler"); }

namespace {

// A double in fixed notation from its shortest round-trip digits ("1.0000000200408773e+20"
// becomes "100000002004087730000").
std::string fixed_from_shortest(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  std::size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  int exponent = std::stoi(sci.substr(e + 1));
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The point stands after digit `exponent + 1`.
  int point = exponent + 1;
  std::string out;
  if (point >= static_cast<int>(digits.size())) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + out : out;
}

}  // namespace

std::string format_number(float value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0.0f) return "0";
  // Past 2^24 a float no longer holds every whole number: such values print as doubles.
  if (std::fabs(value) >= 16777216.0f) return fixed_from_shortest(static_cast<double>(value));
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace yvex::menu
