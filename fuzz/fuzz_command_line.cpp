// The command line: arguments separated by NUL bytes; parsing never crashes and answers a
// configuration, help or a refusal with status 2.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.hpp"
#include "yvex_app/settings/settings.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  auto r = yvex::parse_command_line(yvex::new_config(), args);
  if (!r.ok() && r.error().exit_status() != 0 && r.error().exit_status() != 2) std::abort();
  return 0;
}
