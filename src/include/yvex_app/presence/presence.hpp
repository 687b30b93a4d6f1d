#pragma once
// Chat presence: the event-loop half (`presence_text`, which turns the World's scene into a
// status and sends it only when the shown situation changed) and the worker half (one thread
// per game session that keeps the connection, sends at most once per interval, reconnects
// quietly and clears the status when the session ends). They share only the channel.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "yvex/result.hpp"
#include "yvex_app/presence/ipc.hpp"
#include "yvex_app/shell/game_view.hpp"

namespace yvex_core {
struct World;
}

namespace yvex {

struct PortConfig;

// ---- the channel: unbounded, one sender, one receiver ----

struct PresenceChannel;

// What a timed receive gave.
struct PresenceReceived {
  enum class Kind : std::uint8_t { Update, TimedOut, Closed } kind = Kind::TimedOut;
  std::optional<PresenceUpdate> update;  // the newest queued, with Update
};

class PresenceReceiver {
 public:
  explicit PresenceReceiver(std::shared_ptr<PresenceChannel> channel) : channel_(std::move(channel)) {}
  PresenceReceiver(PresenceReceiver&&) noexcept = default;
  PresenceReceiver& operator=(PresenceReceiver&&) noexcept = default;
  // Marks the channel's far end gone, so that the sender stops.
  ~PresenceReceiver();
  // Waits up to `wait` for an update; takes every one queued and answers the newest.
  PresenceReceived receive_for(std::chrono::nanoseconds wait);
  // Readable once the sender is gone: the socket waits give up on it.
  int wake_fd() const;

 private:
  std::shared_ptr<PresenceChannel> channel_;
};

// The handle's sender, with the worker thread it feeds: dropping it closes the channel and
// joins the worker, which gives up on its socket at once and clears the status within 1 s.
class PresenceSender {
 public:
  PresenceSender(std::shared_ptr<PresenceChannel> channel, std::thread worker);
  PresenceSender(PresenceSender&&) noexcept = default;
  PresenceSender& operator=(PresenceSender&& o) noexcept;
  ~PresenceSender();
  // Never waits. False when the worker is gone (the update is dropped).
  bool send(PresenceUpdate update);

 private:
  void close();
  std::shared_ptr<PresenceChannel> channel_;
  std::thread worker_;
};

// A channel and its two ends (tests use it without a thread).
struct PresenceChannelEnds {
  std::shared_ptr<PresenceChannel> channel;
  PresenceReceiver receiver;
};
PresenceChannelEnds new_presence_channel();

// ---- the handle and the texts ----

namespace presence_kind {
inline constexpr std::uint8_t kNone = 255, kMenu = 0, kMusicRoom = 1, kEnding = 2, kRun = 3;
}
namespace presence_mode {
inline constexpr std::uint8_t kStory = 0, kStagePractice = 1, kSpellPractice = 2, kReplay = 3;
}

struct PresenceHandle {
  std::optional<std::int64_t> start;
  std::uint8_t kind = presence_kind::kNone;
  std::uint8_t team = 0;
  std::uint8_t mode = 0;
  std::int32_t difficulty = 0;
  std::uint64_t stage = 0;
  std::optional<PresenceSender> sender;
};

std::string_view presence_team_text(std::uint8_t shot);
std::string_view presence_difficulty_text(std::int32_t difficulty);
std::string_view presence_stage_text(std::uint64_t stage);
std::string_view presence_mode_text(std::uint8_t mode);

// The situation of the five values read (scene, flags, shot, difficulty, stage) at Unix time
// `now`: updates the handle and answers the status to send, or none when nothing changed.
std::optional<PresenceUpdate> next_presence_update(PresenceHandle& handle, const GameView& view, std::int64_t now);
// Once per redraw in Game mode: does nothing without a sender, never waits. A worker that has
// gone makes the handle drop its sender.
void presence_text(PresenceHandle& handle, const yvex_core::World& world);
// The system clock in whole seconds (before 1970 counts as 0).
std::int64_t unix_now();

// ---- the worker ----

// What the worker needs of the connection (the socket client, or a test's own).
class PresenceLink {
 public:
  virtual ~PresenceLink() = default;
  virtual bool connect() = 0;
  virtual bool send(const PresenceUpdate& update) = 0;
  // Clears the status and closes the connection.
  virtual void clear() = 0;
};

// The worker loop as steps over a clock the caller gives: `wait_for` says how long the next
// receive may wait, `step` takes what it gave. Times are since the worker was created.
class PresenceWorker {
 public:
  using Duration = std::chrono::nanoseconds;
  PresenceWorker(PresenceLink& link, Duration interval);
  Duration wait_for(Duration now) const;
  // False once the channel has closed (the status cleared when connected).
  bool step(Duration now, PresenceReceived received);
  bool connected() const { return connected_; }

 private:
  bool due(const std::optional<Duration>& since, Duration now) const { return !since || now - *since >= interval_; }
  Duration left(const std::optional<Duration>& since, Duration now) const;

  PresenceLink& link_;
  Duration interval_;
  bool connected_ = false;
  std::optional<Duration> last_attempt_, last_send_;
  std::optional<PresenceUpdate> wanted_, sent_;
};

// How the worker thread is started: the body to run, or the system's error text.
using PresenceThreadStarter = std::function<Result<std::thread, std::string>(std::function<void()> body)>;
// A thread named "discord" running the body.
Result<std::thread, std::string> start_named_presence_thread(std::function<void()> body);

struct PresenceOptions {
  std::chrono::nanoseconds interval = std::chrono::seconds(15);
  EnvLookup env = process_env;
  std::chrono::milliseconds io_limit{3000};
  std::chrono::milliseconds clear_limit{1000};
  PresenceThreadStarter start_thread = start_named_presence_thread;
};

// The worker's body: returns when the channel closes.
void presence_thread(PresenceReceiver receiver, std::chrono::steady_clock::time_point created,
                     const PresenceOptions& options);
// Off: a handle without a sender. On: the channel and the worker thread; a thread that cannot
// be started is one warning and a handle without a sender.
PresenceHandle start_presence(bool enabled, const PresenceOptions& options = {});
// The session's choice: the setting on and not a tool run.
bool presence_enabled(const PortConfig& config);

}  // namespace yvex
