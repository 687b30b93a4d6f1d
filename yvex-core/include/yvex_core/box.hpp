#pragma once
// An optional owned object that copies deeply: the game state is cloned member by member,
// and every boxed manager gets a new box holding a copy of its object.
#include <memory>
#include <utility>

namespace yvex_core {

template <class T>
class Box {
 public:
  Box() = default;
  Box(std::unique_ptr<T> p) : p_(std::move(p)) {}
  Box(const Box& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  template <class... A>
  T& emplace(A&&... args) {
    p_ = std::make_unique<T>(std::forward<A>(args)...);
    return *p_;
  }
  // Takes the object out for the length of a callback; `put` returns it.
  std::unique_ptr<T> take() { return std::move(p_); }
  void put(std::unique_ptr<T> p) { p_ = std::move(p); }
  void reset() { p_.reset(); }

  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  // Deep: two boxes are equal when both are empty or their objects are equal.
  friend bool operator==(const Box& a, const Box& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  T* operator->() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace yvex_core
