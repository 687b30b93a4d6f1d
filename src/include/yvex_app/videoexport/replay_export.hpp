#pragma once
// A replay played without a window into video frames and audio: a game of its own (GPU
// device, renderer, overlays, mixer without a device, tool host, World) steps as fast as it
// can; every frame of the chosen range, read back at 640·scale × 480·scale, goes with exactly
// its share of the mixed audio into a frame sink (ffmpeg's input pipe, or PNG files and a WAV).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>
#include <yvex_audio/audio.hpp>
#include <yvex_audio/wav_file.hpp>
#include <yvex_core/game.hpp>
#include <yvex_render/gfx.hpp>

#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/videoexport/child_process.hpp"

namespace yvex {

// ---- what is asked for ----

struct VideoOutput {
  enum class Kind : std::uint8_t { VideoFile = 0, PngWav = 1 };
  Kind kind = Kind::VideoFile;
  std::filesystem::path path;  // the .mp4/.mkv file, or the folder of frames and audio.wav
};

// A demo replay of the game data ("demorpy{n}.rpy").
struct DemoReplay {
  std::uint8_t number = 0;
};
using ReplaySource = std::variant<std::filesystem::path, DemoReplay>;

struct VideoExportOptions {
  VideoOutput output;
  std::optional<std::uint64_t> stage;       // 0-based stage index
  std::optional<std::uint64_t> last_frame;  // inclusive
  std::string preset = "fast";
  std::string ffmpeg = "ffmpeg";
  ReplaySource replay;
  std::uint64_t first_frame = 0;
  std::uint32_t scale = 1;
  std::uint32_t audio_rate = 44100;
  std::uint32_t crf = 18;
  std::uint8_t hitboxes = 0;  // 0 off, 1 the player's, 2 all
  std::uint8_t inputs = 255;  // 255 off, else the input display's corner
};

// ---- what comes back ----

struct ExportSummary {
  std::uint64_t frames = 0;
  std::uint64_t audio_frames = 0;
  std::uint32_t width = 0, height = 0;
  std::uint64_t steps = 0;
  std::uint32_t audio_rate = 0;
  bool operator==(const ExportSummary&) const = default;
};

// The shared, locked state of a running export: progress while it runs, the result once at
// its end (the summary, or an error text that is empty for a cancel).
struct VideoExportJob {
  std::mutex mutex;
  std::uint64_t progress_done = 0;
  std::uint64_t progress_total = 0;
  std::uint64_t progress_stage = 0;
  std::optional<std::variant<ExportSummary, std::string>> result;
};

// Asks the launcher's GUI for a repaint (any thread).
using RepaintRequest = std::function<void()>;

// The worker's progress context.
struct ExportProgress {
  std::shared_ptr<VideoExportJob> job;
  std::chrono::steady_clock::time_point last_repaint{};
  RepaintRequest repaint;
};

inline constexpr std::chrono::milliseconds kRepaintInterval{100};
void report_progress(ExportProgress& progress, std::uint64_t done, std::uint64_t total, std::uint64_t stage,
                     std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// An export's error: a message with its chain, the missing program, or the cancel.
struct ExportError {
  enum class Kind : std::uint8_t { Message, NoFfmpeg, Cancelled };
  Kind kind = Kind::Message;
  Error error;          // Message
  std::string program;  // NoFfmpeg
  static ExportError message(Error e) { return {Kind::Message, std::move(e), {}}; }
  static ExportError cancelled() { return {Kind::Cancelled, {}, {}}; }
  std::string display() const;
  const std::vector<std::string>& causes() const { return error.causes(); }
  // "NoFfmpeg(ffmpeg)", "Cancelled", or the message's chain.
  std::string debug_text() const;
};

// ---- where the frames go ----

// The thread that writes the frames into ffmpeg's input and its short queue of frames.
struct FrameWriter;

// ffmpeg's video pass: its input pipe, the thread that reads its error output to the end,
// the WAV side track and, while export_frames runs, the frame writer (started with the first
// frame, ended before export_frames returns).
// Declared before the process: the process goes first (killed and waited for when still
// running), which ends its error output, so that the reader's join that follows returns.
struct FfmpegPipe {
  std::optional<std::jthread> error_reader;  // owns and closes its end of the pipe
  std::shared_ptr<std::string> error_text;   // what the reader read, once it is joined
  ChildProcess process;
  std::optional<yvex_audio::WavFileWriter> wav;
  std::shared_ptr<FrameWriter> writer;
};

struct PngSequence {
  std::filesystem::path folder;
  std::optional<yvex_audio::WavFileWriter> wav;
};

// Takes the frames and the audio and keeps nothing: what the rendering alone costs.
struct DiscardFrames {
  std::uint64_t bytes = 0;
};

using FrameSink = std::variant<FfmpegPipe, PngSequence, DiscardFrames>;

// ---- the export ----

// The session's own pack mount, for the export's renderer.
std::shared_ptr<const yvex_core::MountedPack> mount_export_pack(const PortConfig& config, yvex_render::Gfx& gfx);

inline constexpr std::uint64_t kExportReplayLimit = kReplayFileLimit;
inline constexpr std::uint64_t kStartSteps = 2000;
// The export runs until the playback leaves the game (or the range ends); a playback that goes
// on for a minute of frames in a row without reading a key word its stage records hold has
// nothing of the replay's own left to show (a replay stopped mid-stage whose game would wait for
// ever with the keys released, say) and ends there. No stage clear or loading lasts that long.
inline constexpr std::uint64_t kUnrecordedFrameLimit = 3600;

// What the export takes from other modules, replaceable in tests; an empty member does nothing.
struct ExportSeams {
  // Mounts the configuration's presentation pack for the run and hands its overrides to the
  // renderer.
  std::function<std::shared_ptr<const yvex_core::MountedPack>(const PortConfig&, yvex_render::Gfx&)> mount_session_pack =
      mount_export_pack;
  // How many frames in a row may play without a recorded key word before the export ends.
  std::uint64_t unrecorded_frame_limit = kUnrecordedFrameLimit;
  // Makes the window-less renderer; empty: `export_headless_renderer`.
  std::function<Result<std::unique_ptr<yvex_render::Gfx>, Error>()> headless_renderer;
};

// The export's renderer: a GPU device without a surface.
Result<std::unique_ptr<yvex_render::Gfx>, Error> export_headless_renderer();

// The export's game, booted: its World (renderer, overlays, audio backend, tool host) and the
// mixer it pulls the sound from. It lets go of its pack when it is dropped.
struct BootedExport {
  yvex_core::World world;
  yvex_audio::MixerHandle mixer;
  BootedExport(yvex_core::World w, yvex_audio::MixerHandle m);
  BootedExport(BootedExport&&) noexcept;
  BootedExport& operator=(BootedExport&&) noexcept;
  ~BootedExport();
};
// Sets the game up as the export plays it; a cancel between its steps ends it with `Cancelled`.
Result<BootedExport, ExportError> boot_export_game(const PortConfig& config, const VideoExportOptions& options,
                                                   const std::filesystem::path& game_folder, const ExportSeams& seams,
                                                   const std::shared_ptr<std::atomic<bool>>& cancel);

// k stereo frames of step n: floor((n + 1) × rate / 60) − floor(n × rate / 60).
std::uint64_t audio_frames_of_step(std::uint64_t step, std::uint32_t rate);
// "{:06}.png" of a frame index.
std::string png_frame_name(std::uint64_t frame);
// The replay file's bytes: "{path}: too large" past 16 MiB, the read's error with the path.
Result<std::vector<std::uint8_t>, Error> read_export_replay(const std::filesystem::path& path);
// The end of the range as the stage records count it: the recorded frames of the chosen stage
// (or of all stages), cut to `last_frame` + 1. The playback has more (its stage clears and
// loadings are not recorded, and it goes on past the last recorded frame): an estimate.
Result<std::uint64_t, Error> frame_range_end(const yvex_formats::ReplayRecord& record,
                                             const VideoExportOptions& options);
// The progress's total: the frames of the chosen range as the stage records count them (the
// chosen stage's frames, or all of them, cut to `last_frame` + 1, less `first_frame`).
Result<std::uint64_t, Error> frames_in_range(const yvex_formats::ReplayRecord& record,
                                             const VideoExportOptions& options);

Result<ExportSummary, ExportError> export_frames(const PortConfig& config, const VideoExportOptions& options,
                                                 const std::filesystem::path& game_folder, std::uint32_t width,
                                                 std::uint32_t height, FrameSink& sink,
                                                 const std::shared_ptr<std::atomic<bool>>& cancel,
                                                 ExportProgress& progress, const ExportSeams& seams = {});

}  // namespace yvex
