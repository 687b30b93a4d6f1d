/*
 * Reads the run log line by line and turns each valid line into a typed record. Lines are cut
 * either from a text in memory or from a stream, where their length is limited and broken UTF-8 is
 * replaced. A SAX parser keeps just the members that events use; a second step then checks their
 * types and ranges and builds the event. A line that fails a check is passed over, so one damaged
 * line does not cost the rest of the log. A line returned from a stream is a view that holds only
 * until the next one is asked for.
 */
#include <array>
#include <cstring>

#include <nlohmann/json.hpp>

#include "yvex/text.hpp"
#include "yvex_app/launcher/stats_tab.hpp"

namespace yvex {
namespace {

constexpr std::size_t kStatsReadPiece = 64 * 1024;
// Deeper lines are refused outright: the writer's objects are flat, and a hostile line nested
// a hundred thousand deep must not cost the parser that much memory.
constexpr std::size_t kStatsMaxDepth = 64;

// The members of a line's object that any event reads, by the order of `kStatsKeys`.
enum StatsKey : std::uint8_t { kV, kT, kEv, kMode, kShot, kDiff, kStage, kCard, kName, kCaptured, kScore, kFrames, kReason, kKeyCount };
// The order must match StatsKey, as a position found here indexes `members`.
constexpr std::array<std::string_view, kKeyCount> kStatsKeys = {"v",     "t",    "ev",       "mode",  "shot",   "diff",  "stage",
                                                                "card",  "name", "captured", "score", "frames", "reason"};

// `kind` tells which of the other fields counts, so check it before using them. When a key is
// repeated, the last value decides the kind.
struct StatsMember {
  enum class Kind : std::uint8_t { Missing, Unsigned, Text, Bool, Other };
  Kind kind = Kind::Missing;
  std::uint64_t number = 0;
  bool flag = false;
  std::string text;
};

// Keeps only the object's own members that a record reads; everything below them is walked
// over without being built.
struct StatsLineSax {
  std::array<StatsMember, kKeyCount> members;
  // 0 is outside the line's object, 1 directly inside it, and more than 1 inside a nested value.
  std::size_t depth = 0;
  int pending = -1;  // the member the next value at depth 1 belongs to
  bool object = false;

  // Uses up the pending key, so it gets one value. Gives null for keys no record reads and for
  // values inside nested ones.
  StatsMember* slot() {
    if (depth != 1 || pending < 0) return nullptr;
    StatsMember* m = &members[static_cast<std::size_t>(pending)];
    pending = -1;
    return m;
  }
  bool scalar(StatsMember::Kind kind) {
    if (depth == 0) return false;  // the line is no object
    if (auto* m = slot()) m->kind = kind;
    return true;
  }
  bool null() { return scalar(StatsMember::Kind::Other); }
  bool boolean(bool b) {
    // The value has to be stored before scalar() runs, because that clears `pending`.
    if (depth == 1 && pending >= 0) members[static_cast<std::size_t>(pending)].flag = b;
    return scalar(StatsMember::Kind::Bool);
  }
  // The parser reports integers of zero and above as unsigned, so negative ones arrive here: a
  // stage of -1 becomes Other and is refused later.
  bool number_integer(std::int64_t) { return scalar(StatsMember::Kind::Other); }
  bool number_unsigned(std::uint64_t n) {
    if (depth == 1 && pending >= 0) members[static_cast<std::size_t>(pending)].number = n;
    return scalar(StatsMember::Kind::Unsigned);
  }
  // Numbers with a fraction or exponent come here, as do integers too large for 64 bits, so a
  // stage of 3.0 is refused too.
  bool number_float(double, const std::string&) { return scalar(StatsMember::Kind::Other); }
  bool string(std::string& s) {
    if (depth == 1 && pending >= 0) members[static_cast<std::size_t>(pending)].text = std::move(s);
    return scalar(StatsMember::Kind::Text);
  }
  bool binary(nlohmann::json::binary_t&) { return scalar(StatsMember::Kind::Other); }
  bool open() {
    if (auto* m = slot()) m->kind = StatsMember::Kind::Other;
    // Returning false makes the parser stop at once.
    return ++depth <= kStatsMaxDepth;
  }
  bool start_object(std::size_t) {
    if (depth == 0) object = true;
    return open();
  }
  // An array as the outermost value ends the parse, since a record must be an object.
  bool start_array(std::size_t) { return depth != 0 && open(); }
  bool end_object() {
    --depth;
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool key_of(const std::string& k) {
    // Cleared first, so the value of an unknown key is not stored under the key before it. Nested
    // keys are ignored as well: {"x":{"score":5}} leaves the score missing.
    pending = -1;
    if (depth != 1) return true;
    for (std::size_t i = 0; i < kStatsKeys.size(); ++i) {
      if (kStatsKeys[i] == k) {
        pending = static_cast<int>(i);
        break;
      }
    }
    return true;
  }
  bool key(std::string& k) { return key_of(k); }
  // False makes the parse report failure instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // A missing member, a wrong type and a number above the limit all give nullopt. For a byte, 255
  // passes and 256 is refused rather than cut down to 0.
  std::optional<std::uint64_t> unsigned_at(StatsKey k, std::uint64_t limit) const {
    const auto& m = members[k];
    if (m.kind != StatsMember::Kind::Unsigned || m.number > limit) return std::nullopt;
    return m.number;
  }
  std::optional<std::uint8_t> byte_at(StatsKey k) const {
    const auto v = unsigned_at(k, 255);
    return v ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
  }
  std::optional<std::uint16_t> card() const {
    const auto v = unsigned_at(kCard, 65535);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
  }
};

// Call it once per line, as it may move the card name out of `sax`. An unknown event name or an
// unusable required member gives nullopt.
std::optional<StatsEvent> stats_event_of(StatsLineSax& sax) {
  const std::string& ev = sax.members[kEv].text;
  if (ev == "start") {
    const auto& m = sax.members[kMode];
    const std::uint8_t mode = m.kind == StatsMember::Kind::Text ? mode_order(m.text) : kNoRunMode;
    const auto shot = sax.byte_at(kShot), diff = sax.byte_at(kDiff), stage = sax.byte_at(kStage);
    if (mode == kNoRunMode || !shot || !diff || !stage) return std::nullopt;
    return StatsEvent{RunEvent::Start{mode, *shot, *diff, *stage}};
  }
  if (ev == "spell_end") {
    const auto card = sax.card();
    // Only a JSON true or false will do; 1 or "true" makes the line invalid.
    if (!card || sax.members[kCaptured].kind != StatsMember::Kind::Bool) return std::nullopt;
    return StatsEvent{RunEvent::SpellEnd{*card, sax.members[kCaptured].flag}};
  }
  if (ev == "end") {
    const auto score = sax.unsigned_at(kScore, ~0ull), frames = sax.unsigned_at(kFrames, ~0ull);
    const auto stage = sax.byte_at(kStage);
    if (!score || !stage || !frames) return std::nullopt;
    const auto& r = sax.members[kReason];
    // An end without a usable reason is kept with reason 0, because its score and play time still
    // count.
    const std::uint8_t reason = r.kind == StatsMember::Kind::Text ? run_end_kind(r.text) : 0;
    return StatsEvent{RunEvent::End{*score, *frames, *stage, reason}};
  }
  // The events below all need a stage, whereas "spell_end" carries none that is read and so is
  // handled above.
  const auto stage = sax.byte_at(kStage);
  if (ev == "spell") {
    const auto card = sax.card();
    if (!card || !stage) return std::nullopt;
    auto& n = sax.members[kName];
    // A missing name is no error: it becomes empty, which the fold takes as no new name.
    return StatsEvent{RunEvent::Spell{n.kind == StatsMember::Kind::Text ? std::move(n.text) : std::string(), *card, *stage}};
  }
  if (!stage) return std::nullopt;
  if (ev == "stage") return StatsEvent{RunEvent::Stage{*stage}};
  if (ev == "death") return StatsEvent{RunEvent::Death{*stage}};
  if (ev == "bomb") return StatsEvent{RunEvent::Bomb{*stage}};
  if (ev == "continue") return StatsEvent{RunEvent::Continue{*stage}};
  return std::nullopt;
}

}  // namespace

// An unknown word counts as Menu, so the end event survives; an unknown mode, by contrast, makes
// its start event invalid.
std::uint8_t run_end_kind(std::string_view word) {
  if (word == "ending") return static_cast<std::uint8_t>(RunEnd::Ending);
  if (word == "retry") return static_cast<std::uint8_t>(RunEnd::Retry);
  if (word == "quit") return static_cast<std::uint8_t>(RunEnd::Quit);
  return static_cast<std::uint8_t>(RunEnd::Menu);
}

std::uint8_t mode_order(std::string_view word) {
  if (word == "story") return static_cast<std::uint8_t>(RunMode::Story);
  if (word == "practice") return static_cast<std::uint8_t>(RunMode::Practice);
  if (word == "spell") return static_cast<std::uint8_t>(RunMode::Spell);
  return kNoRunMode;
}

std::optional<StatsRecord> parse_stats_line(std::string_view line) {
  if (line.empty()) return std::nullopt;
  StatsLineSax sax;
  bool ok = false;
  // Running out of memory during the parse, for instance, is treated like a bad line.
  try {
    // The last argument makes the parser refuse text after the object, such as two records run
    // together on one line.
    ok = nlohmann::json::sax_parse(line, &sax, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || !sax.object) return std::nullopt;
  // A line without a version is refused as well, since an empty optional is not equal to 1.
  if (sax.unsigned_at(kV, ~0ull) != std::optional<std::uint64_t>(1)) return std::nullopt;
  const auto t = sax.unsigned_at(kT, ~0ull);
  if (!t || sax.members[kEv].kind != StatsMember::Kind::Text) return std::nullopt;
  auto event = stats_event_of(sax);
  if (!event) return std::nullopt;
  return StatsRecord{*t, std::move(*event)};
}

StatsLines::StatsLines(std::string_view text) : text_(text) {}
StatsLines::StatsLines(std::istream& in, std::size_t max_line) : in_(&in), max_line_(max_line) {}

// Moves the unread part to the front of the buffer and appends one piece. Positions and views
// taken before the call no longer fit afterwards. False means nothing was added.
bool StatsLines::fill() {
  if (!in_ || !*in_) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  buf_.resize(old + kStatsReadPiece);
  in_->read(buf_.data() + old, static_cast<std::streamsize>(kStatsReadPiece));
  // The last read usually comes up short and puts the stream in a failed state, yet its bytes
  // still count; the next call then returns false at the top.
  const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in_->gcount(), 0));
  buf_.resize(old + got);
  return got > 0;
}

std::optional<std::string_view> StatsLines::next() {
  if (done_) return std::nullopt;
  if (!in_) {
    // A newline at the very end adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and an
    // empty one.
    if (pos_ >= text_.size()) {
      done_ = true;
      return std::nullopt;
    }
    const std::size_t nl = text_.find('\n', pos_);
    std::string_view line = text_.substr(pos_, nl == std::string_view::npos ? std::string_view::npos : nl - pos_);
    pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  bool skipping = false;  // inside a line longer than the limit
  // Start of the part not yet searched, so a line spanning several reads isn't scanned again from
  // its beginning.
  std::size_t scanned = pos_;
  for (;;) {
    const std::size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      std::string_view line(buf_.data() + pos_, nl - pos_);
      pos_ = nl + 1;
      scanned = pos_;
      // While skipping, this newline ends the overlong line, and normal reading resumes after it.
      if (skipping || line.size() > max_line_) {
        skipping = false;
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (is_valid_utf8(line)) return line;
      line_ = utf8_lossy(line);
      return std::string_view(line_);
    }
    // Dropping what is buffered keeps memory bounded however long the line is; the rest of it is
    // read and discarded.
    if (buf_.size() - pos_ > max_line_) {
      skipping = true;
      buf_.clear();
      pos_ = 0;
    }
    // With 100 unread bytes already searched, the next search starts at 100 in the refilled
    // buffer.
    const std::size_t searched = buf_.size() - pos_;  // fill() moves the unread part to the front
    if (!fill()) {
      done_ = true;
      // A last line without a newline is still returned, unless it is the tail of an overlong one.
      if (skipping || pos_ >= buf_.size()) return std::nullopt;
      line_ = utf8_lossy(std::string_view(buf_).substr(pos_));
      pos_ = buf_.size();
      return std::string_view(line_);
    }
    scanned = searched;
  }
}

std::optional<StatsRecord> read_stats_record(StatsLines& lines) {
  while (auto line = lines.next()) {
    if (auto record = parse_stats_line(*line)) return record;
  }
  return std::nullopt;
}

}  // namespace yvex
