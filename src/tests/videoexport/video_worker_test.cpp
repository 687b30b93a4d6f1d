/*
 * Runs video exports and checks what they leave behind: the returned or stored result, the
 * progress counts, the names in the output folder and the streams of the finished file. A test
 * builds a run from the fixture's config and options, then calls run_video_export in its own
 * thread, or start_video_export where it must act while the worker runs. Shell scripts take
 * ffmpeg's place where a failure has to come at a set point. The job is shared with the worker, so
 * it is read under its mutex until the worker has ended.
 */
#include "yvex_app/videoexport/video_worker.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <yvex_audio/wav.hpp>
#include <yvex/file.hpp>

#include "export_fixture.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/child_process.hpp"

namespace yvex {
namespace {

namespace fx = yvex_export_fixture;

// The folder must exist, since directory_iterator throws otherwise. Its order is unspecified,
// hence the sort. Names with a leading dot are listed too, so comparing the whole list also
// catches side files that were left over.
std::vector<std::string> worker_folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes one string of either outcome, so a run that succeeds against expectation shows up as <ok>
// in the failed comparison.
std::string worker_result_text(const VideoExportRun& run) {
  auto r = video_export_result(run);
  return r.ok() ? "<ok>" : fmt::format("{:#}", r.error());
}

TEST(VideoWorker, OptionChecksComeInOrder) {
  PortConfig config = new_config();
  apply_defaults(config);
  // Without a game folder the check after the options has something to report. An accepted option
  // value therefore shows as the message moving on to the next check.
  config.game_dir.reset();
  VideoExportOptions o;
  o.scale = 4;
  o.audio_rate = 1;
  // The audio rate of 1 is wrong as well, so this message proves that the scale is looked at
  // first.
  EXPECT_EQ(worker_result_text(fx::export_run(config, o)), "scale must be 1, 2 or 3");
  o.scale = 3;
  EXPECT_EQ(worker_result_text(fx::export_run(config, o)), "audio rate 8000–192000 Hz");
  o.audio_rate = 192001;
  EXPECT_EQ(worker_result_text(fx::export_run(config, o)), "audio rate 8000–192000 Hz");
  o.audio_rate = 192000;
  // Both ends of the range belong to it: 192000 here and 8000 below get as far as the missing
  // folder, while 192001 did not.
  EXPECT_EQ(worker_result_text(fx::export_run(config, o)), "no game folder set");
  o.audio_rate = 8000;
  EXPECT_EQ(worker_result_text(fx::export_run(config, o)), "no game folder set");
}

TEST(VideoWorker, OutputNamesAndArguments) {
  struct Case {
    const char* path;
    const char* ext;
  };
  // The letter case of an extension is kept. A name that is only ".mp4" has no extension, as in
  // std::filesystem, where a leading dot starts the stem.
  for (const Case c : {Case{"clip.MP4", "MP4"}, Case{"a/clip.mkv", "mkv"}, Case{".mp4", ""}, Case{"clip.mov", "mov"},
                       Case{"clip", ""}}) {
    EXPECT_EQ(output_extension(c.path), c.ext) << c.path;
  }
  // Side files lie beside the output and keep its whole name, extension included, so exports to
  // run.mp4 and run.mkv in one folder do not share them.
  EXPECT_EQ(side_file_path("clips/run.mp4", ".video.mkv"), std::filesystem::path("clips/.run.mp4.video.mkv"));
  EXPECT_EQ(side_file_path("run.mp4", ".audio.wav"), std::filesystem::path(".run.mp4.audio.wav"));

  // The flag has ffmpeg move an MP4's index to the front of the file. It must be given for the
  // extension in any letter case and be left out for mkv.
  auto has_faststart = [](const std::filesystem::path& out) {
    const auto a = mux_pass_args("v", "a", out);
    return std::find(a.begin(), a.end(), "+faststart") != a.end();
  };
  EXPECT_TRUE(has_faststart("clip.MP4"));
  EXPECT_FALSE(has_faststart("clip.mkv"));
  // The mux pass copies the finished video stream and encodes only the sound, so the frames are
  // not compressed a second time.
  EXPECT_EQ(mux_pass_args("V", "A", "o.mkv"),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-i", "V", "-i", "A", "-map", "0:v",
                                      "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "o.mkv"}));
  EXPECT_EQ(ffmpeg_path_arg("clips/run.mp4"), "clips/run.mp4");
  // ffmpeg would take a leading dash for an option and "rtmp:" for a protocol. With "file:" in
  // front both are plain file names, and a path with neither problem passes unchanged.
  EXPECT_EQ(ffmpeg_path_arg("-y.mp4"), "file:-y.mp4");
  EXPECT_EQ(ffmpeg_path_arg("rtmp://host/run.mp4"), "file:rtmp://host/run.mp4");
  // The output must be the last argument. The two inputs start with a folder, so only the bare
  // output name has a dash in front.
  EXPECT_EQ(mux_pass_args("a/.-i.mp4.video.mkv", "a/.-i.mp4.audio.wav", "-i.mp4").back(), "file:-i.mp4");
  VideoExportOptions o;
  o.crf = 23;
  // Raw frames on standard input carry no header, so their pixel format, size and rate have to
  // stand before "-i". The scale filter converts to BT.709 in the limited range, and the colour
  // flags after it label the stream the same way. One without the other would make players show
  // wrong colours.
  EXPECT_EQ(video_pass_args(o, 1280, 960, "V"),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                      "-s", "1280x960", "-r", "60", "-i", "-", "-c:v", "libx264", "-preset", "fast",
                                      "-crf", "23", "-pix_fmt", "yuv420p", "-vf",
                                      "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709",
                                      "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "V"}));
}

TEST(VideoWorker, BadExtensionsAndAMissingProgramStopBeforeAnyFolderIsMade) {
  yvex_testkit::TempDir dir("worker-missing");
  PortConfig config = new_config();
  apply_defaults(config);
  config.game_dir = dir.path();
  VideoExportOptions o;
  // The bare ".mp4" counts as having no extension, so it is refused with the same message as
  // "clip.mov".
  for (const char* name : {".mp4", "clip.mov"}) {
    o.output = {VideoOutput::Kind::VideoFile, dir.path() / "made" / name};
    EXPECT_EQ(worker_result_text(fx::export_run(config, o)),
              (dir.path() / "made" / name).string() + ": the video file must end in .mp4 or .mkv");
  }
  // The upper-case extension is accepted, which lets this run get as far as looking for the
  // program.
  o.output = {VideoOutput::Kind::VideoFile, dir.path() / "made" / "clip.MP4"};
  o.ffmpeg = (dir.path() / "no-such-ffmpeg").string();
  auto r = video_export_result(fx::export_run(config, o));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ExportError::Kind::NoFfmpeg);
  EXPECT_EQ(r.error().debug_text(), "NoFfmpeg(" + o.ffmpeg + ")");
  EXPECT_EQ(r.error().display(), "ffmpeg not found (" + o.ffmpeg +
                                     "): install ffmpeg or write a PNG sequence + WAV instead (--png-wav DIR)");
  // Covers all three runs above: none of them may create the output's parent folder before its
  // checks have passed.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made"));
}

TEST(VideoWorker, ProbeCountsOnlyAProgramThatAnswersInTime) {
  yvex_testkit::TempDir dir("worker-probe");
  // The tests that use the real program also need an ffmpeg that can be found by its bare name.
  EXPECT_TRUE(probe_ffmpeg("ffmpeg"));
  EXPECT_FALSE(probe_ffmpeg((dir.path() / "none").string()));
  // A program that starts but exits with a code other than 0 counts as missing.
  EXPECT_FALSE(probe_ffmpeg(fx::export_script(dir.path(), "fails", "exit 3\n").string()));
  // exec puts sleep in the shell's place, so the process that the probe started is the sleeping
  // one and no child of a shell is left behind.
  const auto hangs = fx::export_script(dir.path(), "hangs", "exec sleep 30\n");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(probe_ffmpeg(hangs.string(), std::chrono::milliseconds(200)));
  // Five seconds is generous beside the limit of 200 ms on a slow machine, yet far below the 30
  // seconds that waiting for the script would take.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(VideoWorker, SideFileNamesThatExistAreNotFollowed) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-links");
  const auto target = dir.path() / "victim.txt";
  std::ofstream(target) << "keep";
  const auto out = dir.path() / "run.mp4";
  // The audio side file's name is taken by a link to another file. An export that opened the name
  // through the link would overwrite "keep".
  std::filesystem::create_symlink(target, side_file_path(out, ".audio.wav"));
  auto run = fx::export_run(fx::export_config(game), fx::export_options(game, VideoOutput::Kind::VideoFile, out, 2));
  const std::string text = worker_result_text(run);
  // The export must fail and name the path that was in its way.
  EXPECT_NE(text.find(".run.mp4.audio.wav"), std::string::npos) << text;
  EXPECT_EQ(fx::export_command_output("cat '" + target.string() + "'"), "keep");
  EXPECT_FALSE(std::filesystem::exists(side_file_path(out, ".video.mkv")));
  // The link is not the export's own file, so it stays, while the video side file that the export
  // may have made is gone.
  EXPECT_TRUE(std::filesystem::is_symlink(side_file_path(out, ".audio.wav")));
}

// Side files that an earlier export left (a crash, or the two failures that keep them) are
// regular files of ours: the next export to that name replaces them.
TEST(VideoWorker, StaleSideFilesOfOursDoNotBlockTheNextExport) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-stale");
  const auto out = dir.path() / "run.mp4";
  std::ofstream(side_file_path(out, ".video.mkv")) << "half a video";
  std::ofstream(side_file_path(out, ".audio.wav")) << "half a track";
  auto run = fx::export_run(fx::export_config(game), fx::export_options(game, VideoOutput::Kind::VideoFile, out, 2));
  run_video_export(run);
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(*run.job->result)) << fx::export_job_text(*run.job);
  // A finished export also removes its side files, so the stale ones are gone and not merely
  // passed over.
  EXPECT_EQ(worker_folder_names(dir.path()), (std::vector<std::string>{"run.mp4"}));
  // Two decoded frames, as many as were asked for, show that the video was written anew and not
  // muxed from the stale text.
  EXPECT_EQ(fx::export_probe(out, "v:0", "nb_read_frames"), "nb_read_frames=2\n");
}

// The output's folder removed while the export runs: the export fails with a message, nothing is
// made anew, and the worker ends.
TEST(VideoWorker, AnOutputFolderRemovedMidExportFailsCleanly) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-gone");
  const auto folder = dir.path() / "clips";
  // 200 frames are many more than the 20 waited for below, so the folder goes while frames are
  // still to come.
  auto run = fx::export_run(fx::export_config(game),
                            fx::export_options(game, VideoOutput::Kind::VideoFile, folder / "run.mp4", 200));
  std::thread worker = start_video_export(run.config, run.options, run.cancel, run.job, {});
  // Once ffmpeg has taken some frames (and made its side file).
  const auto running = [&] {
    // The worker writes both fields while this loop reads them. A stored result ends the wait too,
    // so an export that fails early does not cost the whole two minutes.
    std::lock_guard lock(run.job->mutex);
    return run.job->progress_done < 20 && !run.job->result;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::filesystem::remove_all(folder);
  worker.join();
  // After the join no other thread touches the job, so it is read without the lock from here on.
  ASSERT_TRUE(run.job->result);
  const std::string text = fx::export_job_text(*run.job);
  // "<summary>" stands for success and an empty text for a cancel. Ruling out both leaves a
  // failure with a message.
  EXPECT_NE(text, "<summary>");
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(std::filesystem::exists(folder)) << text;
}

// ---- stand-ins for faults the real program does not show on request ----

struct WorkerStandIn {
  yvex_testkit::TempDir dir{"worker-standin"};
  // Must stay below dir: members are initialised in the order of their declaration, and this one
  // is built from dir.
  std::filesystem::path out = dir.path() / "clips" / "run.mp4";
  // `video` runs for the video pass, `mux` for the mux pass; "-version" always answers 0.
  std::string program(const std::string& video, const std::string& mux) {
    // The case statement looks at all the arguments as one string. Only the video pass has
    // "rawvideo" among them, so what is neither that nor the version question is the mux pass. The
    // answer to "-version" lets the export get past its probe.
    return fx::export_script(dir.path(), "ffmpeg-standin",
                             "case \"$*\" in\n"
                             "  -version) exit 0 ;;\n"
                             "  *rawvideo*) " + video + " ;;\n"
                             "  *) " + mux + " ;;\n"
                             "esac\n")
        .string();
  }
  // Throws when the clips folder is missing. An empty list therefore also says that the export
  // made the folder and left it in place.
  std::vector<std::string> left() { return worker_folder_names(out.parent_path()); }
};

TEST(VideoWorker, AnFfmpegThatStopsReadingEndsTheExportWithItsPipeError) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  WorkerStandIn s;
  auto o = fx::export_options(game, VideoOutput::Kind::VideoFile, s.out, 4);
  // 921600 bytes are one frame of 640 × 480 × 3. The script takes the first of the four frames and
  // exits, so a later write meets a closed pipe.
  o.ffmpeg = s.program("head -c 921600 >/dev/null; echo stopped >&2; exit 1", "exit 0");
  auto run = fx::export_run(fx::export_config(game), o);
  run_video_export(run);
  // The write error is what gets reported, not the "stopped" that the script wrote to its error
  // stream.
  EXPECT_EQ(fx::export_job_text(*run.job), "ffmpeg stopped taking frames: Broken pipe");
  EXPECT_TRUE(s.left().empty());
}

TEST(VideoWorker, CancelEndsAnExportIntoAnFfmpegThatNeverReads) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  WorkerStandIn s;
  auto o = fx::export_options(game, VideoOutput::Kind::VideoFile, s.out, 200);
  // Nothing reads the pipe, and a frame of 921600 bytes is far larger than a pipe's usual buffer
  // of 64 KiB, so the worker gets stuck in a write. The cancel has to reach it there.
  o.ffmpeg = s.program("exec sleep 30", "exit 0");
  auto run = fx::export_run(fx::export_config(game), o);
  std::thread worker = start_video_export(run.config, run.options, run.cancel, run.job, {});
  // Gives the worker time to set up the game and fill the pipe before the cancel comes.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.cancel->store(true);
  const auto t0 = std::chrono::steady_clock::now();
  worker.join();
  // The time is taken from the cancel on. Waiting for the script to end by itself would take most
  // of its 30 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(fx::export_job_text(*run.job), "");
  EXPECT_TRUE(s.left().empty());
}

TEST(VideoWorker, AMuxFailureRemovesTheOutputAndShowsTheLastSixLines) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  WorkerStandIn s;
  auto o = fx::export_options(game, VideoOutput::Kind::VideoFile, s.out, 2);
  // The video pass reads all its input and succeeds, so the failure belongs to the mux pass alone.
  // That one writes eight lines, of which 3 to 8 may be shown. Its empty loop leaves the last
  // argument, the output path, in the variable, and a partial file is written there for the export
  // to remove.
  o.ffmpeg = s.program("cat >/dev/null; exit 0",
                       "for i in 1 2 3 4 5 6 7 8; do echo \"mux line $i\" >&2; done; "
                       "for last; do :; done; echo partial > \"$last\"; exit 2");
  auto run = fx::export_run(fx::export_config(game), o);
  run_video_export(run);
  EXPECT_EQ(fx::export_job_text(*run.job),
            "ffmpeg mux failed (exit code: 2):\nmux line 3\nmux line 4\nmux line 5\nmux line 6\nmux line 7\nmux line 8");
  EXPECT_TRUE(s.left().empty());
}

TEST(VideoWorker, AVideoPassThatFailsAtTheEndShowsItsErrorLines) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  WorkerStandIn s;
  auto o = fx::export_options(game, VideoOutput::Kind::VideoFile, s.out, 2);
  // All frames are read before the failure, so no write breaks and the exit code decides. The
  // doubled backslashes leave the escapes for the shell's printf to turn into bytes.
  o.ffmpeg = s.program("cat >/dev/null; printf 'bad\\377 byte\\r\\nencoder gave up\\n' >&2; exit 1", "exit 0");
  auto run = fx::export_run(fx::export_config(game), o);
  run_video_export(run);
  // Byte 377 octal is never valid in UTF-8 and comes out as U+FFFD, the three bytes EF BF BD. The
  // carriage return before the line break is dropped.
  EXPECT_EQ(fx::export_job_text(*run.job), "ffmpeg failed (exit code: 1):\nbad\xEF\xBF\xBD byte\nencoder gave up");
  EXPECT_TRUE(s.left().empty());
}

// ---- the real program ----

TEST(VideoWorker, Mp4OfTheReplayHoldsItsFramesAndAudio) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-mp4");
  const auto out = dir.path() / "clips" / "run.mp4";
  // The frames that the replay really plays. The total shown as progress is only an estimate from
  // the records, so the two are checked against different numbers.
  const std::uint64_t kFrames = game.played_frames;
  ASSERT_GT(kFrames, 0u);
  int repaints = 0;
  auto run = fx::export_run(fx::export_config(game), fx::export_whole_options(game, VideoOutput::Kind::VideoFile, out));
  run.repaint = [&] { ++repaints; };
  run_video_export(run);
  ASSERT_TRUE(run.job->result);
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(*run.job->result)) << fx::export_job_text(*run.job);
  const auto& s = std::get<ExportSummary>(*run.job->result);
  EXPECT_EQ(s.frames, kFrames);
  // One frame has 44100 / 60 = 735 samples per channel, so 60 frames make 44100.
  EXPECT_EQ(s.audio_frames, kFrames * 44100 / 60);
  EXPECT_EQ(run.job->progress_done, kFrames);
  EXPECT_EQ(run.job->progress_total, fx::export_recorded_frames(game));  // the stage records' estimate
  EXPECT_GE(repaints, 1);
  EXPECT_EQ(worker_folder_names(out.parent_path()), (std::vector<std::string>{"run.mp4"}));
  EXPECT_EQ(fx::export_probe(out, "v:0", "codec_name,width,height,r_frame_rate,nb_read_frames"),
            fmt::format("codec_name=h264\nwidth=640\nheight=480\nr_frame_rate=60/1\nnb_read_frames={}\n", kFrames));
  const std::string audio = fx::export_probe(out, "a:0", "codec_name,channels");
  EXPECT_EQ(audio, "codec_name=aac\nchannels=2\n");
  // N / 60 seconds, within one AAC frame (1024 samples).
  EXPECT_NEAR(fx::export_audio_seconds(out.string()), kFrames / 60.0, 1024.0 / 44100 + 1e-6);
}

TEST(VideoWorker, ScaleTwoFeedsFramesOf1280By960) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-scale2");
  // A name that ffmpeg would read as a protocol without its "file:".
  const auto out = dir.path() / "run:x2.mp4";
  // The opening seconds: the whole replay's frames are the 640×480 test's.
  constexpr std::uint64_t kFrames = 30;
  auto o = fx::export_options(game, VideoOutput::Kind::VideoFile, out, kFrames);
  o.scale = 2;
  auto run = fx::export_run(fx::export_config(game), o);
  run_video_export(run);
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(*run.job->result)) << fx::export_job_text(*run.job);
  EXPECT_EQ(fx::export_probe("file:" + out.string(), "v:0", "width,height,nb_read_frames"),
            fmt::format("width=1280\nheight=960\nnb_read_frames={}\n", kFrames));
  EXPECT_NEAR(fx::export_audio_seconds("file:" + out.string()), kFrames / 60.0, 1024.0 / 44100 + 1e-6);
  EXPECT_EQ(worker_folder_names(dir.path()), (std::vector<std::string>{"run:x2.mp4"}));
}

TEST(VideoWorker, PngSequenceAndWavOfTheReplay) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-png");
  const auto folder = dir.path() / "frames" / "run";
  // A range from the middle: the files are named by the frame index, the WAV holds the range's
  // share of the sound.
  constexpr std::uint64_t kFirst = 200, kFrames = 20;
  // The last argument is the index at which the export ends and not a length: 220 with a first
  // frame of 200 gives the frames 200 to 219.
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, folder, kFirst + kFrames);
  o.first_frame = kFirst;
  auto run = fx::export_run(fx::export_config(game), o);
  run_video_export(run);
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(*run.job->result)) << fx::export_job_text(*run.job);
  std::vector<std::string> expected;
  for (std::uint64_t i = kFirst; i < kFirst + kFrames; ++i) expected.push_back(png_frame_name(i));
  // The listing is sorted, so this order also needs the frame names to sort before "audio.wav".
  expected.push_back("audio.wav");
  EXPECT_EQ(worker_folder_names(folder), expected);
  auto wav_bytes = read_file_bytes(folder / "audio.wav");
  ASSERT_TRUE(wav_bytes.ok());
  auto wav = yvex_audio::open_wav(wav_bytes.value());
  ASSERT_TRUE(wav.ok());
  EXPECT_EQ(wav.value().info, (yvex_audio::WavInfo{yvex_audio::WavSampleFormat::Int, 2, 44100, 16}));
  // 20 frames of 735 samples, each with two channels of 2 bytes, are 58800 bytes.
  EXPECT_EQ(wav.value().data.size(), kFrames * 735 * 4);
  EXPECT_EQ(wav.value().missing, 0u);
}

TEST(VideoWorker, CancelMidExportLeavesNoSideFile) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-cancel");
  const auto out = dir.path() / "run.mp4";
  auto run = fx::export_run(fx::export_config(game), fx::export_options(game, VideoOutput::Kind::VideoFile, out, 200));
  // The first repaint request comes with the first frames: cancel then.
  run.repaint = [cancel = run.cancel] { cancel->store(true); };
  run_video_export(run);
  EXPECT_EQ(fx::export_job_text(*run.job), "");
  EXPECT_GE(run.job->progress_done, 1u);
  // The cancel must take effect between frames: at least one is done, but not all 200.
  EXPECT_LT(run.job->progress_done, 200u);
  EXPECT_TRUE(worker_folder_names(dir.path()).empty());
}

// The child's part of the test below: the program exports the notes' replay of their game
// folder into their output file and exits while the export still sets its game up. Exit 7:
// the side files were there before the exit, and the export's end was a cancel.
[[noreturn]] void exit_while_booting(const std::vector<std::string>& notes) {
  // The exit codes tell the cases apart: 2 for wrong notes, 8 for a failed check and 7 for
  // success.
  if (notes.size() != 3) std::exit(2);
  yvex_testkit::skip_leak_check_at_exit();
  fx::ExportGame game;
  game.folder = notes[0];
  game.replay = notes[1];
  const std::filesystem::path out = notes[2];
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto job = std::make_shared<VideoExportJob>();
  std::atomic<bool> booting{false};
  ExportSeams seams;
  // The game's set-up is under way, ffmpeg's video pass and the side files already there, and
  // lasts until the cancel comes.
  seams.headless_renderer = [&]() -> Result<std::unique_ptr<yvex_render::Gfx>, Error> {
    booting.store(true);
    booting.notify_all();
    while (!cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The set-up ends in an error after the cancel. The job must still count as cancelled and not
    // as failed with "no device".
    return yvex::err(Error("no device"));
  };
  yvex_testkit::child_step("starting the export");
  // The thread is detached, so nothing here can join it. Waiting for it is left to
  // stop_workers_before_exit.
  start_video_export(fx::export_config(game), fx::export_options(game, VideoOutput::Kind::VideoFile, out, 10), cancel, job,
                     {}, seams)
      .detach();
  yvex_testkit::child_step("waiting for the game's set-up");
  // Blocks until the flag is no longer false, and returns at once if the worker has already set
  // it.
  booting.wait(false);
  // Has to be looked at before the workers are stopped, because the cancelled export removes both
  // files.
  const bool side_files =
      std::filesystem::exists(side_file_path(out, ".video.mkv")) && std::filesystem::exists(side_file_path(out, ".audio.wav"));
  yvex_testkit::child_step("stopping the workers before the exit");
  stop_workers_before_exit();  // the program's exit
  std::lock_guard lock(job->mutex);
  const bool cancelled = fx::export_job_text(*job).empty();
  yvex_testkit::child_step("exiting");
  std::exit(side_files && cancelled ? 7 : 8);
}

// The program's exit stops an export that is still setting its game up: it raises the export's
// cancel flag and waits for the worker, which removes its side files and stores its end before
// the process is gone.
TEST(VideoWorker, TheProgramsExitStopsAnExportStillBootingItsGame) {
  // The child process runs this same test and finds its notes. The check comes first so that the
  // child goes straight to its own part, from which it does not return.
  if (const auto notes = yvex_testkit::child_notes()) exit_while_booting(*notes);
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("worker-exit");
  const auto out = dir.path() / "run.mp4";
  const auto end = yvex_testkit::run_this_test_in_child({game.folder.string(), game.replay.string(), out.string()});
  EXPECT_TRUE(yvex_testkit::child_exited_with(end, 7));
  // The child is gone by now, so nothing can still be cleaning up: what is in the folder stays
  // there.
  EXPECT_TRUE(worker_folder_names(dir.path()).empty());
}

}  // namespace
}  // namespace yvex
