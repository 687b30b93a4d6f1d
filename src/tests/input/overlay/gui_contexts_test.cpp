#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_freetype.h>

#include <barrier>
#include <thread>
#include <vector>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/input/overlay/ui_fonts.hpp"

using namespace yvex;

namespace {

// The font atlas's picture as the renderer gets it.
struct AtlasPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const AtlasPicture&) const = default;
};

AtlasPicture atlas_picture(ImGuiContext& context) {
  const GuiTextureChanges changes = take_gui_texture_changes(context);
  for (const auto& t : changes.set) {
    if (t.id != kGuiFontTexture) continue;
    const std::size_t size = std::size_t{t.width} * t.rows * 4;
    return {t.width, t.rows, std::vector<std::uint8_t>(t.rgba, t.rgba + size)};
  }
  return {};
}

// The atlases a context goes through: made, baked again at another size, given the UI fonts.
std::vector<AtlasPicture> context_atlases() {
  std::vector<AtlasPicture> out;
  GuiContextHandle context = new_gui_context();
  out.push_back(atlas_picture(*context));
  set_gui_font_size(*context, 20);
  out.push_back(atlas_picture(*context));
  install_gui_fonts(*context, ui_font_defs(std::nullopt));
  out.push_back(atlas_picture(*context));
  return out;
}

}  // namespace

// The export's worker makes its overlay contexts while the event loop makes the launcher's, a
// game's or the port menu's: contexts made on several threads at the same moment bake the same
// atlases as one made alone.
TEST(GuiContexts, ContextsMadeOnSeveralThreadsAtOnceBakeTheAtlasesOfOneMadeAlone) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 8;
  std::vector<std::vector<std::vector<AtlasPicture>>> got(kThreads);
  // Every round starts on all threads together: the font is unpacked as a context is made,
  // a short moment beside the baking.
  std::barrier round(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        round.arrive_and_wait();
        got[static_cast<std::size_t>(i)].push_back(context_atlases());
      }
    });
  }
  for (auto& t : threads) t.join();

  const std::vector<AtlasPicture> alone = context_atlases();
  ASSERT_EQ(alone.size(), 3u);
  for (const auto& a : alone) ASSERT_GT(a.rgba.size(), 0u);
  for (int i = 0; i < kThreads; ++i) {
    for (int r = 0; r < kRounds; ++r) {
      const auto& atlases = got[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)];
      ASSERT_EQ(atlases.size(), alone.size());
      for (std::size_t k = 0; k < alone.size(); ++k) {
        EXPECT_TRUE(atlases[k] == alone[k]) << "thread " << i << ", round " << r << ", atlas " << k;
      }
    }
  }
}

// A context's default font is the toolkit's own at the context's size, as the toolkit's atlas
// bakes it (the same pictures).
TEST(GuiContexts, TheDefaultFontIsTheToolkitsOwn) {
  for (float size : {kGuiDefaultFontSize, 20.0f}) {
    ImFontAtlas atlas;
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFontConfig cfg;
    cfg.SizePixels = size;
    atlas.AddFontDefault(&cfg);
    ASSERT_TRUE(atlas.Build());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    const AtlasPicture toolkit{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                               std::vector<std::uint8_t>(pixels, pixels + std::size_t(w) * std::size_t(h) * 4)};

    GuiContextHandle context = new_gui_context();
    set_gui_font_size(*context, size);
    EXPECT_TRUE(atlas_picture(*context) == toolkit) << size;
    // And the glyphs are placed as the toolkit's are (its offset and ellipsis come with them).
    const ImFont& want = *atlas.Fonts[0];
    const ImFont& font = *gui_family_font(*context, GuiFamily::Proportional);
    EXPECT_EQ(font.EllipsisChar, want.EllipsisChar);
    EXPECT_EQ(font.FontSize, want.FontSize);
    ASSERT_EQ(font.Glyphs.Size, want.Glyphs.Size);
    const auto same = [](const ImFontGlyph& a, const ImFontGlyph& b) {
      return a.Codepoint == b.Codepoint && a.AdvanceX == b.AdvanceX && a.X0 == b.X0 && a.Y0 == b.Y0 && a.X1 == b.X1 &&
             a.Y1 == b.Y1 && a.U0 == b.U0 && a.V0 == b.V0;
    };
    int g = 0;
    while (g < want.Glyphs.Size && same(font.Glyphs[g], want.Glyphs[g])) ++g;
    EXPECT_EQ(g, want.Glyphs.Size) << "first differing glyph at " << size << " px";
  }
}
