#include "yvex_testkit/demo_folder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include <yvex/numeric.hpp>
#include <yvex_core/sound.hpp>

#include "yvex_testkit/anm_writer.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/audio.hpp"
#include "yvex_testkit/music_writer.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::int16_t sample(double v) { return yvex::saturate_cast<std::int16_t>(std::round(v * 32767.0)); }

// A short rising or falling blip, different for each effect number (mono, 22050 Hz).
std::vector<std::int32_t> blip(std::uint32_t index) {
  const std::uint32_t rate = 22050, n = rate / 12;
  std::vector<std::int32_t> s(n);
  const double f0 = 330.0 * std::pow(2.0, static_cast<double>(index % 12) / 12.0);
  const double f1 = index % 2 ? f0 * 2.0 : f0 / 2.0;
  double phase = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    phase += 2.0 * 3.14159265358979 * (f0 + (f1 - f0) * t) / rate;
    s[i] = sample(0.5 * (1.0 - t) * (std::sin(phase) > 0 ? 1.0 : -1.0) * 0.6);
  }
  return s;
}

// Twenty seconds of a stereo arpeggio over a bass line, 16-bit at 44.1 kHz.
Bytes music_pcm() {
  const std::uint32_t frames = kDemoMusicRate * kDemoMusicSeconds;
  std::vector<std::int16_t> out;
  out.reserve(std::size_t{frames} * 2);
  static constexpr int kArp[8] = {0, 3, 7, 12, 7, 3, 10, 5};
  static constexpr int kBass[4] = {-12, -9, -14, -7};
  const double step = 0.25;  // seconds per arpeggio note
  double pa = 0, pb = 0;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kDemoMusicRate;
    const auto note = static_cast<std::uint32_t>(t / step);
    const double fa = 440.0 * std::pow(2.0, kArp[note % 8] / 12.0);
    const double fb = 110.0 * std::pow(2.0, kBass[(note / 8) % 4] / 12.0);
    pa += 2.0 * 3.14159265358979 * fa / kDemoMusicRate;
    pb += 2.0 * 3.14159265358979 * fb / kDemoMusicRate;
    const double env = 1.0 - std::fmod(t, step) / step * 0.7;
    const double a = std::sin(pa) * 0.25 * env, b = std::sin(pb) * 0.3;
    out.push_back(sample(a + b));
    out.push_back(sample(a * 0.6 + b));
  }
  return pcm_frames(out);
}

// A dusk gradient with a pale band: the demo's title picture.
std::vector<std::uint8_t> title_art(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &px[(std::size_t{y} * w + x) * 4];
      const bool band = y > h * 2 / 5 && y < h * 3 / 5 && ((x / 16 + y / 16) % 2 == 0);
      p[0] = band ? 240 : kDemoTitleColour[0];
      p[1] = band ? 220 : kDemoTitleColour[1];
      p[2] = band ? 180 : kDemoTitleColour[2];
      p[3] = 255;
    }
  }
  return px;
}

Bytes sprite_file(std::string_view image, std::uint32_t seed) {
  std::vector<std::uint8_t> rgba(32 * 32 * 4);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      auto* p = &rgba[(y * 32 + x) * 4];
      const std::uint32_t v = (x * 7 + y * 13 + seed * 31) % 256;
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(255 - v);
      p[2] = static_cast<std::uint8_t>((v * 3) % 256);
      p[3] = 255;
    }
  }
  AnmEntrySpec e;
  e.name = std::string(image);
  e.width = 32;
  e.height = 32;
  e.sprites.push_back(yvex_formats::AnmSprite{0, 0, 0, 32, 32});
  e.scripts.push_back(AnmScriptSpec{0, anm_instr(0, 0, {})});
  e.texture = zoxi_from_rgba(1, 32, 32, rgba);
  return write_anm({e});
}

// A format-0 MIDI file of notes (key, length in ticks at 96 per quarter), one after another.
Bytes melody(const std::vector<std::pair<std::uint8_t, std::uint32_t>>& notes) {
  std::vector<MidiEvent> events{{0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}}};
  for (const auto& [key, length] : notes) {
    events.push_back({0, {0x90, key, 96}});
    events.push_back({length, {0x80, key, 0}});
  }
  return midi_file(0, 96, {midi_track(events)});
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> demo_folder_files() {
  const Bytes pcm = music_pcm();
  const auto pcm_bytes = static_cast<std::uint32_t>(pcm.size());
  const std::uint32_t offset = 16;
  // The loop starts in the middle of the track, on a whole stereo frame.
  const std::uint32_t loop_start = (pcm_bytes / 2) & ~3u;
  std::vector<ArchiveFileInput> data;
  auto add = [&](std::string name, Bytes bytes) { data.push_back({std::move(name), std::move(bytes), 'A'}); };
  add("yvex_0100d.ver", version_file());
  add("lyrix.fmt", write_bgm_format({{"demo_title.wav", offset, loop_start, pcm_bytes}}));
  add("musiccmt.txt", write_music_comments({{"demo_title.mid", "Dusk over the hollow", {"A loop made for trying the program."}}}));
  const auto art = title_art(640, 480);
  add("title00.jpg", encode_jpeg(640, 480, art));
  add("yvexlogo.jpg", encode_jpeg(256, 128, title_art(256, 128)));
  add("info00.jpg", encode_jpeg(640, 480, art));
  add("info01.jpg", encode_jpeg(640, 480, art));
  std::uint32_t seed = 0;
  for (const char* name : {"text", "nowloading", "ascii", "capture", "title", "player00", "enemy", "etama"}) {
    add(fmt::format("{}.anm", name), sprite_file(fmt::format("data/{}.png", name), seed++));
  }
  std::vector<std::string> effects;
  for (const auto& row : yvex_core::SE_TABLE) {
    std::string n = fmt::format("{}.wav", row.stem);
    if (std::find(effects.begin(), effects.end(), n) == effects.end()) effects.push_back(n);
  }
  for (std::size_t i = 0; i < effects.size(); ++i) add(effects[i], wav_file({yvex_audio::WavSampleFormat::Int, 1, 22050, 16}, blip(static_cast<std::uint32_t>(i))));
  add("title00.png", encode_png(640, 480, art));
  add("select00.png", encode_png(640, 480, art));
  // The title, the screens around a game and the stages of the synthetic game, so that a game
  // started from the title plays; the demo's own pictures, sounds and music stay.
  // The game's sprite files replace the demo's one-sprite stand-ins.
  auto ends_with = [](const std::string& n, std::string_view tail) {
    return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (auto& file : synthetic_game_data_files()) {
    // Named references, not a structured binding: the fuzz build's clang cannot capture one.
    const std::string& name = file.first;
    auto& bytes = file.second;
    auto at = std::find_if(data.begin(), data.end(), [&](const ArchiveFileInput& f) { return f.name == name; });
    if (ends_with(name, ".wav")) continue;
    if (at == data.end()) {
      add(name, std::move(bytes));
    } else if (ends_with(name, ".anm")) {
      at->content = std::move(bytes);
    }
  }
  add("bgm/init.mid", melody({{60, 1}}));
  add("bgm/demo_title.mid", melody({{60, 96}, {64, 96}, {67, 96}, {72, 192}, {67, 96}, {64, 96}, {60, 192}}));

  Bytes music{'Z', 'W', 'A', 'V', 1, 0, 0, 0, 0x00, 0x08, 0, 0, 0, 0, 0, 0};
  music.insert(music.end(), pcm.begin(), pcm.end());
  return {{"yvex.dat", write_archive(data)}, {"lyrix.dat", std::move(music)}};
}

bool write_demo_folder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  for (const auto& [name, bytes] : demo_folder_files()) {
    const auto path = std::filesystem::path(folder) / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}

}  // namespace yvex_testkit
