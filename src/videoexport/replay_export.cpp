#include "yvex_app/videoexport/replay_export.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/file.hpp>
#include <yvex/numeric.hpp>
#include <yvex_audio/audio.hpp>
#include <yvex_core/content.hpp>
#include <yvex_core/replay.hpp>
#include <yvex_formats/replay.hpp>
#include <yvex_out/drawlist.hpp>

#include "yvex_app/input/hitbox.hpp"
#include "yvex_app/input/overlay/hitbox_pass.hpp"
#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "yvex_app/packs/mount.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/shell/screenshot.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_app/videoexport/tool_host.hpp"

namespace yvex {
namespace {

namespace yc = yvex_core;
namespace yf = yvex_formats;

constexpr std::int32_t kGameScene = 2;
// FluidSynth renders at 96000 Hz at most.
constexpr std::uint32_t kMidiRateLimit = 96000;
constexpr std::uint8_t kMusicModeMidi = 2;
constexpr std::uint8_t kPixelatedFilter = 2;

ExportError export_fail(std::string text) { return ExportError::message(Error(std::move(text))); }

std::uint64_t stage_frames(const yf::ReplayStageSlot& slot, std::uint8_t key_layout) {
  return slot.keys.size() / (key_layout != 0 ? 3 : 1);
}

yvex_render::Gfx& renderer_of(yc::World& world) {
  auto* gfx = world.draw_sink ? yvex_out::sink_as<yvex_render::Gfx>(*world.draw_sink) : nullptr;
  if (!gfx) fatal("renderer is Gfx");
  return *gfx;
}

bool export_replay_playing(const yc::World& world) {
  return world.state.current_scene == kGameScene && (world.state.game_flags & yc::replay_flag::kPlayback) != 0;
}

// Where the playback was in its stage record at the last step, and the frames since it last read
// a key word the record holds.
struct RecordedKeys {
  std::uint64_t slot = ~std::uint64_t{0};
  std::uint32_t frame = 0;
  std::uint64_t unrecorded = 0;
};

// Whether this step read a recorded key word: the replay object moved on to a frame its stage
// record holds.
bool read_recorded_key(const yc::WorldState& s, RecordedKeys& k) {
  const auto& r = s.replay;
  if (!r) return false;
  const bool moved = r->stage_slot != k.slot || r->frame != k.frame;
  k.slot = r->stage_slot;
  k.frame = r->frame;
  const auto& record = s.score_record.replay_record;
  if (!moved || r->frame == 0 || !record || r->stage_slot >= record->stages.size()) return false;
  const auto& slot = record->stages[r->stage_slot];
  return slot && r->frame <= stage_frames(*slot, record->key_layout);
}

// The renderer of the export: render scale `scale`, pixelated, no colour work; the overlays
// that the options ask for.
void set_up_export_renderer(yvex_render::Gfx& gfx, const PortConfig& config, const VideoExportOptions& o) {
  gfx.render_scale_setting = {false, o.scale};
  gfx.scale_filter = kPixelatedFilter;
  gfx.color_filter = 0;
  gfx.brightness = 1.0f;
  gfx.integer_scale = false;
  if (o.hitboxes != 0) attach_overlay_gui(gfx, static_cast<HitboxMode>(std::min<std::uint8_t>(o.hitboxes, 2)));
  if (o.inputs != kInputDisplayOff) {
    gfx.port_hud_pass = new_port_hud_pass(resolve_ui_language(config.language), config.font, false);
  }
}

Result<std::vector<std::uint8_t>, ExportError> replay_bytes(const yc::World& world, const ReplaySource& source) {
  if (const auto* path = std::get_if<std::filesystem::path>(&source)) {
    auto r = read_export_replay(*path);
    if (!r.ok()) return yvex::err(ExportError::message(r.error()));
    return std::move(r).value();
  }
  const auto demo = std::get<DemoReplay>(source).number;
  if (!world.content.game_data) return yvex::err(export_fail("no game data"));
  auto r = yc::read_data_file(*world.content.game_data, fmt::format("demorpy{}.rpy", demo));
  if (!r.ok()) return yvex::err(ExportError::message(Error::from(r.error())));
  return std::move(r).value();
}

}  // namespace

// Frames for ffmpeg are written by a thread of their own through a queue of a few frames: the
// next frame is rendered while ffmpeg still takes the last one, instead of after it. The frames
// go in the order they were drawn, as read back (four bytes a pixel): the thread packs each
// into RGB rows before it writes it. The queue bounds the memory to kQueued + 2 frames.
struct FrameWriter {
  static constexpr std::size_t kQueued = 2;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::uint8_t>> queued;
  yvex_render::FrameRows layout;  // of every queued frame
  std::vector<std::vector<std::uint8_t>> spare;  // written frames' buffers, for the next ones
  bool finishing = false;                        // no more frames come: end once all are written
  bool ended = false;                            // the thread has left its loop
  std::optional<WriteOutcome> failed;            // the write that did not finish, if one did not
  std::atomic<bool> halt{false};                 // ends a write that waits for room
  std::thread thread;
};

namespace {

constexpr std::chrono::milliseconds kFrameWaitSlice{100};

void frame_writer_loop(FrameWriter& w, ChildProcess& process) {
  std::vector<std::uint8_t> rgb;
  for (;;) {
    std::vector<std::uint8_t> frame;
    yvex_render::FrameRows layout;
    {
      std::unique_lock lock(w.mutex);
      w.changed.wait(lock, [&] { return !w.queued.empty() || w.finishing || w.halt.load(); });
      if (w.halt.load() || w.queued.empty()) break;
      frame = std::move(w.queued.front());
      w.queued.pop_front();
      layout = w.layout;
    }
    const auto [width, height] = layout.size;
    rgb.resize(std::size_t(width) * height * 3);
    yvex_render::rows_to_rgb(frame, width, height, layout.pitch, layout.bgra, rgb);
    const WriteOutcome out = write_child_input(process, rgb, &w.halt);
    std::lock_guard lock(w.mutex);
    w.spare.push_back(std::move(frame));
    if (out.end != WriteEnd::Written) {
      w.failed = out;
      break;
    }
    w.changed.notify_all();
  }
  std::lock_guard lock(w.mutex);
  w.ended = true;
  w.changed.notify_all();
}

ExportError frame_write_error(const WriteOutcome& out) {
  if (out.end == WriteEnd::Cancelled) return ExportError::cancelled();
  return ExportError::message(Error(out.error.message()).context("ffmpeg stopped taking frames"));
}

FrameWriter& start_frame_writer(FfmpegPipe& pipe) {
  if (!pipe.writer) {
    pipe.writer = std::make_shared<FrameWriter>();
    FrameWriter& w = *pipe.writer;
    try {
      w.thread = std::thread(frame_writer_loop, std::ref(w), std::ref(pipe.process));
    } catch (const std::system_error&) {
      fatal("video export frame writer");
    }
  }
  return *pipe.writer;
}

// Ends the writer at once: a write waiting for room gives up within a slice. Nothing queued
// is written after.
void stop_frame_writer(FrameSink& sink) {
  auto* pipe = std::get_if<FfmpegPipe>(&sink);
  if (!pipe || !pipe->writer) return;
  FrameWriter& w = *pipe->writer;
  {
    std::lock_guard lock(w.mutex);
    w.halt.store(true);
    w.changed.notify_all();
  }
  if (w.thread.joinable()) w.thread.join();
  pipe->writer.reset();
}

// Waits until every queued frame is in ffmpeg's input (or a write failed), reading the cancel
// flag between short waits; the writer has ended either way.
Result<void, ExportError> finish_frame_writer(FrameSink& sink, const std::shared_ptr<std::atomic<bool>>& cancel) {
  auto* pipe = std::get_if<FfmpegPipe>(&sink);
  if (!pipe || !pipe->writer) return {};
  FrameWriter& w = *pipe->writer;
  std::optional<WriteOutcome> failed;
  {
    std::unique_lock lock(w.mutex);
    w.finishing = true;
    w.changed.notify_all();
    while (!w.ended) {
      if (cancel && cancel->load()) {
        lock.unlock();
        stop_frame_writer(sink);
        return yvex::err(ExportError::cancelled());
      }
      w.changed.wait_for(lock, kFrameWaitSlice);
    }
    failed = w.failed;
  }
  stop_frame_writer(sink);
  if (failed) return yvex::err(frame_write_error(*failed));
  return {};
}

// The buffer the next frame is read back into. For ffmpeg, once the writer's queue has room,
// the buffer of a frame already written (the frame then goes to the writer as it is read back:
// no frame is made anew, and its packing into RGB is the writer's work, not the renderer's);
// for the other sinks the export's own, kept.
Result<void, ExportError> take_frame_buffer(FrameSink& sink, std::vector<std::uint8_t>& rgb,
                                            const std::shared_ptr<std::atomic<bool>>& cancel) {
  auto* pipe = std::get_if<FfmpegPipe>(&sink);
  if (!pipe) return {};
  if (pipe->process.input_fd < 0) return yvex::err(export_fail("ffmpeg input closed"));
  FrameWriter& w = start_frame_writer(*pipe);
  std::unique_lock lock(w.mutex);
  for (;;) {
    if (w.failed) return yvex::err(frame_write_error(*w.failed));
    if (w.queued.size() < FrameWriter::kQueued) break;
    if (cancel && cancel->load()) return yvex::err(ExportError::cancelled());
    w.changed.wait_for(lock, kFrameWaitSlice);
  }
  if (!w.spare.empty()) {
    rgb = std::move(w.spare.back());
    w.spare.pop_back();
  }
  return {};
}

// The frame just drawn, read back into `bytes` (the buffer take_frame_buffer gave): for ffmpeg
// as read back, for the other sinks as packed RGB rows.
yvex_render::FrameRows read_frame(FrameSink& sink, yvex_render::Gfx& gfx, yvex_render::FrameReader& reader, bool overlays,
                                  std::vector<std::uint8_t>& bytes) {
  if (std::holds_alternative<FfmpegPipe>(sink)) return yvex_render::read_back_rows(gfx, reader, overlays, bytes);
  const auto size = yvex_render::read_back_rgb(gfx, reader, overlays, bytes);
  return {size, size.width * 3, false};
}

// The frame (as read_frame gave it) into the sink.
Result<void, ExportError> put_frame(FrameSink& sink, std::vector<std::uint8_t>& rgb, const yvex_render::FrameRows& frame,
                                    std::uint64_t index) {
  const auto size = frame.size;
  if (auto* png = std::get_if<PngSequence>(&sink)) {
    const auto path = png->folder / png_frame_name(index);
    auto encoded = encode_png(rgb, size.width, size.height, 3);
    if (!encoded.ok()) return yvex::err(ExportError::message(Error(encoded.error()).context(path.string())));
    auto w = write_file_safely(path, encoded.value());
    if (!w.ok()) return yvex::err(ExportError::message(Error(w.error().message()).context(path.string())));
    return {};
  }
  if (auto* pipe = std::get_if<FfmpegPipe>(&sink)) {
    FrameWriter& w = *pipe->writer;
    std::lock_guard lock(w.mutex);
    w.queued.push_back(std::move(rgb));
    w.layout = frame;
    w.changed.notify_all();
    return {};
  }
  // What the renderer read back: four bytes a pixel.
  std::get<DiscardFrames>(sink).bytes += std::uint64_t{size.width} * size.height * 4;
  return {};
}

Result<void, ExportError> put_audio(FrameSink& sink, std::span<const float> samples) {
  std::optional<yvex_audio::WavFileWriter>* wav = nullptr;
  if (auto* png = std::get_if<PngSequence>(&sink)) wav = &png->wav;
  if (auto* pipe = std::get_if<FfmpegPipe>(&sink)) wav = &pipe->wav;
  if (!wav) return {};
  if (!*wav) return yvex::err(export_fail("wav closed"));
  auto r = (*wav)->write_floats(samples);
  if (!r.ok()) return yvex::err(ExportError::message(r.error()));
  return {};
}

// What the overlays show of the frame just stepped, when there are any: taken at once, since
// the frame is read back only after the next step.
bool take_overlay_state(yc::World& world, const PortConfig& config, const VideoExportOptions& o, std::uint32_t width,
                        std::uint32_t height) {
  auto& gfx = renderer_of(world);
  const bool overlays = o.hitboxes != 0 || o.inputs != kInputDisplayOff;
  if (auto* hitboxes = overlays ? hitbox_pass_of(gfx) : nullptr) collect_hitboxes(world, hitboxes->mode, hitboxes->shapes);
  if (auto* hud = overlays ? port_hud_pass_of(gfx) : nullptr) {
    const auto& s = world.state;
    hud->view.input_opacity = config.input_display_opacity;
    hud->view.input_keys = static_cast<std::uint16_t>(s.current_scene == kGameScene ? s.play_keys : s.input.held_keys);
    hud->view.input_corner = o.inputs;
    hud->view.paused = false;
    hud->view.area = {0, 0, static_cast<float>(width), static_cast<float>(height)};
  }
  return overlays;
}

// A frame drawn and chosen, not yet read back, and its step's sound.
struct DrawnFrame {
  std::uint64_t index = 0;
  std::uint64_t stage = 0;
  bool overlays = false;
  std::vector<float> audio;
};

}  // namespace

BootedExport::BootedExport(yc::World w, yvex_audio::MixerHandle m) : world(std::move(w)), mixer(std::move(m)) {}
BootedExport::BootedExport(BootedExport&&) noexcept = default;
BootedExport& BootedExport::operator=(BootedExport&&) noexcept = default;
BootedExport::~BootedExport() { yvex_out::release_mounted_pack(world.content.mounted_pack); }

std::shared_ptr<const yc::MountedPack> mount_export_pack(const PortConfig& config, yvex_render::Gfx& gfx) {
  return mount_session_pack(config, &gfx);
}

namespace {

bool export_cancelled(const std::shared_ptr<std::atomic<bool>>& cancel) { return cancel && cancel->load(); }

}  // namespace

Result<std::unique_ptr<yvex_render::Gfx>, Error> export_headless_renderer() { return yvex_render::create_headless_gfx(); }

// Setting the game up takes a while (the GPU device, the game data, the sound bank): the cancel
// flag, which the program's exit raises too, is read between its steps and between the polls
// of the boot, so a cancel does not wait for a game that is never played.
Result<BootedExport, ExportError> boot_export_game(const PortConfig& config, const VideoExportOptions& o,
                                                   const std::filesystem::path& game_folder, const ExportSeams& seams,
                                                   const std::shared_ptr<std::atomic<bool>>& cancel) {
  if (export_cancelled(cancel)) return yvex::err(ExportError::cancelled());
  auto source = yc::folder_source(game_folder.string());
  auto gfx = seams.headless_renderer ? seams.headless_renderer() : export_headless_renderer();
  if (export_cancelled(cancel)) return yvex::err(ExportError::cancelled());
  if (!gfx.ok()) return yvex::err(ExportError::message(gfx.error()));
  std::unique_ptr<yvex_render::Gfx> renderer = std::move(gfx).value();
  set_up_export_renderer(*renderer, config, o);
  std::shared_ptr<const yc::MountedPack> pack;
  if (seams.mount_session_pack) pack = seams.mount_session_pack(config, *renderer);
  if (export_cancelled(cancel)) return yvex::err(ExportError::cancelled());
  auto backend = yvex_audio::new_audio_backend(audio_options_from_config(config), source);
  backend->synchronous = true;
  yvex_audio::MixerHandle mixer = backend->mixer;
  {
    std::lock_guard lock(mixer->mutex);
    mixer->state.output_rate = static_cast<double>(o.audio_rate);
  }
  const auto start = std::chrono::steady_clock::now();
  yc::BootRequest req;
  if (config.font) req.options.font = config.font->string();
  req.draw_sink = std::move(renderer);
  req.audio_sink = std::move(backend);
  // A host without a folder: the game reads none of the player's files, so its boot takes the
  // game folder's yvex.cfg when there is one, else the defaults, and writes nothing anywhere.
  req.host = new_export_tool_host(start);
  req.mounted_pack = std::move(pack);
  req.source = std::move(source);
  yc::BootWorld boot = yc::boot_world(std::move(req));
  for (;;) {
    if (export_cancelled(cancel)) return yvex::err(ExportError::cancelled());
    auto booted = boot.poll();
    if (!booted) continue;
    if (!booted->ok()) return yvex::err(ExportError::message(booted->error()));
    return BootedExport{std::move(*booted).value(), std::move(mixer)};
  }
}

std::string ExportError::display() const {
  switch (kind) {
    case Kind::Message: return error.display();
    case Kind::NoFfmpeg:
      return fmt::format("ffmpeg not found ({}): install ffmpeg or write a PNG sequence + WAV instead (--png-wav DIR)",
                         program);
    case Kind::Cancelled: return "cancelled";
  }
  return {};
}

std::string ExportError::debug_text() const {
  switch (kind) {
    case Kind::Message: return error.chain();
    case Kind::NoFfmpeg: return fmt::format("NoFfmpeg({})", program);
    case Kind::Cancelled: return "Cancelled";
  }
  return {};
}

void report_progress(ExportProgress& p, std::uint64_t done, std::uint64_t total, std::uint64_t stage,
                     std::chrono::steady_clock::time_point now) {
  if (p.job) {
    std::lock_guard lock(p.job->mutex);
    p.job->progress_done = done;
    p.job->progress_total = total;
    p.job->progress_stage = stage;
  }
  // A reading earlier than the last request asks for none.
  if (now < p.last_repaint || now - p.last_repaint < kRepaintInterval) return;
  p.last_repaint = now;
  if (p.repaint) p.repaint();
}

std::uint64_t audio_frames_of_step(std::uint64_t step, std::uint32_t rate) {
  // Exact in 64 bits for any step count a 32-bit WAV can hold.
  return (step + 1) * rate / 60 - step * rate / 60;
}

std::string png_frame_name(std::uint64_t frame) { return fmt::format("{:06}.png", frame); }

Result<std::vector<std::uint8_t>, Error> read_export_replay(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kExportReplayLimit) return yvex::err(Error(fmt::format("{}: too large", path.string())));
  // The bounded read: a file that grew meanwhile, a FIFO or a device is refused, not read.
  auto bytes = read_replay_bytes(path);
  if (!bytes.ok()) return yvex::err(Error(bytes.error()).context(path.string()));
  return std::move(bytes).value();
}

Result<std::uint64_t, Error> frame_range_end(const yf::ReplayRecord& record, const VideoExportOptions& o) {
  std::uint64_t total = 0;
  if (o.stage) {
    const auto& slot = *o.stage < yf::kReplayStageCount ? record.stages[*o.stage] : std::nullopt;
    if (!slot) {
      std::string present;
      for (std::size_t i = 0; i < record.stages.size(); ++i) {
        if (record.stages[i]) present += fmt::format("{}{}", present.empty() ? "" : ", ", i + 1);
      }
      return yvex::err(Error(fmt::format("the replay has no stage record {} (it has {})", *o.stage + 1, present)));
    }
    total = stage_frames(*slot, record.key_layout);
  } else {
    for (const auto& slot : record.stages) {
      if (slot) total += stage_frames(*slot, record.key_layout);
    }
  }
  return o.last_frame ? std::min(saturating_add(*o.last_frame, std::uint64_t{1}), total) : total;
}

Result<std::uint64_t, Error> frames_in_range(const yf::ReplayRecord& record, const VideoExportOptions& o) {
  YVEX_TRY(const std::uint64_t end, frame_range_end(record, o));
  return end > o.first_frame ? end - o.first_frame : 0;
}

namespace {

// Whatever way the export leaves (an error, a cancel, a panic), the frame writer has ended.
struct FrameWriterGuard {
  FrameSink& sink;
  ~FrameWriterGuard() { stop_frame_writer(sink); }
};

Result<ExportSummary, ExportError> export_frames_in_order(const PortConfig& config, const VideoExportOptions& o,
                                                          const std::filesystem::path& game_folder, std::uint32_t width,
                                                          std::uint32_t height, FrameSink& sink,
                                                          const std::shared_ptr<std::atomic<bool>>& cancel,
                                                          ExportProgress& progress, const ExportSeams& seams);

}  // namespace

Result<ExportSummary, ExportError> export_frames(const PortConfig& config, const VideoExportOptions& o,
                                                 const std::filesystem::path& game_folder, std::uint32_t width,
                                                 std::uint32_t height, FrameSink& sink,
                                                 const std::shared_ptr<std::atomic<bool>>& cancel,
                                                 ExportProgress& progress, const ExportSeams& seams) {
  FrameWriterGuard guard{sink};
  YVEX_TRY(ExportSummary summary, export_frames_in_order(config, o, game_folder, width, height, sink, cancel, progress, seams));
  YVEX_CHECK(finish_frame_writer(sink, cancel));
  return summary;
}

namespace {

Result<ExportSummary, ExportError> export_frames_in_order(const PortConfig& config, const VideoExportOptions& o,
                                                          const std::filesystem::path& game_folder, std::uint32_t width,
                                                          std::uint32_t height, FrameSink& sink,
                                                          const std::shared_ptr<std::atomic<bool>>& cancel,
                                                          ExportProgress& progress, const ExportSeams& seams) {
  YVEX_TRY(BootedExport booted, boot_export_game(config, o, game_folder, seams, cancel));
  yc::World& world = booted.world;
  YVEX_TRY(const auto bytes, replay_bytes(world, o.replay));
  auto record = yf::read_replay(bytes, yc::replay_version_file(world.state));
  if (!record.ok()) return yvex::err(ExportError::message(Error::from(record.error())));
  auto in_range = frames_in_range(record.value(), o);
  if (!in_range.ok()) return yvex::err(ExportError::message(in_range.error()));
  const std::uint64_t total = in_range.value();
  const auto* demo = std::get_if<DemoReplay>(&o.replay);
  auto started = yc::try_start_replay_playback(world, std::move(record).value(), o.stage.has_value(),
                                               o.stage.value_or(0), demo != nullptr, demo ? demo->number : 0);
  if (!started.ok()) return yvex::err(ExportError::message(std::move(started).error()));

  ExportSummary summary{0, 0, width, height, 0, o.audio_rate};
  std::vector<float> audio;
  yvex_render::FrameReader reader;
  std::vector<std::uint8_t> rgb;
  bool counting = false;
  std::uint64_t frame = 0;
  RecordedKeys keys;
  // The frame drawn at the step before goes into the sink once this step's game work is done:
  // the renderer draws it meanwhile (a software rasterizer on its own threads).
  DrawnFrame drawn;
  bool frame_drawn = false;
  auto put_drawn = [&]() -> Result<void, ExportError> {
    if (!frame_drawn) return {};
    frame_drawn = false;
    YVEX_CHECK(take_frame_buffer(sink, rgb, cancel));
    const auto read = read_frame(sink, renderer_of(world), reader, drawn.overlays, rgb);
    const auto picture = read.size;
    if (picture.width != width || picture.height != height) {
      return yvex::err(export_fail(fmt::format("frame is ({}, {}), expected ({}, {})", picture.width, picture.height, width, height)));
    }
    YVEX_CHECK(put_frame(sink, rgb, read, drawn.index));
    YVEX_CHECK(put_audio(sink, drawn.audio));
    summary.frames += 1;
    report_progress(progress, summary.frames, total, drawn.stage);
    summary.audio_frames += drawn.audio.size() / 2;
    return {};
  };
  for (std::uint64_t n = 0;; ++n) {
    if (cancel && cancel->load()) return yvex::err(ExportError::cancelled());
    const yc::StepResult r = yc::world_step(world);
    if (r == yc::StepResult::Continue) yc::draw_world(world);
    YVEX_CHECK(put_drawn());
    if (r == yc::StepResult::Continue) {
      yc::submit_draw_list(world);
      renderer_of(world).queue->flush();
      yvex_out::CaptureRequest capture;  // the sprite scripts set it; none asks yet
      yvex_out::queue_frame_capture(capture, world.draw_list);
    }
    advance_tool_clock(tool_host_of(world));
    // MIDI music cannot be synthesised above the synthesizer's rate: refused rather than
    // exported silent.
    if (o.audio_rate > kMidiRateLimit && world.state.config.music_mode == kMusicModeMidi) {
      return yvex::err(export_fail(fmt::format("MIDI music plays at up to {} Hz: choose a lower audio rate", kMidiRateLimit)));
    }
    const std::uint64_t k = audio_frames_of_step(n, o.audio_rate);
    audio.assign(static_cast<std::size_t>(2 * k), 0.0f);
    yvex_audio::mix_output(*booted.mixer, audio.data(), audio.size(), 2);
    summary.steps += 1;

    if (!export_replay_playing(world)) {
      if (counting) break;
      if (summary.steps >= kStartSteps) return yvex::err(export_fail("the replay did not start"));
      continue;
    }
    const std::uint64_t stage = world.state.stage_index;
    if (!counting) {
      if (o.stage && stage != *o.stage) continue;
      counting = true;
      frame = 0;
    } else {
      if (r != yc::StepResult::Continue || (o.stage && stage != *o.stage)) break;
      frame += 1;
    }
    if (o.last_frame && frame > *o.last_frame) break;
    keys.unrecorded = read_recorded_key(world.state, keys) ? 0 : keys.unrecorded + 1;
    if (keys.unrecorded > seams.unrecorded_frame_limit) break;
    if (frame < o.first_frame) continue;

    drawn.index = frame;
    drawn.stage = stage;
    drawn.overlays = take_overlay_state(world, config, o, width, height);
    std::swap(drawn.audio, audio);
    frame_drawn = true;
  }
  YVEX_CHECK(put_drawn());
  if (summary.frames == 0) return yvex::err(export_fail("no frame in the chosen range"));
  return summary;
}

}  // namespace

}  // namespace yvex
