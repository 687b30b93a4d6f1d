// The window's real size in pixels: on X11 the server's answer, since the window library takes
// a size it asked for as granted.
#include <algorithm>

#include "yvex_app/shell/app.hpp"

#include <SDL2/SDL_syswm.h>
// Last: the X11 headers define macros (None, Success, ...) that clash with ordinary names.
#include <X11/Xlib.h>

namespace yvex {

std::pair<std::uint32_t, std::uint32_t> window_pixel_size(SDL_Window* window) {
  if (!window) return {0, 0};
  // A fullscreen switch without a window manager leaves the window as it was, while the window
  // library then reports the screen's size.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth) != 0) {
      return {w, h};
    }
  }
  int pw = 0, ph = 0;
  SDL_GL_GetDrawableSize(window, &pw, &ph);
  if (pw <= 0 || ph <= 0) SDL_GetWindowSize(window, &pw, &ph);
  return {static_cast<std::uint32_t>(std::max(pw, 0)), static_cast<std::uint32_t>(std::max(ph, 0))};
}

}  // namespace yvex
