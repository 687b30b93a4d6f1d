#pragma once
// Starting a game session without freezing the window: the renderer start task and the
// session start task, both state machines polled on the event-loop thread, and the pieces
// they build (draw log, music titles, the GameSession record).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <yvex_core/game.hpp>
#include <yvex_audio/audio.hpp>
#include <yvex_render/gfx.hpp>

#include "yvex_app/shell/now_playing.hpp"
#include "yvex_app/shell/pacer.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/shell/stats.hpp"
#include "yvex_app/input/transport.hpp"
#include "yvex_app/shell/screenshot.hpp"
#include "yvex_app/presence/presence.hpp"

namespace yvex {

struct DeclarativeMenu;  // the declarative port menu's session (menuhost)

// ---- the draw log of the `drawlog` setting ----

struct DrawLogTarget {
  std::string path;
  std::int64_t first = 0, last = 0;
  std::uint8_t range_kind = 2;  // 0 range, 1 range with "d", 2 none
  bool operator==(const DrawLogTarget&) const = default;
};
DrawLogTarget parse_drawlog_text(std::string_view text);
// The draw log for the World, or none after the logged refusal or failure.
std::optional<yvex_core::DrawLog> open_draw_log(std::string_view text);

// ---- music titles ----

struct MusicTitle {
  std::string stem;
  std::string title;
  bool operator==(const MusicTitle&) const = default;
};
std::string file_stem(std::string_view name);
std::vector<MusicTitle> build_music_titles(std::span<const std::uint8_t> text, const yvex_out::MountedPack* pack);

std::optional<std::filesystem::path> save_dir_of_config(const PortConfig& config);
// Whether a session of this configuration uses the save folder's files: every game, and a tool
// run only when it is given a save folder.
bool session_uses_save_folder(const PortConfig& config);
// The session's claim of its save folder (`claim_save_folder`), made before anything is written
// there: the refusal when another running copy of the program holds the folder, else nothing.
std::optional<std::string> session_save_folder_refusal(const PortConfig& config);
// The audio engine's options of the configuration's audio settings.
yvex_audio::AudioOptions audio_options_from_config(const PortConfig& config);

// ---- seams the later subsystems fill ----

struct AudioBackendParts {
  std::unique_ptr<yvex_core::AudioSink> sink;
  // The backend's shared mixer state, kept for the volume settings.
  std::shared_ptr<void> mixer;
};

struct SessionSeams {
  // The font preload thread's body (reads the dialogue font into the renderer's cache).
  std::function<void(std::optional<std::string>)> preload_font;
  // The audio backend from the configuration's audio settings.
  std::function<AudioBackendParts(std::shared_ptr<yvex_core::GameSource>, const PortConfig&)> new_audio_backend;
  // The World's task dispatch; empty: the game's own.
  std::optional<yvex_core::TaskDispatch> dispatch;
  // Where and how chat presence talks (tests point it at a folder of their own).
  PresenceOptions presence;
};
// The program's own: the text layer's font preload and the audio engine's backend.
SessionSeams default_session_seams();
// The font preload thread's body: reads the dialogue font into the renderer's cache.
void preload_cjk_font(std::optional<std::string> path);

// An audio sink that plays nothing; stands in for a backend that cannot be made.
class SilentAudioSink final : public yvex_core::AudioSink {
 public:
  void load_sound_bank(const yvex_core::GameData&, const yvex_core::MountedPack*) override {}
  bool set_music_mode() override { return false; }
  void apply_sound_command(yvex_core::SoundCommand) override {}
  bool stream_open() override { return open_; }
  void open_stream() override { open_ = true; }
  void set_hold(std::uint8_t) override {}
  void set_muted(bool) override {}

 private:
  bool open_ = false;
};

// ---- the game session ----

struct Toast {
  std::string text;
  MonoInstant until{};
  bool notice = false;  // news (a screenshot saved), drawn in the notice style, not the error one
};

struct QuitRequest {
  std::uint32_t frames = 0;
  std::uint32_t countdown = 0;
  std::uint8_t kind = 0;   // 0 Title, 1 Retry
  std::uint8_t phase = 2;  // 0 pause menu not seen, 1 seen, 2 idle
};

struct PendingScreenshot {
  yvex_render::PendingSnapshot snapshot;
};

struct GameSession {
  yvex_core::World world;
  FramePacer pacer;
  PortConfig session_config;
  // Dropped with the session: closes the channel and joins the worker (at most about 1 s).
  PresenceHandle presence;
  std::optional<RunStatsWriter> stats;
  std::vector<MusicTitle> music_titles;
  MonoInstant present_epoch{};
  std::uint8_t rate_index = 3;
  bool transport_paused = false;
  std::optional<MonoInstant> label_until;
  bool replay_active = false;
  std::uint64_t replay_score = 0;
  std::optional<TransportButtons> transport_buttons;
  // The touch overlay, taken out of the renderer while a gamepad is in use.
  std::unique_ptr<yvex_render::OverlayPass> parked_touch_overlay;
  // The declarative menu page kept while the menu is closed; empty when the session starts.
  std::shared_ptr<DeclarativeMenu> parked_menu_page;
  // The last pointer position, window pixels (the mouse's click on a transport button).
  float last_pointer_x = 0, last_pointer_y = 0;
  SharedNowPlaying now_playing_slot;
  std::shared_ptr<void> mixer;
  std::optional<Toast> save_failure_toast;
  std::optional<Toast> now_playing_toast;
  std::optional<MonoInstant> wake_at;
  std::optional<PendingScreenshot> screenshot;
  std::uint8_t slow_motion_index = 0;
  QuitRequest quit;
  bool repaint_pending = false;
  // Where the fixed-frame shot goes (tests point it elsewhere).
  std::filesystem::path shot_path = shot_file_path();

  GameSession() = default;
  GameSession(GameSession&&) = default;
  GameSession& operator=(GameSession&&) = default;
  // Ends the run in the statistics (reason quit) before the World goes.
  ~GameSession();
};

// ---- start outcomes and tasks ----

struct SessionReady {
  std::unique_ptr<GameSession> session;
};
struct RendererReady {
  std::unique_ptr<yvex_render::Gfx> gfx;
};
struct StartFailed {
  std::string message;
  std::unique_ptr<yvex_render::Gfx> gfx;
};
using StartOutcome = std::variant<SessionReady, RendererReady, StartFailed>;

// Creates the renderer for a window (a seam, so tests can hand in a headless one).
using GfxFactory = std::function<yvex::Result<std::unique_ptr<yvex_render::Gfx>, Error>(yvex_render::WindowHandle, bool)>;

class StartTask {
 public:
  virtual ~StartTask() = default;
  // Nothing while not ready; then the outcome, once. A poll after that is a broken invariant.
  virtual std::optional<StartOutcome> poll() = 0;
};

std::unique_ptr<StartTask> renderer_start(yvex_render::WindowHandle window, bool vsync, GfxFactory factory);
std::unique_ptr<StartTask> session_start(PortConfig config, std::shared_ptr<yvex_core::GameSource> source,
                                         std::unique_ptr<yvex_render::Gfx> gfx, yvex_render::WindowHandle window,
                                         bool vsync, SessionSeams seams, GfxFactory factory);

// Polls until done (tests and tools).
StartOutcome run_start_task(StartTask& task);

}  // namespace yvex
