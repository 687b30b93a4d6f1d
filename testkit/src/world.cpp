/*
 * Builds a small game folder in memory or on disk, and boots and steps a world against a fake host
 * and recording sinks. The options choose the files, which are bundled into one pack or archive
 * with the loose files beside it. The in-memory folder then serves them through reads that finish
 * after a set number of polls. A session gives each boot new host and sink objects over its own
 * shared records, so a test queues input and inspects results through the session while the world
 * runs.
 */
#include "yvex_testkit/world.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_testkit/anm_writer.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/drawlist.hpp"
#include "yvex_testkit/music_writer.hpp"
#include "yvex_testkit/pack_writer.hpp"

namespace yvex_testkit {

namespace {
// Folds ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A read that is pending for `delay` polls and then hands out its result once: with a delay of 2,
// the third poll delivers. Polling again after that is fatal, which exposes a caller that loses
// track of a finished read.
class MemoryRead final : public yvex_core::SourceRead {
 public:
  MemoryRead(unsigned delay, yvex::Result<Bytes, yvex::Error> r) : delay_(delay), r_(std::move(r)) {}
  std::optional<yvex::Result<Bytes, yvex::Error>> poll() override {
    if (delay_ > 0) {
      --delay_;
      return std::nullopt;
    }
    if (!r_) yvex::fatal("read polled after it completed");
    auto out = std::move(*r_);
    r_.reset();
    return out;
  }

 private:
  unsigned delay_;
  std::optional<yvex::Result<Bytes, yvex::Error>> r_;
};
}  // namespace

std::vector<std::string> MemoryFolder::list_names() {
  std::vector<std::string> out;
  for (const auto& [name, _] : files_) out.push_back(name);
  return out;
}

// The path is logged as it was asked for, found or not. Names match without regard to ASCII case,
// and a missing file is reported by the read itself, after the same delay as a successful one.
std::unique_ptr<yvex_core::SourceRead> MemoryFolder::read(std::string_view path, yvex_core::ReadRange range) {
  reads.emplace_back(path);
  const std::string want = lower(path);
  auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return lower(f.first) == want; });
  if (it == files_.end()) {
    return std::make_unique<MemoryRead>(delay_polls, yvex::err(yvex::Error(fmt::format("{}: no such file", path))));
  }
  const Bytes& all = it->second;
  if (!range.offset) return std::make_unique<MemoryRead>(delay_polls, all);
  // A range past the end is cut short, not refused: in a 100-byte file, offset 90 with length 20
  // yields 10 bytes, and offset 200 yields none.
  const std::uint64_t from = std::min<std::uint64_t>(*range.offset, all.size());
  const std::uint64_t n = std::min<std::uint64_t>(range.length, all.size() - from);
  return std::make_unique<MemoryRead>(delay_polls, Bytes(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                         all.begin() + static_cast<std::ptrdiff_t>(from + n)));
}

// Defined here, in the demo kit, which the demo folder's tool links alone.
Bytes version_file() {
  const auto text = fmt::format("{} {} {}\r\n", yvex_formats::game_keys::kVersionText, yvex_formats::game_keys::kExeSize,
                                yvex_formats::game_keys::kExeSum);
  return Bytes(text.begin(), text.end());
}

Bytes bgm_format_file() {
  return write_bgm_format({{"th_01.wav", 0, 0x100, 0x8000}, {"th_02.wav", 0x9000, 0x40, 0x4000}});
}

Bytes music_archive_header() {
  return Bytes{'Z', 'W', 'A', 'V', 1, 0, 0, 0, 0x00, 0x08, 0, 0, 0, 0, 0, 0};
}

Bytes default_config_file() {
  const auto r = yvex_core::encode_config_record(yvex_core::default_game_config(false));
  return Bytes(r.begin(), r.end());
}

Bytes default_score_file() {
  yvex_formats::ScoreData data = yvex_formats::new_score_data();
  yvex_formats::PlayTimer timer;
  // The salts count up from 7 rather than being random, so they repeat from run to run.
  std::uint16_t salt = 7;
  return yvex_formats::build_score_file(data, timer, {}, [&] { return salt++; });
}

Bytes small_anm_file(std::string_view image_name) {
  // Four bytes per pixel; the buffer must agree with the 16 by 16 size given to the entry, the
  // sprite and the texture below.
  std::vector<std::uint8_t> rgba(16 * 16 * 4, 0xff);
  AnmEntrySpec e;
  e.name = std::string(image_name);
  e.width = 16;
  e.height = 16;
  e.sprites.push_back(yvex_formats::AnmSprite{0, 0, 0, 16, 16});
  e.scripts.push_back(AnmScriptSpec{0, anm_instr(0, 0, {})});
  e.texture = zoxi_from_rgba(1, 16, 16, rgba);
  return write_anm({e});
}

std::vector<std::pair<std::string, Bytes>> minimal_data_files(const GameFolderOptions& o) {
  std::vector<std::pair<std::string, Bytes>> files;
  if (o.version) files.emplace_back("yvex_0100d.ver", version_file());
  if (o.bgm_format) files.emplace_back("lyrix.fmt", bgm_format_file());
  files.emplace_back("info00.jpg", jpeg_header(640, 480));
  files.emplace_back("info01.jpg", jpeg_header(640, 480));
  files.emplace_back("yvexlogo.jpg", jpeg_header(256, 128));
  for (const char* name : {"text", "nowloading", "ascii", "capture"}) {
    files.emplace_back(fmt::format("{}.anm", name), small_anm_file(fmt::format("data/{}.png", name)));
  }
  // The caller's files are appended, not merged: one that shares a name with a file above becomes
  // a second entry and does not replace it.
  for (const auto& f : o.data_files) files.push_back(f);
  return files;
}

std::vector<std::pair<std::string, Bytes>> minimal_folder_files(const GameFolderOptions& o) {
  std::vector<std::pair<std::string, Bytes>> out;
  const auto files = minimal_data_files(o);
  // Both containers get the same files under the same names; only the wrapping differs.
  if (o.pack) {
    std::vector<PackFileInput> in;
    for (const auto& [name, bytes] : files) in.push_back({name, bytes});
    out.emplace_back("yvex.pak", write_pack(pack_spec(in)));
  } else {
    std::vector<ArchiveFileInput> in;
    for (const auto& [name, bytes] : files) in.push_back({name, bytes, 'A'});
    out.emplace_back("yvex.dat", write_archive(in));
  }
  if (o.music_archive) out.emplace_back("lyrix.dat", music_archive_header());
  if (o.config_file) out.emplace_back("yvex.cfg", default_config_file());
  if (o.score_file) out.emplace_back("score.dat", default_score_file());
  return out;
}

std::shared_ptr<MemoryFolder> minimal_game_folder(const GameFolderOptions& o) {
  auto folder = std::make_shared<MemoryFolder>();
  // The list is a temporary that lives until the loop ends, so its bytes can be moved into the
  // folder without a copy.
  for (auto& [name, bytes] : minimal_folder_files(o)) folder->put(name, std::move(bytes));
  return folder;
}

// The folder must already exist, since opening a file does not create directories. Files of the
// same name are overwritten, and binary mode keeps the bytes free of newline translation.
void write_game_folder(const std::string& folder, const GameFolderOptions& o) {
  for (const auto& [name, bytes] : minimal_folder_files(o)) {
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f) yvex::fatal("cannot write " + name);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!ok) yvex::fatal("cannot write " + name);
  }
}

// Each call counts as one frame and uses up one queued input; an empty queue reads as a default
// input state.
yvex_core::InputState FakeHost::read_input() {
  ++s_->input_reads;
  ++s_->frames;
  if (s_->inputs.empty()) return {};
  const auto in = s_->inputs.front();
  s_->inputs.pop_front();
  return in;
}

std::optional<Bytes> FakeHost::read_file(std::string_view name) {
  // Logged before the checks, so failed lookups show up in the record too.
  s_->read_names.emplace_back(name);
  if (!s_->has_save_folder) return std::nullopt;
  auto it = s_->files.find(std::string(name));
  if (it == s_->files.end()) return std::nullopt;
  return it->second;
}

yvex::Result<Bytes, yvex::Error> FakeHost::read_path(std::string_view path) {
  // Goes through read_file, so the read is logged and fails in the same cases.
  if (auto bytes = read_file(path)) return std::move(*bytes);
  return yvex::err(yvex::Error("cannot be read"));
}

void FakeHost::write_file(std::string_view name, std::span<const std::uint8_t> bytes) {
  // Without a save folder the write is dropped silently and leaves no trace in `writes`.
  if (!s_->has_save_folder) return;
  s_->writes.emplace_back(name);
  s_->files[std::string(name)] = Bytes(bytes.begin(), bytes.end());
}

std::vector<yvex_core::DirEntry> FakeHost::list_dir(std::string_view name) {
  std::vector<yvex_core::DirEntry> out;
  // The slash keeps "replay" from matching "replay2/a"; "replay/a" is listed as "a". An empty name
  // lists every file with its full name.
  const std::string prefix = name.empty() ? "" : std::string(name) + "/";
  for (const auto& [n, _] : s_->files) {
    if (n.rfind(prefix, 0) == 0) out.push_back({n.substr(prefix.size()), false});
  }
  return out;
}

std::vector<yvex_out::DrawLogRecord> RecordingDrawSink::render_and_take_captures(yvex_out::DrawList& list) {
  render_frame(list);
  return {};
}

void RecordingDrawSink::set_text_override(std::optional<std::span<const std::uint8_t>> font) {
  log_->text_override = font ? std::optional<std::string>(std::string(font->begin(), font->end())) : std::nullopt;
  // Set even when the font is empty, so that a cleared override can be told from one that was
  // never touched.
  log_->text_override_set = true;
}

// The host and sinks are new objects owned by the request, but they write to the session's
// records, and the folder is shared. Several boots of one session therefore see each other's saved
// files and logs.
yvex_core::BootRequest TestSession::request(yvex_core::SessionOptions options, bool use_save_files) const {
  yvex_core::BootRequest r;
  r.options = std::move(options);
  r.host = std::make_unique<FakeHost>(host);
  r.audio_sink = std::make_unique<RecordingAudioSink>(audio);
  r.draw_sink = std::make_unique<RecordingDrawSink>(draw);
  r.source = folder;
  r.use_save_files = use_save_files;
  return r;
}

yvex_core::World TestSession::boot(yvex_core::SessionOptions options, bool use_save_files) const {
  auto r = yvex_core::boot_world_now(request(std::move(options), use_save_files));
  // A failed boot ends the test here, so callers get a world without checking for an error.
  if (!r.ok()) yvex::fatal(fmt::format("test boot failed: {:#}", r.error()));
  return std::move(r).value();
}

TestSession test_session(const GameFolderOptions& options) {
  TestSession s;
  s.folder = minimal_game_folder(options);
  return s;
}

// The keys go to the back of the queue before the step, so inputs a test queued earlier are read
// first. A step that asks for the title is not drawn; the result is false only when that return
// fails.
bool step_world_frame(const TestSession& session, yvex_core::World& world, std::uint16_t keys) {
  session.host->inputs.push_back(yvex_core::InputState{0, 0, 0, keys});
  bool ok = true;
  if (yvex_core::world_step(world) == yvex_core::StepResult::ToTitle) {
    ok = yvex_core::try_return_to_title(world).ok();
  } else {
    yvex_core::draw_world(world);
  }
  (void)yvex_out::take_frame(world.draw_list);
  // Dropping the recorded output each frame keeps long runs from piling it up, so a test that
  // wants to inspect frames or audio commands must step the world itself.
  session.draw->frames.clear();
  session.audio->commands.clear();
  return ok;
}

}  // namespace yvex_testkit
