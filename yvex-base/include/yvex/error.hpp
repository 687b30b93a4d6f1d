#pragma once
// A general error: a message and the chain of its causes, outermost first.
// "{}" prints the message, "{:#}" the message followed by each cause after ": ".
#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace yvex {

// Any error value with a fixed English text.
template <class T>
concept Displayable = requires(const T& e) {
  { e.display() } -> std::convertible_to<std::string>;
};

// Error values that also carry causes (the text of each, outermost first).
template <class T>
concept HasCauses = Displayable<T> && requires(const T& e) {
  { e.causes() } -> std::convertible_to<const std::vector<std::string>&>;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // An error from any displayable error value; its causes come along.
  template <Displayable E>
    requires(!std::same_as<E, Error>)
  static Error from(const E& e) {
    Error out(std::string(e.display()));
    if constexpr (HasCauses<E>) out.causes_ = e.causes();
    return out;
  }

  // Puts context in front: the new message becomes the text, this one its first cause.
  Error context(std::string outer) const& {
    Error out(std::move(outer));
    out.causes_.reserve(causes_.size() + 1);
    out.causes_.push_back(message_);
    out.causes_.insert(out.causes_.end(), causes_.begin(), causes_.end());
    return out;
  }
  Error context(std::string outer) && {
    causes_.insert(causes_.begin(), std::move(message_));
    message_ = std::move(outer);
    return std::move(*this);
  }

  const std::string& display() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }
  // The "{:#}" text.
  std::string chain() const;

  bool operator==(const Error&) const = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

// "path: error" in the usual way.
template <Displayable E>
Error with_context(const E& e, std::string outer) {
  if constexpr (std::same_as<E, Error>) {
    return e.context(std::move(outer));
  } else {
    return Error::from(e).context(std::move(outer));
  }
}

}  // namespace yvex

template <yvex::Displayable T>
struct fmt::formatter<T> {
  bool alternate = false;
  constexpr auto parse(format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '#') {
      alternate = true;
      ++it;
    }
    if (it != ctx.end() && *it != '}') throw format_error("invalid format for an error value");
    return it;
  }
  template <class Ctx>
  auto format(const T& e, Ctx& ctx) const {
    auto out = fmt::format_to(ctx.out(), "{}", std::string_view(std::string(e.display())));
    if constexpr (yvex::HasCauses<T>) {
      if (alternate) {
        for (const auto& c : e.causes()) out = fmt::format_to(out, ": {}", c);
      }
    }
    return out;
  }
};
