#pragma once
// Constants that must equal those of the game's own files. The values here are stand-ins
// chosen to exercise every path of the algorithms that use them (block sizes that are not
// multiples of 4, limits shorter than typical inputs); tests take their fixtures from here.
#include <cstdint>

#include "yvex_formats/archive.hpp"

namespace yvex_formats::game_keys {

// Scrambling of the 12-byte data-archive header that follows the magic.
inline constexpr ScrambleParams kArchiveHeader{13, 0x40, 0x1b, 0x37};
// Scrambling of the data-archive entry table.
inline constexpr ScrambleParams kArchiveTable{0x3e, 0x1000, 0x51, 0xe9};

// Added (mod 2^32) to the entry count stored in the archive header.
inline constexpr std::uint32_t kArchiveCountBias = 0x13579bdfu;
// Added (mod 2^32) to the table offset stored in the archive header.
inline constexpr std::uint32_t kArchiveTableOffsetBias = 0x2468ace0u;
// Added (mod 2^32) to the decoded table size stored in the archive header.
inline constexpr std::uint32_t kArchiveTableSizeBias = 0x0f1e2d3cu;

// Scrambling of archive entries tagged "edz*" (one set per type byte below).
inline constexpr ScrambleParams kEntryStar{0x99, 0x2000, 0x1a, 0x0b};
// Entries tagged "edz-".
inline constexpr ScrambleParams kEntryDash{0x4d, 0x300, 0x2c, 0x11};
// Entries tagged "edzA".
inline constexpr ScrambleParams kEntryA{0x102, 0x4000, 0x3d, 0x29};
// Entries tagged "edzE".
inline constexpr ScrambleParams kEntryE{0x25, 0x200, 0x4f, 0x53};
// Entries tagged "edzJ".
inline constexpr ScrambleParams kEntryJ{0x7f, 0x1800, 0x61, 0x07};
// Entries tagged "edzM".
inline constexpr ScrambleParams kEntryM{0x1c3, 0x1000, 0x73, 0x3b};
// Entries tagged "edzT".
inline constexpr ScrambleParams kEntryT{0x36, 0x500, 0x85, 0x71};
// Entries tagged "edzW".
inline constexpr ScrambleParams kEntryW{0x5b, 0x8000, 0x97, 0x1f};

// Scrambling of the score file, in both directions.
inline constexpr ScrambleParams kScoreFile{0x3b, 0x100, 0xa7, 0x4d};

// The type bytes that follow "edz" in a tagged entry.
inline constexpr std::uint8_t kEntryTypes[8] = {'*', '-', 'A', 'E', 'J', 'M', 'T', 'W'};

// The parameter set of an entry type byte, or nullptr when the byte is not a type.
constexpr const ScrambleParams* entry_scramble(std::uint8_t type) {
  switch (type) {
    case '*': return &kEntryStar;
    case '-': return &kEntryDash;
    case 'A': return &kEntryA;
    case 'E': return &kEntryE;
    case 'J': return &kEntryJ;
    case 'M': return &kEntryM;
    case 'T': return &kEntryT;
    case 'W': return &kEntryW;
    default: return nullptr;
  }
}

}  // namespace yvex_formats::game_keys
