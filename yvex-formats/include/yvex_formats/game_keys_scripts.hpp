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

// The two-letter codes in the file names of the practice cards 216..221 ("ecldata_{}.ecl",
// "stgenm_{}.anm"), one per boss character of those cards.
inline constexpr const char* kPracticeCardCodes[6] = {"aa", "ab", "ba", "bb", "ca", "cb"};

}  // namespace yvex_formats::game_keys
