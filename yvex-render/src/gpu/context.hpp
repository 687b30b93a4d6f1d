#pragma once
// The GL side of one device: its EGL context and the state a submission replays into.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <string>

#include "yvex_render/gpu.hpp"

namespace yvex_render::gpu {

struct Context {
  Context();
  const std::uint64_t serial;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;  // the draw surface bound with the context
  bool robust = false;
  bool owns_context = false;
  Device* device = nullptr;  // the device this context belongs to, for error reports
  GLuint vao = 0;
  GLuint read_fbo = 0, draw_fbo = 0;

  // State of the render pass being replayed.
  GLuint pass_fbo = 0;
  bool pass_depth = false;
  TextureFormat pass_format = TextureFormat::Undefined;
  const RenderPipeline* pipeline = nullptr;
  GLuint vertex_buffer = 0;
  GLuint index_buffer = 0;
  const RenderPipeline* attribs_for = nullptr;
  GLuint attribs_buffer = 0;
  float viewport_height = 0;

  ~Context();
  // Makes this context current on the calling thread with `surf` as draw surface
  // (EGL_NO_SURFACE for none); returns false when EGL refuses.
  bool make_current(EGLSurface surf);
  bool make_current() { return make_current(surface); }
  void report(ErrorKind kind, std::string message);
};

}  // namespace yvex_render::gpu
