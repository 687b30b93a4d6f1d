// An off-screen picture of the launcher to hold the window's capture against: the launcher's
// state built from the same settings and folders as the program builds it, its passes run until
// the title picture has arrived, painted by the program's own launcher painting into a headless
// GPU at the window's size and read back, with the rectangles of its focus targets.
#pragma once

#include "common.hpp"

namespace yvex_e2e {

// A rectangle of the picture in pixels, [x0, x1) × [y0, y1).
struct PictureArea {
  std::string name;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct LauncherReference {
  Grab picture;                      // empty when it could not be made (see `error`)
  std::vector<PictureArea> targets;  // the focus targets in focus order ("Play", "Row(\"scale\")", ...)
  PictureArea tab_bar;
  double title_wait_ms = 0;  // from the first pass to the title picture's arrival (or refusal)
  std::string error;
};

// The environment the program sees: this process's with the run's own variables in place.
yvex::EnvLookup run_env_lookup(const std::vector<std::string>& run_env);

// The configuration the program starts its launcher with for these arguments (without the
// program's own name): defaults, port.cfg of the configuration folder the environment names,
// the environment, then the arguments.
yvex::PortConfig reference_config(const std::vector<std::string>& args, const std::vector<std::string>& run_env);

// The launcher's main screen on `tab`, `width` × `height` pixels at scale factor 1, as its first
// frames show it (keys focus, Play focused, no pointer over it).
LauncherReference launcher_reference(const yvex::PortConfig& config, yvex::LauncherTab tab, std::uint32_t width,
                                     std::uint32_t height, const std::vector<std::string>& run_env);

// What may differ between the window and its off-screen render: a channel by this much (the
// same GPU path draws both), and this share of the pixels (text edges and the caret's blink).
constexpr int kFrameTolerance = 12;
constexpr double kTabBarShare = 0.005;
constexpr double kFrameShare = 0.01;

// The pointer to the screen's bottom-right corner, off the program's window.
void pointer_away(Display* d);

struct PictureMatch {
  bool same = false;
  double differing = 1;   // the share of the compared pixels beyond the tolerance
  std::size_t compared = 0;
  std::string what() const;
};

// Pixels of `area` (the whole picture when empty) whose colour differs by more than `tolerance`
// in a channel; the pictures are the same when at most `share` of them do. Pictures of other
// sizes differ.
PictureMatch compare_pictures(const Grab& a, const Grab& b, int tolerance, double share, const PictureArea& area = {});

// The comparison; when the pictures differ, NAME-window.png, NAME-reference.png and
// NAME-diff.png (differing pixels red over a dimmed window) go into `work`.
PictureMatch match_reference(const Grab& window, const Grab& reference, const fs::path& work, const std::string& name,
                             int tolerance, double share, const PictureArea& area = {});

}  // namespace yvex_e2e
