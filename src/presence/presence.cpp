/*
 * Turns what the game is showing into a short status and passes it to a Discord connection that
 * runs on its own thread. On the event loop, presence_text compares the current view with the
 * PresenceHandle and sends an update only when something shown has changed. Updates cross through
 * PresenceChannel, a queue under a mutex that both ends keep alive. On the thread, PresenceWorker
 * connects, spaces out its sends and repeats the current status after a reconnect. Closing the
 * sender ends the thread and waits for it.
 */
#include "yvex_app/presence/presence.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex_app/settings/settings.hpp"

namespace yvex {

constexpr std::string_view kPresenceTarget = "yvex::discord";

// ---- the channel ----

struct PresenceChannel {
  // Guards the queue and the two open flags. wake_fd is set at construction and stays the same
  // until destruction, so it is read without the lock.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<PresenceUpdate> queue;
  bool sender_open = true;
  bool receiver_open = true;
  // Signalled when the sender goes, so the worker's socket waits give up.
  int wake_fd = -1;

  // When eventfd fails, wake_fd stays -1: close() then skips the write, and the worker learns of
  // the close through the condition variable alone.
  PresenceChannel() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  // A copy would hold the same descriptor number, and the second destructor would close it again.
  PresenceChannel(const PresenceChannel&) = delete;
  PresenceChannel& operator=(const PresenceChannel&) = delete;
  ~PresenceChannel() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
};

// Both ends share ownership, so the descriptor stays open until the later of the two lets go.
PresenceChannelEnds new_presence_channel() {
  auto channel = std::make_shared<PresenceChannel>();
  return {channel, PresenceReceiver(channel)};
}

PresenceReceiver::~PresenceReceiver() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  // From here on send() returns false, which is how the event loop learns that the worker has
  // ended.
  channel_->receiver_open = false;
  channel_->queue.clear();
}

// Updates are looked at before the closed flag, so one queued just before the close is still
// delivered. With A, B and C queued and the sender gone, this call returns C and the next one
// returns Closed. A wait of zero checks once and returns.
PresenceReceived PresenceReceiver::receive_for(std::chrono::nanoseconds wait) {
  std::unique_lock lock(channel_->mutex);
  channel_->changed.wait_for(lock, wait, [&] { return !channel_->queue.empty() || !channel_->sender_open; });
  if (!channel_->queue.empty()) {
    // Only the newest counts: a burst collapses into its last update.
    PresenceReceived r{PresenceReceived::Kind::Update, std::move(channel_->queue.back())};
    channel_->queue.clear();
    return r;
  }
  if (!channel_->sender_open) return {PresenceReceived::Kind::Closed, std::nullopt};
  return {PresenceReceived::Kind::TimedOut, std::nullopt};
}

int PresenceReceiver::wake_fd() const { return channel_ ? channel_->wake_fd : -1; }

PresenceSender::PresenceSender(std::shared_ptr<PresenceChannel> channel, std::thread worker)
    : channel_(std::move(channel)), worker_(std::move(worker)) {}

PresenceSender& PresenceSender::operator=(PresenceSender&& o) noexcept {
  if (this != &o) {
    // The old thread must be joined first: assigning over a joinable std::thread ends the program.
    close();
    channel_ = std::move(o.channel_);
    worker_ = std::move(o.worker_);
  }
  return *this;
}

PresenceSender::~PresenceSender() { close(); }

void PresenceSender::close() {
  if (channel_) {
    {
      std::lock_guard lock(channel_->mutex);
      // Set under the lock, so the change cannot fall between the worker's test of the condition
      // and its going to sleep, where the notification would be lost.
      channel_->sender_open = false;
    }
    channel_->changed.notify_all();
    if (channel_->wake_fd >= 0) {
      // An eventfd takes exactly eight bytes per write; adding one makes the descriptor readable
      // and so ends a poll on it.
      const std::uint64_t one = 1;
      (void)!::write(channel_->wake_fd, &one, sizeof one);
    }
    channel_.reset();
  }
  // Joined only after both signals, since a worker that was not told to stop would keep this
  // waiting. A second close() finds no channel and no joinable thread and does nothing.
  if (worker_.joinable()) worker_.join();
}

// True means queued, not delivered to Discord. False means that this sender is closed or the
// worker has gone.
bool PresenceSender::send(PresenceUpdate update) {
  if (!channel_) return false;
  {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->receiver_open) return false;
    channel_->queue.push_back(std::move(update));
  }
  channel_->changed.notify_one();
  return true;
}

// ---- texts ----

std::string_view presence_team_text(std::uint8_t shot) {
  // Indexes 0 to 3 are the pairs and 4 to 11 the single characters: 4 gives "Talvi", 12 gives
  // "Unknown".
  static constexpr std::array<std::string_view, 12> kTeams = {
      "Talvi & Oresse", "Kelda & Nuvi", "Ilvane & Dovra", "Tesk & Brimma", "Talvi",  "Oresse",
      "Kelda",          "Nuvi",         "Ilvane",         "Dovra",         "Tesk",   "Brimma"};
  return shot < kTeams.size() ? kTeams[shot] : "Unknown";
}

std::string_view presence_difficulty_text(std::int32_t difficulty) {
  static constexpr std::array<std::string_view, 5> kNames = {"Easy", "Normal", "Hard", "Extreme", "Extra"};
  // Clamped while still signed: -1 gives "Easy" and 9 gives "Extra". Casting first would turn -1
  // into a huge index.
  return kNames[static_cast<std::size_t>(std::clamp(difficulty, 0, 4))];
}

std::string_view presence_stage_text(std::uint64_t stage) {
  // The index is not the stage number, because stages 4 and 6 have two routes: 3 is "Stage 4A" and
  // 5 is "Stage 5".
  static constexpr std::array<std::string_view, 9> kStages = {"Stage 1",  "Stage 2", "Stage 3",  "Stage 4A",   "Stage 4B",
                                                              "Stage 5", "Stage 6A", "Stage 6B", "Extra Stage"};
  return stage < kStages.size() ? kStages[stage] : "Stage ?";
}

std::string_view presence_mode_text(std::uint8_t mode) {
  static constexpr std::array<std::string_view, 4> kModes = {"Story mode", "Stage practice", "Spell practice",
                                                             "Watching a replay"};
  return kModes[std::min<std::size_t>(mode, kModes.size() - 1)];
}

// ---- the event-loop half ----

namespace {

struct Situation {
  std::uint8_t kind = presence_kind::kMenu;
  std::uint8_t mode = presence_mode::kStory;
};

Situation situation_of(const GameView& v) {
  switch (v.scene) {
    // Game, next part, restart, game again, and 12, which counts as a run too.
    case 2: case 3: case 10: case 11: case 12: {
      // Tested before the other flags, so a demo shows as the menu although its scene is that of a
      // run.
      if (v.flags & game_flags::kDemo) return {};
      std::uint8_t mode = presence_mode::kStory;
      // Replay wins over the practice flags: a replay that also carries a practice flag is shown
      // as a replay.
      if (v.flags & game_flags::kReplay) mode = presence_mode::kReplay;
      else if (v.flags & game_flags::kSpellPractice) mode = presence_mode::kSpellPractice;
      else if (v.flags & game_flags::kPractice) mode = presence_mode::kStagePractice;
      return {presence_kind::kRun, mode};
    }
    case 8: return {presence_kind::kMusicRoom};
    case 9: return {presence_kind::kEnding};
    default: return {};
  }
}

PresenceUpdate update_of(const PresenceHandle& h) {
  switch (h.kind) {
    case presence_kind::kMusicRoom: return {std::nullopt, "In the music room", std::nullopt};
    case presence_kind::kEnding: return {std::nullopt, "Watching the ending", std::nullopt};
    case presence_kind::kRun: break;
    default: return {std::nullopt, "In the menu", std::nullopt};
  }
  std::string line = fmt::format("{} \xC2\xB7 {} \xC2\xB7 {}", presence_team_text(h.team),
                                 presence_difficulty_text(h.difficulty), presence_stage_text(h.stage));
  if (h.mode == presence_mode::kReplay) return {h.start, "Watching a replay", std::move(line)};
  return {h.start, std::move(line), std::string(presence_mode_text(h.mode))};
}

}  // namespace

// The handle remembers what was last reported, and no value means nothing new to show. Outside a
// run only the kind is compared, so a team change in the menu sends nothing.
std::optional<PresenceUpdate> next_presence_update(PresenceHandle& handle, const GameView& view, std::int64_t now) {
  const Situation s = situation_of(view);
  const bool run = s.kind == presence_kind::kRun;
  if (handle.kind == s.kind) {
    if (!run) return std::nullopt;
    if (handle.team == view.shot && handle.difficulty == view.difficulty && handle.mode == s.mode &&
        handle.stage == view.stage)
      return std::nullopt;
  }
  if (run) {
    // A new stage, difficulty or team within the same mode is the same run.
    if (!(handle.kind == presence_kind::kRun && handle.mode == s.mode)) handle.start = now;
  } else {
    handle.start.reset();
  }
  handle.kind = s.kind;
  handle.team = view.shot;
  handle.mode = s.mode;
  handle.difficulty = view.difficulty;
  handle.stage = view.stage;
  return update_of(handle);
}

std::int64_t unix_now() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(s.count(), 0);
}

void presence_text(PresenceHandle& handle, const yvex_core::World& world) {
  if (!handle.sender) return;
  auto update = next_presence_update(handle, scene_view_of(world), unix_now());
  if (!update) return;
  // Dropping the sender joins a worker that has already given up its receiver, and later calls
  // return at the first line.
  if (!handle.sender->send(std::move(*update))) handle.sender.reset();
}

// ---- the worker ----

PresenceWorker::PresenceWorker(PresenceLink& link, Duration interval) : link_(link), interval_(interval) {}

// Time left of the interval, not below zero. With an interval of 15 s, a last event at 100 s and
// now at 105 s, 10 s remain; without an earlier event nothing is waited for.
PresenceWorker::Duration PresenceWorker::left(const std::optional<Duration>& since, Duration now) const {
  if (!since) return Duration::zero();
  return std::max(Duration::zero(), *since + interval_ - now);
}

// How long the thread may sleep before step() has work. Not connected, the longer wait counts:
// with a 15 s interval, an attempt 4 s ago and an update pending, it is 11 s.
PresenceWorker::Duration PresenceWorker::wait_for(Duration now) const {
  const bool pending = wanted_ && (!sent_ || *wanted_ != *sent_);
  const Duration send_wait = pending ? left(last_send_, now) : interval_;
  if (connected_) return send_wait;
  return std::max(send_wait, left(last_attempt_, now));
}

bool PresenceWorker::step(Duration now, PresenceReceived received) {
  switch (received.kind) {
    case PresenceReceived::Kind::Update:
      if (received.update) wanted_ = std::move(received.update);
      break;
    // A timeout still goes on to the code below; that is how reconnects and delayed sends happen
    // without a new update.
    case PresenceReceived::Kind::TimedOut: break;
    case PresenceReceived::Kind::Closed:
      if (connected_) link_.clear();
      connected_ = false;
      return false;
  }
  if (!connected_) {
    if (!due(last_attempt_, now)) return true;
    // Noted before connecting, so a failed attempt also has to wait out the interval.
    last_attempt_ = now;
    if (!link_.connect()) return true;
    YVEX_LOG(Info, kPresenceTarget, "discord: connected");
    // A new connection has been sent nothing yet, so the wanted status goes out at once even if it
    // equals the last one sent.
    sent_.reset();
    last_send_.reset();
    connected_ = true;
  }
  // Compared with what was sent, not with what was wanted before: going from A to B and back to A
  // within one interval sends nothing.
  if (!wanted_ || (sent_ && *wanted_ == *sent_)) return true;
  if (!due(last_send_, now)) return true;
  sent_ = wanted_;
  if (link_.send(*sent_)) {
    last_send_ = now;
    return true;
  }
  YVEX_LOG(Info, kPresenceTarget, "discord: connection lost");
  // Forgetting what was sent keeps wanted_ pending, so it is sent again after the reconnect.
  sent_.reset();
  last_send_.reset();
  connected_ = false;
  // The next connect follows one interval after the loss.
  last_attempt_ = now;
  return true;
}

namespace {

class IpcLink final : public PresenceLink {
 public:
  explicit IpcLink(IpcOptions options) : options_(std::move(options)) {}
  bool connect() override { return presence_connect(slot_, options_); }
  bool send(const PresenceUpdate& update) override { return send_activity(slot_, update, options_); }
  void clear() override { clear_activity(slot_, options_); }

 private:
  IpcOptions options_;
  IpcSlot slot_;
};

}  // namespace

// The receiver is taken by value, so it is destroyed when the loop ends and marks the channel as
// left. It outlives the link, which uses its wake descriptor.
void presence_thread(PresenceReceiver receiver, std::chrono::steady_clock::time_point created,
                     const PresenceOptions& options) {
  IpcLink link(IpcOptions{options.env, receiver.wake_fd(), options.io_limit, options.clear_limit});
  PresenceWorker worker(link, options.interval);
  const auto elapsed = [created] { return std::chrono::steady_clock::now() - created; };
  for (;;) {
    auto received = receiver.receive_for(worker.wait_for(elapsed()));
    // The clock is read again because the receive may have slept for the whole wait.
    if (!worker.step(elapsed(), std::move(received))) break;
  }
}

// std::thread reports a failed start by throwing; here it becomes an error text, so the game can
// go on without presence.
Result<std::thread, std::string> start_named_presence_thread(std::function<void()> body) {
  try {
    return std::thread([body = std::move(body)] {
      ::pthread_setname_np(::pthread_self(), "discord");
      body();
    });
  } catch (const std::system_error& e) {
    return err(e.code().message());
  }
}

PresenceHandle start_presence(bool enabled, const PresenceOptions& options) {
  PresenceHandle handle;
  if (!enabled) return handle;
  auto ends = new_presence_channel();
  const auto created = std::chrono::steady_clock::now();
  // Shared so the body stays copyable; a body that never runs drops the receiver, which the
  // sender then sees as a worker gone.
  auto receiver = std::make_shared<PresenceReceiver>(std::move(ends.receiver));
  // The options are copied because the thread may outlive the caller's reference. The body moves
  // the receiver out, so it can run only once.
  auto started = options.start_thread([receiver = std::move(receiver), created, options] {
    presence_thread(std::move(*receiver), created, options);
  });
  if (!started.ok()) {
    YVEX_LOG(Warn, kPresenceTarget, "discord: no thread: {}", started.error());
    return handle;
  }
  handle.sender.emplace(std::move(ends.channel), std::move(started).value());
  return handle;
}

bool presence_enabled(const PortConfig& config) { return config.discord && !is_tool_run(config); }

}  // namespace yvex
