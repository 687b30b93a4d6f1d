#pragma once
// A game folder of the synthetic game and a loopback patch server offering its German
// translation (a base patch and lang_de with every dialogue box translated as "Zeile {n}"),
// with the configuration folder the jobs build into and the server choice that reaches them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <yvex_testkit/archive_writer.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/https_server.hpp>
#include <yvex_testkit/patch_repo.hpp>
#include <yvex_testkit/synthetic_game.hpp>
#include <yvex_testkit/world.hpp>
#include <yvex_vantry/lib.hpp>

#include <yvex_core/task.hpp>

#include "yvex_app/packs/mount.hpp"
#include "yvex_app/translations/import.hpp"

extern char** environ;

namespace yvex_translation_rig {

inline yvex_testkit::SyntheticGameSpec translation_game_spec() {
  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  spec.wave_frames = 300;
  spec.card_frames = 120;
  return spec;
}

// The server choice that reaches the rig's patch server at `base` ("https://127.0.0.1:PORT/root/")
// and trusts its certificate; a retry does not wait.
inline yvex::TranslationServer rig_server_choice(std::string base, std::string ca_pem) {
  yvex::TranslationServer choice;
  choice.settings.server_base = std::move(base);
  choice.settings.server_domain = "127.0.0.1";
  choice.settings.root_repository = "root";
  choice.ca_pem = std::move(ca_pem);
  choice.sleeper = [](std::chrono::milliseconds) {};
  return choice;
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
    // A whole game folder, so the program itself can start on it.
    tk::write_game_folder(game.string(), tk::synthetic_game_options(translation_game_spec()));
    data = tk::read_bytes(game / "yvex.dat");
    auto vanilla = yvex_vantry::read_vanilla_texts("yvex.dat", data);
    tk::RepoPatch base{.id = "base_yvex"};
    base.add("stringdefs.js", "{}");
    tk::RepoPatch de{.id = "lang_de", .title = "Deutsch", .dependencies = {"base_yvex"}};
    if (vanilla) {
      for (const auto& [file, text] : tk::translated_dialogue_jdiffs(*vanilla, "Zeile ")) de.add(file, text);
    }
    repo.patches = {base, de};
    mount();
    choice = rig_server_choice(server.url("/root/"), server.ca_pem());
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

// The pack's text of the first dialogue line a headless world of the rig's game draws with
// the pack mounted, or why there is none (starting with "no ").
inline std::string pack_dialogue_drawn(const std::shared_ptr<const yvex::MountedPack>& pack) {
  if (!pack) return "no pack";
  const yvex_testkit::TestSession session = yvex_testkit::synthetic_game_session(translation_game_spec());
  yvex_core::BootRequest request = session.request();
  request.mounted_pack = pack;
  auto booted = yvex_core::boot_world_now(std::move(request));
  if (!booted.ok()) return "no world: " + std::string(booted.error().display());
  yvex_core::World w = std::move(booted).value();
  if (!yvex_testkit::set_up_synthetic_stage(w, 0, 0, 1).ok()) return "no stage";
  const std::optional<std::string> drawn = yvex_testkit::first_drawn_dialogue_key(w);
  if (!drawn) return "no line drawn";
  if (!pack->texts.contains(*drawn)) return "no pack text for " + *drawn;
  return std::string(pack->texts.at(*drawn));
}

// Starts the program on the game folder with the environment given and its standard error
// into `log`; ends it by SIGTERM once the log holds `wanted` (or it has ended by itself, or two
// minutes have passed). Answers the log.
inline std::string program_log_until(const std::string& program, const std::filesystem::path& game,
                                     const std::filesystem::path& log, const std::vector<std::string>& env,
                                     std::string_view wanted) {
  // The environment: this process's, each entry of `env` in place of the variable it names.
  std::vector<std::string> vars(env.begin(), env.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto named = [&](const std::string& v) { return v.substr(0, v.find('=')) == entry.substr(0, entry.find('=')); };
    if (std::none_of(env.begin(), env.end(), named)) vars.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = program, folder = game.string();
  char* const argv[] = {path.data(), folder.data(), nullptr};
  // Spawned, not forked: this process runs other threads (the patch server's among them).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "spawn failed";
  int status = 0;
  bool ended = false, seen = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!seen && !ended && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = yvex_testkit::read_text(log).find(wanted) != std::string::npos;
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  return yvex_testkit::read_text(log);
}

}  // namespace yvex_translation_rig
