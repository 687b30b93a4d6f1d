// The pack builder over a full chain (33 dialogue diffs, 14 endings, 222 cards, 20 pictures,
// 2 fonts), and text-table writing against the JSON library's own writer.
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "bench_program.hpp"
#include "ratio_reporter.hpp"
#include "yvex/sjis.hpp"
#include "yvex_testkit/font_writer.hpp"
#include "yvex_testkit/msg_writer.hpp"
#include "yvex_testkit/patch_writer.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_render/gfx.hpp"
#include "yvex_vantry/build.hpp"

namespace {
namespace fs = std::filesystem;
namespace tk = yvex_testkit;

// The process id keeps two runs at once out of each other's files. Every call gives the same path,
// so the fixture, the builds and the final removal agree on it.
fs::path vantry_bench_folder() { return fs::temp_directory_path() / fmt::format("yvex-vantry-bench-{}", ::getpid()); }

struct Fixture {
  yvex_vantry::VanillaTexts vanilla;
  std::vector<fs::path> chain;
  yvex_vantry::FontDeclarations fonts;
};

struct QuietReporter : yvex::StepReporter {
  void step(std::string_view) override {}
  void progress(std::uint64_t, std::uint64_t) override {}
};

// Made on the first call and kept until exit. BM_BuildPack calls it ahead of its timed loop, so
// making the inputs is never measured.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    out.vanilla.msg_files.resize(33);
    out.vanilla.ending_files.resize(14);
    tk::PatchFolderBuilder lang{{"lang_de", {}, true}};
    for (std::size_t row = 0; row < 33; ++row) {
      // 40 entries of 10 boxes of 2 lines each; every jdiff entry names one.
      std::vector<std::vector<std::uint8_t>> insns;
      for (std::uint16_t box = 0; box < 10; ++box) {
        // Both instructions of a pair carry the box's number. They differ in the third argument
        // byte, 0 then 1, and in their letter.
        insns.push_back(tk::msg_insn(box, 3, {0, 0, 0, 0, 'a', 0}));
        insns.push_back(tk::msg_insn(box, 3, {0, 0, 1, 0, 'b', 0}));
      }
      const auto body = tk::msg_body(insns);
      yvex_formats::MsgFile msg;
      std::vector<tk::JdiffEntry> entries;
      for (std::uint32_t e = 0; e < 40; ++e) {
        // The offset is taken before the body is appended, so entry e starts at e * (body.size() +
        // 4), the 4 being the zero bytes that close each entry.
        msg.entries.push_back(static_cast<std::uint32_t>(msg.data.size()));
        msg.data.insert(msg.data.end(), body.begin(), body.end());
        msg.data.insert(msg.data.end(), {0, 0, 0, 0});
        tk::JdiffEntry entry{std::to_string(e), {}};
        for (int box = 0; box < 10; ++box) {
          // Keys run from "0_0" to "9_0". The second line is no format string, so both percent
          // signs stay in the text.
          entry.boxes.push_back({fmt::format("{}_0", box), {"<r$Übersetzte$x> Zeile eins", "Zeile zwei 100%%"}});
        }
        entries.push_back(std::move(entry));
      }
      out.vanilla.msg_files[row] = std::move(msg);
      // The same row picks the vanilla file and the name of its diff, so the two must stay in
      // step.
      lang.add(fmt::format("yvex/{}.dat.jdiff", yvex_out::MSG_STEMS[row]), tk::dialogue_jdiff(entries));
    }
    for (std::size_t row = 0; row < 14; ++row) {
      std::string script;
      std::vector<tk::JdiffBlock> blocks;
      for (int b = 0; b < 100; ++b) {
        script += "@wait\r\nline one\r\nline two\r\n";
        // Each pass adds three script lines, so the keys go up by three: 1, 4, 7 and so on to 298.
        blocks.push_back({std::to_string(3 * b + 1), {"Ende eins", "Ende zwei"}});
      }
      out.vanilla.ending_files[row] = std::vector<std::uint8_t>(script.begin(), script.end());
      lang.add(fmt::format("yvex/{}.jdiff", yvex_out::ENDING_FILES[row]), tk::ending_jdiff(blocks));
    }
    std::vector<std::pair<std::string, std::string>> spells;
    std::vector<tk::SpellCommentSpec> comments;
    for (int c = 0; c < 222; ++c) {
      spells.emplace_back(std::to_string(c), fmt::format("Karte {}", c));
      comments.push_back({std::to_string(c), "Besitzer", {"Kommentar eins", "Kommentar zwei"}});
    }
    lang.add("yvex/spells.js", tk::string_table_js(spells));
    lang.add("yvex/spellcomments.js", tk::spellcomments_js(comments));
    for (int i = 0; i < 20; ++i) {
      // One value fills all four bytes of every pixel. The highest, 19 * 10 = 190, still fits in a
      // byte.
      std::vector<std::uint8_t> px(256 * 256 * 4, static_cast<std::uint8_t>(i * 10));
      lang.add(fmt::format("yvex/data/pic{:02}.png", i), tk::encode_png(256, 256, px));
    }
    // This has to follow the last lang.add, since the spec is handed over here. It also comes
    // before the fonts because std::ofstream creates no directories.
    out.chain = tk::write_patch_chain(vantry_bench_folder() / "vantry", {lang.spec});
    for (int i = 0; i < 2; ++i) {
      auto spec = tk::box_font(i == 0 ? U"ZeilnsÜbrtdEKaBoum" : U"0123456789%<>$x");
      // In a font's name table, 1 is the family name and 13 the license description. The families
      // differ, "Bench 0" and "Bench 1".
      spec.names = {tk::windows_name(1, fmt::format("Bench {}", i)), tk::windows_name(13, "Apache License")};
      const auto path = vantry_bench_folder() / fmt::format("font{}.ttf", i);
      const auto bytes = tk::write_font(spec);
      // The temporary stream closes at the end of this statement, so the file is complete before
      // its path is declared.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
      out.fonts.fonts.push_back({"r/lang_de", path.filename().string(), "downloaded", path});
    }
    return out;
  }();
  return f;
}

yvex_vantry::BuildOptions vantry_bench_options() {
  yvex_vantry::BuildOptions o;
  o.probes.is_picture = [](std::span<const std::uint8_t> b) { return yvex_render::decode_image(b).ok(); };
  // A fixed date keeps the build's input the same from day to day.
  o.build_date = "2025-01-01";
  return o;
}

void BM_BuildPack(benchmark::State& state) {
  const auto& f = fixture();
  const auto options = vantry_bench_options();
  QuietReporter report;
  const auto out = vantry_bench_folder() / "packs" / ".lang_de.new";
  std::error_code ec;
  fs::remove_all(out, ec);
  auto first = yvex_vantry::build_pack("lang_de", "Deutsch", f.chain, f.fonts, f.vanilla, out, report, options);
  // An untimed build proves the result first. Pictures and fonts must match exactly, while texts
  // have a lower bound: 33 files of 40 entries with 10 boxes give 13,200.
  if (!first || first->images != 20 || first->fonts != 2 || first->texts < 33 * 400) {
    state.SkipWithError("the build failed or lost texts, pictures or fonts");
    return;
  }
  for (auto _ : state) {
    // Removing the previous pack is left out of the time, and each build starts without an output
    // folder.
    state.PauseTiming();
    fs::remove_all(out, ec);
    state.ResumeTiming();
    auto built = yvex_vantry::build_pack("lang_de", "Deutsch", f.chain, f.fonts, f.vanilla, out, report, options);
    if (!built) {
      state.SkipWithError("a build failed");
      return;
    }
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB, so 204800 becomes 200 MiB. It is the peak of the whole
  // process, fixture included, not of one build.
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

yvex_vantry::TextTable vantry_bench_table() {
  yvex_vantry::TextTable t;
  // i % 8 and i / 8 together identify i, so all 50,000 keys are distinct. For i = 13 the key is
  // msg/msg5a.dat/1/3. The quotes and the tab in each value make the writers escape.
  for (int i = 0; i < 50000; ++i) t[fmt::format("msg/msg{}a.dat/{}/{}", i % 8, i / 8, i % 5)] = fmt::format("Zeile \"{}\" über\t{}", i, i * 7);
  return t;
}

void BM_WriteTextTable(benchmark::State& state) {
  const auto table = vantry_bench_table();
  // Equal output, apart from the newline added here, is what makes the two timings comparable.
  if (yvex_vantry::write_text_table(table) != yvex_vantry::Json(table).dump(2) + "\n") {
    state.SkipWithError("the table differs from the JSON library's");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = yvex_vantry::write_text_table(table);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_JsonDumpTable(benchmark::State& state) {
  // The document is built once outside the loop, so only dump is timed and not the conversion from
  // the table.
  const yvex_vantry::Json doc(vantry_bench_table());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = doc.dump(2);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_BuildPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTextTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDumpTable)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  const int code = run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_BuildPack", 2e6, "build_pack of a full chain");
    // The names must match the registered benchmarks, as the results are looked up by these
    // strings.
    r.print_time_ratio("BM_WriteTextTable", "BM_JsonDumpTable", 1.0, "text table against the JSON writer");
  });
  std::error_code ec;
  // Runs after all benchmarks, since the fixture's paths point into this folder. With the error
  // code a failed removal neither throws nor changes the exit status.
  fs::remove_all(vantry_bench_folder(), ec);
  return code;
}

YVEX_BENCH_MAIN(program_main);
