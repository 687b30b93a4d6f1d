/*
 * Carries a value or an error out of a call, in a variant, or in an optional error when there is
 * no value to return. A failing function returns err(...), whose Unexpected wrapper converts into
 * the Result type that function declares. Callers test ok() before taking value() or error(),
 * because asking for the wrong one ends in fatal; the macros at the end do that test and return
 * early.
 */
#pragma once
// Result<T, E>: the value of a fallible operation. Errors are values, never exceptions.
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace yvex {

[[noreturn]] void fatal(const char* message);

template <class E>
struct Unexpected {
  E error;
};

// Wraps an error so that it converts into any Result whose error type accepts it.
template <class E>
Unexpected<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // Building by index keeps value and error apart even when T and E are the same type.
  Result(const T& v) : v_(std::in_place_index<0>, v) {}
  Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
  // T itself is left to the two constructors above, and Result to its own copy and move.
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class U>
    requires std::is_constructible_v<E, U &&>
  Result(Unexpected<U> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { check_value(); return std::get<0>(v_); }
  const T& value() const& { check_value(); return std::get<0>(v_); }
  // The reference points into this Result, so one taken from a temporary must be used before the
  // full expression ends.
  T&& value() && { check_value(); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { check_error(); return std::get<1>(v_); }
  const E& error() const& { check_error(); return std::get<1>(v_); }
  E&& error() && { check_error(); return std::get<1>(std::move(v_)); }

  // Copies the value even out of a temporary Result; an error is dropped for the fallback.
  T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

 private:
  void check_value() const {
    if (!ok()) fatal("Result: value taken from an error");
  }
  void check_error() const {
    if (ok()) fatal("Result: error taken from a value");
  }
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Default construction means success, as no error is stored.
  Result() = default;
  template <class U>
    requires std::is_constructible_v<E, U &&>
  Result(Unexpected<U> e) : e_(std::move(e.error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const {
    if (!ok()) fatal("Result: value taken from an error");
  }
  E& error() & { check_error(); return *e_; }
  const E& error() const& { check_error(); return *e_; }
  E&& error() && { check_error(); return std::move(*e_); }

 private:
  void check_error() const {
    if (ok()) fatal("Result: error taken from a value");
  }
  std::optional<E> e_;
};

}  // namespace yvex

#define YVEX_CONCAT_INNER_(a, b) a##b
#define YVEX_CONCAT_(a, b) YVEX_CONCAT_INNER_(a, b)
// Expands to several statements so that a variable declared in lhs stays in scope; an unbraced if
// cannot hold it.
#define YVEX_TRY_IMPL_(tmp, lhs, expr)                    \
  auto tmp = (expr);                                      \
  if (!tmp.ok()) return ::yvex::err(std::move(tmp).error()); \
  lhs = std::move(tmp).value()

// YVEX_TRY(auto x, f()); returns f()'s error from the enclosing function, else binds the value.
#define YVEX_TRY(lhs, expr) YVEX_TRY_IMPL_(YVEX_CONCAT_(yvex_try_, __LINE__), lhs, expr)

// YVEX_CHECK(f()); for Result<void, E> and results whose value is not wanted.
#define YVEX_CHECK(expr)                                                        \
  do {                                                                          \
    auto yvex_check_ = (expr);                                                  \
    if (!yvex_check_.ok()) return ::yvex::err(std::move(yvex_check_).error()); \
  } while (0)
