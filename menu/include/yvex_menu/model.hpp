#pragma once
// Shared list models for repeaters: rows of a plain record with row notifications. The row count
// is a tracked value that bindings depend on. Single-thread.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "yvex_menu/property.hpp"

namespace yvex::menu {

class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void rows_added(std::size_t first, std::size_t count) = 0;
  virtual void row_changed(std::size_t row) = 0;
  virtual void rows_removed(std::size_t first, std::size_t count) = 0;
  virtual void model_reset() = 0;
};

template <class Row>
class ListModel {
 public:
  ListModel() = default;
  explicit ListModel(std::vector<Row> rows) : rows_(std::move(rows)), count_(static_cast<int>(rows_.size())) {}

  // The row count, as a value bindings depend on.
  int row_count() const { return count_.get(); }
  const Row& row(std::size_t i) const { return rows_.at(i); }
  std::size_t size() const { return rows_.size(); }

  void append(Row row) {
    rows_.push_back(std::move(row));
    count_.set(static_cast<int>(rows_.size()));
    for (auto* o : observers()) o->rows_added(rows_.size() - 1, 1);
  }
  void set_row(std::size_t i, Row row) {
    if (i >= rows_.size()) return;
    rows_[i] = std::move(row);
    for (auto* o : observers()) o->row_changed(i);
  }
  // Removes the last `count` rows (fewer when there are fewer).
  void remove_last(std::size_t count = 1) {
    count = std::min(count, rows_.size());
    if (count == 0) return;
    rows_.resize(rows_.size() - count);
    count_.set(static_cast<int>(rows_.size()));
    for (auto* o : observers()) o->rows_removed(rows_.size(), count);
  }
  void replace_all(std::vector<Row> rows) {
    rows_ = std::move(rows);
    count_.set(static_cast<int>(rows_.size()));
    for (auto* o : observers()) o->model_reset();
  }

  void add_observer(ModelObserver* o) { observers_.push_back(o); }
  void remove_observer(ModelObserver* o) { std::erase(observers_, o); }

 private:
  // A copy: an observer may go away while being told.
  std::vector<ModelObserver*> observers() const { return observers_; }
  std::vector<Row> rows_;
  Property<int> count_{0};
  std::vector<ModelObserver*> observers_;
};

template <class Row>
using ModelHandle = std::shared_ptr<ListModel<Row>>;

// The one empty model of a row type (per thread, as every graph is), for bindings that yield
// "no rows"; never written to.
template <class Row>
const ModelHandle<Row>& empty_model() {
  thread_local const ModelHandle<Row> model = std::make_shared<ListModel<Row>>();
  return model;
}

}  // namespace yvex::menu
