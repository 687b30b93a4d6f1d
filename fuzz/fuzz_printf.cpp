// The formatter takes templates from installed packs: any bytes and any arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <yvex_out/builtin.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace yvex_out;
  if (size == 0) return 0;
  // The first byte chooses the argument kinds (bit set = text), the rest is the template.
  const std::uint8_t kinds = data[0];
  const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<PrintfArg> args;
  std::vector<TextArg> text_args;
  for (int i = 0; i < 8; ++i) {
    if ((kinds >> i) & 1) {
      args.push_back(PrintfArg{std::string_view(format).substr(0, static_cast<std::size_t>(i))});
      text_args.push_back(TextArg{encode_sjis_text(format.substr(0, static_cast<std::size_t>(i)))});
    } else {
      args.push_back(PrintfArg{static_cast<std::int64_t>(size) * (i - 4) * 1000003});
      text_args.push_back(TextArg{static_cast<std::int64_t>(i) - 3});
    }
  }
  const auto out = format_builtin_for_import(format, args);
  if (out && out->size() > kPrintfMaxOutput) __builtin_trap();

  // The renderer's path: the same template as a pack's translation of a built-in text.
  const std::uint32_t id = builtin_ids()[kinds % builtin_ids().size()];
  const GameText text = format_builtin(id, text_args);
  PackTextMap pack;
  if (const auto key = text_ref_key(text.reference)) pack.insert_or_assign(*key, format);
  const std::string shown = format_builtin_for_render(pack, text.reference, text.text);
  (void)shown;
  return 0;
}
