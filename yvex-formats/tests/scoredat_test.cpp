/*
 * Tests the score.dat reader and writer, the version stamp check, the high-score tables and the
 * building of a save file. Chunks are joined into a stream, packed behind a 28-byte header with a
 * checksum, and sealed by a running mask and a scrambling; reading undoes these steps and walks
 * the chunks. Tests damage either the unsealed image or single chunks, and redo the checksum when
 * they aim at a later check. Round trips start from rich_score_data, while hand-laid chunks fix
 * the byte offsets independently of the writer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/reader.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;
using ScoreKind = yf::ScoreError::Kind;

namespace {

const Bytes kScoreVersionBytes = tk::version_file();
// The extra first line does not fit the stamp, so a check that passes must have looked beyond the
// first line. The bytes above have to be initialised before this string copies them.
const std::string kScoreVersionFile = "0099a 100 200\n" + std::string(kScoreVersionBytes.begin(), kScoreVersionBytes.end());

// The tag goes into byte 38 and, as its last digit, into the name. Records with equal scores can
// then be told apart when a test checks their order.
yf::HighScoreRecord record(std::uint32_t score, std::uint8_t shot, std::uint8_t difficulty, std::uint8_t tag = 0) {
  yf::HighScoreRecord r = yf::new_high_score_chunk();
  const std::uint8_t name[8] = {'P', 'L', 'A', 'Y', 'E', 'R', ' ', static_cast<std::uint8_t>('0' + tag % 10)};
  yf::fill_high_score_record(r, score, shot, difficulty, 3, name, "05/17");
  r[38] = tag;
  return r;
}

// A ScoreData that touches every field the file carries.
yf::ScoreData rich_score_data() {
  yf::ScoreData d = yf::new_score_data();
  d.high_scores = {record(500000, 1, 0, 1), record(250000, 1, 0, 2), record(123456, 4, 3, 3)};
  // Byte 9 marks a record as new; find_new_high_score looks for it.
  d.high_scores[1][9] = 1;
  yf::SpellCardRecord& card = d.spell_cards[7];
  std::memcpy(card.name.data(), "Frost Sign", 10);
  std::memcpy(card.owner.data(), "Owner", 5);
  card.first_practice_text[0] = 'a';
  // The last byte of the field, so a copy that stops one short is noticed.
  card.second_practice_text[63] = 'z';
  for (std::uint32_t i = 0; i < 13; ++i) {
    card.game_bonus[i] = 1000 * i;
    card.game_attempts[i] = i;
    card.game_captures[i] = i / 2;
    card.practice_bonus[i] = 7 * i;
    card.practice_attempts[i] = 9999;
    card.practice_captures[i] = 3;
  }
  card.difficulty = 2;
  // The checksum is taken over the name and the stat blocks, so it has to come after both are
  // filled.
  card.check = yf::spell_record_checksum(card);
  // Only cards marked as seen are written. Without this mark, card 7 would come back empty and the
  // round trip would fail.
  card.seen = 1;
  d.spell_cards[221].seen = 1;
  d.practice[11].present = 1;
  d.practice[11].attempts[8][4] = 12;
  d.practice[11].best_scores[3][2] = 987654;
  // A value other than 1 shows that the flag is kept as it stands and not reduced to yes or no.
  d.practice[0].present = 5;
  std::memcpy(d.last_name.data(), "ABCDEFGH", 8);
  d.last_name_extra = {1, 2, 3, 4};
  d.play_stats.total_time = {12, 34, 56, 789};
  d.play_stats.game_time = {1, 2, 3, 4};
  d.play_stats.counts[5].plays = 77;
  d.play_stats.counts[6].plays_per_shot[11] = 999999;
  d.play_stats.counts[0].practice_plays = 5;
  d.play_stats.flags[18] = 1;
  d.play_stats.flags[31] = 0xff;
  // Values with the top bit set, in the first and last word, would show a signed or shortened
  // read.
  d.clear_progress[12].words = {0xc000, 2, 3, 4, 5, 6, 7, 8, 9, 0x8001};
  d.clear_progress[3].closing = 9;
  d.card_unlocks[0] = 205;
  d.card_unlocks[16] = 221;
  return d;
}

yf::ScoreError read_score_error(const Bytes& file, std::optional<std::string_view> version = std::nullopt) {
  auto r = yf::read_score_file(file, version);
  EXPECT_FALSE(r.ok());
  return r.ok() ? yf::ScoreError{} : r.error();
}

yf::ScoreData read_score_ok(const Bytes& file, std::optional<std::string_view> version = std::nullopt) {
  auto r = yf::read_score_file(file, version);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
  return r.ok() ? r.value() : yf::ScoreData{};
}

// Wraps the chunks in a complete file with a fitting checksum, so the reader reaches the chunk
// walk. Pass zoke as false when the test supplies its own main chunk or wants none.
Bytes file_of_chunks(std::vector<Bytes> chunks, bool zoke = true) {
  return tk::seal_score(tk::plain_score_image(tk::score_stream(chunks, zoke)));
}

TEST(ScoreFile, RoundTripKeepsEveryField) {
  const yf::ScoreData d = rich_score_data();
  const Bytes a = tk::score_file(d, 0x12, 0x34);
  const Bytes b = tk::score_file(d, 0x56, 0x78);
  // The two numbers change the stored bytes but carry no score data, so both files must read back
  // as the same record.
  EXPECT_NE(a, b);
  EXPECT_EQ(read_score_ok(a, kScoreVersionFile), d);
  EXPECT_EQ(read_score_ok(b, kScoreVersionFile), d);
  // In the default data no card is seen and no practice record is present, so this covers a file
  // without those chunks.
  EXPECT_EQ(read_score_ok(tk::score_file(yf::new_score_data()), kScoreVersionFile), yf::new_score_data());
}

TEST(ScoreFile, HeaderFieldsOfAWrittenFile) {
  const yf::ScoreData d = rich_score_data();
  const Bytes stream = yf::score_chunk_stream(d);
  const Bytes plain = yf::unseal_score_image(tk::score_file(d, 0xab, 0xcd));
  EXPECT_EQ(plain[0], 0);
  // The two arguments given to score_file end up in bytes 1 and 6.
  EXPECT_EQ(plain[1], 0xab);
  EXPECT_EQ(plain[6], 0xcd);
  EXPECT_EQ(plain[7], 0);
  EXPECT_EQ(yf::u16_at(plain, 4), 1);
  EXPECT_EQ(yf::u32_at(plain, 8), 28u);
  EXPECT_EQ(yf::u32_at(plain, 12), 0u);
  // Three sizes are kept: the unpacked image with its header at 16, the unpacked stream at 20 and
  // the packed body as stored at 24.
  EXPECT_EQ(yf::u32_at(plain, 16), stream.size() + 28);
  EXPECT_EQ(yf::u32_at(plain, 20), stream.size());
  EXPECT_EQ(yf::u32_at(plain, 24), plain.size() - 28);
  // The stream: ZOKE, the records, 13 CLRD, seen cards, present practice, then the rest.
  const std::size_t expect = 12 + 3 * 360 + 13 * 36 + 2 * 556 + 2 * 376 + 24 + 32 + 552 + 28;
  // The terms add up to 4060 bytes. The two 556-byte chunks are cards 7 and 221, and the two
  // 376-byte ones are practice records 0 and 11; the unseen and absent ones take no space.
  ASSERT_EQ(stream.size(), expect);
  // The version stamp is the last chunk, 28 bytes long, so its tag starts 28 bytes before the end.
  EXPECT_EQ(std::string(stream.end() - 28, stream.end() - 24), "VRSM");
  EXPECT_EQ(std::memcmp(stream.data() + 12, d.high_scores[0].data(), 360), 0);
}

TEST(ScoreFile, SealingLayersAreExactInverses) {
  Bytes plain(300);
  // An odd factor makes the bytes run through all 256 values before they repeat.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 37 + 5);
  const Bytes sealed = yf::seal_score_image(plain);
  EXPECT_NE(sealed, plain);
  EXPECT_EQ(yf::unseal_score_image(sealed), plain);
}

TEST(ScoreFile, MaskIsInsideTheScramblingAndFeedsOnPlainBytes) {
  // Swapping the two layers, masking bytes 0 and 1, or feeding the mask from masked bytes
  // would still round-trip but no longer read the game's files.
  Bytes plain(64);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(0xc3 ^ (i * 29));
  // Takes off only the outer layer, so the masked bytes can be compared with a mask worked out
  // here step by step.
  const Bytes masked =
      yf::descramble_block(yf::seal_score_image(plain), yf::game_keys::kScoreFile, yf::ScrambleDirection::Descramble);
  ASSERT_EQ(masked.size(), plain.size());
  EXPECT_EQ(masked[0], plain[0]);
  EXPECT_EQ(masked[1], plain[1]);
  std::uint8_t m = yf::game_keys::kScoreMaskStart;
  // Byte 1 is not masked itself, but it feeds the mask of byte 2.
  for (std::size_t p = 2; p < plain.size(); ++p) {
    const auto sum = static_cast<std::uint8_t>(m + plain[p - 1]);
    const unsigned r = yf::game_keys::kScoreMaskRotate;
    // Rotates within eight bits; the cast drops what the left shift pushes out. With a rotation of
    // 1, 0x81 would become 0x03.
    m = static_cast<std::uint8_t>(sum << r | sum >> (8 - r));
    EXPECT_EQ(masked[p], plain[p] ^ m) << p;
  }
}

TEST(ScoreFile, ErrorsAndTheirTexts) {
  const Bytes good = yf::unseal_score_image(tk::score_file(rich_score_data()));
  // Seals the image with one byte changed. With fix_sum false the checksum must catch the change;
  // with true the checksum fits again and the check behind it has to. The table uses the same edit
  // of byte 4 both ways.
  auto changed = [&](std::size_t off, std::uint8_t v, bool fix_sum) {
    Bytes p = good;
    p[off] = v;
    return tk::seal_score(fix_sum ? tk::with_score_checksum(p) : p);
  };
  // A header that is correct in itself, with version 1 and size 28 but no body, so that the only
  // thing left to report is the absent main chunk.
  Bytes bare(28, 0);
  bare[4] = 1;
  bare[8] = 28;
  // A stamp for 0100d, read below with a text that lists only 0100c. The stamp is examined during
  // the walk, so its error comes before any complaint about other chunks.
  const Bytes lone_stamp = [] {
    Bytes vrsm = tk::score_chunk("VRSM", 1, 28);
    std::memcpy(vrsm.data() + 12, "0100d", 5);
    return file_of_chunks({vrsm});
  }();
  struct Case {
    const char* what;
    Bytes file;
    std::optional<std::string_view> version;
    ScoreKind kind;
    const char* text;
  };
  // A chunk of size 0 must be an error because the walk moves on by the chunk's size and would
  // never get past it. A ZOKE chunk of another version counts as none at all.
  const std::vector<Case> cases = {
      {"27 bytes", Bytes(27, 0), std::nullopt, ScoreKind::TooSmall, "score.dat too small"},
      {"version byte changed", changed(4, 2, false), std::nullopt, ScoreKind::Checksum, "score.dat checksum"},
      {"last byte changed", changed(good.size() - 1, good.back() ^ 1, false), std::nullopt, ScoreKind::Checksum,
       "score.dat checksum"},
      {"header size 29", changed(8, 29, true), std::nullopt, ScoreKind::Header, "score.dat header"},
      {"format version 2", changed(4, 2, true), std::nullopt, ScoreKind::Header, "score.dat header"},
      {"no line for the stamp", lone_stamp, std::string_view("0100c 1 2\n"), ScoreKind::ExeCheck,
       "score.dat exesumcheck error"},
      {"empty chunk last", file_of_chunks({tk::score_chunk("LSNM", 1, 24), tk::score_chunk("XXXX", 1, 0)}),
       std::nullopt, ScoreKind::EmptyChunk, "score.dat: empty chunk"},
      {"28 bytes, empty body", tk::seal_score(tk::with_score_checksum(bare)), std::nullopt, ScoreKind::NoZokeChunk,
       "score.dat: no ZOKE chunk"},
      {"ZOKE of version 2", file_of_chunks({tk::score_chunk("ZOKE", 2, 12), tk::score_chunk("LSNM", 1, 24)}, false),
       std::nullopt, ScoreKind::NoZokeChunk, "score.dat: no ZOKE chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const yf::ScoreError e = read_score_error(c.file, c.version);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.display(), c.text);
  }
  // The offset appears in hexadecimal: 0x1c is 28, the end of the header.
  EXPECT_EQ(yf::ScoreError::truncated(yf::ReadError::truncated(0x1c)).display(), "score.dat: read past end at 0x1c");
}

TEST(ScoreFile, ChecksRunInOrder) {
  const Bytes good = yf::unseal_score_image(tk::score_file(rich_score_data()));
  Bytes p = good;
  p[8] = 29;  // a bad header under a bad checksum reports the checksum
  EXPECT_EQ(read_score_error(tk::seal_score(p)).kind, ScoreKind::Checksum);
  // Bytes 0 and 1 are outside the checksum.
  p = good;
  // Byte 1 still feeds the mask, but the image is sealed again afterwards, so the mask follows the
  // new value.
  p[0] = 0x77;
  p[1] = 0x99;
  EXPECT_EQ(read_score_ok(tk::seal_score(p)), rich_score_data());
  // A failing stamp stops the read, examined even before its own size.
  Bytes bad_stamp = tk::score_chunk("VRSM", 1, 28);
  std::memcpy(bad_stamp.data() + 12, "0100d", 5);
  // 28 fits in the low byte of the size, so clearing that byte makes the size 0.
  bad_stamp[4] = 0;
  const Bytes f = file_of_chunks({bad_stamp});
  EXPECT_EQ(read_score_error(f, kScoreVersionFile).kind, ScoreKind::ExeCheck);
  // The same file without a version text: the stamp is not examined, and its size of 0 is now what
  // fails.
  EXPECT_EQ(read_score_error(f).kind, ScoreKind::EmptyChunk);
}

TEST(ScoreFile, VersionStampChunk) {
  // Lays the stamp out by hand: text at 12, exe size at 20, exe sum at 24. The text is copied
  // without its closing zero and must fit the 8 bytes before the size.
  auto stamp_chunk = [](const char* text, std::uint8_t version, std::uint32_t size, std::uint32_t sum) {
    Bytes c = tk::score_chunk("VRSM", version, 28);
    std::memcpy(c.data() + 12, text, std::strlen(text));
    yf::put_u32_at(c, 20, size);
    yf::put_u32_at(c, 24, sum);
    return c;
  };
  // "debug" passes whatever its numbers, and is taken.
  yf::ScoreData d = read_score_ok(file_of_chunks({stamp_chunk("debugXYZ", 1, 1, 2)}), kScoreVersionFile);
  EXPECT_EQ(std::string(d.version.text.begin(), d.version.text.end()), "debugXYZ");
  // The numbers are taken from the chunk as they are, although nothing compared them with the
  // version text.
  EXPECT_EQ(d.version.exe_sum, 2u);
  // Version 2 is neither examined nor taken.
  d = read_score_ok(file_of_chunks({stamp_chunk("0100d", 2, 1, 2)}), kScoreVersionFile);
  // A chunk of another version leaves the default stamp in place.
  EXPECT_EQ(d.version, yf::new_score_data().version);
  // Without a version text nothing is examined.
  d = read_score_ok(file_of_chunks({stamp_chunk("9999z", 1, 1, 2)}));
  EXPECT_EQ(d.version.exe_size, 1u);
  // A stamp chunk cut by the end of the body cannot be examined.
  Bytes cut = stamp_chunk("0100d", 1, yf::game_keys::kExeSize, yf::game_keys::kExeSum);
  // The numbers in the stamp were right, but the cut at byte 20 removes them while the chunk still
  // claims 28 bytes. With a version text this is a failed check; without one the chunk merely runs
  // past the end.
  cut.resize(20);
  EXPECT_EQ(read_score_error(file_of_chunks({cut}), kScoreVersionFile).kind, ScoreKind::ExeCheck);
  EXPECT_TRUE(yf::read_score_file(file_of_chunks({cut}), std::nullopt).ok());
}

TEST(ScoreFile, ChunkWalk) {
  Bytes catk = tk::score_chunk("CATK", 3, 556);
  // Cards are numbered 0 to 221, so 222 is the first index that must be passed over.
  catk[12] = 222 & 0xff;
  catk[13] = 0;
  Bytes pscr = tk::score_chunk("PSCR", 2, 376);
  // Index 12 is likewise refused, although the chunk is marked present.
  pscr[372] = 12;
  pscr[373] = 1;
  Bytes clrd = tk::score_chunk("CLRD", 4, 36);
  // 12 is the highest clear-progress index, so 13 is out of range and the value 0x55 must not land
  // anywhere.
  clrd[33] = 13;
  clrd[12] = 0x55;
  // One byte below the least size of 24: the chunk is skipped and its Q must not show up.
  Bytes short_lsnm = tk::score_chunk("LSNM", 1, 23);
  short_lsnm[12] = 'Q';
  Bytes lsnm_a = tk::score_chunk("LSNM", 1, 24);
  lsnm_a[12] = 'A';
  Bytes lsnm_b = tk::score_chunk("LSNM", 1, 32);  // longer than its minimum: taken, passed over by its size
  lsnm_b[12] = 'B';
  const yf::HighScoreRecord hscr_record = record(300000, 2, 1);
  const Bytes hscr(hscr_record.begin(), hscr_record.end());
  const Bytes unknown = tk::score_chunk("ABCD", 1, 40);

  yf::ScoreData d =
      read_score_ok(file_of_chunks({catk, pscr, clrd, short_lsnm, unknown, lsnm_a, hscr, hscr, lsnm_b}),
                    kScoreVersionFile);
  yf::ScoreData expect = yf::new_score_data();
  // The eight bytes come from the last valid chunk, which has replaced the name A as well as the
  // default spaces.
  expect.last_name = {'B', 0, 0, 0, 0, 0, 0, 0};
  // The same record appears twice in the file and is kept twice: the reader appends and does not
  // look for duplicates.
  expect.high_scores = {record(300000, 2, 1), record(300000, 2, 1)};
  // Comparing the whole record shows that the refused and unknown chunks left no trace and did not
  // stop the walk.
  EXPECT_EQ(d, expect);

  // The main chunk has no least size.
  Bytes small_zoke = tk::score_chunk("ZOKE", 1, 11);
  // The chunk claims 11 bytes, but the body is padded to 12.
  small_zoke.resize(12);
  EXPECT_TRUE(yf::read_score_file(file_of_chunks({small_zoke}, false), std::nullopt).ok());

  // A chunk running past the end stops the walk; what came before stays.
  Bytes past = tk::score_chunk("FLSP", 1, 32);
  // Claims 200 bytes where only 32 follow, so the 205 in its first data byte must not be taken.
  past[4] = 200;
  past[12] = 205;
  d = read_score_ok(file_of_chunks({lsnm_a, hscr, past}));
  EXPECT_EQ(d.last_name[0], 'A');
  EXPECT_EQ(d.high_scores.size(), 1u);
  EXPECT_EQ(d.card_unlocks[0], 0);
}

// Puts distinct values at offsets counted by hand, reads them, then looks for the same chunks in
// the written stream. A wrong offset shared by reader and writer would pass a round trip but fails
// here.
TEST(ScoreFile, ChunkLayouts) {
  Bytes catk = tk::score_chunk("CATK", 3, 556);
  catk[12] = 221;
  catk[14] = 0x77;
  catk[15] = 4;
  catk[16] = 'N';
  catk[64] = 'O';
  catk[112] = 'F';
  catk[176] = 'S';
  yf::put_u32_at(catk, 240, 11);            // game bonus, shot 0
  yf::put_u32_at(catk, 240 + 52 + 4, 22);   // game attempts, shot 1
  // Six blocks of 13 words follow from byte 240, 52 bytes each. This is the last word of the
  // sixth, at 240 + 260 + 48 = 548.
  yf::put_u32_at(catk, 240 + 5 * 52 + 48, 66);  // practice captures, all shots
  Bytes pscr = tk::score_chunk("PSCR", 2, 376);
  // Rows have five words, so row 3, column 2 lies at 12 + 60 + 8 = 80.
  yf::put_u32_at(pscr, 12 + 20 * 3 + 4 * 2, 32);
  // The second table starts at 192, after nine rows of 20 bytes. Row 8, column 4 is its last word,
  // at 368, and the index follows at 372.
  yf::put_u32_at(pscr, 192 + 20 * 8 + 4 * 4, 84);
  pscr[372] = 6;
  pscr[373] = 1;
  Bytes clrd = tk::score_chunk("CLRD", 4, 36);
  // Words are little-endian, so 0x01 followed by 0x40 reads as 0x4001.
  clrd[12] = 0x01;
  clrd[13] = 0x40;
  clrd[30] = 0x02;
  clrd[32] = 7;
  clrd[33] = 12;
  Bytes plst = tk::score_chunk("PLST", 2, 552);
  yf::put_u32_at(plst, 12, 5);                   // total hours
  // The two times take 16 bytes each. Milliseconds are the fourth word, so those of the second
  // time lie 28 bytes into the data.
  yf::put_u32_at(plst, 12 + 28, 6);              // game milliseconds
  // Each difficulty takes 68 bytes, with the total plays in word 0. Shot types start at word 1,
  // which puts shot 11 at word 12.
  yf::put_u32_at(plst, 12 + 32 + 68 * 6 + 4 * 12, 7);  // all difficulties, plays of shot 11
  yf::put_u32_at(plst, 12 + 32 + 68 * 2 + 64, 8);      // Hard, practice plays
  // The flags follow seven 68-byte groups, from byte 520 to the end of the chunk at 552.
  plst[12 + 32 + 68 * 7 + 19] = 9;
  Bytes lsnm = tk::score_chunk("LSNM", 1, 24);
  lsnm[12] = 'L';
  lsnm[23] = 3;
  Bytes flsp = tk::score_chunk("FLSP", 1, 32);
  // The unlock bytes start at 12, so byte 28 is entry 16.
  flsp[28] = 221;

  const yf::ScoreData d = read_score_ok(file_of_chunks({catk, pscr, clrd, plst, lsnm, flsp}));
  const yf::SpellCardRecord& c = d.spell_cards[221];
  EXPECT_EQ(c.check, 0x77);
  EXPECT_EQ(c.difficulty, 4);
  // None of the bytes set above stands for this flag: taking a card's chunk is what marks the card
  // as seen.
  EXPECT_EQ(c.seen, 1);
  EXPECT_EQ(c.name[0], 'N');
  EXPECT_EQ(c.owner[0], 'O');
  EXPECT_EQ(c.first_practice_text[0], 'F');
  EXPECT_EQ(c.second_practice_text[0], 'S');
  EXPECT_EQ(c.game_bonus[0], 11u);
  EXPECT_EQ(c.game_attempts[1], 22u);
  EXPECT_EQ(c.practice_captures[12], 66u);
  EXPECT_EQ(d.practice[6].attempts[3][2], 32u);
  EXPECT_EQ(d.practice[6].best_scores[8][4], 84u);
  EXPECT_EQ(d.practice[6].present, 1);
  EXPECT_EQ(d.clear_progress[12].words[0], 0x4001);
  EXPECT_EQ(d.clear_progress[12].words[9], 2);
  EXPECT_EQ(d.clear_progress[12].closing, 7);
  EXPECT_EQ(d.play_stats.total_time.hours, 5u);
  EXPECT_EQ(d.play_stats.game_time.milliseconds, 6u);
  EXPECT_EQ(d.play_stats.counts[6].plays_per_shot[11], 7u);
  EXPECT_EQ(d.play_stats.counts[2].practice_plays, 8u);
  EXPECT_EQ(d.play_stats.flags[19], 9);
  EXPECT_EQ(d.last_name[0], 'L');
  EXPECT_EQ(d.last_name_extra[3], 3);
  EXPECT_EQ(d.card_unlocks[16], 221);
  // And the writer puts them back in the same places.
  const Bytes stream = yf::score_chunk_stream(d);
  // An exact match also shows that the check byte passes through unchanged. 0x77 is not the sum of
  // this card's name and numbers, yet it is neither refused on reading nor recomputed on writing.
  EXPECT_NE(std::search(stream.begin(), stream.end(), catk.begin(), catk.end()), stream.end());
  EXPECT_NE(std::search(stream.begin(), stream.end(), pscr.begin(), pscr.end()), stream.end());
  EXPECT_NE(std::search(stream.begin(), stream.end(), clrd.begin(), clrd.end()), stream.end());
  EXPECT_NE(std::search(stream.begin(), stream.end(), plst.begin(), plst.end()), stream.end());
  EXPECT_NE(std::search(stream.begin(), stream.end(), lsnm.begin(), lsnm.end()), stream.end());
  EXPECT_NE(std::search(stream.begin(), stream.end(), flsp.begin(), flsp.end()), stream.end());
}

TEST(ScoreFile, LongRecordChunkIsWrittenWithItsTrueSize) {
  const yf::HighScoreRecord rec = record(400000, 3, 2, 5);
  Bytes long_hscr(rec.begin(), rec.end());
  long_hscr.resize(400, 0xaa);
  // 400 is 0x190, stored as 0x90 and then 0x01.
  long_hscr[4] = static_cast<std::uint8_t>(400 & 0xff);
  long_hscr[5] = 400 >> 8;
  Bytes lsnm = tk::score_chunk("LSNM", 1, 24);
  lsnm[12] = 'Z';
  const yf::ScoreData d = read_score_ok(file_of_chunks({long_hscr, lsnm}));
  ASSERT_EQ(d.high_scores.size(), 1u);
  // Memory holds only the 360 bytes of a record, but the size field still says 400 at this point.
  EXPECT_EQ(yf::u16_at(d.high_scores[0], 4), 400);
  const yf::ScoreData again = read_score_ok(tk::score_file(d));
  ASSERT_EQ(again.high_scores.size(), 1u);
  // Equality with rec means the size was written as 360. Had 400 been written, the next read would
  // step 40 bytes too far and lose the chunks behind it; the two checks below look at those.
  EXPECT_EQ(again.high_scores[0], rec);
  EXPECT_EQ(again.last_name[0], 'Z');
  EXPECT_EQ(again.clear_progress, d.clear_progress);
}

TEST(ScoreFile, HostileHeaderSizesReadSafely) {
  const Bytes good = yf::unseal_score_image(tk::score_file(rich_score_data()));
  // These are the three size fields. The checksum is redone for each, so the read gets past it and
  // must return the same data without trusting the sizes.
  for (std::size_t off : {16u, 20u, 24u}) {
    Bytes p = good;
    yf::put_u32_at(p, off, 0xffffffffu);
    EXPECT_EQ(read_score_ok(tk::seal_score(tk::with_score_checksum(p))), rich_score_data()) << off;
  }
}

TEST(VersionStamp, CheckAgainstVersionText) {
  // Copies the text without a closing zero; it must fit the stamp's text field.
  auto stamp = [](const char* text, std::uint32_t size, std::uint32_t sum) {
    yf::VersionStamp s;
    std::memcpy(s.text.data(), text, std::strlen(text));
    s.exe_size = size;
    s.exe_sum = sum;
    return s;
  };
  struct Case {
    const char* what;
    std::optional<std::string_view> text;
    yf::VersionStamp stamp;
    bool ok;
  };
  // The line must start with the stamp's five letters, and two numbers must follow. Numbers are
  // compared after wrapping to 32 bits, so -1 equals 0xffffffff. A newline counts as blank space
  // before the second number. The text with a zero letter needs an explicit length, because a
  // plain literal would end at the zero.
  const std::vector<Case> cases = {
      {"no text", std::nullopt, stamp("zzzzz", 0, 0), true},
      {"debug stamp", std::string_view("0100d 1 2\n"), stamp("debug", 9, 9), true},
      {"second line", std::string_view("0100c 5 6\n0100d 5 6\n"), stamp("0100d", 5, 6), true},
      {"no newline at end", std::string_view("0100d 5 6"), stamp("0100d", 5, 6), true},
      {"wrong sum", std::string_view("0100d 5 7\n"), stamp("0100d", 5, 6), false},
      {"other version", std::string_view("0100c 5 6\n"), stamp("0100d", 5, 6), false},
      {"stamp with a zero letter", std::string_view("0100\0 5 6\n", 10), stamp("0100", 5, 6), false},
      {"any separator", std::string_view("0100d:5\t6\n"), stamp("0100d", 5, 6), true},
      {"numbers wrap to 32 bits", std::string_view("0100d 4294967295 -1\n"), stamp("0100d", 0xffffffffu, 0xffffffffu),
       true},
      {"second number on the next line", std::string_view("0100d 5\n6\n"), stamp("0100d", 5, 6), true},
      {"five bytes only", std::string_view("0100d"), stamp("0100d", 0, 0), false},
      {"empty text", std::string_view(""), stamp("0100d", 0, 0), false},
      {"game's own", std::string_view(kScoreVersionFile),
       stamp("0100d", yf::game_keys::kExeSize, yf::game_keys::kExeSum), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(yf::check_version_stamp(c.text, c.stamp), c.ok) << c.what;
  }
  // The stamp that new score data carries has to pass the game's own version text, or a freshly
  // written file could not be read back with it.
  EXPECT_TRUE(yf::check_version_stamp(kScoreVersionFile, yf::new_score_data().version));
}

TEST(VersionStamp, ParseLeadingInt) {
  struct Case {
    std::string_view in;
    std::optional<std::int32_t> value;
    std::string_view rest;
  };
  // Digits wrap modulo 2^32: 4294967297 gives 1, and 2147483648 gives the lowest negative value.
  // Without a digit there is no value and the input is handed back whole, even after a sign. A
  // vertical tab is not skipped, unlike in the C library's isspace.
  const std::vector<Case> cases = {
      {" \t\n\f\r42 rest", 42, " rest"}, {"-7x", -7, "x"},          {"+3", 3, ""},
      {"abc", std::nullopt, "abc"},      {"", std::nullopt, ""},    {"-", std::nullopt, "-"},
      {"4294967297z", 1, "z"},           {"2147483648", INT32_MIN, ""}, {"0012", 12, ""},
      {"\v5", std::nullopt, "\v5"},
  };
  for (const Case& c : cases) {
    const yf::LeadingInt r = yf::parse_leading_int(c.in);
    EXPECT_EQ(r.value, c.value) << c.in;
    EXPECT_EQ(r.rest, c.rest) << c.in;
  }
}

TEST(ScoreRecords, StatBlockAndSpellChecksum) {
  Bytes words(52);
  for (std::size_t i = 0; i < 52; ++i) words[i] = static_cast<std::uint8_t>(i);
  yf::ByteReader r(words);
  const yf::StatBlock block = yf::read_stat_block(r).value();
  // Bytes 0, 1, 2, 3 read as a little-endian word.
  EXPECT_EQ(block[0], 0x03020100u);
  EXPECT_EQ(block[12], 0x33323130u);
  EXPECT_EQ(r.pos(), 52u);

  words.pop_back();
  yf::ByteReader cut(words);
  auto e = yf::read_stat_block(cut);
  ASSERT_FALSE(e.ok());
  // With 51 bytes, the thirteenth word has only three. The error gives the offset where that word
  // starts, 48, and not the end of the data.
  EXPECT_EQ(e.error(), yf::ReadError::truncated(48));

  yf::SpellCardRecord card;
  std::memcpy(card.name.data(), "AB\0C", 4);
  card.game_bonus[0] = 0x100;
  card.practice_captures[12] = 0x1ff;
  // The name counts only up to its first zero, so the C after it is left out: 65 + 66 + 256 + 511
  // = 898, and 898 modulo 256 is 130.
  EXPECT_EQ(yf::spell_record_checksum(card), (65 + 66 + 0x100 + 0x1ff) % 256);
  card.name.fill(1);
  // A name without a zero counts in full, all 48 bytes: 48 + 256 + 511 = 815, which leaves 47.
  EXPECT_EQ(yf::spell_record_checksum(card), (48 + 0x100 + 0x1ff) % 256);
}

TEST(ScoreRecords, DefaultScoreData) {
  const yf::ScoreData d = yf::new_score_data();
  EXPECT_TRUE(d.high_scores.empty());
  EXPECT_EQ(d.spell_cards.size(), 222u);
  EXPECT_EQ(d.spell_cards[0], yf::SpellCardRecord{});
  // The default name is eight spaces and not zero bytes, so it differs from what a zero-filled
  // chunk would give.
  EXPECT_EQ(std::string(d.last_name.begin(), d.last_name.end()), "        ");
  EXPECT_EQ(d.last_name_extra, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.version.text.data())), yf::game_keys::kVersionText);
  EXPECT_EQ(d.version.exe_size, yf::game_keys::kExeSize);
  EXPECT_EQ(d.version.exe_sum, yf::game_keys::kExeSum);
  for (const yf::ClearProgress& c : d.clear_progress) {
    // Fresh clear progress starts at 1 in each word, not 0.
    EXPECT_EQ(c.words, (std::array<std::uint16_t, 10>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(c.closing, 0);
  }
  EXPECT_EQ(d.play_stats, yf::PlayStats{});
}

// ---- high-score tables ----

std::vector<std::uint32_t> scores(const std::vector<yf::HighScoreRecord>& t) {
  std::vector<std::uint32_t> out;
  // Keeps the order of the table, so comparisons check ranking as well as content.
  for (const auto& r : t) out.push_back(yf::high_score_value(r));
  return out;
}

TEST(HighScores, EmptyListGivesTheDefaults) {
  const std::vector<yf::HighScoreRecord> none;
  const auto t = yf::high_scores_of(none, 5, 3);
  EXPECT_EQ(scores(t), (std::vector<std::uint32_t>{100000, 90000, 80000, 70000, 60000, 50000, 40000, 30000, 20000,
                                                   10000}));
  for (const auto& r : t) {
    // The fillers carry their own tag, DMYS, which keeps them apart from records that were really
    // played.
    EXPECT_FALSE(yf::is_real_high_score(r));
    EXPECT_EQ(std::string(r.begin(), r.begin() + 4), "DMYS");
    EXPECT_EQ(yf::u16_at(r, 4), 360);
    EXPECT_EQ(r[8], 4);
    EXPECT_EQ(yf::high_score_difficulty(r), 3);
    // The filler takes over the difficulty asked for but not the shot type: the request was for
    // shot 5.
    EXPECT_EQ(yf::high_score_shot(r), 0);
    EXPECT_EQ(yf::high_score_name(r), "--------");
    EXPECT_EQ(yf::high_score_date(r), "--/--");
    EXPECT_EQ(r[358], 1);
  }
  EXPECT_EQ(yf::hi_score_for(none, 5, 3), 100000u);
  EXPECT_EQ(yf::best_high_score_byte(none, 5, 3), 0);
  EXPECT_EQ(yf::find_new_high_score(none), nullptr);
}

TEST(HighScores, InsertRanksAndKeepsTheListGrouped) {
  std::vector<yf::HighScoreRecord> list;
  // 5000 is below the tenth default score of 10000, so it finds no place and the list stays as it
  // was.
  EXPECT_FALSE(yf::insert_high_score(list, record(5000, 0, 0)));
  EXPECT_TRUE(list.empty());
  // An equal score ranks above the default, so 10000 is just enough for the tenth place.
  EXPECT_TRUE(yf::insert_high_score(list, record(10000, 0, 0, 1)));
  EXPECT_EQ(yf::high_scores_of(list, 0, 0)[9], record(10000, 0, 0, 1));
  // A tie for the tenth place pushes the earlier record out.
  EXPECT_TRUE(yf::insert_high_score(list, record(10000, 0, 0, 9)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0][38], 9);

  // An equal score ranks above the record already there.
  list.clear();
  EXPECT_TRUE(yf::insert_high_score(list, record(20000, 0, 0, 1)));
  EXPECT_TRUE(yf::insert_high_score(list, record(20000, 0, 0, 2)));
  const auto t = yf::high_scores_of(list, 0, 0);
  // Eight defaults from 100000 down to 30000 stay above the two records. The defaults of 20000 and
  // 10000 drop off the end.
  EXPECT_EQ(t[8][38], 2);
  EXPECT_EQ(t[9][38], 1);

  // Other groups: the list stays sorted by difficulty, then shot type.
  EXPECT_TRUE(yf::insert_high_score(list, record(200000, 3, 1, 3)));
  EXPECT_TRUE(yf::insert_high_score(list, record(200000, 1, 1, 4)));
  EXPECT_TRUE(yf::insert_high_score(list, record(900000, 11, 0, 5)));
  std::vector<std::uint8_t> tags;
  for (const auto& r : list) tags.push_back(r[38]);
  // Difficulty 0 comes first with shot 0 (tags 2 and 1) and shot 11 (tag 5), then difficulty 1
  // with shot 1 (tag 4) and shot 3 (tag 3).
  EXPECT_EQ(tags, (std::vector<std::uint8_t>{2, 1, 5, 4, 3}));

  EXPECT_EQ(yf::hi_score_for(list, 1, 1), 200000u);
  // The best real score here is 20000, so the top default is still the one to beat.
  EXPECT_EQ(yf::hi_score_for(list, 0, 0), 100000u);
  EXPECT_EQ(yf::best_high_score_byte(list, 0, 0), 1);  // the last of the best
  EXPECT_EQ(yf::best_high_score_byte(list, 11, 0), 5);

  // A full group: ten records above the new one push it out.
  std::vector<yf::HighScoreRecord> full;
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_TRUE(yf::insert_high_score(full, record(500000 + i, 2, 2)));
  EXPECT_FALSE(yf::insert_high_score(full, record(499999, 2, 2)));
  EXPECT_TRUE(yf::insert_high_score(full, record(500005, 2, 2, 7)));
  EXPECT_EQ(full.size(), 10u);
  // 500005 entered a full table of 500000 to 500009 and pushed out the lowest, leaving 500001
  // last.
  EXPECT_EQ(scores(full).back(), 500001u);
}

TEST(HighScores, TableOfAnUnsortedList) {
  // Real records already placed are passed over: list order wins among them.
  const std::vector<yf::HighScoreRecord> list = {record(50000, 0, 0), record(90000, 0, 0), record(95000, 0, 1),
                                                 record(200000, 0, 0)};
  // The 95000 belongs to another difficulty and is left out. The other three records push the
  // defaults 30000, 20000 and 10000 off the table.
  EXPECT_EQ(scores(yf::high_scores_of(list, 0, 0)),
            (std::vector<std::uint32_t>{200000, 100000, 90000, 90000, 80000, 70000, 60000, 50000, 50000, 40000}));
}

TEST(HighScores, TrimKeepsTenPerGroupAndSwapsTies) {
  std::vector<yf::HighScoreRecord> list;
  // Eleven records in one group, lowest score first, so the one with tag 0 has to go.
  for (std::uint8_t i = 0; i < 11; ++i) list.push_back(record(200000 + i, 4, 2, i));
  list.push_back(record(9999, 1, 0));         // below the tenth default: dropped
  list.push_back(record(10000, 1, 0, 20));    // ties the tenth default: kept above it
  list.push_back(record(30000, 0, 1, 21));
  yf::trim_high_score_tables(list);
  // Ten from the full group and one from each of two others; 9999 is gone.
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0][38], 20);  // (difficulty 0, shot 1)
  EXPECT_EQ(list[1][38], 21);  // (difficulty 1, shot 0)
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(list[2 + i][38], 10 - i);

  std::vector<yf::HighScoreRecord> ties = {record(50000, 0, 0, 1), record(50000, 0, 0, 2)};
  yf::trim_high_score_tables(ties);
  EXPECT_EQ(ties[0][38], 2);
  yf::trim_high_score_tables(ties);
  // Trimming inserts the records again, and a later equal score goes above an earlier one. Each
  // pass therefore reverses a tie, and a second pass restores the first order.
  EXPECT_EQ(ties[0][38], 1);
}

TEST(HighScores, RecordFieldsAndMarker) {
  yf::HighScoreRecord r = yf::new_high_score_chunk();
  EXPECT_EQ(std::string(r.begin(), r.begin() + 4), "HSCR");
  EXPECT_EQ(yf::u16_at(r, 4), 360);
  EXPECT_EQ(yf::u16_at(r, 6), 360);
  EXPECT_EQ(r[8], 4);
  // Fills the record with junk, so the zeros found at bytes 31 and 37 must have been written as
  // the ends of name and date.
  r.fill(0xee);
  const std::uint8_t name[8] = {'A', 0xe9, 'B', 'C', 'D', 'E', 'F', 'G'};
  yf::fill_high_score_record(r, 999999999, 11, 4, 99, name, "12/31 and more");
  EXPECT_EQ(yf::high_score_value(r), 999999999u);
  EXPECT_EQ(r[20], 11);
  EXPECT_EQ(r[21], 4);
  EXPECT_EQ(r[22], 99);
  EXPECT_EQ(r[31], 0);
  EXPECT_EQ(r[37], 0);
  // Name bytes are taken as Latin-1 and returned as UTF-8, so 0xe9 becomes the two bytes c3 a9.
  EXPECT_EQ(yf::high_score_name(r), "A\xc3\xa9" "BCDEFG");
  // The date field holds five characters; the rest of the text is cut off.
  EXPECT_EQ(yf::high_score_date(r), "12/31");
  yf::fill_high_score_record(r, 1, 0, 0, 0, name, "1/2");
  EXPECT_EQ(yf::high_score_date(r), "1/2");

  std::vector<yf::HighScoreRecord> list = {record(1, 0, 0, 1), record(2, 0, 0, 2), record(3, 0, 0, 3)};
  list[1][9] = 1;
  list[2][9] = 1;
  ASSERT_NE(yf::find_new_high_score(list), nullptr);
  // Two records are marked. The first in the list is returned, not the one with the higher score.
  EXPECT_EQ((*yf::find_new_high_score(list))[38], 2);
}

// ---- saving ----

TEST(ScoreSave, PlayTimeFolding) {
  yf::PlayTimer timer;
  yf::PlayTime total{0, 59, 59, 500};
  yf::fold_play_time(total, timer, 5000);  // not running: only starts the clock
  EXPECT_EQ(total, (yf::PlayTime{0, 59, 59, 500}));
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(timer.mark_ms, 5000u);
  yf::fold_play_time(total, timer, 6000);
  // One second added to 59 minutes 59.5 seconds carries through seconds and minutes into the hour.
  EXPECT_EQ(total, (yf::PlayTime{1, 0, 0, 500}));
  yf::fold_play_time(total, timer, 4000);  // a clock behind the mark adds nothing
  EXPECT_EQ(total, (yf::PlayTime{1, 0, 0, 500}));
  // The mark still moves back to 4000, so the next fold counts from there.
  EXPECT_EQ(timer.mark_ms, 4000u);

  yf::PlayTime big{100, 70, 70, 2500};  // out-of-range parts are carried
  yf::fold_play_time(big, timer, 4000 + 200ull * 3600 * 1000);
  // Carried upwards, 2500 ms gives 2 s and 500 ms, 72 s gives 1 min 12 s, and 71 min gives 1 h 11
  // min. With the 200 hours added, that makes 301.
  EXPECT_EQ(big, (yf::PlayTime{301, 11, 12, 500}));
}

TEST(ScoreSave, BuildChangesTheRecordsAndDrawsTwice) {
  yf::ScoreData d = rich_score_data();
  d.high_scores.push_back(record(5000, 0, 0));  // trimmed away
  // Each row has five words. The first table fills words 0 to 4 of a row and the second fills
  // words 5 to 9, so a row set in only one of them gets zeros in the other half.
  yf::ClearTable first{}, second{};
  first[0] = {10, 11, 12, 13, 14};
  second[12] = {20, 21, 22, 23, 0x4000};
  std::vector<yf::SpellCardRecord> working(222);
  working[3].seen = 1;
  working[3].difficulty = 4;
  yf::PlayTimer timer{true, 1000};
  std::vector<std::uint16_t> draws = {0x1234, 0xabcd};
  std::size_t drawn = 0;
  const Bytes file = yf::build_score_file(d, timer, {true, 3500, &first, &second, &working},
                                          [&] { return draws[drawn++]; });
  // The draws are used in order: the low byte of the first, 0x34, goes to byte 1 of the file and
  // that of the second, 0xcd, to byte 6.
  EXPECT_EQ(drawn, 2u);
  EXPECT_EQ(timer.mark_ms, 3500u);
  // The clock ran from 1000 to 3500, and 2500 ms on top of 12:34:56.789 gives 12:34:59.289.
  EXPECT_EQ(d.play_stats.total_time, (yf::PlayTime{12, 34, 59, 289}));
  EXPECT_EQ(d.high_scores.size(), 3u);
  EXPECT_EQ(d.spell_cards, working);
  EXPECT_EQ(d.clear_progress[0].words, (std::array<std::uint16_t, 10>{10, 11, 12, 13, 14, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.clear_progress[12].words, (std::array<std::uint16_t, 10>{0, 0, 0, 0, 0, 20, 21, 22, 23, 0x4000}));
  // Only the ten words of a row are replaced; its closing byte survives the save.
  EXPECT_EQ(d.clear_progress[3].closing, 9);

  const Bytes plain = yf::unseal_score_image(file);
  EXPECT_EQ(plain[1], 0x34);
  EXPECT_EQ(plain[6], 0xcd);
  // The build changes d itself, so memory and file agree afterwards.
  EXPECT_EQ(read_score_ok(file, kScoreVersionFile), d);

  // Without the trim flag the list and the spell cards stay.
  yf::ScoreData e = rich_score_data();
  e.high_scores.push_back(record(5000, 0, 0));
  (void)yf::build_score_file(e, timer, {false, 3500, nullptr, nullptr, &working}, [] { return std::uint16_t{0}; });
  EXPECT_EQ(e.high_scores.size(), 4u);
  // The working cards were passed in but are ignored when the flag is off.
  EXPECT_EQ(e.spell_cards, rich_score_data().spell_cards);
}

}  // namespace
