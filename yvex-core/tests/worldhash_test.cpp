/*
 * Checks that hashes and byte digests depend on content alone: equal values must agree, and a
 * single changed value must show. The world tests all start from sample_state, then compare
 * world_hash of that state with the hash of a copy, a rebuilt state or an altered copy. The digest
 * tests build small draw frames and sound command lists and compare their serialized bytes, and
 * for frames also the text dump.
 */
#include <yvex_core/worldhash.hpp>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yvex_core/game.hpp>
#include <yvex_core/sound.hpp>
#include <yvex_out/drawlist.hpp>
#include <yvex_testkit/player_kit.hpp>

namespace {

using yvex_core::WorldState;
using yvex_core::world_hash;

// A state with a player, a bullet manager and sprite slots, so that nested records are present.
WorldState sample_state() {
  yvex_core::World world = yvex_testkit::player_world(0);
  // Needs the finished player world, since the bullet manager is made from that world's sprite
  // manager and generator.
  world.state.bullets.emplace(yvex_core::make_bullet_manager(world.state.anm_manager, world.state.rng));
  return yvex_core::clone_world(world);
}

TEST(WorldHash, CloneAndCopyHashEqualAndStable) {
  const WorldState a = sample_state();
  const WorldState b = a;
  EXPECT_EQ(world_hash(a), world_hash(b));
  // Hashing the same object twice shows that world_hash leaves no trace that alters a later call.
  EXPECT_EQ(world_hash(a), world_hash(a));
  // Two independently built states of the same recipe agree too (no addresses in the hash).
  EXPECT_EQ(world_hash(a), world_hash(sample_state()));
}

TEST(WorldHash, EveryNestedChangeShowsInTheHash) {
  struct Case {
    const char* what;
    std::function<void(WorldState&)> change;
  };
  // The changes dereference and index without checks, so sample_state must provide the player, the
  // bullets and a script in sprite slot 5. A change that assigns a fixed value, such as
  // int_vars[3] = 9, proves something only while the sample holds a different value there; flips
  // such as ^= 1 always differ.
  const std::vector<Case> cases = {
      {"generator state", [](WorldState& s) { s.rng.state ^= 1; }},
      {"generator draw count", [](WorldState& s) { ++s.rng.total_calls; }},
      {"enum member", [](WorldState& s) { s.scene_kind = yvex_core::SceneKind::Ending; }},
      {"float by its bits (-0.0)", [](WorldState& s) { s.player->power = -0.0f; }},
      {"bool", [](WorldState& s) { s.new_game = !s.new_game; }},
      {"box presence", [](WorldState& s) { s.player.reset(); }},
      {"box content: player sprite", [](WorldState& s) { s.player->sprite.pos.y += 1.0f; }},
      {"a record's first member, a sprite's script", [](WorldState& s) { s.player->sprite.script = yvex_core::AnmScriptRef{99, 98}; }},
      {"vector element deep inside", [](WorldState& s) { s.player->shots[17].vm.int_vars[3] = 9; }},
      {"vector length", [](WorldState& s) { s.player->banner_requests.push_back(0); }},
      {"array of vms in a vector", [](WorldState& s) { s.bullets->bullets[1535].sprites[4].colour = 1; }},
      {"laser slot", [](WorldState& s) { s.bullets->lasers[255].origin.x = 3.0f; }},
      {"effect sprite clock", [](WorldState& s) { s.effects.effects[0].sprite.time.fraction = 0.5f; }},
      {"optional presence", [](WorldState& s) { s.score_record.spell_snapshot.emplace(); }},
      {"optional content", [](WorldState& s) { s.sound.bgm_slots[1] = "a.mid"; }},
      {"nested record", [](WorldState& s) { s.sound.fade_request.pending ^= 1; }},
      {"variant alternative", [](WorldState& s) { s.scene = yvex_core::Box<yvex_core::TitleMenu>{}; }},
      {"deque of texts", [](WorldState& s) { s.notice_queue.push_back("notice"); }},
      {"string in a sprite slot", [](WorldState& s) { s.anm_manager.slots[5]->name += "x"; }},
      {"copy-on-write script code", [](WorldState& s) {
         auto& h = s.anm_manager.slots[5]->scripts[0];
         // The handle gets its own copy before the code grows. Appending through a handle still
         // shared with base would alter base too, and later cases would then differ from h0
         // whatever their own change did.
         h = std::make_shared<yvex_core::AnmScript>(*h);
         h->code.push_back(0);
       }},
      {"task list entry", [](WorldState& s) { s.calc_tasks.push_back({}); }},
      {"last member", [](WorldState& s) { s.dialogue_skippable = 1; }},
  };
  const WorldState base = sample_state();
  const std::uint64_t h0 = world_hash(base);
  for (const auto& c : cases) {
    // A fresh copy for each case keeps changes from piling up, so a differing hash is due to that
    // case alone.
    WorldState s = base;
    c.change(s);
    EXPECT_NE(world_hash(s), h0) << c.what;
  }
}

TEST(WorldHash, EqualContentThroughDifferentHandlesHashesEqual) {
  // Sharing or copying a loaded script must not matter: only its code counts.
  WorldState a = sample_state();
  WorldState b = a;
  auto& h = b.anm_manager.slots[5]->scripts[0];
  // Same code at a new address: a hash that took in the pointer would differ here.
  h = std::make_shared<yvex_core::AnmScript>(*h);
  EXPECT_EQ(world_hash(a), world_hash(b));
}

}  // namespace

namespace {

yvex_out::DrawFrame solid_frame(float x, std::uint32_t colour) {
  yvex_out::DrawList list = yvex_out::new_draw_list();
  // The viewport goes in first, so the dump numbers it C0 and the rectangle C1.
  yvex_out::push_cmd_viewport(list, 0, 0, 640, 480);
  yvex_out::push_cmd_solid_rect(list, x, 16, 32, 32, colour);
  return yvex_out::take_frame(list);
}

TEST(DrawFrameDigest, BytesFollowEveryValueAndTheDumpHasALinePerCommand) {
  const auto a = yvex_core::draw_frame_bytes(solid_frame(8, 0xff102030));
  EXPECT_EQ(a, yvex_core::draw_frame_bytes(solid_frame(8, 0xff102030)));
  // Half a unit is enough to differ, so a digest that cut coordinates to whole numbers would fail.
  EXPECT_NE(a, yvex_core::draw_frame_bytes(solid_frame(8.5f, 0xff102030)));
  EXPECT_NE(a, yvex_core::draw_frame_bytes(solid_frame(8, 0xff102031)));
  const std::string text = yvex_core::draw_frame_text(solid_frame(8, 0xff102030));
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with this prefix.
  EXPECT_EQ(text.rfind("C0 {", 0), 0u);
  EXPECT_NE(text.find("\nC1 {"), std::string::npos);
  EXPECT_NE(text.find("{8 16 32 32 "), std::string::npos);
  EXPECT_NE(text, yvex_core::draw_frame_text(solid_frame(9, 0xff102030)));
}

TEST(DrawFrameDigest, SoundCommandsInOrder) {
  using yvex_core::SoundCommand;
  const std::vector<SoundCommand> ab = {SoundCommand::se(1, 0, 100), SoundCommand::se(2, 5, 100)};
  // Holds the same two commands swapped, so only their order can make the bytes differ.
  const std::vector<SoundCommand> ba = {ab[1], ab[0]};
  EXPECT_NE(yvex_core::sound_command_bytes(ab), yvex_core::sound_command_bytes(ba));
  EXPECT_NE(yvex_core::sound_command_bytes(ab), yvex_core::sound_command_bytes({}));
}

}  // namespace
