// The developer ANM viewer: the scripts of one file run live in slot 24.
#include "yvex_core/anmdebug.hpp"

#include <charconv>

#include <fmt/format.h>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

// A decimal u64 with an optional leading '+'.
yvex::Result<std::uint64_t, yvex::Error> parse_u64(std::string_view t) {
  // The sign is stripped by hand because from_chars does not accept a leading '+'. A lone "+"
  // becomes empty here and gets the empty-string error.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return yvex::err(yvex::Error("cannot parse integer from empty string"));
  std::uint64_t v = 0;
  // Every character is checked before the conversion, so a bad digit is reported ahead of an
  // overflow: "99999999999999999999x" answers "invalid digit", not "too large".
  for (char c : t) {
    if (c < '0' || c > '9') return yvex::err(yvex::Error("invalid digit found in string"));
  }
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range) return yvex::err(yvex::Error("number too large to fit in target type"));
  if (ec != std::errc() || end != t.data() + t.size()) return yvex::err(yvex::Error("invalid digit found in string"));
  return v;
}

// Both ends are inclusive. A range with `last` below `first` is valid and stands for no scripts.
struct ScriptRange {
  std::uint64_t first = 0, last = 0;
};

// "0-2,5" gives {0,2} and {5,5}. An empty item, as in "1,,2" or after a trailing comma, fails in
// parse_u64 and with it the whole list.
yvex::Result<std::vector<ScriptRange>, yvex::Error> parse_scripts(std::string_view text) {
  std::vector<ScriptRange> out;
  std::uint64_t total = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    const std::string_view item = text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    const std::size_t dash = item.find('-');
    // Without a dash the substr length is npos, so the whole item is the number. Only the first
    // dash splits: "1-2-3" fails on its second half "2-3".
    YVEX_TRY(const std::uint64_t a, parse_u64(item.substr(0, dash)));
    std::uint64_t b = a;
    if (dash != std::string_view::npos) {
      YVEX_TRY(b, parse_u64(item.substr(dash + 1)));
    }
    if (b >= a) {
      // Counted so that "0-18446744073709551615" cannot wrap or allocate without bound.
      const std::uint64_t n = b - a;
      // The first test has to stand first: it keeps n below the cap, and total never exceeds the
      // cap, so the sum in the second test cannot overflow.
      if (n >= kAnmDebugMaxVms || total + n + 1 > kAnmDebugMaxVms) {
        return yvex::err(yvex::Error(fmt::format("more than {} sprites", kAnmDebugMaxVms)));
      }
      total += n + 1;
    }
    out.push_back({a, b});
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return out;
}

// Takes the place of a script number the file does not have, so that the k-th sprite still belongs
// to the k-th number asked for.
AnmVm blank_vm() {
  AnmVm vm;
  reset_anm_vm(vm);
  return vm;
}

}  // namespace

// The text is "file[:scripts[:third]]". "a.anm:0-2,5:pf" shows scripts 0, 1, 2 and 5 in the
// play-field viewport; "a.anm" alone shows script 0. An empty middle part, as in "a.anm::pf", is
// an error because the default "0" applies only when the first colon is absent.
yvex::Result<void, yvex::Error> new_anm_debug_viewer(World& world, std::string_view text) {
  if (text.empty()) return yvex::err(yvex::Error("no file given").context("YVEX_ANM: file"));
  const std::size_t c1 = text.find(':');
  const std::string_view file = text.substr(0, c1);
  std::string_view scripts = "0";
  std::string_view third;
  if (c1 != std::string_view::npos) {
    const std::string_view rest = text.substr(c1 + 1);
    const std::size_t c2 = rest.find(':');
    scripts = rest.substr(0, c2);
    if (c2 != std::string_view::npos) third = rest.substr(c2 + 1);
  }
  if (file.empty()) return yvex::err(yvex::Error("no file given").context("YVEX_ANM: file"));
  YVEX_CHECK(load_world_anm_slot(world, kAnmDebugSlot, file));
  YVEX_TRY(const auto ranges, parse_scripts(scripts));

  AnmManager& anm = world.state.anm_manager;
  const AnmSlot* slot = anm_slot(anm, kAnmDebugSlot);
  AnmDebugViewer viewer;
  for (const ScriptRange& r : ranges) {
    if (r.last < r.first) continue;
    // The end test sits at the bottom of the loop: with `i <= r.last` a range ending at the
    // largest u64 would wrap to 0 and never finish.
    for (std::uint64_t i = r.first;; ++i) {
      if (slot && i < slot->scripts.size()) {
        AnmVm vm;
        // start_anm_vm already runs the first frame; the viewer runs it only once.
        start_anm_vm(anm, world.state.rng, vm, kAnmDebugSlot, i);
        viewer.vms.push_back(vm);
      } else {
        viewer.vms.push_back(blank_vm());
      }
      if (i == r.last) break;
    }
  }
  const auto& pos = world.session_options.anm_pos;
  // Two values place all sprites at the same x, y; a third is the x step, so 100, 50, 32 puts them
  // at x 100, 132, 164. Blank sprites take a step too. Fewer than two values leave the positions
  // alone.
  if (pos.size() >= 2) {
    const float dx = pos.size() >= 3 ? pos[2] : 0.0f;
    for (std::size_t k = 0; k < viewer.vms.size(); ++k) {
      viewer.vms[k].pos = Vec3f{pos.size() >= 3 ? pos[0] + static_cast<float>(k) * dx : pos[0], pos[1], 0.0f};
    }
  }
  viewer.interrupts = world.session_options.anm_int;
  viewer.draw_mode = world.session_options.anm_mode;
  viewer.frame = 0;
  viewer.pf = third == "pf" ? 1 : 0;
  // Stored before the tasks are registered, since their callbacks take the viewer out of this slot
  // and are fatal when it is empty.
  world.state.anm_debug.emplace(std::move(viewer));
  YVEX_CHECK(register_task(world, false, 4, 0, TaskKind::AnmDebug));
  YVEX_CHECK(register_task(world, true, 3, 0, TaskKind::AnmDebug));
  return {};
}

TaskResult anm_debug_calc(AnmDebugViewer& viewer, World& world) {
  // Counted up before use, so the first step is frame 1.
  const std::uint64_t n = ++viewer.frame;
  if (!viewer.vms.empty()) {
    for (const AnmDebugInterrupt& e : viewer.interrupts) {
      if (e.frame != n) continue;
      // Set before the scripts run below, so they meet the interrupt in the same frame. When two
      // entries name one frame, the later entry wins.
      for (AnmVm& vm : viewer.vms) vm.pending_interrupt = e.interrupt;
    }
  }
  // The result is dropped, so a sprite stays in the list whatever its script answers.
  for (AnmVm& vm : viewer.vms) (void)run_anm_vm(vm, world.state.anm_manager, world.state.rng);
  return TaskResult::Next;
}

void emit_anm_debug(const World& world, yvex_out::DrawList& list) {
  const AnmDebugViewer* viewer = world.state.anm_debug.get();
  if (!viewer) return;
  if (viewer->pf != 0) {
    set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH);
  } else {
    set_viewport(list, 0, 0, 640, 480);
  }
  yvex_out::push_cmd_fill_viewport(list, 0xFF402020);
  const AnmManager& anm = world.state.anm_manager;
  for (const AnmVm& vm : viewer->vms) {
    // The draw callback picks the mode for update_vm_matrix by the same rule; change both
    // together, or the matrix and the drawing would use different modes.
    const std::uint32_t mode = viewer->draw_mode ? static_cast<std::uint32_t>(*viewer->draw_mode) : vm.projection_mode;
    emit_anm_vm(anm, list, vm, mode, vm.pos.z, anm.draw_offset);
  }
  // Back to the full screen, so that commands added after these are not confined to the play
  // field.
  set_viewport(list, 0, 0, 640, 480);
}

TaskRow anm_debug_task_row() {
  TaskRow r;
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    return run_taken(w.state.anm_debug, "no anm debug viewer", [&](AnmDebugViewer& v) { return anm_debug_calc(v, w); });
  };
  r.draw = [](World& w, TaskKind, std::uint8_t) {
    return run_taken(w.state.anm_debug, "no anm debug viewer", [&](AnmDebugViewer& v) {
      // Matrices are updated in the draw step because emission gets the World as const and can
      // only read them.
      for (AnmVm& vm : v.vms) {
        update_vm_matrix(w.state.anm_manager, vm, v.draw_mode ? *v.draw_mode : static_cast<std::int32_t>(vm.projection_mode));
      }
      return TaskResult::Next;
    });
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t, yvex_out::DrawList& list) { emit_anm_debug(w, list); };
  return r;
}

}  // namespace yvex_core
