#pragma once
// A small assembler for sprite scripts: instructions with integer, float and variable
// arguments, named jump targets, and a one-call game data set holding ANM files.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "yvex_core/content.hpp"
#include "yvex_testkit/anm_writer.hpp"

namespace yvex_testkit {

// One argument as the instruction stores it, with its variable bit.
struct AnmArg {
  std::uint32_t bits = 0;
  bool variable = false;
  std::string target;  // non-empty: the offset of this label, filled in by `code()`
};

AnmArg ai(std::int32_t v);
AnmArg af(float v);
// The integer variables I0..I5 and the float variables F0..F3 by their script ids.
AnmArg ivar(int n);
AnmArg fvar(int n);
// An integer argument holding the offset of a label.
AnmArg at_label(std::string name);
// A raw id with its variable bit set (ids that name no variable of the right type).
AnmArg var_id(std::int32_t id);

class AnmAsm {
 public:
  // The time field of the instructions that follow.
  AnmAsm& at(std::int16_t time);
  AnmAsm& op(std::uint16_t opcode, std::vector<AnmArg> args = {});
  // An instruction whose size field is given as it stands.
  AnmAsm& op_sized(std::uint16_t opcode, std::uint16_t size, std::vector<AnmArg> args = {});
  AnmAsm& label(const std::string& name);
  AnmAsm& end();
  std::uint32_t here() const { return static_cast<std::uint32_t>(code_.size()); }
  std::uint32_t offset_of(const std::string& name) const { return labels_.at(name); }
  std::vector<std::uint8_t> code() const;

 private:
  struct Fixup {
    std::size_t at;
    std::string name;
  };
  std::int16_t time_ = 0;
  std::vector<std::uint8_t> code_;
  std::map<std::string, std::uint32_t> labels_;
  std::vector<Fixup> fixups_;
};

// An ANM file of one entry: a w × h texture of one colour (RGBA bytes) with the given sprites
// (x, y, width, height each) and scripts.
std::vector<std::uint8_t> anm_file(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour,
                                   const std::vector<std::array<float, 4>>& sprites,
                                   const std::vector<std::vector<std::uint8_t>>& scripts);

// Game data (an archive) holding the given files.
std::shared_ptr<yvex_core::GameData> game_data_of(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

}  // namespace yvex_testkit
