// The cases of this program share a process (the sharded runs put hundreds in one), and some
// modules keep state per thread from one frame to the next. Each case starts with that state
// as a thread that never ran a frame has it, whatever case ran before it.
#include <gtest/gtest.h>
#include <imgui.h>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/portmenu/transition.hpp"
#include "yvex_app/theme/theme.hpp"

namespace {

void case_state_reset() {
  yvex::reset_transition_state();
  yvex::reset_menu_host_state();
  yvex::set_pixels_per_point(1);
  yvex::set_paint_opacity(1);
  (void)yvex::take_focus_scroll();
  // A case's GUI context is gone with its case; none is current until the next one makes its own.
  ImGui::SetCurrentContext(nullptr);
}

class CaseStateListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { case_state_reset(); }
};

[[maybe_unused]] const bool case_state_listening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new CaseStateListener);
  return true;
}();

}  // namespace
