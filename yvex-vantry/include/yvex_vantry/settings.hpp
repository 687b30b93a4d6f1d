#pragma once
// The addresses and names the importer writes into packs and their attribution. They are
// the deployment's to fill; until then they are neutral placeholders under a reserved
// example domain, never guessed real ones. Tests pass their own.
#include <string>

namespace yvex_vantry {

struct ImporterSettings {
  std::string server_base = "https://patches.example.org/";  // the built-in patch server, ends in "/"
  std::string server_domain = "patches.example.org";
  std::string root_repository = "example";
  std::string project_url = "https://project.example.org/";
  std::string wiki_url = "https://wiki.example.org/yvex";
  std::string licence_url = "https://licences.example.org/by-sa/4.0/";
  std::string author_credit = "the game's author";
  // The host of the open font licence's web site; "/ofl" follows it in the licence test.
  std::string ofl_host = "fonts.example.org";
};

// The built-in values.
const ImporterSettings& default_importer_settings();

inline constexpr const char* kLicenceName = "Creative Commons Attribution-ShareAlike 4.0 International (CC BY-SA 4.0)";

}  // namespace yvex_vantry
