#pragma once
// What the GUI tests share: a pointer or finger event as the window library sends it, a digest
// of what a GUI context's last frame painted and whether it painted a colour in a rectangle.
#include <SDL2/SDL.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>

namespace yvex_test_gui {

// A motion to (x, y), or the left button pressed or released there (window coordinates).
inline SDL_Event mouse_event(Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = static_cast<Sint32>(x);
    e.motion.y = static_cast<Sint32>(y);
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(x);
    e.button.y = static_cast<Sint32>(y);
  }
  return e;
}

// A finger `id` of a touch device going down, moving or coming up at (x, y), normalised to the
// window's size as the window library sends it.
inline SDL_Event finger_event(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 3) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// The vertices and indices of the context's last frame: two frames with the same digest show
// the same picture.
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

// Whether the context's last frame put a vertex of `colour` inside (x0, y0)–(x1, y1).
inline bool painted_colour_in(ImGuiContext& context, float x0, float y0, float x1, float y1, ImU32 colour) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&context);
  const ImDrawData* data = ImGui::GetDrawData();
  bool found = false;
  for (int l = 0; data && l < data->CmdListsCount && !found; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col == colour && v.pos.x >= x0 && v.pos.x <= x1 && v.pos.y >= y0 && v.pos.y <= y1) {
        found = true;
        break;
      }
    }
  }
  ImGui::SetCurrentContext(previous);
  return found;
}

}  // namespace yvex_test_gui
