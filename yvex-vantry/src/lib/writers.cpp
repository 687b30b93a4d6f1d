// The bytes of the pack's own files and the text helpers they share.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "yvex_vantry/lib.hpp"

namespace yvex_vantry {
namespace fs = std::filesystem;

// Decodes strictly and never fails: each byte that can't start a well-formed character becomes one
// U+FFFD, and decoding resumes at the next byte. A text cut after E3 81 therefore gives two of
// them.
std::u32string utf8_to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    char32_t c = 0, min = 0;
    if (b < 0x80) { out.push_back(b); ++i; continue; }
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF. These and
    // stray continuation bytes leave len at 0.
    if (b >= 0xc2 && b < 0xe0) { len = 2; c = b & 0x1f; min = 0x80; }
    else if (b >= 0xe0 && b < 0xf0) { len = 3; c = b & 0x0f; min = 0x800; }
    else if (b >= 0xf0 && b < 0xf5) { len = 4; c = b & 0x07; min = 0x10000; }
    // The length test comes first, as the loop below reads up to len - 1 bytes ahead.
    bool ok = len != 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      ok = (n & 0xc0) == 0x80;
      c = (c << 6) | (n & 0x3f);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach.
    if (!ok || c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
      out.push_back(0xfffd);
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

// Encodes without checking, so the caller must pass valid code points, as utf8_to_u32 produces.
// U+3042 becomes E3 81 82.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

// Tests the White_Space property, which includes no-break spaces; ICU's u_isWhitespace leaves
// those out.
bool is_unicode_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string trim_unicode_space(std::string_view text, bool front, bool back) {
  // Works on whole characters: White_Space holds multi-byte ones (U+3000, U+00A0, …).
  std::size_t begin = 0, end = text.size();
  // Ill-formed or cut-off bytes come back as U+FFFD, which isn't white space, so trimming stops
  // there and keeps them.
  auto char_at = [&](std::size_t i, std::size_t& len) -> char32_t {
    const auto b = static_cast<unsigned char>(text[i]);
    len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    if (i + len > text.size()) len = 1;
    auto cps = utf8_to_u32(text.substr(i, len));
    return cps.size() == 1 ? cps[0] : 0xfffd;
  };
  if (front) {
    while (begin < end) {
      std::size_t len = 1;
      if (!is_unicode_space(char_at(begin, len))) break;
      begin += len;
    }
  }
  if (back) {
    // Bounded by begin, so a text of blanks only ends up empty and the ends never cross.
    while (end > begin) {
      std::size_t start = end - 1;
      while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
      std::size_t len = 1;
      const char32_t c = char_at(start, len);
      // The character found must reach exactly to end. With a space followed by a stray 80 byte,
      // the step back lands on the space, and cutting there would drop the stray byte as well.
      if (start + len != end || !is_unicode_space(c)) break;
      end = start;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

namespace {

// What escaping adds to each byte of a JSON string: one for the two-character escapes (quote,
// backslash, \b \t \n \f \r), five for the other controls (\u00XX), nothing otherwise.
constexpr std::array<std::uint8_t, 256> kJsonEscapeExtra = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 5;
  // Must come after the loop above, since five of these are controls that it has just set to 5.
  // Bytes from 0x80 up stay 0, so UTF-8 passes through unescaped.
  for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) t[c] = 1;
  return t;
}();

// The bytes escaping adds to a text.
std::size_t json_escape_extra(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t extra = 0;
  for (std::size_t i = 0; i < text.size(); ++i) extra += kJsonEscapeExtra[bytes[i]];
  return extra;
}

// Writes the text in double quotes, escaped, at p: text.size() + extra + 2 bytes. Answers the
// end.
char* put_json_string(char* p, std::string_view text, std::size_t extra) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  *p++ = '"';
  if (extra == 0) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = bytes[i];
      if (kJsonEscapeExtra[c] == 0) {
        *p++ = static_cast<char>(c);
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case 0x08: *p++ = 'b'; break;
        case 0x09: *p++ = 't'; break;
        case 0x0a: *p++ = 'n'; break;
        case 0x0c: *p++ = 'f'; break;
        case 0x0d: *p++ = 'r'; break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          *p++ = 'u';
          *p++ = '0';
          *p++ = '0';
          *p++ = kHex[c >> 4];
          *p++ = kHex[c & 15];
        }
      }
    }
  }
  *p++ = '"';
  return p;
}

// Writes no terminator and checks no bounds; the room must already be there.
char* put_bytes(char* p, std::string_view bytes) {
  std::memcpy(p, bytes.data(), bytes.size());
  return p + bytes.size();
}

}  // namespace

void json_escape_string(std::string& out, std::string_view text) {
  // The escaped length is counted first and the bytes written in place: table texts are short
  // and full of quotes and tabs, where appending piece by piece cost most of the time.
  const std::size_t extra = json_escape_extra(text);
  // Kept as an offset, because resize may move the buffer. For the three bytes a"b the string
  // grows by 3 + 1 + 2 = 6.
  const std::size_t at = out.size();
  out.resize(at + text.size() + extra + 2);
  put_json_string(out.data() + at, text, extra);
}

// Entries keep the table's own order, one to a line and indented by two blanks. An empty table
// gives "{}" and a line feed.
std::string write_text_table(const TextTable& table) {
  // A table's nodes and texts lie wherever they were made, in no order: the entries are taken a
  // block at a time, their texts fetched while the block is gathered, its size counted from
  // them, and the block written in place at once.
  constexpr std::size_t kBlock = 32;
  std::array<const TextTable::value_type*, kBlock> block{};
  // Entry i keeps its key's count at 2 * i and its text's count at 2 * i + 1, so the write pass
  // needs no second count.
  std::array<std::size_t, 2 * kBlock> extra{};
  std::string out;
  out.push_back('{');
  bool first = true;
  for (auto it = table.begin(); it != table.end();) {
    std::size_t n = 0;
    for (; n < kBlock && it != table.end(); ++n, ++it) {
      block[n] = &*it;
      __builtin_prefetch(it->first.data());
      __builtin_prefetch(it->second.data());
    }
    std::size_t size = 0;
    // Key a with text b takes 4 + 4 + 2 + 1 + 1 = 12 bytes. The sum must match the write loop
    // exactly, as nothing trims the block afterwards.
    for (std::size_t i = 0; i < n; ++i) {
      extra[2 * i] = json_escape_extra(block[i]->first);
      extra[2 * i + 1] = json_escape_extra(block[i]->second);
      // ",\n  " (the first "\n  "), two quoted texts and ": " between them.
      size += 4 + 4 + 2 + block[i]->first.size() + block[i]->second.size() + extra[2 * i] + extra[2 * i + 1];
    }
    // The very first entry has no comma. Without this the block would end in a stray zero byte.
    if (first) --size;
    const std::size_t at = out.size();
    // Growing to at least double keeps the number of moves low over many blocks, and the resize
    // below then stays within the capacity.
    if (out.capacity() < at + size) out.reserve(std::max(at + size, 2 * out.capacity()));
    out.resize(at + size);
    char* p = out.data() + at;
    for (std::size_t i = 0; i < n; ++i) {
      p = put_bytes(p, first ? std::string_view("\n  ") : std::string_view(",\n  "));
      first = false;
      p = put_json_string(p, block[i]->first, extra[2 * i]);
      p = put_bytes(p, ": ");
      p = put_json_string(p, block[i]->second, extra[2 * i + 1]);
    }
  }
  if (!first) out.push_back('\n');
  out += "}\n";
  return out;
}

// Checks each part between slashes. The empty part also rules out an empty name, a leading or
// trailing slash and a doubled one.
bool plain_relative_name(std::string_view name) {
  std::size_t start = 0;
  while (true) {
    const auto slash = name.find('/', start);
    const auto part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

yvex::Result<void, yvex::Error> write_pack_file(const fs::path& dir, std::string_view name,
                                                std::span<const std::uint8_t> bytes) {
  const fs::path path = dir / fs::path(std::string(name));
  // Checked before any folder is made; the joined path above serves only the message until then.
  if (!plain_relative_name(name)) return yvex::err(yvex::Error("not a name inside the pack").context(fmt::format("write {}", path.string())));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return yvex::err(yvex::Error(ec.message()));
  // An existing file is emptied first. With O_NOFOLLOW, a symbolic link at the last part of the
  // path makes the open fail instead of being written through.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  auto fail = [&](int e) {
    return yvex::err(yvex::Error(std::error_code(e, std::system_category()).message()).context(fmt::format("write {}", path.string())));
  };
  if (fd < 0) return fail(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked for, so the loop goes on from done; a call broken off
    // by a signal is repeated.
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may set errno itself.
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return fail(errno);
  return {};
}

// For messages: the texts go in as they are, without the escapes of quote_text.
std::string quoted_list(std::span<const std::string> texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ", ";
    out += '"' + texts[i] + '"';
  }
  return out;
}

// Compares whole code points, so multi-byte characters can be replaced too, each by one space.
// Ill-formed bytes come out as U+FFFD.
std::string replace_with_spaces(std::string_view text, char32_t a, char32_t b, char32_t c) {
  std::string out;
  for (char32_t ch : utf8_to_u32(text)) append_utf8(out, (ch == a || ch == b || ch == c) ? U' ' : ch);
  return out;
}

std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (char32_t c : utf8_to_u32(text)) {
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
    else append_utf8(out, c);
  }
  return out + '"';
}

// The first line that starts with the prefix wins. With prefix "retrieved " the line "retrieved X"
// gives "X"; the prefix should include its separator, or it also matches longer words. An empty
// answer means either no such line or no value, and trimming also removes a carriage return.
std::string source_line_value(std::string_view text, std::string_view prefix) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto nl = text.find('\n', start);
    const auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (line.starts_with(prefix)) return trim_unicode_space(line.substr(prefix.size()), true, true);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return {};
}

// The date is passed in and not read from the clock, so equal arguments give equal text.
// fonts_section is appended as it stands and has to bring its own final line feed.
std::string write_attribution(const AttributionSource& source, std::string_view fonts_section, std::string_view date,
                              const ImporterSettings& settings) {
  std::string out;
  out += "# Attribution\n\n";
  out += "The texts and edited images in this pack are translations by **Orlaan Patch Center**\n";
  out += fmt::format("(<{}>) and its contributors. The contributors of each text are listed in the history of\n",
                     settings.project_url);
  out += fmt::format("its wiki page under <{}> and of the wiki's shared string definition pages.\n\n", settings.wiki_url);
  out += fmt::format("- Patch: `{}`, {}\n", source.patch, source.source);
  out += fmt::format("- Source date: {}\n", source.retrieved);
  out += fmt::format(
      "- Source revision: `{}` (SHA-256 prefix of the patch's `files.js`, vantry's per-file CRC32 list)\n",
      source.revision);
  out += fmt::format("- Pack built: {}, by the yvex port's vantry importer, for personal use\n", date);
  out += fmt::format("- Licence: {}, <{}>\n\n", kLicenceName, settings.licence_url);
  out += "Changes made: converted from vantry patch files into flat JSON tables keyed by the port's text keys; vantry\n";
  out += "layout markup flattened; lines refitted to the original line slots (extra lines joined into the last slot,\n";
  out += "missing lines blanked); `%%` unescaped outside printf formats; printf formats whose conversions differ from\n";
  out += "the original left out (the original is shown there). Untranslated slots show the original Japanese text.\n";
  out += "This adaptation is under the same licence. The underlying game text and images are by Calderwick\n";
  out += fmt::format("({}); this is a fan translation.\n\n", settings.author_credit);
  out += fonts_section;
  return out;
}

std::string utc_date_today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Built on the first call and kept to the end of the program, so callers may hold the reference.
const ImporterSettings& default_importer_settings() {
  static const ImporterSettings settings;
  return settings;
}

}  // namespace yvex_vantry
