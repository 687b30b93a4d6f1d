#pragma once
// A game folder of the synthetic game and a loopback patch server offering its German
// translation (a base patch and lang_de with every dialogue box translated as "Zeile {n}"),
// with the configuration folder the jobs build into and the server choice that reaches them.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <yvex_testkit/archive_writer.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/https_server.hpp>
#include <yvex_testkit/patch_repo.hpp>
#include <yvex_testkit/synthetic_game.hpp>
#include <yvex_vantry/lib.hpp>

#include "yvex_app/translations/import.hpp"

namespace yvex_translation_rig {

inline yvex_testkit::SyntheticGameSpec translation_game_spec() {
  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  spec.wave_frames = 300;
  spec.card_frames = 120;
  return spec;
}

struct TranslationRig {
  yvex_testkit::TempDir dir;
  std::filesystem::path game, config;
  std::vector<std::uint8_t> data;
  yvex_testkit::PatchRepoSpec repo{.id = "root"};
  yvex_testkit::HttpsServer server;
  yvex::TranslationServer choice;

  explicit TranslationRig(const char* name = "translation-rig") : dir(name) {
    namespace tk = yvex_testkit;
    game = dir.path() / "game";
    config = dir.path() / "config";
    std::filesystem::create_directories(game);
    std::vector<tk::ArchiveFileInput> files;
    for (auto& [file, bytes] : tk::synthetic_game_data_files(translation_game_spec())) files.push_back({file, bytes, 0});
    data = tk::write_archive(files);
    write("game/yvex.dat", data);
    auto vanilla = yvex_vantry::read_vanilla_texts("yvex.dat", data);
    tk::RepoPatch base{.id = "base_yvex"};
    base.add("stringdefs.js", "{}");
    tk::RepoPatch de{.id = "lang_de", .title = "Deutsch", .dependencies = {"base_yvex"}};
    if (vanilla) {
      for (const auto& [file, text] : tk::translated_dialogue_jdiffs(*vanilla, "Zeile ")) de.add(file, text);
    }
    repo.patches = {base, de};
    mount();
    choice.settings.server_base = server.url("/root/");
    choice.settings.server_domain = "127.0.0.1";
    choice.settings.root_repository = "root";
    choice.ca_pem = server.ca_pem();
    choice.sleeper = [](std::chrono::milliseconds) {};
  }
  void mount() { yvex_testkit::mount_patch_repo(server, "/root/", repo); }
  void write(const std::filesystem::path& relative, std::span<const std::uint8_t> bytes) const {
    const auto p = dir.path() / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void write(const std::filesystem::path& relative, std::string_view text) const {
    write(relative, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  std::filesystem::path packs() const { return config / "packs"; }
};

}  // namespace yvex_translation_rig
