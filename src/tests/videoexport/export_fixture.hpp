#pragma once
// What the video export tests share: synthetic game folders on disk (one short stage, and two)
// with a replay of each recorded once per test program, stand-in programs written as shell scripts, and
// ffprobe's answers about a written file.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <yvex_formats/replay.hpp>

#include "yvex_app/settings/settings.hpp"
#include "yvex_app/videoexport/video_worker.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/export_replay.hpp"

namespace yvex_export_fixture {

struct ExportGame {
  std::unique_ptr<yvex_testkit::TempDir> dir;
  std::filesystem::path folder;
  std::filesystem::path replay;
  std::vector<std::uint8_t> replay_bytes;
  std::uint64_t played_frames = 0;       // the frames its playback plays, as Watch shows them
  std::uint64_t played_to_last_key = 0;  // of them, those up to its last recorded key word
  std::string error;
};

inline ExportGame make_export_game(const char* name, std::uint64_t frames, const yvex_testkit::ExportGameStages& stages) {
  ExportGame g;
  g.dir = std::make_unique<yvex_testkit::TempDir>(name);
  auto made = yvex_testkit::write_export_replay_game(g.dir->path(), frames, stages);
  if (!made.ok()) {
    g.error = made.error().chain();
    return g;
  }
  g.folder = made.value().folder;
  g.replay = made.value().replay;
  g.replay_bytes = made.value().replay_bytes;
  g.played_frames = made.value().played_frames;
  g.played_to_last_key = made.value().played_to_last_key;
  return g;
}

// Short stages: 360 recorded steps end some way before the stage's clear, where the playback
// ends (with the keys released after the recording). Built once per test program.
inline const ExportGame& export_game() {
  static const ExportGame game =
      make_export_game("videoexport-game", 360, {.wave_frames = 120, .card_frames = 60, .count_playback = true});
  return game;
}

// Two shorter stages played through, the recording ending in the second.
inline const ExportGame& export_stages_game() {
  static const ExportGame game = make_export_game(
      "videoexport-stages", 800, {.stages = {0, 1}, .play_through = true, .wave_frames = 30, .card_frames = 30, .count_playback = true});
  return game;
}

inline yvex::PortConfig export_config(const ExportGame& game) {
  yvex::PortConfig config = yvex::new_config();
  yvex::apply_defaults(config);
  config.game_dir = game.folder;
  return config;
}

// Options for `frames` frames of the replay, from its first.
inline yvex::VideoExportOptions export_options(const ExportGame& game, yvex::VideoOutput::Kind kind,
                                               const std::filesystem::path& out, std::uint64_t frames) {
  yvex::VideoExportOptions o;
  o.output = {kind, out};
  o.replay = game.replay;
  o.last_frame = frames - 1;
  return o;
}

// Options for the whole replay: every frame its playback plays.
inline yvex::VideoExportOptions export_whole_options(const ExportGame& game, yvex::VideoOutput::Kind kind,
                                                     const std::filesystem::path& out) {
  yvex::VideoExportOptions o;
  o.output = {kind, out};
  o.replay = game.replay;
  return o;
}

// The frames the replay's stage records hold, 0 when it cannot be read.
inline std::uint64_t export_recorded_frames(const ExportGame& game) {
  auto record = yvex_formats::read_replay(game.replay_bytes, std::nullopt);
  if (!record.ok()) return 0;
  auto n = yvex::frames_in_range(record.value(), yvex::VideoExportOptions{});
  return n.ok() ? n.value() : 0;
}

// An executable shell script.
inline std::filesystem::path export_script(const std::filesystem::path& dir, const std::string& name,
                                           const std::string& body) {
  const auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path;
}

// What a command printed on its standard output.
inline std::string export_command_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

// ffprobe's "key=value" lines of a stream, frames counted.
inline std::string export_probe(const std::filesystem::path& file, const std::string& stream, const std::string& entries) {
  return export_command_output("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries stream=" +
                               entries + " -of default=noprint_wrappers=1 '" + file.string() + "'");
}

// The first audio stream's length in seconds (an MP4's, whose edit list leaves out the
// encoder's priming), -1 when there is none.
inline double export_audio_seconds(const std::string& file) {
  const std::string out = export_command_output("ffprobe -v error -select_streams a:0 -show_entries stream=duration "
                                                "-of default=noprint_wrappers=1 '" + file + "'");
  if (!out.starts_with("duration=") || out.compare(9, 3, "N/A") == 0) return -1;
  return std::strtod(out.c_str() + 9, nullptr);
}

inline yvex::VideoExportRun export_run(const yvex::PortConfig& config, const yvex::VideoExportOptions& o) {
  yvex::VideoExportRun run;
  run.config = config;
  run.options = o;
  run.cancel = std::make_shared<std::atomic<bool>>(false);
  run.job = std::make_shared<yvex::VideoExportJob>();
  return run;
}

inline std::string export_job_text(const yvex::VideoExportJob& job) {
  if (!job.result) return "<none>";
  if (const auto* t = std::get_if<std::string>(&*job.result)) return *t;
  return "<summary>";
}

}  // namespace yvex_export_fixture
