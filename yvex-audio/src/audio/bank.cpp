// The sound-effect bank: one voice per row of the effect table, the MIDI files of the game data.
#include <algorithm>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex/text.hpp"
#include "yvex_audio/audio.hpp"
#include "yvex_audio/wav.hpp"
#include "yvex_core/content.hpp"
#include "yvex_core/sound.hpp"

namespace yvex_audio {
namespace {

constexpr const char* kBankTarget = "yvex_audio::audio";

std::string_view format_word(WavSampleFormat f) { return f == WavSampleFormat::Int ? "Int" : "Float"; }

// The size test comes first because a name shorter than four characters would wrap the subtraction
// and make substr throw. The match is case-sensitive.
bool ends_with_mid(std::string_view name) { return name.size() >= 4 && name.substr(name.size() - 4) == ".mid"; }

}  // namespace

// Turns the whole clip into stereo float frames, so the mixer needs no case for mono or bit depth.
// The format check also keeps filled within the two entries of frame, because it lets through one
// or two channels and nothing else.
yvex::Result<SeClip, yvex::Error> decode_sound_effect(std::span<const std::uint8_t> wav) {
  auto opened = open_wav(wav);
  if (!opened.ok()) return yvex::err(yvex::Error::from(opened.error()));
  auto reader = std::move(opened).value();
  const auto& info = reader.info;
  if (info.format != WavSampleFormat::Int || (info.channels != 1 && info.channels != 2) ||
      (info.bits != 8 && info.bits != 16)) {
    return yvex::err(yvex::Error(
        fmt::format("unsupported wav format {}/{}/{}", format_word(info.format), info.channels, info.bits)));
  }
  // A voice at rate 0 would never move off its first frame.
  if (info.rate == 0) return yvex::err(yvex::Error("unsupported wav sample rate 0"));
  // Full scale maps to 1, so a 16-bit sample of 16384 becomes 0.5.
  const float scale = info.bits == 8 ? 1.0f / 128.0f : 1.0f / 32768.0f;
  SeClip clip;
  clip.rate = info.rate;
  const std::size_t width = info.bits / 8;
  // For 16-bit stereo, 400 bytes give 400 / (2 * 2) = 100 frames.
  clip.frames.reserve(reader.data.size() / (width * info.channels));
  std::array<float, 2> frame{};
  std::size_t filled = 0;
  for (;;) {
    auto sample = next_wav_sample(reader);
    if (!sample.ok()) return yvex::err(yvex::Error::from(sample.error()));
    // An empty optional ends the data. A left sample still waiting for its right one is dropped,
    // since only full frames are pushed.
    if (!sample.value()) break;
    frame[filled++] = static_cast<float>(*sample.value()) * scale;
    if (filled == info.channels) {
      if (info.channels == 1) frame[1] = frame[0];
      clip.frames.push_back(frame);
      filled = 0;
    }
  }
  return clip;
}

// Voice i belongs to stems[i], and play_sound_effect uses that index as the effect id. A stem that
// fails to load therefore still gets a voice, with a null clip, so that the ids after it do not
// shift.
void load_sound_bank_from(AudioBackend& b, std::span<const std::string_view> stems,
                          std::span<const std::string> entry_names, const EntryReader& read) {
  std::vector<SeVoice> voices;
  voices.reserve(stems.size());
  std::vector<std::pair<std::string_view, std::shared_ptr<const SeClip>>> loaded;
  for (const auto stem : stems) {
    // Rows with the same stem share one clip but have separate voices, so they can sound at the
    // same time.
    auto known = std::find_if(loaded.begin(), loaded.end(), [&](const auto& l) { return l.first == stem; });
    std::shared_ptr<const SeClip> clip;
    if (known != loaded.end()) {
      clip = known->second;
    } else {
      auto bytes = read(fmt::format("{}.wav", stem));
      auto decoded = bytes.ok() ? decode_sound_effect(bytes.value()) : yvex::Result<SeClip, yvex::Error>(yvex::err(bytes.error()));
      if (decoded.ok()) {
        clip = std::make_shared<const SeClip>(std::move(decoded).value());
      } else {
        YVEX_LOG(Warn, kBankTarget, "{}.wav: {:#}", stem, decoded.error());
      }
      // A failure is remembered as a null clip, so a repeated stem is read and warned about once.
      loaded.emplace_back(stem, clip);
    }
    SeVoice v;
    v.clip = std::move(clip);
    voices.push_back(std::move(v));
  }
  {
    // Reading and decoding are done by now, so the output callback waits only for this swap.
    std::lock_guard lock(b.mixer->mutex);
    b.mixer->state.voices = std::move(voices);
  }
  for (const auto& name : entry_names) {
    if (!ends_with_mid(name)) continue;
    auto bytes = read(name);
    if (!bytes.ok()) {
      YVEX_LOG(Warn, kBankTarget, "{}: {:#}", name, bytes.error());
      continue;
    }
    // The key drops folder and case, so a later entry with the same file name replaces an earlier
    // one.
    b.midi_files[midi_file_key(name)] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
  }
  // This has to follow the loop, because set_midi_slot looks the name up in midi_files.
  set_midi_slot(b, kInitMidiSlot, kInitMidiName);
}

void AudioBackend::load_sound_bank(const yvex_core::GameData& data, const yvex_core::MountedPack*) {
  std::vector<std::string_view> stems;
  stems.reserve(yvex_core::SE_TABLE.size());
  for (const auto& row : yvex_core::SE_TABLE) stems.push_back(row.stem);
  const auto& names = data.is_pack() ? std::get<yvex_formats::PackFile>(data.v).names
                                     : std::get<yvex_formats::DataArchive>(data.v).names;
  load_sound_bank_from(*this, stems, names, [&](std::string_view name) -> yvex::Result<std::vector<std::uint8_t>, yvex::Error> {
    auto r = yvex_core::read_data_file(data, name);
    if (!r.ok()) return yvex::err(yvex::Error::from(r.error()));
    return std::move(r).value();
  });
}

}  // namespace yvex_audio
