/*
 * Joins an error's message and causes; without causes, the message alone.
 */
#include "yvex/error.hpp"

namespace yvex {

std::string Error::chain() const {
  std::string out = message_;
  for (const auto& c : causes_) {
    out += ": ";
    out += c;
  }
  return out;
}

}  // namespace yvex
