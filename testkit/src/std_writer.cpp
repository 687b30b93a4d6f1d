/*
 * Serialises stage layouts to bytes and offers a populated sample input. Sections are written in
 * order: header, music names, object table, objects, instances and script. Offsets are first
 * written as zeros and patched once the target position is known. Counts and sizes can be
 * overridden in the input, so a test can also write a layout that disagrees with itself.
 */
#include "yvex_testkit/std_writer.hpp"

#include <algorithm>
#include <bit>

#include "yvex_testkit/byte_writer.hpp"

namespace yvex_testkit {
namespace {

// An 8-byte head plus the floats written for the type: 8 + 5 * 4 = 28 for type 0, 8 + 7 * 4 = 36
// for type 1, and the head alone otherwise.
std::int16_t natural_size(std::int16_t type) {
  if (type == 0) return 28;
  if (type == 1) return 36;
  return 8;
}

void write_quad(ByteWriter& w, const StdQuadInput& q) {
  const std::size_t start = w.size();
  // Zero asks for the natural size; other values are written as given, even when they don't fit
  // the fields.
  const std::int16_t size = q.size != 0 ? q.size : natural_size(q.type);
  w.i16(q.type);
  w.i16(size);
  w.i16(q.script);
  w.i16(0);
  const int floats = q.type == 1 ? 7 : q.type == 0 ? 5 : 0;
  for (int i = 0; i < floats; ++i) w.f32(q.f[static_cast<std::size_t>(i)]);
  // A declared size beyond the fields is padding; a smaller one overlaps the next record.
  if (size > 0) w.pad_to(start + static_cast<std::size_t>(size));
}

}  // namespace

std::vector<std::uint8_t> write_std(const StdInput& in) {
  ByteWriter w;
  const auto objects = static_cast<std::int16_t>(in.objects.size());
  // An explicit count replaces the real one in the header only; the objects written below stay the
  // same.
  w.i16(in.object_count.value_or(objects));
  w.i16(in.quad_count);
  w.u32(0);  // instances, patched below
  w.u32(0);  // script
  w.pad_to(656);
  for (const auto& m : in.music) {
    const std::size_t start = w.size();
    // Longer names are cut to the 128-byte slot, and a name of exactly 128 bytes fills it without
    // padding.
    w.append(std::string_view(m).substr(0, std::min<std::size_t>(m.size(), 128)));
    w.pad_to(start + 128);
  }
  const std::size_t table = w.size();
  // The table is reserved ahead of the objects, because each entry holds the position where its
  // object starts, known only when that object is reached.
  w.zeros(4 * in.objects.size());
  for (std::size_t k = 0; k < in.objects.size(); ++k) {
    const auto& o = in.objects[k];
    w.put_u32(table + 4 * k, static_cast<std::uint32_t>(w.size()));
    w.i16(o.id);
    w.u8(o.layer);
    w.u8(0);
    for (float f : o.corner) w.f32(f);
    for (float f : o.size) w.f32(f);
    for (const auto& q : o.quads) write_quad(w, q);
    // A type of -1 with size 4 closes the object's quad list.
    w.i16(-1);
    w.i16(4);
  }
  // Offset 4 comes right after the two 16-bit counts; the script offset follows it at 8.
  w.put_u32(4, static_cast<std::uint32_t>(w.size()));
  for (const auto& i : in.instances) {
    w.i16(i.object);
    w.i16(0);
    w.f32(i.x);
    w.f32(i.y);
    w.f32(i.z);
  }
  // The closing entry is 16 bytes, the same length as an instance record.
  w.i16(-1);
  w.zeros(14);
  w.put_u32(8, static_cast<std::uint32_t>(w.size()));
  for (const auto& s : in.script) {
    w.i32(s.time);
    w.i16(s.opcode);
    w.i16(0);
    w.i32(s.a);
    w.i32(s.b);
    w.i32(s.c);
  }
  if (in.end_record) {
    // Same 20-byte length as a script record, with time -1. Leaving it out gives a script that
    // stops without an end mark.
    w.i32(-1);
    w.i16(in.end_opcode);
    w.i16(0);
    w.zeros(12);
  }
  return std::move(w).bytes();
}

// Keeps the bit pattern instead of converting the number: 1.0f is stored as 0x3F800000.
StdInstructionInput std_float_op(std::int32_t time, std::int16_t opcode, float a, float b, float c) {
  return {time, opcode, std::bit_cast<std::int32_t>(a), std::bit_cast<std::int32_t>(b), std::bit_cast<std::int32_t>(c)};
}

}  // namespace yvex_testkit

namespace yvex_testkit {

StdInput sample_std(int objects, int quads, int instances) {
  StdInput in;
  in.music = {"th_01", "Morning Road", "th_02", "Lantern Hall"};
  for (int k = 0; k < objects; ++k) {
    StdObjectInput o;
    o.id = static_cast<std::int16_t>(k);
    o.layer = static_cast<std::uint8_t>(k % 4);
    o.corner = {-64, -64, 0};
    o.size = {128, 128, 32};
    for (int q = 0; q < quads; ++q) {
      const float f = static_cast<float>(q * 16);
      // Even quads are type 0 and odd ones type 1; their size of 0 selects the natural size.
      if (q % 2 == 0) {
        o.quads.push_back({0, 0, static_cast<std::int16_t>(q % 3), {f, 0, 0, 64, 64}});
      } else {
        o.quads.push_back({1, 0, static_cast<std::int16_t>(q % 3), {f, 0, 0, f, 128, 0, 0}});
      }
    }
    // Each object ends with a type 2 quad of explicit size 12, which is the 8-byte head and 4
    // bytes of padding.
    o.quads.push_back({2, 12, 0, {}});
    in.objects.push_back(std::move(o));
  }
  for (int i = 0; i < instances; ++i) {
    // The max avoids a modulo by zero when there are no objects. Columns repeat every five
    // instances, from x = -192 to 192 in steps of 96, while y keeps growing: instance 6 is at -96,
    // 384.
    in.instances.push_back(
        {static_cast<std::int16_t>(i % std::max(objects, 1)), static_cast<float>(i % 5) * 96.0f - 192.0f,
         static_cast<float>(i) * 64.0f, 0});
  }
  // Times never decrease, running from 0 to 400. Float arguments pass through their bit patterns,
  // and the others are plain integers.
  in.script = {std_float_op(0, 5, 0, -100, 300), std_float_op(0, 7, 0, 400, -300), std_float_op(0, 9, 0, 0, 1),
               {0, 1, static_cast<std::int32_t>(0xFF203040u), std::bit_cast<std::int32_t>(300.0f),
                std::bit_cast<std::int32_t>(800.0f)},
               {0, 6, 600, 7, 0},
               std_float_op(60, 5, 0, 2000, 300),
               {120, 31, 1, 0, 0},
               {200, 3, 0, 0, 0},
               {400, 4, 6, 120, 0}};
  // With no objects the instances would refer to an object that doesn't exist.
  if (objects == 0) in.instances.clear();
  return in;
}

}  // namespace yvex_testkit
