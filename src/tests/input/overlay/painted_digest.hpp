#pragma once
// A digest of what a GUI context's last frame painted (its vertices and indices): two frames
// with the same digest show the same picture.
#include <imgui.h>

#include <cstddef>
#include <cstdint>

namespace yvex_test_gui {

inline std::uint64_t painted_digest(ImGuiContext& context) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&context);
  const ImDrawData* data = ImGui::GetDrawData();
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (int l = 0; data && l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    mix(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
  }
  ImGui::SetCurrentContext(previous);
  return h;
}

}  // namespace yvex_test_gui
