#include "yvex_app/videoexport/replay_export.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <thread>

#include <yvex/file.hpp>

#include <yvex_formats/replay.hpp>
#include <yvex_render/gfx.hpp>

#include "export_fixture.hpp"
#include "yvex_app/videoexport/child_process.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_app/input/port_hud.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_testkit/replay_writer.hpp"

namespace yvex {
namespace {

namespace fx = yvex_export_fixture;

TEST(ReplayExport, AudioFramesOfAStepAddUpToTheRate) {
  EXPECT_EQ(audio_frames_of_step(0, 44100), 735u);
  EXPECT_EQ(audio_frames_of_step(59, 48000), 800u);
  std::uint64_t sum = 0;
  for (std::uint64_t n = 0; n < 60; ++n) {
    const auto k = audio_frames_of_step(n, 44056);
    EXPECT_TRUE(k == 734 || k == 735) << n;
    sum += k;
  }
  EXPECT_EQ(sum, 44056u);
  // Over a long run the sum stays floor(N × rate / 60).
  sum = 0;
  for (std::uint64_t n = 0; n < 1001; ++n) sum += audio_frames_of_step(n, 44100);
  EXPECT_EQ(sum, 1001u * 44100 / 60);
}

yvex_formats::ReplayRecord record_with_stages(std::initializer_list<std::pair<std::size_t, std::size_t>> stages) {
  yvex_formats::ReplayRecord r;
  r.info = yvex_testkit::replay_info();
  for (auto [index, frames] : stages) {
    yvex_formats::ReplayStageSlot slot;
    slot.keys.assign(frames, 0);
    r.stages[index] = std::move(slot);
  }
  return r;
}

TEST(ReplayExport, FramesInRangeFromTheStageRecords) {
  const auto record = record_with_stages({{0, 300}, {1, 200}});
  VideoExportOptions o;
  EXPECT_EQ(frames_in_range(record, o).value(), 500u);
  o.stage = 1;
  EXPECT_EQ(frames_in_range(record, o).value(), 200u);
  o.last_frame = 0;
  EXPECT_EQ(frames_in_range(record, o).value(), 1u);
  o.last_frame = 149;
  o.first_frame = 100;
  EXPECT_EQ(frames_in_range(record, o).value(), 50u);
  o.first_frame = 400;
  EXPECT_EQ(frames_in_range(record, o).value(), 0u);
  o = {};
  o.stage = 2;
  ASSERT_FALSE(frames_in_range(record, o).ok());
  EXPECT_EQ(frames_in_range(record, o).error().display(), "the replay has no stage record 3 (it has 1, 2)");
  o.stage = 9;
  EXPECT_EQ(frames_in_range(record_with_stages({}), o).error().display(), "the replay has no stage record 10 (it has )");
}

TEST(ReplayExport, ReplayFilesPastSixteenMebibytesAreRefused) {
  yvex_testkit::TempDir dir("export-size");
  const auto exact = dir.path() / "exact.rpy";
  const auto over = dir.path() / "over.rpy";
  std::ofstream(exact).put('x');
  std::ofstream(over).put('x');
  std::filesystem::resize_file(exact, kExportReplayLimit);
  std::filesystem::resize_file(over, kExportReplayLimit + 1);
  EXPECT_EQ(read_export_replay(exact).value().size(), kExportReplayLimit);
  EXPECT_EQ(read_export_replay(over).error().display(), over.string() + ": too large");
  const auto missing = read_export_replay(dir.path() / "none.rpy");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), (dir.path() / "none.rpy").string());
  // A FIFO is refused without waiting for a writer.
  const auto fifo = dir.path() / "fifo.rpy";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(fmt::format("{:#}", read_export_replay(fifo).error()), fifo.string() + ": not a regular file");
}

TEST(ReplayExport, ProgressIsStoredEveryTimeAndRepaintsAtMostEveryTenthOfASecond) {
  int repaints = 0;
  const auto t0 = std::chrono::steady_clock::now();
  ExportProgress p{std::make_shared<VideoExportJob>(), t0, [&] { ++repaints; }};
  report_progress(p, 1, 10, 0, t0 + std::chrono::milliseconds(50));
  EXPECT_EQ(repaints, 0);
  EXPECT_EQ(p.job->progress_done, 1u);
  report_progress(p, 2, 10, 3, t0 + std::chrono::milliseconds(100));
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(p.job->progress_stage, 3u);
  report_progress(p, 3, 10, 3, t0 + std::chrono::milliseconds(150));
  report_progress(p, 4, 10, 3, t0);  // a reading before the last request
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(p.job->progress_done, 4u);
  EXPECT_EQ(p.job->progress_total, 10u);
}

// ---- whole exports on the software rasterizer ----

struct ExportRun {
  Result<ExportSummary, ExportError> result = yvex::err(ExportError::cancelled());
  FrameSink sink;
  std::shared_ptr<VideoExportJob> job = std::make_shared<VideoExportJob>();
};

ExportRun export_run_into(FrameSink sink, const VideoExportOptions& o, std::shared_ptr<std::atomic<bool>> cancel = {},
                          const fx::ExportGame& game = fx::export_game(), const ExportSeams& seams = {}) {
  ExportRun run{yvex::err(ExportError::cancelled()), std::move(sink)};
  ExportProgress progress{run.job, std::chrono::steady_clock::now(), {}};
  if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
  run.result = export_frames(fx::export_config(game), o, game.folder, 640 * o.scale, 480 * o.scale, run.sink, cancel,
                             progress, seams);
  return run;
}

TEST(ReplayExport, FramesOfTheRangeReachTheSinkWithTheirAudio) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, {}, 3);
  auto run = export_run_into(DiscardFrames{}, o);
  ASSERT_TRUE(run.result.ok()) << run.result.error().debug_text();
  const auto& s = run.result.value();
  EXPECT_EQ(s.frames, 3u);
  EXPECT_EQ(s.width, 640u);
  EXPECT_EQ(s.height, 480u);
  EXPECT_EQ(s.audio_frames, 3u * 735);
  EXPECT_GT(s.steps, s.frames);  // the steps before playback count too
  EXPECT_EQ(std::get<DiscardFrames>(run.sink).bytes, 3u * 640 * 480 * 4);
}

// The headless game's pack is freed when the export ends.
TEST(ReplayExport, ThePackIsFreedWhenTheExportEnds) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  std::weak_ptr<const yvex_core::MountedPack> mounted;
  std::weak_ptr<const yvex_out::PackImages> images;
  ExportSeams seams;
  seams.mount_session_pack = [&](const PortConfig&, yvex_render::Gfx&) {
    auto pack = std::make_shared<yvex_core::MountedPack>();
    pack->texts.insert_or_assign("k", "v");
    pack->images = std::make_shared<yvex_out::PackImages>();
    mounted = pack;
    images = pack->images;
    return std::shared_ptr<const yvex_core::MountedPack>(std::move(pack));
  };
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, {}, 1);
  FrameSink sink = DiscardFrames{};
  auto job = std::make_shared<VideoExportJob>();
  ExportProgress progress{job, std::chrono::steady_clock::now(), {}};
  auto r = export_frames(fx::export_config(game), o, game.folder, 640, 480, sink,
                         std::make_shared<std::atomic<bool>>(false), progress, seams);
  ASSERT_TRUE(r.ok()) << r.error().debug_text();
  EXPECT_TRUE(mounted.expired());
  EXPECT_TRUE(images.expired());
}

// The export plays the replay as Watch does, to where its playback leaves the game: past the
// stage records' frames (stage clears and loadings are not recorded, and the playback goes on
// with the keys released after the last recorded one). The range cuts it.
TEST(ReplayExport, TheExportRunsToTheEndOfThePlayback) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  const std::uint64_t n = game.played_frames;
  const std::uint64_t recorded = fx::export_recorded_frames(game);
  struct Case {
    std::uint64_t first;
    std::optional<std::uint64_t> last;
    std::uint64_t frames;
  };
  for (const Case& c : {Case{0, std::nullopt, n}, Case{n - 3, std::nullopt, 3}, Case{0, n - 2, n - 1},
                       Case{5, std::numeric_limits<std::uint64_t>::max(), n - 5}}) {
    auto o = fx::export_whole_options(game, VideoOutput::Kind::PngWav, {});
    o.first_frame = c.first;
    o.last_frame = c.last;
    auto run = export_run_into(DiscardFrames{}, o);
    ASSERT_TRUE(run.result.ok()) << run.result.error().debug_text();
    EXPECT_EQ(run.result.value().frames, c.frames) << c.first;
    EXPECT_EQ(run.result.value().audio_frames, c.frames * 735) << c.first;
    EXPECT_EQ(run.job->progress_done, c.frames) << c.first;
    // The total announced is the stage records' estimate.
    const std::uint64_t end = c.last && *c.last < recorded ? *c.last + 1 : recorded;
    EXPECT_EQ(run.job->progress_total, end > c.first ? end - c.first : 0) << c.first;
  }
}

// A replay of two stages whose recording ends in the second: the video holds every frame the
// playback plays (more than the stage records hold: the stage clear and the loading between
// them are not recorded), its last frame in the last stage. The second stage was played while
// recording, not only its opening frames before the first stage's tally: its record holds more
// than a second of the shot held, and the playback reads every recorded word up to its last.
TEST(ReplayExport, AReplayOfSeveralStagesIsExportedWhole) {
  const auto& game = fx::export_stages_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  auto record = yvex_formats::read_replay(game.replay_bytes, std::nullopt);
  ASSERT_TRUE(record.ok()) << record.error().display();
  const auto& stages = record.value().stages;
  ASSERT_TRUE(stages.size() >= 2 && stages[0] && stages[1]);
  const auto& second = stages[1]->keys;
  const auto shot = [](std::uint16_t k) { return (k & yvex_core::keys::kShot) != 0; };
  EXPECT_GT(std::count_if(second.begin(), second.end(), shot), 60);
  EXPECT_GE(game.played_to_last_key, stages[0]->keys.size() + second.size());
  ASSERT_GT(game.played_frames, fx::export_recorded_frames(game));
  auto run = export_run_into(DiscardFrames{}, fx::export_whole_options(game, VideoOutput::Kind::PngWav, {}), {}, game);
  ASSERT_TRUE(run.result.ok()) << run.result.error().debug_text();
  EXPECT_EQ(run.result.value().frames, game.played_frames);
  EXPECT_EQ(run.job->progress_done, game.played_frames);
  EXPECT_EQ(run.job->progress_stage, 1u);
}

// A playback that goes on without recorded keys ends after the limit of such frames in a row.
TEST(ReplayExport, FramesWithoutRecordedKeysEndTheExportAtTheLimit) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  ExportSeams seams;
  // Longer than the stage's opening, which reads no key either.
  seams.unrecorded_frame_limit = 150;
  ASSERT_GT(game.played_frames, game.played_to_last_key + seams.unrecorded_frame_limit);
  auto run = export_run_into(DiscardFrames{}, fx::export_whole_options(game, VideoOutput::Kind::PngWav, {}), {}, game, seams);
  ASSERT_TRUE(run.result.ok()) << run.result.error().debug_text();
  EXPECT_EQ(run.result.value().frames, game.played_to_last_key + seams.unrecorded_frame_limit);
}

TEST(ReplayExport, ErrorsOfTheRangeAndTheReplay) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("export-errors");
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, {}, 1);
  o.first_frame = 200;
  o.last_frame = 150;
  EXPECT_EQ(export_run_into(DiscardFrames{}, o).result.error().debug_text(), "no frame in the chosen range");

  o = fx::export_options(game, VideoOutput::Kind::PngWav, {}, 1);
  o.stage = 1;
  EXPECT_EQ(export_run_into(DiscardFrames{}, o).result.error().debug_text(),
            "the replay has no stage record 2 (it has 1)");

  const auto damaged = dir.path() / "damaged.rpy";
  auto bytes = game.replay_bytes;
  bytes[bytes.size() / 2] ^= 0x55;
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  o = fx::export_options(game, VideoOutput::Kind::PngWav, {}, 1);
  o.replay = damaged;
  EXPECT_EQ(export_run_into(DiscardFrames{}, o).result.error().debug_text(), "replay checksum");

  o.replay = DemoReplay{7};
  EXPECT_NE(export_run_into(DiscardFrames{}, o).result.error().debug_text().find("demorpy7.rpy"), std::string::npos);

  // Without a chosen stage the range of a record without stages is empty, and the playback's
  // start refuses it.
  const auto stageless = dir.path() / "stageless.rpy";
  const auto none = yvex_testkit::replay_file(record_with_stages({}));
  std::ofstream(stageless, std::ios::binary).write(reinterpret_cast<const char*>(none.data()), static_cast<std::streamsize>(none.size()));
  o = fx::export_whole_options(game, VideoOutput::Kind::PngWav, {});
  o.replay = stageless;
  EXPECT_EQ(export_run_into(DiscardFrames{}, o).result.error().debug_text(), "the replay has no stage");
}

// A replay that starts on a stage the game folder lacks never reaches the game scene: the
// export gives up after its start budget of steps instead of stepping on without end.
TEST(ReplayExport, AReplayThatNeverStartsEndsAfterTheStartSteps) {
  yvex_testkit::TempDir dir("export-never-starts");
  std::filesystem::create_directories(dir.path() / "recorded");
  std::filesystem::create_directories(dir.path() / "played");
  auto recorded = yvex_testkit::write_export_replay_game(dir.path() / "recorded", 120, {.stages = {0, 1}, .start = 1});
  ASSERT_TRUE(recorded.ok()) << recorded.error().chain();
  auto played = yvex_testkit::write_export_replay_game(dir.path() / "played", 10);
  ASSERT_TRUE(played.ok()) << played.error().chain();
  yvex::PortConfig config = yvex::new_config();
  yvex::apply_defaults(config);
  config.game_dir = played.value().folder;
  VideoExportOptions o;
  o.output = {VideoOutput::Kind::PngWav, {}};
  o.replay = recorded.value().replay;
  FrameSink sink{DiscardFrames{}};
  ExportProgress progress{std::make_shared<VideoExportJob>(), std::chrono::steady_clock::now(), {}};
  auto r = export_frames(config, o, played.value().folder, 640, 480, sink, std::make_shared<std::atomic<bool>>(false), progress);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().debug_text(), "the replay did not start");
  EXPECT_EQ(std::get<DiscardFrames>(sink).bytes, 0u);
  EXPECT_EQ(progress.job->progress_done, 0u);
}

TEST(ReplayExport, CancelEndsTheExportBeforeTheNextStep) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, {}, 1);
  auto run = export_run_into(DiscardFrames{}, o, cancel);
  ASSERT_FALSE(run.result.ok());
  EXPECT_EQ(run.result.error().kind, ExportError::Kind::Cancelled);
}

TEST(ReplayExport, LastFrameZeroGivesOneFrameAndFirstFrameNamesTheFirstFile) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("export-first");
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, dir.path(), 1);
  o.first_frame = 100;
  o.last_frame = 101;
  auto run = export_run_into(PngSequence{dir.path(), std::nullopt}, o);
  // Without its WAV writer the sequence stops at the first frame's audio, after the PNG.
  ASSERT_FALSE(run.result.ok());
  EXPECT_EQ(run.result.error().debug_text(), "wav closed");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"000100.png"}));

  o.first_frame = 0;
  o.last_frame = 0;
  EXPECT_EQ(export_run_into(DiscardFrames{}, o).result.value().frames, 1u);
}

// Frames `first` to `last` of the replay exported as PNG files into `dir`, decoded.
std::vector<yvex_render::DecodedImage> export_png_frames(const std::filesystem::path& dir, std::uint64_t first,
                                                         std::uint64_t last, std::uint8_t hitboxes, std::uint8_t inputs) {
  const auto& game = fx::export_game();
  auto wav = yvex_audio::WavFileWriter::create(dir / "audio.wav", 44100, false);
  EXPECT_TRUE(wav.ok());
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, dir, 1);
  o.first_frame = first;
  o.last_frame = last;
  o.hitboxes = hitboxes;
  o.inputs = inputs;
  auto run = export_run_into(PngSequence{dir, std::move(wav).value()}, o);
  EXPECT_TRUE(run.result.ok()) << run.result.error().debug_text();
  std::vector<yvex_render::DecodedImage> frames;
  for (std::uint64_t f = first; f <= last; ++f) {
    frames.emplace_back();
    auto bytes = read_file_bytes(dir / png_frame_name(f));
    if (!bytes.ok()) continue;
    auto img = yvex_render::decode_image(bytes.value());
    if (img.ok()) frames.back() = std::move(img).value();
  }
  return frames;
}

yvex_render::DecodedImage export_png_frame(const std::filesystem::path& dir, std::uint8_t hitboxes, std::uint8_t inputs) {
  return std::move(export_png_frames(dir, 90, 90, hitboxes, inputs).front());
}

// The bytes in which two pictures of one size differ.
std::size_t differing_bytes(const yvex_render::DecodedImage& a, const yvex_render::DecodedImage& b) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) differ += a.pixels[i] != b.pixels[i];
  return differ;
}

// What a read-back frame holds: the game's own picture of that frame, drawn by its end-of-frame
// command on the window-less renderer (not the cleared target), and with the overlays that
// picture under the hit boxes and the input display.
TEST(ReplayExport, ReadBackFrameHoldsTheDrawnPictureAndTheOverlaysOverIt) {
  ASSERT_TRUE(fx::export_game().error.empty()) << fx::export_game().error;
  yvex_testkit::TempDir dir("export-pixels");
  std::filesystem::create_directories(dir.path() / "plain");
  std::filesystem::create_directories(dir.path() / "overlaid");
  const auto plain = export_png_frame(dir.path() / "plain", 0, kInputDisplayOff);
  ASSERT_EQ(plain.width, 640u);
  ASSERT_EQ(plain.height, 480u);
  // The synthetic game draws flat colours: the play field's grey, its white sprites and frame.
  std::set<std::uint32_t> colours;
  std::size_t black = 0;
  for (std::size_t i = 0; i + 3 < plain.pixels.size(); i += 4) {
    const std::uint32_t c = std::uint32_t{plain.pixels[i]} | plain.pixels[i + 1] << 8 | plain.pixels[i + 2] << 16;
    colours.insert(c);
    black += c == 0;
  }
  EXPECT_GE(colours.size(), 2u);
  EXPECT_LT(black, plain.pixels.size() / 4 / 10);
  const auto overlaid = export_png_frame(dir.path() / "overlaid", 2, 2);
  ASSERT_EQ(overlaid.pixels.size(), plain.pixels.size());
  const std::size_t differ = differing_bytes(plain, overlaid);
  EXPECT_GT(differ, 100u);
  EXPECT_LT(differ, plain.pixels.size() / 2);  // the game's picture is still under them
}

// The frames piped to ffmpeg (read back as they are, packed into RGB by the writer's thread)
// are byte for byte the PNG sequence's frames of the same range, overlays included.
TEST(ReplayExport, FramesPipedToFfmpegAreThePixelsOfThePngSequence) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir dir("export-piped");
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, dir.path(), 1);
  o.first_frame = 88;
  o.last_frame = 91;
  o.hitboxes = 2;
  o.inputs = 2;
  auto png_wav = yvex_audio::WavFileWriter::create(dir.path() / "audio.wav", 44100, false);
  ASSERT_TRUE(png_wav.ok());
  auto png = export_run_into(PngSequence{dir.path(), std::move(png_wav).value()}, o);
  ASSERT_TRUE(png.result.ok()) << png.result.error().debug_text();

  const auto raw = dir.path() / "frames.rgb";
  auto child = spawn_child({"sh", {"-c", "exec cat > '" + raw.string() + "'"}, ChildStream::Pipe, ChildStream::Null});
  ASSERT_TRUE(child.ok());
  FfmpegPipe pipe;
  pipe.process = std::move(child).value();
  auto pipe_wav = yvex_audio::WavFileWriter::create(dir.path() / "piped.wav", 44100, false);
  ASSERT_TRUE(pipe_wav.ok());
  pipe.wav.emplace(std::move(pipe_wav).value());
  auto piped = export_run_into(std::move(pipe), o);
  auto& p = std::get<FfmpegPipe>(piped.sink);
  close_child_input(p.process);
  ASSERT_TRUE(wait_child(p.process).ok());
  ASSERT_TRUE(piped.result.ok()) << piped.result.error().debug_text();

  const auto bytes = read_file_bytes(raw);
  ASSERT_TRUE(bytes.ok());
  constexpr std::size_t kFrame = 640 * 480 * 3;
  ASSERT_EQ(bytes.value().size(), 4 * kFrame);
  for (std::uint64_t f = 0; f < 4; ++f) {
    auto file = read_file_bytes(dir.path() / png_frame_name(88 + f));
    ASSERT_TRUE(file.ok());
    auto img = yvex_render::decode_image(file.value());
    ASSERT_TRUE(img.ok());
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i + 3 < img.value().pixels.size(); i += 4) {
      rgb.insert(rgb.end(), img.value().pixels.begin() + static_cast<std::ptrdiff_t>(i),
                 img.value().pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), bytes.value().begin() + static_cast<std::ptrdiff_t>(f * kFrame)))
        << "frame " << 88 + f;
  }
}

// The export draws its overlays on its own thread while the launcher draws its frames on
// another (the event loop's, in the program): each thread runs its own GUI contexts, and the
// hit boxes and the input display are in every exported frame.
TEST(ReplayExport, OverlaysAreDrawnWhileTheLauncherDrawsOnAnotherThread) {
  ASSERT_TRUE(fx::export_game().error.empty()) << fx::export_game().error;
  yvex_testkit::TempDir dir("export-beside-launcher");
  std::filesystem::create_directories(dir.path() / "plain");
  std::filesystem::create_directories(dir.path() / "overlaid");
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> launcher_frames{0};
  std::thread launcher([&] {
    PortConfig config = new_config();
    config.update_check = false;
    auto s = launcher_start_state(config);
    s->gui.context = new_launcher_context(s->store, false);
    prepare_launcher_gui(*s);
    s->tab = LauncherTab::Replays;
    while (!stop.load()) {
      (void)launcher_pass(*s, 1024, 768, {0, 0, 0, 0}, 1);
      launcher_frames.fetch_add(1);
      launcher_frames.notify_all();
    }
  });
  launcher_frames.wait(0);  // the launcher draws before the export starts and until it ends
  const auto overlaid = export_png_frames(dir.path() / "overlaid", 50, 89, 2, 2);
  stop.store(true);
  launcher.join();
  const auto plain = export_png_frames(dir.path() / "plain", 50, 89, 0, kInputDisplayOff);
  ASSERT_EQ(overlaid.size(), plain.size());
  for (std::size_t f = 0; f < plain.size(); ++f) {
    ASSERT_EQ(plain[f].pixels.size(), 640u * 480 * 4) << "frame " << 50 + f;
    ASSERT_EQ(overlaid[f].pixels.size(), plain[f].pixels.size()) << "frame " << 50 + f;
    const std::size_t differ = differing_bytes(plain[f], overlaid[f]);
    EXPECT_GT(differ, 100u) << "frame " << 50 + f;
    EXPECT_LT(differ, plain[f].pixels.size() / 2) << "frame " << 50 + f;
  }
}

// A game configuration record written as a file.
void write_game_config(const std::filesystem::path& path, const yvex_core::GameConfig& config) {
  const auto record = yvex_core::encode_config_record(config);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

// The export's game reads none of the player's files: with a yvex.cfg of the player's in the
// save folder, its boot takes the game folder's yvex.cfg when there is one, else the default
// configuration with the boot's warning; neither file is written.
TEST(ReplayExport, TheExportGameTakesTheGameFoldersConfigurationNeverThePlayers) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_core::GameConfig players = yvex_core::default_game_config(false);
  players.music_volume = 80;
  players.se_volume = 20;
  players.dead_zone_x = 999;
  yvex_core::GameConfig folders = yvex_core::default_game_config(false);
  folders.music_volume = 37;
  folders.se_volume = 55;
  folders.dead_zone_x = 1234;
  for (const bool in_game_folder : {true, false}) {
    SCOPED_TRACE(in_game_folder ? "a yvex.cfg in the game folder" : "none in the game folder");
    yvex_testkit::TempDir dir("export-cfg");
    const auto saves = dir.path() / "saves";
    const auto folder = dir.path() / "game";
    std::filesystem::create_directories(saves);
    std::filesystem::copy(game.folder, folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove(folder / "yvex.cfg");
    write_game_config(saves / "yvex.cfg", players);
    if (in_game_folder) write_game_config(folder / "yvex.cfg", folders);
    const auto players_bytes = read_file_bytes(saves / "yvex.cfg").value();
    PortConfig config = fx::export_config(game);
    config.game_dir = folder;
    config.save_dir = saves;
    config.dirs.config_dir = saves;
    yvex_testkit::LogCapture log("warn");
    auto booted = boot_export_game(config, fx::export_options(game, VideoOutput::Kind::PngWav, {}, 1), folder, {},
                                   std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(booted.ok()) << booted.error().debug_text();
    const auto& got = booted.value().world.state.config;
    const bool warned = log.has("yvex_core::config: yvex.cfg: コンフィグデータが異常; using defaults");
    if (in_game_folder) {
      EXPECT_EQ(yvex_core::encode_config_record(got), yvex_core::encode_config_record(folders));
      EXPECT_FALSE(warned);
    } else {
      const bool music_missing = !std::filesystem::exists(folder / "lyrix.dat") && !std::filesystem::exists(folder / "lyrix.pak");
      EXPECT_EQ(yvex_core::encode_config_record(got),
                yvex_core::encode_config_record(yvex_core::default_game_config(music_missing)));
      EXPECT_TRUE(warned) << testing::PrintToString(log.target_lines());
      EXPECT_FALSE(std::filesystem::exists(folder / "yvex.cfg"));
    }
    EXPECT_NE(int{got.music_volume}, 80);
    // Nothing the game writes reaches a folder: the player's file is as the player left it.
    EXPECT_EQ(read_file_bytes(saves / "yvex.cfg").value(), players_bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saves), {}), 1);
  }
}

// A cancel that comes while the game is being set up (the program's exit, say) ends the export
// there, before the game boots.
TEST(ReplayExport, ACancelDuringTheSetUpEndsItBeforeTheGameBoots) {
  const auto& game = fx::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  bool mounted = false;
  ExportSeams seams;
  seams.headless_renderer = [&] {
    cancel->store(true);
    return export_headless_renderer();
  };
  seams.mount_session_pack = [&](const PortConfig& c, yvex_render::Gfx& gfx) {
    mounted = true;
    return mount_export_pack(c, gfx);
  };
  auto o = fx::export_options(game, VideoOutput::Kind::PngWav, {}, 1);
  auto run = export_run_into(DiscardFrames{}, o, cancel, game, seams);
  ASSERT_FALSE(run.result.ok());
  EXPECT_EQ(run.result.error().kind, ExportError::Kind::Cancelled);
  EXPECT_FALSE(mounted);
}

}  // namespace
}  // namespace yvex
