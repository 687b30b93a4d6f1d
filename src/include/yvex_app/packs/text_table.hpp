#pragma once
// The common shape of a pack's text table — one JSON object whose members are all strings —
// read directly, without building a document or handing each token through a parser's events.
// Anything else (a nested value, a number, a syntax error, a bad escape or invalid UTF-8) is
// refused here and left to the general JSON reader, which gives its warnings and messages; what
// this reader accepts it reads exactly as that reader would.
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace yvex {

// Members of the tables read so far, in their order, as views: into the tables' own bytes, or
// into `decoded` for strings that held escapes. The tables' bytes must outlive the views.
struct TextTableViews {
  std::vector<std::pair<std::string_view, std::string_view>> members;
  std::vector<std::unique_ptr<char[]>> decoded;
};

// Appends the members of `text` when it is a flat object of strings and answers true;
// otherwise answers false and leaves `views` as it was.
bool append_flat_text_table(std::string_view text, TextTableViews& views);

}  // namespace yvex
