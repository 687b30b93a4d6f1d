// The fidelity corpus: each scenario played headless against its golden file, emission off
// against emission on, and the trace format and comparer themselves.
#include <yvex_testkit/fidelity.hpp>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace yvex_testkit {

// Test names and failures show the scenario by its name.
void PrintTo(const FidelityScenario& s, std::ostream* os) { *os << s.name; }

namespace {

// YVEX_FIDELITY_FRAMES caps every scenario (the sanitizer build runs a prefix by default).
std::optional<std::uint64_t> frame_cap() {
  // The variable wins over both build defaults below. Set but empty counts as unset, since *v is
  // then the terminator.
  if (const char* v = std::getenv("YVEX_FIDELITY_FRAMES"); v && *v) return std::strtoull(v, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
  return 600;
#else
  return std::nullopt;
#endif
}

FidelityRunOptions capped() {
  FidelityRunOptions o;
  o.max_frames = frame_cap();
  return o;
}

class FidelityCorpus : public testing::TestWithParam<FidelityScenario> {};

TEST_P(FidelityCorpus, MatchesItsGolden) {
  const FidelityOutcome r = check_fidelity(GetParam(), capped());
  // A missing golden fails like a differing one: the corpus is committed with the code.
  EXPECT_EQ(r.kind, FidelityOutcome::Kind::Match) << r.message;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FidelityCorpus, testing::ValuesIn(fidelity_scenarios()),
                         [](const testing::TestParamInfo<FidelityScenario>& i) {
                           std::string n = i.param.name;
                           for (char& c : n) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "stage1-stage2" becomes "stage1_stage2". Names
                             // must also stay unique: two scenarios that differ only in '-'
                             // against '_' would clash here.
                             if (c == '-') c = '_';
                           }
                           return n;
                         });

// The result refers into the caller's vector, so that vector must outlive it. An unknown name
// throws, which fails the calling test with the name in its message.
const FidelityScenario& named(const std::vector<FidelityScenario>& all, std::string_view name) {
  for (const auto& s : all) {
    if (s.name == name) return s;
  }
  throw std::runtime_error("no scenario " + std::string(name));
}

TEST(FidelityRuns, EmissionOffKeepsEveryStateLine) {
  const auto all = fidelity_scenarios();
  const FidelityScenario& dark = named(all, "stage2-no-emission");
  const FidelityScenario& lit = named(all, *fidelity_state_twin(dark));
  FidelityRunOptions o = capped();
  // With no cap from the environment or the build, 600 frames bound both runs. Both share one set
  // of options, so their frame counts can be compared.
  if (!o.max_frames) o.max_frames = 600;
  auto a = run_fidelity(lit, o);
  auto b = run_fidelity(dark, o);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a.value().frames.size(), b.value().frames.size());
  FidelityCompare how;
  // Draw digests are left out, since emission is what differs between the twins. Sound digests are
  // still compared.
  how.state_only = true;
  if (const auto d = compare_fidelity(a.value(), b.value(), how)) {
    FidelityRunOptions again = o;
    // The first runs did not ask for draw texts, so both scenarios are played again just far
    // enough to get them for the differing frame. Frames count from 0: a difference at frame 41
    // needs 42 frames.
    again.max_frames = d->frame + 1;
    again.keep_draw_frame = d->frame;
    FidelityDiff shown = *d;
    shown.draw_a = run_fidelity(lit, again).value().draw_texts[d->frame];
    shown.draw_b = run_fidelity(dark, again).value().draw_texts[d->frame];
    FAIL() << shown.message();
  }
}

TEST(FidelityRuns, TwoRunsOfAScenarioAgree) {
  FidelityRunOptions o;
  // Fixed instead of taken from capped(), so that the exact count checked below holds whatever the
  // environment says.
  o.max_frames = 240;
  o.keep_all_draws = true;
  // A copy, not a reference: the vector returned by fidelity_scenarios() is gone at the end of
  // this statement.
  const FidelityScenario s = named(fidelity_scenarios(), "stage1-stage2");
  auto a = run_fidelity(s, o);
  auto b = run_fidelity(s, o);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value().frames.size(), 240u);
  const auto d = compare_fidelity(a.value(), b.value());
  EXPECT_FALSE(d) << d->message();
  EXPECT_EQ(a.value().draw_texts, b.value().draw_texts);
}

// Values depend on the frame and the slot, so a swapped or shifted one shows: snapshot[3] of frame
// 5 is 503. The digests are the same in each frame, and draw_texts stays empty.
FidelityTrace sample_trace(std::size_t frames) {
  FidelityTrace t;
  for (std::size_t i = 0; i < frames; ++i) {
    FidelityFrame f;
    f.frame = i;
    f.world_hash = 0x0123456789abcdefull ^ i;
    for (std::size_t k = 0; k < f.snapshot.size(); ++k) f.snapshot[k] = i * 100 + k;
    f.rng_state = static_cast<std::uint16_t>(i * 7);
    f.rng_draws = static_cast<std::uint32_t>(i * 3);
    f.draw_sha256 = std::string(64, 'a');
    f.sound_sha256 = std::string(64, 'b');
    t.frames.push_back(f);
  }
  return t;
}

TEST(FidelityTrace, TextRoundTrips) {
  FidelityTrace t = sample_trace(4);
  t.stopped = "the world quit after frame 3";
  auto back = parse_fidelity_text(fidelity_text(t, "sample"));
  ASSERT_TRUE(back.ok()) << fmt::format("{:#}", back.error());
  EXPECT_EQ(back.value().frames, t.frames);
  EXPECT_EQ(back.value().stopped, t.stopped);
}

TEST(FidelityTrace, MalformedLinesAreRefusedWithTheirLine) {
  const std::string good = fidelity_text(sample_trace(2), "sample");
  // Gives the error's text, or an empty string if the text was accepted. Searching an empty string
  // finds nothing, so a wrongly accepted text fails the checks below.
  const auto refused = [](std::string text) {
    auto r = parse_fidelity_text(text);
    return r.ok() ? std::string() : fmt::format("{:#}", r.error());
  };
  EXPECT_NE(refused(good + "2 00\n").find("line 5"), std::string::npos);
  std::string bad_hex = good;
  bad_hex[bad_hex.rfind('a')] = 'G';
  EXPECT_NE(refused(bad_hex), "");
  std::string skipped = good;
  // The + 1 steps over the newline, so only the second frame's number changes and the frames read
  // 0, 5.
  skipped.replace(skipped.rfind("\n1 ") + 1, 1, "5");
  EXPECT_NE(refused(skipped).find("out of order"), std::string::npos);
}

TEST(FidelityTrace, TheComparerNamesTheFirstDifference) {
  const FidelityTrace a = sample_trace(10);
  struct Case {
    const char* what;
    std::function<void(FidelityTrace&)> change;
    FidelityCompare how;
    std::optional<std::uint64_t> frame;
    std::string field;
  };
  // The braces after each change set state_only first, then the flag that lets a shorter run pass
  // as a prefix. The snapshot case also alters frame 7, to show that the earliest difference is
  // reported. Cutting to 6 frames leaves 0 to 5, so the count differs at frame 6.
  const std::vector<Case> cases = {
      {"equal", [](FidelityTrace&) {}, {}, std::nullopt, ""},
      {"a snapshot value", [](FidelityTrace& t) { t.frames[5].snapshot[3] = 1; t.frames[7].rng_state = 1; }, {}, 5, "snapshot[3]"},
      {"the world hash", [](FidelityTrace& t) { t.frames[2].world_hash = 9; }, {}, 2, "world_hash"},
      {"the draw digest", [](FidelityTrace& t) { t.frames[1].draw_sha256 = std::string(64, 'c'); }, {}, 1, "draw_sha256"},
      {"the draw digest, state only", [](FidelityTrace& t) { t.frames[1].draw_sha256 = std::string(64, 'c'); },
       {true, false}, std::nullopt, ""},
      {"the sound digest, state only", [](FidelityTrace& t) { t.frames[4].sound_sha256 = std::string(64, 'c'); },
       {true, false}, 4, "sound_sha256"},
      {"a shorter run", [](FidelityTrace& t) { t.frames.resize(6); }, {}, 6, "frame count"},
      {"a shorter run as a prefix", [](FidelityTrace& t) { t.frames.resize(6); }, {false, true}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    FidelityTrace b = a;
    c.change(b);
    const auto d = compare_fidelity(a, b, c.how);
    // Must stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(d.has_value(), c.frame.has_value()) << c.what;
    if (!d) continue;
    EXPECT_EQ(d->frame, *c.frame) << c.what;
    EXPECT_EQ(d->field, c.field) << c.what;
  }
  FidelityTrace b = a;
  b.frames[5].snapshot[3] = 1;
  FidelityTrace with_draws = a;
  // Only one side gets a text for frame 5, so the message has to show that text for it and "(not
  // kept)" for the other.
  with_draws.draw_texts[5] = "C0{#1 2}\n";
  const auto d = compare_fidelity(with_draws, b);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->a, "503");
  EXPECT_EQ(d->b, "1");
  EXPECT_NE(d->message().find("C0{#1 2}"), std::string::npos);
  EXPECT_NE(d->message().find("(not kept)"), std::string::npos);
}

}  // namespace
}  // namespace yvex_testkit
