/*
 * Converts score.dat to a ScoreData and back, and keeps the high-score tables inside it. Reading
 * undoes the seal, tests the sum and header, decompresses the body and walks its chunks over a set
 * of defaults; writing builds the chunk stream, compresses it, adds the header and sum, and seals
 * it. Chunk offsets count from the chunk's first byte, so a payload begins at 12. A high-score
 * record is the chunk itself, and its first four bytes tell a real entry from a placeholder.
 * build_score_file changes the ScoreData and the timer it is given before it writes.
 */
#include "yvex_formats/scoredat.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "yvex/numeric.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys.hpp"
#include "yvex_formats/game_keys_scores.hpp"

namespace yvex_formats {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

constexpr std::size_t kChunkHeaderSize = 12;

// `min` is what makes the fixed offsets in take_chunk valid, so it must reach past the last byte
// read there: PSCR reads byte 373 of at least 376.
struct ChunkKind {
  const char* kind;
  std::uint8_t version;
  std::uint16_t size;  // as written
  std::uint16_t min;   // the least size that is taken
};
constexpr ChunkKind kZoke{"ZOKE", 1, 12, 1};
constexpr ChunkKind kHscr{"HSCR", 4, 360, 360};
constexpr ChunkKind kClrd{"CLRD", 4, 36, 36};
constexpr ChunkKind kCatk{"CATK", 3, 556, 556};
constexpr ChunkKind kPscr{"PSCR", 2, 376, 376};
constexpr ChunkKind kLsnm{"LSNM", 1, 24, 24};
constexpr ChunkKind kFlsp{"FLSP", 1, 32, 32};
constexpr ChunkKind kPlst{"PLST", 2, 552, 552};
constexpr ChunkKind kVrsm{"VRSM", 1, 28, 28};

void put_u16(std::span<std::uint8_t> out, std::size_t off, std::uint16_t v) {
  out[off] = static_cast<std::uint8_t>(v);
  out[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Does no range check: the caller must have made sure that src holds off + N bytes.
template <std::size_t N>
void copy_out(std::array<std::uint8_t, N>& dst, ByteSpan src, std::size_t off) {
  std::memcpy(dst.data(), src.data() + off, N);
}

template <std::size_t N>
void copy_in(std::span<std::uint8_t> dst, std::size_t off, const std::array<std::uint8_t, N>& src) {
  std::memcpy(dst.data() + off, src.data(), N);
}

// Words are stored back to back, little-endian.
template <class Words>
void read_words(Words& words, ByteSpan src, std::size_t off) {
  using W = typename Words::value_type;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if constexpr (sizeof(W) == 2) {
      words[i] = u16_at(src, off + 2 * i);
    } else {
      words[i] = u32_at(src, off + 4 * i);
    }
  }
}

// Mirrors read_words: the element type picks the width, two bytes for 16-bit words and four for
// the rest, so changing a field's type changes the file layout.
template <class Words>
void write_words(std::span<std::uint8_t> dst, std::size_t off, const Words& words) {
  using W = typename Words::value_type;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if constexpr (sizeof(W) == 2) {
      put_u16(dst, off + 2 * i, words[i]);
    } else {
      put_u32_at(dst, off + 4 * i, words[i]);
    }
  }
}

std::uint16_t sum16_from(ByteSpan image, std::size_t from) {
  std::uint16_t sum = 0;
  for (std::size_t i = from; i < image.size(); ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  return sum;
}

// ---- field images shared by reading and writing ----

constexpr std::size_t kPlayTimeSize = 16;
constexpr std::size_t kPlayCountsSize = 68;
constexpr std::size_t kPlayStatsSize = 540;
constexpr std::size_t kClearProgressSize = 21;
// Nine rows of 20 bytes; the second table of a PSCR chunk begins right after the first.
constexpr std::size_t kStageTableSize = 180;

void read_play_time(PlayTime& t, ByteSpan src, std::size_t off) {
  // Fills the members in declaration order, which has to agree with the order named in
  // write_play_time.
  t = {u32_at(src, off), u32_at(src, off + 4), u32_at(src, off + 8), u32_at(src, off + 12)};
}
void write_play_time(std::span<std::uint8_t> dst, std::size_t off, const PlayTime& t) {
  write_words(dst, off, std::array{t.hours, t.minutes, t.seconds, t.milliseconds});
}

void read_play_stats(PlayStats& s, ByteSpan src, std::size_t off) {
  read_play_time(s.total_time, src, off);
  read_play_time(s.game_time, src, off + kPlayTimeSize);
  std::size_t at = off + 2 * kPlayTimeSize;
  for (PlayCounts& c : s.counts) {
    c.plays = u32_at(src, at);
    read_words(c.plays_per_shot, src, at + 4);
    c.restarts = u32_at(src, at + 52);
    c.clears = u32_at(src, at + 56);
    c.continues = u32_at(src, at + 60);
    c.practice_plays = u32_at(src, at + 64);
    at += kPlayCountsSize;
  }
  copy_out(s.flags, src, at);
}
void write_play_stats(std::span<std::uint8_t> dst, std::size_t off, const PlayStats& s) {
  write_play_time(dst, off, s.total_time);
  write_play_time(dst, off + kPlayTimeSize, s.game_time);
  std::size_t at = off + 2 * kPlayTimeSize;
  for (const PlayCounts& c : s.counts) {
    put_u32_at(dst, at, c.plays);
    write_words(dst, at + 4, c.plays_per_shot);
    write_words(dst, at + 52, std::array{c.restarts, c.clears, c.continues, c.practice_plays});
    at += kPlayCountsSize;
  }
  copy_in(dst, at, s.flags);
}

void read_stage_table(StageDifficultyTable& t, ByteSpan src, std::size_t off) {
  for (std::size_t s = 0; s < t.size(); ++s) read_words(t[s], src, off + 20 * s);
}
void write_stage_table(std::span<std::uint8_t> dst, std::size_t off, const StageDifficultyTable& t) {
  for (std::size_t s = 0; s < t.size(); ++s) write_words(dst, off + 20 * s, t[s]);
}

// ---- reading ----

bool kind_is(ByteSpan chunk, const char* kind) { return std::memcmp(chunk.data(), kind, 4) == 0; }

// A larger chunk still matches and its extra bytes are ignored. `version` comes separately because
// a chunk may be declared shorter than nine bytes; the tag can be compared even then, since
// walk_chunks has seen 12 bytes at this position.
bool matches(ByteSpan chunk, std::uint8_t version, const ChunkKind& k) {
  return kind_is(chunk, k.kind) && version == k.version && chunk.size() >= k.min;
}

VersionStamp stamp_at(ByteSpan chunk) {
  VersionStamp v;
  copy_out(v.text, chunk, 12);
  v.exe_size = u32_at(chunk, 20);
  v.exe_sum = u32_at(chunk, 24);
  return v;
}

yvex::Result<void, ScoreError> take_spell_card(ScoreData& data, ByteSpan chunk) {
  const std::uint16_t index = u16_at(chunk, 12);
  if (index >= data.spell_cards.size()) return {};
  SpellCardRecord& r = data.spell_cards[index];
  copy_out(r.name, chunk, 16);
  copy_out(r.owner, chunk, 64);
  copy_out(r.first_practice_text, chunk, 112);
  copy_out(r.second_practice_text, chunk, 176);
  ByteReader reader(chunk);
  (void)reader.read_bytes(240);
  // The six blocks follow the texts from byte 240; their order must match the one in
  // spell_card_chunk.
  for (StatBlock* block : {&r.game_bonus, &r.game_attempts, &r.game_captures, &r.practice_bonus,
                           &r.practice_attempts, &r.practice_captures}) {
    auto b = read_stat_block(reader);
    if (!b.ok()) return yvex::err(ScoreError::truncated(b.error()));
    *block = b.value();
  }
  r.difficulty = chunk[15];
  r.check = chunk[14];
  // Not a stored field: having a chunk means seen, and score_chunk_stream writes a chunk only for
  // cards where this is 1.
  r.seen = 1;
  return {};
}

// Takes one chunk whose size fits the image; `zoke` notes the main chunk.
yvex::Result<void, ScoreError> take_chunk(ScoreData& data, ByteSpan chunk, std::uint8_t version, bool& zoke) {
  if (matches(chunk, version, kZoke)) {
    zoke = true;
  } else if (matches(chunk, version, kHscr)) {
    // Keeps the first 360 bytes whole, chunk header included, so bytes this code has no name for
    // survive a rewrite.
    HighScoreRecord r;
    copy_out(r, chunk, 0);
    data.high_scores.push_back(r);
  } else if (matches(chunk, version, kClrd)) {
    const std::uint8_t index = chunk[33];
    if (index < data.clear_progress.size()) {
      ClearProgress& c = data.clear_progress[index];
      read_words(c.words, chunk, 12);
      c.closing = chunk[32];
    }
  } else if (matches(chunk, version, kCatk)) {
    return take_spell_card(data, chunk);
  } else if (matches(chunk, version, kPscr)) {
    const std::uint8_t shot = chunk[372];
    if (shot < data.practice.size()) {
      PracticeScores& p = data.practice[shot];
      read_stage_table(p.attempts, chunk, 12);
      read_stage_table(p.best_scores, chunk, 12 + kStageTableSize);
      p.present = chunk[373];
    }
  } else if (matches(chunk, version, kLsnm)) {
    copy_out(data.last_name, chunk, 12);
    copy_out(data.last_name_extra, chunk, 20);
  } else if (matches(chunk, version, kFlsp)) {
    copy_out(data.card_unlocks, chunk, 12);
  } else if (matches(chunk, version, kPlst)) {
    read_play_stats(data.play_stats, chunk, 12);
  } else if (matches(chunk, version, kVrsm)) {
    data.version = stamp_at(chunk);
  }
  // Reached too by an unknown tag, another version or a chunk below its minimum. Such a chunk is
  // skipped, and as nothing of it is kept, its contents are gone from the next written file.
  return {};
}

yvex::Result<ScoreData, ScoreError> walk_chunks(ByteSpan image, std::optional<std::string_view> version_text) {
  // Starts from the defaults, so kinds that the file lacks keep usable values.
  ScoreData data = new_score_data();
  bool zoke = false;
  std::size_t off = kScoreHeaderSize;
  // `off` never passes the end, because the walk stops before a chunk that would, so the
  // subtraction cannot wrap. Fewer than 12 bytes left over are ignored.
  while (image.size() - off >= kChunkHeaderSize) {
    const ByteSpan rest = image.subspan(off);
    const std::size_t size = u16_at(rest, 4);
    const std::uint8_t version = rest[8];
    // The stamp is tested on the remaining bytes before the declared size is looked at, so a
    // mismatch gives ExeCheck even if that size is zero or too large.
    if (version_text && kind_is(rest, kVrsm.kind) && version == kVrsm.version) {
      if (rest.size() < kVrsm.min || !check_version_stamp(version_text, stamp_at(rest))) {
        return yvex::err(ScoreError::of(ScoreError::Kind::ExeCheck));
      }
    }
    // A size of zero would leave `off` where it is and loop forever.
    if (size == 0) return yvex::err(ScoreError::of(ScoreError::Kind::EmptyChunk));
    // A chunk cut off by the end of the image ends the walk; what was taken before it is kept.
    if (size > rest.size()) break;
    YVEX_CHECK(take_chunk(data, rest.first(size), version, zoke));
    off += size;
  }
  if (!zoke) return yvex::err(ScoreError::of(ScoreError::Kind::NoZokeChunk));
  return data;
}

// ---- writing ----

Bytes chunk_of(const ChunkKind& k) {
  Bytes c(k.size, 0);
  std::memcpy(c.data(), k.kind, 4);
  put_u16(c, 4, k.size);
  put_u16(c, 6, k.size);
  c[8] = k.version;
  return c;
}

void append(Bytes& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Bytes spell_card_chunk(const SpellCardRecord& r, std::uint16_t index) {
  Bytes c = chunk_of(kCatk);
  put_u16(c, 12, index);
  c[14] = r.check;
  c[15] = r.difficulty;
  copy_in(c, 16, r.name);
  copy_in(c, 64, r.owner);
  copy_in(c, 112, r.first_practice_text);
  copy_in(c, 176, r.second_practice_text);
  std::size_t at = 240;
  for (const StatBlock* block : {&r.game_bonus, &r.game_attempts, &r.game_captures, &r.practice_bonus,
                                 &r.practice_attempts, &r.practice_captures}) {
    write_words(std::span<std::uint8_t>(c), at, *block);
    at += 52;
  }
  return c;
}

void add_duration(PlayTime& t, std::uint64_t elapsed_ms) {
  // Goes through milliseconds in 64 bits so that carries work out by themselves: 0:59:59.500 plus
  // 600 ms is 3,600,100 ms, or 1:00:00.100.
  const std::uint64_t total = elapsed_ms + t.milliseconds +
                              (std::uint64_t{t.hours} * 3600 + std::uint64_t{t.minutes} * 60 + t.seconds) * 1000;
  t.hours = static_cast<std::uint32_t>(total / 3'600'000);
  t.minutes = static_cast<std::uint32_t>(total / 60'000 % 60);
  t.seconds = static_cast<std::uint32_t>(total / 1000 % 60);
  t.milliseconds = static_cast<std::uint32_t>(total % 1000);
}

// ---- high-score tables ----

constexpr std::uint8_t kDefaultName[] = "--------";
constexpr std::uint8_t kDefaultDate[] = "--/--";

bool in_group(const HighScoreRecord& r, std::uint8_t shot, std::uint8_t difficulty) {
  return high_score_shot(r) == shot && high_score_difficulty(r) == difficulty;
}

std::vector<HighScoreRecord> default_table(std::uint8_t difficulty) {
  std::vector<HighScoreRecord> t;
  // One spare place, because insert_ranked adds an entry before it cuts the table.
  t.reserve(kHighScoreTableSize + 1);
  for (std::size_t rank = 0; rank < kHighScoreTableSize; ++rank) t.push_back(default_high_score(difficulty, rank));
  return t;
}

// Position before every entry that does not score above `score`: a new record ranks
// above the entries it ties with.
std::size_t rank_position(const std::vector<HighScoreRecord>& table, std::uint32_t score) {
  // Counts the higher scores, which is the insert position as long as the table runs from high to
  // low: 90000 among 100000, 90000, 80000 gives 1, above its tie.
  return static_cast<std::size_t>(std::count_if(table.begin(), table.end(), [&](const HighScoreRecord& e) {
    return high_score_value(e) > score;
  }));
}

void insert_ranked(std::vector<HighScoreRecord>& table, const HighScoreRecord& r) {
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(rank_position(table, high_score_value(r))), r);
  if (table.size() > kHighScoreTableSize) table.resize(kHighScoreTableSize);
}

bool by_difficulty_then_shot(const HighScoreRecord& a, const HighScoreRecord& b) {
  if (high_score_difficulty(a) != high_score_difficulty(b)) return high_score_difficulty(a) < high_score_difficulty(b);
  return high_score_shot(a) < high_score_shot(b);
}

void append_real(std::vector<HighScoreRecord>& list, const std::vector<HighScoreRecord>& table) {
  for (const HighScoreRecord& e : table) {
    if (is_real_high_score(e)) list.push_back(e);
  }
}

std::string latin1_text(const HighScoreRecord& r, std::size_t off, std::size_t max) {
  std::string out;
  for (std::size_t i = off; i < off + max && r[i] != 0; ++i) {
    const std::uint8_t b = r[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // Latin-1 to two-byte UTF-8: 0xe9 becomes 0xc3 0xa9.
      out.push_back(static_cast<char>(0xc0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3f)));
    }
  }
  return out;
}

}  // namespace

std::string ScoreError::display() const {
  switch (kind) {
    case Kind::TooSmall: return "score.dat too small";
    case Kind::Checksum: return "score.dat checksum";
    case Kind::Header: return "score.dat header";
    case Kind::ExeCheck: return "score.dat exesumcheck error";
    case Kind::EmptyChunk: return "score.dat: empty chunk";
    case Kind::NoZokeChunk: return "score.dat: no ZOKE chunk";
    case Kind::Truncated: return fmt::format("score.dat: {}", read.display());
  }
  return "score.dat";
}

// ---- reading ----

std::vector<std::uint8_t> seal_score_image(std::vector<std::uint8_t> plain) {
  std::uint8_t m = game_keys::kScoreMaskStart;
  // Each key is made from the last key and the plain byte before the current one. That byte is
  // saved in `prev` because the buffer already holds its masked form. Bytes 0 and 1 are not masked
  // here; byte 1, the salt, starts the chain, so another salt changes what follows.
  std::uint8_t prev = plain.size() > 1 ? plain[1] : 0;
  for (std::size_t p = 2; p < plain.size(); ++p) {
    m = yvex::rotl8(static_cast<std::uint8_t>(m + prev), game_keys::kScoreMaskRotate);
    prev = plain[p];
    plain[p] = static_cast<std::uint8_t>(plain[p] ^ m);
  }
  return descramble_block(plain, game_keys::kScoreFile, ScrambleDirection::Scramble);
}

std::vector<std::uint8_t> unseal_score_image(std::span<const std::uint8_t> stored) {
  Bytes plain = descramble_block(stored, game_keys::kScoreFile, ScrambleDirection::Descramble);
  std::uint8_t m = game_keys::kScoreMaskStart;
  for (std::size_t p = 2; p < plain.size(); ++p) {
    // plain[p - 1] is already unmasked when it is used, which gives the same keys as sealing; the
    // loop therefore has to run forwards.
    m = yvex::rotl8(static_cast<std::uint8_t>(m + plain[p - 1]), game_keys::kScoreMaskRotate);
    plain[p] = static_cast<std::uint8_t>(plain[p] ^ m);
  }
  return plain;
}

yvex::Result<ScoreData, ScoreError> read_score_file(std::span<const std::uint8_t> stored,
                                                    std::optional<std::string_view> version_text) {
  if (stored.size() < kScoreHeaderSize) return yvex::err(ScoreError::of(ScoreError::Kind::TooSmall));
  Bytes image = unseal_score_image(stored);
  // Covers the header from byte 4 and the packed body, but neither the sum itself nor the salt in
  // byte 1.
  if (sum16_from(image, 4) != u16_at(image, 2)) return yvex::err(ScoreError::of(ScoreError::Kind::Checksum));
  if (u32_at(image, 8) != kScoreHeaderSize || u16_at(image, 4) != 1) {
    return yvex::err(ScoreError::of(ScoreError::Kind::Header));
  }
  // The decoder's first allocation is bounded by the compressed length, whatever the header claims.
  Bytes body = lzss_decode(ByteSpan(image).subspan(kScoreHeaderSize), u32_at(image, 20));
  // Puts the plain body in place of the packed one behind the header, where walk_chunks begins.
  image.resize(kScoreHeaderSize);
  append(image, body);
  return walk_chunks(image, version_text);
}

ScoreData new_score_data() {
  ScoreData d;
  d.spell_cards.resize(kSpellCardCount);
  std::copy(game_keys::kVersionText.begin(), game_keys::kVersionText.end(), d.version.text.begin());
  d.version.exe_size = game_keys::kExeSize;
  d.version.exe_sum = game_keys::kExeSum;
  d.last_name.fill(' ');
  for (ClearProgress& c : d.clear_progress) c.words.fill(1);
  return d;
}

bool check_version_stamp(std::optional<std::string_view> version_text, const VersionStamp& stamp) {
  if (!version_text) return true;
  if (std::memcmp(stamp.text.data(), "debug", 5) == 0) return true;
  if (std::any_of(stamp.text.begin(), stamp.text.begin() + 5, [](std::uint8_t c) { return c == 0; })) return false;
  const std::string_view text = *version_text;
  std::size_t line = 0;
  while (line < text.size()) {
    const std::size_t left = text.size() - line;
    if (left > 4 && std::memcmp(text.data() + line, stamp.text.data(), 5) == 0) {
      // A line is five bytes of text, one separator, then the size and the sum in decimal: `abcde
      // 1200 77` accepts a stamp with abcde, 1200 and 77. The length test keeps substr from
      // throwing when nothing follows the five bytes.
      const LeadingInt size = parse_leading_int(left > 5 ? text.substr(line + 6) : std::string_view{});
      if (size.value) {
        const LeadingInt sum = parse_leading_int(size.rest);
        // Compared as unsigned bits, so values above the signed range still match: 4294967295
        // parses as -1 and casts back.
        if (sum.value && static_cast<std::uint32_t>(*size.value) == stamp.exe_size &&
            static_cast<std::uint32_t>(*sum.value) == stamp.exe_sum) {
          return true;
        }
      }
    }
    const std::size_t nl = text.find('\n', line);
    if (nl == std::string_view::npos) break;
    line = nl + 1;
  }
  return false;
}

// Skips leading blanks, takes one sign and then decimal digits: ` -12x` gives -12 and the rest
// `x`. Without a digit the value is empty and the rest is the untouched input. Large numbers wrap
// modulo 2^32, so 4294967297 gives 1.
LeadingInt parse_leading_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r' || text[i] == ' ')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  std::uint32_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + static_cast<std::uint32_t>(text[i++] - '0');
  if (i == digits) return {std::nullopt, text};
  // Negated while unsigned, where wrapping is defined, so -2147483648 works too.
  if (negative) v = 0u - v;
  return {static_cast<std::int32_t>(v), text.substr(i)};
}

yvex::Result<StatBlock, ReadError> read_stat_block(ByteReader& reader) {
  StatBlock block{};
  for (std::uint32_t& w : block) {
    YVEX_TRY(w, reader.read_u32());
  }
  return block;
}

// Adds the name up to its first zero and the words of the six blocks, and keeps the low byte: a
// total of 300 gives 44. score_chunk_stream does not call this; it writes r.check as it stands.
std::uint8_t spell_record_checksum(const SpellCardRecord& r) {
  std::uint32_t sum = 0;
  for (std::uint8_t c : r.name) {
    if (c == 0) break;
    sum += c;
  }
  for (const StatBlock* block : {&r.game_bonus, &r.game_attempts, &r.game_captures, &r.practice_bonus,
                                 &r.practice_attempts, &r.practice_captures}) {
    for (std::uint32_t w : *block) sum += w;
  }
  return static_cast<std::uint8_t>(sum);
}

// ---- writing ----

std::vector<std::uint8_t> score_chunk_stream(const ScoreData& data) {
  Bytes out = chunk_of(kZoke);
  for (const HighScoreRecord& r : data.high_scores) {
    // A record read from a chunk longer than 360 bytes keeps its size fields; written as
    // 360 bytes it would shift every later chunk, so it is written with its true size.
    append(out, r);
    put_u16(std::span(out).last(kHighScoreRecordSize), 4, kHscr.size);
    put_u16(std::span(out).last(kHighScoreRecordSize), 6, kHscr.size);
  }
  for (std::size_t i = 0; i < data.clear_progress.size(); ++i) {
    Bytes c = chunk_of(kClrd);
    write_words(std::span<std::uint8_t>(c), 12, data.clear_progress[i].words);
    c[32] = data.clear_progress[i].closing;
    c[33] = static_cast<std::uint8_t>(i);
    append(out, c);
  }
  for (std::size_t i = 0; i < data.spell_cards.size(); ++i) {
    if (data.spell_cards[i].seen == 1) append(out, spell_card_chunk(data.spell_cards[i], static_cast<std::uint16_t>(i)));
  }
  for (std::size_t i = 0; i < data.practice.size(); ++i) {
    const PracticeScores& p = data.practice[i];
    if (p.present == 0) continue;
    Bytes c = chunk_of(kPscr);
    write_stage_table(c, 12, p.attempts);
    write_stage_table(c, 12 + kStageTableSize, p.best_scores);
    c[372] = static_cast<std::uint8_t>(i);
    c[373] = p.present;
    append(out, c);
  }
  Bytes lsnm = chunk_of(kLsnm);
  copy_in(lsnm, 12, data.last_name);
  copy_in(lsnm, 20, data.last_name_extra);
  append(out, lsnm);
  Bytes flsp = chunk_of(kFlsp);
  copy_in(flsp, 12, data.card_unlocks);
  append(out, flsp);
  Bytes plst = chunk_of(kPlst);
  write_play_stats(plst, 12, data.play_stats);
  append(out, plst);
  Bytes vrsm = chunk_of(kVrsm);
  copy_in(vrsm, 12, data.version.text);
  put_u32_at(vrsm, 20, data.version.exe_size);
  put_u32_at(vrsm, 24, data.version.exe_sum);
  append(out, vrsm);
  return out;
}

std::vector<std::uint8_t> encode_score_stream(std::span<const std::uint8_t> stream, std::uint8_t salt1,
                                              std::uint8_t salt6) {
  const Bytes packed = lzss_encode(stream);
  Bytes image(kScoreHeaderSize, 0);
  image[1] = salt1;
  put_u16(image, 4, 1);
  image[6] = salt6;
  put_u32_at(image, 8, kScoreHeaderSize);
  // The total at 16 includes the header, the length at 20 does not; read_score_file uses only the
  // latter, as the decoder's size.
  put_u32_at(image, 16, static_cast<std::uint32_t>(stream.size() + kScoreHeaderSize));
  put_u32_at(image, 20, static_cast<std::uint32_t>(stream.size()));
  put_u32_at(image, 24, static_cast<std::uint32_t>(packed.size()));
  append(image, packed);
  // Must follow the last change to bytes from 4 on, salt6 included, and precede the sealing,
  // because the reader sums the unsealed image.
  put_u16(image, 2, sum16_from(image, 4));
  return seal_score_image(std::move(image));
}

void fold_play_time(PlayTime& total, PlayTimer& timer, std::uint64_t now_ms) {
  // A call on a stopped timer only starts it. Later ones add the time since the last mark and move
  // it, so nothing counts twice: mark 5000 and now 8000 add 3000. A clock that went back adds
  // zero.
  if (timer.running) add_duration(total, now_ms > timer.mark_ms ? now_ms - timer.mark_ms : 0);
  timer.mark_ms = now_ms;
  timer.running = true;
}

std::vector<std::uint8_t> build_score_file(ScoreData& data, PlayTimer& timer, const ScoreSaveInput& input,
                                           const std::function<std::uint16_t()>& draw) {
  if (input.trim) {
    trim_high_score_tables(data.high_scores);
    if (input.spell_cards) data.spell_cards = *input.spell_cards;
  }
  for (std::size_t i = 0; i < data.clear_progress.size(); ++i) {
    auto& words = data.clear_progress[i].words;
    // The first set fills the words from 0 and the second from 5; a set that is absent leaves its
    // words as they were.
    if (input.first_clear) std::copy((*input.first_clear)[i].begin(), (*input.first_clear)[i].end(), words.begin());
    if (input.second_clear) std::copy((*input.second_clear)[i].begin(), (*input.second_clear)[i].end(), words.begin() + 5);
  }
  fold_play_time(data.play_stats.total_time, timer, input.now_ms);
  // Drawn in separate statements, which fixes the order, salt1 before salt6; as call arguments
  // their order would be unspecified.
  const auto salt1 = static_cast<std::uint8_t>(draw());
  const auto salt6 = static_cast<std::uint8_t>(draw());
  return encode_score_stream(score_chunk_stream(data), salt1, salt6);
}

// ---- high-score records and tables ----

HighScoreRecord new_high_score_chunk() {
  HighScoreRecord r{};
  std::memcpy(r.data(), kHscr.kind, 4);
  put_u16(r, 4, kHscr.size);
  put_u16(r, 6, kHscr.size);
  r[8] = kHscr.version;
  return r;
}

HighScoreRecord default_high_score(std::uint8_t difficulty, std::size_t rank) {
  HighScoreRecord r = new_high_score_chunk();
  // Replaces only the tag, so is_real_high_score is false while the size, version and field
  // positions stay those of a real record.
  std::memcpy(r.data(), "DMYS", 4);
  // Scores fall by 10000 a rank from 100000, so rank 1 gets 90000; a rank past the table takes the
  // last entry's score.
  put_u32_at(r, 12, static_cast<std::uint32_t>(100000 - 10000 * std::min(rank, kHighScoreTableSize - 1)));
  r[21] = difficulty;
  std::memcpy(r.data() + 23, kDefaultName, 8);
  std::memcpy(r.data() + 32, kDefaultDate, 5);
  r[358] = 1;
  return r;
}

void fill_high_score_record(HighScoreRecord& r, std::uint32_t score, std::uint8_t shot, std::uint8_t difficulty,
                            std::uint8_t stage, std::span<const std::uint8_t, 8> name, std::string_view date) {
  put_u32_at(r, 12, score);
  r[20] = shot;
  r[21] = difficulty;
  r[22] = stage;
  std::copy(name.begin(), name.end(), r.begin() + 23);
  // Clears the byte after the name and the whole date field, so a date shorter than five
  // characters leaves no old bytes and both texts end in a zero.
  std::fill(r.begin() + 31, r.begin() + 38, std::uint8_t{0});
  std::copy_n(date.begin(), std::min<std::size_t>(date.size(), 5), r.begin() + 32);
}

std::uint32_t high_score_value(const HighScoreRecord& r) { return u32_at(r, 12); }
std::uint8_t high_score_shot(const HighScoreRecord& r) { return r[20]; }
std::uint8_t high_score_difficulty(const HighScoreRecord& r) { return r[21]; }
bool is_real_high_score(const HighScoreRecord& r) { return std::memcmp(r.data(), kHscr.kind, 4) == 0; }
std::string high_score_name(const HighScoreRecord& r) { return latin1_text(r, 23, 9); }
std::string high_score_date(const HighScoreRecord& r) { return latin1_text(r, 32, 6); }

std::vector<HighScoreRecord> high_scores_of(std::span<const HighScoreRecord> list, std::uint8_t shot,
                                            std::uint8_t difficulty) {
  std::vector<HighScoreRecord> table = default_table(difficulty);
  for (const HighScoreRecord& r : list) {
    if (!in_group(r, shot, difficulty)) continue;
    // Real records already placed are passed over, so list order decides among them.
    auto at = std::find_if(table.begin(), table.end(), [&](const HighScoreRecord& e) {
      return !is_real_high_score(e) && high_score_value(e) <= high_score_value(r);
    });
    // The table starts full of placeholders, and a record goes in front of the first one it
    // reaches: 95000 lands between 100000 and 90000. If none qualifies it goes to the end, past
    // the table's size, and the cut below drops it.
    table.insert(at, r);
  }
  table.resize(std::min(table.size(), kHighScoreTableSize));
  return table;
}

bool insert_high_score(std::vector<HighScoreRecord>& list, const HighScoreRecord& record) {
  const std::uint8_t shot = high_score_shot(record);
  const std::uint8_t difficulty = high_score_difficulty(record);
  std::vector<HighScoreRecord> table = high_scores_of(list, shot, difficulty);
  const std::size_t rank = rank_position(table, high_score_value(record));
  insert_ranked(table, record);
  // The group is rebuilt from its table, so its entries that fell off the end leave the list as
  // well. `record` may be an element of `list`: it is already copied into the table, and shot and
  // difficulty are held by value.
  std::erase_if(list, [&](const HighScoreRecord& r) { return in_group(r, shot, difficulty); });
  append_real(list, table);
  // Has to be stable: the comparison ignores the score, and the rank order inside a group comes
  // from append_real.
  std::stable_sort(list.begin(), list.end(), by_difficulty_then_shot);
  // True if the record made the table; placeholders scoring higher count against it too.
  return rank < kHighScoreTableSize;
}

void trim_high_score_tables(std::vector<HighScoreRecord>& list) {
  struct Group {
    std::uint8_t shot, difficulty;
    std::vector<HighScoreRecord> table;
  };
  std::vector<Group> groups;
  for (const HighScoreRecord& r : list) {
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const Group& x) { return in_group(r, x.shot, x.difficulty); });
    if (g == groups.end()) {
      groups.push_back({high_score_shot(r), high_score_difficulty(r), default_table(high_score_difficulty(r))});
      // Fetched again because push_back may move the groups and invalidate `g`.
      g = groups.end() - 1;
    }
    // Ranks by score against real entries and placeholders alike, so of two ties the later in the
    // list comes first, and a real record below the whole table is lost.
    insert_ranked(g->table, r);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return a.difficulty != b.difficulty ? a.difficulty < b.difficulty : a.shot < b.shot;
  });
  list.clear();
  for (const Group& g : groups) append_real(list, g.table);
}

std::uint32_t hi_score_for(std::span<const HighScoreRecord> list, std::uint8_t shot, std::uint8_t difficulty) {
  std::uint32_t best = 0;
  for (const HighScoreRecord& r : list) {
    if (in_group(r, shot, difficulty)) best = std::max(best, high_score_value(r));
  }
  // Never below 100000, the top placeholder's score, even with no record in the group.
  return best < 100001 ? 100000 : best;
}

std::uint8_t best_high_score_byte(std::span<const HighScoreRecord> list, std::uint8_t shot, std::uint8_t difficulty) {
  const HighScoreRecord* best = nullptr;
  for (const HighScoreRecord& r : list) {
    // The >= lets the last of several tied records win; without a record in the group the result
    // is 0.
    if (in_group(r, shot, difficulty) && (!best || high_score_value(r) >= high_score_value(*best))) best = &r;
  }
  return best ? (*best)[38] : 0;
}

HighScoreRecord* find_new_high_score(std::vector<HighScoreRecord>& list) {
  // The const_cast is valid since `list` itself is not const. The pointer is into the list and
  // must not be used after that grows or is reordered.
  return const_cast<HighScoreRecord*>(find_new_high_score(std::span<const HighScoreRecord>(list)));
}

const HighScoreRecord* find_new_high_score(std::span<const HighScoreRecord> list) {
  auto it = std::find_if(list.begin(), list.end(), [](const HighScoreRecord& r) { return r[9] != 0; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace yvex_formats
