// The port menu's share of a frame: the reducer over a long run of inputs, and one toolkit pass of
// the pause page and of the settings page (painted and tessellated, no GPU) in each layout.
#include <imgui.h>

#include "alloc_counter.hpp"

#include "yvex_app/portmenu/menu_layout.hpp"
#include "yvex_app/portmenu/port_menu.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;

std::unique_ptr<PortMenuState> bench_menu() {
  PortConfig c = new_config();
  apply_defaults(c);
  c.given_texts.clear();
  return build_immediate_menu(nullptr, c, std::nullopt);
}

// 100,000 inputs: the page is opened, its rows walked, values turned and the page left, over
// and over.
void BM_ApplyMenuInput(benchmark::State& state) {
  auto s = bench_menu();
  MenuState& m = s->menu;
  find_menu_item(m, MenuOptions{});
  std::vector<MenuInput> inputs;
  inputs.reserve(100'000);
  // Down to Settings and in; rows walked and turned on two tabs; out again and back up.
  const MenuNav cycle[] = {MenuNav::Down,    MenuNav::Down, MenuNav::Down, MenuNav::Down, MenuNav::Confirm,
                           MenuNav::Down,    MenuNav::Right, MenuNav::Left, MenuNav::Down, MenuNav::NextTab,
                           MenuNav::Down,    MenuNav::Right, MenuNav::Left, MenuNav::PrevTab, MenuNav::Back,
                           MenuNav::Up,      MenuNav::Up,    MenuNav::Up,   MenuNav::Up,   MenuNav::Right,
                           MenuNav::Left};
  for (std::size_t i = 0; inputs.size() < 100'000; ++i) inputs.push_back(MenuInput::of_key(cycle[i % std::size(cycle)]));
  std::size_t actions = 0;
  for (auto _ : state) {
    for (const auto& input : inputs) actions += apply_menu_input(m, input).size();
    benchmark::DoNotOptimize(actions);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
BENCHMARK(BM_ApplyMenuInput)->Unit(benchmark::kMillisecond);

struct Window {
  std::uint32_t width, height;
  bool touch;
};
// A window of each layout: a right-hand panel, the panel over the picture, panels on both sides.
constexpr Window kWindows[] = {{1920, 1080, false}, {1080, 1920, false}, {2400, 1080, true}};

void menu_pass(benchmark::State& state, bool settings) {
  const Window win = kWindows[state.range(0)];
  auto s = bench_menu();
  const MenuLayout layout = compute_menu_layout(win.width, win.height, {0, 0, 0, 0}, 1, false, win.touch);
  if (static_cast<std::int64_t>(layout.kind) != state.range(0)) return state.SkipWithError("unexpected layout");
  if (settings) s->menu.settings_open = true;
  ImGui::SetCurrentContext(s->context.get());
  (void)run_menu_pass(*s, layout, win.width, win.height, {0, 0, 0, 0}, nullptr, nullptr, 1.0f / 60);
  bench_alloc::Counter allocs(state);
  int vertices = 0;
  for (auto _ : state) {
    (void)run_menu_pass(*s, layout, win.width, win.height, {0, 0, 0, 0}, nullptr, nullptr, 1.0f / 60);
    vertices = ImGui::GetDrawData()->TotalVtxCount;
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = vertices;
}

void BM_PausePagePass(benchmark::State& state) { menu_pass(state, false); }
void BM_SettingsPagePass(benchmark::State& state) { menu_pass(state, true); }
BENCHMARK(BM_PausePagePass)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsPagePass)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
