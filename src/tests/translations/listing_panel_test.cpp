// What the Language page makes of a patch server's odd or hostile language list: the listing
// job reads repo.js from the loopback server, and the panel drawn from its record stays one
// bounded line per language inside the page, or says why there is no list.
#include <SDL2/SDL.h>

#include <imgui.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <yvex/text.hpp>
#include <yvex_vantry/manage.hpp>

#include "../launcher/launcher_rig.hpp"
#include "translation_rig.hpp"
#include "yvex_app/launcher/translations.hpp"

using namespace yvex;
namespace tk = yvex_testkit;

namespace {

// The listing started by pressing Show the languages, run to its end by frames.
TranslationJob listing_through_the_panel(yvex_launcher_rig::LauncherRig& launcher) {
  const FocusTarget load{FocusTarget::Kind::Action, "tr_load", 0};
  launcher.pass();
  const auto& targets = launcher.s->targets;
  if (std::find(targets.begin(), targets.end(), load) == targets.end()) {
    ADD_FAILURE() << "no Show the languages";
    return {};
  }
  launcher.s->focus_mode = FocusMode::Keys;
  launcher.s->focus = load;
  launcher.key(SDL_SCANCODE_RETURN);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < until) {
    launcher.pass();
    const TranslationJob j = pack_job_state(launcher.s->translations->job);
    if (!j.running && (j.server_list || j.outcome)) {
      launcher.pass();  // a frame drawn from the ended record
      return j;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the listing did not end";
  return pack_job_state(launcher.s->translations->job);
}

struct DrawnPanel {
  float height = 0;
  // Painted vertices the clip lets show outside the panel's columns.
  std::size_t outside = 0;
  std::string first_outside;
};

// The panel in a frame of its own between x 20 and 620: its height, and whether anything it
// shows strays outside those columns.
DrawnPanel draw_listing_panel(yvex_launcher_rig::LauncherRig& launcher) {
  constexpr float kLeft = 20, kRight = 620, kTop = 40;
  ImGui::SetCurrentContext(launcher.s->gui.context.get());
  ImGui::GetIO().DisplaySize = ImVec2(1024, 4000);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1024, 4000));
  ImGui::Begin("##tr listing test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
  LayoutRegion region{ImGui::GetWindowDrawList(), kLeft, kRight, kTop};
  translations_tab(*launcher.s, region, kRight - kLeft, UiLanguage::English);
  ImGui::End();
  ImGui::Render();
  DrawnPanel out;
  out.height = region.y - kTop;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) continue;
      for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
        const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i)])];
        const bool seen = v.pos.x > cmd.ClipRect.x + 0.5f && v.pos.x < cmd.ClipRect.z - 0.5f &&
                          v.pos.y > cmd.ClipRect.y + 0.5f && v.pos.y < cmd.ClipRect.w - 0.5f;
        if (!seen || (v.pos.x >= kLeft - 1 && v.pos.x <= kRight + 1)) continue;
        if (out.outside++ == 0) out.first_outside = fmt::format("vertex at ({}, {})", v.pos.x, v.pos.y);
      }
    }
  }
  return out;
}

bool shown_soundly(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) return false;
  }
  return true;
}

std::string repo_js_listing(std::string_view patches) {
  return fmt::format(R"({{"id": "root", "neighbors": [], "patches": {{"base_yvex": "", {}}}}})", patches);
}

}  // namespace

TEST(TranslationsListingPanel, OddListsGiveOneBoundedLinePerLanguageAndHostileOnesTheirFailure) {
  tk::HttpsRoute odd_titles;
  const std::string long_title = "Fran\\u00e7ais " + std::string(10000, 'x');
  odd_titles.body = repo_js_listing(fmt::format(
      R"("lang_de": "Deutsch\nzweite\tZeile\u0001\u007f\u0085 / Ende", "lang_fr": "{}", "lang_it": "{}")", long_title,
      "Italiano \xff\xfe\xc3"));
  tk::HttpsRoute huge{.body_generator = [](std::uint64_t, std::size_t n) { return std::string(n, ' '); },
                      .body_size = 50ull << 20};
  tk::HttpsRoute endless{.body_generator = [](std::uint64_t, std::size_t n) { return std::string(n, ' '); },
                         .body_size = ~0ull >> 1,
                         .no_content_length = true};
  tk::HttpsRoute bomb{.body = R"({"patches": )" + std::string(1u << 20, '[')};
  tk::HttpsRoute cut_off{.body = R"({"patches": {"lang_de": ")" + std::string(10000, 'x') + "\xff"};
  struct Case {
    const char* what;
    const tk::HttpsRoute* repo_js;
    std::vector<std::string> ids;  // none: the listing fails with `failure`
    std::vector<std::string> titles;  // how each title's cell begins
    std::string failure;
  };
  const std::string too_large = fmt::format("response body larger than {} bytes", yvex_vantry::kBodyLimit);
  const Case cases[] = {
      {"titles with controls, 10,000 characters and invalid UTF-8",
       &odd_titles,
       {"lang_de", "lang_fr", "lang_it"},
       {"Deutsch\\nzweite\\tZeile\\u{1}\\u{7f}\\u{85} / ", "Français xxx", "Italiano \uFFFD\uFFFD\uFFFD"},
       ""},
      {"a repo.js of 50 MiB", &huge, {}, {}, too_large},
      {"a repo.js that never ends", &endless, {}, {}, too_large},
      {"a nesting bomb", &bomb, {}, {}, fmt::format("nested deeper than {} levels", yvex_vantry::kJsonDepthLimit)},
      {"a repo.js cut off in a 10,000-character title", &cut_off, {}, {}, "repo.js: [json.exception.parse_error"},
  };

  yvex_translation_rig::TranslationRig rig("listing-panel");
  // Three languages the survey finds files for; repo.js is each case's own.
  tk::RepoPatch de = rig.repo.patches[1];
  for (const char* id : {"lang_fr", "lang_it"}) {
    tk::RepoPatch other = de;
    other.id = id;
    rig.repo.patches.push_back(other);
  }
  rig.mount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.server.route("/root/repo.js", *c.repo_js);
    yvex_launcher_rig::LauncherRig launcher(yvex_launcher_rig::LauncherRigSetup{"listing-launcher", rig.game, false, {}});
    ASSERT_TRUE(launcher.s->translations);
    launcher.s->translations->server = rig.choice;
    const auto start = std::chrono::steady_clock::now();
    const TranslationJob j = listing_through_the_panel(launcher);
    const auto took = std::chrono::steady_clock::now() - start;
    const JobLineView line = translation_job_line(UiLanguage::English, j);
    if (c.ids.empty()) {
      EXPECT_FALSE(j.server_list);
      ASSERT_TRUE(j.outcome);
      EXPECT_EQ(line.kind, JobLineView::Kind::Failed);
      EXPECT_NE(line.text.find(c.failure), std::string::npos) << line.text;
      // Refused on what arrived, not after reading it whole (three attempts at most).
      EXPECT_LT(took, std::chrono::minutes(2));
    } else {
      EXPECT_TRUE(j.server_list) << line.text;
    }
    if (!c.ids.empty() && j.server_list) {
      std::vector<std::string> ids;
      for (const auto& e : *j.server_list) ids.push_back(e.id);
      EXPECT_EQ(ids, c.ids);
      // Every language has its row and its Download; each title one line of bounded length.
      for (std::size_t i = 0; i < j.server_list->size(); ++i) {
        const FocusTarget download{FocusTarget::Kind::Pack, "tr_install", 1000 + i};
        EXPECT_NE(std::find(launcher.s->targets.begin(), launcher.s->targets.end(), download), launcher.s->targets.end())
            << i;
        const std::string title = server_title_text((*j.server_list)[i].title);
        EXPECT_TRUE(shown_soundly(title)) << title;
        EXPECT_LE(title.size(), 200u);
        // A title column 200 wide shows the title's beginning, never a path's elision.
        ImGui::SetCurrentContext(launcher.s->gui.context.get());
        const std::string cell = fit_cell_text(title, 200, 15, GuiFamily::Proportional);
        const std::string_view kept = std::string_view(cell).substr(0, cell.ends_with("…") ? cell.size() - 3 : cell.size());
        EXPECT_GE(kept.size(), 8u) << cell;
        EXPECT_TRUE(c.titles[i].starts_with(kept) || kept.starts_with(c.titles[i])) << cell;
        EXPECT_LE(measure_text(cell, 15, GuiFamily::Proportional).width, 200) << cell;
      }
    }
    EXPECT_TRUE(shown_soundly(line.text)) << line.text;
    EXPECT_LE(line.text.size(), 1000u);
    const DrawnPanel drawn = draw_listing_panel(launcher);
    EXPECT_EQ(drawn.outside, 0u) << drawn.first_outside;
    EXPECT_LT(drawn.height, 600) << "the panel grew with what the server sent";
  }
}
