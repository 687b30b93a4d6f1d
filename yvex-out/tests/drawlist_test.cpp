/*
 * Checks the list in which a frame's drawing is recorded: commands in one queue, texture jobs in
 * another, and a slot table that both refer to by number. Each job stores how many commands had
 * been queued when it was made, and that index puts the two queues back in order on replay. A new
 * list already holds a white slot and its upload job, so many tests clear the jobs first or count
 * from one. The later tests cover the producers that turn images, sprites, captures and texts into
 * jobs, and whether bad input is dropped, returned as an error or raised as a panic.
 */
#include <yvex_out/drawlist.hpp>

#include <gtest/gtest.h>

#include <yvex/fatal.hpp>
#include <yvex_testkit/drawlist.hpp>

namespace {

using namespace yvex_out;
using yvex_testkit::FakeAnmSprites;

// Takes ints so that rows can be written without casts; the values must lie between 0 and 255, as
// the cast cuts off anything higher.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}
// Only a view: the characters must outlive it, which string literals do.
std::span<const std::uint8_t> text_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// Both steps check themselves: at() throws for a missing job and std::get for a job of another
// kind. The reference points into the queue, so it must not be used after the queue has been
// cleared or has grown.
template <class T>
const T& job_as(const DrawList& list, std::size_t i) {
  return std::get<T>(list.texture_jobs.at(i).job);
}

TEST(DrawList, NewListHoldsTheWhiteSlotAndItsUpload) {
  const DrawList list = new_draw_list();
  ASSERT_EQ(list.slots.size(), 1u);
  EXPECT_EQ(list.slots[0].kind, TextureSlotKind::Pixels);
  EXPECT_EQ(list.slots[0].width, 1u);
  EXPECT_EQ(list.slots[0].height, 1u);
  EXPECT_FALSE(list.slots[0].label.present());
  ASSERT_EQ(list.texture_jobs.size(), 1u);
  // Index 0 makes the upload due before the first command, so slot 0 can be drawn from the start.
  EXPECT_EQ(list.texture_jobs[0].at, 0u);
  const auto& px = job_as<TextureJob::Pixels>(list, 0);
  EXPECT_EQ(px.slot, 0u);
  EXPECT_EQ(px.pixels, SharedBytes::copy_of(bytes({0xff, 0xff, 0xff, 0xff})));
  EXPECT_TRUE(list.commands.empty());
  EXPECT_TRUE(list.free_slots.empty());
  // The tracked viewport starts as the full 640 by 480 screen although no viewport command has
  // been queued.
  EXPECT_EQ(list.last_viewport, (std::array<float, 4>{0, 0, 640, 480}));
  EXPECT_EQ(list.last_state.fog_mode, 0u);
  EXPECT_FALSE(list.suppress);
}

TEST(DrawList, FreedSlotsAreReusedLastInFirstOut) {
  DrawList list = new_draw_list();
  for (int i = 1; i <= 5; ++i) {
    // Numbers start at 1 because slot 0 is the white one.
    EXPECT_EQ(register_pixel_texture(list, text_bytes("a.anm"), i, 2, 2, bytes({1, 2, 3, 4})),
              static_cast<std::uint32_t>(i));
  }
  // A copy shares the bytes and raises their use count, which lets the test see below whether the
  // slot releases its name.
  const SharedBytes name = list.slots[3].name;
  EXPECT_EQ(list.slots[3].kind, TextureSlotKind::Anm);
  EXPECT_EQ(list.slots[3].index, 3);
  EXPECT_EQ(name, SharedBytes::copy_of("a.anm"));
  const auto& upload = job_as<TextureJob::Pixels>(list, 3);
  EXPECT_EQ(std::tie(upload.slot, upload.width, upload.height), std::make_tuple(3u, 2u, 2u));
  EXPECT_EQ(upload.pixels, SharedBytes::copy_of(bytes({1, 2, 3, 4})));
  // Drops the uploads so that the jobs made by the releases below are counted from 0.
  list.texture_jobs.clear();

  free_texture_slot(list, 3);
  free_texture_slot(list, 5);
  free_texture_slot(list, 3);   // already freed
  free_texture_slot(list, 0);   // the white slot stays
  free_texture_slot(list, 99);  // unknown
  // Five calls leave two jobs: a repeated release, the white slot and an unknown number are
  // ignored without an error.
  ASSERT_EQ(list.texture_jobs.size(), 2u);
  EXPECT_EQ(job_as<TextureJob::Free>(list, 0).slot, 3u);
  EXPECT_EQ(job_as<TextureJob::Free>(list, 1).slot, 5u);
  EXPECT_EQ(list.slots[3].kind, TextureSlotKind::Freed);
  EXPECT_FALSE(list.slots[3].name.present());
  EXPECT_EQ(name.use_count(), 1);  // the slot let go of its name
  EXPECT_NE(live_slot(list, 0), nullptr);
  // A freed slot stays in the table, so its number remains in range and live_slot must report it
  // as gone.
  EXPECT_EQ(live_slot(list, 3), nullptr);

  // Slot 5 was freed last and comes back first, then 3. Had the second release of 3 been recorded,
  // 3 would be handed out twice; instead the table grows to slot 6.
  EXPECT_EQ(insert_texture_slot(list, TextureSlot{}), 5u);
  EXPECT_EQ(insert_texture_slot(list, TextureSlot{}), 3u);
  EXPECT_EQ(insert_texture_slot(list, TextureSlot{}), 6u);
  EXPECT_TRUE(list.free_slots.empty());
}

TEST(DrawList, JobsCarryTheCommandCountAtWhichTheyAreApplied) {
  DrawList list = new_draw_list();
  list.texture_jobs.clear();
  // Seven commands come first, so the job queued by take_screen_slot is stamped with 7, ahead of
  // command 7 that draws the slot.
  for (int i = 0; i < 7; ++i) push_cmd_fill_viewport(list, static_cast<std::uint32_t>(i));
  const std::uint32_t slot = take_screen_slot(list);
  push_cmd_slot_at(list, slot);
  list.suppress = true;
  push_cmd_slot_at(list, slot);  // not appended, so the next job's index does not move
  list.suppress = false;
  // Eight commands are queued by now, so the release is stamped with 8 and comes after the last
  // use of the slot.
  free_texture_slot(list, slot);

  // Replay the frame the way the renderer does: jobs with at <= i before command i.
  std::vector<std::string> order;
  // One index that only moves forward is enough, because jobs are queued in order of their stamp.
  std::size_t next = 0;
  const auto apply_due = [&](std::uint64_t i) {
    while (next < list.texture_jobs.size() && list.texture_jobs[next].at <= i) {
      order.push_back("job" + std::to_string(list.texture_jobs[next].kind()));
      ++next;
    }
  };
  for (std::size_t i = 0; i < list.commands.size(); ++i) {
    apply_due(i);
    order.push_back("cmd" + std::to_string(i));
  }
  // A job stamped with the command count has no command to precede, so a last call with the
  // highest value picks up what is left. Without it the release at 8 would be missed.
  apply_due(UINT64_MAX);
  const std::vector<std::string> want = {"cmd0", "cmd1", "cmd2", "cmd3", "cmd4", "cmd5", "cmd6",
                                         "job3", "cmd7", "job5"};
  EXPECT_EQ(order, want);
  EXPECT_EQ(list.texture_jobs[0].at, 7u);
  EXPECT_EQ(list.texture_jobs[1].at, 8u);
}

// Suppressing keeps commands out of the list, but the viewport and state are still tracked and
// textures are still registered, so slot numbers and uploads stay the same whether or not drawing
// is suppressed.
TEST(DrawList, SuppressStopsCommandsButNotStateOrJobs) {
  DrawList list = new_draw_list();
  list.suppress = true;
  push_cmd_viewport(list, 32, 16, 384, 448);
  RenderState fog;
  fog.fog_mode = 1;
  fog.fog_far = 100;
  push_cmd_state(list, fog);
  push_cmd_solid_rect(list, 0, 0, 10, 10, 0xff000000);
  const auto slot = register_image_texture(list, text_bytes("title.png"), yvex_testkit::png_header(8, 4));
  ASSERT_TRUE(slot.ok());
  EXPECT_TRUE(list.commands.empty());
  EXPECT_EQ(list.last_viewport, (std::array<float, 4>{32, 16, 384, 448}));
  EXPECT_EQ(list.last_state, fog);
  // The white slot and the image.
  EXPECT_EQ(list.slots.size(), 2u);
  EXPECT_EQ(list.texture_jobs.size(), 3u);  // white upload, image, label
}

TEST(DrawList, PushersBuildTheirCommands) {
  DrawList list = new_draw_list();
  const std::array<DrawVertex, 4> quad = yvex_testkit::screen_quad(1, 2, 3, 4, 0xff00ff00);
  RenderState state;
  state.fog_mode = 1;
  push_cmd_viewport(list, 1, 2, 3, 4);
  push_cmd_state(list, state);
  push_cmd_fill_viewport(list, 0x70ffffff);
  push_cmd_solid_rect(list, 5, 6, 7, 8, 9);
  // The position is filled in as 0, 0 by this pusher, and the next one also supplies the 640 by
  // 480 size of the region.
  push_cmd_slot_at(list, 4);
  push_cmd_sub_rect(list, 4, 10, 20);
  push_cmd_vertex_quad(list, 4, 1, 1, quad);
  const std::vector<DrawCmd> want = {
      {DrawCmd::Viewport{1, 2, 3, 4}},
      {DrawCmd::State{state}},
      {DrawCmd::FillViewport{0x70ffffff}},
      {DrawCmd::SolidRect{5, 6, 7, 8, 9}},
      {DrawCmd::SlotAt{4, 0, 0}},
      {DrawCmd::SlotRegion{4, 10, 20, 640, 480, 0, 0}},
      {DrawCmd::VertexQuad{quad, 4, 1, 1}},
  };
  EXPECT_EQ(list.commands, want);
  EXPECT_EQ(list.commands[6].tag(), 7u);
}

TEST(DrawList, SizeProbe) {
  using K = ImageHeaderError::Kind;
  std::vector<std::uint8_t> png20 = yvex_testkit::png_header(1, 1);
  // A PNG stores its height in bytes 20 to 23, so a cut at 20 leaves the width but no height.
  png20.resize(20);
  std::vector<std::uint8_t> png_no_ihdr = yvex_testkit::png_header(1, 1);
  // Bytes 12 to 15 name the first chunk. With another name there, the probe reports the header as
  // truncated, not as a foreign format.
  png_no_ihdr[12] = 'I';
  png_no_ihdr[13] = 'D';
  png_no_ihdr[14] = 'A';
  png_no_ihdr[15] = 'T';
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::optional<ImageSize> size;
    // Matters only for rows without a size; rows that expect a size leave it at its default.
    K error = K::Format;
  };
  // Format means the bytes cannot be a PNG or JPEG at that point, Truncated that they began well
  // and ended too early. A JPEG frame header stores height before width, so the row ending in 0,
  // 2, 0, 3 gives a width of 3 and a height of 2.
  const std::vector<Case> cases = {
      {"png", yvex_testkit::png_header(640, 480), ImageSize{640, 480}},
      {"png of 20 bytes", png20, std::nullopt, K::Truncated},
      {"png without IHDR first", png_no_ihdr, std::nullopt, K::Truncated},
      {"sixteen zeros", std::vector<std::uint8_t>(16, 0), std::nullopt, K::Format},
      {"one byte", bytes({0xff}), std::nullopt, K::Format},
      {"empty", {}, std::nullopt, K::Format},
      {"soi only", bytes({0xff, 0xd8}), std::nullopt, K::Truncated},
      {"end of image first", bytes({0xff, 0xd8, 0xff, 0xd9}), std::nullopt, K::Format},
      {"scan before frame", bytes({0xff, 0xd8, 0xff, 0xda, 0, 2}), std::nullopt, K::Format},
      {"DHT skipped then SOF0",
       bytes({0xff, 0xd8, 0xff, 0xc4, 0x00, 0x04, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x01,
              0xe0, 0x02, 0x80}),
       ImageSize{640, 480}},
      {"fill bytes, TEM and restart markers before SOF2",
       bytes({0xff, 0xd8, 0xff, 0xff, 0x01, 0xff, 0xd3, 0xff, 0xc2, 0, 0x11, 8, 0, 2, 0, 3}),
       ImageSize{3, 2}},
      {"JPG, DAC and SOF48 markers are segments",
       bytes({0xff, 0xd8, 0xff, 0xc8, 0, 2, 0xff, 0xcc, 0, 2, 0xff, 0xcd, 0, 0x11, 8, 0, 7, 0, 9}),
       ImageSize{9, 7}},
      {"segment past the end", bytes({0xff, 0xd8, 0xff, 0xe1, 0x40, 0x00}), std::nullopt, K::Truncated},
      {"segment length cut", bytes({0xff, 0xd8, 0xff, 0xe1, 0x40}), std::nullopt, K::Truncated},
      {"frame header cut", bytes({0xff, 0xd8, 0xff, 0xc0, 0, 0x11, 8, 1}), std::nullopt, K::Truncated},
      {"garbage between segments", bytes({0xff, 0xd8, 0x00, 0x00}), std::nullopt, K::Format},
      {"marker byte missing", bytes({0xff, 0xd8, 0xff}), std::nullopt, K::Truncated},
      {"jpeg fixture", yvex_testkit::jpeg_header(320, 200), ImageSize{320, 200}},
  };
  for (const Case& c : cases) {
    // Adds the row's name to any failure below, since all rows share the same lines.
    SCOPED_TRACE(c.name);
    const auto got = probe_image_size(c.data);
    if (c.size) {
      // Checked with ASSERT because value() must not be read from a failed result.
      ASSERT_TRUE(got.ok()) << got.error().display();
      EXPECT_EQ(got.value(), *c.size);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().kind, c.error);
    }
  }
  EXPECT_EQ(ImageHeaderError{K::Truncated}.display(), "image header truncated");
  EXPECT_EQ(ImageHeaderError{K::Format}.display(), "not a png or jpeg image");
}

TEST(DrawList, RegisterImageTextureUploadsAndLabels) {
  DrawList list = new_draw_list();
  list.texture_jobs.clear();
  const auto game = yvex_testkit::png_header(64, 32);
  const auto slot = register_image_texture(list, text_bytes("logo.png"), game);
  ASSERT_TRUE(slot.ok());
  // The reference is used only before the next registration, which adds to the slot table.
  const TextureSlot& s = list.slots.at(slot.value());
  EXPECT_EQ(s.kind, TextureSlotKind::EncodedImage);
  EXPECT_EQ(s.name, SharedBytes::copy_of("logo.png"));
  EXPECT_EQ(s.label, SharedBytes::copy_of("logo.png"));
  EXPECT_EQ(std::tie(s.width, s.height, s.label_width, s.label_height),
            std::make_tuple(64u, 32u, 64u, 32u));
  // One registration queues two jobs, the image first and its label second.
  ASSERT_EQ(list.texture_jobs.size(), 2u);
  const auto& img = job_as<TextureJob::EncodedImage>(list, 0);
  EXPECT_EQ(img.bytes, SharedBytes::copy_of(game));
  // Without a pack image the game's bytes are what is uploaded, and from_shared is 0.
  EXPECT_EQ(img.from_shared, 0);
  EXPECT_EQ(job_as<TextureJob::Label>(list, 1).label, SharedBytes::copy_of("logo.png"));

  // A pack's image stands in for the bytes, while the size stays the game's.
  const SharedBytes pack = SharedBytes::copy_of(yvex_testkit::png_header(128, 64));
  const auto second = register_image_texture(list, text_bytes("logo.png"), game, pack);
  ASSERT_TRUE(second.ok());
  const auto& img2 = job_as<TextureJob::EncodedImage>(list, 2);
  // Comparing addresses, not contents, shows that the pack's buffer is shared and not copied.
  EXPECT_EQ(img2.bytes.data(), pack.data());
  EXPECT_EQ(img2.from_shared, 1);
  // The pack image is 128 wide, but the slot must report the game's 64, as the size is probed from
  // the game's bytes.
  EXPECT_EQ(img2.width, 64u);

  // The game's bytes are probed even when a pack image is given, so a good pack image does not
  // rescue a bad original.
  const auto bad = register_image_texture(list, text_bytes("x"), bytes({1, 2, 3}), pack);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().display(), "not a png or jpeg image");
  // Still the white slot and the two logos: a failed call leaves neither a slot nor a job behind.
  EXPECT_EQ(list.slots.size(), 3u);
  EXPECT_EQ(list.texture_jobs.size(), 4u);
  EXPECT_EQ(pack.use_count(), 2);  // this one and the queued job; the failed call kept none
}

TEST(DrawList, LabelsAndScreenSlots) {
  DrawList list = new_draw_list();
  const std::uint32_t screen = take_screen_slot(list);
  const TextureSlot& s = list.slots.at(screen);
  EXPECT_EQ(s.kind, TextureSlotKind::Screen);
  EXPECT_EQ(std::tie(s.width, s.height), std::make_tuple(640u, 480u));
  EXPECT_FALSE(s.name.present());
  EXPECT_EQ(s.label, SharedBytes::copy_of("yvexlogo.jpg"));
  // Job 0 is the white slot's upload, so the screen slot's job is the second one.
  const auto& job = job_as<TextureJob::ScreenSlot>(list, 1);
  EXPECT_EQ(job.slot, screen);
  EXPECT_EQ(job.label, SharedBytes::copy_of("yvexlogo.jpg"));

  free_texture_slot(list, screen);
  const std::size_t jobs = list.texture_jobs.size();
  set_slot_label(list, screen, text_bytes("late"), 1, 1);  // freed: record unchanged, job queued
  set_slot_label(list, 77, text_bytes("none"), 1, 1);      // unknown: the same
  EXPECT_FALSE(list.slots[screen].label.present());
  // Label jobs are queued without looking at the slot, so both calls add one even though no slot
  // record changes.
  ASSERT_EQ(list.texture_jobs.size(), jobs + 2);
  EXPECT_EQ(job_as<TextureJob::Label>(list, jobs + 1).slot, 77u);
}

TEST(DrawList, SlotCopyBetweenSpritesOfFileSlotTen) {
  DrawList list = new_draw_list();
  const std::uint32_t src = yvex_testkit::add_pixel_slot(list, 256, 128);
  const std::uint32_t dst = yvex_testkit::add_pixel_slot(list, 512, 256);
  // Eleven sprites, because sprite 10 is the destination of the copy and has to exist.
  std::vector<AnmSprite> sprites(11, AnmSprite{0, 0, dst, 16, 16});
  // The first two numbers are fractions of the sprite's texture, the last two a size in pixels.
  sprites[3] = AnmSprite{0.125f, 0.25f, src, 40, 20.5f};
  sprites[10] = AnmSprite{0.5f, 0.0625f, dst, 32, 64};
  // A negative position and width, to see both end at 0 instead of wrapping to huge unsigned
  // numbers.
  sprites[4] = AnmSprite{-0.5f, 0, src, -3, 8};
  FakeAnmSprites anm;
  anm.load(10, sprites);
  list.texture_jobs.clear();

  queue_slot_copy(anm, list, 3);
  queue_slot_copy(anm, list, 4);
  queue_slot_copy(anm, list, 11);  // beyond the table
  // Cut down to 32 bits this number would be 3, so the range check has to use the full 64 bits.
  queue_slot_copy(anm, list, (std::uint64_t{1} << 32) + 3);  // not sprite 3 in disguise
  ASSERT_EQ(list.texture_jobs.size(), 2u);
  const auto& copy = job_as<TextureJob::SlotCopy>(list, 0);
  // Source x is 0.125 * 256 = 32 and y is 0.25 * 128 = 32; the target is 0.5 * 512 = 256 and
  // 0.0625 * 256 = 16. The size is the smaller of both sprites in each direction, with the
  // fraction cut: 40 and 32 give 32, 20.5 and 64 give 20.
  EXPECT_EQ(copy, (TextureJob::SlotCopy{32, 32, 256, 16, 32, 20, src, dst}));
  const auto& neg = job_as<TextureJob::SlotCopy>(list, 1);
  EXPECT_EQ(std::tie(neg.source_x, neg.width), std::make_tuple(0u, 0u));  // saturated

  FakeAnmSprites small;
  // Ten sprites end at number 9, so there is no destination and the request is dropped.
  small.load(10, std::vector<AnmSprite>(10, AnmSprite{0, 0, src, 1, 1}));
  queue_slot_copy(small, list, 3);
  queue_slot_copy(FakeAnmSprites{}, list, 3);
  EXPECT_EQ(list.texture_jobs.size(), 2u);

  free_texture_slot(list, src);
  // A sprite that points at a released slot raises a panic, unlike a missing sprite, which is
  // ignored.
  EXPECT_THROW(queue_slot_copy(anm, list, 3), yvex::Panic);
}

TEST(DrawList, FrameCaptureConsumesThePendingRequest) {
  DrawList list = new_draw_list();
  const std::uint32_t slot = yvex_testkit::add_pixel_slot(list, 512, 512);
  list.texture_jobs.clear();
  CaptureRequest req{0, 0.25f, 0.5f, slot, 384, 448};
  queue_frame_capture(req, list);
  // Without the pending flag nothing is queued, even though the request is otherwise complete.
  EXPECT_TRUE(list.texture_jobs.empty());

  req.pending = 1;
  queue_frame_capture(req, list);
  // Queueing clears the flag, so one request gives one capture however often the function runs.
  EXPECT_EQ(req.pending, 0);
  ASSERT_EQ(list.texture_jobs.size(), 1u);
  // The target position is a fraction of the 512 by 512 slot: 0.25 gives 128 and 0.5 gives 256.
  EXPECT_EQ(job_as<TextureJob::FrameCapture>(list, 0),
            (TextureJob::FrameCapture{32, 16, 384, 448, 128, 256, 384, 448, slot}));

  req = CaptureRequest{1, -1.0f, 2.0f, slot, -5, 1e12f};
  queue_frame_capture(req, list);
  // Values are limited to the range of an unsigned 32-bit number, not to the texture: -512 and -5
  // become 0, 1e12 becomes 4294967295, and 2.0 * 512 = 1024 stays although the slot is 512 high.
  EXPECT_EQ(job_as<TextureJob::FrameCapture>(list, 1),
            (TextureJob::FrameCapture{32, 16, 384, 448, 0, 1024, 0, 4294967295u, slot}));

  // A slot released since the request was set drops the capture.
  free_texture_slot(list, slot);
  const std::size_t jobs = list.texture_jobs.size();
  req.pending = 1;
  queue_frame_capture(req, list);
  // The flag is cleared for a dropped capture too; otherwise the request would wait and could fire
  // once the slot number is in use again.
  EXPECT_EQ(req.pending, 0);
  EXPECT_EQ(list.texture_jobs.size(), jobs);
}

// Offers one 256 by 512 texture with two sprites in file slot 0 and one in file slot 4; no other
// file slot is loaded.
struct TextSpriteFixture {
  DrawList list = new_draw_list();
  FakeAnmSprites anm;
  std::uint32_t slot = 0;
  TextSpriteFixture() {
    // The slot has to exist before the sprites are loaded, since they store its number.
    slot = yvex_testkit::add_pixel_slot(list, 256, 512);
    anm.load(0, {AnmSprite{0.25f, 0.125f, slot, 100, 20}, AnmSprite{0.1f, 0.5f, slot, 30.5f, 15}});
    anm.load(4, {AnmSprite{0.5f, 0.75f, slot, 64, 16}});
    list.texture_jobs.clear();
  }
  // The bytes are taken over as they are and the reference is fixed, so two texts made from the
  // same string compare equal.
  GameText text(std::string_view s) const {
    return GameText{std::vector<std::uint8_t>(s.begin(), s.end()), TextRef{TextRef::MusicTitle{2}}};
  }
};

TEST(DrawList, TextSpriteProducers) {
  TextSpriteFixture f;
  // Negative numbers count as 0: {4, -2} finds sprite 0 of file slot 4, and {-1, 1} finds sprite 1
  // of file slot 0.
  EXPECT_TRUE(queue_text_sprite(f.list, f.anm, VmSprite{4, -2}, f.text("a"), 0xc0e0ff, 0x302080));
  EXPECT_TRUE(queue_vm_text_sprite(f.list, f.anm, VmSprite{-1, 1}, f.text("b")));
  ASSERT_EQ(f.list.texture_jobs.size(), 2u);

  const auto& t = job_as<TextureJob::Text>(f.list, 0);
  EXPECT_EQ(t.text, f.text("a"));
  // The top is 0.75 * 512 = 384. The line height is 15 although the sprite is 16 high.
  EXPECT_EQ(std::tie(t.layout_mode, t.x_offset, t.slot, t.top, t.bitmap_width, t.line_height),
            std::make_tuple(0u, 0.0f, f.slot, 384u, 256u, 15u));
  // From 0.5 * 256 = 128 to 128 + 64 = 192, the sprite's own span within the texture.
  EXPECT_EQ(std::tie(t.left, t.right), std::make_tuple(128.0f, 192.0f));
  EXPECT_EQ(t.effect_colour, 0x302080u);
  EXPECT_EQ(t.effect, 3);
  // The colour number 0xc0e0ff is split with its lowest byte first.
  EXPECT_EQ(t.text_colour, (std::array<std::uint8_t, 3>{0xff, 0xe0, 0xc0}));

  const auto& v = job_as<TextureJob::Text>(f.list, 1);
  EXPECT_EQ(std::tie(v.top, v.line_height, v.effect, v.effect_colour),
            std::make_tuple(256u, 15u, std::uint8_t{4}, 0u));
  // Here the span starts at the texture's left edge and not at the sprite, while the right end is
  // still the sprite's: 25.6 + 30.5 = 56.1.
  EXPECT_EQ(v.left, 0.0f);
  EXPECT_EQ(v.right, 256.0f * 0.1f + 30.5f);
  EXPECT_EQ(v.text_colour, (std::array<std::uint8_t, 3>{0xff, 0xff, 0xff}));

  // Requests that find no sprite are dropped.
  EXPECT_FALSE(queue_text_sprite(f.list, f.anm, VmSprite{25, 0}, f.text("c"), 0, 0));
  // File slot 3 was not loaded, and below file slot 4 has no sprite 1; both return false and queue
  // nothing.
  EXPECT_FALSE(queue_text_sprite(f.list, f.anm, VmSprite{3, 0}, f.text("c"), 0, 0));
  EXPECT_FALSE(queue_vm_text_sprite(f.list, f.anm, VmSprite{4, 1}, f.text("c")));
  EXPECT_EQ(f.list.texture_jobs.size(), 2u);

  free_texture_slot(f.list, f.slot);
  // The sprite is found but its slot has been released, which is a panic and not a false result.
  EXPECT_THROW(queue_vm_text_sprite(f.list, f.anm, VmSprite{0, 0}, f.text("d")), yvex::Panic);
}

TEST(DrawList, DialogueTextsSkipBadTargetsAndStopAtAnEmptyEntry) {
  TextSpriteFixture f;
  DialogueTexts runner;
  runner.line_height = 18;
  // The second field picks an entry of the sprite list passed below: 1 stands for sprite 1. The
  // colour comes in two pieces, 0x2211 and 0x33, and is read lowest byte first as 11, 22, 33.
  runner.pending.push_back(DialogueText{f.text("one"), 1, 0x2211, 0x33});
  // Target 3 lies beyond the three sprites passed, so this entry is skipped and the next one is
  // still handled.
  runner.pending.push_back(DialogueText{f.text("skipped"), 3, 0, 0});
  runner.pending.push_back(DialogueText{f.text("two"), 0, 0x0504, 0x06});
  // An empty entry ends the run: the text after it is not queued.
  runner.pending.push_back(std::nullopt);
  runner.pending.push_back(DialogueText{f.text("dropped"), 0, 0, 0});
  queue_dialogue_text_sprites(f.list, f.anm, &runner, {0, 1, 7});
  // The whole list is emptied, including what follows the empty entry, so nothing is left for a
  // later call.
  EXPECT_TRUE(runner.pending.empty());
  ASSERT_EQ(f.list.texture_jobs.size(), 2u);
  const auto& one = job_as<TextureJob::Text>(f.list, 0);
  EXPECT_EQ(one.text, f.text("one"));
  // The line height is the runner's 18, not the 15 of the other text producers.
  EXPECT_EQ(std::tie(one.line_height, one.effect, one.top), std::make_tuple(18u, std::uint8_t{0}, 256u));
  EXPECT_EQ(one.text_colour, (std::array<std::uint8_t, 3>{0x11, 0x22, 0x33}));
  const auto& two = job_as<TextureJob::Text>(f.list, 1);
  EXPECT_EQ(two.text, f.text("two"));
  // Target 0 is sprite 0, which ends at 0.25 * 256 + 100 = 164.
  EXPECT_EQ(two.right, 256.0f * 0.25f + 100.0f);

  // Without a runner the call does nothing.
  queue_dialogue_text_sprites(f.list, f.anm, nullptr, {0, 0, 0});
  EXPECT_EQ(f.list.texture_jobs.size(), 2u);
}

TEST(DrawList, FramesKeepTheirStorage) {
  DrawList list = new_draw_list();
  for (int i = 0; i < 100; ++i) push_cmd_fill_viewport(list, 0);
  DrawFrame frame = take_frame(list);
  EXPECT_TRUE(list.commands.empty());
  EXPECT_TRUE(list.texture_jobs.empty());
  EXPECT_EQ(frame.commands.size(), 100u);
  // The one job is the white slot's upload from new_draw_list.
  EXPECT_EQ(frame.texture_jobs.size(), 1u);
  // Remembers the buffer's address to show below that the same memory comes back.
  const auto* storage = frame.commands.data();
  // The returned vectors come back empty but keep their capacity, so the next frame can be
  // recorded without allocating again.
  return_frame(list, std::move(frame));
  EXPECT_TRUE(list.commands.empty());
  EXPECT_GE(list.commands.capacity(), 100u);
  push_cmd_fill_viewport(list, 1);
  // Equal addresses prove that the returned buffer is in use again and no new one was allocated.
  EXPECT_EQ(list.commands.data(), storage);

  DrawList fan = new_draw_list();
  // push_cmd takes a ready-made command and does not check the number of vertices: a fan of two is
  // stored as it is.
  push_cmd(fan, DrawCmd{DrawCmd::Fan{std::vector<DrawVertex>(2), 0}});
  EXPECT_EQ(fan.commands.at(0).tag(), 15u);
}

}  // namespace
