#pragma once
// A fixed environment for code that reads variables through an EnvLookup.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "yvex_app/shell/platform.hpp"

namespace yvex_testkit {

inline yvex::EnvLookup fake_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace yvex_testkit
