/*
 * Builds a small page of real widgets, draws it on a GPU device, reads the pixels back and then
 * sends pointer events to the same window. SampleScreen holds the window, handles to the elements
 * under test and the slider's state; the test builds a new one for each of two passes, at scale 1
 * and at scale 2. Probe points and pointer events are in logical pixels, so one set of numbers
 * serves both passes. Within a pass the fonts, the size and an update come before any rectangle is
 * read, and the picture is taken before dragging and scrolling change the page.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <yvex/file.hpp>
#include <yvex_render/gpu.hpp>
#include <yvex_testkit/render.hpp>
#include <yvex_ui/wrap.hpp>

#include "menu_gpu_rig.hpp"
#include "yvex_menu/renderer.hpp"
#include "yvex_menu/window.hpp"

using namespace yvex::menu;
namespace gpu = yvex_render::gpu;

namespace {

// The sample screen: a heading in Japanese with an outline, a wrapped Russian paragraph, a row
// of three options, a slider and a 40-row list.
struct SampleScreen {
  Window w;
  TextElement* heading = nullptr;
  TextElement* paragraph = nullptr;
  TouchArea* track = nullptr;
  RectElement* knob = nullptr;
  ScrollArea* list = nullptr;
  // The slider's single source of truth: the knob's x is bound to it and dragging writes it, so
  // neither handler moves the knob directly.
  Property<float> value{0.5f};
  // Every value a drag produced, in order. It starts empty, so back() may be read only after a
  // press or move has reached the track.
  std::vector<float> reported;

  // The bindings and handlers capture this, so a SampleScreen has to stay at the address where it
  // was constructed.
  SampleScreen() {
    auto& page = w.root().add<VBox>();
    page.width.bind([this] { return w.root().width.get(); });
    page.height.bind([this] { return w.root().height.get(); });
    page.padding.set({20, 20, 20, 20});
    page.spacing.set(10);
    auto& bg_row = page.add<RectElement>();  // a band across the top
    bg_row.brush.set({Brush::Kind::Linear, rgb(0x203060), rgb(0x602030)});
    bg_row.layout_v.set({8, 8, 8, 0});
    heading = &page.add<TextElement>();
    heading->text.set("ゲームフォルダを選んでください");
    heading->family.set(Family::Serif);
    heading->size.set(32);
    heading->outline.set(true);
    heading->color.set(rgb(0xFFFFFF));
    heading->cell_v.set(LayoutInfo{40, 40, 40, 0});
    paragraph = &page.add<TextElement>();
    paragraph->text.set(yvex_ui::join_phrases(
        "Выберите папку с игрой, в которой лежат файлы данных, и запустите её ещё раз, чтобы продолжить"));
    paragraph->size.set(18);
    paragraph->wrap.set(Wrap::Word);
    paragraph->color.set(rgb(0xE0E0E0));
    paragraph->layout_h.set({0, 0, 400, 0});
    paragraph->cell_h.set(LayoutInfo{0, 400, 400, 0});
    auto& options = page.add<HBox>();
    options.spacing.set(8);
    options.cell_v.set(LayoutInfo{40, 40, 40, 0});
    options.cell_h.set(LayoutInfo{0, 360, 360, 0});
    for (int i = 0; i < 3; ++i) {
      auto& o = options.add<RectElement>();
      o.brush.set(solid(i == 1 ? rgb(0x3060C0) : rgb(0x404040)));
      o.radius.set(6);
      o.border_width.set(1);
      o.border_color.set(rgb(0xFFFFFF));
    }
    track = &page.add<TouchArea>();
    track->cell_v.set(LayoutInfo{24, 24, 24, 0});
    track->cell_h.set(LayoutInfo{0, 300, 300, 0});
    auto& groove = track->add<RectElement>();
    groove.y.set(10);
    groove.height.set(4);
    groove.width.bind([this] { return track->width.get(); });
    groove.brush.set(solid(rgb(0x808080)));
    knob = &track->add<RectElement>();
    knob->width.set(24);
    knob->height.set(24);
    knob->radius.set(12);
    knob->brush.set(solid(rgb(0xFFD040)));
    // The travel is the track's width less the 24 px knob, which keeps the knob inside at both
    // ends. On a 300 px track 0.5 gives x = 138 and 1 gives 276.
    knob->x.bind([this] { return value.get() * (track->width.get() - 24); });
    auto drag = [this] {
      // The inverse of the knob's binding. Taking off 12, half the knob, puts its centre under the
      // pointer: on a 300 px track mouse_x 150 gives 138 / 276 = 0.5. The max keeps the divisor
      // positive while the track is no wider than the knob, and the clamp holds pointers beyond
      // the ends to 0 and 1.
      float v = std::clamp((track->mouse_x.get() - 12) / std::max(1.0f, track->width.get() - 24), 0.0f, 1.0f);
      value.set(v);
      reported.push_back(v);
    };
    track->moved.set_handler(drag);
    // Only Down is passed on, so a press without movement reports a value and a release does not
    // add another.
    track->pointer_event.set_handler([drag](std::int32_t k) {
      if (k == static_cast<std::int32_t>(PointerKind::Down)) drag();
    });
    list = &page.add<ScrollArea>();
    // The list has no maximum height, so the scroll check further down uses its measured height
    // instead of a constant.
    list->cell_v.set(LayoutInfo{0, 200, kNoMaximum, 1});
    for (int i = 0; i < 40; ++i) {
      auto& row = list->content().add<RectElement>();
      row.layout_v.set({24, 24, 24, 0});
      row.brush.set(solid(i % 2 ? rgb(0x283848) : rgb(0x384858)));
      auto& label = row.add<TextElement>();
      label.text.set("Строка " + std::to_string(i + 1));
      label.size.set(16);
      label.color.set(rgb(0xFFFFFF));
      label.x.set(8);
      label.width.set(300);
      label.height.set(24);
    }
  }
};

}  // namespace

TEST(MenuSampleScreen, RendersAndAnswersThePointerAtBothScales) {
  auto dev = menu_gpu_rig::open_device();
  // A machine without a device fails here; the test is not skipped.
  ASSERT_TRUE(dev.has_value()) << "no EGL device";
  auto sans = menu_gpu_rig::font(YVEX_MENU_SANS_FONT), serif = menu_gpu_rig::font(YVEX_MENU_SERIF_FONT);
  ASSERT_NE(sans, nullptr);
  ASSERT_NE(serif, nullptr);
  auto renderer = MenuRenderer::create(dev->device, dev->queue);
  ASSERT_TRUE(renderer.ok());
  // One list of rectangles per pass, filled in the same element order so that the two can be
  // compared as wholes.
  std::vector<Rect> geometry[2];
  for (int pass = 0; pass < 2; ++pass) {
    const float scale = pass == 0 ? 1.0f : 2.0f;
    SampleScreen s;
    ASSERT_TRUE(s.w.fonts().register_font(Family::Sans, 400, sans).ok());
    ASSERT_TRUE(s.w.fonts().register_font(Family::Serif, 700, serif).ok());
    // The size is given in physical pixels: 2560 × 1440 at scale 2 is still a 1280 × 720 page in
    // logical units.
    ASSERT_TRUE(s.w.set_size(static_cast<std::uint32_t>(1280 * scale), static_cast<std::uint32_t>(720 * scale), scale).ok());
    s.w.update();
    EXPECT_EQ(s.w.root().width.get(), 1280);
    // The Russian paragraph wraps at its phrases into several lines.
    EXPECT_GT(s.paragraph->height.get(), 2 * s.w.measurer().line_height(s.paragraph->style()));
    for (const Element* e : {static_cast<const Element*>(s.heading), static_cast<const Element*>(s.paragraph),
                             static_cast<const Element*>(s.track), static_cast<const Element*>(s.list)}) {
      geometry[pass].push_back(window_rect(*e));
    }
    auto canvas = renderer.value()->make_canvas(s.w.physical_width(), s.w.physical_height());
    ASSERT_TRUE(renderer.value()->render(s.w, gpu::create_view(canvas)).ok());
    auto px = menu_gpu_rig::read_canvas(*dev, canvas);
    ASSERT_FALSE(px.empty());
    auto probe = [&](float lx, float ly) {
      // Turns a logical point into the offset of its RGBA bytes, with rows packed at four bytes a
      // pixel. At scale 2 on a 2560 px wide canvas, (10, 5) is row 10, column 20: (10 × 2560 + 20)
      // × 4 = 102480. Nothing is range-checked, so the point must lie inside the window.
      std::size_t o = (static_cast<std::size_t>(ly * scale) * canvas->desc.width + static_cast<std::size_t>(lx * scale)) * 4;
      return std::array<int, 4>{px[o], px[o + 1], px[o + 2], px[o + 3]};
    };
    // The picture is kept for viewing from the first pass only; no check reads it.
    if (pass == 0) {
      const std::filesystem::path out = yvex_testkit::test_output_path("menu_sample_screen.png");
      auto png = yvex_testkit::encode_png(canvas->desc.width, canvas->desc.height, px);
      std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // Text: white fill and black outline pixels inside the heading's box.
    Rect h = window_rect(*s.heading);
    int white = 0, black = 0;
    // The steps are logical pixels, so scale 2 samples every second pixel each way and the same
    // minimum counts suit both passes.
    for (float y = h.y; y < h.y + h.h; y += 1) {
      for (float x = h.x; x < h.x + std::min(h.w, 500.0f); x += 1) {
        auto p = probe(x, y);
        white += p[3] == 255 && p[0] > 240;
        // The alpha test matters for black: a transparent pixel can have a red of 0 too and must
        // not count as outline.
        black += p[3] >= 200 && p[0] < 60;
      }
    }
    EXPECT_GT(white, 100);
    EXPECT_GT(black, 100);
    // The knob in the middle of the track, the list's first row.
    Rect k = window_rect(*s.knob);
    // 12 px in from both edges is the centre of the 24 px knob, away from its rounded rim. The
    // bounds bracket its colour, 255, 208, 64.
    auto kp = probe(k.x + 12, k.y + 12);
    EXPECT_GT(kp[0], 240);
    EXPECT_GT(kp[1], 190);
    EXPECT_LT(kp[2], 90);
    Rect l = window_rect(*s.list);
    auto lp = probe(l.x + 200, l.y + 2);
    EXPECT_EQ(lp[3], 255);
    // A drag on the knob past both ends reports 0 and 1.
    Rect t = window_rect(*s.track);
    // The press lands on the knob's centre and reports about 0.5. The moves then leave the track,
    // the second one also 200 px downwards, so they are reported only if the pressed track keeps
    // receiving the pointer.
    ASSERT_TRUE(s.w.dispatch(PointerPressed{k.x + 12, k.y + 12}).ok());
    ASSERT_TRUE(s.w.dispatch(PointerMoved{t.x - 100, k.y + 12}).ok());
    EXPECT_EQ(s.reported.back(), 0.0f);
    ASSERT_TRUE(s.w.dispatch(PointerMoved{t.x + t.w + 100, k.y + 200}).ok());
    EXPECT_EQ(s.reported.back(), 1.0f);
    ASSERT_TRUE(s.w.dispatch(PointerReleased{t.x + t.w + 100, k.y + 200}).ok());
    s.w.update();
    // At value 1 the knob's x is the track's width less 24, so the two right edges meet.
    EXPECT_EQ(window_rect(*s.knob).x + 24, t.x + t.w);
    // The wheel moves the list and stops at its end.
    float before = s.list->viewport_y.get();
    ASSERT_TRUE(s.w.dispatch(PointerScrolled{l.x + 10, l.y + 10, 0, -100}).ok());
    EXPECT_LT(s.list->viewport_y.get(), before);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.w.dispatch(PointerScrolled{l.x + 10, l.y + 10, 0, -100}).ok());
    // viewport_y goes negative as the list scrolls down, and its lower limit is -max_scroll_y().
    // With 40 rows of 24 px the content is 960 high, so a 400 px viewport could scroll by 560.
    EXPECT_EQ(s.list->viewport_y.get(), -s.list->max_scroll_y());
    EXPECT_EQ(s.list->max_scroll_y(), 40 * 24 - l.h);
  }
  EXPECT_EQ(geometry[0], geometry[1]);  // the same logical geometry at scale 2
}
