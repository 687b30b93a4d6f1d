#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "yvex_formats/reader.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Written out by hand from the layout (with the game keys' test values: mask step 0x1f,
// checksum start 0x3f000318, seed offset 0x40), so that a fault shared by the writer and the
// reader cannot hide: four body bytes as LZSS literals, header bytes 20 and 21, the stored
// size, the checksum, the mask from byte 24, and a user-info section of "AB" with two NULs.
TEST(ReplayWriter, MatchesTheHandMadeFile) {
  Bytes image(yf::kReplayHeaderSize, 0);
  yf::put_u32_at(image, 32, 308);  // the offset tables pass through unchanged
  image.insert(image.end(), {'A', 'B', 'C', 'D'});
  const Bytes user = yf::replay_user_info_section(Bytes{'A', 'B'});
  auto file = yf::encode_replay_image(image, 1, {0x77, 0x10}, user);
  ASSERT_TRUE(file.ok());
  const Bytes golden = from_hex(
      "5a4f564106000100000000006f0000007406003f77500000576f8eadd0eb0a29"
      "7c6886a5c4e30221405f7e9dbcdbfa1938577695b4d3f211304f6e8daccbea09"
      "28476685a4c3e201203f5e7d9cbbdaf91837567594b3d2f1102f4e6d8cabcae9"
      "0827466584a3c2e1a0efe6d1bc9bba55534552100000000000000041420000");
  EXPECT_EQ(file.value(), golden);
}

TEST(ReplayWriter, UserInfoTextEndsWithOneOrTwoNuls) {
  EXPECT_EQ(yf::replay_user_info_section(Bytes{'x'}),
            (Bytes{'U', 'S', 'E', 'R', 14, 0, 0, 0, 0, 0, 0, 0, 'x', 0}));
  EXPECT_EQ(yf::replay_user_info_section(Bytes{}), (Bytes{'U', 'S', 'E', 'R', 14, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ReplayWriter, AWrittenRecordReadsBack) {
  yf::ReplayRecord r;
  r.info = tk::replay_info();
  r.info[2] = 7;
  yf::ReplayStageSlot a;
  a.keys = {0, 1, 2, 3, 0xcdcd};
  a.fps = {60, 60};
  a.end_score = 777;
  a.start_values = {1, 2, 3, 4, 5};
  a.start_words = {6, 7};
  a.start_bytes = {8, 9, 10, 11, 12, 13, 14};
  r.stages[1] = a;
  a.keys.assign(300, 0x11);
  r.stages[4] = a;
  r.user_info = yf::replay_user_info_section(Bytes{'h', 'i'});
  auto file = yf::encode_replay_file(r, {1, 2});
  ASSERT_TRUE(file.ok());
  const Bytes version = tk::version_file();
  auto back = yf::read_replay(file.value(), std::string_view(reinterpret_cast<const char*>(version.data()), version.size()));
  ASSERT_TRUE(back.ok()) << back.error().display();
  const yf::ReplayRecord& b = back.value();
  EXPECT_EQ(b.info, r.info);
  EXPECT_EQ(b.user_info, r.user_info);
  for (std::size_t i = 0; i < yf::kReplayStageCount; ++i) {
    ASSERT_EQ(b.stages[i].has_value(), r.stages[i].has_value()) << i;
    if (!b.stages[i]) continue;
    EXPECT_EQ(b.stages[i]->keys, r.stages[i]->keys);
    EXPECT_EQ(b.stages[i]->fps, r.stages[i]->fps);
    EXPECT_EQ(b.stages[i]->start_values, r.stages[i]->start_values);
    EXPECT_EQ(b.stages[i]->start_bytes, r.stages[i]->start_bytes);
  }
  // The first stage's tail is the rest of the body: its fps bytes and all of stage 4.
  const Bytes image = yf::replay_image(r);
  EXPECT_EQ(yf::u32_at(image, 32 + 4), 308u);
  EXPECT_EQ(b.stages[1]->tail.size(), image.size() - (308 + 36 + 2 * 5));
  // The tails view one copy of the body.
  EXPECT_EQ(b.stages[4]->tail.bytes().data() + b.stages[4]->tail.size(),
            b.stages[1]->tail.bytes().data() + b.stages[1]->tail.size());
}

TEST(ReplayWriter, RefusesWhatTheReaderWouldRefuse) {
  Bytes image(yf::kReplayHeaderSize + yf::kReplayMaxBody + 1, 0);
  auto file = yf::encode_replay_image(image, 0, {}, {});
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().kind, yf::ReplayError::Kind::Size);
  image.pop_back();
  EXPECT_TRUE(yf::encode_replay_image(image, 0, {}, {}).ok());
}

}  // namespace
