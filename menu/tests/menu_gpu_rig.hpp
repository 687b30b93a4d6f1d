#pragma once
// The menu tests' GPU: a headless device on Mesa, a canvas read back as tight RGBA rows, and a
// window drawn into such a picture (saved as PNG for the eye into
// the build's test-output folder).
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include <yvex/file.hpp>
#include <yvex_render/gpu.hpp>
#include <yvex_render/text.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/render.hpp>

#include "yvex_menu/renderer.hpp"

namespace menu_gpu_rig {

namespace gpu = yvex_render::gpu;

struct Device {
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  std::shared_ptr<std::vector<gpu::GpuError>> errors = std::make_shared<std::vector<gpu::GpuError>>();
};

inline std::optional<Device> open_device() {
  auto inst = gpu::Instance::create({});
  if (!inst.ok()) return std::nullopt;
  auto adapter = inst.value()->request_adapter({});
  if (!adapter.ok()) return std::nullopt;
  gpu::DeviceDesc d;
  d.limits = gpu::downlevel_limits_with_textures_of(adapter.value()->limits());
  auto dq = adapter.value()->request_device(d);
  if (!dq.ok()) return std::nullopt;
  Device out{dq.value().first, dq.value().second};
  out.device->set_uncaptured_error_callback([errors = out.errors](const gpu::GpuError& e) { errors->push_back(e); });
  return out;
}

// Empty when the read-back failed.
inline std::vector<std::uint8_t> read_canvas(const Device& d, const std::shared_ptr<gpu::Texture>& t) {
  std::uint32_t pitch = (t->desc.width * 4 + 255) / 256 * 256;
  auto buf = d.device->create_buffer("read", static_cast<std::uint64_t>(pitch) * t->desc.height,
                                     gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  auto enc = d.device->create_command_encoder();
  enc.copy_texture_to_buffer(t, {0, 0}, {t->desc.width, t->desc.height}, buf, 0, pitch);
  d.queue->submit(enc.finish());
  bool ok = false;
  d.device->map_read_async(buf, [&](gpu::MapStatus s) { ok = s == gpu::MapStatus::Success; });
  d.device->poll(true);
  std::vector<std::uint8_t> out;
  if (!ok) return out;
  out.resize(static_cast<std::size_t>(t->desc.width) * t->desc.height * 4);
  auto bytes = buf->mapped_range();
  for (std::uint32_t y = 0; y < t->desc.height; ++y) {
    std::memcpy(&out[static_cast<std::size_t>(y) * t->desc.width * 4], &bytes[static_cast<std::size_t>(y) * pitch], t->desc.width * 4);
  }
  return out;
}

inline yvex_render::FontBytes font(const char* path) {
  auto bytes = yvex::read_file_bytes(path);
  if (!bytes.ok()) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
}

// A canvas read back: RGBA rows, premultiplied.
struct Picture {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> px;
  std::array<int, 4> at(float x, float y) const {
    std::size_t o = (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
    return {px[o], px[o + 1], px[o + 2], px[o + 3]};
  }
  void save(const std::string& name) const {
    auto png = yvex_testkit::encode_png(w, h, px);
    std::ofstream(yvex_testkit::test_output_path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
};

// The window drawn at its physical size; an empty picture when drawing or reading back failed.
inline Picture render(const Device& d, yvex::menu::MenuRenderer& r, yvex::menu::Window& w) {
  auto canvas = r.make_canvas(w.physical_width(), w.physical_height());
  if (!r.render(w, gpu::create_view(canvas)).ok()) return {};
  return {canvas->desc.width, canvas->desc.height, read_canvas(d, canvas)};
}

// A device with a menu renderer on it, for tests that keep both across several pictures.
struct DeviceRenderer {
  std::optional<Device> dev = open_device();
  std::unique_ptr<yvex::menu::MenuRenderer> renderer;
  // False when there is no EGL device or the renderer cannot be made on it.
  bool open() {
    if (!dev) return false;
    auto r = yvex::menu::MenuRenderer::create(dev->device, dev->queue);
    if (!r.ok()) return false;
    renderer = std::move(r).value();
    return true;
  }
};

}  // namespace menu_gpu_rig
