/*
 * Parses a JSON object whose keys and values are all strings, and appends each pair to the
 * caller's views without copying text that has no escapes. A 256-entry class table drives the
 * scan, so each byte of a string needs one lookup to decide what happens next. Strings with
 * escapes are decoded into one buffer, which append_flat_text_table moves into the views so that
 * it lives as long as they do. The other views point into the input text, which must outlive them.
 * Any departure from the flat shape fails the whole table and takes back the members it added.
 */
#include "yvex_app/packs/text_table.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace yvex {
namespace {

// What a byte inside a string asks of the reader.
enum class StringByte : std::uint8_t { Plain, Quote, Escape, Control, Lead2, LeadE0, Lead3, LeadED, LeadF0, Lead4, LeadF4, Bad };

// Order matters in this chain: 0xED lies inside the range 0xE1 to 0xEF, so it must be tested
// before that range or it would lose its stricter class. The four single-byte lead classes exist
// because their second byte has a narrower range than usual.
constexpr std::array<StringByte, 256> string_byte_classes() {
  std::array<StringByte, 256> t{};
  for (int b = 0; b < 256; ++b) {
    StringByte c = StringByte::Plain;
    if (b < 0x20) c = StringByte::Control;
    else if (b == '"') c = StringByte::Quote;
    else if (b == '\\') c = StringByte::Escape;
    else if (b < 0x80) c = StringByte::Plain;
    else if (b >= 0xC2 && b <= 0xDF) c = StringByte::Lead2;
    else if (b == 0xE0) c = StringByte::LeadE0;
    else if (b == 0xED) c = StringByte::LeadED;
    else if (b >= 0xE1 && b <= 0xEF) c = StringByte::Lead3;
    else if (b == 0xF0) c = StringByte::LeadF0;
    else if (b >= 0xF1 && b <= 0xF3) c = StringByte::Lead4;
    else if (b == 0xF4) c = StringByte::LeadF4;
    else c = StringByte::Bad;  // a continuation byte first, an overlong lead, or past U+10FFFF
    t[static_cast<std::size_t>(b)] = c;
  }
  return t;
}

constexpr std::array<StringByte, 256> kStringBytes = string_byte_classes();

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A single forward pass with p_ as the cursor. After a failure the cursor and the members are left
// wherever the reader stopped, so a reader is used for one read() and the caller cleans up.
class FlatTableReader {
 public:
  FlatTableReader(std::string_view text, TextTableViews& views)
      : p_(text.data()), end_(text.data() + text.size()), size_(text.size()), views_(views) {}

  // Accepts an empty object, but no numbers, nested values or text after the closing brace.
  // Duplicate keys are all kept, in source order.
  bool read() {
    skip_space();
    if (!take('{')) return false;
    skip_space();
    if (take('}')) return at_end();
    for (;;) {
      std::string_view key, value;
      if (!take('"') || !read_string(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      if (!take('"') || !read_string(value)) return false;
      views_.members.emplace_back(key, value);
      skip_space();
      if (take(',')) {
        skip_space();
        // The next turn demands an opening quote, which is what rejects a trailing comma as in
        // {"a":"b",}.
        continue;
      }
      if (take('}')) return at_end();
      return false;
    }
  }

  // Null when no string had an escape. Moving the pointer does not move the characters, so views
  // into the buffer stay valid.
  std::unique_ptr<char[]> take_decoded() { return std::move(decoded_); }

 private:
  void skip_space() {
    while (p_ != end_ && json_space(*p_)) ++p_;
  }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool at_end() {
    skip_space();
    return p_ == end_;
  }

  // The narrowed bounds refuse what the lead byte alone cannot: after 0xE0 and 0xF0 a low second
  // byte would be an overlong form, after 0xED one above 0x9F would encode a surrogate, and after
  // 0xF4 one above 0x8F would pass U+10FFFF.
  static bool continuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return b >= low && b <= high;
  }

  // The length of the UTF-8 sequence at `at` (its lead byte of class `c`), or 0 when it is not
  // one the general reader accepts.
  std::size_t sequence_length(const char* at, StringByte c) const {
    // Each case tests left before it calls byte(), so a sequence cut off by the end of the text
    // gives 0 and nothing is read beyond it.
    const auto left = static_cast<std::size_t>(end_ - at);
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(at[i]); };
    switch (c) {
      case StringByte::Lead2: return left >= 2 && continuation(byte(1)) ? 2 : 0;
      case StringByte::LeadE0: return left >= 3 && continuation(byte(1), 0xA0) && continuation(byte(2)) ? 3 : 0;
      case StringByte::Lead3: return left >= 3 && continuation(byte(1)) && continuation(byte(2)) ? 3 : 0;
      case StringByte::LeadED: return left >= 3 && continuation(byte(1), 0x80, 0x9F) && continuation(byte(2)) ? 3 : 0;
      case StringByte::LeadF0:
        return left >= 4 && continuation(byte(1), 0x90) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
      case StringByte::Lead4:
        return left >= 4 && continuation(byte(1)) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
      case StringByte::LeadF4:
        return left >= 4 && continuation(byte(1), 0x80, 0x8F) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
      // Control and Bad end up here, so a raw line break or tab inside a string fails the table.
      default: return 0;
    }
  }

  // Digits read before a bad one stay consumed, which does no harm because a failure here ends the
  // whole read.
  std::optional<std::uint32_t> hex4() {
    if (end_ - p_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }

  // A "\u" escape (the "\u" read), a surrogate pair taken whole.
  std::optional<std::uint32_t> code_point() {
    const auto first = hex4();
    if (!first) return std::nullopt;
    if (*first >= 0xDC00 && *first <= 0xDFFF) return std::nullopt;
    if (*first < 0xD800 || *first > 0xDBFF) return first;
    if (!take('\\') || !take('u')) return std::nullopt;
    const auto second = hex4();
    if (!second || *second < 0xDC00 || *second > 0xDFFF) return std::nullopt;
    return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
  }

  void put_utf8(std::uint32_t cp) {
    if (cp < 0x80) {
      out_[used_++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      out_[used_++] = static_cast<char>(0xC0 | (cp >> 6));
      out_[used_++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out_[used_++] = static_cast<char>(0xE0 | (cp >> 12));
      out_[used_++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out_[used_++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out_[used_++] = static_cast<char>(0xF0 | (cp >> 18));
      out_[used_++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out_[used_++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out_[used_++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Expects the backslash to be consumed already. An escape outside the JSON set fails the table.
  bool put_escape() {
    if (p_ == end_) return false;
    const char c = *p_++;
    switch (c) {
      case '"': out_[used_++] = '"'; return true;
      case '\\': out_[used_++] = '\\'; return true;
      case '/': out_[used_++] = '/'; return true;
      case 'b': out_[used_++] = '\b'; return true;
      case 'f': out_[used_++] = '\f'; return true;
      case 'n': out_[used_++] = '\n'; return true;
      case 'r': out_[used_++] = '\r'; return true;
      case 't': out_[used_++] = '\t'; return true;
      case 'u': {
        const auto cp = code_point();
        if (!cp) return false;
        put_utf8(*cp);
        return true;
      }
      default: return false;
    }
  }

  // The rest of a string after its opening quote. A string without escapes is a view into the
  // table; one with escapes is decoded into the table's room, which holds the whole table's
  // size (decoding never lengthens a string).
  bool read_string(std::string_view& out) {
    const char* start = p_;
    while (p_ != end_) {
      const StringByte c = kStringBytes[static_cast<unsigned char>(*p_)];
      if (c == StringByte::Plain) {
        ++p_;
      } else if (c == StringByte::Quote) {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
      } else if (c == StringByte::Escape) {
        // p_ still stands on the backslash, and start lets the other routine copy the part already
        // scanned, so nothing is checked twice.
        return read_escaped_string(start, out);
      } else {
        const std::size_t n = sequence_length(p_, c);
        if (n == 0) return false;
        p_ += n;
      }
    }
    return false;
  }

  bool read_escaped_string(const char* start, std::string_view& out) {
    // Allocated at the first escape and never resized, because views of earlier strings point into
    // it. All escaped strings share it; they are separate stretches of the source, so together
    // they cannot exceed size_.
    if (!out_) {
      decoded_.reset(new char[size_]);
      out_ = decoded_.get();
    }
    const std::size_t begin = used_;
    const auto plain = static_cast<std::size_t>(p_ - start);
    // For the source a\nb, written with a backslash and an n, this copies the "a"; the loop then
    // adds a line feed and "b", and the view covers three bytes.
    std::memcpy(out_ + used_, start, plain);
    used_ += plain;
    while (p_ != end_) {
      const StringByte c = kStringBytes[static_cast<unsigned char>(*p_)];
      if (c == StringByte::Plain) {
        out_[used_++] = *p_++;
      } else if (c == StringByte::Quote) {
        out = std::string_view(out_ + begin, used_ - begin);
        ++p_;
        return true;
      } else if (c == StringByte::Escape) {
        ++p_;
        if (!put_escape()) return false;
      } else {
        const std::size_t n = sequence_length(p_, c);
        if (n == 0) return false;
        std::memcpy(out_ + used_, p_, n);
        used_ += n;
        p_ += n;
      }
    }
    return false;
  }

  const char* p_;
  const char* end_;
  std::size_t size_;
  TextTableViews& views_;
  std::unique_ptr<char[]> decoded_;
  char* out_ = nullptr;
  // Bytes of the buffer filled so far; it only grows, so each string starts where the one before
  // it ended.
  std::size_t used_ = 0;
};

}  // namespace

bool append_flat_text_table(std::string_view text, TextTableViews& views) {
  const std::size_t before = views.members.size();
  FlatTableReader reader(text, views);
  if (!reader.read()) {
    // Must happen before the reader is destroyed with its buffer, since members added in this call
    // may point into it. Members from earlier tables stay.
    views.members.resize(before);
    return false;
  }
  if (auto room = reader.take_decoded()) views.decoded.push_back(std::move(room));
  return true;
}

}  // namespace yvex
