/*
 * Assembles the synthetic data files for setting up one stage with a list of shot types. Many of
 * the names come from the core's own naming functions, so they follow its rules, while the
 * contents come from small generators. A variant drops one named file from the finished set, which
 * lets a test run setup without it.
 */
#include "yvex_testkit/stage_kit.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include <yvex_core/effect.hpp>
#include <yvex_core/enemy.hpp>
#include <yvex_core/msg.hpp>
#include <yvex_core/stage.hpp>
#include <yvex_formats/msg.hpp>

#include "yvex_testkit/enemy_kit.hpp"
#include "yvex_testkit/msg_writer.hpp"
#include "yvex_testkit/playfield.hpp"
#include "yvex_testkit/std_writer.hpp"

namespace yvex_testkit {

namespace {

// Indexed by the wrapped stage number: index 3 is "4a" and index 5 is "5", so the text file for
// stage 3 is "stg4atxt.anm".
constexpr const char* kStageDigits[9] = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8"};

Bytes sprites(const std::string& name) {
  return sprite_script_file("data/" + name + ".png", std::vector<SpriteScriptShape>(40, SpriteScriptShape{}), 16);
}

// Only value1 depends on the caller; the other header values are the same for each shot file.
Bytes shot_file(float bombs_per_life) {
  yvex_formats::ShotTable t;
  t.levels.push_back(yvex_formats::ShotLevel{{}, 999});
  t.header.value1 = bombs_per_life;
  t.header.value2 = 18;
  t.header.value3 = 1.65f;
  t.header.value4 = 2.8f;
  t.header.value5 = 10.0f;
  t.header.value6 = 24.0f;
  t.header.value7 = 128.0f;
  t.header.value9 = 4.0f;
  t.header.value10 = 2.0f;
  t.header.value11 = 2.828427f;
  t.header.value12 = 1.4142135f;
  t.header.value13 = 0.9f;
  return write_sht(t);
}

}  // namespace

GameFolderOptions stage_setup_files(const StageSetupFiles& spec) {
  GameFolderOptions o;
  std::set<std::string> names;
  auto add = [&](const std::string& name, Bytes bytes) {
    // The first file with a name wins and later ones are dropped. Shot types of one team therefore
    // don't produce duplicate entries, nor do stage names that match a fixed one.
    if (names.insert(name).second) o.data_files.emplace_back(name, std::move(bytes));
  };
  // Wraps to the nine entries of kStageDigits, so stage 9 is treated as stage 0.
  const std::uint64_t g = spec.stage % 9;
  for (std::uint8_t t : spec.shot_types) {
    // Types 0 to 3 are the team number itself; from 4 up, two types share a team. Types 4 and 5
    // give team 0, and 10 and 11 give team 3.
    const std::uint32_t team = t < 4 ? t : (t - 4u) / 2u;
    add(fmt::format("player{:02}.anm", team), sprites(fmt::format("player{:02}", team)));
    add(fmt::format("ply{:02}a.sht", team), shot_file(spec.bombs_per_life));
    add(fmt::format("ply{:02}as.sht", team), shot_file(spec.bombs_per_life));
    for (const auto& face : yvex_core::stage_image_stem(g, t, false, 0)) {
      // A stem can be absent, and then no file is added for it.
      if (face) add(*face, sprites(*face));
    }
    add(yvex_core::dialogue_stem(g, t) + ".dat", write_msg({msg_body({msg_insn(0, 0)})}));
  }
  add(yvex_core::stage_file_name(g, false), write_std(StdInput{}));
  add(yvex_core::stage_background_name(g), etama_file());
  add("etama.anm", etama_file());
  const auto enemy = yvex_core::enemy_file_names(0, 0, g);
  SyntheticStage stage;
  stage.subs = {{}};
  stage.timelines = {{}};
  add(enemy.ecl, assemble_stage(stage).bytes);
  add("enemy.anm", sprites("enemy"));
  add(enemy.anm, sprites(enemy.anm));
  add(yvex_core::effect_anm_name(0, 0, g), etama_file());
  add("front.anm", sprites("front"));
  add("times.anm", sprites("times"));
  add(fmt::format("stg{}txt.anm", kStageDigits[g]), sprites("stgtxt"));
  add("face_cdbg.anm", sprites("face_cdbg"));
  return o;
}

GameFolderOptions stage_setup_files_without(const std::string& name, const StageSetupFiles& spec) {
  GameFolderOptions o = stage_setup_files(spec);
  // A name that matches nothing leaves the set complete, so it has to be spelled exactly as
  // generated, extension included.
  std::erase_if(o.data_files, [&](const auto& f) { return f.first == name; });
  return o;
}

}  // namespace yvex_testkit
