#include "yvex_menu/property.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <yvex/fatal.hpp>

namespace yvex::menu {

namespace {

thread_local Counters t_counters;
thread_local Cell* t_evaluating = nullptr;
thread_local std::vector<Watcher*> t_pending;

// A handler that keeps waking itself (or a ring of handlers) would run forever.
constexpr std::size_t kMaxWatcherRuns = 100000;
constexpr std::size_t kSearchedSources = 16;
thread_local std::uint64_t t_evaluations = 0;

}  // namespace

namespace detail {

namespace {

// Freed link blocks of the first heap sizes (8, 16 and 32 links), kept for the next bindings of
// this thread: a tree built and dropped again and again would otherwise take most of its
// bindings' lists from the allocator each time. A free block holds the next one in its first
// link. Trivially destructible, so that a cell outliving the thread's pool still finds it.
struct LinkBlocks {
  static constexpr int kClasses = 3;
  CellLink* free[kClasses] = {};
  bool gone = false;
};
thread_local LinkBlocks t_link_blocks;

// Hands the kept blocks back when the thread ends.
struct LinkBlocksDrain {
  ~LinkBlocksDrain() {
    for (CellLink*& head : t_link_blocks.free) {
      while (head != nullptr) {
        CellLink* next = reinterpret_cast<CellLink*>(head[0].cell);
        delete[] head;
        head = next;
      }
    }
    t_link_blocks.gone = true;
  }
};
thread_local LinkBlocksDrain t_link_blocks_drain;

int block_class(std::uint32_t capacity) {
  switch (capacity) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    default: return -1;
  }
}

CellLink* take_block(std::uint32_t capacity) {
  int c = block_class(capacity);
  if (c >= 0 && !t_link_blocks.gone) {
    (void)&t_link_blocks_drain;
    CellLink*& head = t_link_blocks.free[c];
    if (head != nullptr) {
      CellLink* block = head;
      head = reinterpret_cast<CellLink*>(block[0].cell);
      return block;
    }
  }
  return new CellLink[capacity];
}

}  // namespace

void LinkList::grow() {
  std::uint32_t capacity = capacity_ < 8 ? 8 : capacity_ * 2;
  CellLink* data = take_block(capacity);
  std::copy(data_, data_ + size_, data);
  if (data_ != inline_) release(data_, capacity_);
  data_ = data;
  capacity_ = capacity;
}

void LinkList::release(CellLink* data, std::uint32_t capacity) {
  int c = block_class(capacity);
  if (c < 0 || t_link_blocks.gone) {
    delete[] data;
    return;
  }
  (void)&t_link_blocks_drain;
  data[0].cell = reinterpret_cast<Cell*>(t_link_blocks.free[c]);
  t_link_blocks.free[c] = data;
}

}  // namespace detail

Counters& counters() { return t_counters; }

void Cell::drop_link_at(detail::LinkList& list, std::uint32_t at, detail::LinkList Cell::*far) {
  std::uint32_t last = list.size() - 1;
  if (at != last) {
    detail::CellLink moved = list[last];
    list[at] = moved;
    (moved.cell->*far)[moved.back].back = at;
  }
  list.pop_back();
}

Cell::~Cell() {
  drop_sources();
  // Front to back: a link moved into a dropped one's place lies further on, its end told.
  for (std::uint32_t i = 0; i < dependents_.size(); ++i) {
    drop_link_at(dependents_[i].cell->sources_, dependents_[i].back, &Cell::dependents_);
  }
  dependents_.clear();
  if (t_evaluating == this) t_evaluating = nullptr;
}

void Cell::track() const {
  Cell* reader = t_evaluating;
  if (reader == nullptr) return;
  if (reader == this) fatal("declarative menu: a binding reads its own property");
  if (last_reader_ == reader && last_reading_ == reader->evaluation_) return;
  last_reader_ = reader;
  last_reading_ = reader->evaluation_;
  // A long source list is not searched: a cell read again after a nested evaluation may then
  // stand twice, which costs one more wake-up and nothing else.
  // Every link stands at both ends: the shorter list answers whether it is there already
  // (a value first read has no dependents at all).
  if (reader->sources_.size() <= kSearchedSources) {
    if (dependents_.size() < reader->sources_.size()) {
      for (const detail::CellLink& l : dependents_) {
        if (l.cell == reader) return;
      }
    } else {
      for (const detail::CellLink& l : reader->sources_) {
        if (l.cell == this) return;
      }
    }
  }
  std::uint32_t at_reader = reader->sources_.size(), at_this = dependents_.size();
  reader->sources_.push_back({const_cast<Cell*>(this), at_this});
  dependents_.push_back({reader, at_reader});
}

void Cell::notify_dependents() {
  if (dependents_.empty()) return;
  // A copy: a dependent may drop its sources while being told. Most cells have a few
  // dependents, copied on the stack.
  constexpr std::size_t kOnStack = 16;
  std::size_t n = dependents_.size();
  if (n <= kOnStack) {
    Cell* deps[kOnStack];
    for (std::size_t i = 0; i < n; ++i) deps[i] = dependents_.begin()[i].cell;
    for (std::size_t i = 0; i < n; ++i) deps[i]->source_changed();
    return;
  }
  std::vector<Cell*> deps;
  deps.reserve(n);
  for (const detail::CellLink& l : dependents_) deps.push_back(l.cell);
  for (Cell* d : deps) d->source_changed();
}

void Cell::source_changed() {
  if (dirty_) return;
  dirty_ = true;
  notify_dependents();
}

void Cell::drop_sources() {
  // Front to back, as in the destructor: a link of this cell moved within a source's list is
  // one not yet dropped, and its end here is told where it went.
  for (std::uint32_t i = 0; i < sources_.size(); ++i) {
    drop_link_at(sources_[i].cell->dependents_, sources_[i].back, &Cell::sources_);
  }
  sources_.clear();
}

Cell::Tracking::Tracking(Cell& c) : cell(c), saved(t_evaluating) {
  if (c.evaluating_) fatal("declarative menu: a binding reads its own property");
  c.drop_sources();
  c.evaluating_ = true;
  c.evaluation_ = ++t_evaluations;
  t_evaluating = &c;
}

Cell::Tracking::~Tracking() {
  cell.evaluating_ = false;
  t_evaluating = saved;
}

void Cell::evaluate_tracked(const std::function<void()>& evaluate) {
  Tracking tracking(*this);
  evaluate();
}

UntrackedScope::UntrackedScope() : saved(t_evaluating) { t_evaluating = nullptr; }
UntrackedScope::~UntrackedScope() { t_evaluating = saved; }

Watcher::~Watcher() {
  if (queued_) t_pending.erase(std::remove(t_pending.begin(), t_pending.end(), this), t_pending.end());
}

void Watcher::source_changed() {
  dirty_ = true;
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
    w->dirty_ = false;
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
