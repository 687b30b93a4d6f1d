#pragma once
// A minimal bootable game folder in memory, a scripted host with a frame clock, sinks that
// record what the World hands them, and a counter of random draws.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <yvex_core/game.hpp>

#include "yvex_testkit/score_writer.hpp"

namespace yvex_testkit {

using Bytes = std::vector<std::uint8_t>;

// A game folder held in memory; names are found without regard to ASCII case. Each read
// completes after `delay_polls` polls that answer "not yet".
class MemoryFolder : public yvex_core::GameSource {
 public:
  void put(std::string name, Bytes bytes) { files_[std::move(name)] = std::move(bytes); }
  void remove(const std::string& name) { files_.erase(name); }
  std::vector<std::string> list_names() override;
  std::unique_ptr<yvex_core::SourceRead> read(std::string_view path, yvex_core::ReadRange range) override;

  unsigned delay_polls = 0;
  std::vector<std::string> reads;  // the paths asked for, in order

 private:
  std::map<std::string, Bytes> files_;
};

// lyrix.fmt with the tracks "th_01.wav" and "th_02.wav".
Bytes bgm_format_file();
// The first 16 bytes of a sound music archive.
Bytes music_archive_header();
// A valid yvex.cfg with the defaults.
Bytes default_config_file();
// A readable score.dat with the defaults.
Bytes default_score_file();

struct GameFolderOptions {
  bool pack = false;           // yvex.pak in place of yvex.dat
  bool music_archive = true;   // lyrix.dat
  bool version = true;         // yvex_0100d.ver inside the data
  bool bgm_format = true;      // lyrix.fmt inside the data
  bool config_file = false;    // yvex.cfg with the defaults in the game folder
  bool score_file = false;     // a readable score.dat in the game folder
  // Further files of the game data (notice images are there already).
  std::vector<std::pair<std::string, Bytes>> data_files{};
};

// A small sprite file: one 16x16 texture with one sprite and one script.
Bytes small_anm_file(std::string_view image_name);

// The game data files of a minimal boot: the version file, lyrix.fmt, the sprite files the
// first tasks load ("text.anm", "nowloading.anm", "ascii.anm", "capture.anm"), the title logo
// "yvexlogo.jpg" and the notice images "info00.jpg" and "info01.jpg".
std::vector<std::pair<std::string, Bytes>> minimal_data_files(const GameFolderOptions& options = {});
// The folder's files: yvex.dat or yvex.pak, lyrix.dat, and yvex.cfg and score.dat when asked for.
std::vector<std::pair<std::string, Bytes>> minimal_folder_files(const GameFolderOptions& options = {});
std::shared_ptr<MemoryFolder> minimal_game_folder(const GameFolderOptions& options = {});
// Writes the same files into a folder on disk (which must exist).
void write_game_folder(const std::string& folder, const GameFolderOptions& options = {});

// ---- fakes ----

struct HostState {
  std::deque<yvex_core::InputState> inputs;  // one per read_input; keys 0 after the end
  std::uint64_t unix_ms = 0x1234abcd;
  std::uint64_t clock_base_ms = 1000;
  std::uint64_t frames = 0;  // read_input calls so far; the clock runs 50/3 ms per frame
  yvex_core::LocalDateTime now{2026, 12, 16, 9, 5, 7};
  bool has_save_folder = true;
  std::map<std::string, Bytes> files;  // the save folder
  std::vector<std::string> writes;     // names written, in order
  std::vector<std::string> read_names;
  std::uint32_t input_reads = 0;
};

class FakeHost : public yvex_core::Host {
 public:
  explicit FakeHost(std::shared_ptr<HostState> s) : s_(std::move(s)) {}
  yvex_core::InputState read_input() override;
  std::uint64_t now_unix_ms() override { return s_->unix_ms; }
  std::uint64_t clock_ms() override { return s_->clock_base_ms + s_->frames * 50 / 3; }
  yvex_core::LocalDateTime local_now() override { return s_->now; }
  std::optional<Bytes> read_file(std::string_view name) override;
  void write_file(std::string_view name, std::span<const std::uint8_t> bytes) override;
  void create_dir_all(std::string_view) override {}
  std::vector<yvex_core::DirEntry> list_dir(std::string_view name) override;
  yvex::Result<Bytes, yvex::Error> read_path(std::string_view path) override;

 private:
  std::shared_ptr<HostState> s_;
};

struct AudioLog {
  std::vector<yvex_core::SoundCommand> commands;
  std::uint32_t banks_loaded = 0;
  bool midi_available = false;
  bool muted = false;
  std::uint8_t hold = 0;
  bool open = false;
};

class RecordingAudioSink : public yvex_core::AudioSink {
 public:
  explicit RecordingAudioSink(std::shared_ptr<AudioLog> log) : log_(std::move(log)) {}
  void load_sound_bank(const yvex_core::GameData&, const yvex_core::MountedPack*) override { ++log_->banks_loaded; }
  bool set_music_mode() override { return log_->midi_available; }
  void apply_sound_command(yvex_core::SoundCommand c) override { log_->commands.push_back(std::move(c)); }
  bool stream_open() override { return log_->open; }
  void open_stream() override { log_->open = true; }
  void set_hold(std::uint8_t reason) override { log_->hold = reason; }
  void set_muted(bool muted) override { log_->muted = muted; }

 private:
  std::shared_ptr<AudioLog> log_;
};

struct DrawLogState {
  std::vector<yvex_out::DrawFrame> frames;
  std::optional<std::string> text_override;
  bool text_override_set = false;
  bool capturing = false;
};

class RecordingDrawSink : public yvex_out::DrawSink {
 public:
  explicit RecordingDrawSink(std::shared_ptr<DrawLogState> log) : log_(std::move(log)) {}
  void render_frame(yvex_out::DrawList& list) override { log_->frames.push_back(yvex_out::take_frame(list)); }
  void start_capture() override { log_->capturing = true; }
  // Records nothing of its own: the list's frame is kept, the answer is empty.
  std::vector<yvex_out::DrawLogRecord> render_and_take_captures(yvex_out::DrawList& list) override;
  void set_text_override(std::optional<std::span<const std::uint8_t>> font) override;
  const std::type_info& as_any() const override { return typeid(*this); }

 private:
  std::shared_ptr<DrawLogState> log_;
};

// What a test keeps of a World it boots: the folder and the fakes' shared state.
struct TestSession {
  std::shared_ptr<MemoryFolder> folder;
  std::shared_ptr<HostState> host = std::make_shared<HostState>();
  std::shared_ptr<AudioLog> audio = std::make_shared<AudioLog>();
  std::shared_ptr<DrawLogState> draw = std::make_shared<DrawLogState>();

  // A request over this session's folder and fakes.
  yvex_core::BootRequest request(yvex_core::SessionOptions options = {}, bool use_save_files = true) const;
  // Boots at once; a failed boot ends the test program.
  yvex_core::World boot(yvex_core::SessionOptions options = {}, bool use_save_files = true) const;
};

TestSession test_session(const GameFolderOptions& options = {});

// One frame with these keys as the program runs it: the world's step, then the return to the
// title it asks for or the frame's draw; the frame's commands and sounds are dropped. False
// when the return to the title failed.
bool step_world_frame(const TestSession& session, yvex_core::World& world, std::uint16_t keys);

// Counts the draws a piece of code takes from a generator.
class RngDrawCounter {
 public:
  explicit RngDrawCounter(const yvex_core::GameRng& rng) : rng_(rng), start_(rng.total_calls) {}
  std::uint32_t draws() const { return rng_.total_calls - start_; }

 private:
  const yvex_core::GameRng& rng_;
  std::uint32_t start_;
};

}  // namespace yvex_testkit
