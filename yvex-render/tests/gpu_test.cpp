/*
 * Drives the GPU layer on a headless device and checks results through read-back: work is encoded,
 * submitted, mapped asynchronously and then polled until the map callback has run. Validation
 * errors arrive through the device's uncaptured-error callback and collect in the fixture's list,
 * so tests count them there instead of checking return values. Because that list keeps growing, a
 * test that provokes several errors clears it before each one. Without a usable device most tests
 * fail on an assertion at their start, while the timestamp tests skip if only the query feature is
 * absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include <yvex_render/gpu.hpp>

namespace gpu = yvex_render::gpu;

namespace {

struct Headless {
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  std::vector<gpu::GpuError> errors;
};

// Gives null as soon as the instance, adapter or device cannot be had, so callers must check
// before use.
std::unique_ptr<Headless> open_device() {
  auto inst = gpu::Instance::create({});
  if (!inst.ok()) return nullptr;
  auto adapter = inst.value()->request_adapter({});
  if (!adapter.ok()) return nullptr;
  gpu::DeviceDesc d;
  // Timestamps are requested only where the adapter offers them, since asking for a feature it
  // lacks would make the device request fail.
  d.timestamp_query = adapter.value()->has_timestamp_query();
  d.limits = gpu::downlevel_limits_with_textures_of(adapter.value()->limits());
  auto dq = adapter.value()->request_device(d);
  if (!dq.ok()) return nullptr;
  auto h = std::make_unique<Headless>();
  h->device = dq.value().first;
  h->queue = dq.value().second;
  // The callback keeps a raw pointer to the heap object, which stays put when the unique_ptr is
  // returned. Holding Headless by value and moving it would leave the pointer dangling.
  h->device->set_uncaptured_error_callback([p = h.get()](const gpu::GpuError& e) { p->errors.push_back(e); });
  return h;
}

constexpr std::uint32_t kAll = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst |
                               gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;

// Rows of a 2 × 2 texture read back through a 256-byte pitch buffer.
std::vector<std::uint8_t> read_texture(Headless& h, const std::shared_ptr<gpu::Texture>& t) {
  // WebGPU wants the row pitch of a texture-to-buffer copy to be a multiple of 256. Row y
  // therefore starts at byte 256 * y; a 2-pixel row fills 8 bytes and the rest is padding. At 4
  // bytes per pixel this pitch serves widths up to 64.
  auto buf = h.device->create_buffer("read", 256 * t->desc.height, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  auto enc = h.device->create_command_encoder();
  enc.copy_texture_to_buffer(t, {0, 0}, {t->desc.width, t->desc.height}, buf, 0, 256);
  h.queue->submit(enc.finish());
  std::optional<gpu::MapStatus> status;
  h.device->map_read_async(buf, [&](gpu::MapStatus s) { status = s; });
  // The waiting poll lets the callback run while status, captured by reference, is still alive.
  h.device->poll(true);
  // An empty optional also differs from Success, so a callback that did not run gives the same
  // empty result as a failed mapping.
  if (status != gpu::MapStatus::Success) return {};
  return {buf->mapped_range().begin(), buf->mapped_range().end()};
}

}  // namespace

// A macro and not a function, because ASSERT_NE returns from the function it stands in and must
// end the test itself. It also declares h in the test's scope.
#define NEED_DEVICE(h) \
  auto h = open_device(); \
  ASSERT_NE(h, nullptr) << "no EGL device"

TEST(GpuLayer, RowZeroIsTheTopAndBgraReadsBackInItsOwnByteOrder) {
  NEED_DEVICE(h);
  const std::uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (auto format : {gpu::TextureFormat::Rgba8Unorm, gpu::TextureFormat::Bgra8Unorm}) {
    auto t = h->device->create_texture({"t", 2, 2, format, kAll});
    // The bytes are written in the texture's own channel order and come back unchanged.
    h->queue->write_texture(t, {0, 0}, {2, 2}, rows, 8);
    // Two rows at a pitch of 256 give 512 bytes, the second row starting at 256.
    auto bytes = read_texture(*h, t);
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8), std::vector<std::uint8_t>(rows, rows + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 256, bytes.begin() + 264),
              std::vector<std::uint8_t>(rows + 8, rows + 16));
  }
  EXPECT_TRUE(h->errors.empty());
}

TEST(GpuLayer, RefusesWhatWebGpuRefusesAndCarriesOn) {
  NEED_DEVICE(h);
  auto rgba = h->device->create_texture({"rgba", 4, 4, gpu::TextureFormat::Rgba8Unorm, kAll});
  auto bgra = h->device->create_texture({"bgra", 4, 4, gpu::TextureFormat::Bgra8Unorm, kAll});
  // A 4 × 4 upload at pitch 16 needs 64 bytes; this has 63.
  std::vector<std::uint8_t> short_data(4 * 4 * 4 - 1, 0xAB);
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  // Each case breaks one rule and keeps the rest valid. The outside upload has its full 64 bytes,
  // but 2 + 4 = 6 passes the edge at 4.
  const Case cases[] = {
      {"copy between formats",
       [&] {
         auto e = h->device->create_command_encoder();
         e.copy_texture_to_texture(bgra, {0, 0}, rgba, {0, 0}, {4, 4});
         h->queue->submit(e.finish());
       }},
      {"short upload", [&] { h->queue->write_texture(rgba, {0, 0}, {4, 4}, short_data, 16); }},
      {"upload outside", [&] { h->queue->write_texture(rgba, {2, 2}, {4, 4}, std::vector<std::uint8_t>(64), 16); }},
      {"zero texture", [&] { EXPECT_FALSE(h->device->create_texture({"z", 0, 4, gpu::TextureFormat::Rgba8Unorm, kAll})->valid()); }},
      {"oversized texture",
       [&] {
         auto max = h->device->limits().max_texture_dimension_2d;
         EXPECT_FALSE(h->device->create_texture({"big", max + 1, 1, gpu::TextureFormat::Rgba8Unorm, kAll})->valid());
       }},
      {"unaligned read-back pitch",
       [&] {
         auto b = h->device->create_buffer("b", 1024, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
         auto e = h->device->create_command_encoder();
         // A pitch of 16 holds a row of four pixels, and the buffer has room, so only the
         // alignment to 256 is at fault.
         e.copy_texture_to_buffer(rgba, {0, 0}, {4, 4}, b, 0, 16);
         h->queue->submit(e.finish());
       }},
  };
  for (const auto& c : cases) {
    h->errors.clear();
    c.run();
    // Exactly one: submitting a command buffer whose encoding was refused must not report the same
    // mistake twice.
    ASSERT_EQ(h->errors.size(), 1u) << c.what;
    EXPECT_EQ(h->errors[0].kind, gpu::ErrorKind::Validation) << c.what;
  }
  // The refused short upload left the texture as it was (zeroed).
  auto bytes = read_texture(*h, rgba);
  // A partial upload would have left 0xAB here. The read-back also shows that the device still
  // works after the refusals.
  EXPECT_EQ(bytes[0], 0);
}

TEST(GpuLayer, TheTestHookLosesTheDeviceOnce) {
  NEED_DEVICE(h);
  std::vector<std::pair<gpu::LostReason, std::string>> lost;
  h->device->set_device_lost_callback([&](gpu::LostReason r, std::string_view m) { lost.emplace_back(r, m); });
  auto t = h->device->create_texture({"t", 2, 2, gpu::TextureFormat::Rgba8Unorm, kAll});
  h->device->lose_for_test();
  // The second call must not report the loss again.
  h->device->lose_for_test();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].first, gpu::LostReason::Destroyed);
  EXPECT_TRUE(h->device->is_lost());
  // Work on a lost device is dropped quietly; mappings fail.
  EXPECT_FALSE(h->device->create_texture({"after", 2, 2, gpu::TextureFormat::Rgba8Unorm, kAll})->valid());
  // The texture predates the loss, so this goes through the whole encode, submit and map path and
  // ends in a failed status, without an error being reported.
  EXPECT_TRUE(read_texture(*h, t).empty());
  EXPECT_TRUE(h->errors.empty());
}

TEST(GpuLayer, TimestampsResolveInOrder) {
  NEED_DEVICE(h);
  if (!h->device->has_timestamp_query()) GTEST_SKIP() << "no timestamp queries";
  auto set = h->device->create_query_set(2);
  // Two stamps of 8 bytes each.
  auto buf = h->device->create_buffer("ts", 16, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  auto e = h->device->create_command_encoder();
  e.write_timestamp(set, 0);
  e.write_timestamp(set, 1);
  e.resolve_query_set(set, 0, 2, buf, 0);
  h->queue->submit(e.finish());
  std::optional<gpu::MapStatus> status;
  h->device->map_read_async(buf, [&](gpu::MapStatus s) { status = s; });
  h->device->poll(true);
  ASSERT_EQ(status, gpu::MapStatus::Success);
  std::uint64_t v[2];
  std::memcpy(v, buf->mapped_range().data(), 16);
  EXPECT_GT(v[0], 0u);
  // Equal stamps are allowed, as nothing runs between the two writes and the clock may be coarse.
  EXPECT_LE(v[0], v[1]);
}

// The resolve lands only once its queries have their results: a poll that does not wait
// returns with the read-back still pending, and a later poll maps the two stamps, copied on
// from the resolve buffer in submission order.
TEST(GpuLayer, AResolveWaitsForItsQueriesWithoutStallingThePoll) {
  NEED_DEVICE(h);
  if (!h->device->has_timestamp_query()) GTEST_SKIP() << "no timestamp queries";
  auto set = h->device->create_query_set(2);
  auto resolve = h->device->create_buffer("resolve", 16, gpu::BufferUsage::CopySrc | gpu::BufferUsage::CopyDst);
  auto readback = h->device->create_buffer("readback", 16, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  h->device->hold_query_results_for_test(true);
  auto e = h->device->create_command_encoder();
  e.write_timestamp(set, 0);
  e.write_timestamp(set, 1);
  e.resolve_query_set(set, 0, 2, resolve, 0);
  // This copy depends on the resolve before it, so it has to be held back too; run early, it would
  // read the buffer before the stamps are in it.
  e.copy_buffer_to_buffer(resolve, 0, readback, 0, 16);
  h->queue->submit(e.finish());
  std::optional<gpu::MapStatus> status;
  h->device->map_read_async(readback, [&](gpu::MapStatus s) { status = s; });
  h->device->poll(false);
  EXPECT_FALSE(status.has_value());
  EXPECT_FALSE(readback->is_mapped);
  // Released before the waiting poll, which needs the query results to complete the mapping.
  h->device->hold_query_results_for_test(false);
  h->device->poll(true);
  ASSERT_EQ(status, gpu::MapStatus::Success);
  std::uint64_t v[2];
  std::memcpy(v, readback->mapped_range().data(), 16);
  EXPECT_GT(v[0], 0u);
  EXPECT_LE(v[0], v[1]);
  EXPECT_TRUE(h->errors.empty());
}

TEST(GpuLayer, BufferCopiesMoveTheirRangeAndRefuseBadOnes) {
  NEED_DEVICE(h);
  auto src = h->device->create_buffer("src", 16, gpu::BufferUsage::CopySrc | gpu::BufferUsage::CopyDst);
  auto dst = h->device->create_buffer("dst", 16, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  std::vector<std::uint8_t> bytes(16);
  // The values 1 to 16 identify their offsets: source bytes 4 to 11 hold 5 to 12 and must land at
  // 8 to 15.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  h->queue->write_buffer(src, 0, bytes);
  auto e = h->device->create_command_encoder();
  e.copy_buffer_to_buffer(src, 4, dst, 8, 8);
  h->queue->submit(e.finish());
  std::optional<gpu::MapStatus> status;
  h->device->map_read_async(dst, [&](gpu::MapStatus s) { status = s; });
  h->device->poll(true);
  ASSERT_EQ(status, gpu::MapStatus::Success);
  const std::vector<std::uint8_t> got(dst->mapped_range().begin() + 8, dst->mapped_range().end());
  EXPECT_EQ(got, std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 12));
  // Unmapped so that the copies below are refused for their ranges and not because dst is mapped.
  dst->unmap();
  struct Bad {
    std::uint64_t src_offset, dst_offset, size;
  };
  // In turn: an offset and a size that are not multiples of 4, then 12 + 8 = 20 past the 16-byte
  // end of the source and of the destination.
  for (const Bad& b : {Bad{2, 0, 4}, Bad{0, 0, 6}, Bad{12, 0, 8}, Bad{0, 12, 8}}) {
    h->errors.clear();
    auto bad = h->device->create_command_encoder();
    bad.copy_buffer_to_buffer(src, b.src_offset, dst, b.dst_offset, b.size);
    // The error comes while encoding; nothing is finished or submitted here.
    EXPECT_EQ(h->errors.size(), 1u) << b.src_offset << " " << b.dst_offset << " " << b.size;
  }
  h->errors.clear();
  auto backwards = h->device->create_command_encoder();
  backwards.copy_buffer_to_buffer(dst, 0, src, 0, 4);  // dst is no copy source
  EXPECT_EQ(h->errors.size(), 1u);
}

TEST(GpuLayer, HeadlessDevicesWorkOnTheirOwnThreads) {
  std::array<std::vector<std::uint8_t>, 2> results;
  std::array<std::thread, 2> threads;
  for (int i = 0; i < 2; ++i) {
    // Each thread opens its own device and writes only its own element, so no lock is needed. The
    // index is captured by value because the loop goes on changing it.
    threads[i] = std::thread([&results, i] {
      auto h = open_device();
      // Leaves the result empty, which the assertions after the join turn into a failure.
      if (!h) return;
      auto t = h->device->create_texture({"t", 2, 2, gpu::TextureFormat::Rgba8Unorm, kAll});
      std::vector<std::uint8_t> px(16, static_cast<std::uint8_t>(10 + i));
      h->queue->write_texture(t, {0, 0}, {2, 2}, px, 8);
      results[i] = read_texture(*h, t);
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_FALSE(results[0].empty());
  ASSERT_FALSE(results[1].empty());
  EXPECT_EQ(results[0][0], 10);
  EXPECT_EQ(results[1][0], 11);
}
