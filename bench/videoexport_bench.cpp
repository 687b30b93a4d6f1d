// The replay video export: frames a second of the headless export at scale 1 into a sink that
// keeps nothing (and what part of a frame the read-back takes), the audio mix of one step
// against the 1/60 s frame budget, and a whole export of a 60-second replay into ffmpeg against
// ffmpeg alone encoding the same raw frames from a file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "ratio_reporter.hpp"
#include "yvex_app/videoexport/video_worker.hpp"
#include "yvex_audio/audio.hpp"
#include "yvex_render/gfx.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/export_replay.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "bench_program.hpp"

namespace {

namespace tk = yvex_testkit;

constexpr std::uint64_t kNullSinkFrames = 120;
constexpr std::uint64_t kWholeFrames = 3600;  // 60 seconds

struct BenchGame {
  std::unique_ptr<tk::TempDir> dir;
  tk::ExportReplayGame game;
  bool ok = false;
};

const BenchGame& bench_game() {
  static const BenchGame g = [] {
    BenchGame b;
    b.dir = std::make_unique<tk::TempDir>("videoexport-bench");
    // Long enough for the 60-second export: the recording runs past it, played through the
    // stages (each ends after about 1,100 frames), every stage file the route may take written.
    auto made = tk::write_export_replay_game(b.dir->path(), kWholeFrames + 400,
                                             {.stages = {0, 1, 2, 3, 4}, .play_through = true});
    if (made.ok()) {
      b.game = std::move(made).value();
      b.ok = true;
    }
    return b;
  }();
  return g;
}

// The whole export's figures stand for the 60 seconds it names: a playback that ends sooner
// gives none, rather than the figures of a shorter export under that name.
bool exported_whole(benchmark::State& state, std::uint64_t frames) {
  if (frames == kWholeFrames) return true;
  const std::string why = fmt::format("the export gave {} frames, not the {} of the 60 seconds it names", frames, kWholeFrames);
  state.SkipWithError(why.c_str());
  return false;
}

// User and system time of this process (its own threads and the renderer's, not ffmpeg's).
double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

yvex::PortConfig bench_config() {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.game_dir = bench_game().game.folder;
  return c;
}

yvex::VideoExportOptions bench_options(yvex::VideoOutput output, std::uint64_t frames) {
  yvex::VideoExportOptions o;
  o.output = std::move(output);
  o.replay = bench_game().game.replay;
  o.last_frame = frames - 1;
  return o;
}

void BM_ExportFramesToNullSink(benchmark::State& state) {
  if (!bench_game().ok) return state.SkipWithError("no replay");
  const auto o = bench_options({yvex::VideoOutput::Kind::PngWav, {}}, kNullSinkFrames);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  double seconds = 0;
  for (auto _ : state) {
    yvex::FrameSink sink{yvex::DiscardFrames{}};
    yvex::ExportProgress progress{std::make_shared<yvex::VideoExportJob>(), {}, {}};
    const auto t0 = std::chrono::steady_clock::now();
    auto r = yvex::export_frames(bench_config(), o, bench_game().game.folder, 640, 480, sink, cancel, progress);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok() || r.value().frames != kNullSinkFrames) return state.SkipWithError("the export failed");
  }
  state.counters["frames"] = static_cast<double>(kNullSinkFrames);
  state.counters["fps"] = static_cast<double>(kNullSinkFrames * state.iterations()) / seconds;
}
BENCHMARK(BM_ExportFramesToNullSink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ReadBackFrame(benchmark::State& state) {
  auto gfx = yvex_render::create_headless_gfx();
  if (!gfx.ok()) return state.SkipWithError("no headless renderer");
  // As the export reads each frame back: into packed RGB rows through its kept buffer.
  yvex_render::FrameReader reader;
  std::vector<std::uint8_t> rgb;
  for (auto _ : state) {
    yvex_render::read_back_rgb(*gfx.value(), reader, false, rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.counters["frames"] = 1;
}
BENCHMARK(BM_ReadBackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MixOneStep(benchmark::State& state) {
  auto folder = tk::synthetic_game_folder();
  auto backend = yvex_audio::new_audio_backend({}, folder);
  backend->synchronous = true;
  std::vector<float> buffer;
  std::uint64_t n = 0;
  for (auto _ : state) {
    buffer.assign(2 * yvex::audio_frames_of_step(n++, 44100), 0.0f);
    yvex_audio::mix_output(*backend->mixer, buffer.data(), buffer.size(), 2);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_MixOneStep)->Unit(benchmark::kMicrosecond);

void BM_WholeExportIntoFfmpeg(benchmark::State& state) {
  if (!bench_game().ok) return state.SkipWithError("no replay");
  const auto out = bench_game().dir->path() / "whole.mp4";
  double seconds = 0, cpu = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_seconds();
    auto run = yvex::VideoExportRun{bench_config(), bench_options({yvex::VideoOutput::Kind::VideoFile, out}, kWholeFrames),
                                    std::make_shared<std::atomic<bool>>(false), std::make_shared<yvex::VideoExportJob>(), {}, {}};
    auto r = yvex::video_export_result(run);
    if (!r.ok()) return state.SkipWithError(r.error().debug_text().c_str());
    if (!exported_whole(state, r.value().frames)) return;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += process_cpu_seconds() - cpu0;
    frames += r.value().frames;
  }
  state.counters["wall_s"] = seconds / static_cast<double>(state.iterations());
  // What a frame costs this process, a figure other programs' load disturbs less than the wall.
  state.counters["cpu_ms_frame"] = frames != 0 ? 1000 * cpu / static_cast<double>(frames) : 0.0;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeExportIntoFfmpeg)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The same frames once written raw to a file, encoded and muxed by ffmpeg alone.
void BM_FfmpegAloneSameFrames(benchmark::State& state) {
  if (!bench_game().ok) return state.SkipWithError("no replay");
  const auto dir = bench_game().dir->path();
  const auto raw = dir / "frames.rgb", wav = dir / "audio.wav";
  {
    // Rendered once through a pipe into `cat`, which writes the raw frames to the file.
    auto child = yvex::spawn_child({"sh", {"-c", "exec cat > '" + raw.string() + "'"}, yvex::ChildStream::Pipe, yvex::ChildStream::Null});
    if (!child.ok()) return state.SkipWithError("no cat");
    yvex::FfmpegPipe pipe;
    pipe.process = std::move(child).value();
    auto w = yvex_audio::WavFileWriter::create(wav, 44100, false);
    if (!w.ok()) return state.SkipWithError("no wav");
    pipe.wav.emplace(std::move(w).value());
    yvex::FrameSink into{std::move(pipe)};
    yvex::ExportProgress progress{std::make_shared<yvex::VideoExportJob>(), {}, {}};
    auto r = yvex::export_frames(bench_config(), bench_options({yvex::VideoOutput::Kind::VideoFile, {}}, kWholeFrames),
                                 bench_game().game.folder, 640, 480, into, std::make_shared<std::atomic<bool>>(false),
                                 progress);
    auto& p = std::get<yvex::FfmpegPipe>(into);
    yvex::close_child_input(p.process);
    (void)yvex::wait_child(p.process);
    (void)p.wav->finalize();
    if (!r.ok()) return state.SkipWithError("the raw frames were not written");
    if (!exported_whole(state, r.value().frames)) return;
  }
  const std::string video = (dir / "alone.mkv").string();
  const std::string encode = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s 640x480 -r 60 -i '" +
                             raw.string() + "' -c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p '" + video + "'";
  const std::string mux = "ffmpeg -hide_banner -loglevel error -y -i '" + video + "' -i '" + wav.string() +
                          "' -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -movflags +faststart '" +
                          (dir / "alone.mp4").string() + "'";
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(encode.c_str()) != 0 || std::system(mux.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["wall_s"] = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FfmpegAloneSameFrames)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_unit_time_ratio("BM_ReadBackFrame", "frames", "BM_ExportFramesToNullSink", "frames", 1.0,
                            "read-back share of an exported frame");
    r.print_time("BM_MixOneStep", 16667, "audio mix of one step (frame budget)");
    r.print_counter_speed_ratio("BM_WholeExportIntoFfmpeg", "BM_FfmpegAloneSameFrames", "wall_s", 0.8,
                                "60-second export vs ffmpeg alone");
  });
}
YVEX_BENCH_MAIN(program_main);
