// world_hash: one generic walk over the game state. Records are plain aggregates, so their
// members are reached through structured bindings after counting them; a record that is not an
// aggregate (a constructor, private members, a base class) or a member type nobody handles
// stops the build here instead of being skipped. The few non-aggregates get their own branch.
#include "yvex_core/worldhash.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "yvex_core/derived.hpp"
#include "yvex_core/game.hpp"
#include "yvex_out/drawfmt.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {
namespace hash_detail {

// Converts to any member type in an unevaluated aggregate initialisation. The const&& object
// parameter makes a converting constructor of the member type win over this conversion, so
// optionals and variants do not make the initialisation ambiguous. Outside the file's unnamed
// namespace: clang warns of an internal function that is declared and never defined, although
// it is only named where nothing is evaluated.
struct AnyMember {
  template <class T>
  operator T&() const&&;
};

}  // namespace hash_detail

namespace {

#include "game/field_visit.inc"

// ---- member counting ----

using hash_detail::AnyMember;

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
template <class T> struct is_derived : std::false_type {};
template <class T> struct is_derived<Derived<T>> : std::true_type {};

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
                       !is_pair<T>::value && !is_derived<T>::value) {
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

// ---- outputs ----

// The odd multiplier of both digests' lanes.
constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ull;

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The eight-lane rounds of FastOut over `rounds` times 64 bytes. The lanes live in locals so
// that they stay in registers: kept in an array, each round stored and reloaded all eight.
std::array<std::uint64_t, 8> fast_rounds(const std::array<std::uint64_t, 8>& lanes, const unsigned char* p,
                                         std::size_t rounds) {
  std::uint64_t l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
  std::uint64_t l4 = lanes[4], l5 = lanes[5], l6 = lanes[6], l7 = lanes[7];
  for (std::size_t r = 0; r < rounds; ++r, p += 64) {
    l0 = (l0 ^ load_word(p)) * kOdd;
    l1 = (l1 ^ load_word(p + 8)) * kOdd;
    l2 = (l2 ^ load_word(p + 16)) * kOdd;
    l3 = (l3 ^ load_word(p + 24)) * kOdd;
    l4 = (l4 ^ load_word(p + 32)) * kOdd;
    l5 = (l5 ^ load_word(p + 40)) * kOdd;
    l6 = (l6 ^ load_word(p + 48)) * kOdd;
    l7 = (l7 ^ load_word(p + 56)) * kOdd;
  }
  return {l0, l1, l2, l3, l4, l5, l6, l7};
}

// The last 1 to 7 bytes of a block as one word, zero above them (little-endian, as a whole word
// read would give). Copied in fixed-size pieces: a copy of a variable length is a byte loop.
std::uint64_t last_bytes(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  auto* d = reinterpret_cast<unsigned char*>(&v);
  std::size_t at = 0;
  if (n & 4) {
    std::memcpy(d, p, 4);
    at = 4;
  }
  if (n & 2) {
    std::memcpy(d + at, p + at, 2);
    at += 2;
  }
  if (n & 1) d[at] = p[at];
  return v;
}

// What a block leaves after its long rounds: whole words, then the last bytes as one word.
template <class Out>
void tail_words(Out& out, const unsigned char* p, std::size_t n) {
  for (; n >= 8; n -= 8, p += 8) out.word(load_word(p));
  if (n > 0) out.word(last_bytes(p, n));
}

// What the two digests share: numbers, floats by their bits and counts go in as one word each;
// only how words and blocks are mixed differs.
template <class Sink>
struct WordSink {
  static constexpr bool kBlocks = true;

  void num(std::uint64_t v) { sink().word(v); }
  void sint(std::int64_t v) { sink().word(static_cast<std::uint64_t>(v)); }
  void f32(float v) { sink().word(std::bit_cast<std::uint32_t>(v)); }
  void f64(double v) { sink().word(std::bit_cast<std::uint64_t>(v)); }
  void count(std::uint64_t n) { sink().word(n); }
  void open() {}
  void close() {}

 private:
  Sink& sink() { return static_cast<Sink&>(*this); }
};

// Mixes everything into a 64-bit digest. Words are gathered in a small buffer and mixed into
// four independent lanes, so that the multiply chains overlap; blocks go in 8 bytes at a time.
struct HashOut : WordSink<HashOut> {
  static constexpr std::size_t kBuffer = 32;
  std::array<std::uint64_t, 4> lanes{0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull,
                                     0xa54ff53a5f1d36f1ull};
  std::array<std::uint64_t, kBuffer> buffer{};
  std::size_t used = 0;
  std::uint64_t total = 0;

  static std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v;
    h *= kOdd;
    return h ^ (h >> 29);
  }
  void flush() {
    for (std::size_t i = 0; i < used; i += 4) {
      for (std::size_t k = 0; k < 4; ++k) lanes[k] = mix(lanes[k], i + k < used ? buffer[i + k] : 0);
    }
    total += used;
    used = 0;
  }
  void word(std::uint64_t v) {
    buffer[used++] = v;
    if (used == kBuffer) flush();
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    word(n);
    // Long blocks feed the four lanes straight, 32 bytes a round.
    if (n >= 32) {
      std::uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
      const std::size_t rounds = n / 32;
      for (std::size_t r = 0; r < rounds; ++r, p += 32) {
        a = mix(a, load_word(p));
        b = mix(b, load_word(p + 8));
        c = mix(c, load_word(p + 16));
        d = mix(d, load_word(p + 24));
      }
      lanes = {a, b, c, d};
      total += 4 * rounds;
      n -= 32 * rounds;
    }
    tail_words(*this, p, n);
  }
  std::uint64_t finish() {
    flush();
    std::uint64_t h = total;
    for (const std::uint64_t l : lanes) h = mix(h, l);
    return h;
  }
};

// The play-state parts' digest, built for speed over the megabytes a frame holds: eight lanes
// that each take one word per round through an xor and an odd multiply (both one-to-one, so a
// single changed word always changes its lane), mixed together at the end.
struct FastOut : WordSink<FastOut> {
  std::array<std::uint64_t, 8> lanes{1, 2, 3, 4, 5, 6, 7, 8};
  std::size_t next = 0;
  std::uint64_t total = 0;

  void word(std::uint64_t v) {
    lanes[next] = (lanes[next] ^ v) * kOdd;
    next = (next + 1) & 7;
    total += 1;
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    word(n);
    // A block's rounds always start at the first lane, whichever lane the next word goes to.
    const std::size_t rounds = n / 64;
    if (rounds > 0) {
      lanes = fast_rounds(lanes, p, rounds);
      total += 8 * rounds;
      p += 64 * rounds;
      n -= 64 * rounds;
    }
    tail(p, n);
  }
  // `tail_words` with the lane index and the count in locals: stored through `lanes`, members
  // would be reloaded after every word.
  void tail(const unsigned char* p, std::size_t n) {
    std::size_t at = next;
    std::uint64_t words = 0;
    for (; n >= 8; n -= 8, p += 8, ++words) {
      lanes[at] = (lanes[at] ^ load_word(p)) * kOdd;
      at = (at + 1) & 7;
    }
    if (n > 0) {
      lanes[at] = (lanes[at] ^ last_bytes(p, n)) * kOdd;
      at = (at + 1) & 7;
      ++words;
    }
    next = at;
    total += words;
  }
  std::uint64_t finish() const {
    std::uint64_t h = total;
    for (const std::uint64_t l : lanes) {
      h ^= l ^ (l >> 31);
      h *= kOdd;
      h ^= h >> 29;
    }
    return h;
  }
};

// The canonical bytes: numbers as 8 little-endian bytes, floats by their 4 or 8 bytes, texts
// and blocks with their length first.
struct ByteOut {
  static constexpr bool kBlocks = true;
  std::vector<std::uint8_t> out;

  void raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
  }
  void num(std::uint64_t v) { raw(&v, 8); }
  void sint(std::int64_t v) { raw(&v, 8); }
  void f32(float v) { raw(&v, 4); }
  void f64(double v) { raw(&v, 8); }
  void count(std::uint64_t n) { num(n); }
  void bytes(const void* data, std::size_t n) {
    num(n);
    raw(data, n);
  }
  void open() {}
  void close() {}
};

// A readable dump: values separated by blanks, records in braces, lengths and alternatives
// after '#', texts quoted with their odd bytes escaped.
struct TextOut {
  static constexpr bool kBlocks = false;
  std::string out;

  void sep() {
    if (!out.empty() && out.back() != '{' && out.back() != '\n') out += ' ';
  }
  void num(std::uint64_t v) {
    sep();
    out += std::to_string(v);
  }
  void sint(std::int64_t v) {
    sep();
    out += std::to_string(v);
  }
  void f32(float v) {
    sep();
    out += yvex_out::fmt_float_g(v);
  }
  void f64(double v) {
    sep();
    out += yvex_out::fmt_float_g(static_cast<float>(v));
    out += 'd';
  }
  void count(std::uint64_t n) {
    sep();
    out += '#';
    out += std::to_string(n);
  }
  void bytes(const void* data, std::size_t n) {
    sep();
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* p = static_cast<const std::uint8_t*>(data);
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t c = p[i];
      if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out += '"';
  }
  void open() {
    sep();
    out += '{';
  }
  void close() { out += '}'; }
};

// A record walked without some of its members (found by address).
template <class T>
struct Without {
  const T& v;
  std::array<const void*, 6> skip{};
};
template <class T> struct is_without : std::false_type {};
template <class T> struct is_without<Without<T>> : std::true_type {};

// ---- the walk ----

template <class Out>
struct Walker {
  Out out;

  template <class T>
  void value(const T& v);

  template <class T>
  void range(const T& c) {
    out.count(c.size());
    for (const auto& e : c) value(e);
  }

  template <class T>
  void planned_record(const T& v);

  void anm_vm(const AnmVm& v);
};

// A record's walk in a block-reading sink, worked out once per type (its members' offsets are
// the same in every record of the type, and every member lies inside it: the game state is
// copy-assigned, which a reference member would forbid): members that follow one another
// without padding and are plain numbers inside go in as one block, the others each by their
// own rule. A sprite's dozens of scalars cost one block read, not a step each.
template <class Out>
struct PlanStep {
  std::uint32_t offset = 0;
  std::uint32_t run_bytes = 0;  // 0: a member walked by `walk`
  void (*walk)(Walker<Out>&, const unsigned char*) = nullptr;
};

template <class Out, class T>
struct RecordPlan {
  std::array<PlanStep<Out>, member_count<T>()> steps{};
  std::size_t size = 0;
};

template <class Out, class M>
void walk_member(Walker<Out>& w, const unsigned char* at) {
  w.value(*reinterpret_cast<const M*>(at));
}

template <class Out, class T>
void fill_record_plan(RecordPlan<Out, T>& plan, const T& v) {
  const auto* base = reinterpret_cast<const unsigned char*>(&v);
  visit_fields<member_count<T>()>(v, [&](const auto& m) {
    using M = std::remove_cvref_t<decltype(m)>;
    const auto offset = static_cast<std::uint32_t>(reinterpret_cast<const unsigned char*>(&m) - base);
    const std::size_t n = plan.size;
    if constexpr (leaf_bytes<M>() == sizeof(M)) {
      if (n > 0 && plan.steps[n - 1].run_bytes > 0 && plan.steps[n - 1].offset + plan.steps[n - 1].run_bytes == offset) {
        plan.steps[n - 1].run_bytes += sizeof(M);
        return;
      }
      plan.steps[n] = {offset, sizeof(M), nullptr};
    } else {
      plan.steps[n] = {offset, 0, &walk_member<Out, M>};
    }
    plan.size = n + 1;
  });
}

template <class Out>
template <class T>
void Walker<Out>::planned_record(const T& v) {
  // Worked out in a local and copied: filled in place, the static itself was miscompiled at
  // -O2 (GCC 12 lost the first steps' stores across the member steps' calls).
  static const RecordPlan<Out, T> plan = [&] {
    RecordPlan<Out, T> made;
    fill_record_plan(made, v);
    return static_cast<const RecordPlan<Out, T>&>(made);
  }();
  const auto* base = reinterpret_cast<const unsigned char*>(&v);
  out.open();
  for (std::size_t i = 0; i < plan.size; ++i) {
    const PlanStep<Out>& step = plan.steps[i];
    if (step.run_bytes > 0) out.bytes(base + step.offset, step.run_bytes);
    else step.walk(*this, base + step.offset);
  }
  out.close();
}

// A sprite keeps its hot members first: it is walked in the order of `visit_anm_vm_hashed`,
// as it was laid out before. There every member after the script followed the one before it
// without padding and went in as one block; a block sink gets them as that same block.
static_assert(member_count<AnmVm>() == 45, "AnmVm changed: keep visit_anm_vm_hashed up to date");

template <class Out>
void Walker<Out>::anm_vm(const AnmVm& v) {
  out.open();
  if constexpr (Out::kBlocks) {
    std::array<unsigned char, sizeof(AnmVm)> block;
    std::size_t at = 0;
    visit_anm_vm_hashed(v, [&](const auto& m) {
      using M = std::remove_cvref_t<decltype(m)>;
      if constexpr (std::is_same_v<M, std::optional<AnmScriptRef>>) {
        value(m);
      } else {
        static_assert(leaf_bytes<M>() == sizeof(M), "a sprite member that is not plain numbers");
        std::memcpy(block.data() + at, &m, sizeof(M));
        at += sizeof(M);
      }
    });
    out.bytes(block.data(), at);
  } else {
    visit_anm_vm_hashed(v, [&](const auto& m) { value(m); });
  }
  out.close();
}

template <class Out>
template <class T>
void Walker<Out>::value(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out.num(v ? 1 : 0);
  } else if constexpr (std::is_floating_point_v<T>) {
    if constexpr (sizeof(T) == 4) out.f32(v);
    else out.f64(static_cast<double>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out.sint(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    out.num(static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_enum_v<T>) {
    value(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_same_v<T, const char*>) {
    // Notices point at fixed texts: their content counts, never the address.
    out.count(v != nullptr);
    if (v) out.bytes(v, std::strlen(v));
  } else if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>) {
    static_assert(!sizeof(T*), "world_hash: a raw pointer in the game state (its address would differ between runs)");
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    out.bytes(v.data(), v.size());
  } else if constexpr (is_without<T>::value) {
    using R = std::remove_cvref_t<decltype(v.v)>;
    out.open();
    visit_fields<member_count<R>()>(v.v, [&](const auto& m) {
      if (std::find(v.skip.begin(), v.skip.end(), static_cast<const void*>(&m)) == v.skip.end()) value(m);
    });
    out.close();
  } else if constexpr (is_derived<T>::value) {
    // Worked out from the members beside it: nothing of its own to hash or show.
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    out.count(0);
  } else if constexpr (is_std_vector<T>::value || is_std_array<T>::value) {
    using E = typename T::value_type;
    if constexpr (Out::kBlocks && leaf_bytes<E>() == sizeof(E) && !std::is_same_v<E, bool>) {
      out.bytes(v.data(), v.size() * sizeof(E));
    } else {
      range(v);
    }
  } else if constexpr (is_std_deque<T>::value) {
    range(v);
  } else if constexpr (is_optional<T>::value || is_box<T>::value) {
    out.count(v ? 1 : 0);
    if (v) value(*v);
  } else if constexpr (is_variant<T>::value) {
    out.count(v.index());
    std::visit([&](const auto& alt) { value(alt); }, v);
  } else if constexpr (is_pair<T>::value) {
    value(v.first);
    value(v.second);
  } else if constexpr (std::is_same_v<T, TaskKind>) {
    // Has a constructor; the payload is zero except for screen effects.
    out.num(static_cast<std::uint64_t>(v.tag));
    out.num(v.payload);
  } else if constexpr (std::is_same_v<T, yvex_out::TextArgs>) {
    // Owns its argument list behind a pointer.
    range(v.span());
  } else if constexpr (std::is_same_v<T, yvex_out::SharedBytes>) {
    // Pictures and labels handed to the renderer: their bytes are what it shows.
    const auto b = v.span();
    out.bytes(b.data(), b.size());
  } else if constexpr (std::is_same_v<T, yvex_formats::ReplayTail>) {
    // A replay stage's tail views the shared body: its bytes are what playback reads.
    range(v.bytes());
  } else if constexpr (std::is_same_v<T, AnmVm>) {
    anm_vm(v);
  } else if constexpr (std::is_same_v<T, AnmScriptHandle>) {
    // Sprite scripts are copied on write by the instructions that patch them: their code is
    // game state.
    out.count(v != nullptr);
    if (v) value(*v);
  } else if constexpr (is_shared<T>::value) {
    // Files loaded once and shared by every clone (script and stage files, dialogue, images):
    // only whether one is held.
    out.count(v != nullptr);
  } else if constexpr (std::is_class_v<T> && std::is_aggregate_v<T>) {
    static_assert(member_count<T>() <= kMaxVisitedFields,
                  "world_hash: a record with more members than visit_fields handles");
    if constexpr (Out::kBlocks && leaf_bytes<T>() == sizeof(T)) {
      out.bytes(&v, sizeof(T));
    } else if constexpr (Out::kBlocks) {
      planned_record(v);
    } else {
      out.open();
      visit_fields<member_count<T>()>(v, [&](const auto& m) { value(m); });
      out.close();
    }
  } else {
    static_assert(!sizeof(T*), "world_hash: a member type without a rule (give it a branch in hash.cpp)");
  }
}

}  // namespace

namespace {

// A final mix so that nearby states do not give nearby hashes.
std::uint64_t final_mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

template <class Out = HashOut, class... T>
std::uint64_t hash_of(const T&... v) {
  Walker<Out> w;
  (w.value(v), ...);
  return final_mix(w.out.finish());
}

// The play state's parts name WorldState members one by one, so a member added later is not
// seen by them: this count stops the build until the new member is put in a part below or
// among the left-out ones named in the header.
static_assert(member_count<WorldState>() == 101,
              "WorldState changed: decide whether a replay must reproduce the new member (play_state_hashes)");

// Game flag bits that a playback's start sets or clears whatever the recording had: playback,
// demo, and stage practice (a replay plays as a game from its recorded stage start).
constexpr std::uint32_t kPlaybackBits = 0x8u | 0x2u | 0x1u;

}  // namespace

std::uint64_t world_hash(const WorldState& state) { return hash_of(state); }

namespace {

// Each part's members, walked by one visitor for the hashes and the dumps alike.
template <class F>
void visit_play_state(const WorldState& s, F&& f) {
  f("rng", s.rng.state);
  // The player's copy of the frame counter counts from boot, which the two runs reach in
  // different numbers of frames; the shot-hit cache is keyed by it (and derived from the
  // shots); the stage-start record is where playback's set-up puts the recorded values; the
  // high score shown and its continue digit come from the score records (a practice table
  // live, the main one in playback), so the shown score passes it at other frames; only a
  // live game pauses.
  const bool player = static_cast<bool>(s.player);
  if (player) {
    const Player& p = *s.player;
    f("player",
      Without<Player>{p, {&p.frame, &p.hit_cache, &p.stage_start, &p.stage_word_b, &p.high_score_digit, &p.pause_count}},
      s.player_position, s.night_clock);
  } else {
    f("player", player, s.player_position, s.night_clock);
  }
  f("bullets", s.bullets);
  f("enemies", s.enemies);
  f("effects", s.effects, s.cross_quads);
  f("stage", s.stage, s.stage_seed, s.stage_start_value, s.stage_flags);
  // The overlay's frame counts from boot too (it times the markers' blinking).
  f("hud", s.hud, s.hud_state, Without<FieldOverlay>{s.popups, {&s.popups.overlay_frame}}, s.counter_a);
  // The card history shown on the plate comes from the score records, which only a live game
  // writes.
  if (s.gui) {
    f("gui", Without<GuiTask>{*s.gui, {&s.gui->captures_shown, &s.gui->attempts_shown}}, s.gui_events);
  } else {
    f("gui", false, s.gui_events);
  }
  // The route a playback reads from its file is a playback's own fact; the route taken shows
  // in the entry and the game flags.
  if (s.dialogue) {
    f("dialogue", Without<DialogueRunner>{*s.dialogue, {&s.dialogue->replay_route_known, &s.dialogue->replay_route}},
      s.dialogue_skippable);
  } else {
    f("dialogue", false, s.dialogue_skippable);
  }
  f("rank", s.rank);
  f("game", s.game_flags & ~kPlaybackBits, s.stage_index, s.difficulty, s.shot_type, s.spell_card, s.continues_used,
    s.game_frame, s.pause_state, s.continue_request, s.run_config, s.game_flow.fps_byte);
  f("sound", s.se_requests);
}

}  // namespace

std::array<PlayStatePart, kPlayStateParts> play_state_hashes(const WorldState& s) {
  std::array<PlayStatePart, kPlayStateParts> out{};
  std::size_t i = 0;
  visit_play_state(s, [&](const char* name, const auto&... v) { out[i++] = {name, hash_of<FastOut>(v...)}; });
  return out;
}

std::string play_state_part_text(const WorldState& s, std::size_t part) {
  std::string out;
  std::size_t i = 0;
  visit_play_state(s, [&](const char*, const auto&... v) {
    if (i++ != part) return;
    Walker<TextOut> w;
    (w.value(v), ...);
    out = std::move(w.out.out);
  });
  return out;
}

std::uint64_t play_state_hash(const std::array<PlayStatePart, kPlayStateParts>& parts) {
  Walker<HashOut> w;
  for (const PlayStatePart& p : parts) w.out.num(p.hash);
  return final_mix(w.out.finish());
}

std::vector<std::uint8_t> draw_frame_bytes(const yvex_out::DrawFrame& frame) {
  Walker<ByteOut> w;
  w.value(frame.commands);
  w.value(frame.texture_jobs);
  return std::move(w.out.out);
}

std::vector<std::uint8_t> sound_command_bytes(std::span<const SoundCommand> commands) {
  Walker<ByteOut> w;
  w.range(commands);
  return std::move(w.out.out);
}

std::string draw_frame_text(const yvex_out::DrawFrame& frame) {
  Walker<TextOut> w;
  for (std::size_t i = 0; i < frame.commands.size(); ++i) {
    w.out.out += "C" + std::to_string(i);
    w.value(frame.commands[i]);
    w.out.out += '\n';
  }
  for (std::size_t i = 0; i < frame.texture_jobs.size(); ++i) {
    w.out.out += "J" + std::to_string(i);
    w.value(frame.texture_jobs[i]);
    w.out.out += '\n';
  }
  return std::move(w.out.out);
}

}  // namespace yvex_core
