// A font's names and licence from raw bytes, and the chain over a few characters.
#include <cstddef>
#include <cstdint>

#include "yvex_vantry/fontchain.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const yvex_vantry::DeclaredFont declared{"r/p", "f.ttf", "downloaded", std::nullopt};
  auto info = yvex_vantry::parse_font_licence(declared, std::vector<std::uint8_t>(data, data + size));
  if (!info) return 0;
  std::vector<yvex_vantry::FontLicenceInfo> fonts;
  fonts.push_back(std::move(*info));
  const auto chain = yvex_vantry::font_chain_coverage(fonts, std::string("x"), {U'a', U'Z', 0x3042, 0x1F600});
  return chain.notes.size() == chain.chain.size() ? 0 : 1;
}
