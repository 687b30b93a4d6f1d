#pragma once
// Constants of the enemy-script files that must equal those of the game's own files.
// The values are stand-ins; tests take their fixtures from here.
#include <cstdint>

namespace yvex_formats::game_keys {

// XOR key of every byte of a spell card's name field.
inline constexpr std::uint8_t kSpellNameKey = 0xa5;
// XOR key of every byte of a spell card's owner field.
inline constexpr std::uint8_t kSpellOwnerKey = 0x3c;
// XOR key of every byte of a spell card's first comment field.
inline constexpr std::uint8_t kSpellComment1Key = 0x77;
// XOR key of every byte of a spell card's second comment field.
inline constexpr std::uint8_t kSpellComment2Key = 0xd2;
// XOR key of the masked texts that the HUD reads; a stored key byte ends the text.
inline constexpr std::uint8_t kMaskedTextKey = 0x5e;

// The spell-card display effect (effect slot 641): the values its record takes when a card is
// declared (a burst centred on the boss) and when the card is captured (the capture flash).
// `duration` is how long the effect lasts whatever its sprite's script does: the declaration's
// until the card's end ends it or turns it into the flash, the flash's past frame 130 of its
// clock, where the card's result is settled (and the settlement ends it).
struct CardEffectValues {
  std::int32_t segments = 0;
  float radius = 0;
  float radius2 = 0;
  float width = 0;
  float waves = 0;
  std::int32_t duration = 0;
  std::uint32_t colour = 0;  // 0xAARRGGBB of its sprite
  std::int16_t interrupt = 0;  // sent to its sprite; 0 sends none
};
inline constexpr CardEffectValues kCardDeclareEffect{48, 16.0f, 0.0f, 8.0f, 0.0f, 0x7FFFFFFF, 0xFFFFFFFFu, 0};
inline constexpr CardEffectValues kCardCaptureEffect{48, 16.0f, 0.0f, 8.0f, 0.0f, 140, 0xFFFFE0C0u, 1};

}  // namespace yvex_formats::game_keys
