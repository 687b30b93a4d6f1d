/*
 * Writes packs with the testkit, opens them and reads entries back, covering good files, damaged
 * headers and manifests, failing frames, the frame cache and parallel readers. Opening checks the
 * header, the manifest hash and the manifest's ranges; frame contents are decoded later, when an
 * entry is read, and compared with the entry's digest. Damage is therefore expected either from
 * open_pack or from read_pack_entry, depending on where it sits. An open pack also holds state
 * that reads change: the two latest frames and a verified mark for each entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "yvex_formats/pack.hpp"
#include "yvex_testkit/pack_writer.hpp"
#include "yvex_testkit/sample_bytes.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes pack_text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Packed two files to a frame, these make three frames: title.anm with title.ecl, Stage1.std with
// empty.txt, and se_shot.wav alone. Several tests below count on this order and on the mixed-case
// names.
std::vector<tk::PackFileInput> sample_files() {
  return {
      {"Title.anm", tk::image_like_bytes(40000, 1)},
      {"title.ecl", tk::text_like_bytes(9000, 2)},
      {"Stage1.std", tk::mixed_bytes(30000, 3)},
      {"empty.txt", {}},
      {"se_shot.wav", tk::random_bytes(5000, 4)},
  };
}

// Fatal gtest assertions need a void function, so a failed open is recorded with ADD_FAILURE and
// an empty pack is returned. The calling test then carries on and fails at its next check.
yf::PackFile open_ok(Bytes file) {
  auto r = yf::open_pack(std::move(file));
  if (!r.ok()) {
    ADD_FAILURE() << r.error().display();
    return {};
  }
  return std::move(r).value();
}

// A pack that opens by mistake gives "opened", which matches none of the expected error texts.
std::string open_error_text(Bytes file) {
  auto r = yf::open_pack(std::move(file));
  return r.ok() ? "opened" : r.error().display();
}

// Writes little-endian, low byte first, and overwrites in place: b must already hold at + 4 bytes.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(Pack, ReadsEveryEntryWhateverTheCodec) {
  const auto files = sample_files();
  for (std::uint8_t codec : {std::uint8_t{0}, std::uint8_t{1}}) {
    // Without the cast the codec would be printed as a character.
    SCOPED_TRACE(int(codec));
    const auto pack = open_ok(tk::write_pack(tk::pack_spec(files, 2, codec)));
    ASSERT_EQ(pack.names.size(), files.size());
    // Names are stored in lower case, and lookups ignore case too, as STAGE1.STD below shows.
    EXPECT_EQ(pack.names[0], "title.anm");
    EXPECT_EQ(pack.manifest.frames.size(), 3u);
    EXPECT_FALSE(pack.manifest.trailer.has_value());
    for (const auto& f : files) {
      SCOPED_TRACE(f.name);
      auto got = yf::read_pack_entry(pack, f.name);
      ASSERT_TRUE(got.ok()) << got.error().display();
      EXPECT_EQ(got.value(), f.content);
    }
    EXPECT_EQ(yf::read_pack_entry(pack, "STAGE1.STD").value(), files[2].content);
    auto miss = yf::read_pack_entry(pack, "Missing.ANM");
    ASSERT_FALSE(miss.ok());
    // The message repeats the name as the caller spelled it.
    EXPECT_EQ(miss.error().display(), "Missing.ANM not in pack");
  }
}

// Both names become "a.txt". The list keeps the two entries, and a lookup finds the one with the
// higher index.
TEST(Pack, LaterEntryOfTheSameNameWins) {
  const std::vector<tk::PackFileInput> files = {{"A.txt", pack_text("first")}, {"a.TXT", pack_text("second")}};
  const auto pack = open_ok(tk::write_pack(tk::pack_spec(files)));
  EXPECT_EQ(pack.names, (std::vector<std::string>{"a.txt", "a.txt"}));
  EXPECT_EQ(yf::read_pack_entry(pack, "a.txt").value(), pack_text("second"));
}

TEST(Pack, MusicPackCarriesItsTrailer) {
  auto spec = tk::pack_spec(std::vector<tk::PackFileInput>{{"track01.ogg", pack_text("OggS....")}}, 1, 2);
  spec.kind = 2;
  spec.entries[0].length = 1u << 30;  // PCM bytes, not checked against a Vorbis frame
  // Each trailer byte holds its own index, so the field borders can be read from the values: 16
  // bytes of music header, an 8-byte little-endian value made of bytes 0x10 to 0x17, and 32 extra
  // bytes, the last being 16 + 8 + 31 = 55.
  for (std::size_t i = 0; i < 56; ++i) spec.trailer.push_back(static_cast<std::uint8_t>(i));
  const auto pack = open_ok(tk::write_pack(spec));
  ASSERT_TRUE(pack.manifest.trailer.has_value());
  EXPECT_EQ(pack.manifest.trailer->music_header[15], 15);
  EXPECT_EQ(pack.manifest.trailer->value, 0x1716151413121110u);
  EXPECT_EQ(pack.manifest.trailer->extra[31], 55);
  auto r = yf::read_pack_entry(pack, "track01.ogg");
  // The pack opens normally; it is the read that refuses, because this codec is not decoded here.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "pack frame 0: Vorbis stream: decoded by the audio engine");
}

TEST(Pack, RefusesBrokenHeaders) {
  const auto good = tk::write_pack(tk::pack_spec(sample_files(), 2));
  // Overwrites one header word in a copy of the good pack. The cases use the version at 4, the
  // kind at 8, the manifest size at 12 and the manifest offset at 20.
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    put_u32(b, at, v);
    return b;
  };
  Bytes other_magic = good;
  other_magic[3] = 'V';
  Bytes one_changed = good;
  // A changed digest still has a valid shape, so the hash over the manifest is what catches it at
  // opening.
  one_changed[good.size() - 40] ^= 1;  // inside the last entry's digest
  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  const Case cases[] = {
      {"31 bytes", Bytes(good.begin(), good.begin() + 31), "not a ZOPU pack"},
      {"other magic", other_magic, "not a ZOPU pack"},
      {"version 2", patched(4, 2), "unsupported pack version 2"},
      {"manifest runs past the end", patched(12, static_cast<std::uint32_t>(tk::pack_manifest_of(good).size() + 1)),
       "bad pack manifest: manifest range"},
      {"manifest offset past the end", patched(20, 0xffffffffu), "bad pack manifest: manifest range"},
      {"kind 3", patched(8, 3), "bad pack manifest: kind"},
      {"kind 0", patched(8, 0), "bad pack manifest: kind"},
      {"one changed byte", one_changed, "pack manifest hash mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_error_text(c.file), c.text);
  }
}

TEST(Pack, RefusesBrokenManifests) {
  const auto files = sample_files();
  // The change is made before the pack is written, so the manifest hash fits the altered manifest.
  // Patching the finished file would stop at the hash mismatch and never reach the check under
  // test.
  auto built = [&](auto change) {
    auto spec = tk::pack_spec(files, 2);
    change(spec);
    return tk::write_pack(spec);
  };
  const auto good = built([](tk::PackSpec&) {});
  const auto manifest = tk::pack_manifest_of(good);
  // Puts arbitrary manifest bytes into the good pack with a matching hash, for shapes that the
  // writer cannot produce from a spec.
  auto resealed = [&](Bytes m) { return tk::reseal_pack(good, m); };
  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  // Several values sit one step past a limit. Frame index 3 follows the valid 0 to 2, and entry 1
  // ends exactly where frame 0 does, so one more byte overruns it. The wrapping cases need a check
  // that does not simply add: UINT64_MAX + 40000 becomes 39999, which lies inside the frame. The
  // cut manifest ends after 4 + 3 * 25 + 4 + 2 + 9 = 94 bytes, which is the reported 0x5e.
  const Case cases[] = {
      {"codec 3", built([](auto& s) { s.frames[1].codec = 3; }), "bad pack manifest: codec"},
      {"frame inside the header", built([](auto& s) { s.frames[0].offset = 16; }), "bad pack manifest: frame range"},
      {"frame into the manifest", built([](auto& s) { s.frames[2].offset = 32 + 1000000; }),
       "bad pack manifest: frame range"},
      {"frame offset wraps", built([](auto& s) { s.frames[2].offset = UINT64_MAX - 2; }),
       "bad pack manifest: frame range"},
      {"stored size differs", built([](auto& s) {
         // Codec 0 stores the bytes as they are, so the decoded size has to equal the stored size.
         s.frames[0].codec = 0;
         s.frames[0].decoded_size = s.frames[0].content.size() + 1;
       }),
       "bad pack manifest: stored frame size"},
      {"layer 2", built([](auto& s) { s.entries[3].layer = 2; }), "bad pack manifest: layer"},
      {"frame index", built([](auto& s) { s.entries[1].frame = 3; }), "bad pack manifest: frame index"},
      {"entry beyond its frame", built([](auto& s) { s.entries[1].length += 1; }), "bad pack manifest: entry range"},
      {"entry range wraps", built([](auto& s) { s.entries[0].offset = UINT64_MAX; }), "bad pack manifest: entry range"},
      {"trailing byte", built([](auto& s) { s.trailer = {0}; }), "bad pack manifest: trailing bytes"},
      {"kind 2 with a 55-byte trailer", built([](auto& s) {
         s.kind = 2;
         // The last 32-byte field starts at trailer offset 24 and finds 31 bytes left, so the
         // failed read is reported at 24 past the plain manifest.
         s.trailer = Bytes(55, 7);
       }),
       fmt::format("pack manifest: read past end at {:#x}", manifest.size() + 24)},
      {"kind 2 with a 57-byte trailer", built([](auto& s) {
         s.kind = 2;
         // One byte is left over after the 56-byte trailer has been read.
         s.trailer = Bytes(57, 7);
       }),
       "bad pack manifest: trailing bytes"},
      {"empty manifest", resealed({}), "pack manifest: read past end at 0x0"},
      {"three-byte manifest", resealed({1, 0, 0}), "pack manifest: read past end at 0x0"},
      // The first name is read whole; its layer byte is missing.
      {"cut inside the entries", resealed(Bytes(manifest.begin(), manifest.begin() + 4 + 3 * 25 + 4 + 2 + 9)),
       "pack manifest: read past end at 0x5e"},
      {"frame larger than the limit", built([](auto& s) { s.frames[1].decoded_size = yf::kMaxPackFrameSize + 1; }),
       fmt::format("pack frame 1: decoded size {} is over the limit of {} bytes", yf::kMaxPackFrameSize + 1,
                   yf::kMaxPackFrameSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_error_text(c.file), c.text);
  }
}

TEST(Pack, ParsesAManifestOnItsOwn) {
  const auto file = tk::write_pack(tk::pack_spec(sample_files(), 2));
  const auto manifest = tk::pack_manifest_of(file);
  // The span points into file, which must stay alive while header is used.
  const auto header = std::span<const std::uint8_t>(file).first(32);
  auto parsed = yf::parse_pack_manifest(header, manifest);
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  EXPECT_EQ(parsed->entries.size(), 5u);
  EXPECT_EQ(parsed->entries[2].name, "stage1.std");
  EXPECT_EQ(yf::parse_pack_manifest(header.first(31), manifest).error(), yf::PackError::not_pack());
  // The manifest must be as long as the header says; one missing byte is reported as a range error
  // before its contents matter.
  EXPECT_EQ(yf::parse_pack_manifest(header, std::span<const std::uint8_t>(manifest).first(manifest.size() - 1)).error(),
            yf::PackError::bad_manifest("manifest range"));
}

TEST(Pack, FrameDecodeFailures) {
  const std::vector<tk::PackFileInput> files = {{"a.bin", tk::text_like_bytes(3000, 5)}, {"b.bin", pack_text("bee")}};
  auto built = [&](auto change) {
    auto spec = tk::pack_spec(files, 1);
    change(spec);
    return open_ok(tk::write_pack(spec));
  };
  // The entry still needs only 3000 bytes and fits the recorded 3001, so the pack opens and the
  // difference shows up when the frame is decoded.
  const auto more_recorded = built([](auto& s) { s.frames[0].decoded_size = 3001; });
  const auto less_recorded = built([](auto& s) {
    s.frames[0].decoded_size = 2999;
    // With its real length of 3000 the entry would overrun the recorded 2999 bytes, and the pack
    // would be refused at opening instead.
    s.entries[0].length = 2000;
  });
  struct Case {
    const char* name;
    // Held by reference, so the frame cache examined below is the one that the reads filled.
    const yf::PackFile& pack;
    std::string text;
  };
  const Case cases[] = {
      {"frame shorter than recorded", more_recorded, "pack frame 0: decoded 3000 bytes, manifest says 3001"},
      {"frame longer than recorded", less_recorded, "pack frame 0: Destination buffer is too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading b.bin first puts frame 1 in the cache, which gives the failed read of frame 0
    // something that it must leave alone.
    ASSERT_TRUE(yf::read_pack_entry(c.pack, "b.bin").ok());
    auto r = yf::read_pack_entry(c.pack, "a.bin");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), c.text);
    EXPECT_EQ(r.error().kind, yf::PackError::Kind::Decode);
    // A failed decode leaves the cache as it was.
    EXPECT_EQ(yf::pack_cached_frames(c.pack), std::vector<std::uint32_t>{1});
  }

  // Garbage where a zstd frame should be.
  auto spec = tk::pack_spec(files, 1);
  auto file = tk::write_pack(spec);
  // Frame data starts right after the 32-byte header. The manifest hash does not cover it, so the
  // pack opens and the read fails.
  for (std::size_t i = 32; i < 40; ++i) file[i] = 0xee;
  const auto broken = open_ok(file);
  auto r = yf::read_pack_entry(broken, "a.bin");
  ASSERT_FALSE(r.ok());
  // Only the prefix is compared, because the rest of the message comes from the zstd library.
  // Calling rfind with position 0 tests for a leading match.
  EXPECT_EQ(r.error().display().rfind("pack frame 0: ", 0), 0u) << r.error().display();
}

TEST(Pack, DigestMismatchFailsEveryRead) {
  auto spec = tk::pack_spec(std::vector<tk::PackFileInput>{{"Bad.TXT", pack_text("content")}});
  // The digest is replaced before the pack is written, so the manifest is consistent and the
  // mismatch appears only once the entry is read.
  spec.entries[0].sha256 = std::array<std::uint8_t, 32>{};
  const auto pack = open_ok(tk::write_pack(spec));
  // The second read shows that a failed check is not remembered as a passed one, even if the frame
  // no longer needs decoding.
  for (int i = 0; i < 2; ++i) {
    auto r = yf::read_pack_entry(pack, "bad.txt");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "bad.txt: decoded bytes do not match the manifest sha256");
    EXPECT_FALSE(yf::pack_entry_verified(pack, 0));
  }
}

TEST(Pack, CachesTheTwoLatestFramesAndVerifiesOnce) {
  const auto files = sample_files();
  const auto pack = open_ok(tk::write_pack(tk::pack_spec(files, 2)));
  EXPECT_TRUE(yf::pack_cached_frames(pack).empty());
  EXPECT_FALSE(yf::pack_entry_verified(pack, 0));
  ASSERT_TRUE(yf::read_pack_entry(pack, "title.anm").ok());
  EXPECT_TRUE(yf::pack_entry_verified(pack, 0));
  // Entry 1 shares the decoded frame 0 with title.anm but has its own mark, which stays unset
  // until that entry is read.
  EXPECT_FALSE(yf::pack_entry_verified(pack, 1));
  ASSERT_TRUE(yf::read_pack_entry(pack, "stage1.std").ok());
  ASSERT_TRUE(yf::read_pack_entry(pack, "se_shot.wav").ok());
  // The most recently used frame comes first. Frame 0 was pushed out when frame 2 arrived.
  EXPECT_EQ(yf::pack_cached_frames(pack), (std::vector<std::uint32_t>{2, 1}));
  ASSERT_TRUE(yf::read_pack_entry(pack, "empty.txt").ok());
  // Reading an entry from a cached frame moves that frame to the front, even when the entry is
  // empty.
  EXPECT_EQ(yf::pack_cached_frames(pack), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(yf::read_pack_entry(pack, "title.anm").value(), files[0].content);
  // Frame 0 has to be decoded again and replaces frame 2, which was then the least recently used.
  EXPECT_EQ(yf::pack_cached_frames(pack), (std::vector<std::uint32_t>{0, 1}));
}

TEST(Pack, ConcurrentReadersSeeTheSameBytes) {
  const auto files = sample_files();
  // One file per frame gives five frames for a cache of two, so the threads keep evicting each
  // other's frames.
  const auto pack = open_ok(tk::write_pack(tk::pack_spec(files, 1)));
  std::vector<std::thread> threads;
  // Each thread counts in its own slot, so the counters need no lock; they are read after all
  // joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop goes on changing t while the threads
    // run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // The shifted start makes the threads ask for different files in the same round.
        const auto& f = files[static_cast<std::size_t>(round + t) % files.size()];
        auto r = yf::read_pack_entry(pack, f.name);
        if (!r.ok() || r.value() != f.content) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
