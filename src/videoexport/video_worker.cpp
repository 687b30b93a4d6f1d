/*
 * Exports game video on a worker thread, either as a folder of PNG images with a WAV file or as
 * one mp4 or mkv file. For a video file, raw frames are piped into a first ffmpeg run that writes
 * a hidden video side file while the sound goes to a WAV side file, and a second run joins the two
 * into the output. The frame sink owns the running child, its error reader and the WAV writer, so
 * closing the input, waiting, joining the reader and finalizing the WAV must happen in that order.
 * Failures travel back as results and end up in the job, which is written under its mutex. The
 * cancel flag is shared with the caller and is polled during the waits.
 */
#include "yvex_app/videoexport/video_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/text.hpp>

namespace yvex {
namespace {

// Bounds how long a raised cancel flag goes unnoticed while waiting for a child to exit.
constexpr std::chrono::milliseconds kCancelSlice{100};
// What an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr std::size_t kLargestPipe = 1u << 20;

ExportError worker_fail(std::string text) { return ExportError::message(Error(std::move(text))); }

ExportError os_failure(const std::error_code& ec, const std::filesystem::path& context) {
  return ExportError::message(Error(ec.message()).context(context.string()));
}

// Folds only A to Z, whatever the locale, so "MP4" equals "mp4"; other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// A side file that an earlier export left (a crash, or the failed wait for ffmpeg or finish of
// the WAV, which keep them) is a regular file of this user: it goes, so that the name can be made
// anew. Anything else under the name (a link, a folder, another user's file) stays, and making
// the side file then fails on it.
void remove_stale_side_file(const std::filesystem::path& path) {
  // lstat looks at the name itself, so a link is seen as a link and fails the regular-file test
  // instead of being judged by its target.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
}

// A side file made empty by us, so that the name is ours: an existing file or link of that
// name is an error, never followed.
Result<void, ExportError> claim_side_file(const std::filesystem::path& path) {
  // O_EXCL makes creation fail if anything has the name, and O_CLOEXEC keeps the descriptor out of
  // spawned programs. Only the name is needed, so the descriptor is closed at once; ffmpeg later
  // opens the empty file itself and overwrites it because of its -y option.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return yvex::err(os_failure(std::error_code(errno, std::generic_category()), path));
  ::close(fd);
  return {};
}

// Waits for the child, reading the cancel flag between short waits; a cancel kills it.
Result<ChildExit, ExportError> wait_or_cancel(ChildProcess& child, const std::atomic<bool>* cancel) {
  for (;;) {
    auto e = wait_child_for(child, kCancelSlice);
    if (!e.ok()) return yvex::err(ExportError::message(Error(e.error().message()).context("waiting for ffmpeg")));
    // The exit is tested before the flag, so a child that has already finished counts as finished
    // even if a cancel came during the same slice. With a null flag the loop runs until the child
    // exits or the wait fails.
    if (e.value()) return *e.value();
    if (cancel && cancel->load()) {
      kill_child(child);
      (void)wait_child(child);
      return yvex::err(ExportError::cancelled());
    }
  }
}

// The final file and its two temporary companions; both companions sit in the output's own folder.
struct VideoPaths {
  std::filesystem::path output, video, audio;
};

// Sets up all that the frame loop writes to. Each failing step undoes the earlier ones, so an
// error leaves no side file made here.
Result<FfmpegPipe, ExportError> start_video_pass(const VideoExportOptions& o, std::uint32_t width,
                                                 std::uint32_t height, const VideoPaths& paths) {
  remove_stale_side_file(paths.video);
  remove_stale_side_file(paths.audio);
  YVEX_CHECK(claim_side_file(paths.video));
  auto wav = yvex_audio::WavFileWriter::create(paths.audio, o.audio_rate, true);
  if (!wav.ok()) {
    // Only the video file is removed: creating the WAV failed, so whatever now has that name may
    // not be ours.
    remove_quietly(paths.video);
    return yvex::err(ExportError::message(wav.error()));
  }
  auto remove_both = [&] {
    remove_quietly(paths.video);
    remove_quietly(paths.audio);
  };
  ChildSpec spec{o.ffmpeg, video_pass_args(o, width, height, paths.video), ChildStream::Pipe, ChildStream::Pipe};
  auto child = spawn_child(spec);
  if (!child.ok()) {
    remove_both();
    return yvex::err(no_ffmpeg_error(o, child.error()));
  }
  FfmpegPipe pipe;
  pipe.process = std::move(child).value();
  pipe.wav.emplace(std::move(wav).value());
  // A pipe that holds a whole frame lets the writer hand it over in one go while ffmpeg works
  // on the last one (the system's default holds 64 KiB; a refusal keeps that).
  (void)::fcntl(pipe.process.input_fd, F_SETPIPE_SZ, static_cast<int>(std::min<std::size_t>(std::size_t{width} * height * 3, kLargestPipe)));
  pipe.error_text = std::make_shared<std::string>();
  // The reader owns its end of the error pipe: ffmpeg never stalls on a full pipe, and the
  // thread ends when ffmpeg has exited (or was killed).
  const int fd = std::exchange(pipe.process.error_fd, -1);
  // The text is held by shared pointer because the pipe object is moved after the thread starts;
  // the thread keeps writing to the same string wherever the pipe ends up.
  pipe.error_reader.emplace([fd, text = pipe.error_text](std::stop_token stop) {
    *text = read_tail(fd, kErrorTailBytes, stop).value_or(std::string());
    ::close(fd);
  });
  return pipe;
}

// Joined once ffmpeg has exited: what it wrote is all in the pipe by then.
std::string join_reader(FfmpegPipe& pipe) {
  // The thread writes the text without a lock, so it may be read only after the join. A repeated
  // call finds no reader and returns the same text again.
  if (pipe.error_reader && pipe.error_reader->joinable()) {
    pipe.error_reader->request_stop();
    pipe.error_reader->join();
  }
  pipe.error_reader.reset();
  return utf8_lossy(*pipe.error_text);
}

// A failed export into ffmpeg: nothing of it stays.
void abandon_video_pass(FfmpegPipe& pipe, const VideoPaths& paths) {
  // The child is killed and reaped before the reader is joined, since the reader's pipe reaches
  // its end once the child is gone. The files are removed last, when nothing writes to them any
  // more.
  close_child_input(pipe.process);
  kill_child(pipe.process);
  (void)wait_child(pipe.process);
  (void)join_reader(pipe);
  // The writer may already be gone, so it is tested first.
  if (pipe.wav) (void)pipe.wav->finalize();
  pipe.wav.reset();
  remove_quietly(paths.video);
  remove_quietly(paths.audio);
}

// Joins the side files into the output. A cancel or failure after the start removes the output,
// which may be half written; if ffmpeg can't be started, the output path is left alone.
Result<void, ExportError> run_mux_pass(const VideoExportOptions& o, const VideoPaths& paths,
                                       const std::atomic<bool>* cancel) {
  ChildSpec spec{o.ffmpeg, mux_pass_args(paths.video, paths.audio, paths.output), ChildStream::Null, ChildStream::Pipe};
  auto child = spawn_child(spec);
  if (!child.ok()) return yvex::err(no_ffmpeg_error(o, child.error()));
  ChildProcess mux = std::move(child).value();
  // Errors are drained before waiting, because a child blocked on a full error pipe would never
  // exit. No text at all is taken as a cancel.
  const auto text = read_tail(mux.error_fd, kErrorTailBytes, {}, cancel);
  if (!text) {
    kill_child(mux);
    (void)wait_child(mux);
    remove_quietly(paths.output);
    return yvex::err(ExportError::cancelled());
  }
  // The end of the error stream doesn't prove that the process has exited, and its exit status is
  // still needed.
  auto exit = wait_or_cancel(mux, cancel);
  if (!exit.ok()) {
    remove_quietly(paths.output);
    return yvex::err(exit.error());
  }
  if (!exit.value().success()) {
    remove_quietly(paths.output);
    return yvex::err(worker_fail(fmt::format("ffmpeg mux failed ({}):\n{}", exit_status_text(exit.value()),
                                      last_lines(utf8_lossy(*text), kErrorLines))));
  }
  return {};
}

Result<void, ExportError> finish_video_file(FfmpegPipe& pipe, const VideoExportOptions& o,
                                                     const VideoPaths& paths, const std::atomic<bool>* cancel) {
  // End of input is what tells ffmpeg that the last frame has come; waiting with the pipe still
  // open would never end.
  close_child_input(pipe.process);
  auto exit = wait_or_cancel(pipe.process, cancel);
  if (!exit.ok()) {
    if (exit.error().kind == ExportError::Kind::Cancelled) abandon_video_pass(pipe, paths);
    return yvex::err(exit.error());
  }
  const std::string text = join_reader(pipe);
  // The WAV must be complete before the mux run reads it.
  if (auto f = pipe.wav->finalize(); !f.ok()) return yvex::err(ExportError::message(f.error()));
  pipe.wav.reset();
  if (!exit.value().success()) {
    remove_quietly(paths.video);
    remove_quietly(paths.audio);
    return yvex::err(worker_fail(fmt::format("ffmpeg failed ({}):\n{}", exit_status_text(exit.value()), last_lines(text, kErrorLines))));
  }
  auto mux = run_mux_pass(o, paths, cancel);
  // The side files go whether or not the mux succeeded; its result is passed on unchanged.
  remove_quietly(paths.video);
  remove_quietly(paths.audio);
  return mux;
}

Result<ExportSummary, ExportError> export_to_video_file(const VideoExportRun& run, const std::filesystem::path& game,
                                                        std::uint32_t width, std::uint32_t height,
                                                        ExportProgress& progress) {
  const auto& o = run.options;
  const auto& out = o.output.path;
  const std::string ext = output_extension(out);
  if (!ascii_iequal(ext, "mp4") && !ascii_iequal(ext, "mkv")) {
    return yvex::err(worker_fail(fmt::format("{}: the video file must end in .mp4 or .mkv", out.string())));
  }
  // Tested before any folder or side file is made, so a missing ffmpeg leaves nothing on disk.
  if (!probe_ffmpeg(o.ffmpeg)) return yvex::err(ExportError{ExportError::Kind::NoFfmpeg, {}, o.ffmpeg});
  if (const auto parent = out.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return yvex::err(os_failure(ec, parent));
  }
  const VideoPaths paths{out, side_file_path(out, ".video.mkv"), side_file_path(out, ".audio.wav")};
  YVEX_TRY(FfmpegPipe pipe, start_video_pass(o, width, height, paths));
  FrameSink sink{std::move(pipe)};
  // The pipe now lives inside the sink, so finishing and abandoning must go through this reference
  // and not the moved-from local.
  auto& p = std::get<FfmpegPipe>(sink);
  auto done = export_frames(run.config, o, game, width, height, sink, run.cancel, progress, run.seams);
  if (!done.ok()) {
    abandon_video_pass(p, paths);
    return yvex::err(done.error());
  }
  YVEX_CHECK(finish_video_file(p, o, paths, run.cancel.get()));
  return done.value();
}

Result<ExportSummary, ExportError> export_to_png_folder(const VideoExportRun& run, const std::filesystem::path& game,
                                                        std::uint32_t width, std::uint32_t height,
                                                        ExportProgress& progress) {
  const auto& folder = run.options.output.path;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return yvex::err(os_failure(ec, folder));
  auto wav = yvex_audio::WavFileWriter::create(folder / "audio.wav", run.options.audio_rate, false);
  if (!wav.ok()) return yvex::err(ExportError::message(wav.error()));
  FrameSink sink{PngSequence{folder, std::move(wav).value()}};
  auto& png = std::get<PngSequence>(sink);
  auto done = export_frames(run.config, run.options, game, width, height, sink, run.cancel, progress, run.seams);
  // Finalized even when the frames failed or were cancelled, so the sound written so far is closed
  // properly. The frame error is then reported ahead of a WAV error, and images already written
  // stay.
  auto finished = png.wav->finalize();
  if (!done.ok()) return yvex::err(done.error());
  if (!finished.ok()) return yvex::err(ExportError::message(finished.error()));
  return done.value();
}

}  // namespace

// True only if the program starts, exits within the given time and reports success. One that hangs
// is killed and reaped, so no child outlives the call.
bool probe_ffmpeg(const std::string& program, std::chrono::milliseconds wait) {
  auto child = spawn_child({program, {"-version"}, ChildStream::Null, ChildStream::Null});
  if (!child.ok()) return false;
  auto& c = child.value();
  const auto exit = wait_child_for(c, wait);
  if (!exit.ok() || !exit.value()) {
    kill_child(c);
    (void)wait_child(c);
    return false;
  }
  return exit.value()->success();
}

// For "out/clip.mp4" and ".video.mkv" this gives "out/.clip.mp4.video.mkv". Keeping the full file
// name separates the side files of clip.mp4 from those of clip.mkv.
std::filesystem::path side_file_path(const std::filesystem::path& output, std::string_view suffix) {
  return output.parent_path() / ("." + output.filename().string() + std::string(suffix));
}

// The system's error code is dropped: every failure to start is reported as missing ffmpeg, with
// the program that was tried.
ExportError no_ffmpeg_error(const VideoExportOptions& options, const std::error_code&) {
  return ExportError{ExportError::Kind::NoFfmpeg, {}, options.ffmpeg};
}

std::string output_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".mp4" gives an empty string, while
  // "a.b.mkv" gives "mkv".
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// ffmpeg would take "-a.mp4" for an option and the part before a colon for a protocol; the "file:"
// prefix makes both plain paths.
std::string ffmpeg_path_arg(const std::filesystem::path& path) {
  const std::string p = path.string();
  if (p.starts_with('-') || p.find(':') != std::string::npos) return "file:" + p;
  return p;
}

// Raw video has no header, so format, size and rate stand before "-i" to describe the input, with
// "-" for standard input. Options after it shape the output: the filter converts the colours to
// bt709 in tv range, and the colour tags must say the same or players would show wrong colours.
std::vector<std::string> video_pass_args(const VideoExportOptions& o, std::uint32_t width, std::uint32_t height,
                                         const std::filesystem::path& video) {
  return {"-hide_banner", "-loglevel", "error", "-y",
          "-f", "rawvideo",
          "-pix_fmt", "rgb24",
          "-s", fmt::format("{}x{}", width, height),
          "-r", "60",
          "-i", "-",
          "-c:v", "libx264",
          "-preset", o.preset,
          "-crf", fmt::format("{}", o.crf),
          "-pix_fmt", "yuv420p",
          "-vf", "scale=out_color_matrix=bt709:out_range=tv",
          "-colorspace", "bt709",
          "-color_primaries", "bt709",
          "-color_trc", "bt709",
          "-color_range", "tv",
          ffmpeg_path_arg(video)};
}

// The maps depend on input order: 0 is the video file, 1 the WAV. Video is copied without another
// encode; only the sound is encoded.
std::vector<std::string> mux_pass_args(const std::filesystem::path& video, const std::filesystem::path& audio,
                                       const std::filesystem::path& output) {
  std::vector<std::string> a{"-hide_banner", "-loglevel", "error", "-y",
                             "-i", ffmpeg_path_arg(video),
                             "-i", ffmpeg_path_arg(audio),
                             "-map", "0:v",
                             "-map", "1:a",
                             "-c:v", "copy",
                             "-c:a", "aac",
                             "-b:a", "192k"};
  // Moves the mp4 index to the front, so playback can start before the whole file has been loaded.
  if (ascii_iequal(output_extension(output), "mp4")) {
    a.push_back("-movflags");
    a.push_back("+faststart");
  }
  a.push_back(ffmpeg_path_arg(output));
  return a;
}

Result<ExportSummary, ExportError> video_export_result(const VideoExportRun& run) {
  const auto& o = run.options;
  // These checks run before anything touches the disk. The allowed scales give 640x480, 1280x960
  // and 1920x1440.
  if (o.scale < 1 || o.scale > 3) return yvex::err(worker_fail("scale must be 1, 2 or 3"));
  if (o.audio_rate < 8000 || o.audio_rate > 192000) return yvex::err(worker_fail("audio rate 8000–192000 Hz"));
  if (!run.config.game_dir) return yvex::err(worker_fail("no game folder set"));
  const std::uint32_t width = 640 * o.scale, height = 480 * o.scale;
  ExportProgress progress{run.job, std::chrono::steady_clock::now(), run.repaint};
  if (o.output.kind == VideoOutput::Kind::PngWav) return export_to_png_folder(run, *run.config.game_dir, width, height, progress);
  return export_to_video_file(run, *run.config.game_dir, width, height, progress);
}

void run_video_export(VideoExportRun run) {
  auto result = video_export_result(run);
  if (run.job) {
    std::lock_guard lock(run.job->mutex);
    if (result.ok()) {
      run.job->result = result.value();
    } else if (result.error().kind == ExportError::Kind::Cancelled) {
      // An empty string stands for a cancel, which sets it apart from a failure's message and a
      // success's summary.
      run.job->result = std::string();
    } else {
      run.job->result = fmt::format("{:#}", result.error());
    }
  }
  // Called after the lock is released, so a callback that takes the job's mutex does not deadlock.
  // Without a job the result is dropped.
  if (run.repaint) run.repaint();
}

ExitStoppedWorkers& video_export_workers() {
  static ExitStoppedWorkers& group = new_exit_stopped_group();
  return group;
}

std::thread start_video_export(const PortConfig& config, const VideoExportOptions& options,
                               std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<VideoExportJob> job,
                               RepaintRequest repaint, ExportSeams seams) {
  // Counted in before the thread runs, so an exit that comes at once waits for it too; the
  // exit raises its cancel flag and waits until it has removed its files and stored its end.
  auto counted = std::make_unique<ExitStoppedWorkers::Scope>(video_export_workers(), cancel);
  // The flag is moved here only after the scope above has received its own copy; swapping the two
  // would hand the scope a null pointer.
  VideoExportRun run{config, options, std::move(cancel), std::move(job), std::move(repaint), std::move(seams)};
  try {
    return std::thread([counted = std::move(counted), run = std::move(run)]() mutable {
      run_video_export(std::move(run));
      counted.reset();
    });
  } catch (const std::system_error&) {
    fatal("video export thread");
  }
}

}  // namespace yvex
