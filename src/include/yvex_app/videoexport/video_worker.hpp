#pragma once
// The video export's worker thread: checks the options, prepares the output (ffmpeg's video
// pass with a WAV side track beside the output, or a folder of PNG frames and audio.wav), runs
// the headless replay export into it and, for a video file, muxes the two side files into the
// output with a second ffmpeg run. The outcome goes into the shared job.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "yvex_app/settings/settings.hpp"
#include "yvex_app/shell/exit_stop.hpp"
#include "yvex_app/videoexport/replay_export.hpp"

namespace yvex {

// How long `probe_ffmpeg` waits for "-version" before it counts the program as missing.
inline constexpr std::chrono::milliseconds kProbeWait{5000};
// How much of ffmpeg's error output is kept (its last lines are shown).
inline constexpr std::size_t kErrorTailBytes = 64 * 1024;
inline constexpr std::size_t kErrorLines = 6;

// Runs the program with "-version" and no standard streams: true only when it started and
// exited with code 0 within `wait` (a program still running then is killed).
bool probe_ffmpeg(const std::string& program, std::chrono::milliseconds wait = kProbeWait);
// In the output's folder: "." + the output's file name + the suffix.
std::filesystem::path side_file_path(const std::filesystem::path& output, std::string_view suffix);
// `NoFfmpeg` naming the options' program; the start error itself is dropped.
ExportError no_ffmpeg_error(const VideoExportOptions& options, const std::error_code& start_error);

// The part of the file name after its last "." when that dot is not the name's first character.
std::string output_extension(const std::filesystem::path& path);
// A path as ffmpeg must read it: a name that begins with "-" would be taken for an option and
// one with a ":" for a protocol (a stream to the network, say), so those get "file:" before
// them; any other is passed as it is.
std::string ffmpeg_path_arg(const std::filesystem::path& path);
// The two argument lists, after the program.
std::vector<std::string> video_pass_args(const VideoExportOptions& options, std::uint32_t width,
                                         std::uint32_t height, const std::filesystem::path& video);
std::vector<std::string> mux_pass_args(const std::filesystem::path& video, const std::filesystem::path& audio,
                                       const std::filesystem::path& output);

struct VideoExportRun {
  PortConfig config;
  VideoExportOptions options;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<VideoExportJob> job;
  RepaintRequest repaint;
  ExportSeams seams;
};

// The whole export; the result is stored in the job and a repaint asked for.
void run_video_export(VideoExportRun run);
// The export's result as run_video_export stores it: the summary, or the error text.
Result<ExportSummary, ExportError> video_export_result(const VideoExportRun& run);
// The running exports, stopped at the program's exit: cancelled and waited for, so that none
// outlives `main` or leaves its side files behind.
ExitStoppedWorkers& video_export_workers();
// Starts the worker thread on a copy of everything, counted in `video_export_workers` until it
// ends; the caller joins or detaches it.
std::thread start_video_export(const PortConfig& config, const VideoExportOptions& options,
                               std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<VideoExportJob> job,
                               RepaintRequest repaint, ExportSeams seams = {});

}  // namespace yvex
