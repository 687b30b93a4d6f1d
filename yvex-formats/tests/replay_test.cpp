/*
 * Exercises the replay readers by building files with the test kit, changing chosen bytes and
 * reading the result. A record is turned into a decoded image, and the image into a masked file
 * with a checksum; damage done to the file trips the checksum, so tests of later checks change the
 * image or the record and encode it again. Reads mostly go through read_ok and read_error, which
 * run the full reader and the list reader on the same bytes and compare their answers. Expected
 * records pass through as_read first, because reading adds tails and an offset that a hand-built
 * record lacks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/reader.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;
using ReplayKind = yf::ReplayError::Kind;

namespace {

// Must stay above kVersionFile, which copies it: globals in one source file are initialised in the
// order they are written.
const Bytes kReplayVersionBytes = tk::version_file();
const std::string kVersionFile(kReplayVersionBytes.begin(), kReplayVersionBytes.end());

// Builds a stage whose values can be predicted from its arguments: stage(0x100, 50, 3, 12345) has
// keys 0x100 to 0x131, fps bytes 60, 59, 58 and a first start value of 12346. The high values
// 0xfff0 and 0xfe would expose a read that sign-extends.
yf::ReplayStageSlot stage(std::uint16_t first_key, std::size_t keys, std::size_t fps, std::uint32_t end_score) {
  yf::ReplayStageSlot s;
  for (std::size_t i = 0; i < keys; ++i) s.keys.push_back(static_cast<std::uint16_t>(first_key + i));
  for (std::size_t i = 0; i < fps; ++i) s.fps.push_back(static_cast<std::uint8_t>(60 - i));
  s.end_score = end_score;
  s.start_values = {end_score + 1, 2, 3, 4, 5};
  s.start_words = {0xfff0, 0x1234};
  s.start_bytes = {128, 1, 2, 3, 4, 5, 0xfe};
  return s;
}

// Fills stages 0, 2 and 8 and leaves gaps between them, so the readers must find a stage's end
// from the next stage present. Stage 2 has an end score of 0 and stage 8 has neither keys nor fps
// bytes; both must still count as recorded.
yf::ReplayRecord sample_record() {
  yf::ReplayRecord r;
  r.info = tk::replay_info();
  r.info[2] = 5;
  std::memcpy(r.info.data() + 4, "05/17", 5);
  // The literal is split because a hex escape takes as many hex digits as follow, so A and B would
  // be read as part of it. The 0xff byte can never occur in valid UTF-8, which the accessor test
  // relies on.
  std::memcpy(r.info.data() + 10, "NAME\xff" "AB", 7);
  std::memcpy(r.info.data() + 22, "Card text", 9);
  r.info[yf::kReplayInfoConfig] = 0x42;
  r.stages[0] = stage(0x100, 50, 3, 12345);
  r.stages[2] = stage(0x200, 7, 1, 0);
  r.stages[8] = stage(0x300, 0, 0, 99);
  r.user_info = {'U', 'S', 'E', 'R', 1, 2, 3};
  r.key_layout = 1;
  return r;
}

// What reading gives for a record written by the test kit: every stage's tail is the
// rest of the image after its keys.
yf::ReplayRecord as_read(yf::ReplayRecord r) {
  const Bytes image = tk::replay_image(r);
  for (std::size_t i = 0; i < yf::kReplayStageCount; ++i) {
    if (!r.stages[i]) continue;
    // The header holds two tables of 32-bit offsets: stage records from byte 32 and the ends of
    // the keys from byte 68. For stage 0 of the sample, the second table gives 308 + 36 + 100 =
    // 444.
    const std::size_t keys_end = yf::u32_at(image, 68 + 4 * i);
    // The tail does not stop at the next stage. It holds this stage's fps bytes and all later
    // stage records, so it is empty only when nothing follows the keys.
    r.stages[i]->tail = yf::ReplayTail(Bytes(image.begin() + static_cast<std::ptrdiff_t>(keys_end), image.end()));
  }
  r.first_fps_offset = yf::u32_at(image, 68);
  return r;
}

// Every read goes through the list reader too, which must refuse what the full reader
// refuses, with the same error, and otherwise summarise what it reads.
yf::ReplayError read_error(const Bytes& file, std::optional<std::string_view> version = std::nullopt) {
  // EXPECT is used instead of ASSERT because the ASSERT macros return without a value and so
  // cannot be used in a function that returns one.
  auto r = yf::read_replay(file, version);
  auto s = yf::read_replay_summary(file, version);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(s.ok());
  if (!r.ok() && !s.ok()) {
    EXPECT_EQ(s.error(), r.error());
  }
  // An unexpected success yields a default error, so the caller's own comparisons still run after
  // the failure is recorded.
  return r.ok() ? yf::ReplayError{} : r.error();
}

yf::ReplayRecord read_ok(const Bytes& file, std::optional<std::string_view> version = std::nullopt) {
  auto r = yf::read_replay(file, version);
  auto s = yf::read_replay_summary(file, version);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().display());
  if (r.ok() && s.ok()) {
    // Reducing the full record must give the same summary as the list reader's own path, so each
    // successful read in these tests also checks that the two agree.
    EXPECT_EQ(s.value(), yf::replay_summary(r.value()));
  }
  return r.ok() ? r.value() : yf::ReplayRecord{};
}

// Seals an image that no record would produce. Mask and checksum are made to fit the damaged
// bytes, so the read gets past them to the check under test.
Bytes file_of_image(const Bytes& image, std::uint8_t seed = 0x5a) { return tk::replay_file_from_image(image, seed, 0, {}); }

TEST(Replay, RoundTripThroughTheWriter) {
  const yf::ReplayRecord r = sample_record();
  // 0x00 and 0xff are the ends of the seed's range; with 0xff the byte-wide mask sum wraps almost
  // at once.
  for (std::uint8_t seed : {0x00, 0x5a, 0xff}) {
    SCOPED_TRACE(seed);
    const yf::ReplayRecord back = read_ok(tk::replay_file(r, seed), kVersionFile);
    EXPECT_EQ(back, as_read(r));
  }
  const yf::ReplayRecord back = read_ok(tk::replay_file(r));
  // The first stage record starts after the 104-byte header and the 204-byte info record, at 308.
  // Its fixed part takes 36 bytes and its 50 keys take 100, which gives 444.
  EXPECT_EQ(back.first_fps_offset, 308u + 36 + 100);
  EXPECT_EQ(back.key_layout, 1);
  EXPECT_FALSE(back.stages[1].has_value());
  EXPECT_EQ(back.stages[0]->fps, (Bytes{60, 59, 58}));
  EXPECT_EQ(back.stages[2]->start_bytes[6], 0xfe);
  EXPECT_TRUE(back.stages[8]->tail.empty());
}

TEST(ReplaySummary, KeepsTheInfoAndTheStageTable) {
  const yf::ReplayRecord r = sample_record();
  const auto s = yf::read_replay_summary(tk::replay_file(r), kVersionFile);
  ASSERT_TRUE(s.ok()) << s.error().display();
  EXPECT_EQ(s.value().info, r.info);
  EXPECT_EQ(s.value().user_info, r.user_info);
  EXPECT_EQ(s.value().key_layout, 1);
  EXPECT_EQ(s.value().first_fps_offset, 308u + 36 + 100);
  // The three numbers are end score, key count and fps count. The fps count is 3 because it stops
  // at stage 2's record, although the tail runs on to the end of the image.
  EXPECT_EQ(s.value().stages[0], (yf::ReplayStageSummary{12345, 50, 3}));
  EXPECT_EQ(s.value().stages[2], (yf::ReplayStageSummary{0, 7, 1}));
  EXPECT_EQ(s.value().stages[8], (yf::ReplayStageSummary{99, 0, 0}));
  EXPECT_FALSE(s.value().stages[1]);
}

TEST(ReplaySummary, LongReplayAgreesWithTheFullRead) {
  // Stages far past the decoder's ring, with keys that do not compress to nothing.
  yf::ReplayRecord r = sample_record();
  // Consecutive keys differ from one another, so 20000 of them make 40000 bytes with few long
  // repeats to pack.
  r.stages[1] = stage(0x10, 20000, 2, 777);
  r.stages[5] = stage(0x4000, 9000, 0, 888);
  const yf::ReplayRecord back = read_ok(tk::replay_file(r));
  EXPECT_EQ(back.stages[5]->keys.size(), 9000u);
  EXPECT_EQ(back.stages[5]->end_score, 888u);
}

TEST(Replay, MaskAndChecksumOfTheStoredFile) {
  const yf::ReplayRecord r = sample_record();
  const Bytes image = tk::replay_image(r);
  const Bytes file = tk::replay_file(r, 0x30);
  // The size at byte 12 covers the header and the packed body. The user info follows it, which is
  // why the file is longer by exactly that section.
  const std::size_t stored = yf::u32_at(file, 12);
  ASSERT_EQ(file.size(), stored + r.user_info.size());
  Bytes region(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(stored));
  // Byte 24 + i carries seed + i * step on top of the plain byte.
  Bytes plain = region;
  yf::unmask_replay_region(plain, 0x30);
  for (std::size_t i : {0u, 1u, 9u, 200u}) {
    // The sum is computed in a wider type, so it must be cut to one byte before it is compared:
    // the mask wraps at 256.
    EXPECT_EQ(static_cast<std::uint8_t>(plain[24 + i] + 0x30 + i * yf::game_keys::kReplayMaskStep), region[24 + i]);
  }
  // These 72 bytes are the two offset tables, nine 32-bit entries each. They are masked but not
  // packed, so they match the image once the mask is off.
  EXPECT_EQ(std::memcmp(plain.data() + 32, image.data() + 32, 72), 0);
  EXPECT_EQ(yf::u32_at(plain, 28), image.size() - 104);
  std::uint32_t sum = yf::game_keys::kReplayChecksumStart;
  // The sum runs over unmasked bytes from byte 21, the seed, onwards. It therefore leaves out the
  // stored size at 12 and the checksum itself at 16, which can be rewritten without changing the
  // sum.
  for (std::size_t i = 21; i < plain.size(); ++i) sum += plain[i];
  EXPECT_EQ(yf::u32_at(file, 16), sum);
  yf::mask_replay_region(plain, 0x30);
  EXPECT_EQ(plain, region);
}

TEST(Replay, ErrorsAndTheirTexts) {
  const yf::ReplayRecord r = sample_record();
  const Bytes good = tk::replay_file(r);
  // Changes one info byte before encoding, so the file has a fitting checksum and fails only at
  // the check that looks at that byte.
  auto with_info = [&](std::size_t off, std::uint8_t v) {
    yf::ReplayRecord c = r;
    c.info[off] = v;
    return tk::replay_file(c);
  };
  // 104 bytes are just enough to be taken for a replay, so the stored size of 100, smaller than
  // the header, is what fails.
  Bytes short_size = Bytes(good.begin(), good.begin() + 104);
  yf::put_u32_at(short_size, 12, 100);
  Bytes bad_magic = good;
  bad_magic[3] = 'B';
  Bytes bad_version = good;
  bad_version[4] = 5;
  Bytes bad_sum = good;
  bad_sum[200] ^= 0x01;
  Bytes bad_seed = good;
  bad_seed[21] ^= 0x01;
  Bytes bad_stored_sum = good;
  bad_stored_sum[16] ^= 0x80;
  Bytes info_cut = tk::replay_image(r);
  // 307 is one byte short of header plus info record, 104 + 204. Clearing the offset tables leaves
  // no stage to complain about.
  info_cut.resize(307);
  std::fill(info_cut.begin() + 32, info_cut.begin() + 104, 0);
  Bytes crowded = tk::replay_image(r);
  // The fixed part of a stage record needs 36 bytes. The error names stage 0, the one left without
  // room, and not stage 2, whose offset was changed.
  yf::put_u32_at(crowded, 32 + 4 * 2, yf::u32_at(crowded, 32) + 35);  // stage 2 within 35 bytes of stage 0

  struct Case {
    const char* what;
    Bytes file;
    std::optional<std::string_view> version;
    ReplayKind kind;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"103 bytes", Bytes(good.begin(), good.begin() + 103), std::nullopt, ReplayKind::NotReplay, "not a yvex replay"},
      {"magic", bad_magic, std::nullopt, ReplayKind::NotReplay, "not a yvex replay"},
      {"version 5", bad_version, std::nullopt, ReplayKind::NotReplay, "not a yvex replay"},
      {"stored size 100", short_size, std::nullopt, ReplayKind::Size, "replay size"},
      {"body byte", bad_sum, std::nullopt, ReplayKind::Checksum, "replay checksum"},
      {"seed byte", bad_seed, std::nullopt, ReplayKind::Checksum, "replay checksum"},
      {"stored checksum", bad_stored_sum, std::nullopt, ReplayKind::Checksum, "replay checksum"},
      {"image of 307 bytes", file_of_image(info_cut), std::nullopt, ReplayKind::TooShort, "replay too short"},
      {"slow mode", with_info(yf::kReplayInfoSlowMode, 1), std::nullopt, ReplayKind::SlowMode,
       "replay recorded in slow mode"},
      {"exe size", with_info(yf::kReplayInfoExeSize, 0x99), kVersionFile, ReplayKind::ExeCheck, "replay exe check"},
      {"version text", with_info(yf::kReplayInfoVersion + 4, 'e'), kVersionFile, ReplayKind::ExeCheck,
       "replay exe check"},
      {"crowded stage", file_of_image(crowded), std::nullopt, ReplayKind::StageRecord, "replay stage 0 record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const yf::ReplayError e = read_error(c.file, c.version);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.display(), c.text);
  }
  EXPECT_EQ(yf::ReplayError::stage_record(7).display(), "replay stage 7 record");
  // This error is built directly since no case above produces it. The offset is printed in
  // hexadecimal: 0x134 is 308.
  EXPECT_EQ(yf::ReplayError::truncated(yf::ReadError::truncated(0x134)).display(), "replay: read past end at 0x134");
}

// Piles several faults into one file and removes or adds one at a time; the reported error must be
// that of the earliest check. The order is file type, checksum, slow mode, exe check, stage
// records.
TEST(Replay, ChecksRunInOrder) {
  yf::ReplayRecord r = sample_record();
  r.info[yf::kReplayInfoSlowMode] = 1;
  r.info[yf::kReplayInfoExeSum] ^= 1;
  Bytes crowded = tk::replay_image(r);
  yf::put_u32_at(crowded, 32 + 4 * 2, yf::u32_at(crowded, 32) + 1);
  Bytes file = file_of_image(crowded);
  EXPECT_EQ(read_error(file, kVersionFile).kind, ReplayKind::SlowMode);
  r.info[yf::kReplayInfoSlowMode] = 0;
  // The image holds a copy of the info record, so clearing slow mode in r needs a new image and
  // the crowding applied again.
  crowded = tk::replay_image(r);
  yf::put_u32_at(crowded, 32 + 4 * 2, yf::u32_at(crowded, 32) + 1);
  file = file_of_image(crowded);
  EXPECT_EQ(read_error(file, kVersionFile).kind, ReplayKind::ExeCheck);
  // The exe sum is still wrong, but without a version text it is not looked at, so the stage fault
  // comes up instead.
  EXPECT_EQ(read_error(file).kind, ReplayKind::StageRecord);
  file[150] ^= 0xff;
  EXPECT_EQ(read_error(file, kVersionFile).kind, ReplayKind::Checksum);
  file.resize(103);
  EXPECT_EQ(read_error(file, kVersionFile).kind, ReplayKind::NotReplay);
}

TEST(Replay, StoredSizeBoundsTheRead) {
  const yf::ReplayRecord r = sample_record();
  Bytes file = tk::replay_file(r);
  // The trailing section lies outside the checksum and the mask.
  file.back() ^= 0xff;
  yf::ReplayRecord back = read_ok(file);
  EXPECT_EQ(back.user_info.back(), 3 ^ 0xff);
  EXPECT_EQ(back.stages, as_read(r).stages);

  // A stored size beyond the file: read up to the end, no trailing section.
  yf::ReplayRecord plain = r;
  plain.user_info.clear();
  file = tk::replay_file(plain);
  // No new checksum is needed, because the size field lies before the first summed byte.
  yf::put_u32_at(file, 12, static_cast<std::uint32_t>(file.size() + 1000));
  back = read_ok(file);
  EXPECT_TRUE(back.user_info.empty());
  EXPECT_EQ(back.stages, as_read(plain).stages);

  // A stored size inside the file cuts the body: the checksum covers only the bytes before it.
  file = tk::replay_file(plain);
  yf::put_u32_at(file, 12, static_cast<std::uint32_t>(file.size() - 10));
  EXPECT_EQ(read_error(file).kind, ReplayKind::Checksum);
}

TEST(Replay, StageBoundaries) {
  yf::ReplayRecord r = sample_record();
  r.user_info.clear();
  // Small known values, so that fps bytes mistaken for keys can be recognised below as 0x0201.
  r.stages[0]->fps = {1, 2, 3};
  Bytes image = tk::replay_image(r);
  const std::uint32_t m0 = yf::u32_at(image, 32);
  const std::uint32_t m2 = yf::u32_at(image, 40);

  // A data offset of 0, or not above the record, takes keys up to the next stage.
  for (std::uint32_t d : {0u, m0, m0 - 1}) {
    SCOPED_TRACE(d);
    Bytes changed = image;
    yf::put_u32_at(changed, 68, d);
    const yf::ReplayRecord back = read_ok(file_of_image(changed));
    ASSERT_TRUE(back.stages[0]);
    // Stage 2 starts 139 bytes after stage 0. Taking off the 36 fixed bytes leaves 103, which is
    // 51 whole keys: the 50 real ones and one made of the first two fps bytes.
    EXPECT_EQ(back.stages[0]->keys.size(), (m2 - m0 - 36) / 2);
    EXPECT_EQ(back.stages[0]->keys[49], 0x100 + 49);
    EXPECT_EQ(back.stages[0]->keys[50], 0x0201);  // the fps bytes read as key words
    EXPECT_TRUE(back.stages[0]->fps.empty());     // an odd byte left over is not data
  }

  // A data offset beyond the next stage is capped there.
  Bytes beyond = image;
  yf::put_u32_at(beyond, 68, m2 + 40);
  yf::ReplayRecord back = read_ok(file_of_image(beyond));
  EXPECT_EQ(back.stages[0]->keys.size(), (m2 - m0 - 36) / 2);
  // An odd key region leaves its last byte to the tail, not to the keys.
  EXPECT_EQ(back.stages[0]->tail.size(), image.size() - (m0 + 36 + 2 * back.stages[0]->keys.size()));

  // Exactly 36 bytes before the next stage: a stage without keys.
  Bytes tight = image;
  // Stage 0's own data offset still points past this, so the cap at the next stage must reduce its
  // keys to none.
  yf::put_u32_at(tight, 40, m0 + 36);
  back = read_ok(file_of_image(tight));
  EXPECT_TRUE(back.stages[0]->keys.empty());
  EXPECT_EQ(back.stages[0]->end_score, 12345u);

  // A record offset inside the header or the info record reads those bytes as the record.
  for (std::uint32_t m : {40u, 100u, 200u}) {
    SCOPED_TRACE(m);
    Bytes moved = image;
    yf::put_u32_at(moved, 32, m);
    back = read_ok(file_of_image(moved));
    ASSERT_TRUE(back.stages[0]);
    // The end score is the first word of a record, wherever the record lies. It is compared with
    // moved and not image because the offset tables are part of what may be read.
    EXPECT_EQ(back.stages[0]->end_score, yf::u32_at(moved, m));
  }

  // Record offsets beyond the image or before an earlier stage fail with the stage's index.
  Bytes far = image;
  // 35 bytes remain, one fewer than the fixed part needs.
  yf::put_u32_at(far, 32 + 4 * 8, static_cast<std::uint32_t>(image.size() - 35));
  EXPECT_EQ(read_error(file_of_image(far)).display(), "replay stage 8 record");
  // Adding 36 to this offset in 32 bits would wrap to 35 and look valid, so the bound has to hold
  // without such a wrap.
  yf::put_u32_at(far, 32 + 4 * 8, 0xffffffffu);
  EXPECT_EQ(read_error(file_of_image(far)).display(), "replay stage 8 record");
  Bytes backwards = image;
  yf::put_u32_at(backwards, 40, m0 - 100);
  EXPECT_EQ(read_error(file_of_image(backwards)).display(), "replay stage 0 record");
}

TEST(Replay, VersionStampOfTheInfoRecord) {
  yf::ReplayRecord r = sample_record();
  r.info[yf::kReplayInfoExeSize] ^= 1;
  // The exe size is off by one bit, yet the read passes because no version text is given to
  // compare it with.
  read_ok(tk::replay_file(r));
  // A stamp that starts with "debug" is accepted whatever its numbers are, even with a version
  // text.
  std::memcpy(r.info.data() + yf::kReplayInfoVersion, "debug", 5);
  read_ok(tk::replay_file(r), kVersionFile);
}

TEST(Replay, HostileSizesReadSafely) {
  const yf::ReplayRecord r = sample_record();
  Bytes file = tk::replay_file(r);
  const std::size_t stored = yf::u32_at(file, 12);
  Bytes region(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(stored));
  yf::unmask_replay_region(region, region[21]);
  // A claimed decoded size of 4 GiB and a compressed size past the end.
  yf::put_u32_at(region, 24, 0xffffffffu);
  yf::put_u32_at(region, 28, 0xffffffffu);
  // The order matters: the sizes at 24 and 28 lie under the mask and inside the sum, so they are
  // edited unmasked, then summed, then masked again.
  yf::put_u32_at(region, 16, yf::replay_checksum(region));
  yf::mask_replay_region(region, region[21]);
  const yf::ReplayRecord back = read_ok(region);
  // The false sizes change nothing in the result: the stages come from the bytes that are really
  // there.
  EXPECT_EQ(back.stages, as_read(r).stages);
}

TEST(Replay, OversizedBodyIsRefused) {
  // References of 18 bytes each, 18 bits apiece: a small stream that decodes far past any game.
  Bytes packed;
  std::uint32_t acc = 0;
  int bits = 0;
  // Appends the low n bits of v, highest bit first, and emits a byte whenever eight have gathered.
  auto put = [&](std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++bits == 8) {
        packed.push_back(static_cast<std::uint8_t>(acc));
        acc = 0;
        bits = 0;
      }
    }
  };
  // 9 MiB / 18 gives 524288 references. At 18 bits each they pack into 1179648 bytes, an eighth of
  // what they decode to.
  for (std::size_t i = 0; i < (9u << 20) / 18; ++i) {
    put(0, 1);
    put(1, 13);
    put(15, 4);
  }
  put(0, 14);
  while (bits != 0) put(0, 1);
  Bytes region(104, 0);
  std::memcpy(region.data(), "ZOVA", 4);
  region[4] = 6;
  region.insert(region.end(), packed.begin(), packed.end());
  yf::put_u32_at(region, 12, static_cast<std::uint32_t>(region.size()));
  yf::put_u32_at(region, 24, static_cast<std::uint32_t>(packed.size()));
  yf::put_u32_at(region, 28, 9u << 20);
  yf::put_u32_at(region, 16, yf::replay_checksum(region));
  yf::mask_replay_region(region, region[21]);
  // The claimed size here is true. HostileSizesReadSafely claims far more and still reads, so the
  // limit acts on what is decoded and not on the claim.
  EXPECT_EQ(read_error(region).kind, ReplayKind::Size);
}

TEST(ReplayInfo, Accessors) {
  const yf::ReplayRecord r = sample_record();
  EXPECT_EQ(yf::replay_info_date(r.info), "05/17");
  EXPECT_EQ(yf::replay_info_name(r.info), "NAME\xef\xbf\xbd" "AB");
  EXPECT_EQ(yf::replay_text_field_len(r.info), 9u);

  // With no zero byte anywhere, each accessor must stop at its field's width: 6 bytes of date, 9
  // of name, 48 of text.
  Bytes info(204, 'x');
  EXPECT_EQ(yf::replay_info_date(info), "xxxxxx");
  EXPECT_EQ(yf::replay_info_name(info), "xxxxxxxxx");
  EXPECT_EQ(yf::replay_text_field_len(info), 48u);
  info[22] = 0;
  EXPECT_EQ(yf::replay_text_field_len(info), 0u);
  // The name starts at byte 10, so a 12-byte record has only two bytes of it to give.
  EXPECT_EQ(yf::replay_info_name(Bytes(12, 'y')), "yy");

  struct Case {
    std::string in, out;
  };
  // A sequence cut off after a good start becomes one replacement character; bytes that cannot
  // belong to a valid sequence, such as an overlong form or a surrogate, become one each.
  const std::vector<Case> utf8 = {
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xe3\x81\x82", "\xe3\x81\x82"},
      {"\xe3\x81", "\xef\xbf\xbd"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"a\x80" "b", "a\xef\xbf\xbd" "b"},
  };
  for (const Case& c : utf8) {
    Bytes i(204, 0);
    std::copy(c.in.begin(), c.in.end(), i.begin() + 10);
    EXPECT_EQ(yf::replay_info_name(i), c.out) << c.in;
  }
}

TEST(ReplayStageStart, FindsTheStageAndTheCarriedScore) {
  const yf::ReplayRecord r = sample_record();
  auto first = yf::replay_stage_start(r, 0);
  ASSERT_TRUE(first.ok());
  // The slot is a pointer into r, not a copy, so r has to outlive the result.
  EXPECT_EQ(first.value().slot, &*r.stages[0]);
  EXPECT_FALSE(first.value().carried_score);

  // 11 is taken modulo nine and means stage 2. Stage 1 is absent, so the carried score comes from
  // the nearest earlier stage present, stage 0.
  auto third = yf::replay_stage_start(r, 9 + 2);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third.value().slot, &*r.stages[2]);
  EXPECT_EQ(third.value().carried_score, 12345u);

  auto last = yf::replay_stage_start(r, 8);
  EXPECT_EQ(last.value().carried_score, 0u);  // stage 2's end score, though it is 0

  auto missing = yf::replay_stage_start(r, 4);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "replay has no record for stage 4");

  const auto config = yf::replay_config_record(r.info);
  EXPECT_EQ(config[0], 0x42);
  EXPECT_EQ(std::memcmp(config.data(), r.info.data() + 76, 60), 0);
}

}  // namespace
