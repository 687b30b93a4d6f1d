#pragma once
// A member worked out from the rest of the record it sits in (a bound, a summary) to speed up
// its readers. The state hashes and dumps leave it out, as it holds nothing they do not hold
// already, and it compares equal whatever it holds; whoever changes what it sums up keeps it
// up to date.
namespace yvex_core {

template <class T>
struct Derived {
  T value{};
  bool operator==(const Derived&) const { return true; }
};

}  // namespace yvex_core
