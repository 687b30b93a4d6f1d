/*
 * Checks which lines of a stats file become records and which are skipped. Single lines go through
 * parse_stats_line; whole texts go through StatsLines and read_stats_record, once from memory and
 * once from a stream, and both ways have to agree. A bad line is dropped alone and reading goes
 * on, so the number of records tells how many lines were accepted. The last test joins the writer
 * to the reader: what run_event_json writes must be read back as an equal event.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "yvex_app/launcher/stats_tab.hpp"

namespace yvex {
namespace {

// Drains the text and then asks once more, so reaching the end is shown to be a lasting state and
// not a single empty answer.
std::vector<StatsRecord> stats_reader_all(std::string_view text) {
  StatsLines lines(text);
  std::vector<StatsRecord> out;
  while (auto r = read_stats_record(lines)) out.push_back(*r);
  EXPECT_FALSE(read_stats_record(lines));  // and none ever after
  return out;
}

// The limit applies to one line, not to the whole stream, and a test can lower it to reach the
// overlong case with little data.
std::vector<StatsRecord> stats_reader_streamed(const std::string& text, std::size_t max_line = kMaxStatsLine) {
  std::istringstream in(text);
  StatsLines lines(in, max_line);
  std::vector<StatsRecord> out;
  while (auto r = read_stats_record(lines)) out.push_back(*r);
  return out;
}

struct StatsLineCase {
  const char* line;
  std::optional<StatsEvent> event;  // none: the line is skipped
};

// A line needs an integer version of exactly 1, an unsigned integer time, a known event name in
// exact case and members of the right type and range. Limits are tested on both sides: stage 255
// and card 65535 pass, 256 and 65536 do not, and a score of 2^64 - 1 passes while 2^64 does not.
// Unlike these, a missing or odd reason becomes 0, a missing or null name becomes empty, and
// unknown members are ignored.
TEST(StatsReader, AcceptsAndSkipsLinesByTheirValues) {
  using E = RunEvent;
  // The order inside End differs from the JSON: score, frames, stage, reason. So
  // "stage":6,"frames":9000 is expected as 9000, 6.
  const StatsLineCase cases[] = {
      {R"({"v":1,"t":5,"ev":"bomb","stage":3})", E{E::Bomb{3}}},
      {R"({"v":2,"t":5,"ev":"bomb","stage":3})", std::nullopt},
      {R"({"v":"1","t":5,"ev":"bomb","stage":3})", std::nullopt},
      {R"({"v":1.0,"t":5,"ev":"bomb","stage":3})", std::nullopt},
      {R"({"v":1,"t":-5,"ev":"bomb","stage":3})", std::nullopt},
      {R"({"v":1,"t":5.5,"ev":"bomb","stage":3})", std::nullopt},
      {R"({"v":1,"ev":"bomb","stage":3})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"end","score":123456,"stage":6,"frames":9000})", E{E::End{123456, 9000, 6, 0}}},
      {R"({"v":1,"t":5,"ev":"end","score":123456,"stage":6,"frames":9000,"reason":"quit"})", E{E::End{123456, 9000, 6, 3}}},
      {R"({"v":1,"t":5,"ev":"end","score":1,"stage":6,"frames":9,"reason":"QUIT"})", E{E::End{1, 9, 6, 0}}},
      {R"({"v":1,"t":5,"ev":"end","score":1,"stage":6,"frames":9,"reason":7})", E{E::End{1, 9, 6, 0}}},
      {R"({"v":1,"t":5,"ev":"end","score":18446744073709551615,"stage":6,"frames":1})", E{E::End{~0ull, 1, 6, 0}}},
      {R"({"v":1,"t":5,"ev":"end","score":18446744073709551616,"stage":6,"frames":1})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"end","score":1e2,"stage":6,"frames":1})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"start","mode":"practice","shot":2,"diff":1,"stage":4})", E{E::Start{1, 2, 1, 4}}},
      {R"({"v":1,"t":5,"ev":"start","mode":"arcade","shot":2,"diff":1,"stage":4})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"start","mode":"story","shot":2,"diff":1})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"start","mode":"story","shot":-1,"diff":1,"stage":0})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"death","stage":256})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"death","stage":255})", E{E::Death{255}}},
      {R"({"v":1,"t":5,"ev":"spell","card":65536,"stage":1,"name":"x"})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"spell","card":65535,"stage":1,"name":"x"})", E{E::Spell{"x", 65535, 1}}},
      {R"({"v":1,"t":5,"ev":"spell","card":4,"stage":1})", E{E::Spell{"", 4, 1}}},
      {R"({"v":1,"t":5,"ev":"spell","card":4,"stage":1,"name":null})", E{E::Spell{"", 4, 1}}},
      {R"({"v":1,"t":5,"ev":"spell_end","card":4,"captured":true})", E{E::SpellEnd{4, true}}},
      {R"({"v":1,"t":5,"ev":"spell_end","card":4,"captured":1})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"BOMB","stage":3})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"spellend","card":4,"captured":true})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"end ","score":1,"stage":6,"frames":9})", std::nullopt},
      {R"({"v":1,"t":5,"ev":"continue","stage":2,"extra":[1,{"a":[]}]})", E{E::Continue{2}}},
      {R"({"v":1,"t":5,"ev":"stage","stage":{"n":2}})", std::nullopt},
      {R"( {"v":1,"t":5,"ev":"stage","stage":2}	)", E{E::Stage{2}}},
      {R"({"v":1,"t":5,"ev":"stage","stage":2} x)", std::nullopt},
      {R"([{"v":1,"t":5,"ev":"stage","stage":2}])", std::nullopt},
      {R"({"v":1,"t":5,"ev":"stage","stage":2)", std::nullopt},
      {"", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_stats_line(c.line);
    // Stops at the first case where acceptance differs. After it, a parsed record implies an
    // expected event, so reading *c.event below is valid.
    ASSERT_EQ(got.has_value(), c.event.has_value()) << c.line;
    if (got) {
      EXPECT_EQ(got->t, 5u) << c.line;
      EXPECT_EQ(got->event, *c.event) << c.line;
    }
  }
}

// The text mixes CR LF, LF, an empty line and an unfinished last line. Three records must come out
// of it by either route.
TEST(StatsReader, CutsLinesAtLineFeedsInMemoryAndFromAStream) {
  const std::string text = std::string(R"({"v":1,"t":1,"ev":"bomb","stage":3})") + "\r\n" +
                           "not json\n\n" + R"({"v":1,"t":2,"ev":"bomb","stage":4})" + "\r\n" +
                           R"({"v":1,"t":3,"ev":"death","stage":5})";  // a last line without "\n"
  for (const auto& records : {stats_reader_all(text), stats_reader_streamed(text)}) {
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].event, (RunEvent{RunEvent::Bomb{3}}));
    // Time 2 in second place shows that the bad line and the empty one were skipped without ending
    // the reading.
    EXPECT_EQ(records[1].t, 2u);
    EXPECT_EQ(records[2].event, (RunEvent{RunEvent::Death{5}}));
  }
  // An empty text and one made only of line feeds give no records rather than an error.
  EXPECT_TRUE(stats_reader_all("").empty());
  EXPECT_TRUE(stats_reader_all("\n\n").empty());
  // A "\r" at the very end of a last line without "\n" stays in it, and is JSON white space.
  EXPECT_EQ(stats_reader_all(R"({"v":1,"t":1,"ev":"bomb","stage":3})" "\r").size(), 1u);
}

TEST(StatsReader, HostileLinesCostOnlyThemselves) {
  const std::string good = R"({"v":1,"t":1,"ev":"bomb","stage":3})";
  std::string text = good + "\n";
  // At more than 200,000 bytes this line is also far above the 2048 limit used below, so the
  // streamed reader drops it for its length.
  text += R"({"v":1,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}\n";  // deeply nested
  text += R"({"v":1,"t":1,"ev":"spell","card":1,"stage":1,"name":")" "\xff\xfe" "\"}\n";  // invalid UTF-8
  // The 3000 letters alone exceed the 2048 limit, although the line is valid JSON.
  text += R"({"v":1,"t":1,"ev":"spell","card":1,"stage":1,"name":")" + std::string(3000, 'n') + "\"}\n";  // long
  text += good + "\n";
  // Streamed with a line limit of 2 KiB: the long line is passed over without being kept.
  const auto records = stats_reader_streamed(text, 2048);
  // Five lines go in; the nested and the long one are lost, which leaves the two good ones and the
  // one with the replaced bytes.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].event, (RunEvent{RunEvent::Bomb{3}}));
  // The invalid bytes were replaced, so the line is valid JSON with replacement characters.
  EXPECT_EQ(records[1].event, (RunEvent{RunEvent::Spell{"\xEF\xBF\xBD\xEF\xBF\xBD", 1, 1}}));
  EXPECT_EQ(records[2].event, (RunEvent{RunEvent::Bomb{3}}));
  // Nesting below the cap inside an ignored member is still a record.
  EXPECT_TRUE(parse_stats_line(R"({"v":1,"t":1,"ev":"bomb","stage":3,"x":[[[[[[[[1]]]]]]]]})"));
}

// The events cover the edges of each member: the largest score, which a double could not hold
// exactly, the card numbers 0 and 65535, an empty name, a name with a quote and a backslash that
// need escaping, and end values 0 to 3.
TEST(StatsReader, ReadsBackEveryEventTheWriterWrites) {
  const std::vector<RunEvent> events = {
      {RunEvent::Start{0, 11, 4, 8}},         {RunEvent::Start{1, 0, 0, 0}},     {RunEvent::Start{2, 3, 2, 1}},
      {RunEvent::Stage{7}},                   {RunEvent::Death{2}},              {RunEvent::Bomb{8}},
      {RunEvent::Spell{"\xE2\x80\x9CName\" \\", 221, 6}},                        {RunEvent::Spell{"", 0, 0}},
      {RunEvent::SpellEnd{221, true}},        {RunEvent::SpellEnd{65535, false}}, {RunEvent::Continue{3}},
      {RunEvent::End{~0ull, 123456789, 6, 0}}, {RunEvent::End{0, 0, 0, 1}},       {RunEvent::End{5, 6, 7, 2}},
      {RunEvent::End{5, 6, 7, 3}},
  };
  std::string text;
  // Each event gets its own time, so a lost or swapped record shows up in the time check as well
  // as in the event.
  for (std::size_t i = 0; i < events.size(); ++i) text += run_event_json(events[i], 1700000000 + i) + "\n";
  const auto records = stats_reader_all(text);
  // Must hold before the loop, which indexes both lists by the same number.
  ASSERT_EQ(records.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(records[i].t, 1700000000 + i);
    EXPECT_EQ(records[i].event, events[i]) << run_event_json(events[i], 0);
  }
}

}  // namespace
}  // namespace yvex
