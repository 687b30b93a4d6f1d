#include "yvex_testkit/msg_writer.hpp"

#include "yvex_testkit/byte_writer.hpp"
#include "yvex_testkit/ecl_writer.hpp"

namespace yvex_testkit {
namespace {

void write_record(ByteWriter& w, const yvex_formats::ShotRecord& r) {
  w.i32(r.first);
  for (const float f : r.floats) w.f32(f);
  for (const std::uint16_t h : r.halves) w.u16(h);
  for (const std::uint32_t v : r.words) w.u32(v);
}

}  // namespace

std::vector<std::uint8_t> write_msg(const std::vector<std::vector<std::uint8_t>>& entries) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(entries.size()));
  std::size_t at = 4 + 4 * entries.size();
  for (const auto& e : entries) {
    w.u32(static_cast<std::uint32_t>(at));
    at += e.size();
  }
  for (const auto& e : entries) w.append(e);
  return std::move(w).bytes();
}

std::vector<std::uint8_t> msg_insn(std::uint16_t time, std::uint8_t op, const std::vector<std::uint8_t>& args) {
  ByteWriter w;
  w.u16(time);
  w.u8(op);
  w.u8(static_cast<std::uint8_t>(args.size()));
  w.append(args);
  return std::move(w).bytes();
}

std::vector<std::uint8_t> msg_text_insn(std::uint16_t time, std::uint8_t op, const std::string& text,
                                        const std::vector<std::uint8_t>& lead) {
  std::vector<std::uint8_t> args = lead;
  const std::vector<std::uint8_t> masked = masked_text(text);
  args.insert(args.end(), masked.begin(), masked.end());
  return msg_insn(time, op, args);
}

std::vector<std::uint8_t> msg_body(const std::vector<std::vector<std::uint8_t>>& insns) {
  std::vector<std::uint8_t> out;
  for (const auto& i : insns) out.insert(out.end(), i.begin(), i.end());
  return out;
}

std::vector<std::uint8_t> write_sht(const yvex_formats::ShotTable& table, bool terminate) {
  const auto& h = table.header;
  ByteWriter w;
  w.u16(0);
  w.u16(static_cast<std::uint16_t>(table.levels.size()));
  w.f32(h.value1);
  w.u32(h.value2);
  for (const float f : {h.value3, h.value4, h.value5, h.value6, h.value7}) w.f32(f);
  w.u32(h.value8);
  for (const float f : {h.value9, h.value10, h.value11, h.value12, h.value13}) w.f32(f);
  std::size_t at = 56 + 8 * table.levels.size();
  for (const auto& level : table.levels) {
    w.u32(static_cast<std::uint32_t>(at));
    w.u32(level.value);
    at += 56 * (level.records.size() + (terminate ? 1 : 0));
  }
  for (const auto& level : table.levels) {
    for (const auto& r : level.records) write_record(w, r);
    if (terminate) {
      w.i32(-1);
      w.zeros(52);
    }
  }
  return std::move(w).bytes();
}

}  // namespace yvex_testkit
