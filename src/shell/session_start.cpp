/*
 * Brings the game from an open window to a running session in small steps, so the caller can keep
 * serving the window between polls. One task makes the renderer; the other opens the draw log,
 * preloads a font on a thread, mounts the pack, sets up audio, boots the world and assembles a
 * GameSession. Each resource is held in a member until the step that moves it onward, so the order
 * of steps matters. A task gives one outcome, ready or failed, and must not be polled after that.
 * The helpers before the tasks turn configuration into draw log targets, music titles, save folder
 * choices and audio options.
 */
#include "yvex_app/shell/session_start.hpp"

#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>
#include <yvex/sjis.hpp>
#include <yvex/text.hpp>
#include <yvex_audio/audio.hpp>
#include <yvex_formats/musiccmt.hpp>
#include <yvex_render/text.hpp>

#include "yvex_app/packs/mount.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/save_lock.hpp"

namespace yvex {
namespace {

constexpr const char* kSessionTarget = "yvex::app";

bool has_suffix(std::string_view s, std::string_view tail) {
  // The length test guards the subtraction, which would wrap for a text shorter than the tail.
  // Case counts: ".XZ" does not match ".xz".
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Accepts a number only if it fills the whole text. A plus sign is always allowed, a minus only
// when minus_ok is set.
std::optional<std::int64_t> parse_i64(std::string_view t, bool minus_ok) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || (minus_ok && t[0] == '-'))) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  // Reading as unsigned refuses a second sign, so "+-5" fails, and leaves room for the magnitude
  // of INT64_MIN.
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  if (!neg && v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  // The negative side reaches one further than the positive: 9223372036854775808 is valid only
  // with a minus. Negating it as unsigned below avoids signed overflow.
  if (neg && v > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
  return neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

std::string error_chain(const Error& e) { return fmt::format("{:#}", e); }

}  // namespace

// "a.log,d10-20" gives path a.log, range_kind 1, first 10 and last 20. A range that does not parse
// leaves the default range, but the text after the comma is still cut from the path.
DrawLogTarget parse_drawlog_text(std::string_view text) {
  DrawLogTarget target;
  // The last comma splits, so a path with commas of its own needs one more at the end: "a,b.log,"
  // gives the path a,b.log and no range.
  const auto comma = text.rfind(',');
  target.path = std::string(comma == std::string_view::npos ? text : text.substr(0, comma));
  if (comma == std::string_view::npos) return target;
  std::string_view r = text.substr(comma + 1);
  std::uint8_t kind = 0;
  if (!r.empty() && r[0] == 'd') {
    kind = 1;
    r.remove_prefix(1);
  }
  // The first '-' after the first character separates the two (a lone leading sign is not one).
  const auto dash = r.find('-', r.empty() || r[0] != '+' ? 0 : 1);
  // A dash at the very start means there is no first number, so the defaults stay.
  if (dash == std::string_view::npos || dash == 0) return target;
  const auto from = parse_i64(r.substr(0, dash), false);
  // Only the end may be negative: "5--3" splits at the first dash into 5 and -3, and open_draw_log
  // later raises -3 to 0.
  const auto to = parse_i64(r.substr(dash + 1), true);
  if (!from || !to) return target;
  target.first = *from;
  target.last = *to;
  target.range_kind = kind;
  return target;
}

std::optional<yvex_core::DrawLog> open_draw_log(std::string_view text) {
  const DrawLogTarget target = parse_drawlog_text(text);
  // Checked before fopen, since mode "wb" would already have emptied an existing compressed log.
  if (has_suffix(target.path, ".xz")) {
    YVEX_LOG(Error, kSessionTarget, "YVEX_DRAWLOG={}: the game writes plain text; use the session / drawrun tools for .xz logs",
             target.path);
    return std::nullopt;
  }
  std::FILE* raw = std::fopen(target.path.c_str(), "wb");
  if (!raw) {
    YVEX_LOG(Error, kSessionTarget, "YVEX_DRAWLOG={}: {}", target.path, std::error_code(errno, std::generic_category()).message());
    return std::nullopt;
  }
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(raw, nullptr, _IOFBF, 8192);
  // The writer callback holds a share of the file, so the file is flushed and closed when the last
  // copy of that callback goes.
  std::shared_ptr<std::FILE> file(raw, std::fclose);
  yvex_core::DrawLog log;
  log.sink = yvex_out::DrawLogWriter([file](std::string_view t) { std::fwrite(t.data(), 1, t.size(), file.get()); });
  // The log's bounds are unsigned; without the clamp a negative bound would turn into a huge one.
  log.from = target.first < 0 ? 0 : static_cast<std::uint64_t>(target.first);
  log.to = target.last < 0 ? 0 : static_cast<std::uint64_t>(target.last);
  log.range_mode = target.range_kind;
  return log;
}

std::string file_stem(std::string_view name) { return track_display_name(name); }

std::vector<MusicTitle> build_music_titles(std::span<const std::uint8_t> text, const yvex_out::MountedPack* pack) {
  std::vector<MusicTitle> out;
  const auto blocks = yvex_formats::parse_music_comments(text);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& b = blocks[i];
    const std::string name = utf8_lossy(std::string_view(reinterpret_cast<const char*>(b.header.data()), b.header.size()));
    std::string title;
    bool from_pack = false;
    // Pack titles are looked up by the block's position in the list, not by its name, so the order
    // of blocks matters. Positions above 255 are not looked up.
    if (pack && i <= 255) {
      if (auto text = pack->texts.find(fmt::format("music/{}/title", i))) {
        title = std::string(*text);
        from_pack = true;
      }
    }
    // Titles in the comment file are Shift-JIS and need decoding; a title from the pack is used as
    // it stands.
    if (!from_pack) title = sjis_decode(b.title);
    out.push_back({file_stem(trim_unicode(name)), std::string(trim_unicode(title))});
  }
  return out;
}

std::optional<std::filesystem::path> save_dir_of_config(const PortConfig& config) {
  // A folder set directly in the configuration wins over the one in dirs; both may be empty.
  if (config.save_dir) return config.save_dir;
  return config.dirs.save_dir;
}

// A tool run leaves the save folder alone unless the configuration names one itself.
bool session_uses_save_folder(const PortConfig& config) { return config.save_dir.has_value() || !is_tool_run(config); }

std::optional<std::string> session_save_folder_refusal(const PortConfig& config) {
  const auto folder = save_dir_of_config(config);
  if (!folder || !session_uses_save_folder(config)) return std::nullopt;
  SaveFolderClaim claim = claim_save_folder(*folder);
  // Only a folder in use by another copy stops the session. One that merely cannot be locked gives
  // no refusal, and a successful claim stays held after this returns.
  if (claim.status != SaveLockStatus::InUse) return std::nullopt;
  return std::move(claim.message);
}

yvex_audio::AudioOptions audio_options_from_config(const PortConfig& c) {
  yvex_audio::AudioOptions o;
  for (const auto& d : c.dirs.soundfonts) o.soundfont_dirs.push_back(d.string());
  if (c.soundfont) o.soundfont = c.soundfont->string();
  // With no buffer setting, the default inside AudioOptions stands.
  if (c.audio_buffer) o.audio_buffer_frames = yvex_audio::audio_buffer_frames(*c.audio_buffer);
  o.volume_master = c.volume_master;
  o.volume_bgm = c.volume_bgm;
  o.volume_se = c.volume_se;
  return o;
}

namespace {

AudioBackendParts engine_backend(std::shared_ptr<yvex_core::GameSource> source, const PortConfig& config) {
  auto backend = yvex_audio::new_audio_backend(audio_options_from_config(config), std::move(source));
  // The mixer pointer is copied before backend is moved into the result; afterwards backend would
  // be null. Holding it as void shares ownership without exposing its type.
  std::shared_ptr<void> mixer = backend->mixer;
  return {std::move(backend), std::move(mixer)};
}

}  // namespace

GameSession::~GameSession() {
  // Runs before the members are destroyed, so the statistics and the world are still whole here.
  // The statistics are finished first, then the mounted pack is released.
  if (stats) finish_run_stats(*stats);
  yvex_out::release_mounted_pack(world.content.mounted_pack);
}

// Blocks the caller and polls back to back until the task gives its outcome.
StartOutcome run_start_task(StartTask& task) {
  for (;;) {
    if (auto o = task.poll()) return std::move(*o);
  }
}

namespace {

// The failure step shared by both tasks: logs, optionally makes a fresh renderer, answers.
StartOutcome fail_start_now(const yvex_render::WindowHandle& window, const Error& error, std::optional<bool> vsync,
                            const GfxFactory& factory) {
  const std::string message = error_chain(error);
  YVEX_LOG(Error, kSessionTarget, "startup failed: {}", message);
  std::unique_ptr<yvex_render::Gfx> gfx;
  // A value in vsync asks for a replacement renderer. If making that one fails too, gfx stays null
  // and only the original error is reported.
  if (vsync && factory) {
    auto made = factory(window, *vsync);
    if (made.ok()) gfx = std::move(made).value();
  }
  return StartFailed{message, std::move(gfx)};
}

class RendererStart final : public StartTask {
 public:
  RendererStart(yvex_render::WindowHandle window, bool vsync, GfxFactory factory)
      : window_(std::move(window)), vsync_(vsync), factory_(std::move(factory)) {}
  std::optional<StartOutcome> poll() override {
    if (done_) fatal("renderer start polled after it finished");
    // Set before the factory runs, so a failed attempt also counts as finished.
    done_ = true;
    auto made = factory_(window_, vsync_);
    // No vsync value is passed: this same factory has just failed, so it is not tried again.
    if (!made.ok()) return fail_start_now(window_, made.error(), std::nullopt, factory_);
    return RendererReady{std::move(made).value()};
  }

 private:
  yvex_render::WindowHandle window_;
  bool vsync_;
  GfxFactory factory_;
  bool done_ = false;
};

// The font preload thread: the task never waits for it when dropped, so it is detached then.
class FontThread {
 public:
  FontThread() = default;
  void start(std::function<void(std::optional<std::string>)> body, std::optional<std::string> path) {
    done_ = std::make_shared<std::atomic<bool>>(false);
    // The thread gets its own share of the flag, so a detached thread can still set it after this
    // object is gone.
    auto done = done_;
    try {
      thread_ = std::thread([body = std::move(body), path = std::move(path), done] {
        // An exception that left the thread function would end the process.
        try {
          if (body) body(path);
        } catch (...) {
          // Whatever happens inside is discarded; the renderer reads the font itself if needed.
        }
        done->store(true);
      });
    } catch (const std::system_error&) {
      fatal("font preload thread");
    }
  }
  // A thread that was never started counts as finished, so a wait on it cannot hang.
  bool finished() const { return !done_ || done_->load(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  void release() {
    if (thread_.joinable()) thread_.detach();
  }
  // Destroying a std::thread that is still joinable ends the process, so it is detached first.
  ~FontThread() { release(); }
  FontThread(FontThread&&) = default;
  FontThread& operator=(FontThread&&) = default;

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> done_;
};

// Works as a state machine: a poll does one step, or looks once at something still running, and an
// empty answer means call again. Destroying the task early detaches the font thread.
class SessionStart final : public StartTask {
 public:
  SessionStart(PortConfig config, std::shared_ptr<yvex_core::GameSource> source, std::unique_ptr<yvex_render::Gfx> gfx,
               yvex_render::WindowHandle window, bool vsync, SessionSeams seams, GfxFactory factory)
      : config_(std::move(config)),
        source_(std::move(source)),
        gfx_(std::move(gfx)),
        window_(std::move(window)),
        vsync_(vsync),
        seams_(std::move(seams)),
        factory_(std::move(factory)) {}

  std::optional<StartOutcome> poll() override {
    switch (state_) {
      case State::NotStarted:
        // The font thread starts first so that it can run alongside the pack, audio and boot
        // steps.
        step_draw_log_and_font();
        state_ = State::AfterFirstYield;
        return std::nullopt;
      case State::AfterFirstYield:
        // A large pack takes a while to read: the window keeps its turns meanwhile.
        pack_worker_.emplace(config_);
        state_ = State::MountingPack;
        [[fallthrough]];
      case State::MountingPack:
        if (!pack_worker_->finished()) return std::nullopt;
        // The text layer needs the renderer as Gfx, so the pack is handed over before gfx_ is
        // moved into the more general sink_ below.
        mounted_pack_ = hand_pack_to_text_layer(pack_worker_->take(), gfx_.get());
        pack_worker_.reset();
        sink_ = std::move(gfx_);
        state_ = State::AfterSecondYield;
        return std::nullopt;
      case State::AfterSecondYield:
        // Has a poll of its own, so the window gets a turn between the pack and the audio setup.
        step_audio();
        state_ = State::AfterThirdYield;
        return std::nullopt;
      case State::AfterThirdYield:
        step_boot_request();
        state_ = State::Booting;
        [[fallthrough]];
      case State::Booting: {
        auto r = boot_->poll();
        if (!r) return std::nullopt;
        // The result now lives in r, so the boot can be dropped before the result is examined.
        boot_.reset();
        if (!r->ok()) {
          Error error = r->error();
          // Everything the boot held is gone with it; the font thread runs on unobserved.
          font_.release();
          mixer_.reset();
          now_playing_slot_.reset();
          state_ = State::Finished;
          // The renderer went into the boot request and is gone, so passing vsync_ asks for a new
          // one that can still show the failure.
          return fail_start_now(window_, error, vsync_, factory_);
        }
        world_.emplace(std::move(*r).value());
        state_ = State::WaitingForFont;
        // If the font is already loaded, the session is returned in this same poll.
        [[fallthrough]];
      }
      case State::WaitingForFont:
        if (!font_.finished()) return std::nullopt;
        // Setting the flag is the last thing the thread does, so this join is short.
        font_.join();
        state_ = State::Finished;
        return finish();
      case State::Finished:
        break;
    }
    fatal("session start polled after it finished");
  }

 private:
  enum class State { NotStarted, AfterFirstYield, MountingPack, AfterSecondYield, AfterThirdYield, Booting, WaitingForFont, Finished };

  void step_draw_log_and_font() {
    // A log that cannot be opened leaves draw_log_ empty, and the start goes on without it.
    if (config_.drawlog) draw_log_ = open_draw_log(*config_.drawlog);
    std::optional<std::string> font;
    if (config_.font) font = config_.font->string();
    font_.start(seams_.preload_font, std::move(font));
  }

  void step_audio() {
    AudioBackendParts parts;
    if (seams_.new_audio_backend) parts = seams_.new_audio_backend(source_, config_);
    // Later steps rely on a sink being there, so a missing backend is replaced by a silent one.
    if (!parts.sink) parts.sink = std::make_unique<SilentAudioSink>();
    mixer_ = parts.mixer;
    // The wrapper that tracks the current music is used in normal runs, and in tool runs only when
    // the configuration asks for it. Otherwise now_playing_slot_ stays null, and finish() then
    // builds no titles.
    if (config_.now_playing || !is_tool_run(config_)) {
      auto pair = new_now_playing_sink(std::move(parts.sink));
      audio_ = std::move(pair.sink);
      now_playing_slot_ = std::move(pair.slot);
    } else {
      audio_ = std::move(parts.sink);
    }
  }

  // Moves the log, renderer, audio sink and pack into the request, so those members are empty from
  // here on. The source is shared, and config_ is left intact because finish() still reads it.
  void step_boot_request() {
    yvex_core::BootRequest req;
    req.options = session_options_from_config(config_);
    req.draw_log = std::move(draw_log_);
    req.draw_sink = std::move(sink_);
    req.audio_sink = std::move(audio_);
    req.host = new_desktop_host(config_);
    req.mounted_pack = std::move(mounted_pack_);
    req.source = source_;
    req.use_save_files = session_uses_save_folder(config_);
    req.dispatch = seams_.dispatch;
    boot_.emplace(yvex_core::boot_world(std::move(req)));
  }

  // Called once, after the world has booted and the font thread has been joined.
  StartOutcome finish() {
    auto session = std::make_unique<GameSession>();
    session->world = std::move(*world_);
    world_.reset();
    auto& world = session->world;
    if (now_playing_slot_) {
      std::vector<std::uint8_t> text;
      // If the comment file is missing or unreadable, text stays empty and the session starts all
      // the same.
      if (world.content.game_data) {
        auto r = yvex_core::read_data_file(*world.content.game_data, "musiccmt.txt");
        if (r.ok()) text = std::move(r).value();
      }
      auto* gfx = world.draw_sink ? yvex_out::sink_as<yvex_render::Gfx>(*world.draw_sink) : nullptr;
      // Titles may come from the renderer's text tables, so another kind of draw sink cannot be
      // accepted here.
      if (!gfx) fatal("app renderer is Gfx");
      session->music_titles = build_music_titles(text, gfx->text_tables.get());
    }
    // An active cheat turns off saving for the session; the warning names each one, separated by
    // commas.
    const auto cheats = active_cheats(config_);
    if (!cheats.empty()) {
      std::string keys;
      for (auto k : cheats) keys += (keys.empty() ? "" : ", ") + std::string(k);
      YVEX_LOG(Warn, kSessionTarget, "cheats on ({}): score.dat and replays are not saved", keys);
      world.state.saves_enabled = false;
    }
    const auto folder = save_dir_of_config(config_);
    // Statistics need a save folder, the setting and a run that is not a tool run; cheats do not
    // turn them off.
    if (folder && config_.stats && !is_tool_run(config_)) {
      RunStatsWriter w;
      w.path = *folder / "stats.jsonl";
      session->stats = std::move(w);
    }
    // The clock is read only now, so that loading time does not count as frame time. The second
    // reading is never earlier than the first.
    const auto t1 = MonoClock::now();
    const auto t2 = MonoClock::now();
    session->pacer = new_frame_pacer(t1, config_.turbo);
    session->present_epoch = t2;
    session->presence = start_presence(presence_enabled(config_), seams_.presence);
    session->now_playing_slot = std::move(now_playing_slot_);
    session->mixer = std::move(mixer_);
    // The configuration is moved last, since the pacer, presence and statistics steps above still
    // read it.
    session->session_config = std::move(config_);
    return SessionReady{std::move(session)};
  }

  PortConfig config_;
  std::shared_ptr<yvex_core::GameSource> source_;
  // Null once the pack is mounted; the same renderer then lives in sink_ until the boot request
  // takes it.
  std::unique_ptr<yvex_render::Gfx> gfx_;
  yvex_render::WindowHandle window_;
  bool vsync_;
  SessionSeams seams_;
  GfxFactory factory_;
  State state_ = State::NotStarted;
  std::optional<yvex_core::DrawLog> draw_log_;
  FontThread font_;
  std::unique_ptr<yvex_core::DrawSink> sink_;
  std::optional<PackMountWorker> pack_worker_;
  std::shared_ptr<const yvex_core::MountedPack> mounted_pack_;
  std::unique_ptr<yvex_core::AudioSink> audio_;
  // Also serves as the sign that music titles are wanted.
  SharedNowPlaying now_playing_slot_;
  std::shared_ptr<void> mixer_;
  std::optional<yvex_core::BootWorld> boot_;
  std::optional<yvex_core::World> world_;
};

}  // namespace

std::unique_ptr<StartTask> renderer_start(yvex_render::WindowHandle window, bool vsync, GfxFactory factory) {
  return std::make_unique<RendererStart>(std::move(window), vsync, std::move(factory));
}

std::unique_ptr<StartTask> session_start(PortConfig config, std::shared_ptr<yvex_core::GameSource> source,
                                         std::unique_ptr<yvex_render::Gfx> gfx, yvex_render::WindowHandle window,
                                         bool vsync, SessionSeams seams, GfxFactory factory) {
  return std::make_unique<SessionStart>(std::move(config), std::move(source), std::move(gfx), std::move(window), vsync,
                                        std::move(seams), std::move(factory));
}

void preload_cjk_font(std::optional<std::string> path) {
  std::optional<std::filesystem::path> p;
  // An absent path is passed on as an empty optional, not as an empty path.
  if (path) p = std::filesystem::path(*path);
  (void)yvex_render::load_first_cjk_font(p);
}

// Fills in the font preload and the audio engine; dispatch and presence keep their default values.
SessionSeams default_session_seams() {
  SessionSeams s;
  s.preload_font = preload_cjk_font;
  s.new_audio_backend = engine_backend;
  return s;
}

}  // namespace yvex
