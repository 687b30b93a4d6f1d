// The translations panel: what its lists and job line show, the one job a frame starts, and
// the panel in a launcher pass.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <stdexcept>

#include "launcher_rig.hpp"
#include "yvex_app/launcher/translations.hpp"

using namespace yvex;
namespace fs = std::filesystem;
using yvex_launcher_rig::LauncherRig;

namespace {

// The one count fills both file-count fields and the last number is 0. The defaults, 10 files, no
// bases and revision "r1", let each case name only what it tests.
ServerTranslation panel_entry(std::string id, std::string title, std::uint64_t files = 10,
                              std::vector<std::string> bases = {}, std::string revision = "r1") {
  return ServerTranslation{std::move(id), std::move(title), std::move(bases), std::move(revision), files, files, 0};
}

// Turns the row indices from server_rows back into ids, so a case can state its expected order in
// words. The filter is lower-cased here, before the call, which is why a case may pass "RU".
std::vector<std::string> shown_ids(const std::vector<ServerTranslation>& list, std::string_view filter) {
  std::vector<std::string> out;
  for (std::size_t i : server_rows(list, full_lower(filter))) out.push_back(list[i].id);
  return out;
}

// Looks for an exact match of kind, key and index among the focus targets of the launcher state.
// It tells what the last pass drew as a usable button, without reading pixels, so a pass must have
// run first.
bool panel_has_target(const LauncherState& s, std::string_view key, std::size_t index) {
  const FocusTarget t{FocusTarget::Kind::Pack, key, index};
  return std::find(s.targets.begin(), s.targets.end(), t) != s.targets.end();
}

}  // namespace

// An exact language code outranks a longer code that starts with it, and a match in the title
// alone comes last. For "pt" the list gives lang_pt-br first, yet lang_pt has to lead the result.
TEST(TranslationsPanel, TheFilterKeepsIdsAndLowerCasedTitlesAndRanksExactCodesFirst) {
  const std::vector<ServerTranslation> list = {panel_entry("lang_pt-br", "Português (Brasil)"),
                                               panel_entry("lang_pt", "Português"), panel_entry("lang_ja", "Japanese")};
  struct Case {
    std::vector<ServerTranslation> list;
    std::string filter;
    std::vector<std::string> ids;
  };
  // The third id holds no "pt", so this entry can match only through its lower-cased title.
  const std::vector<ServerTranslation> with_title = {list[0], list[1], panel_entry("lang_ja", "Script PT")};
  // The exact match stands last in this list, so plain list order cannot pass for ranking.
  const std::vector<ServerTranslation> ru = {panel_entry("lang_uk", "Українська"), panel_entry("lang_ru-x", "Other"),
                                             panel_entry("lang_ru", "Русский")};
  const Case cases[] = {
      {list, "pt", {"lang_pt", "lang_pt-br"}},
      {with_title, "pt", {"lang_pt", "lang_pt-br", "lang_ja"}},  // through its title, last
      {ru, "RU", {"lang_ru", "lang_ru-x"}},
      {ru, "русс", {"lang_ru"}},  // the title in Unicode lower case
      {list, "lang", {"lang_pt-br", "lang_pt", "lang_ja"}},  // all rank 2: the server's order
      {list, "", {"lang_pt-br", "lang_pt", "lang_ja"}},
      {list, "xx", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_ids(c.list, c.filter), c.ids) << c.filter;
  // Entries 0 and 1 match "pt", but a search from 2 finds only Japanese and gives nothing: it does
  // not wrap round to the start.
  EXPECT_EQ(next_matching_server_entry(list, "pt", 2), std::nullopt);
}

TEST(TranslationsPanel, EstimatesCodesTitlesAndTheUpdateState) {
  const UiLanguage en = UiLanguage::English;
  // 47 files count as the whole, so 30 files are 30 / 47 = 63.8%, shown as 64%. The result is an
  // estimate from file counts, hence "about" in the text.
  EXPECT_EQ(server_estimate_text(en, panel_entry("lang_de", "", 47)), "about 100% of the texts");
  EXPECT_EQ(server_estimate_text(en, panel_entry("lang_de", "", 30)), "about 64% of the texts");
  EXPECT_EQ(server_estimate_text(en, panel_entry("lang_de", "", 0)), "about 0% of the texts");
  EXPECT_EQ(server_estimate_text(en, panel_entry("lang_de", "", 30, {"lang_en", "lang_fr"})),
            "about 64% of the texts; builds on en, fr");
  // Only the full prefix "lang_" is cut off. An id of just the prefix leaves an empty code, while
  // "lang" lacks the underscore and comes back whole.
  EXPECT_EQ(language_of_id("lang_"), "");
  EXPECT_EQ(language_of_id("lang_pt-br"), "pt-br");
  EXPECT_EQ(language_of_id("lang"), "lang");
  EXPECT_EQ(one_decimal(87.46), "87.5");
  EXPECT_EQ(one_decimal(0.05), "0.1");

  // Odd titles: one readable line of bounded length.
  const std::string odd = server_title_text("A\nB\x01\xff" + std::string(10000, 'x'));
  // The title comes from a server, so a line break or control character in it must not reach the
  // one-line row.
  EXPECT_EQ(odd.find('\n'), std::string::npos);
  EXPECT_EQ(odd.find('\x01'), std::string::npos);
  EXPECT_LT(odd.size(), 200u);
  // The byte 0xFF can never occur in UTF-8; it must turn into the replacement character U+FFFD,
  // whose three bytes are looked for here.
  EXPECT_NE(odd.find("\xEF\xBF\xBD"), std::string::npos);

  // Managed pack at revision "r1", the default revision of panel_entry, so an entry with no
  // revision given counts as the same one.
  const InstalledPack pack{std::nullopt, "lang_de", "de", "Deutsch", "r1", {}, true};
  struct Case {
    std::optional<std::vector<ServerTranslation>> list;
    bool up_to_date;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {std::vector<ServerTranslation>{}, false},
      {std::vector{panel_entry("lang_de", "", 10)}, true},
      {std::vector{panel_entry("lang_de", "", 10, {}, "r2")}, false},
      {std::vector{panel_entry("lang_de", "", 10, {"lang_en"})}, false},  // with bases: never
      {std::vector{panel_entry("lang_de", "", 10, {}, "r2"), panel_entry("lang_de", "")}, false},  // the first counts
  };
  // Without a list, or without an entry for the pack, nothing proves it current, so the answer is
  // false. True needs the same revision and an entry with no bases. The index is printed on
  // failure because the cases have no names.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(pack_up_to_date(pack, cases[i].list), cases[i].up_to_date) << i;
}

TEST(TranslationsPanel, TheJobLineFollowsTheRecord) {
  const UiLanguage en = UiLanguage::English;
  TranslationJob j;
  EXPECT_EQ(translation_job_line(en, j).kind, JobLineView::Kind::None);
  j.running = "de";
  JobLineView v = translation_job_line(en, j);
  EXPECT_EQ(v.kind, JobLineView::Kind::Progress);
  EXPECT_EQ(v.text, "de: 0 / 0 files");
  // With a total of 0 the fraction has to be 0, not the NaN that 0 / 0 would give.
  EXPECT_EQ(v.fraction, 0);
  j.done = 7;
  j.total = 5;
  v = translation_job_line(en, j);
  EXPECT_EQ(v.text, "de: 7 / 5 files");
  // The text shows the counts as they are, but the fraction is held at 1, so 7 of 5 files cannot
  // overfill the bar.
  EXPECT_EQ(v.fraction, 1);
  j.building = true;
  j.status = "writing the pack";
  v = translation_job_line(en, j);
  // Building takes precedence over the counts: 7 and 5 are still in the record but no longer
  // shown.
  EXPECT_EQ(v.text, "de: building the pack…");
  EXPECT_TRUE(v.animated);
  EXPECT_EQ(v.status, "writing the pack");

  // The listing shows no bar: the last outcome stays.
  j = {};
  // An empty string is not the same as no value: running is set, but names no language, and that
  // marks the listing job.
  j.running = "";
  j.outcome = JobOutcome{JobOutcome::Installed{"de", 87.46}};
  v = translation_job_line(en, j);
  EXPECT_EQ(v.kind, JobLineView::Kind::Installed);
  EXPECT_EQ(v.text, "de installed: 87.5% translated");
  j.outcome = JobOutcome{JobOutcome::Removed{"de"}};
  EXPECT_EQ(translation_job_line(en, j).text, "de removed");
  j.outcome = JobOutcome{JobOutcome::Failed{"de", "GET x: 500"}};
  EXPECT_EQ(translation_job_line(en, j).text, "de: GET x: 500");
  // A failed listing in the name of its server.
  j.outcome = JobOutcome{JobOutcome::Failed{"patches.example.org", "repo.js: no patches"}};
  EXPECT_EQ(translation_job_line(en, j).text, "patches.example.org: repo.js: no patches");
}

// Follows one job record through refused starts, a start, its end and a failed thread start. The
// starter is passed in, so the test decides when a job body runs.
TEST(TranslationsPanel, OneJobAtATimeAndARemovalBeforeAnInstall) {
  TranslationsState t{"/nonexistent", new_translation_job(), [] {}, {}};
  std::vector<std::function<void()>> bodies;
  // Keeps the body instead of running it, which holds the job in its running state until the test
  // calls the body itself.
  const ThreadStarter held = [&](std::function<void()> body) { bodies.push_back(std::move(body)); };
  const PackAction remove{PackAction::Kind::Remove, "de"}, install{PackAction::Kind::Install, "fr"};
  EXPECT_EQ(frame_pack_action(remove, install), remove);
  EXPECT_EQ(frame_pack_action(std::nullopt, install), install);

  EXPECT_FALSE(start_pack_action(t, install, std::nullopt, held));  // no game folder
  EXPECT_FALSE(pack_job_state(t.job).running);
  {
    // The record is shared with the worker, so it is touched only under its mutex; the block frees
    // the lock before the next start. The planted values are leftovers of an earlier job, which a
    // start must clear.
    std::lock_guard lock(t.job->mutex);
    t.job->job.status = "old";
    t.job->job.done = 3;
    t.job->job.building = true;
  }
  ASSERT_TRUE(start_pack_action(t, remove, std::nullopt, held));  // removals need no game folder
  TranslationJob j = pack_job_state(t.job);
  EXPECT_EQ(j.running, "de");
  EXPECT_EQ(j.status, "");
  EXPECT_EQ(j.done, 0u);
  EXPECT_FALSE(j.building);
  // While it runs nothing else starts, the listing neither.
  EXPECT_FALSE(start_pack_action(t, install, std::string("/game"), held));
  EXPECT_FALSE(start_server_listing(t, held));
  // The two refused starts never reached the starter, so only the removal's body is held.
  ASSERT_EQ(bodies.size(), 1u);
  // Runs on the test's own thread. The failure has to end up in the outcome and the running mark
  // has to go, or no later job could start.
  bodies[0]();  // the removal of a pack that is not there
  j = pack_job_state(t.job);
  EXPECT_FALSE(j.running);
  ASSERT_TRUE(j.outcome);
  EXPECT_TRUE(std::holds_alternative<JobOutcome::Failed>(j.outcome->v));

  // No worker to be had: the listing ends at once and the next one may start.
  const ThreadStarter broken = [](std::function<void()>) {
    // The same error std::thread throws when the system cannot start a thread. The start has to
    // catch it and take back the running mark it had set.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_FALSE(start_server_listing(t, broken));
  EXPECT_FALSE(pack_job_state(t.job).running);
  EXPECT_TRUE(start_server_listing(t, held));
}

TEST(TranslationsPanel, WithoutAConfigurationFolderOnlyTheLeadingSpace) {
  LauncherRig rig;
  rig.s->translations.reset();
  rig.pass();
  // ImGui calls act on the current context, so the rig's own one is selected before the test opens
  // a frame by hand.
  ImGui::SetCurrentContext(rig.s->gui.context.get());
  ImGui::NewFrame();
  ImGui::Begin("##tr test", nullptr, ImGuiWindowFlags_NoDecoration);
  LayoutRegion region{ImGui::GetWindowDrawList(), 20, 600, 100};
  // Counted after the pass, so any difference comes from the tab call alone. The region starts at
  // y = 100, and 106 below means only 6 units of space were added.
  const std::size_t targets = rig.s->targets.size();
  translations_tab(*rig.s, region, 580, UiLanguage::English);
  EXPECT_EQ(region.y, 106);
  EXPECT_EQ(rig.s->targets.size(), targets);
  ImGui::End();
  ImGui::EndFrame();
}

TEST(TranslationsPanel, OwnGameFilesAllowRemovalsButNoInstalls) {
  LauncherRig rig;
  auto& t = *rig.s->translations;
  {
    std::lock_guard lock(t.job->mutex);
    t.job->job.server_list = std::vector{panel_entry("lang_de", "Deutsch")};
  }
  // The installed revision "r0" differs from the server's "r1", which is what makes an update
  // available. The second pack is not managed by the launcher and lies in the game folder.
  rig.s->installed_packs = {InstalledPack{std::nullopt, "lang_de", "de", "Deutsch", "r0", t.config_folder / "packs" / "lang_de", true},
                            InstalledPack{50.0, "lang_fr", "fr", "Français", "", "/game/packs/lang_fr.zip", false}};
  // Ties the planted rows to the current game_dir value. The checks below rely on the pass keeping
  // these rows instead of listing packs anew.
  rig.s->pack_rows_key.emplace(0, setting_value_text(find_slot(rig.s->store, "game_dir").current));
  rig.pass();
  // With the game folder: Update and Remove on the managed row, Update on its server row; the
  // other pack shows its folder and no buttons.
  EXPECT_TRUE(panel_has_target(*rig.s, "tr_update", 0));
  EXPECT_TRUE(panel_has_target(*rig.s, "tr_remove", 0));
  EXPECT_FALSE(panel_has_target(*rig.s, "tr_remove", 1));
  // Server rows count from 1000, so the first one does not collide with installed row 0 under the
  // same key.
  EXPECT_TRUE(panel_has_target(*rig.s, "tr_update", 1000));
  EXPECT_TRUE(translation_game_folder(*rig.s));

  // On game files of its own, the folder setting does not count: no installs, removals still.
  rig.s->shipped_files = std::vector<std::string>{"yvex.dat"};
  rig.pass();
  EXPECT_FALSE(translation_game_folder(*rig.s));
  // The update targets of the first pass must be gone, so the target list has to be built anew in
  // each pass.
  EXPECT_FALSE(panel_has_target(*rig.s, "tr_update", 0));
  EXPECT_FALSE(panel_has_target(*rig.s, "tr_update", 1000));
  EXPECT_TRUE(panel_has_target(*rig.s, "tr_remove", 0));
}
