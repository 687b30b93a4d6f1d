// X11's headers define None as a macro before anything else may be included.
#define None 0L
#include <yvex_out/textref.hpp>
#undef None

#include <gtest/gtest.h>

namespace {

TEST(TextRefMacro, ParsesAfterTheX11NoneMacro) {
  const yvex_out::TextRef ref;
  EXPECT_TRUE(std::holds_alternative<yvex_out::TextRef::None>(ref.value));
  EXPECT_EQ(yvex_out::text_ref_key(ref), std::nullopt);
}

}  // namespace
