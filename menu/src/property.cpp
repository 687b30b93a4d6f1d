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

void erase_one(std::vector<Cell*>& cells, Cell* c) {
  auto it = std::find(cells.begin(), cells.end(), c);
  if (it != cells.end()) {
    *it = cells.back();
    cells.pop_back();
  }
}

}  // namespace

Counters& counters() { return t_counters; }

Cell::~Cell() {
  drop_sources();
  for (Cell* d : dependents_) erase_one(d->sources_, this);
  if (t_evaluating == this) t_evaluating = nullptr;
}

void Cell::track() const {
  Cell* reader = t_evaluating;
  if (reader == nullptr) return;
  if (reader == this) fatal("declarative menu: a binding reads its own property");
  if (std::find(reader->sources_.begin(), reader->sources_.end(), this) != reader->sources_.end()) return;
  reader->sources_.push_back(const_cast<Cell*>(this));
  dependents_.push_back(reader);
}

void Cell::notify_dependents() {
  // A copy: a dependent may drop its sources while being told.
  auto deps = dependents_;
  for (Cell* d : deps) d->source_changed();
}

void Cell::source_changed() {
  if (dirty_) return;
  dirty_ = true;
  notify_dependents();
}

void Cell::drop_sources() {
  for (Cell* s : sources_) erase_one(s->dependents_, this);
  sources_.clear();
}

void Cell::evaluate_tracked(const std::function<void()>& evaluate) {
  if (evaluating_) fatal("declarative menu: a binding reads its own property");
  drop_sources();
  evaluating_ = true;
  Cell* saved = t_evaluating;
  t_evaluating = this;
  struct Restore {
    Cell* self;
    Cell* saved;
    ~Restore() {
      self->evaluating_ = false;
      t_evaluating = saved;
    }
  } restore{this, saved};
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

std::string format_number(float value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0.0f) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace yvex::menu
