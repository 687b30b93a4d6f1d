/*
 * Drives the dialogue script runner frame by frame against scripts assembled in memory, and checks
 * the plain functions that choose a route, read clear bits and name portrait files. The fixture
 * keeps the runner, its sprite manager, the random numbers and the key state between frames. A
 * test loads a script, starts an entry with restart_dialogue_runner and then steps; results are
 * read from the queued HUD requests, the pending text lines and the runner's fields. Loading only
 * replaces the script, so an entry has to be started again after each load. Requests pile up over
 * the frames until a test clears them.
 */
#include <gtest/gtest.h>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_formats/game_keys_world.hpp"
#include "yvex_testkit/msg_writer.hpp"

namespace {

using namespace yvex_core;
using yvex_testkit::msg_body;
using yvex_testkit::msg_insn;
using yvex_testkit::msg_text_insn;
using Bytes = std::vector<std::uint8_t>;

// Least significant byte first, the order of script arguments and file offsets. The shifts work on
// the unsigned value, so a negative number keeps its two's complement bytes. 1000 becomes E8 03 00
// 00.
Bytes i32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}

// Goes through the real parser, so each test script must have a well-formed entry table. The
// result is shared and const, as the runner's script handle expects.
MsgFileHandle script_of(Bytes bytes) {
  auto parsed = yvex_formats::parse_msg(std::move(bytes));
  EXPECT_TRUE(parsed.ok());
  return std::make_shared<const yvex_formats::MsgFile>(std::move(parsed).value());
}

struct Dialogue : ::testing::Test {
  AnmManager anm;
  GameRng rng;
  DialogueRunner r = init_dialogue_runner();
  DialogueInput in;

  void load(const std::vector<Bytes>& entries) { r.script = script_of(yvex_testkit::write_msg(entries)); }
  // Runs one frame with these keys held, then stores them as the previous keys. Two calls in a row
  // with the same key therefore present a held key; a second press needs a frame without it in
  // between.
  void step(std::uint16_t keys = 0) {
    in.keys = keys;
    step_dialogue_runner(r, anm, rng, in);
    in.previous_keys = keys;
  }
  // Keeps only the kind of each request, in queue order; tests that care about the arguments
  // compare whole HudRequest values instead.
  std::vector<std::uint8_t> request_kinds() const {
    std::vector<std::uint8_t> out;
    for (const HudRequest& q : r.requests) out.push_back(q.kind);
    return out;
  }
};

TEST_F(Dialogue, InstructionsOfOneTimeRunInOneFrameAndLaterTimesWait) {
  // The first argument is the instruction's time, the second its op. Ops 12 and 14 queue kinds 1
  // and 2 at time 0; the pair at time 2 queues kind 3, sets stage_cleared and ends the entry.
  load({msg_body({msg_insn(0, 12), msg_insn(0, 14), msg_insn(2, 9), msg_insn(2, 0)})});
  restart_dialogue_runner(r, 0);
  step();
  EXPECT_EQ(request_kinds(), (std::vector<std::uint8_t>{1, 2}));
  // Time advances after the due instructions have run, so frame 1 works at time 0, frame 2 at time
  // 1 with nothing due, and frame 3 at time 2.
  EXPECT_EQ(r.time, 1);
  step();
  EXPECT_EQ(request_kinds().size(), 2u);
  step();
  EXPECT_EQ(request_kinds(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(r.stage_cleared, 1);
  EXPECT_EQ(r.entry, -1);
}

TEST_F(Dialogue, AtHalfSpeedTheScriptTimeMovesEverySecondFrame) {
  load({msg_body({msg_insn(2, 12)})});
  restart_dialogue_runner(r, 0);
  // Each frame adds 0.5, so the fraction runs 0.5, 1.0, 1.5, 2.0 and the whole time after each
  // frame is 0, 1, 1, 2. Time 2 is reached only at the end of the fourth frame, so its instruction
  // runs in the fifth.
  in.step_fraction = 0.5f;
  std::vector<std::int32_t> times;
  for (int k = 0; k < 4; ++k) {
    step();
    times.push_back(r.time);
  }
  EXPECT_EQ(times, (std::vector<std::int32_t>{0, 1, 1, 2}));
  EXPECT_TRUE(r.requests.empty());
  step();
  EXPECT_EQ(request_kinds(), (std::vector<std::uint8_t>{1}));
}

TEST_F(Dialogue, AFourthLineOfAPageIsDroppedAndLinesKeepTheirKeys) {
  r.stage = 5;
  r.shot_type = 5;  // single character of team 0
  // Entry 0 is a bare end, so the texts belong to entry 1 and the keys below can show that the
  // entry number is carried.
  load({msg_insn(0, 0), msg_body({msg_text_insn(0, 16, "one"), msg_text_insn(0, 16, "two"),
                                  msg_text_insn(0, 16, "three"), msg_text_insn(0, 16, "four")})});
  restart_dialogue_runner(r, 1);
  step();
  // The assertion stops the test here because the loop below indexes three lines.
  ASSERT_EQ(r.lines.pending.size(), 3u);
  const std::uint8_t stem = 17;  // "msg5a"
  for (std::uint64_t k = 0; k < 3; ++k) {
    const auto& line = *r.lines.pending[k];
    // Lines fill the targets 0, 1 and 2 in script order, and the line number in the key counts the
    // same way.
    EXPECT_EQ(line.target, k);
    EXPECT_EQ(line.text.reference, (yvex_out::TextRef{yvex_out::TextRef::Msg{stem, 1, static_cast<std::uint16_t>(k)}}));
    // Speaker 0's colour: no speaker was chosen.
    EXPECT_EQ(line.colour_low, 255 | (240 << 8));
    EXPECT_EQ(line.colour_high, 232);
  }
  EXPECT_EQ(std::string(r.lines.pending[2]->text.text.begin(), r.lines.pending[2]->text.text.end()), "three");
}

// Builds the file by hand, since the shared offset needs control of the entry table: entries 0 and
// 2 point at the same body and entry 1 at an identical copy after it.
TEST_F(Dialogue, EntriesSharingABodyKeyTheirLinesByTheLowestEntry) {
  const Bytes body = msg_body({msg_insn(0, 12), msg_text_insn(0, 19, "hi"), msg_insn(1, 0)});
  Bytes file = i32(3);
  // The header is a 4-byte count and three 4-byte offsets, so the first body starts at 4 + 3 × 4 =
  // 16.
  for (std::int32_t off : {16, 16 + static_cast<std::int32_t>(body.size()), 16}) {
    const Bytes b = i32(off);
    file.insert(file.end(), b.begin(), b.end());
  }
  file.insert(file.end(), body.begin(), body.end());
  file.insert(file.end(), body.begin(), body.end());
  r.script = script_of(file);
  // Entry 2 is started, yet its text must be keyed to entry 0, the lowest entry with the same
  // offset, so that one text has one key.
  restart_dialogue_runner(r, 2);
  step();
  ASSERT_EQ(r.lines.pending.size(), 1u);
  EXPECT_EQ(std::get<yvex_out::TextRef::Msg>(r.lines.pending[0]->text.reference.value).entry, 0);
  EXPECT_EQ(std::get<yvex_out::TextRef::Msg>(r.lines.pending[0]->text.reference.value).line, 0);
}

TEST_F(Dialogue, HeldSkipEndsWaitsAndKeepsTheTimeAtSixtyOrMore) {
  load({msg_body({msg_insn(0, 4, i32(1000)), msg_insn(100, 0)})});
  restart_dialogue_runner(r, 0);
  step(keys::kSkip);
  // The wait takes 8 bytes: a 4-byte instruction header and a 4-byte argument.
  EXPECT_EQ(r.cursor, r.script->entries[0] + 8);  // past the wait
  // Skipping raised the time from 0 to 60, still short of the instruction at 100, so the entry has
  // not ended.
  EXPECT_EQ(r.time, 60);
  EXPECT_EQ(r.prev_time, -999);

  // Op 13 with argument 0 turns skipping off before the wait is reached in the same frame.
  load({msg_body({msg_insn(0, 13, {0}), msg_insn(0, 4, i32(1000)), msg_insn(100, 0)})});
  restart_dialogue_runner(r, 0);
  step(keys::kSkip);
  EXPECT_EQ(r.time, 0);  // skipping is switched off: the wait stays
  EXPECT_EQ(r.wait, 1);
}

TEST_F(Dialogue, AWaitEndsOnShotOnlyAfterItsMinimum) {
  load({msg_body({msg_insn(0, 4, i32(1000)), msg_insn(0, 12)})});
  restart_dialogue_runner(r, 0);
  // Shot is pressed afresh in frames 1, 3 and 5, with a release between, so these are real presses
  // that come too early rather than one held key.
  for (int k = 0; k < 6; ++k) step(k % 2 == 0 ? keys::kShot : 0);
  EXPECT_TRUE(r.requests.empty());  // minimum 6 frames
  // Six frames have passed, so this press ends the wait and op 12 runs in the same frame.
  step(keys::kShot);
  EXPECT_EQ(request_kinds(), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(r.min_wait, 8);
}

TEST_F(Dialogue, TheLastStageWithTheClockAtTwelveTurnsLateEntriesIntoFive) {
  r.stage = 7;
  r.clock = 12;
  // Eight entries, so that both entry 7 and its replacement 5 exist.
  std::vector<Bytes> entries(8, msg_insn(0, 0));
  load(entries);
  // The return value is the entry really started, which can differ from the one asked for: 7
  // becomes 5 at clock 12 and stays 7 at clock 11.
  EXPECT_EQ(restart_dialogue_runner(r, 7), 5u);
  EXPECT_EQ(r.entry, 5);
  r.clock = 11;
  EXPECT_EQ(restart_dialogue_runner(r, 7), 7u);
  EXPECT_EQ(r.clock, 11);  // kept through the start
}

TEST(Route, TheFirstRuleThatAppliesChoosesEntryAndChoice) {
  struct Case {
    RouteFacts facts;
    RouteDecision want;
  };
  // The facts are, in order: fixed route, playback, replay code, the two clear bits and the shot
  // type. A fixed route beats everything, as in the last row; then a playback follows its code,
  // where 1 gives {2, 1} even for shot type 4 and the unknown code 7 falls back to {1, 0}. The
  // clear bits and shot type count only in live play.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, {1, 0}},  // no replay, a team, no clears
      {{0, 0, 0, 1, 0, 2}, {2, 1}},  {{0, 0, 0, 1, 1, 2}, {3, 0}}, {{0, 0, 0, 0, 0, 4}, {3, 0}},
      {{0, 1, 1, 0, 1, 4}, {2, 1}},  {{0, 1, 2, 0, 0, 0}, {3, 0}}, {{0, 1, 7, 1, 1, 0}, {1, 0}},
      {{1, 1, 1, 1, 1, 9}, {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_route(c.facts), c.want);
}

TEST(Route, APlaybackDecidesAsTheRecordingDid) {
  for (std::uint8_t a : {0, 1}) {
    for (std::uint8_t b : {0, 1}) {
      for (std::uint8_t shot : {0, 5}) {
        for (std::uint8_t fixed : {0, 1}) {
          // Covers all 16 combinations of fixed route, clear bits and a team or single-character
          // shot type.
          const RouteDecision live = decide_route({fixed, 0, 0, a, b, shot});
          // Playback facts differ (a practice of the final stages since): the byte decides.
          const RouteDecision played = decide_route({0, 1, route_replay_code(live), 0, 0, 0});
          EXPECT_EQ(played, live) << int{a} << int{b} << int{shot} << int{fixed};
        }
      }
    }
  }
}

TEST_F(Dialogue, TheRouteStartOnStageFiveQueuesTheChoice) {
  r.stage = 5;
  // Eleven entries make entry 10 a valid request before the route replaces it.
  load(std::vector<Bytes>(11, msg_insn(0, 10)));
  EXPECT_EQ(restart_dialogue_runner(r, 10), 1u);
  ASSERT_EQ(r.requests.size(), 1u);
  EXPECT_EQ(r.requests[0], (HudRequest{5, 0, 0, 0}));
  // Starting an entry adds to the queue, so the first start's request has to go before the second
  // is compared.
  r.requests.clear();
  EXPECT_EQ(restart_dialogue_runner(r, 0), 0u);
  EXPECT_EQ(r.requests, (std::vector<HudRequest>{{7, 0, 0, 22}}));
}

TEST(Route, ClearBitsReadTheStageTableBitSixAndTheClearTableBitSeven) {
  yvex_formats::ClearTable clear{}, stage{};
  stage[3][2] = 0x40;
  clear[3][4] = 0x80;  // the Extra column does not count
  // Arguments 15 and 3 both read row 3 of the tables.
  RouteClearBits b = route_clear_bits(clear, stage, 15);
  EXPECT_EQ(b.cleared_a, 1);
  EXPECT_EQ(b.cleared_b, 0);
  clear[3][0] = 0x80;
  EXPECT_EQ(route_clear_bits(clear, stage, 3).cleared_b, 1);
}

TEST_F(Dialogue, BrokenScriptsEndOrSkipWithoutCrashing) {
  // An op above 22 is skipped, then an instruction whose length runs past the file ends it.
  Bytes cut = msg_body({msg_insn(0, 40, {1, 2}), msg_insn(0, 12)});
  // Two time bytes, op 16 and a length of 200, followed by a single byte of argument.
  cut.insert(cut.end(), {0, 0, 16, 200, 'x'});
  load({cut});
  restart_dialogue_runner(r, 0);
  step();
  // Kind 1 shows that op 12 after the unknown op still ran, so the skip used that op's own length.
  EXPECT_EQ(request_kinds(), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(r.entry, -1);
  // Speakers and boxes out of range do nothing; short arguments read as 0.
  load({msg_body({msg_insn(0, 1, {9, 0, 1, 0}), msg_insn(0, 5, {7}), msg_insn(0, 15, {}), msg_insn(0, 0)})});
  restart_dialogue_runner(r, 0);
  step();
  EXPECT_EQ(r.line_speaker, 0);
  EXPECT_EQ(r.entry, -1);
  // A missing entry leaves the runner idle.
  EXPECT_EQ(restart_dialogue_runner(r, 99), 99u);
  EXPECT_EQ(r.entry, -1);
}

TEST_F(Dialogue, AStartThatStartsItselfEndsTheFrameAtTheCap) {
  load({msg_insn(0, 0), msg_insn(0, 22)});  // choice 0 starts entry 1: itself
  restart_dialogue_runner(r, 1);
  step();
  EXPECT_EQ(r.entry, 1);
  // Each pass restarts the entry within the frame, so only the instruction cap ends the loop;
  // entry 1 is still the current one afterwards.
  EXPECT_LE(r.requests.size(), kMsgMaxInstructionsPerFrame);
  EXPECT_GT(r.requests.size(), 0u);
}

TEST_F(Dialogue, TheChoiceMovesWithUpAndDownAndIsTakenWithShot) {
  // Entry 0 offers the choice for up to 600 and then starts the chosen entry; entries 1 and 2 are
  // the two targets.
  load({msg_body({msg_insn(0, 21, i32(600)), msg_insn(0, 22)}), msg_insn(0, 10), msg_insn(0, 10)});
  restart_dialogue_runner(r, 0);
  step(keys::kDown);
  EXPECT_EQ(r.choice, 1);
  // The selected line is drawn full white and the other one grey; sprites 4 and 5 belong to
  // choices 0 and 1.
  EXPECT_EQ(r.vms[5].colour, 0xffffffffu);
  EXPECT_EQ(r.vms[4].colour, 0xe0606060u);
  for (int k = 0; k < 60; ++k) step();
  step(keys::kShot);
  // Choice c starts entry c + 1, so choice 1 leads to entry 2, and the queued request carries the
  // choice itself.
  EXPECT_EQ(r.entry, 2);
  EXPECT_EQ(r.requests.back(), (HudRequest{5, 1, 0, 0}));
}

TEST(Portraits, FilesByStageShotTypeAndPracticeCard) {
  namespace keys = yvex_formats::game_keys;
  // A team's two portraits are a pair of character codes: shot type 2 gives codes 2 × 2 = 4 and 5.
  auto f = stage_image_stem(5, 2, false, 0);
  EXPECT_EQ(f[0], "face_" + std::string(keys::kCharacterCodes[4]) + "00.anm");
  EXPECT_EQ(f[1], "face_" + std::string(keys::kCharacterCodes[5]) + "00.anm");
  EXPECT_EQ(f[2], "face_st05.anm");
  EXPECT_EQ(f[3], "face_st05b.anm");
  EXPECT_FALSE(stage_image_stem(0, 9, false, 0)[3]);  // single character 5: team 2
  // 9 − 4 = 5 and 5 / 2 = 2, so the first portrait is again code 2 × 2 = 4.
  EXPECT_EQ(stage_image_stem(0, 9, false, 0)[0], "face_" + std::string(keys::kCharacterCodes[4]) + "00.anm");
  // In practice there is no player portrait, and the third file depends on the card as well as the
  // stage: stage 8 has one for card 211 but none for card 100.
  f = stage_image_stem(3, 0, true, 217);
  EXPECT_FALSE(f[0]);
  EXPECT_EQ(f[2], "face_" + std::string(keys::kPracticeCardCodes[1]) + "sp.anm");
  EXPECT_EQ(stage_image_stem(7, 0, true, 148)[2], "face_st06sp.anm");
  EXPECT_EQ(stage_image_stem(8, 0, true, 211)[2], "face_st08sp.anm");
  EXPECT_FALSE(stage_image_stem(8, 0, true, 100)[2]);
}

}  // namespace
