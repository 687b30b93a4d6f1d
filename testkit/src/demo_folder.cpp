#include "yvex_testkit/demo_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include <yvex/numeric.hpp>
#include <yvex_core/msg.hpp>
#include <yvex_core/sound.hpp>
#include <yvex_core/stage.hpp>

#include "yvex_testkit/anm_writer.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/audio.hpp"
#include "yvex_testkit/demo_pack.hpp"
#include "yvex_testkit/demo_replays.hpp"
#include "yvex_testkit/demo_sheets.hpp"
#include "yvex_testkit/demo_story.hpp"
#include "yvex_testkit/music_writer.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/std_writer.hpp"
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

// A format-0 MIDI file of notes (key, length in ticks at 96 per quarter), one after another.
Bytes melody(const std::vector<std::pair<std::uint8_t, std::uint32_t>>& notes) {
  std::vector<MidiEvent> events{{0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}}};
  for (const auto& [key, length] : notes) {
    events.push_back({0, {0x90, key, 96}});
    events.push_back({length, {0x80, key, 0}});
  }
  return midi_file(0, 96, {midi_track(events)});
}

// One tune of the folder: a key, a tempo and the steps of its arpeggio and bass line, with the
// music room's title for it and where it plays.
struct Tune {
  std::string name;  // the music file's stem, as a stage or the title names it
  int key;           // semitones above A 440
  double step;       // seconds per arpeggio note
  std::array<int, 8> arp;
  std::array<int, 4> bass;
  std::string title;
  std::string plays;
};

// In the order the game meets them: the title, the stages (stage index n plays "th_0{n+1}"),
// the Extra stage and the ending.
const std::vector<Tune>& tunes() {
  static const std::vector<Tune> kTunes{
      {"yvex_01", 0, 0.25, {0, 3, 7, 12, 7, 3, 10, 5}, {-12, -9, -14, -7}, "Dusk over the Hollow", "The title screen's tune."},
      {"th_01", 2, 0.18, {0, 4, 7, 11, 12, 11, 7, 4}, {-12, -10, -8, -10}, "Lantern Road", "Stage 1's tune."},
      {"th_02", -3, 0.2, {0, 3, 5, 7, 10, 7, 5, 3}, {-12, -7, -9, -5}, "The Willow Ford", "Stage 2's tune."},
      {"th_03", 5, 0.16, {0, 7, 12, 14, 12, 7, 3, 7}, {-12, -16, -14, -9}, "Mill at Nightfall", "Stage 3's tune."},
      {"th_04", 7, 0.17, {0, 5, 9, 12, 9, 5, 7, 2}, {-12, -7, -5, -10}, "The Bell Tower", "Stage 4A's tune."},
      {"th_05", -2, 0.22, {0, 3, 7, 10, 14, 10, 7, 3}, {-12, -14, -9, -7}, "The Sunken Garden", "Stage 4B's tune."},
      {"th_06", 4, 0.15, {0, 4, 7, 9, 12, 9, 7, 4}, {-12, -8, -10, -5}, "Crossroads of Lights", "Stage 5's tune."},
      {"th_07", -7, 0.13, {0, 3, 6, 10, 12, 10, 6, 3}, {-12, -9, -11, -6}, "The Keeper's Hall", "Stage 6A's tune."},
      {"th_08", 1, 0.12, {0, 2, 3, 7, 12, 7, 3, 2}, {-12, -13, -10, -8}, "Heart of the Hollow", "Stage 6B's tune."},
      {"th_09", -5, 0.14, {0, 1, 5, 8, 12, 8, 5, 1}, {-12, -11, -13, -8}, "The Far Edge", "The Extra stage's tune."},
      {"yvex_02", 3, 0.3, {0, 4, 7, 11, 14, 11, 7, 4}, {-12, -5, -7, -10}, "Morning over the Hollow",
       "The endings' and the staff roll's tune."},
  };
  return kTunes;
}

// A few seconds of the tune in stereo, 16-bit at 44.1 kHz.
Bytes tune_pcm(const Tune& tune) {
  const std::uint32_t frames = kDemoMusicRate * kDemoMusicSeconds;
  std::vector<std::int16_t> out;
  out.reserve(std::size_t{frames} * 2);
  double pa = 0, pb = 0;
  const double base = 440.0 * std::pow(2.0, tune.key / 12.0);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kDemoMusicRate;
    const auto note = static_cast<std::uint32_t>(t / tune.step);
    const double fa = base * std::pow(2.0, tune.arp[note % 8] / 12.0);
    const double fb = base / 4 * std::pow(2.0, tune.bass[(note / 8) % 4] / 12.0);
    pa += 2.0 * 3.14159265358979 * fa / kDemoMusicRate;
    pb += 2.0 * 3.14159265358979 * fb / kDemoMusicRate;
    const double env = 1.0 - std::fmod(t, tune.step) / tune.step * 0.7;
    const double a = std::sin(pa) * 0.22 * env, b = std::sin(pb) * 0.28;
    out.push_back(sample(a + b));
    out.push_back(sample(a * 0.6 + b));
  }
  return pcm_frames(out);
}

// The same tune as a format-0 MIDI file at 96 ticks a quarter, for the MIDI music mode.
Bytes tune_midi(const Tune& tune) {
  const auto tempo = static_cast<std::uint32_t>(tune.step * 2 * 1e6);
  std::vector<MidiEvent> events{{0, {0xff, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16),
                                     static_cast<std::uint8_t>(tempo >> 8), static_cast<std::uint8_t>(tempo)}}};
  for (int bar = 0; bar < 4; ++bar) {
    const auto bass = static_cast<std::uint8_t>(57 - 12 + tune.key + tune.bass[static_cast<std::size_t>(bar)]);
    events.push_back({0, {0x91, bass, 80}});
    for (std::size_t k = 0; k < 8; ++k) {
      const auto key = static_cast<std::uint8_t>(69 + tune.key + tune.arp[k]);
      events.push_back({0, {0x90, key, 90}});
      events.push_back({48, {0x80, key, 0}});
    }
    events.push_back({0, {0x81, bass, 0}});
  }
  return midi_file(0, 96, {midi_track(events)});
}

// The stage's music file: each stage its own tune.
std::string stage_tune(std::uint64_t stage) { return stage == kSyntheticExtraStage ? "th_09" : fmt::format("th_0{}", stage + 1); }

// A stage file whose scenery stands in depth along the camera's road: road and meadow strips
// on the ground, trees and lanterns standing beside them, the camera flying along the road
// through a dusk fog, and the stage's tune.
Bytes stage_file(std::uint64_t stage) {
  StdInput in;
  in.music = {"bgm/" + stage_tune(stage) + ".mid", " ", " ", " "};
  const auto object = [](std::int16_t id, std::vector<StdQuadInput> quads) {
    return StdObjectInput{id, 0, {-320, -16, 0}, {640, 160, 120}, std::move(quads)};
  };
  in.objects.push_back(object(0, {{1, 0, 3, {-256, 0, 0, -256, 128, 0, 320}},
                                  {1, 0, 3, {256, 0, 0, 256, 128, 0, 320}},
                                  {1, 0, 0, {0, 0, 0, 0, 128, 0, 192}}}));
  in.objects.push_back(object(1, {{0, 0, 1, {-150, 0, 0, 48, 96}}, {0, 0, 1, {170, 40, 0, 48, 96}}}));
  in.objects.push_back(object(2, {{0, 0, 2, {-110, 0, 0, 32, 64}}, {0, 0, 2, {110, 0, 0, 32, 64}}}));
  for (int i = 0; i < 48; ++i) {
    const float y = static_cast<float>(i) * 128.0f;
    in.instances.push_back({0, 0, y, 0});
    in.instances.push_back({1, 0, y + 32, 0});
    if (i % 2 == 0) in.instances.push_back({2, 0, y + 96, 0});
  }
  in.script = {std_float_op(0, 5, 0, -100, 300),
               std_float_op(0, 7, 0, 400, -300),
               std_float_op(0, 9, 0, 0, 1),
               {0, 1, static_cast<std::int32_t>(0xFF2A1C48u), std::bit_cast<std::int32_t>(300.0f), std::bit_cast<std::int32_t>(900.0f)},
               {0, 6, 3000, 0, 0},
               std_float_op(0, 5, 0, 5600, 300),
               {3000, 31, 1, 0, 0}};
  return write_std(in);
}

// The music room's tracks: each tune's title and its comment.
std::vector<MusicCommentSpec> music_comments() {
  std::vector<MusicCommentSpec> out;
  for (const Tune& tune : tunes()) out.push_back({"bgm/" + tune.name + ".mid", tune.title, {tune.plays, "A loop made for trying the program."}});
  return out;
}

// Each stage's card: its name and its owner.
constexpr std::array<std::array<const char*, 2>, 9> kCardNames{{
    {"Lantern Sign \"Ring of Dusk\"", "The Lantern Keeper"},
    {"Willow Sign \"Lit Ford\"", "The Keeper of the Ford"},
    {"Mill Sign \"Dusk Sails\"", "The Keeper of the Mill"},
    {"Bell Sign \"Evening Peal\"", "The Keeper of the Bells"},
    {"Garden Sign \"Drowned Lamps\"", "The Keeper of the Garden"},
    {"Road Sign \"Two Lights\"", "The Crossroads Keeper"},
    {"Hall Sign \"Every Lantern\"", "The Keeper of the Hall"},
    {"Night Sign \"Dark Road\"", "The Heart of the Hollow"},
    {"Edge Sign \"Last Light\"", "The Keeper of the Edge"},
}};

// The last group's cards, from card 205 on: their names and owners. Cards 205 to 215 belong to
// the bosses of their start stages; 216 to 221 to six keepers met in practice only.
constexpr std::array<std::array<const char*, 2>, kDemoLastCardEnd - kDemoLastCardFirst> kLastCardNames{{
    {"Lantern Sign \"Ring of Midnight\"", "The Lantern Keeper"},
    {"Willow Sign \"Flooded Ford\"", "The Keeper of the Ford"},
    {"Mill Sign \"Sails of Ash\"", "The Keeper of the Mill"},
    {"Road Sign \"No Way Back\"", "The Crossroads Keeper"},
    {"Hall Sign \"Last Lantern Lit\"", "The Keeper of the Hall"},
    {"Night Sign \"Road Without Stars\"", "The Heart of the Hollow"},
    {"Edge Sign \"Light Beyond the Edge\"", "The Keeper of the Edge"},
    {"Road Sign \"Three Lights\"", "The Crossroads Keeper"},
    {"Edge Sign \"Falling Dark\"", "The Keeper of the Edge"},
    {"Bell Sign \"Midnight Peal\"", "The Keeper of the Bells"},
    {"Garden Sign \"Lamps Under Water\"", "The Keeper of the Garden"},
    {"Ember Sign \"Hearth of the Hollow\"", "The Ember Keeper"},
    {"Frost Sign \"Winter Lantern\"", "The Frost Keeper"},
    {"Moth Sign \"Wings at the Flame\"", "The Moth Keeper"},
    {"Tide Sign \"Lanterns Adrift\"", "The Tide Keeper"},
    {"Star Sign \"The Last Star\"", "The Star Keeper"},
    {"Hollow Sign \"Every Light Goes Out\"", "The Keeper of the Last Light"},
}};

// The keys of the texts the demo's own files hold, with those texts: what its pack gives for
// them, so that the pack's language covers the whole demo.
DemoTexts game_texts(const std::vector<std::uint64_t>& stages) {
  DemoTexts out = demo_dialogue_texts(stages);
  for (auto& text : demo_ending_texts()) out.push_back(std::move(text));
  // Each boss's card (declared once in its fight) carries a placeholder name in the stage
  // scripts; the pack names it.
  for (std::size_t g = 0; g < kDemoCards.size(); ++g) {
    out.emplace_back(fmt::format("spell/{}/name", kDemoCards[g]), kCardNames[g][0]);
    out.emplace_back(fmt::format("spell/{}/owner", kDemoCards[g]), kCardNames[g][1]);
  }
  for (std::size_t k = 0; k < kLastCardNames.size(); ++k) {
    const auto card = static_cast<std::size_t>(kDemoLastCardFirst) + k;
    out.emplace_back(fmt::format("spell/{}/name", card), kLastCardNames[k][0]);
    out.emplace_back(fmt::format("spell/{}/owner", card), kLastCardNames[k][1]);
  }
  const auto comments = music_comments();
  for (std::size_t t = 0; t < comments.size(); ++t) {
    out.emplace_back(fmt::format("music/{}/title", t), comments[t].title);
    for (std::size_t l = 0; l < comments[t].lines.size(); ++l) out.emplace_back(fmt::format("musiccmt/{}/{}", t, l), comments[t].lines[l]);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

DemoFiles demo_folder_files(const Typeface& face) {
  std::vector<ArchiveFileInput> data;
  auto add = [&](std::string name, Bytes bytes) {
    auto at = std::find_if(data.begin(), data.end(), [&](const ArchiveFileInput& f) { return f.name == name; });
    if (at == data.end()) {
      data.push_back({std::move(name), std::move(bytes), 'A'});
    } else {
      at->content = std::move(bytes);
    }
  };
  // The stages and screens of the synthetic game, with a look of their own for each enemy kind
  // and bullet; the demo's pictures, sheets, dialogue, stages and music then take their place.
  SyntheticGameSpec spec;
  // Every stage of the game's flow: both stage 4s (the shot type picks one), stage 5 with its
  // choice of road, both final stages and the Extra stage.
  spec.stages = {0, 1, 2, 3, 4, kSyntheticRouteStage, 6, 7, kSyntheticExtraStage};
  spec.varied_looks = true;
  spec.enemy_points = 1000;
  // Each boss declares a card of its own, once: a second card in the fight would declare it
  // again, and each declaration is a try, so one meeting of the card would count two.
  spec.card_ids = kDemoCards;
  spec.second_card = false;
  // The last group's cards, once unlocked, are practised as cards of their own.
  spec.last_cards = true;
  // A player who keeps the boss under fire for about two seconds of its card captures it.
  spec.card_life = 60;
  spec.middle_lane = true;
  std::vector<std::string> stage_sheets;
  const auto ends_with = [](const std::string& n, std::string_view tail) {
    return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (auto& file : synthetic_game_data_files(spec)) {
    if (ends_with(file.first, ".wav")) continue;
    if (ends_with(file.first, ".anm")) stage_sheets.push_back(file.first);
    add(file.first, std::move(file.second));
  }
  add("yvex_0100d.ver", version_file());
  for (auto& [name, bytes] : demo_sheet_files(face, stage_sheets)) add(name, std::move(bytes));
  for (const std::uint64_t g : spec.stages) {
    add(yvex_core::stage_file_name(g, false), stage_file(g));
    add(yvex_core::stage_file_name(g, true), stage_file(g));
    for (std::uint8_t s = 0; s < 12; ++s) add(yvex_core::dialogue_stem(g, s) + ".dat", demo_dialogue_file(g));
  }
  for (auto& [name, bytes] : demo_ending_files()) add(name, std::move(bytes));
  // The title's own picture leaves the name to the title menu, which shows it over the top menu only.
  const Canvas title = demo_title_picture(face, 640, 480, true);
  const Canvas plain = demo_title_picture(face, 640, 480, false);
  add("title00.png", encode_png(640, 480, plain.rgba));
  add("select00.png", encode_png(640, 480, plain.rgba));
  add("title00.jpg", encode_jpeg(640, 480, plain.rgba));
  // The logo is a whole screen: the supervisor draws it at the origin at its own size, under the
  // title's picture and on the screen a game's loading picture copies.
  add("yvexlogo.jpg", encode_jpeg(640, 480, title.rgba));
  for (auto& [name, bytes] : demo_notice_files(face)) add(name, std::move(bytes));
  add("result.jpg", encode_jpeg(640, 480, demo_result_picture(face).rgba));
  add("music.jpg", encode_jpeg(640, 480, demo_music_picture(face).rgba));
  std::vector<std::string> effects;
  for (const auto& row : yvex_core::SE_TABLE) {
    std::string n = fmt::format("{}.wav", row.stem);
    if (std::find(effects.begin(), effects.end(), n) == effects.end()) effects.push_back(n);
  }
  for (std::size_t i = 0; i < effects.size(); ++i) add(effects[i], wav_file({yvex_audio::WavSampleFormat::Int, 1, 22050, 16}, blip(static_cast<std::uint32_t>(i))));

  // Music: each tune streamed from the music archive, and as MIDI for the MIDI music mode.
  Bytes music{'Z', 'W', 'A', 'V', 1, 0, 0, 0, 0x00, 0x08, 0, 0, 0, 0, 0, 0};
  std::vector<BgmFormatSpec> table;
  for (const Tune& tune : tunes()) {
    const Bytes pcm = tune_pcm(tune);
    const auto size = static_cast<std::uint32_t>(pcm.size());
    // The loop starts in the middle of the track, on a whole stereo frame.
    table.push_back({tune.name + ".wav", static_cast<std::uint32_t>(music.size()), (size / 2) & ~3u, size});
    music.insert(music.end(), pcm.begin(), pcm.end());
    add("bgm/" + tune.name + ".mid", tune_midi(tune));
  }
  add("bgm/init.mid", melody({{60, 1}}));
  add("lyrix.fmt", write_bgm_format(table));
  add("musiccmt.txt", write_music_comments(music_comments()));
  const std::string note = "A small game made by yvex-demo-folder to try the program; nothing in it comes from the real game.\n";
  const DemoFiles packs = demo_pack_files(game_texts(spec.stages));
  std::vector<ArchiveEntry> entries;
  entries.reserve(data.size());
  for (const ArchiveFileInput& file : data) entries.push_back(encode_archive_entry(file));
  const auto folder = [&] {
    DemoFiles out{{"yvex.dat", write_archive_entries(entries)}, {"lyrix.dat", music}, {kDemoMarkerName, Bytes(note.begin(), note.end())}};
    out.insert(out.end(), packs.begin(), packs.end());
    return out;
  };
  // The title's idle demos play this very game: they are recorded on the folder as it stands
  // without them.
  auto replays = record_demo_replays(folder());
  if (!replays.ok()) throw std::runtime_error("the demo replays could not be recorded: " + replays.error().display());
  for (const DemoReplayFile& replay : replays.value()) entries.push_back(encode_archive_entry({replay.name, replay.bytes, 'A'}));
  return folder();
}

std::string demo_folder_refusal(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(folder);
  const auto status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return folder + " is not a folder";
    // Only a folder this tool wrote is written again: anything else may hold a real game.
    const bool ours = fs::is_regular_file(path / kDemoMarkerName, ec);
    if (!ours && fs::directory_iterator(path, ec) != fs::directory_iterator()) {
      return folder + " is not empty and is no demo folder: give a new or an empty folder";
    }
    if (ec) return folder + " cannot be read (" + ec.message() + ")";
    if (::access(path.c_str(), W_OK | X_OK) != 0) return folder + " cannot be written (" + std::strerror(errno) + ")";
    return {};
  }
  // A folder still to be made needs a writable folder to be made in.
  fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  while (!fs::exists(parent, ec) && parent.has_parent_path() && parent != parent.parent_path()) parent = parent.parent_path();
  if (!fs::is_directory(parent, ec)) return folder + " cannot be made: " + parent.string() + " is not a folder";
  if (::access(parent.c_str(), W_OK | X_OK) != 0) {
    return folder + " cannot be made in " + parent.string() + " (" + std::strerror(errno) + ")";
  }
  return {};
}

std::string write_demo_folder_or_error(const std::string& folder) {
  if (std::string refused = demo_folder_refusal(folder); !refused.empty()) return refused;
  std::string error;
  const auto face = Typeface::open(kDemoFontPath, error);
  if (!face) return error + " (the demo's text is drawn with it: install fonts-dejavu-core)";
  DemoFiles files;
  try {
    files = demo_folder_files(*face);
  } catch (const std::exception& e) {
    return std::string("the demo folder could not be made: ") + e.what();
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return folder + ": " + ec.message();
  for (const auto& [name, bytes] : files) {
    // Through a sibling file, so that a failed write leaves no half file under the real name.
    const auto path = std::filesystem::path(folder) / name;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return path.parent_path().string() + ": " + ec.message();
    const auto tmp = std::filesystem::path(path.string() + ".tmp");
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return tmp.string() + ": " + std::strerror(errno);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
      std::filesystem::remove(tmp, ec);
      return path.string() + ": write failed";
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) return path.string() + ": " + ec.message();
  }
  return {};
}

bool write_demo_folder(const std::string& folder) { return write_demo_folder_or_error(folder).empty(); }

}  // namespace yvex_testkit
