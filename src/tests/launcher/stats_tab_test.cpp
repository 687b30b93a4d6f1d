/*
 * Checks the table layout, the drawing helpers and the table cache behind the launcher's
 * statistics page. The layout tests pass in a width function that charges a fixed amount a byte,
 * so column widths can be worked out by hand without a font. The drawing tests use TablesRig,
 * which holds one ImGui frame and window open for the whole test, and compare how far a region's y
 * has moved. The cache test also counts the vertices added to the window's draw list, which shows
 * what was really painted.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/theme/theme.hpp"

using namespace yvex;

namespace {

// Ten points a byte: widths the table tests can count.
float tables_width_of(std::string_view text, float) { return 10.0f * static_cast<float>(text.size()); }

using TableRows = std::vector<std::vector<std::string>>;

// A launcher state with its GUI context inside one open frame and window.
struct TablesRig {
  std::unique_ptr<LauncherState> s;
  // The context must be current before GetIO is used, and the display size and time step must be
  // set before NewFrame. The frame opened here stays open until the destructor.
  explicit TablesRig() {
    PortConfig config = new_config();
    s = launcher_start_state(config);
    s->gui.context = new_launcher_context(s->store, false);
    apply_theme(*s->gui.context, 32, false);
    ImGui::SetCurrentContext(s->gui.context.get());
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    set_pixels_per_point(1);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("##tables", nullptr, ImGuiWindowFlags_NoDecoration);
  }
  // Closes the window and the frame while the context is current, then unsets it, as the state
  // that owns the context is destroyed right after.
  ~TablesRig() {
    ImGui::End();
    ImGui::EndFrame();
    ImGui::SetCurrentContext(nullptr);
  }
  // Starts at y = 100, which the expected positions in the tests include.
  LayoutRegion region() { return LayoutRegion{ImGui::GetWindowDrawList(), 20, 780, 100}; }
};

}  // namespace

// A column is numeric when its non-empty cells hold only digits and signs such as the comma,
// colon, slash and space, and at least one such cell exists. One dash or letter is enough to rule
// it out.
TEST(LauncherTables, NumericColumns) {
  struct Case {
    std::vector<std::string> column;
    bool numeric;
  };
  const Case cases[] = {
      {{"1,234", "12 / 30", ""}, true},
      {{"0:00:59", "1:00:00"}, true},
      {{"2026-01-02", "12"}, false},  // dates hold "-"
      {{"-", "3"}, false},
      {{"", ""}, false},  // no cell counts
      {{"12a"}, false},
  };
  for (const auto& c : cases) {
    TableRows rows;
    for (const auto& cell : c.column) rows.push_back({"name", cell});
    // A width of 2000 keeps the table wide, so the numeric flags are checked on a table that is
    // laid out in columns.
    const auto l = table_layout(2000, std::vector<std::string>{"", ""}, rows, tables_width_of);
    ASSERT_TRUE(l.wide);
    EXPECT_EQ(l.numeric[1], c.numeric) << c.column.front();
    EXPECT_FALSE(l.numeric[0]);
  }
  // The first column is never numeric.
  const TableRows digits = {{"12", "3"}, {"4", "5"}};
  EXPECT_FALSE(table_layout(2000, {}, digits, tables_width_of).numeric[0]);
}

TEST(LauncherTables, WidthsFillTo860AndNarrowTablesJoin) {
  // Twelve points a byte: columns of 240 + 84 + 240 and two gaps of 18, a total of 600.
  const auto width_of = [](std::string_view text, float) { return 12.0f * static_cast<float>(text.size()); };
  const std::vector<std::string> headers = {"", "", ""};
  const TableRows rows = {{std::string(20, 'a'), std::string(7, 'b'), std::string(20, 'c')}, {"x", "", "z"}};
  struct Case {
    float width;
    bool wide;
    float first;
  };
  // A wide table fills the width up to 860 and gives the spare room to the first column. The
  // others and the gaps need 84 + 240 + 36 = 360, so the first gets 860 - 360 = 500, then 700 -
  // 360 = 340, then its natural 240. At 599 the 600 no longer fit and the table turns narrow.
  const Case cases[] = {{2000, true, 500}, {700, true, 340}, {600, true, 240}, {599, false, 240}};
  for (const auto& c : cases) {
    const auto l = table_layout(c.width, headers, rows, width_of);
    EXPECT_EQ(l.total, 600) << c.width;
    EXPECT_EQ(l.wide, c.wide) << c.width;
    EXPECT_EQ(l.widths[0], c.first) << c.width;
    EXPECT_FALSE(l.header);
  }
  // Column count: the longer of the headers and the first row; a header text widens its column.
  const std::vector<std::string> named = {"Stage", "Deaths", "Bombs"};
  const TableRows short_rows = {{"1", "2"}};
  const auto l = table_layout(2000, named, short_rows, tables_width_of);
  EXPECT_TRUE(l.header);
  ASSERT_EQ(l.widths.size(), 3u);
  // The row has no third cell, so the header Bombs sets the width: five bytes of ten.
  EXPECT_EQ(l.widths[2], 50);
  EXPECT_EQ(joined_row_text(rows[0]), rows[0][0] + " · " + rows[0][1] + " · " + rows[0][2]);
  // Empty cells are left out together with their separator, so no doubled dot appears.
  EXPECT_EQ(joined_row_text(rows[1]), "x · z");
  EXPECT_EQ(joined_row_text(std::vector<std::string>{"", ""}), "");
}

// Each helper must move the region's y by exactly what it draws, or whatever follows on the page
// would overlap or leave a gap.
TEST(LauncherTables, RowsClaimTheirBands) {
  TablesRig rig;
  LayoutRegion r = rig.region();
  section_heading(r, 20, 760, "Runs");
  EXPECT_FLOAT_EQ(r.y, 134);
  note_text(r, 20, 760, "", 14, palette::kTextNote);
  EXPECT_FLOAT_EQ(r.y, 134);  // an empty note takes no room
  // Measured with the live font instead of a fixed number, so the test holds for whatever font the
  // context loads.
  const float one_line = measure_text("A note", 14, GuiFamily::Proportional).height;
  ASSERT_GT(one_line, 0);
  note_text(r, 20, 760, "A note", 14, palette::kTextNote);
  EXPECT_FLOAT_EQ(r.y, 134 + one_line + 8);

  // Wide: a header row and two body rows of 25.6, then 6 of space.
  const std::vector<std::string> headers = {"Stage", "Deaths"};
  const TableRows rows = {{"Stage 1", "3"}, {"Stage 2", "0"}};
  float y = r.y;
  stats_row(r, 20, 760, headers, rows);
  // Three rows of 25.6 and 6 of space give 82.8; the tolerance allows for float rounding in the
  // sums.
  EXPECT_NEAR(r.y - y, 3 * kTableRowHeight + 6, 1e-3);
  // No header texts: body rows only.
  y = r.y;
  stats_row(r, 20, 760, std::vector<std::string>{"", ""}, rows);
  EXPECT_NEAR(r.y - y, 2 * kTableRowHeight + 6, 1e-3);
  // Narrow: one note per row; a row of empty cells draws nothing.
  const TableRows narrow = {{"Stage 1", "3"}, {"", ""}};
  y = r.y;
  // 30 is too little for the two columns, so the rows are joined into notes. The expected height
  // is measured with the same wrap width, since the text may run over several lines.
  stats_row(r, 20, 30, headers, narrow);
  const float joined = measure_text(joined_row_text(narrow[0]), 15, GuiFamily::Proportional, 30).height;
  EXPECT_NEAR(r.y - y, joined + 8 + 6, 1e-3);
}

// An activation needs both the matching target and step 0. A step, or a target of another row,
// stays pending for whoever it is meant for, while the row registers itself as a target in all
// three cases.
TEST(LauncherTables, FocusRowTakesOnlyItsOwnStepFreeActivation) {
  TablesRig rig;
  LauncherState& s = *rig.s;
  const FocusTarget refresh{FocusTarget::Kind::Action, "st_refresh", 0};
  const FocusTarget other{FocusTarget::Kind::Action, "rp_open", 0};
  struct Case {
    FocusTarget pending;
    std::int32_t step;
    bool activated;
  };
  const Case cases[] = {{refresh, 0, true}, {refresh, 1, false}, {other, 0, false}};
  for (const auto& c : cases) {
    s.pending_target = c.pending;
    s.pending_step = c.step;
    s.targets.clear();
    LayoutRegion r = rig.region();
    // The row's height has to be claimed first, as the button works on the band that this returns.
    const auto band = r.claim(40);
    const auto got = focus_row_button(s, r, band.y0, band.y1, refresh);
    EXPECT_EQ(got.activated, c.activated) << c.pending.text << " " << c.step;
    EXPECT_EQ(s.pending_target.has_value(), !c.activated);  // consumed only when taken
    ASSERT_EQ(s.targets.size(), 1u);
    EXPECT_EQ(s.targets[0], refresh);
  }
}

// A value without a known word, or a setting that does not exist, falls back to a question mark
// and the number.
TEST(LauncherTables, ValueWordsHeadersAndCardNumbers) {
  const UiLanguage en = UiLanguage::English;
  EXPECT_EQ(setting_value_word(en, "rank", std::string_view("hard"), 2), "Hard");
  EXPECT_EQ(setting_value_word(en, "stage", std::nullopt, 14), "?14");
  EXPECT_EQ(setting_value_word(en, "no_such_setting", std::string_view("x"), 3), "?3");
  EXPECT_EQ(card_no_text(en, 0), "Card No. 1");
  // The highest 16-bit number has to become 65536 and not wrap to 0 when 1 is added.
  EXPECT_EQ(card_no_text(en, 65535), "Card No. 65536");
  const std::string_view keys[] = {"st_stage", "st_deaths"};
  EXPECT_EQ(header_texts(en, keys), (std::vector<std::string>{"Stage", "Deaths"}));
}

TEST(LauncherTables, CachedTablesAreMadeOncePerKeyAndRowsOutOfTheClipArePassedOver) {
  TablesRig rig;
  StatsTableCache cache;
  auto view = std::make_shared<const StatsView>();
  const StatsTableKey key{view, UiLanguage::English, 760, 12, false};
  int made = 0;
  // Counts its own calls, so the test can tell a cached table from one that was made again.
  const auto maker = [&](std::vector<std::string>& headers, TableRows& rows) {
    ++made;
    headers = {"No.", "Card"};
    for (int i = 0; i < 200; ++i) rows.push_back({std::to_string(i + 1), "A spell card name"});
  };
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The whole table drawn in view; then the same table far below the clip: it claims the same
  // height and paints nothing.
  LayoutRegion top = rig.region();
  // 201 rows of 25.6 from y = 100 end near 5252, so a clip 6000 high shows them all. The false
  // keeps this clip from being cut down to the 600 of the window.
  ImGui::PushClipRect(ImVec2(0, 0), ImVec2(800, 6000), false);
  const int before = painter.VtxBuffer.Size;
  cached_stats_row(cache, key, 0, top, 20, 760, maker);
  const int painted = painter.VtxBuffer.Size - before;
  ImGui::PopClipRect();
  EXPECT_NEAR(top.y - 100, 201 * kTableRowHeight + 6, 0.1);
  EXPECT_GT(painted, 0);
  ImGui::PushClipRect(ImVec2(0, 0), ImVec2(800, 600), true);
  LayoutRegion below{&painter, 20, 780, 10000};
  const int at = painter.VtxBuffer.Size;
  cached_stats_row(cache, key, 0, below, 20, 760, maker);
  // No new vertices at all, yet the height below is claimed in full, so scrolling does not change
  // the layout.
  EXPECT_EQ(painter.VtxBuffer.Size, at);
  EXPECT_NEAR(below.y - 10000, 201 * kTableRowHeight + 6, 0.1);
  // A table only partly in view paints only what the clip shows.
  LayoutRegion part{&painter, 20, 780, 400};
  const int part_at = painter.VtxBuffer.Size;
  cached_stats_row(cache, key, 0, part, 20, 760, maker);
  EXPECT_GT(painter.VtxBuffer.Size - part_at, 0);
  // From y = 400 to the clip's end at 600 only about 8 of the 201 rows fit, well under a tenth of
  // the full drawing.
  EXPECT_LT(painter.VtxBuffer.Size - part_at, painted / 10);
  ImGui::PopClipRect();
  EXPECT_EQ(made, 1);
  // Another width, language, filter or view lays it out afresh.
  const StatsTableKey others[] = {{view, UiLanguage::English, 500, 12, false},
                                  {view, UiLanguage::Japanese, 500, 12, false},
                                  {view, UiLanguage::Japanese, 500, 3, false},
                                  {view, UiLanguage::Japanese, 500, 3, true},
                                  {std::make_shared<const StatsView>(), UiLanguage::Japanese, 500, 3, true}};
  for (const auto& k : others) {
    LayoutRegion r{&painter, 20, 780, 10000};
    // The drawing width stays 760 throughout, so it is the key alone that causes a new table.
    cached_stats_row(cache, k, 0, r, 20, 760, maker);
  }
  EXPECT_EQ(made, 1 + static_cast<int>(std::size(others)));
}
