/*
 * Checks the pack builder by giving it small made-up inputs and comparing the results with exact
 * expected values. The image, coverage and font tests call the single stages directly with
 * hand-made data. The BuildPack tests write a patch chain into a temporary folder, run build_pack
 * on it and read back the files it wrote. The build_ helpers supply the shared inputs, and many
 * expected numbers follow from them: a changed text, slot or file there also changes counts,
 * percentages and character lists further down.
 */
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <yvex/sjis.hpp>
#include <yvex_render/gfx.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/font_writer.hpp>
#include <yvex_testkit/msg_writer.hpp>
#include <yvex_testkit/patch_writer.hpp>
#include <yvex_testkit/render.hpp>

#include "yvex_vantry/build.hpp"

namespace {
namespace fs = std::filesystem;
using namespace yvex_vantry;
using Bytes = std::vector<std::uint8_t>;

// Sets just is_picture, backed by the real decoder. system_glyph keeps its default, and the
// reports built with these probes count no character as covered by a system font.
BuildProbes build_probes() {
  BuildProbes p;
  p.is_picture = [](std::span<const std::uint8_t> b) { return yvex_render::decode_image(b).ok(); };
  return p;
}

// A 4 by 4 picture takes 4 * 4 * 4 = 64 bytes, four per pixel, all set to shade. Two shades give
// files with different bytes, which is how the tests tell which of two candidates was chosen.
Bytes build_png(std::uint8_t shade = 10) {
  const std::vector<std::uint8_t> px(4 * 4 * 4, shade);
  return yvex_testkit::encode_png(4, 4, px);
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the function returns. Binary mode keeps the image bytes untouched.
void build_write(const fs::path& p, const Bytes& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

// Keeps a copy of each step text, because a string_view may not outlive the call that passed it.
// Progress calls are dropped; the tests compare steps alone.
struct BuildReporter : yvex::StepReporter {
  std::vector<std::string> steps;
  void step(std::string_view text) override { steps.emplace_back(text); }
  void progress(std::uint64_t, std::uint64_t) override {}
};

// Each file written here stands for one rule about which names are accepted, what they are mapped
// to, or which of several candidates wins. The expected map and the notes below must be read
// together: a file in neither was passed over silently.
TEST(PackImages, NamesPlacesAndChoice) {
  yvex_testkit::TempDir dir("vantry-images");
  const auto base = dir.path() / "base", lang = dir.path() / "lang";
  const Bytes png = build_png(), other = build_png(200);
  const Bytes jpeg = yvex_testkit::encode_jpeg(4, 4, std::vector<std::uint8_t>(64, 90));
  // A valid PNG ends with a 12-byte IEND chunk, so dropping 20 bytes also cuts into the chunk
  // before it. The file keeps its PNG signature but must fail to decode.
  auto truncated = png;
  truncated.resize(truncated.size() - 20);
  // Both folders of the chain hold same.png. The later folder wins, so the bytes of other are
  // expected under images/same.png.
  build_write(base / "yvex/data/same.png", png);
  build_write(lang / "yvex/data/same.png", other);
  build_write(lang / "yvex/data/title/logo.png", png);
  // The version tag is removed from the name, so this file and the plain logo.png both map to
  // images/title/logo.png. The tagged one wins within the folder.
  build_write(lang / "yvex/data/title/logo.v1.png", other);
  // The name is cut at the first version tag and gets its last extension back: x.v1.v2.png becomes
  // x.png. The next line shows that the cut can fall in a folder name, where set.v1.a/x.png
  // becomes set.png, and a.v1.JPG keeps the case of its extension.
  build_write(lang / "yvex/data/x.v1.v2.png", png);
  build_write(lang / "yvex/data/set.v1.a/x.png", png);
  build_write(lang / "yvex/data/a.v1.JPG", jpeg);
  // The content decides whether a file is a picture, not the extension. JPEG data under a .png
  // name is accepted and keeps that name.
  build_write(lang / "yvex/data/really_jpeg.png", jpeg);
  // Images directly in yvex/ go to files/ and those under data/ go to images/. The extension is
  // matched without regard to case.
  build_write(lang / "yvex/LOGO.PNG", png);
  // The extensions .jpeg and .gif are not taken, even with valid PNG data inside, and leave no
  // note.
  build_write(lang / "yvex/data/title.jpeg", png);
  build_write(lang / "yvex/data/title.gif", png);
  // The folder name data is case-sensitive: Data/ counts as a different subfolder, and its image
  // is skipped with a note.
  build_write(lang / "yvex/Data/logo.png", png);
  build_write(lang / "yvex/data/menu/sub dir.png", png);
  build_write(lang / "yvex/data/\xc3\xa9.png", png);
  build_write(lang / "yvex/data/..\\..\\escape.png", png);
  build_write(lang / "yvex/data/cut.png", truncated);
  // Lies beside yvex/, not in it, so it is neither collected nor noted.
  build_write(lang / "pics/outside.png", png);
  // Neither this linked file nor the linked folder below appears in the result or the notes. The
  // folder link points outside the chain, so following it would have pulled in far.png.
  fs::create_symlink(lang / "yvex/LOGO.PNG", lang / "yvex/linked.png");
  fs::create_directories(dir.path() / "elsewhere");
  build_write(dir.path() / "elsewhere/far.png", png);
  fs::create_directory_symlink(dir.path() / "elsewhere", lang / "yvex/data/linkdir");
  ImportNotes notes;
  // The last folder does not exist. It must count as a patch without images, not as an error.
  const std::vector<fs::path> chain{base, lang, dir.path() / "no-game-folder"};
  const auto images = collect_pack_images(chain, notes, build_probes());
  std::map<std::string, Bytes> got;
  // Keyed by path, so the comparison does not depend on the order in which the images are
  // returned.
  for (const auto& i : images) got[i.path] = i.bytes;
  EXPECT_EQ(got, (std::map<std::string, Bytes>{{"files/LOGO.PNG", png},
                                               {"images/a.JPG", jpeg},
                                               {"images/really_jpeg.png", jpeg},
                                               {"images/same.png", other},
                                               {"images/set.png", png},
                                               {"images/title/logo.png", other},
                                               {"images/x.png", png}}));
  // Notes quote the name with "/" for "\"; the folder with the greatest name is walked first.
  EXPECT_EQ(notes["image"], (std::vector<std::string>{
                                "data/../../escape.png: odd name, skipped",
                                "data/cut.png: not a decodable image, skipped",
                                "data/\xc3\xa9.png: odd name, skipped",
                                "data/menu/sub dir.png: odd name, skipped",
                                "Data/logo.png: outside data/, skipped",
                            }));
  EXPECT_TRUE(collect_pack_images({}, notes, build_probes()).empty());
}

TEST(PackImages, SizeLimitAndDotComponents) {
  yvex_testkit::TempDir dir("vantry-images-size");
  // "\" is an ordinary character of a Linux name: mapped to "/" it must not lead outside.
  build_write(dir.path() / "p/yvex/data/..\\x.png", build_png());
  // Starts as a valid PNG and is padded with zeros to one byte over the limit, so its size is the
  // reason for the refusal. The note for it reads the same as for a file that does not decode.
  Bytes big = build_png();
  big.resize(kPackImageLimit + 1, 0);
  build_write(dir.path() / "p/yvex/data/big.png", big);
  ImportNotes notes;
  std::size_t decoded = 0;
  BuildProbes probes;
  // Accepts anything and counts its calls. A count of 0 shows that the name and the size are both
  // checked before a file reaches the decoder.
  probes.is_picture = [&](std::span<const std::uint8_t>) {
    ++decoded;
    return true;
  };
  const std::vector<fs::path> chain{dir.path() / "p"};
  EXPECT_TRUE(collect_pack_images(chain, notes, probes).empty());
  EXPECT_EQ(decoded, 0u);
  EXPECT_EQ(notes["image"], (std::vector<std::string>{"data/../x.png: odd name, skipped",
                                                      "data/big.png: not a decodable image, skipped"}));
}

// The smallest set of original texts that still gives slots in several groups: two msg lines, one
// ending line, one music title and one music comment. The other msg and ending files stay empty
// and add no slots.
VanillaTexts build_vanilla() {
  VanillaTexts v;
  v.msg_files.resize(33);
  v.ending_files.resize(14);
  yvex_formats::MsgFile msg;
  // The two text instructions differ in their third byte, 0 and 1, which gives the slots
  // msg1a.dat/0/0 and msg1a.dat/0/1. Both carry 10, the number that the key 10_0 in build_chain
  // starts with.
  msg.data = yvex_testkit::msg_body({yvex_testkit::msg_insn(10, 3, {0, 0, 0, 0, 'a', 0}),
                                     yvex_testkit::msg_insn(10, 3, {0, 0, 1, 0, 'b', 0}),
                                     yvex_testkit::msg_insn(11, 8)});
  msg.data.insert(msg.data.end(), {0, 0, 0, 0});
  // Two entries with the same value refer to one script, which the slot count must include once.
  msg.entries = {0, 0};
  v.msg_files[0] = msg;
  const std::string end = "@c\r\nA\r\n";
  v.ending_files[0] = Bytes(end.begin(), end.end());
  yvex_formats::MusicCommentBlock track;
  track.title = yvex::sjis_encode("t");
  track.lines = {yvex::sjis_encode("c")};
  v.music_comments = {track};
  return v;
}

TEST(SlotCoverage, GroupsAndPercentages) {
  const auto keys = vanilla_slot_keys(build_vanilla());
  // Entry 1 shares entry 0's script and adds no slot.
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const auto& k) { return k.starts_with("msg/"); }), 2);
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const auto& k) { return k.starts_with("spell/"); }), 888);
  // The terms follow the rows of the table below: builtin, end, msg, music, musiccmt, spell,
  // together 1024. build_vanilla supplies neither builtin nor spell texts, so those two counts do
  // not depend on it.
  EXPECT_EQ(keys.size(), 131u + 1 + 2 + 1 + 1 + 888);
  // The key 0/0 appears in two files and counts once, and 1/0 is not among the slots and is
  // ignored. That leaves 1 of 2 msg slots, and 1 / 1024 rounds to 0.1%.
  ConvertedTexts texts{{"msg.json", {{"msg/msg1a.dat/0/0", "x"}, {"msg/msg1a.dat/1/0", "not a slot"}}},
                       {"end.json", {{"msg/msg1a.dat/0/0", "twice"}}}};
  const auto c = slot_coverage(keys, texts);
  EXPECT_EQ(c.coverage_text,
            "  builtin       0 / 131     0.0%\n"
            "  end           0 / 1       0.0%\n"
            "  msg           1 / 2      50.0%\n"
            "  music         0 / 1       0.0%\n"
            "  musiccmt      0 / 1       0.0%\n"
            "  spell         0 / 888     0.0%\n"
            "  all           1 / 1024    0.1%\n");
  // Without keys there are no group rows, and the total prints 0.0% although it would otherwise
  // divide by zero.
  EXPECT_EQ(slot_coverage({}, texts).coverage_text, "  all           0 / 0       0.0%\n");
}

TEST(FontReport, ScriptsAndSections) {
  // The space, the tab, the ideographic space U+3000 and the control character U+0001 are dropped.
  // What remains comes back in code point order, so U+0628 precedes U+3001 although it follows it
  // in the text.
  const ConvertedTexts texts{{"a", {{"k", "Ab \t\xe3\x80\x80\xe3\x80\x81\xd8\xa8\x01\xc3\xa9"}}}};
  const auto chars = text_characters(texts);
  EXPECT_EQ(chars, (std::vector<char32_t>{U'A', U'b', 0xe9, 0x628, 0x3001}));
  FontLicences licences;
  FontLicenceInfo open;
  open.source = "r/lang_de";
  open.file = "fonts/Noto Sans JP.otf";
  open.copyright = "(c) N";
  open.licence = "OFL";
  open.open_licence = true;
  FontLicenceInfo closed = open;
  closed.file = "Closed.ttf";
  closed.copyright = "";
  closed.licence = "";
  closed.open_licence = false;
  // The order matters: the chain below refers to fonts by index in this list, so chain {1} means
  // open, and closed is declared but unused.
  licences.fonts = {closed, open};
  licences.warnings = {"bad.ttf: not a parsable font"};
  FontChain chain;
  chain.chain = {1};
  chain.notes = {"adds 2 glyphs"};
  // The second value is the position in the chain of the font that has the glyph, and nullopt
  // means no pack font has it. U+3001 is then found by the system_glyph probe, which puts it in
  // the middle column and keeps it out of the "no font" list.
  chain.coverage = {{U'A', 0}, {U'b', 0}, {0xe9, std::nullopt}, {0x628, std::nullopt}, {0x3001, std::nullopt}};
  FontDeclarations declared;
  // Covers four kinds of row: parsed but not in the chain, used in the chain, downloaded but not
  // parsable (so no licence columns), and skipped without a local path.
  declared.fonts = {{"r/lang_de", "Closed.ttf", "downloaded", "/x"},
                    {"r/lang_de", "fonts/Noto Sans JP.otf", "downloaded", "/y"},
                    {"r/base", "bad.ttf", "downloaded", "/z"},
                    {"r/base", "far.ttf", "for another game, skipped", std::nullopt}};
  // The quotes and the combining accent U+0301 must come out escaped in the report, so that the
  // face name stays readable on one line.
  declared.face = DeclaredFace{"r/lang_de", "Face \"Q\"\xcc\x81"};
  BuildProbes probes;
  probes.system_glyph = [](char32_t c) { return c == 0x3001; };
  EXPECT_EQ(font_report_text(declared, licences, chain, chars, probes),
            "yvex face: \"Face \\\"Q\\\"\\u{301}\" (yvex.js of r/lang_de)\n"
            "declared fonts: 4\n"
            "  r/lang_de Closed.ttf : downloaded |  | no licence field | no open licence named in the font\n"
            "  r/lang_de fonts/Noto Sans JP.otf : downloaded | chain #0: adds 2 glyphs | (c) N | OFL\n"
            "  r/base bad.ttf : downloaded\n"
            "  r/base far.ttf : for another game, skipped\n"
            "  bad.ttf: not a parsable font\n"
            "scripts (characters: pack fonts / system font only / no font):\n"
            "  Arabic        0 /    0 /    1  (right-to-left: not laid out, out of scope)\n"
            "  Common        0 /    1 /    0\n"
            "  Latin         2 /    0 /    1  (lacks a font)\n"
            "  no font: \xc3\xa9\xd8\xa8\n");
  EXPECT_EQ(fonts_section(licences, chain),
            "## Fonts\n\n"
            "The pack's fonts are the translation's own, as declared by the patch (`patch.js` `fonts`, `yvex.js` `font`);\n"
            "they were downloaded by you from the patch server and are not distributed by the yvex port.\n\n"
            "- 0 — fonts/Noto Sans JP.otf (`r/lang_de`): (c) N; OFL.\n"
            "\nAlso declared by the patch and downloaded into your cache, not used by this pack (no glyph the chain lacks):\n\n"
            "- Closed.ttf (`r/lang_de`): no copyright field; no licence field. No open licence named in the font "
            "(MyriadPro-Cond, for one, is a commercial Adobe font): personal use from your own download, never "
            "bundled into a public build.\n");
  // The chain position comes first, the folder part is dropped and spaces become underscores.
  EXPECT_EQ(font_file_name(1, open), "fonts/1-Noto_Sans_JP.otf");
  // No fonts gives an empty string, so pack.toml gets no [fonts] table at all.
  EXPECT_EQ(fonts_table({}, {}), "");
  // The two lists run in parallel. The first name becomes text, the rest become fallback, and
  // fonts whose open_licence is false are listed again under personal.
  EXPECT_EQ(fonts_table({"fonts/0-a.ttf", "fonts/1-b.ttf"}, {&open, &closed}),
            "\n[fonts]\ntext = \"fonts/0-a.ttf\"\nfallback = [\"fonts/1-b.ttf\"]\n"
            "# No open licence named in the font: personal use only, never in a public build.\n"
            "personal = [\"fonts/1-b.ttf\"]\n");
  const FontChain empty;
  EXPECT_NE(fonts_section({}, empty).find("- none: the system font is used.\n"), std::string::npos);
}

ImporterSettings build_settings() {
  ImporterSettings s;
  s.server_base = "https://server.test/";
  s.project_url = "https://project.test/";
  s.wiki_url = "https://wiki.test/game";
  s.licence_url = "https://licence.test/";
  s.author_credit = "Author";
  return s;
}

// The base patch comes first and the language patch last, the order in which later patches
// override earlier ones. The tests rely on index 1 being the language patch.
std::vector<yvex_testkit::PatchFolderSpec> build_chain() {
  yvex_testkit::PatchFolderBuilder base{{"base_patch", {}, true}};
  base.add("stringdefs.js", "{}");
  yvex_testkit::PatchFolderBuilder lang{{"lang_de", {}, true}};
  // Three translated lines meet a script with two slots, so the last two are joined into "Welt
  // da". This is the source of the "joined" note in the import report.
  lang.add("yvex/msg1a.dat.jdiff", yvex_testkit::dialogue_jdiff({{"0", {{"10_0", {"Hallo", "Welt", "da"}}}}}));
  lang.add("yvex/end00a.end.jdiff", yvex_testkit::ending_jdiff({{"1", {"Ende \"1\""}}}));
  lang.add("yvex/data/logo.png", build_png());
  // Must stay the last file added: the local copy test removes it with pop_back. The revision abc
  // written here is not the one reported; that is computed from files.js.
  lang.add("SOURCE.txt", "url https://server.test/lang_de/\nretrieved 2024-01-02 03:04 UTC\nrevision abc\n");
  return {base.spec, lang.spec};
}

TEST(BuildPack, GoldenFilesOfASmallChain) {
  yvex_testkit::TempDir dir("vantry-build-golden");
  const auto chain = yvex_testkit::write_patch_chain(dir.path() / "vantry", build_chain());
  BuildReporter report;
  // The build date is passed in rather than read from the clock, which keeps the expected
  // ATTRIBUTION.md stable.
  BuildOptions options{build_probes(), build_settings(), "2025-06-07"};
  const auto out_dir = dir.path() / "packs" / ".lang_de.new";
  auto built = build_pack("lang_de", "Deutsch", chain, {}, build_vanilla(), out_dir, report, options);
  ASSERT_TRUE(built) << built.error().chain();
  // Computed from the files.js on disk because its content depends on the other files of the
  // patch. A fixed value would break whenever build_chain changes.
  const auto revision = patch_revision(yvex_testkit::read_bytes(chain[1] / "files.js"));
  EXPECT_EQ(report.steps,
            (std::vector<std::string>{"source https://server.test/lang_de/ (retrieved 2024-01-02 03:04 UTC, revision " +
                                          revision + "); " + kLicenceName + ", https://licence.test/",
                                      "on top of base_patch"}));
  // Two msg slots and one ending slot. The same 3 of 1024 gives the coverage of 0.3 in pack.toml.
  EXPECT_EQ(built->texts, 3u);
  EXPECT_EQ(built->images, 1u);
  EXPECT_EQ(built->fonts, 0u);
  EXPECT_EQ(yvex_testkit::read_text(out_dir / "text/msg.json"),
            "{\n  \"msg/msg1a.dat/0/0\": \"Hallo\",\n  \"msg/msg1a.dat/0/1\": \"Welt da\"\n}\n");
  EXPECT_EQ(yvex_testkit::read_text(out_dir / "text/end.json"), "{\n  \"end/end00a.end/1\": \"Ende \\\"1\\\"\"\n}\n");
  // A table without any translation is still written, as an empty object.
  EXPECT_EQ(yvex_testkit::read_text(out_dir / "text/spell.json"), "{}\n");
  EXPECT_EQ(yvex_testkit::read_bytes(out_dir / "images/logo.png"), build_png());
  EXPECT_EQ(yvex_testkit::read_text(out_dir / "pack.toml"),
            "# Presentation pack, built by yvex vantry-import for personal use. See ATTRIBUTION.md.\n"
            "id = \"lang_de\"\n"
            "class = \"presentation\"\n"
            "language = \"de\"\n"
            "title = \"Deutsch\"\n"
            "source = \"orvane lang_de retrieved 2024-01-02 03:04 UTC " + revision + "\"\n"
            "revision = \"" + revision + "\"\n"
            "coverage = 0.3\n"
            "\n[targets]\n"
            "dialogue = \"squeeze\"\nspell = \"squeeze\"\nending = \"squeeze\"\nmusic_room = \"squeeze\"\n"
            "menu_list = \"squeeze\"\nmenu_desc = \"shrink\"\n");
  EXPECT_EQ(yvex_testkit::read_text(out_dir / "ATTRIBUTION.md"),
            "# Attribution\n\n"
            "The texts and edited images in this pack are translations by **Orlaan Patch Center**\n"
            "(<https://project.test/>) and its contributors. The contributors of each text are listed in the history of\n"
            "its wiki page under <https://wiki.test/game> and of the wiki's shared string definition pages.\n\n"
            "- Patch: `lang_de`, https://server.test/lang_de/\n"
            "- Source date: retrieved 2024-01-02 03:04 UTC\n"
            "- Source revision: `" + revision + "` (SHA-256 prefix of the patch's `files.js`, vantry's per-file CRC32 list)\n"
            "- Pack built: 2025-06-07, by the yvex port's vantry importer, for personal use\n"
            "- Licence: " + std::string(kLicenceName) + ", <https://licence.test/>\n\n"
            "Changes made: converted from vantry patch files into flat JSON tables keyed by the port's text keys; vantry\n"
            "layout markup flattened; lines refitted to the original line slots (extra lines joined into the last slot,\n"
            "missing lines blanked); `%%` unescaped outside printf formats; printf formats whose conversions differ from\n"
            "the original left out (the original is shown there). Untranslated slots show the original Japanese text.\n"
            "This adaptation is under the same licence. The underlying game text and images are by Calderwick\n"
            "(Author); this is a fan translation.\n\n"
            "## Fonts\n\n"
            "The pack's fonts are the translation's own, as declared by the patch (`patch.js` `fonts`, `yvex.js` `font`);\n"
            "they were downloaded by you from the patch server and are not distributed by the yvex port.\n\n"
            "- none: the system font is used.\n");
  const auto readme = yvex_testkit::read_text(out_dir / "README.import.txt");
  // The 12 characters are the distinct ones of "Hallo", "Welt da" and "Ende "1"", spaces left out.
  // No fonts are declared, so they all land in the last column.
  EXPECT_EQ(readme,
            "coverage of the vanilla slots:\n"
            "  builtin       0 / 131     0.0%\n"
            "  end           1 / 1     100.0%\n"
            "  msg           2 / 2     100.0%\n"
            "  music         0 / 1       0.0%\n"
            "  musiccmt      0 / 1       0.0%\n"
            "  spell         0 / 888     0.0%\n"
            "  all           3 / 1024    0.3%\n"
            "\n"
            "yvex face: none declared (yvex.js)\n"
            "declared fonts: 0\n"
            "scripts (characters: pack fonts / system font only / no font):\n"
            "  Latin         0 /    0 /   12  (lacks a font)\n"
            "  no font: \"1EHWadelnot\n"
            "\n" + coverage_report(built->notes));
  EXPECT_NE(readme.find("joined: 1\n  msg1a/0/10_0: 3 lines into 2 slots\n"), std::string::npos);

  // A second build into the now full folder is refused and leaves it as it is.
  auto again = build_pack("lang_de", "Deutsch", chain, {}, build_vanilla(), out_dir, report, options);
  ASSERT_FALSE(again);
  // The message shows that refusing a filled folder is the default.
  EXPECT_EQ(again.error().chain(), out_dir.string() + ": not empty (--force replaces an existing pack)");
  EXPECT_EQ(yvex_testkit::read_text(out_dir / "text/spell.json"), "{}\n");
}

TEST(BuildPack, TitleAndSourceEscapedLocalCopyDates) {
  yvex_testkit::TempDir dir("vantry-build-local");
  auto specs = build_chain();
  specs[1].files.pop_back();  // no SOURCE.txt: a local copy
  // Without files.js there is nothing to compute a revision from, and the pack reports "unknown".
  specs[1].files_js = false;
  const auto chain = yvex_testkit::write_patch_chain(dir.path() / "vantry", {specs[1]});
  // 2023-11-05 23:30 UTC for every file, seen from a zone where it is already the 6th.
  const std::time_t when = 1699227000;
  for (const auto& e : fs::recursive_directory_iterator(chain[0])) {
    const struct utimbuf times{when, when};
    ::utime(e.path().c_str(), &times);
  }
  // TZ is a setting of the whole process, so its old value is kept for restoring. The copy into a
  // string is needed because setenv may invalidate the pointer from getenv; afterwards old_tz
  // serves just to tell set from unset.
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "Pacific/Kiritimati", 1);
  ::tzset();
  BuildReporter report;
  BuildOptions options{build_probes(), build_settings(), "2025-06-07"};
  // Quotes, the backslash and the line feed are each replaced by a space, which gives the run of
  // four spaces between q and b. The carriage return and U+0001 survive, so they must be written
  // as TOML escapes for the parse below to succeed.
  const std::string title = "A \"q\" \\ b\nc\rd\x01";
  const auto out_dir = dir.path() / "out";
  fs::create_directories(out_dir);  // an empty folder is accepted
  auto built = build_pack("de", title, chain, {}, build_vanilla(), out_dir, report, options);
  // Restored before the first assertion: a failing ASSERT returns from the test at once and would
  // leave the changed zone to later tests.
  if (old_tz) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  ASSERT_TRUE(built) << built.error().chain();
  // A chain of one patch has no "on top of" step.
  EXPECT_EQ(report.steps.size(), 1u);
  const auto toml_text = yvex_testkit::read_text(out_dir / "pack.toml");
  toml::table doc;
  ASSERT_NO_THROW(doc = toml::parse(toml_text)) << toml_text;
  // The short id "de" given to build_pack becomes "lang_de" here, while the language and the
  // source line keep "de".
  EXPECT_EQ(doc["id"].value_or(std::string()), "lang_de");
  EXPECT_EQ(doc["language"].value_or(std::string()), "de");
  EXPECT_EQ(doc["title"].value_or(std::string()), "A  q    b c\rd\x01");
  EXPECT_EQ(doc["revision"].value_or(std::string()), "unknown");
  // With no SOURCE.txt, the date comes from the file times, and it must be the UTC day. In the
  // zone set above, 14 hours ahead of UTC, the local date would be 2023-11-06.
  EXPECT_EQ(doc["source"].value_or(std::string()), "orvane de files dated up to 2023-11-05 unknown");
  EXPECT_FALSE(doc.contains("fonts"));
  const auto attribution = yvex_testkit::read_text(out_dir / "ATTRIBUTION.md");
  EXPECT_NE(attribution.find("- Patch: `de`, https://server.test/de/ (local vantry copy " + chain[0].string() + ")\n"),
            std::string::npos);
}

TEST(BuildPack, InputErrorsLeaveNoFolder) {
  yvex_testkit::TempDir dir("vantry-build-errors");
  BuildReporter report;
  BuildOptions options{build_probes(), build_settings(), "2025-06-07"};
  auto none = build_pack("lang_de", "t", {}, {}, build_vanilla(), dir.path() / "a", report, options);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().chain(), "no text layer");
  auto specs = build_chain();
  yvex_testkit::PatchFolderBuilder broken{specs[1]};
  // JSON that breaks off after the colon, so parsing must fail, and the error has to name the
  // file.
  broken.add("yvex/spells.js", "{\"1\": ");
  const auto chain = yvex_testkit::write_patch_chain(dir.path() / "vantry", {specs[0], broken.spec});
  auto bad = build_pack("lang_de", "t", chain, {}, build_vanilla(), dir.path() / "b", report, options);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().chain().find("spells.js: "), std::string::npos) << bad.error().chain();
  // The folder is missing after the failure, so a parse error leaves no half-written pack that
  // would block the next attempt as "not empty".
  EXPECT_FALSE(fs::exists(dir.path() / "b"));
  // The reporter is shared by both calls, so this counts steps from either. It shows that the
  // source is reported before the texts are parsed.
  EXPECT_TRUE(report.steps.size() >= 2);
}

TEST(BuildPack, FontChainFiles) {
  yvex_testkit::TempDir dir("vantry-build-fonts");
  const auto chain = yvex_testkit::write_patch_chain(dir.path() / "vantry", build_chain());
  // The letter z occurs in none of the translated texts, so this font adds no needed glyph. It can
  // enter the chain just by being the declared face.
  auto face_spec = yvex_testkit::box_font(U"z");
  face_spec.names = {yvex_testkit::windows_name(1, "Face Font")};
  // Holds exactly the 12 characters that the small chain uses. Name 1 is the font family and name
  // 13 the licence description in the OpenType name table.
  auto text_spec = yvex_testkit::box_font(U"HaloWetdEn\"1");
  text_spec.names = {yvex_testkit::windows_name(1, "Text"), yvex_testkit::windows_name(13, "Apache License 2.0")};
  build_write(dir.path() / "f/face.ttf", yvex_testkit::write_font(face_spec));
  build_write(dir.path() / "f/text.ttf", yvex_testkit::write_font(text_spec));
  FontDeclarations fonts;
  fonts.fonts = {{"r/lang_de", "fonts/text font.ttf", "downloaded", dir.path() / "f/text.ttf"},
                 {"r/lang_de", "face.ttf", "downloaded", dir.path() / "f/face.ttf"}};
  // Must match the family name "Face Font": letter case and the hyphen make no difference.
  fonts.face = DeclaredFace{"r/lang_de", "face-font"};
  BuildReporter report;
  BuildOptions options{build_probes(), build_settings(), "2025-06-07"};
  const auto out_dir = dir.path() / "out";
  auto built = build_pack("lang_de", "t", chain, fonts, build_vanilla(), out_dir, report, options);
  ASSERT_TRUE(built) << built.error().chain();
  EXPECT_EQ(built->fonts, 2u);
  // The declared face gets position 0 although it is listed second, and its bytes are copied
  // unchanged.
  EXPECT_EQ(yvex_testkit::read_bytes(out_dir / "fonts/0-face.ttf"), yvex_testkit::write_font(face_spec));
  EXPECT_TRUE(fs::exists(out_dir / "fonts/1-text_font.ttf"));
  const auto toml_text = yvex_testkit::read_text(out_dir / "pack.toml");
  // Names just the face font under personal, because the licence text of the other font is
  // recognised as open.
  EXPECT_TRUE(toml_text.ends_with("\n[fonts]\ntext = \"fonts/0-face.ttf\"\nfallback = [\"fonts/1-text_font.ttf\"]\n"
                                  "# No open licence named in the font: personal use only, never in a public build.\n"
                                  "personal = [\"fonts/0-face.ttf\"]\n"))
      << toml_text;
  EXPECT_NE(built->font_report.find("chain #0: yvex.js face, 0 glyphs"), std::string::npos) << built->font_report;
  EXPECT_NE(built->font_report.find("  Latin        12 /    0 /    0\n"), std::string::npos) << built->font_report;
}

}  // namespace
