// MIDI music: the SoundFont search and load, the 32 slots, and the player's synthesizer.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex/text.hpp"
#include "yvex_audio/audio.hpp"

namespace yvex_audio {
namespace {

namespace fs = std::filesystem;
constexpr const char* kMidiSlotsTarget = "yvex_audio::audio";
constexpr std::size_t kReadChunk = 8192;

// The error_code overload makes a missing or unreadable path count as no file instead of throwing.
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The extension after the last dot is "sf2" in any case; a leading dot is no extension.
bool has_sf2_extension(const fs::path& p) {
  const std::string name = p.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return yvex::ascii_lower(std::string_view(name).substr(dot + 1)) == "sf2";
}

// Tries the three fixed names in order, then takes the smallest path among the .sf2 entries.
// Directory order is unspecified, so taking the minimum gives the same choice on each run with the
// same files.
std::optional<std::string> search_folder(const std::string& dir) {
  for (const char* name : {"default.sf2", "FluidR3_GM.sf2", "GeneralUser.sf2"}) {
    const fs::path p = fs::path(dir) / name;
    if (is_file(p)) return p.string();
  }
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error part way ends the walk, but the entries found before it still count.
    if (ec) break;
    if (has_sf2_extension(it->path())) found.push_back(it->path().string());
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

yvex::Result<std::vector<std::uint8_t>, yvex::Error> read_in_chunks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return yvex::err(yvex::Error("cannot open the file").context(path));
  std::vector<std::uint8_t> bytes;
  std::array<char, kReadChunk> chunk{};
  // The last, short read sets the fail state yet still delivers bytes, which is why gcount is
  // tested too. A file of 20000 bytes arrives as 8192, 8192 and 3616, and the next read gets
  // nothing and ends the loop.
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
  }
  if (in.bad()) return yvex::err(yvex::Error("read failed").context(path));
  return bytes;
}

}  // namespace

// Both the loader and set_midi_slot build keys here, so a path and a bare name meet:
// "Music\Init.MID" becomes "init.mid".
std::string midi_file_key(std::string_view name) {
  const auto cut = name.find_last_of("/\\");
  return yvex::ascii_lower(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// A configured SoundFont that is missing ends the search, and the folders are not tried in its
// place.
std::optional<std::string> find_soundfont(const AudioOptions& options) {
  if (options.soundfont) {
    if (is_file(*options.soundfont)) return options.soundfont;
    YVEX_LOG(Warn, kMidiSlotsTarget, "midi: soundfont {} not found; {}", *options.soundfont, kWavFallback);
    return std::nullopt;
  }
  for (const auto& dir : options.soundfont_dirs) {
    if (auto found = search_folder(dir)) return found;
  }
  YVEX_LOG(Info, kMidiSlotsTarget, "midi: no SoundFont found (set soundfont / YVEX_SOUNDFONT); {}", kWavFallback);
  return std::nullopt;
}

// The size test must stay first, since the lambda reads at fixed offsets without checking the
// length. Bytes 4 to 7 hold the RIFF chunk size and are not compared.
bool has_soundfont_signature(std::span<const std::uint8_t> head) {
  const auto is = [&](std::size_t at, std::string_view tag) {
    return std::equal(tag.begin(), tag.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  return head.size() >= kSoundFontSignatureSize && is(0, "RIFF") && is(8, "sfbk");
}

// Returns true once a checked SoundFont is in the mixer state. Each failure before that leaves the
// state as it was and returns false.
bool AudioBackend::set_music_mode() {
  const auto path = find_soundfont(options);
  if (!path) return false;
  auto bytes = read_in_chunks(*path);
  if (!bytes.ok()) {
    YVEX_LOG(Warn, kMidiSlotsTarget, "midi: {:#}; {}", bytes.error(), kWavFallback);
    return false;
  }
  auto font = std::make_shared<SoundFont>(SoundFont{*path, std::move(bytes).value(), synth_engine});
  if (auto checked = synth_engine->check(*font); !checked.ok()) {
    YVEX_LOG(Warn, kMidiSlotsTarget, "midi: {:#}; {}", std::move(checked).error().context(*path), kWavFallback);
    return false;
  }
  YVEX_LOG(Info, kMidiSlotsTarget, "midi: soundfont {}", *path);
  // The file is read and checked before the lock is taken, so the output callback is not held up
  // by it.
  std::lock_guard lock(mixer->mutex);
  mixer->state.soundfont = std::move(font);
  return true;
}

// A playing slot is stopped before its bytes are replaced. A name that is not found empties the
// slot, and a slot number of kMidiSlots or more stores nothing.
void set_midi_slot(AudioBackend& b, std::uint32_t slot, std::string_view name) {
  if (b.active_midi_slot == slot) stop_midi(b);
  MidiBytes found;
  if (auto it = b.midi_files.find(midi_file_key(name)); it != b.midi_files.end()) {
    found = it->second;
  } else {
    YVEX_LOG(Warn, kMidiSlotsTarget, "midi: {} not in archive", yvex::utf8_lossy(name));
  }
  if (slot < kMidiSlots) b.midi_slots[slot] = std::move(found);
}

// The file is parsed before the lock is taken. An empty slot, a bad number or a failed parse still
// clears the player's old tracks, so the previous song does not carry on.
void start_midi_slot(AudioBackend& b, std::uint32_t slot) {
  const MidiBytes bytes = slot < kMidiSlots ? b.midi_slots[slot] : nullptr;
  std::optional<yvex_formats::MidiFile> file;
  if (bytes) {
    auto parsed = yvex_formats::read_midi_file(*bytes);
    if (parsed.ok()) {
      file = std::move(parsed).value();
      b.active_midi_slot = slot;
    } else {
      YVEX_LOG(Warn, kMidiSlotsTarget, "midi slot {}: {:#}", slot, parsed.error());
    }
  }
  std::lock_guard lock(b.mixer->mutex);
  if (auto* p = new_midi_synth(b.mixer->state)) {
    p->tracks.clear();
    p->cursors.clear();
    if (file) load_midi_tracks(*p, *file);
  }
}

// The tracks stay loaded, which lets restart_midi play them again from the start.
void stop_midi(AudioBackend& b) {
  {
    std::lock_guard lock(b.mixer->mutex);
    auto& player = b.mixer->state.midi_player;
    if (player && !player->tracks.empty()) {
      player->playing = false;
      player->synth->release_all();
    }
  }
  b.active_midi_slot.reset();
}

void restart_midi(SharedMixer& mixer) {
  std::lock_guard lock(mixer.mutex);
  if (auto* p = new_midi_synth(mixer.state); p && !p->cursors.empty()) {
    rewind_midi(*p);
    p->playing = true;
  }
}

// Hands back the player with a synthesizer that fits the output rate, building one only when there
// is none or the rate has changed. The callers hold the mixer lock. Null means that no SoundFont
// is loaded or that the build failed.
MidiPlayer* new_midi_synth(MixerState& s) {
  const auto rate = yvex::saturate_cast<std::uint32_t>(s.output_rate);
  if (s.midi_player && s.midi_player->synth_rate == rate) return &*s.midi_player;
  if (!s.soundfont) return nullptr;
  auto built = s.soundfont->engine->build(s.soundfont, rate);
  if (!built.ok()) {
    YVEX_LOG(Warn, kMidiSlotsTarget, "midi synth: {:#}", built.error());
    // Dropping the SoundFont stops each later call, including those from the output callback, from
    // repeating the failed build.
    s.soundfont.reset();
    return nullptr;
  }
  if (!s.midi_player) s.midi_player.emplace();
  auto& p = *s.midi_player;
  p.synth = std::move(built).value();
  // Samples rendered at the old rate are thrown away, while tracks and cursors are kept, so a rate
  // change does not unload the song.
  p.clock = 0;
  p.left.clear();
  p.right.clear();
  p.synth_rate = rate;
  return &p;
}

}  // namespace yvex_audio
