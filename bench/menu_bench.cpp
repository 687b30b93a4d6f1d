// The declarative menu: an unchanged frame over a 500-element tree (update pass, nothing
// dirty), the CPU tessellation of a 40-row list screen at 1920 × 1080, and the same with one
// full-window opacity layer; the port menu's root: its creation with the globals, the window and
// a small card screen, and a settled update pass of it; the value editor: building one of each
// kind, switching its kind, and one pointer move of a drag on its track; the list widgets: one
// menu row of each kind against the bare editor, a card page of twelve rows, a relabel in a group
// of ten and the group at rest, the confirmation prompt and its height at another width; the
// composite widgets: a hint bar of 8 hints resized within one arrangement and across all three
// (no text measured; crossing makes and drops the rows' parts, against a whole build), its build
// with its lines, a help panel's caption change (only the caption measured), and a card entry's
// build per kind; the settings screen: opening a 30-row page with a cold and with a warm
// measurement cache, a steady frame, a wheel step and a tab change that updates the row model
// in place; the card screen: its creation with its rows, notices and hints (the row panels left
// out), a settled frame of the host's equal writes, a move of the game view that keeps the text
// column's width, and the switches between the side and the wide layout; the card page's row
// panels: a settled frame with them, a confirmation on and off, the layout switches and one list
// row relabelled in place.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include <yvex/file.hpp>

#include "ratio_reporter.hpp"
#include "yvex_menu/card_entry.hpp"
#include "yvex_menu/card_help_panel.hpp"
#include "yvex_menu/card_screen.hpp"
#include "yvex_menu/confirm_prompt.hpp"
#include "yvex_menu/help_text.hpp"
#include "yvex_menu/hint_bar.hpp"
#include "yvex_menu/menu_row.hpp"
#include "yvex_menu/port_menu.hpp"
#include "yvex_menu/quick_card.hpp"
#include "yvex_menu/renderer.hpp"
#include "yvex_menu/settings_screen.hpp"
#include "yvex_menu/value_editor.hpp"
#include "yvex_menu/window.hpp"
#include "bench_program.hpp"

using namespace yvex::menu;

namespace {

struct MenuBenchScreen {
  Window window;
  Element* top = nullptr;
  bool fonts = false;
  explicit MenuBenchScreen(int rows, std::uint32_t w = 1920, std::uint32_t h = 1080) {
    auto bytes = yvex::read_file_bytes(YVEX_MENU_SANS_FONT);
    if (bytes.ok()) {
      auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
      fonts = window.fonts().register_font(Family::Sans, 400, shared).ok();
    }
    (void)window.set_size(w, h, 1.5f);
    top = &window.root().add<Element>();
    top->width.bind([this] { return window.root().width.get(); });
    top->height.bind([this] { return window.root().height.get(); });
    auto& s = top->add<ScrollArea>();
    s.width.bind([this] { return top->width.get(); });
    s.height.bind([this] { return top->height.get(); });
    for (int i = 0; i < rows; ++i) {
      auto& row = s.content().add<HBox>();
      row.padding.set({8, 4, 8, 4});
      row.spacing.set(6);
      auto& bg = row.add<RectElement>();
      bg.brush.set(solid(rgb(0x202040)));
      bg.radius.set(4);
      bg.border_width.set(1);
      bg.border_color.set(rgb(0xFFFFFF));
      bg.layout_h.set({20, 20, 20, 0});
      auto& t = row.add<TextElement>();
      t.text.set("Row " + std::to_string(i) + " of the list");
      t.size.set(14);
      t.wrap.set(Wrap::Word);
      auto& a = row.add<TouchArea>();
      a.layout_h.set({40, 40, 40, 0});
      auto& v = row.add<TextElement>();
      v.text.set("value");
      v.size.set(14);
    }
    window.update();
  }
};

void BM_MenuUnchangedFrame(benchmark::State& state) {
  MenuBenchScreen screen(100);  // 100 rows × 5 elements
  if (!screen.fonts) {
    state.SkipWithError("the UI font did not load");
    return;
  }
  if (screen.window.update()) {
    state.SkipWithError("the second pass still changed something");
    return;
  }
  for (auto _ : state) {
    bool changed = screen.window.update();
    if (changed) state.SkipWithError("an unchanged frame changed");
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_MenuUnchangedFrame);

void BM_MenuTessellate(benchmark::State& state) {
  MenuBenchScreen screen(40);
  if (!screen.fonts) {
    state.SkipWithError("the UI font did not load");
    return;
  }
  screen.top->opacity.set(state.range(0) != 0 ? 0.5f : 1.0f);
  screen.window.update();
  GlyphAtlas atlas;
  MenuFrame frame;
  tessellate(screen.window, atlas, frame);
  if (frame.vertices.empty()) {
    state.SkipWithError("nothing tessellated");
    return;
  }
  for (auto _ : state) {
    tessellate(screen.window, atlas, frame);
    benchmark::DoNotOptimize(frame.vertices.data());
  }
}
BENCHMARK(BM_MenuTessellate)->Arg(0)->Arg(1);

// The GPU's share: one frame of the 40-row screen rendered on the device and waited for (a figure
// without an aim; its wall time is the table's Time column).
void BM_MenuGpuRender(benchmark::State& state) {
  namespace gpu = yvex_render::gpu;
  MenuBenchScreen screen(40);
  auto inst = gpu::Instance::create({});
  if (!screen.fonts || !inst.ok()) {
    state.SkipWithError("no font or no GPU instance");
    return;
  }
  auto adapter = inst.value()->request_adapter({});
  if (!adapter.ok()) {
    state.SkipWithError("no GPU adapter");
    return;
  }
  gpu::DeviceDesc d;
  d.limits = gpu::downlevel_limits_with_textures_of(adapter.value()->limits());
  auto dq = adapter.value()->request_device(d);
  if (!dq.ok()) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto renderer = MenuRenderer::create(dq.value().first, dq.value().second);
  if (!renderer.ok()) {
    state.SkipWithError("no renderer");
    return;
  }
  auto canvas = gpu::create_view(renderer.value()->make_canvas(1920, 1080));
  for (auto _ : state) {
    if (!renderer.value()->render(screen.window, canvas).ok()) state.SkipWithError("a frame failed");
    dq.value().first->poll(true);
  }
}
BENCHMARK(BM_MenuGpuRender)->UseRealTime();

// ---- the port menu's root ---------------------------------------------------------------------

class BenchAdapter final : public WindowAdapter {
 public:
  void set_visible(bool) override {}
  std::uint32_t physical_width() const override { return 1920; }
  std::uint32_t physical_height() const override { return 1080; }
  float scale_factor() const override { return 1.5f; }
  void request_redraw() override {}
};

class BenchPlatform final : public Platform {
 public:
  yvex::Result<std::unique_ptr<WindowAdapter>, PlatformError> create_window_adapter() override {
    return std::unique_ptr<WindowAdapter>(std::make_unique<BenchAdapter>());
  }
  std::chrono::milliseconds now() const override { return std::chrono::milliseconds{0}; }
};

// A card screen of a panel, two texts, a help text and a touch area bound to the globals.
class BenchCardScreen final : public MenuScreen {
 public:
  explicit BenchCardScreen(ComponentLink link) : MenuScreen(std::move(link)) {
    panel_ = &add<RectElement>();
    panel_->brush.set(solid(rgb(0x202838)));
    panel_->width.set(440);
    panel_->height.set(320);
    title_ = &panel_->add<TextElement>();
    stage_ = &panel_->add<TextElement>();
    stage_->family.set(Family::Serif);
    help_ = &panel_->add<HelpText>(child_link());
    help_->size.set(14);
    help_->width.set(400);
    panel_->add<TouchArea>();
  }
  yvex::Result<void, std::string> init_bindings() override {
    auto& card = shared().card;
    title_->text.bind([&card] { return card.title.get(); });
    stage_->text.bind([&card] { return card.stage_line.get(); });
    help_->text.bind([&card] { return card.help_text.get(); });
    help_->height.bind([h = help_] { return h->preferred_height.get(); });
    return {};
  }

 private:
  RectElement* panel_;
  TextElement *title_, *stage_;
  HelpText* help_;
};

MenuFonts bench_fonts() {
  auto bytes = yvex::read_file_bytes(YVEX_MENU_SANS_FONT);
  if (!bytes.ok()) return {};
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
  return {shared, shared};
}

PortMenuScreens bench_screens() {
  return {[](ComponentLink l) -> std::unique_ptr<MenuScreen> { return std::make_unique<BenchCardScreen>(std::move(l)); }, {}};
}

void bench_fill(PortMenu& m) {
  m.card().title.set("Paused");
  m.card().stage_line.set("Stage 3 Normal");
  m.card().help_text.set("Resume the game where it stopped, or change a setting before going on.");
}

// The fonts with the bench's platform installed, or nothing (the run skipped) when the UI font
// did not load.
std::optional<MenuFonts> port_menu_bench_start(benchmark::State& state) {
  MenuFonts fonts = bench_fonts();
  if (!fonts.sans) {
    state.SkipWithError("the UI font did not load");
    return std::nullopt;
  }
  uninstall_platform_for_test();
  (void)install_platform(std::make_unique<BenchPlatform>());
  return fonts;
}

void BM_PortMenuCreate(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  for (auto _ : state) {
    PortMenu m(*fonts, bench_screens());
    bench_fill(m);
    benchmark::DoNotOptimize(m.update());
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_PortMenuCreate);

void BM_PortMenuSettledPass(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, bench_screens());
    bench_fill(m);
    m.update();
    m.update();
    for (auto _ : state) {
      bench_fill(m);  // the host's equal writes of every frame
      bool changed = m.update();
      if (changed) state.SkipWithError("a settled pass changed");
      benchmark::DoNotOptimize(changed);
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_PortMenuSettledPass);

// A value editor's record of a kind: ten choices for the selector and the stepper.
MenuEntry editor_bench_entry(std::int32_t kind) {
  MenuEntry e;
  e.kind = kind;
  std::vector<std::string> choices;
  for (int i = 0; i < 10; ++i) choices.push_back("Choice " + std::to_string(i));
  e.choices = std::make_shared<ListModel<std::string>>(std::move(choices));
  e.selected = 3;
  e.text = "80";
  e.suffix = "%";
  e.fraction = 0.8f;
  e.plain_value = "English";
  return e;
}

// The editors go into a holder of their own: the window element's first children are the root's
// screen slots.
ValueEditor& editor_bench_mount(PortMenu& m, Element& holder) {
  auto& e = holder.add<ValueEditor>(ComponentLink{m.shared_handle(), holder.weak()});
  e.width.set(520);
  e.height.set(48);
  e.font_size.set(20);
  return e;
}

// Build, first pass and drop of one editor: 0 the 10-choice selector, 1 the stepper, 2 the track,
// 3 the plain value.
void BM_ValueEditorBuild(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& holder = m.window_element().add<Element>();
    m.update();
    const std::int32_t arg = static_cast<std::int32_t>(state.range(0));
    const MenuEntry entry = editor_bench_entry(arg == 0 ? 0 : arg - 1);
    for (auto _ : state) {
      auto& e = editor_bench_mount(m, holder);
      e.stepper.set(arg == 1);
      e.value.set(entry);
      benchmark::DoNotOptimize(m.update());
      holder.clear_children();
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_ValueEditorBuild)->DenseRange(0, 3);

// One kind switch between the selector and the track (drop, create, lay out).
void BM_ValueEditorKindSwitch(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& e = editor_bench_mount(m, m.window_element().add<Element>());
    const MenuEntry entries[2] = {editor_bench_entry(0), editor_bench_entry(1)};
    int next = 0;
    for (auto _ : state) {
      e.value.set(entries[next]);
      next ^= 1;
      benchmark::DoNotOptimize(m.update());
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_ValueEditorKindSwitch);

// One pointer move of a drag on the track, the owner answering with the new fraction, and the
// pass after it; then a steady pass, which must evaluate no binding.
void BM_ValueEditorDragMove(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& e = editor_bench_mount(m, m.window_element().add<Element>());
    e.value.set(editor_bench_entry(1));
    e.slide.set_handler([&e](float f) {
      MenuEntry v = e.value.get();
      v.fraction = f;
      e.value.set(std::move(v));
    });
    m.update();
    Window& w = m.window();
    (void)w.dispatch(PointerPressed{200, 24});
    (void)w.dispatch(PointerMoved{220, 24});
    m.update();
    float x = 220;
    for (auto _ : state) {
      x = x >= 300 ? 220 : x + 1;
      (void)w.dispatch(PointerMoved{x, 24});
      benchmark::DoNotOptimize(m.update());
    }
    m.update();
    auto before = counters().binding_evaluations;
    m.update();
    if (counters().binding_evaluations != before) state.SkipWithError("a steady pass evaluated a binding");
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_ValueEditorDragMove);

// ---- the list widgets ---------------------------------------------------------------------------

// A card row of a kind: 0 a six-choice list, 1 a track, 2 a navigation item, 3 quit with its
// note, 4 an action; only the list has choices.
MenuEntry list_bench_entry(std::int32_t kind, const std::string& label) {
  MenuEntry e = editor_bench_entry(kind);
  std::vector<std::string> choices;
  if (kind == 0) choices = {"Off", "Slow", "Normal", "Fast", "Faster", "Fastest"};
  e.choices = std::make_shared<ListModel<std::string>>(std::move(choices));
  e.label = label;
  e.lines = std::make_shared<ListModel<std::string>>(std::vector<std::string>{label});
  if (kind == 3) e.caption = "Quit and Return to Title";
  return e;
}

MenuRow& list_bench_row(PortMenu& m, Element& holder, const MenuEntry& entry, std::int32_t number) {
  auto& row = holder.add<MenuRow>(ComponentLink{m.shared_handle(), holder.weak()});
  row.value.set(entry);
  row.number.set(number);
  row.content_x.set(44);
  row.content_width.set(560);
  row.font_size.set(20);
  row.note_font_size.set(17);
  row.nominal_height.set(56);
  row.min_height.set(48);
  return row;
}

// A vertical group of rows, as the card panels stack them.
VBox& list_bench_group(PortMenu& m) {
  auto& group = m.window_element().add<VBox>();
  group.align.set(Align::Start);
  group.width.set(648);
  group.height.set(900);
  return group;
}

// Build, first pass and drop of one row of a kind (the arg), or of a bare selector editor of the
// same width (arg 9: the reference).
void BM_MenuRowBuild(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& group = list_bench_group(m);
    m.update();
    const auto kind = static_cast<std::int32_t>(state.range(0));
    const MenuEntry entry = list_bench_entry(kind == 9 ? 0 : kind, "Game speed");
    for (auto _ : state) {
      if (kind == 9) {
        auto& e = editor_bench_mount(m, group);
        e.value.set(entry);
        e.align_end.set(true);
      } else {
        list_bench_row(m, group, entry, 1);
      }
      benchmark::DoNotOptimize(m.update());
      group.clear_children();
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_MenuRowBuild)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(9);

// A card page's twelve rows of mixed kinds built, laid out in their group and dropped.
void BM_MenuRowCardPage(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& group = list_bench_group(m);
    m.update();
    std::vector<MenuEntry> entries;
    for (int i = 0; i < 12; ++i) entries.push_back(list_bench_entry(i % 5 == 4 ? 4 : i % 4, "Item " + std::to_string(i)));
    for (auto _ : state) {
      for (int i = 0; i < 12; ++i) list_bench_row(m, group, entries[static_cast<std::size_t>(i)], i + 1);
      benchmark::DoNotOptimize(m.update());
      group.clear_children();
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_MenuRowCardPage);

// In a group of ten rows, one row's label replaced by a new text and the pass after it (arg 0);
// the group's pass at rest (arg 1), which must evaluate no binding. The counter `measured` is the
// text measurements per iteration.
void BM_MenuRowGroupPass(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& group = list_bench_group(m);
    std::vector<MenuRow*> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(&list_bench_row(m, group, list_bench_entry(i % 4, "Item " + std::to_string(i)), i + 1));
    m.update();
    m.update();
    const bool rest = state.range(0) == 1;
    MenuEntry entry = rows[4]->value.get();
    std::uint64_t n = 0;
    const auto measured = counters().text_measurements;
    const auto evaluated = counters().binding_evaluations;
    for (auto _ : state) {
      if (!rest) {
        entry.label = "Relabelled item " + std::to_string(n++);
        entry.lines = std::make_shared<ListModel<std::string>>(std::vector<std::string>{entry.label});
        rows[4]->value.set(entry);
      }
      benchmark::DoNotOptimize(m.update());
    }
    if (rest && counters().binding_evaluations != evaluated) state.SkipWithError("a group at rest evaluated a binding");
    state.counters["measured"] = benchmark::Counter(static_cast<double>(counters().text_measurements - measured),
                                                    benchmark::Counter::kAvgIterations);
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_MenuRowGroupPass)->Arg(0)->Arg(1);

// The quit prompt built, laid out and dropped (arg 0), or its height asked at a width it was not
// laid out at (arg 1).
void BM_ConfirmPrompt(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& holder = m.window_element().add<Element>();
    m.update();
    auto make = [&] {
      auto& p = holder.add<ConfirmPrompt>(ComponentLink{m.shared_handle(), holder.weak()});
      p.title.set("Quit to title?");
      p.note.set("This run ends here. Its replay is not saved.");
      p.keep_label.set("Keep playing");
      p.act_label.set("Quit to title");
      p.width.set(648);
      p.height.set(260);
      p.text_x.set(44);
      p.text_width.set(560);
      p.font_size.set(20);
      p.note_font_size.set(16);
      return &p;
    };
    if (state.range(0) == 0) {
      for (auto _ : state) {
        make();
        benchmark::DoNotOptimize(m.update());
        holder.clear_children();
      }
    } else {
      ConfirmPrompt* p = make();
      m.update();
      float w = 300;
      for (auto _ : state) {
        w = w >= 640 ? 300 : w + 1;
        benchmark::DoNotOptimize(confirm_prompt_layout(*p, w));
      }
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_ConfirmPrompt)->Arg(0)->Arg(1);


// ---- the composite widgets -----------------------------------------------------------------

// 3 leading hints of a key and a pad button, 5 hints of an arrow pair.
void hint_bench_fill(HintBar& bar) {
  auto runs = [](std::vector<HintPiece> r) { return std::make_shared<ListModel<HintPiece>>(std::move(r)); };
  std::vector<HintEntry> lead, rest;
  for (int i = 0; i < 3; ++i) lead.push_back({"Lead " + std::to_string(i), runs({{"LB", false}, {"A", true}})});
  for (int i = 0; i < 5; ++i) rest.push_back({"Hint " + std::to_string(i), runs({{"\xE2\x86\x91\xE2\x86\x93", false}})});
  bar.leading_pieces.set(std::make_shared<ListModel<HintEntry>>(std::move(lead)));
  bar.pieces.set(std::make_shared<ListModel<HintEntry>>(std::move(rest)));
  bar.side_text.set("Keyboard");
  bar.font_size.set(16);
  bar.height.bind([&bar] { return bar.layout_v.get().preferred; });
}

HintBar& hint_bench_mount(PortMenu& m, Element& holder) {
  auto& bar = holder.add<HintBar>(ComponentLink{m.shared_handle(), holder.weak()});
  hint_bench_fill(bar);
  return bar;
}

// A width step of a hint bar of 8 hints: 0 within one row, 1 through all three arrangements.
void BM_HintBarResize(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    HintBar& bar = hint_bench_mount(m, m.window_element().add<Element>());
    const std::vector<float> widths = state.range(0) == 0 ? std::vector<float>{1260, 1240, 1220, 1200}
                                                          : std::vector<float>{1260, 600, 200, 600};
    for (float w : widths) {
      bar.width.set(w);
      m.update();
    }
    auto measured = counters().text_measurements;
    std::size_t next = 0;
    for (auto _ : state) {
      bar.width.set(widths[next]);
      next = (next + 1) % widths.size();
      benchmark::DoNotOptimize(m.update());
    }
    if (counters().text_measurements != measured) state.SkipWithError("a resize measured text");
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_HintBarResize)->Arg(0)->Arg(1);

// Build, first pass and drop of a hint bar of 8 hints (its measuring lines, main line and leading
// line, every piece with its badges).
void BM_HintBarBuild(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& holder = m.window_element().add<Element>();
    m.update();
    for (auto _ : state) {
      HintBar& bar = hint_bench_mount(m, holder);
      bar.width.set(1260);
      benchmark::DoNotOptimize(m.update());
      holder.clear_children();
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_HintBarBuild);

// A help panel's caption changing between two texts and the pass after it.
void BM_HelpPanelCaptionChange(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& holder = m.window_element().add<Element>();
    auto& p = holder.add<CardHelpPanel>(ComponentLink{m.shared_handle(), holder.weak()});
    p.column_width.set(420);
    p.caption_font_size.set(18);
    p.text_font_size.set(14);
    p.hint_font_size.set(14);
    p.show_caption.set(true);
    p.detail_label.set("Keyboard");
    p.detail_value.set("v1.0");
    p.lines.set(std::make_shared<ListModel<std::string>>(std::vector<std::string>{"Scores are not saved.", "Slow motion."}));
    p.height.bind([&p] { return p.layout_v.get().preferred; });
    m.update();
    // A new caption every time, so that it is measured: the caption's width, minimum width and
    // height, and nothing else.
    std::vector<std::string> captions;
    for (int i = 0; i < 4096; ++i) captions.push_back("Resume the game where it stopped, " + std::to_string(i) + " times.");
    std::size_t next = 0;
    auto measured = counters().text_measurements;
    std::uint64_t changes = 0;
    for (auto _ : state) {
      p.caption.set(captions[next]);
      next = (next + 1) % captions.size();
      ++changes;
      benchmark::DoNotOptimize(m.update());
    }
    if (changes > 0 && counters().text_measurements - measured > 3 * changes) state.SkipWithError("a caption change measured more than the caption");
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_HelpPanelCaptionChange);

// Build, first pass and drop of a card entry: 0 three choices, 1 a stepper, 2 a chevron.
void BM_CardEntryBuild(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts);
    auto& holder = m.window_element().add<Element>();
    m.update();
    MenuEntry row;
    row.kind = static_cast<std::int32_t>(state.range(0));
    row.label = "Hit boxes";
    row.text = "80";
    row.suffix = "%";
    row.choices = std::make_shared<ListModel<std::string>>(std::vector<std::string>{"Off", "Player", "All"});
    for (auto _ : state) {
      auto& e = holder.add<CardEntry>(ComponentLink{m.shared_handle(), holder.weak()});
      e.entry.set(row);
      e.glyph_size.set(24);
      e.content_width.set(400);
      e.separator_x.set(20);
      e.touch_width.set(440);
      e.height.bind([&e] { return e.layout_v.get().min; });
      benchmark::DoNotOptimize(m.update());
      holder.clear_children();
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_CardEntryBuild)->DenseRange(0, 2);

// ---- the card screen ------------------------------------------------------------------------------

template <class T>
ModelHandle<T> card_bench_model(std::vector<T> rows) {
  return std::make_shared<ListModel<T>>(std::move(rows));
}

CardLayout card_bench_layout(std::int32_t mode) {
  MenuFrameLayout f;
  f.window_width = 1280;
  f.window_height = 720;
  f.game_x = mode == 2 ? 320 : 0;
  f.game_width = mode == 2 ? 640 : 960;
  f.game_height = f.game_width * 3 / 4;
  f.mode = mode;
  return card_layout(f);
}

// The card page as the host fills it: 2 exit rows, 6 list rows, 2 notices and 6 hints.
void card_bench_fill(PortMenu& m) {
  CardScreenState& c = m.card();
  c.title.set("Paused");
  c.stage_line.set("Stage 3  Normal  Player A");
  c.help_text.set("Resume the game where it stopped.");
  c.device_line.set("Keyboard  v1.2.0");
  c.device_word.set("Keyboard");
  c.version_text.set("v1.2.0");
  std::vector<MenuEntry> exits(2), list(6);
  for (std::size_t i = 0; i < exits.size(); ++i) exits[i].label = i == 0 ? "Retry" : "Quit to title";
  for (std::size_t i = 0; i < list.size(); ++i) list[i].label = "Setting " + std::to_string(i);
  c.exit_rows.set(card_bench_model(exits));
  c.list_rows.set(card_bench_model(list));
  c.notice_lines.set(card_bench_model<std::string>({"Cheats are on: no scores are saved.", "Slow motion: no replay is saved."}));
  std::vector<HintEntry> first, rest;
  for (int i = 0; i < 6; ++i) {
    HintEntry h{"hint " + std::to_string(i), card_bench_model<HintPiece>({HintPiece{"A", true}, HintPiece{"Esc", false}})};
    (i < 3 ? first : rest).push_back(h);
  }
  c.hints_first.set(card_bench_model(first));
  c.hints_rest.set(card_bench_model(rest));
  record_property_set(c.layout, card_bench_layout(0));
}

// The screen made and dropped: the root switches to no screen and back.
void BM_CardScreenCreate(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, {card_screen_maker(), {}});
    card_bench_fill(m);
    m.update();
    for (auto _ : state) {
      m.screen.set(2);
      m.update();
      m.screen.set(0);
      benchmark::DoNotOptimize(m.update());
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_CardScreenCreate);

void BM_CardScreenSettledFrame(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, {card_screen_maker(), {}});
    card_bench_fill(m);
    m.update();
    m.update();
    const CardLayout layout = m.card().layout.get();
    const Counters before = counters();
    for (auto _ : state) {
      record_property_set(m.card().layout, layout);  // the host's equal writes
      m.card().title.set("Paused");
      bool changed = m.update();
      if (changed) state.SkipWithError("a settled frame changed");
      benchmark::DoNotOptimize(changed);
    }
    state.counters["evaluations"] = static_cast<double>(counters().binding_evaluations - before.binding_evaluations);
    state.counters["measurements"] = static_cast<double>(counters().text_measurements - before.text_measurements);
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_CardScreenSettledFrame);

// The game view moves and the text column keeps its width: no text is measured again.
void BM_CardScreenGeometryMove(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, {card_screen_maker(), {}});
    card_bench_fill(m);
    m.update();
    CardLayout l = m.card().layout.get();
    const Counters before = counters();
    float shift = 0;
    for (auto _ : state) {
      shift = shift > 0 ? 0.0f : 4.0f;
      CardLayout moved = l;
      moved.game_right += shift;
      moved.band_left += shift;
      moved.panel_x += shift;
      record_property_set(m.card().layout, moved);
      benchmark::DoNotOptimize(m.update());
    }
    state.counters["measurements"] = static_cast<double>(counters().text_measurements - before.text_measurements);
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_CardScreenGeometryMove);

// One switch of the layout: 0 → 2 (Arg 2) or 2 → 0 (Arg 0); the way back is not timed.
void card_bench_layout_switch(benchmark::State& state, const CardPanelMakers& panels,
                              void (*fill)(PortMenu&)) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, {card_screen_maker(panels), {}});
    fill(m);
    const auto to = static_cast<std::int32_t>(state.range(0));
    const CardLayout there = card_bench_layout(to), back = card_bench_layout(to == 2 ? 0 : 2);
    record_property_set(m.card().layout, back);
    m.update();
    for (auto _ : state) {
      record_property_set(m.card().layout, there);
      benchmark::DoNotOptimize(m.update());
      state.PauseTiming();
      record_property_set(m.card().layout, back);
      m.update();
      state.ResumeTiming();
    }
  }
  uninstall_platform_for_test();
}
void BM_CardScreenLayoutSwitch(benchmark::State& state) { card_bench_layout_switch(state, {}, card_bench_fill); }
BENCHMARK(BM_CardScreenLayoutSwitch)->Arg(2)->Arg(0);

// ---- the card page's row panels --------------------------------------------------------------------

// The card page with its panels, filled as the host fills it, with quick rows for the wide layout.
void card_panels_bench_fill(PortMenu& m) {
  card_bench_fill(m);
  CardScreenState& c = m.card();
  MenuEntry resume, settings;
  resume.label = "Resume";
  settings.label = "Settings";
  c.resume_row.set(resume);
  c.settings_row.set(settings);
  std::vector<MenuEntry> quick(5);
  for (std::size_t i = 0; i < quick.size(); ++i) {
    quick[i].label = "Quick " + std::to_string(i);
    quick[i].kind = i == 1 ? 1 : 2;
  }
  c.quick_rows.set(card_bench_model(quick));
  c.quick_heading.set("Quick settings");
}

// A settled frame of the page with all its panels (equal writes): nothing evaluated or measured.
void BM_CardPanelsSettledFrame(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, {card_screen_maker(card_panel_makers()), {}});
    card_panels_bench_fill(m);
    record_property_set(m.card().layout, card_bench_layout(static_cast<std::int32_t>(state.range(0))));
    m.update();
    m.update();
    const CardLayout layout = m.card().layout.get();
    const Counters before = counters();
    for (auto _ : state) {
      record_property_set(m.card().layout, layout);
      m.card().current_row.set(m.card().current_row.get());
      bool changed = m.update();
      if (changed) state.SkipWithError("a settled frame changed");
      benchmark::DoNotOptimize(changed);
    }
    state.counters["evaluations"] = static_cast<double>(counters().binding_evaluations - before.binding_evaluations);
    state.counters["measurements"] = static_cast<double>(counters().text_measurements - before.text_measurements);
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_CardPanelsSettledFrame)->Arg(0)->Arg(2);

// A confirmation on and off in the side layout: the exit rows dropped for the prompt, the list
// faded, and back.
void BM_CardPanelsConfirmToggle(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, {card_screen_maker(card_panel_makers()), {}});
    card_panels_bench_fill(m);
    CardScreenState& c = m.card();
    c.confirm_question.set("Quit to title?");
    c.confirm_note.set("This run ends here. Its replay is not saved.");
    c.keep_text.set("Keep playing");
    c.confirm_act.set("Quit to title");
    m.update();
    for (auto _ : state) {
      c.confirming.set(1);
      m.update();
      c.confirming.set(0);
      benchmark::DoNotOptimize(m.update());
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_CardPanelsConfirmToggle);

// One switch of the layout with the panels: 0 → 2 (Arg 2) or 2 → 0 (Arg 0).
void BM_CardPanelsLayoutSwitch(benchmark::State& state) {
  card_bench_layout_switch(state, card_panel_makers(), card_panels_bench_fill);
}
BENCHMARK(BM_CardPanelsLayoutSwitch)->Arg(2)->Arg(0);

// One list row's label changed in place: the evaluations it costs against a settled frame's.
void BM_CardPanelsRowRelabel(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, {card_screen_maker(card_panel_makers()), {}});
    card_panels_bench_fill(m);
    m.update();
    auto rows = m.card().list_rows.get();
    MenuEntry a = rows->row(2), b = a;
    b.label += " (on)";
    const Counters before = counters();
    bool flip = false;
    for (auto _ : state) {
      flip = !flip;
      rows->set_row(2, flip ? b : a);
      benchmark::DoNotOptimize(m.update());
    }
    state.counters["evaluations/iter"] = benchmark::Counter(
        static_cast<double>(counters().binding_evaluations - before.binding_evaluations), benchmark::Counter::kAvgIterations);
    state.counters["creations"] = static_cast<double>(counters().instance_creations - before.instance_creations);
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_CardPanelsRowRelabel);
}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_MenuUnchangedFrame", 20, "unchanged frame over 500 elements");
    r.print_time("BM_MenuTessellate/0", 2000, "tessellation of a 40-row list at 1920 x 1080");
    r.print_time_ratio("BM_MenuTessellate/1", "BM_MenuTessellate/0", 2.0, "the same with one opacity layer");
    r.print_time("BM_PortMenuCreate", 1000, "port menu root with its globals, window and a card screen");
    r.print_time("BM_PortMenuSettledPass", 20, "settled update pass of the port menu root");
    r.print_time("BM_ValueEditorBuild/0", 50, "value editor build: a 10-choice selector");
    r.print_time("BM_ValueEditorBuild/1", 50, "value editor build: a stepper");
    r.print_time("BM_ValueEditorBuild/2", 50, "value editor build: a track");
    r.print_time("BM_ValueEditorBuild/3", 50, "value editor build: a plain value");
    r.print_time("BM_ValueEditorKindSwitch", 50, "value editor kind switch between selector and track");
    r.print_time("BM_ValueEditorDragMove", 10, "one pointer move of a drag on a value track");
    r.print_time("BM_MenuRowBuild/0", 100, "menu row build: a six-choice list");
    r.print_time("BM_MenuRowBuild/1", 100, "menu row build: a track");
    r.print_time("BM_MenuRowBuild/2", 100, "menu row build: a navigation item");
    r.print_time("BM_MenuRowBuild/3", 100, "menu row build: quit with its note");
    r.print_time_ratio("BM_MenuRowBuild/0", "BM_MenuRowBuild/9", "the choice row against its bare editor");
    r.print_time("BM_MenuRowCardPage", 1200, "a card page of twelve menu rows");
    r.print_time("BM_MenuRowGroupPass/0", 200, "one relabelled row in a group of ten");
    r.print_time("BM_MenuRowGroupPass/1", 10, "a group of ten rows at rest");
    r.print_time("BM_ConfirmPrompt/0", 100, "confirmation prompt build");
    r.print_time("BM_ConfirmPrompt/1", 20, "confirmation prompt height at another width");
    r.print_time("BM_HintBarResize/0", 50, "hint bar of 8 hints resized within a row");
    r.print_time_ratio("BM_HintBarResize/1", "BM_HintBarBuild", 0.25, "the same through its three arrangements");
    r.print_time("BM_HintBarBuild", 1000, "hint bar of 8 hints built with its lines");
    r.print_time("BM_HelpPanelCaptionChange", 50, "help panel caption change and its pass");
    r.print_time("BM_CardEntryBuild/0", 150, "card entry build: three choices");
    r.print_time("BM_CardEntryBuild/1", 150, "card entry build: a slider stepper");
    r.print_time("BM_CardEntryBuild/2", 150, "card entry build: a chevron");

    r.print_time("BM_CardScreenCreate", 2000, "card screen made and dropped (2 exit, 6 list rows, 2 notices, 6 hints)");
    r.print_time("BM_CardScreenSettledFrame", 20, "settled frame of the card screen (equal writes)");
    r.print_time("BM_CardScreenLayoutSwitch/2", 2000, "card screen layout switch 0 -> 2");
    r.print_time("BM_CardScreenLayoutSwitch/0", 2000, "card screen layout switch 2 -> 0");

    r.print_time("BM_CardPanelsSettledFrame/0", 20, "settled frame of the card page with its list panel");
    r.print_time("BM_CardPanelsSettledFrame/2", 20, "settled frame of the card page with its wide panels");
    r.print_time("BM_CardPanelsConfirmToggle", 1000, "confirmation on and off (each way at most 500 us)");
    r.print_time("BM_CardPanelsLayoutSwitch/2", 2000, "card page with panels: layout switch 0 -> 2");
    r.print_time("BM_CardPanelsLayoutSwitch/0", 2000, "card page with panels: layout switch 2 -> 0");
    r.print_time("BM_CardPanelsRowRelabel", 200, "one list row relabelled in place");

    r.print_time("BM_SettingsScreenOpen/0", 8000, "30-row settings page opened, cold");
    r.print_time("BM_SettingsScreenOpen/1", 2000, "30-row settings page opened, warm measurements");
    r.print_time("BM_SettingsScreenTabChange", 4000, "settings tab change, models updated in place");
    r.print_time("BM_SettingsHeaderRefit", 200, "settings header refit after one label change");
    r.print_time("BM_SettingsHeaderVariantSwitch/0", 1000, "header variant switch with 30 rows");
    r.print_time("BM_SettingsHeaderVariantSwitch/1", 1000, "header variant switch without rows");
  });
}
YVEX_BENCH_MAIN(program_main);

// ---- the settings screen ----------------------------------------------------------------------

namespace {

ModelHandle<std::string> settings_bench_texts(std::vector<std::string> t) {
  return std::make_shared<ListModel<std::string>>(std::move(t));
}

// A tab of 29 settings of the three kinds and the reset line; `tab` changes every label.
std::vector<MenuEntry> settings_bench_rows(int tab) {
  std::vector<MenuEntry> rows;
  for (int i = 0; i < 29; ++i) {
    MenuEntry e;
    e.label = "Setting " + std::to_string(i) + " of page " + std::to_string(tab);
    e.help = "What setting " + std::to_string(i) + " changes, in a sentence long enough to wrap once.";
    e.lines = settings_bench_texts({e.label});
    e.kind = i % 3;
    if (e.kind == 0) e.choices = settings_bench_texts({"Off", "Low", "High", "Auto"});
    e.text = "80";
    e.suffix = "%";
    e.fraction = 0.8f;
    e.plain_value = "English";
    rows.push_back(std::move(e));
  }
  MenuEntry reset;
  reset.label = "Reset this page";
  reset.kind = 3;
  reset.reset_line = true;
  rows.push_back(std::move(reset));
  return rows;
}

std::vector<std::string> settings_bench_words(const std::vector<MenuEntry>& rows) {
  std::vector<std::string> out;
  for (const MenuEntry& e : rows) {
    if (e.kind != 3) out.push_back(e.label);
  }
  return out;
}

void settings_bench_fill(PortMenu& m, int tab) {
  SettingsLayout l;
  l.panel_x = 700;
  l.content_x = 752;
  l.content_width = 1120;
  l.bottom = 720;
  record_property_set(m.settings().layout, l);
  auto rows = settings_bench_rows(tab);
  m.settings().row_texts.set(settings_bench_texts(settings_bench_words(rows)));
  m.settings().row_entries.set(std::make_shared<ListModel<MenuEntry>>(std::move(rows)));
  m.settings().help_row.set(2);
}

PortMenuScreens settings_bench_screens() { return {{}, make_settings_screen}; }

}  // namespace

// Arg 0: a new menu each time (its window measures every text afresh); 1: the same menu, the
// screen dropped and made again (the measurements cached).
void BM_SettingsScreenOpen(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  const bool warm = state.range(0) == 1;
  std::optional<PortMenu> kept;
  if (warm) {
    kept.emplace(*fonts, settings_bench_screens());
    settings_bench_fill(*kept, 0);
    kept->screen.set(1);
    kept->update();
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<PortMenu> fresh;
    PortMenu* m = nullptr;
    if (warm) {
      m = &*kept;
      m->screen.set(0);
      m->update();
    } else {
      fresh.emplace(*fonts, settings_bench_screens());
      m = &*fresh;
      settings_bench_fill(*m, 0);
    }
    state.ResumeTiming();
    m->screen.set(1);
    benchmark::DoNotOptimize(m->update());
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
  kept.reset();
  uninstall_platform_for_test();
}
BENCHMARK(BM_SettingsScreenOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame that changes nothing, the host's equal writes included: no text is measured.
void BM_SettingsScreenSteadyFrame(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, settings_bench_screens());
    settings_bench_fill(m, 0);
    m.screen.set(1);
    m.update();
    m.update();
    const auto measured = counters().text_measurements;
    for (auto _ : state) {
      m.settings().help_row.set(2);
      m.settings().list_viewport_y.set(m.settings().list_viewport_y.get());
      benchmark::DoNotOptimize(m.update());
    }
    if (counters().text_measurements != measured) state.SkipWithError("a steady frame measured text");
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_SettingsScreenSteadyFrame);

// One wheel step under a resting pointer, down and up in turn; the bindings evaluated per step.
void BM_SettingsScreenWheelStep(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, settings_bench_screens());
    settings_bench_fill(m, 0);
    m.screen.set(1);
    m.update();
    (void)m.window().dispatch(PointerMoved{1200, 300});
    m.update();
    const auto before = counters();
    float dy = -60;
    for (auto _ : state) {
      (void)m.window().dispatch(PointerScrolled{1200, 300, 0, dy});
      dy = -dy;
      benchmark::DoNotOptimize(m.update());
    }
    const double steps = static_cast<double>(state.iterations());
    state.counters["evaluations"] = static_cast<double>(counters().binding_evaluations - before.binding_evaluations) / steps;
    state.counters["measurements"] = static_cast<double>(counters().text_measurements - before.text_measurements) / steps;
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_SettingsScreenWheelStep);

// A tab change as the host makes it: every row of the model replaced in place, new label texts.
void BM_SettingsScreenTabChange(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, settings_bench_screens());
    settings_bench_fill(m, 0);
    m.screen.set(1);
    m.update();
    const auto model = m.settings().row_entries.get();
    int tab = 0;
    for (auto _ : state) {
      tab = (tab + 1) % 2;
      auto rows = settings_bench_rows(tab);
      m.settings().row_texts.set(settings_bench_texts(settings_bench_words(rows)));
      for (std::size_t i = 0; i < rows.size(); ++i) model->set_row(i, rows[i]);
      benchmark::DoNotOptimize(m.update());
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_SettingsScreenTabChange)->Unit(benchmark::kMillisecond);

// ---- the settings page's head ----------------------------------------------------------------

namespace {

void settings_header_bench_fill(PortMenu& m) {
  settings_bench_fill(m, 0);
  SettingsScreenState& st = m.settings();
  st.heading.set("Settings");
  st.caption.set("Options of the port");
  st.paused_title.set("Paused");
  st.back_glyph.set("X");
  st.prev_tab_glyph.set("Q");
  st.next_tab_glyph.set("E");
  st.device_line.set("v1.0 keyboard");
  st.tabs.set(settings_bench_texts({"Video", "Sound", "Controls", "Gameplay", "Interface", "Advanced"}));
  st.current_row.set(-1);
  m.screen.set(1);
  m.update();
}

}  // namespace

// One tab label changed in place: its probe measured again and the strip refitted (aim 0.2 ms).
void BM_SettingsHeaderRefit(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, settings_bench_screens());
    settings_header_bench_fill(m);
    const auto tabs = m.settings().tabs.get();
    int n = 0;
    for (auto _ : state) {
      tabs->set_row(2, (n++ % 2) == 0 ? "Controls and keys" : "Controls");
      benchmark::DoNotOptimize(m.update());
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_SettingsHeaderRefit)->Unit(benchmark::kMicrosecond);

// The header variant switched: one header dropped, the other made and laid out (aim 1 ms).
// Arg 0: with the 30 rows, which take the other layout's fonts and heights too; 1: no rows, the
// headers' own share.
void BM_SettingsHeaderVariantSwitch(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, settings_bench_screens());
    settings_header_bench_fill(m);
    if (state.range(0) == 1) {
      m.settings().row_entries.set(std::make_shared<ListModel<MenuEntry>>());
      m.settings().row_texts.set(settings_bench_texts({}));
      m.update();
    }
    bool wide = false;
    for (auto _ : state) {
      wide = !wide;
      m.style().wide_targets.set(wide);
      benchmark::DoNotOptimize(m.update());
    }
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_SettingsHeaderVariantSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// `current-tab` and the focus flag changed in turn: colours and the focus frame only, no text
// measured.
void BM_SettingsHeaderSelection(benchmark::State& state) {
  const auto fonts = port_menu_bench_start(state);
  if (!fonts) return;
  {
    PortMenu m(*fonts, settings_bench_screens());
    settings_header_bench_fill(m);
    m.update();
    const auto before = counters();
    int n = 0;
    for (auto _ : state) {
      ++n;
      if (n % 2 == 0) {
        m.settings().current_tab.set(n % 6);
      } else {
        m.settings().current_row.set(m.settings().current_row.get() < 0 ? 0 : -1);
      }
      benchmark::DoNotOptimize(m.update());
    }
    const double steps = static_cast<double>(state.iterations());
    state.counters["evaluations"] = static_cast<double>(counters().binding_evaluations - before.binding_evaluations) / steps;
    if (counters().text_measurements != before.text_measurements) state.SkipWithError("a selection change measured text");
  }
  uninstall_platform_for_test();
}
BENCHMARK(BM_SettingsHeaderSelection);
