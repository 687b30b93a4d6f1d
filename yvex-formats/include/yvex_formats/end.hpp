#pragma once
// The two line primitives of the ending scripts. Both stop on a line feed rather than
// pass it: the ending scene consumes its line breaks itself.
#include <cstdint>
#include <span>
#include <string>

namespace yvex_formats {

struct EndScriptCursor {
  std::span<const std::uint8_t> script;
  std::uint64_t pos = 0;
};

// A decimal number with an optional sign (wrapping like the game's 32-bit arithmetic).
// When blanks, tabs or commas and then another number follow on the line, the cursor stops
// at that number; otherwise it moves on to the line's end (past NUL bytes there, so that
// NUL-separated numbers read one after another). 0 at the end of the script.
std::int32_t end_script_int(EndScriptCursor& cursor);

// The rest of the line up to a NUL, CR or LF as UTF-8 text, invalid sequences replaced.
// Only the file names of the commands are read this way (shown lines are read as stored
// bytes by the ending scene); they are decoded as the archive decodes its entry names,
// so that a name finds its entry.
std::string end_script_line(EndScriptCursor& cursor);

}  // namespace yvex_formats
