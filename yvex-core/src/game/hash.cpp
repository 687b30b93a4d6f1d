// world_hash: one generic walk over the game state. Records are plain aggregates, so their
// members are reached through structured bindings after counting them; a record that is not an
// aggregate (a constructor, private members, a base class) or a member type nobody handles
// stops the build here instead of being skipped. The few non-aggregates get their own branch.
#include "yvex_core/worldhash.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "yvex_core/game.hpp"

namespace yvex_core {
namespace {

#include "game/field_visit.inc"

// ---- member counting ----

// Converts to any member type in an unevaluated aggregate initialisation. The const&& object
// parameter makes a converting constructor of the member type win over this conversion, so
// optionals and variants do not make the initialisation ambiguous.
struct AnyMember {
  template <class T>
  operator T&() const&&;
};

template <class T, std::size_t... I>
constexpr bool brace_constructible(std::index_sequence<I...>) {
  return requires { T{(static_cast<void>(I), AnyMember{})...}; };
}

template <class T, std::size_t N>
constexpr bool takes_members() {
  return brace_constructible<T>(std::make_index_sequence<N>{});
}

// The largest N with T{m1..mN} well-formed: the member count of an aggregate without bases.
template <class T, std::size_t Lo = 0, std::size_t Hi = kMaxVisitedFields + 1>
constexpr std::size_t member_count() {
  if constexpr (Lo == Hi) {
    return Lo;
  } else {
    constexpr std::size_t mid = (Lo + Hi + 1) / 2;
    if constexpr (takes_members<T, mid>()) return member_count<T, mid, Hi>();
    else return member_count<T, Lo, mid - 1>();
  }
}

// ---- type classes ----

template <class T> struct is_std_vector : std::false_type {};
template <class T, class A> struct is_std_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_std_deque : std::false_type {};
template <class T, class A> struct is_std_deque<std::deque<T, A>> : std::true_type {};
template <class T> struct is_std_array : std::false_type {};
template <class T, std::size_t N> struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_variant : std::false_type {};
template <class... T> struct is_variant<std::variant<T...>> : std::true_type {};
template <class T> struct is_box : std::false_type {};
template <class T> struct is_box<Box<T>> : std::true_type {};
template <class T> struct is_shared : std::false_type {};
template <class T> struct is_shared<std::shared_ptr<T>> : std::true_type {};
template <class T> struct is_pair : std::false_type {};
template <class A, class B> struct is_pair<std::pair<A, B>> : std::true_type {};

template <class T>
constexpr bool is_leaf = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Whether a value-initialised T can be made at compile time (to bind its members there).
template <class T>
constexpr bool constant_default = requires { typename std::bool_constant<(static_cast<void>(T{}), true)>; };

// The bytes of T's leaf members (numbers, enums) when T's object bytes are exactly those
// members' bytes in member order, without padding; 0 otherwise. Such values are hashed as one
// block (floats by their bits either way).
template <class T>
constexpr std::size_t leaf_bytes() {
  if constexpr (is_leaf<T>) {
    return sizeof(T);
  } else if constexpr (is_std_array<T>::value) {
    using E = typename T::value_type;
    return leaf_bytes<E>() == sizeof(E) && sizeof(T) == sizeof(E) * std::tuple_size_v<T> ? sizeof(T) : 0;
  } else if constexpr (std::is_class_v<T> && std::is_aggregate_v<T> && std::is_trivially_copyable_v<T> &&
                       constant_default<T> && !is_optional<T>::value && !is_variant<T>::value &&
                       !is_pair<T>::value) {
    std::size_t total = 0;
    bool all = true;
    const T t{};
    visit_fields<member_count<T>()>(t, [&](const auto& m) {
      using M = std::remove_cvref_t<decltype(m)>;
      constexpr std::size_t b = leaf_bytes<M>();
      if (b != sizeof(M)) all = false;
      total += sizeof(M);
    });
    return all && total == sizeof(T) ? total : 0;
  } else {
    return 0;
  }
}

// ---- the walk ----

struct Hasher {
  std::uint64_t h = 0x6a09e667f3bcc908ull;

  void word(std::uint64_t v) {
    h ^= v;
    h *= 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }

  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    word(n);
    for (; n >= 8; n -= 8, p += 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      word(v);
    }
    if (n > 0) {
      std::uint64_t v = 0;
      std::memcpy(&v, p, n);
      word(v);
    }
  }

  template <class T>
  void value(const T& v);

  template <class T>
  void range(const T& c) {
    word(c.size());
    for (const auto& e : c) value(e);
  }
};

template <class T>
void Hasher::value(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    word(v ? 1 : 0);
  } else if constexpr (std::is_floating_point_v<T>) {
    if constexpr (sizeof(T) == 4) word(std::bit_cast<std::uint32_t>(v));
    else word(std::bit_cast<std::uint64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    word(static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_enum_v<T>) {
    word(static_cast<std::uint64_t>(static_cast<std::underlying_type_t<T>>(v)));
  } else if constexpr (std::is_same_v<T, const char*>) {
    // Notices point at fixed texts: their content counts, never the address.
    word(v != nullptr);
    if (v) bytes(v, std::strlen(v));
  } else if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>) {
    static_assert(!sizeof(T*), "world_hash: a raw pointer in the game state (its address would differ between runs)");
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    bytes(v.data(), v.size());
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    word(0);
  } else if constexpr (is_std_vector<T>::value || is_std_array<T>::value) {
    using E = typename T::value_type;
    if constexpr (leaf_bytes<E>() == sizeof(E) && !std::is_same_v<E, bool>) {
      bytes(v.data(), v.size() * sizeof(E));
    } else {
      range(v);
    }
  } else if constexpr (is_std_deque<T>::value) {
    range(v);
  } else if constexpr (is_optional<T>::value || is_box<T>::value) {
    word(v ? 1 : 0);
    if (v) value(*v);
  } else if constexpr (is_variant<T>::value) {
    word(v.index());
    std::visit([this](const auto& alt) { value(alt); }, v);
  } else if constexpr (is_pair<T>::value) {
    value(v.first);
    value(v.second);
  } else if constexpr (std::is_same_v<T, TaskKind>) {
    // Has a constructor; the payload is zero except for screen effects.
    word(static_cast<std::uint64_t>(v.tag));
    word(v.payload);
  } else if constexpr (std::is_same_v<T, yvex_out::TextArgs>) {
    // Owns its argument list behind a pointer.
    range(v.span());
  } else if constexpr (std::is_same_v<T, AnmScriptHandle>) {
    // Sprite scripts are copied on write by the instructions that patch them: their code is
    // game state.
    word(v != nullptr);
    if (v) value(*v);
  } else if constexpr (is_shared<T>::value) {
    // Files loaded once and shared by every clone (script and stage files, dialogue): only
    // whether one is held.
    word(v != nullptr);
  } else if constexpr (std::is_class_v<T> && std::is_aggregate_v<T>) {
    if constexpr (leaf_bytes<T>() == sizeof(T)) {
      bytes(&v, sizeof(T));
    } else {
      constexpr std::size_t n = member_count<T>();
      static_assert(n <= kMaxVisitedFields, "world_hash: a record with more members than visit_fields handles");
      visit_fields<n>(v, [this](const auto& m) { value(m); });
    }
  } else {
    static_assert(!sizeof(T*), "world_hash: a member type without a rule (give it a branch in hash.cpp)");
  }
}

}  // namespace

std::uint64_t world_hash(const WorldState& state) {
  Hasher h;
  h.value(state);
  // A final mix so that nearby states do not give nearby hashes.
  std::uint64_t x = h.h;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

}  // namespace yvex_core
