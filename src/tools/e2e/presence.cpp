// ---- the chat presence run ----
#include "common.hpp"

namespace yvex_e2e {

// The program with chat presence on and the chat client's socket in a runtime folder of its
// own: the handshake, the menu's status with the program's pid, and at SIGTERM the clear and
// close frames. A second client accepts and never answers: the game shows as usual and still
// ends promptly.
void presence_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  const std::vector<std::string>& base_env) {
  for (const bool silent : {false, true}) {
    const std::string tag = silent ? "presence-silent" : "presence";
    // The socket's folder is short and private, under the temporary folder: a socket's path holds
    // 107 bytes, which a build folder's path alone may pass.
    const yvex_testkit::TempDir runtime_dir{"ipc"};
    const fs::path& runtime = runtime_dir.path();
    const fs::path err = work / ("run-" + tag + ".err");
    yvex_testkit::IpcPeer peer((runtime / "discord-ipc-0").string(),
                               silent ? yvex_testkit::IpcPeerBehaviour::Silent : yvex_testkit::IpcPeerBehaviour::Answer);
    auto env = base_env;
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("YVEX_DISCORD=on");
    const auto t0 = Clock::now();
    const pid_t pid = spawn({program, demo.string(), "--no-launcher", "--save-dir", (work / ("save-" + tag)).string()}, env, err);
    check(pid > 0, tag + ": program started with the presence setting on");
    const Window w = pid > 0 ? wait_window(d, pid, t0) : 0;
    check(w != 0, tag + ": its window found");
    if (w) check(wait_for_picture(d, w, pid, err, [](const Grab&) { return true; }).presented, tag + ": a frame presented");
    const bool greeted = peer.wait_frames(silent ? 1 : 2, std::chrono::milliseconds(20'000));
    const auto frames = peer.frames();
    check(greeted && frames.at(0).opcode == 0 && frames[0].payload.find("\"v\":1") != std::string::npos,
          tag + ": the handshake with \"v\":1");
    if (!silent) {
      const bool menu = greeted && frames.at(1).payload.find("\"details\":\"In the menu\"") != std::string::npos &&
                        frames[1].payload.find("\"pid\":" + std::to_string(pid) + "}") != std::string::npos;
      check(menu, tag + ": the status \"In the menu\" with the program's pid");
    }
    if (pid > 0) ::kill(pid, SIGTERM);
    const auto t_term = Clock::now();
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
    const double took = std::chrono::duration<double>(Clock::now() - t_term).count();
    check(code && *code == 0, tag + ": exit status 0 after SIGTERM");
    std::printf("figure: %s: exit %.3f s after SIGTERM (aim 2 s)\n", tag.c_str(), took);
    if (silent) {
      check(took < 2.0, tag + ": ended within 2 s of SIGTERM");
    } else {
      const bool cleared = peer.wait_frames(4, std::chrono::milliseconds(5000));
      const auto all = peer.frames();
      check(cleared && all.at(2).payload.find("\"activity\":null") != std::string::npos && all.at(3).opcode == 2,
            tag + ": the clear frame and the close frame at the end");
    }
  }
}

}  // namespace yvex_e2e
