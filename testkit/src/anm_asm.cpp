/*
 * Assembles animation scripts instruction by instruction and wraps finished scripts and sprites
 * into one-entry files for tests. The argument builders yield 32-bit words, each with a variable
 * flag or a label name; AnmAsm encodes them into one growing buffer and notes where label operands
 * lie. A label may be used before it is placed, because code() fills in the offsets at the end, on
 * a copy.
 */
#include "yvex_testkit/anm_asm.hpp"

#include <cstring>

#include "yvex_testkit/archive_writer.hpp"

namespace yvex_testkit {

AnmArg ai(std::int32_t v) { return AnmArg{static_cast<std::uint32_t>(v), false, {}}; }
AnmArg af(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return AnmArg{b, false, {}};
}
AnmArg ivar(int n) {
  // The ids come in two runs: ivar(3) is 10003 but ivar(4) is 10008. The gap holds 10004 to 10007,
  // which fvar(0) to fvar(3) use.
  const std::int32_t id = n <= 3 ? 10000 + n : 10008 + (n - 4);
  return AnmArg{static_cast<std::uint32_t>(id), true, {}};
}
AnmArg fvar(int n) {
  // Float instructions read their variable ids as floats.
  AnmArg a = af(static_cast<float>(10004 + n));
  a.variable = true;
  return a;
}
AnmArg at_label(std::string name) { return AnmArg{0, false, std::move(name)}; }
AnmArg var_id(std::int32_t id) { return AnmArg{static_cast<std::uint32_t>(id), true, {}}; }

AnmAsm& AnmAsm::at(std::int16_t time) {
  time_ = time;
  return *this;
}

AnmAsm& AnmAsm::op(std::uint16_t opcode, std::vector<AnmArg> args) {
  const auto size = static_cast<std::uint16_t>(8 + 4 * args.size());
  return op_sized(opcode, size, std::move(args));
}

AnmAsm& AnmAsm::op_sized(std::uint16_t opcode, std::uint16_t size, std::vector<AnmArg> args) {
  std::vector<std::uint32_t> words;
  std::uint16_t mask = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Bit i stands for argument i, so variables in the first and third places give a mask of 5.
    if (args[i].variable) mask = static_cast<std::uint16_t>(mask | (1u << i));
    // The instruction is not yet appended, so the buffer's size is its start. For one starting at
    // 20, the second argument lies at 20 + 8 + 4 = 32.
    if (!args[i].target.empty()) fixups_.push_back({code_.size() + 8 + 4 * i, args[i].target});
    words.push_back(args[i].bits);
  }
  const auto bytes = anm_instr(opcode, time_, words, mask, size);
  code_.insert(code_.end(), bytes.begin(), bytes.end());
  return *this;
}

AnmAsm& AnmAsm::label(const std::string& name) {
  labels_[name] = here();
  return *this;
}

AnmAsm& AnmAsm::end() { return op(0xFFFF); }

std::vector<std::uint8_t> AnmAsm::code() const {
  std::vector<std::uint8_t> out = code_;
  for (const Fixup& f : fixups_) {
    // Throws when a label was used but never placed.
    const std::uint32_t v = labels_.at(f.name);
    std::memcpy(out.data() + f.at, &v, 4);
  }
  return out;
}

std::vector<std::uint8_t> anm_file(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour,
                                   const std::vector<std::array<float, 4>>& sprites,
                                   const std::vector<std::vector<std::uint8_t>>& scripts) {
  AnmEntrySpec e;
  e.name = "data/test.png";
  e.width = w;
  e.height = h;
  std::uint32_t id = 0;
  for (const auto& s : sprites) e.sprites.push_back(yvex_formats::AnmSprite{id++, s[0], s[1], s[2], s[3]});
  id = 0;
  for (const auto& c : scripts) e.scripts.push_back(AnmScriptSpec{id++, c});
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(w) * h * 4);
  for (std::uint64_t i = 0; i < std::uint64_t{w} * h; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
  e.texture = zoxi_from_rgba(1, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), rgba);
  return write_anm({e});
}

std::shared_ptr<yvex_core::GameData> game_data_of(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  std::vector<ArchiveFileInput> in;
  for (const auto& [name, bytes] : files) in.push_back({name, bytes, 0});
  auto data = yvex_core::open_game_data_bytes(false, write_archive(in));
  if (!data.ok()) return nullptr;
  return std::make_shared<yvex_core::GameData>(std::move(data).value());
}

}  // namespace yvex_testkit
