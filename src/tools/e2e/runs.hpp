// The runs of the end-to-end driver, one file each.
#pragma once

#include "common.hpp"

namespace yvex_e2e {

// Where a run takes env by value, it can rewrite entries such as the config folder without
// changing the caller's list for the next run.
void overlay_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                 std::vector<std::string> env);

// Starts the program twice, first with a peer that answers, then with a silent one; base_env is
// copied for each pass, so one pass's socket folder never reaches the other. Only the silent pass
// fails when the exit takes 2 s or more.
void presence_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  const std::vector<std::string>& base_env);

void port_menu_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                   std::vector<std::string> env);

void declarative_card_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                          std::vector<std::string> env);

void declarative_acceptance_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                                std::vector<std::string> env);

void declarative_menu_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                          std::vector<std::string> env);

void play_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
              std::vector<std::string> env);

void damaged_archive_runs(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                          std::vector<std::string> env);

void launcher_runs(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                   std::vector<std::string> env);

// env must already hold XDG_CONFIG_HOME= and YVEX_LOG= entries, since they are replaced, not
// added, and the run reads port.cfg and the focus lines that depend on them. Key presses are
// bounded by focus order: a scale row at index 3 gets at most 7 tries.
void settings_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  std::vector<std::string> env);

void stats_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
               std::vector<std::string> env);

// Takes no demo folder because it writes its own game and replay under work. Needs ffprobe to
// count the exported frames.
void replays_tab_run(Display* d, const std::string& program, const fs::path& work, std::vector<std::string> env);

// The only run here without a Display.
void ship_runs(const std::string& program, const fs::path& demo, const fs::path& work, const std::vector<std::string>& env);

void notices_runs(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  std::vector<std::string> env);

void demo_texts_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                    const std::vector<std::string>& env);

void pack_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
              std::vector<std::string> env);

}  // namespace yvex_e2e
