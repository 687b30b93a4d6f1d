/*
 * Tests the status display in three layers. next_presence_update and presence_text turn the game's
 * situation into an update, or into nothing when it has not changed, and keep their memory in a
 * PresenceHandle. PresenceWorker spaces out connects and sends; here it is stepped by hand over a
 * simulated clock. The last tests run the whole path, from the handle's channel through the worker
 * thread to an IpcPeer on a real socket, and drop the handle to end it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include <pthread.h>

#include <nlohmann/json.hpp>

#include "yvex_app/presence/presence.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/ipc_peer.hpp"
#include "yvex_testkit/world.hpp"

// `presence_text` with nothing changed must allocate nothing.
#include "yvex_testkit/counting_new.hpp"

using namespace yvex;
using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
using yvex_testkit::IpcPeer;
using yvex_testkit::IpcPeerBehaviour;

namespace {

// The defaults give shot 0, "Normal" and "Stage 1", so a bare scene 2 is the plain story run that
// the first steps expect.
GameView presence_view(std::uint32_t scene, std::uint32_t flags = 0, std::uint8_t shot = 0, std::int32_t difficulty = 1,
                       std::uint64_t stage = 0) {
  GameView v;
  v.scene = scene;
  v.flags = flags;
  v.shot = shot;
  v.difficulty = difficulty;
  v.stage = stage;
  return v;
}

// The middle dot in UTF-8, written as bytes.
const std::string kDot = "\xC2\xB7";

}  // namespace

TEST(PresenceText, TheSituationDecidesTheStatusAndItsStart) {
  // One frame of the game: the view, the time in seconds and the update it must cause, where
  // nullopt means that nothing is sent.
  struct Step {
    const char* name;
    GameView view;
    std::int64_t now;
    std::optional<PresenceUpdate> sent;
  };
  using game_flags::kDemo, game_flags::kPractice, game_flags::kReplay, game_flags::kSpellPractice;
  const std::string run = "Talvi & Oresse " + kDot + " Normal " + kDot;
  // The rows build on each other and cannot be reordered. The start belongs to the kind of
  // situation, not to its details: stage 2 at 160 still carries 100, and spell practice at 320
  // carries 310 although shot, difficulty and stage all changed. A new kind takes the current
  // time, and the menu, music room and ending have no start. Leaving for the menu ends a run, so
  // the last row starts at 500.
  const Step steps[] = {
      {"story run", presence_view(2), 100, PresenceUpdate{100, run + " Stage 1", "Story mode"}},
      {"same frame again", presence_view(2), 101, std::nullopt},
      {"next stage keeps the start", presence_view(3, 0, 0, 1, 1), 160, PresenceUpdate{100, run + " Stage 2", "Story mode"}},
      {"a replay starts anew", presence_view(2, kReplay, 0, 1, 1), 200,
       PresenceUpdate{200, "Watching a replay", run + " Stage 2"}},
      {"stage practice", presence_view(10, kPractice, 5, 2, 3), 300,
       PresenceUpdate{300, "Oresse " + kDot + " Hard " + kDot + " Stage 4A", "Stage practice"}},
      {"spell practice wins over practice", presence_view(11, kPractice | kSpellPractice, 12, 7, 9), 310,
       PresenceUpdate{310, "Unknown " + kDot + " Extra " + kDot + " Stage ?", "Spell practice"}},
      {"scene 12 is a run, difficulty -1 is Easy", presence_view(12, kSpellPractice, 11, -1, 8), 320,
       PresenceUpdate{310, "Brimma " + kDot + " Easy " + kDot + " Extra Stage", "Spell practice"}},
      {"the menu", presence_view(4), 400, PresenceUpdate{std::nullopt, "In the menu", std::nullopt}},
      {"another menu scene", presence_view(5), 410, std::nullopt},
      {"a demo in a game scene is the menu", presence_view(2, kDemo), 420, std::nullopt},
      {"music room", presence_view(8), 430, PresenceUpdate{std::nullopt, "In the music room", std::nullopt}},
      {"ending", presence_view(9), 440, PresenceUpdate{std::nullopt, "Watching the ending", std::nullopt}},
      {"a negative scene reads as 0", presence_view(0), 450, PresenceUpdate{std::nullopt, "In the menu", std::nullopt}},
      {"a new run after the menu starts anew", presence_view(2, 0, 3, 3, 6), 500,
       PresenceUpdate{500, "Tesk & Brimma " + kDot + " Extreme " + kDot + " Stage 6A", "Story mode"}},
  };
  // One handle for all the steps, since it holds what was last sent and when the situation began.
  PresenceHandle h;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(next_presence_update(h, s.view, s.now), s.sent);
  }
}

// A difficulty outside the table is clamped to the nearest end, while an unknown team or stage
// number gets a placeholder text.
TEST(PresenceText, TextTablesClampAndFallBack) {
  EXPECT_EQ(presence_team_text(0), "Talvi & Oresse");
  EXPECT_EQ(presence_team_text(4), "Talvi");
  EXPECT_EQ(presence_team_text(255), "Unknown");
  EXPECT_EQ(presence_difficulty_text(INT32_MIN), "Easy");
  EXPECT_EQ(presence_difficulty_text(4), "Extra");
  EXPECT_EQ(presence_stage_text(UINT64_MAX), "Stage ?");
  EXPECT_EQ(presence_stage_text(7), "Stage 6B");
}

TEST(PresenceText, AnUnchangedFrameAllocatesNothing) {
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = 2;
  w.state.enemies.emplace();
  auto [channel, receiver] = new_presence_channel();
  PresenceHandle h;
  // An empty std::thread stands in for the worker, so the test keeps the receiver and can see for
  // itself what is sent.
  h.sender.emplace(channel, std::thread());
  presence_text(h, w);
  // Takes the first update out of the channel, so that the TimedOut at the end proves that the
  // hundred calls sent nothing. The count is read after this, which keeps the first frame's
  // allocations out of it.
  ASSERT_EQ(receiver.receive_for(0ms).kind, PresenceReceived::Kind::Update);
  const auto before = counting_new::count();
  for (int i = 0; i < 100; ++i) presence_text(h, w);
  EXPECT_EQ(counting_new::count(), before);
  EXPECT_EQ(receiver.receive_for(0ms).kind, PresenceReceived::Kind::TimedOut);
}

TEST(PresenceText, OffOrInAToolRunThereIsNoWorker) {
  PortConfig on;
  on.discord = true;
  // The setting is still on here; naming an anm file is enough to turn the status off.
  PortConfig anm = on;
  anm.anm = "title.anm";
  EXPECT_TRUE(presence_enabled(on));
  EXPECT_FALSE(presence_enabled(anm));
  EXPECT_FALSE(presence_enabled(PortConfig{}));

  bool started = false;
  PresenceOptions o;
  // Notes whether a thread was asked for at all, then starts it in the normal way.
  o.start_thread = [&](std::function<void()> body) { started = true; return start_named_presence_thread(std::move(body)); };
  PresenceHandle h = start_presence(false, o);
  EXPECT_FALSE(started);
  EXPECT_FALSE(h.sender.has_value());
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = 2;
  presence_text(h, w);
  // Without a sender presence_text returns before it looks at the scene; otherwise scene 2 would
  // have set kRun.
  EXPECT_EQ(h.kind, presence_kind::kNone);
}

TEST(PresenceText, AWorkerThatCannotStartOrHasGoneEndsTheSending) {
  yvex_testkit::LogCapture log("info");
  PresenceOptions fails;
  // Plays a system that is out of threads: the handle comes back without a sender, and the reason
  // is logged once.
  fails.start_thread = [](std::function<void()>) -> Result<std::thread, std::string> {
    return err(std::string("Resource temporarily unavailable"));
  };
  EXPECT_FALSE(start_presence(true, fails).sender.has_value());
  EXPECT_EQ(log.target_lines(), std::vector<std::string>{"yvex::discord: discord: no thread: Resource temporarily unavailable"});

  // A thread that never runs the body: the worker is gone before the first update.
  PresenceOptions gone;
  gone.start_thread = [](std::function<void()>) -> Result<std::thread, std::string> { return std::thread([] {}); };
  PresenceHandle h = start_presence(true, gone);
  ASSERT_TRUE(h.sender.has_value());
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = 2;
  presence_text(h, w);
  // The failed send drops the sender, so later frames no longer try.
  EXPECT_FALSE(h.sender.has_value());
  w.state.current_scene = 8;
  presence_text(h, w);
  // Scene 8 is the music room, yet the kind stays at the run from the frame before: with the
  // sender gone the second call changes nothing.
  EXPECT_EQ(h.kind, presence_kind::kRun);
}

TEST(PresenceText, TheWorkerThreadIsNamed) {
  std::string name;
  auto t = start_named_presence_thread([&] {
    // Linux allows 16 bytes for a thread's name, the closing zero included.
    char buf[16] = {};
    ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
    name = buf;
  });
  ASSERT_TRUE(t.ok());
  // The thread writes name, so it may be read only after the join.
  t.value().join();
  EXPECT_EQ(name, "discord");
}

// ---- the worker's pacing over a simulated clock ----

namespace {

using Dur = PresenceWorker::Duration;

// A link without a socket that notes each call with the simulated time. calls holds attempts,
// failed ones too, while sent holds only the updates that got through. The test must point clock
// at its own variable before the worker runs.
struct PresenceSimLink final : PresenceLink {
  Dur* clock = nullptr;
  Dur reachable_from = Dur::zero();
  std::optional<Dur> fail_send_at;
  std::vector<std::pair<std::string, Dur>> calls;
  std::vector<PresenceUpdate> sent;
  bool connect() override {
    calls.emplace_back("connect", *clock);
    return *clock >= reachable_from;
  }
  bool send(const PresenceUpdate& u) override {
    calls.emplace_back("send", *clock);
    // An empty fail_send_at equals no time, so by default each send succeeds.
    if (fail_send_at == *clock) return false;
    sent.push_back(u);
    return true;
  }
  void clear() override { calls.emplace_back("clear", *clock); }
};

PresenceUpdate presence_sim_update(std::string d) { return {std::nullopt, std::move(d), std::nullopt}; }

// Runs the worker as its thread would: each receive waits as long as the worker asks, or
// until the next scripted update; the channel closes at `end`.
void presence_sim_run(PresenceWorker& worker, Dur& clock, std::vector<std::pair<Dur, std::string>> updates, Dur end) {
  std::size_t next = 0;
  for (;;) {
    const Dur wake = clock + worker.wait_for(clock);
    // An update due at the very moment of the wake wins over the timeout.
    if (next < updates.size() && updates[next].first <= wake) {
      clock = updates[next].first;
      if (!worker.step(clock, {PresenceReceived::Kind::Update, presence_sim_update(updates[next].second)})) return;
      ++next;
    } else if (wake >= end) {
      clock = end;
      worker.step(clock, {PresenceReceived::Kind::Closed, std::nullopt});
      return;
    } else {
      clock = wake;
      if (!worker.step(clock, {PresenceReceived::Kind::TimedOut, std::nullopt})) return;
    }
  }
}

using Calls = std::vector<std::pair<std::string, Dur>>;

}  // namespace

TEST(PresenceWorkerPacing, ABurstWithinTheIntervalIsOneFrameOfTheNewest) {
  Dur clock{};
  PresenceSimLink link;
  link.clock = &clock;
  PresenceWorker worker(link, 15s);
  // "a" goes out at 0 s. "b", "c" and "d" arrive inside the 15 s interval and replace one another,
  // so only "d" is sent, at 15 s. By 40 s the interval has long passed and "e" leaves at once.
  presence_sim_run(worker, clock, {{0s, "a"}, {1s, "b"}, {3s, "c"}, {5s, "d"}, {40s, "e"}}, 41s);
  EXPECT_EQ(link.calls, (Calls{{"connect", 0s}, {"send", 0s}, {"send", 15s}, {"send", 40s}, {"clear", 41s}}));
  ASSERT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(link.sent[1].details, "d");
}

TEST(PresenceWorkerPacing, AClientThatAppearsLaterIsFoundAtTheNextAttempt) {
  Dur clock{};
  PresenceSimLink link;
  link.clock = &clock;
  link.reachable_from = 40s;
  PresenceWorker worker(link, 15s);
  // Attempts stay on the 15 s grid, and the update at 20 s does not cause an extra one. The client
  // appears at 40 s, is found at 45 s and gets only the newest text.
  presence_sim_run(worker, clock, {{0s, "run"}, {20s, "run 2"}}, 50s);
  EXPECT_EQ(link.calls, (Calls{{"connect", 0s}, {"connect", 15s}, {"connect", 30s}, {"connect", 45s}, {"send", 45s},
                               {"clear", 50s}}));
  EXPECT_EQ(link.sent.at(0).details, "run 2");
}

TEST(PresenceWorkerPacing, ALostConnectionIsRetriedOneIntervalLaterAndTheStatusSentAtOnce) {
  yvex_testkit::LogCapture log("info");
  Dur clock{};
  PresenceSimLink link;
  link.clock = &clock;
  PresenceWorker worker(link, 15s);
  link.fail_send_at = 20s;
  presence_sim_run(worker, clock, {{0s, "a"}, {20s, "b"}}, 60s);
  // The send at 20 s fails, so the next attempt is at 20 + 15 = 35 s. "b" is kept through the loss
  // and goes out in the same step as the new connection.
  EXPECT_EQ(link.calls, (Calls{{"connect", 0s}, {"send", 0s}, {"send", 20s}, {"connect", 35s}, {"send", 35s},
                               {"clear", 60s}}));
  EXPECT_EQ(link.sent.back().details, "b");
  EXPECT_EQ(log.count("discord: connection lost"), 1u);
  EXPECT_EQ(log.count("discord: connected"), 2u);
}

TEST(PresenceWorkerPacing, ClosingWithoutAConnectionTouchesNothing) {
  Dur clock{};
  PresenceSimLink link;
  link.clock = &clock;
  link.reachable_from = 1000s;
  PresenceWorker worker(link, 15s);
  // No update: the first attempt waits for one interval.
  presence_sim_run(worker, clock, {}, 20s);
  // The next attempt would be at 30 s, after the close at 20 s. There is no clear, as nothing was
  // ever shown.
  EXPECT_EQ(link.calls, (Calls{{"connect", 15s}}));
}

// ---- the real thread with a real peer ----

namespace {

struct PresenceRuntime {
  yvex_testkit::TempDir dir{"presence-runtime"};
  PresenceOptions options;
  PresenceRuntime() {
    options.env = yvex_testkit::fake_env({{"XDG_RUNTIME_DIR", dir.path().string()}});
    // A short interval, so that the real-time test below can watch more than one of them pass.
    options.interval = 200ms;
  }
  std::string socket(int n) const { return ipc_socket_path(options.env, n); }
};

double presence_seconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(PresenceThread, ABurstCollapsesAndTheDropClearsTheStatus) {
  PresenceRuntime rt;
  IpcPeer peer(rt.socket(0));
  // Held by pointer so that the test itself chooses when the handle is dropped.
  auto h = std::make_unique<PresenceHandle>(start_presence(true, rt.options));
  ASSERT_TRUE(h->sender.has_value());
  h->sender->send(presence_sim_update("first"));
  // The handshake and "first" must have arrived before the burst, or "first" could be replaced by
  // it and the frame numbers below would shift.
  ASSERT_TRUE(peer.wait_frames(2, Ms(2000)));
  for (const char* d : {"b", "c", "newest"}) h->sender->send(presence_sim_update(d));
  ASSERT_TRUE(peer.wait_frames(3, Ms(2000)));
  // Two and a half intervals, enough for a wrongly kept "b" or "c" to show up as a fourth frame.
  std::this_thread::sleep_for(500ms);
  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(frames[2].payload)["args"]["activity"]["details"], "newest");
  h.reset();
  ASSERT_TRUE(peer.wait_closed(Ms(2000)));
  frames = peer.frames();
  // The three from before, then the null activity and the close frame.
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_TRUE(nlohmann::json::parse(frames[3].payload)["args"]["activity"].is_null());
  EXPECT_EQ(frames[4].opcode, 2u);
}

TEST(PresenceThread, TheDropReturnsSoonWhateverThePeerDoes) {
  struct Case {
    const char* name;
    IpcPeerBehaviour behaviour;
    std::size_t details_size;
  };
  // A peer that never answers the handshake; one that stops reading while a status too large
  // for the socket's buffers is written.
  const Case cases[] = {{"no answer", IpcPeerBehaviour::Silent, 8},
                        {"stopped reading", IpcPeerBehaviour::StopReading, 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PresenceRuntime rt;
    // Far longer than the bound below, so a quick return shows that the drop interrupts the
    // blocked read or write and does not wait for the limit.
    rt.options.io_limit = Ms(30'000);
    IpcPeer peer(rt.socket(0), c.behaviour);
    auto h = std::make_unique<PresenceHandle>(start_presence(true, rt.options));
    h->sender->send(presence_sim_update(std::string(c.details_size, 'x')));
    ASSERT_TRUE(peer.wait_frames(1, Ms(2000)));
    // The handshake has arrived; the pause lets the worker get stuck waiting for the answer or in
    // the large write.
    std::this_thread::sleep_for(500ms);
    const auto t0 = std::chrono::steady_clock::now();
    h.reset();
    EXPECT_LT(presence_seconds(t0), 1.5);
  }
}
