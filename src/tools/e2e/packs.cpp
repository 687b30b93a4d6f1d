// ---- the presentation pack run ----
#include "common.hpp"

namespace yvex_e2e {

// A pack in the configuration folder's "packs" whose language is the screen language: its
// title picture replaces the game's, so the window shows the pack's colour where the title's
// own top colour was; without the pack the game's colour comes back.
void pack_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
              std::vector<std::string> env) {
  const fs::path cfg = work / "pack-config";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  env.push_back("LANGUAGE=en");
  constexpr std::uint8_t kPackColour[3] = {20, 190, 60};
  const fs::path pack = cfg / "yvex" / "packs" / "lang_en";
  yvex_testkit::PresentationPack p;
  p.add_text("pack.toml", yvex_testkit::pack_toml_text("lang_en", "en"));
  p.add_text("text/msg.json", yvex_testkit::text_table_json({{"msg/msg1a.dat/0/0", "Pack line"}}));
  p.add("title00.png", yvex_testkit::encode_png(640, 480, yvex_testkit::solid_rgba(640, 480, {20, 190, 60, 255})));
  yvex_testkit::write_pack_folder(pack, p);
  // Two places of the title picture's top colour (no stars, no name there): the top-left
  // corner, and one below the start-up logo, which shows the same colour in its own corner.
  auto corner_is = [](const std::uint8_t (&c)[3]) {
    return [&c](const Grab& g) {
      if (g.width < 16 || g.height < 160) return false;
      for (std::size_t y : {10u, 150u}) {
        const std::uint8_t* px = &g.rgba[(y * g.width + 10) * 4];
        if (std::abs(px[0] - c[0]) > 6 || std::abs(px[1] - c[1]) > 6 || std::abs(px[2] - c[2]) > 6) return false;
      }
      return true;
    };
  };
  for (int run = 0; run < 2; ++run) {
    const bool with_pack = run == 0;
    if (!with_pack) fs::remove_all(pack);
    const fs::path err = work / (with_pack ? "pack1.err" : "pack2.err");
    const auto t0 = Clock::now();
    const pid_t pid = spawn({program, demo.string(), "--no-launcher", "--save-dir", (work / "pack-save").string()}, env, err);
    const Window w = wait_window(d, pid, t0);
    check(w != 0, with_pack ? "pack run: window found" : "pack removed: window found");
    if (w) {
      const Shown s = wait_for_picture(d, w, pid, err, corner_is(with_pack ? kPackColour : yvex_testkit::kDemoTitleColour));
      yvex::RgbaPicture pic{s.picture.width, s.picture.height, s.picture.rgba};
      if (!s.picture.rgba.empty()) (void)yvex::write_shot_file(work / (with_pack ? "pack1.png" : "pack2.png"), pic);
      check(s.ready, with_pack ? "the title picture has the pack image's colour" : "without the pack the game's own colour is back");
    }
    if (pid > 0) ::kill(pid, SIGTERM);
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
    check(code && *code == 0, "pack run: exit status 0 after SIGTERM");
    const std::string text = read_text(err);
    const bool mounted = text.find("pack lang_en (en) mounted: 1 texts, 1 images, 0 pack fonts") != std::string::npos;
    check(with_pack == mounted, with_pack ? "\"pack lang_en (en) mounted: 1 texts, 1 images, 0 pack fonts\" logged"
                                          : "nothing mounted without the pack");
  }
}

}  // namespace yvex_e2e
