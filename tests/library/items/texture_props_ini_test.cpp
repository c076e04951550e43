/*
 * Checks how a texture's render flags and tree radius pass through an ini as integers.
 * RenderFlagsValue and TreeRadiusValue turn the fields into numbers that ProfileC can write, and
 * ApplyRenderValues puts the numbers back, taking -1 to mean that the key was missing. The radius
 * travels as the bit pattern of its float, so no decimal rounding can change it.
 */
#include "library/items/TexturePropsIni.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/util/Profile.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// A copy of a packed field, so that no reference binds to a misaligned address.
template <class T>
T Field(T value) {
  return value;
}
}  // namespace

TEST(TexturePropsIni, RenderValuesAreDecimalIntegers) {
  TexRenderPropsC props;
  props.m_flags = 0x8009;
  props.m_treeRadius = 0.1f;
  // 0x8009 is 32768 + 9 = 32777, and the bits of 0.1f are 0x3DCCCCCD, which is 1036831949.
  EXPECT_EQ(TexturePropsIni::RenderFlagsValue(props), 32777);
  EXPECT_EQ(TexturePropsIni::TreeRadiusValue(props), 1036831949);
}

TEST(TexturePropsIni, MissingValuesLeaveTheFieldsAlone) {
  struct Case {
    int32_t flags;
    int32_t radius;
    uint32_t wantFlags;
    float wantRadius;
  };
  // Each value is judged separately. A 0 is a real value that clears its field; -1 leaves the
  // flags at their initial 0x2 and the radius at 4.5.
  const Case cases[] = {
      {-1, -1, 0x2, 4.5f},
      {0x8009, -1, 0x8009, 4.5f},
      {-1, 1036831949, 0x2, 0.1f},
      {0, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    TexRenderPropsC props;
    props.m_treeRadius = 4.5f;
    TexturePropsIni::ApplyRenderValues(props, c.flags, c.radius);
    EXPECT_EQ(Field(props.m_flags), c.wantFlags) << c.flags;
    EXPECT_EQ(Field(props.m_treeRadius), c.wantRadius) << c.radius;
    EXPECT_EQ(Field(props.m_grassEffect), -1);
  }
}

TEST(TexturePropsIni, ValuesSurviveTheIniBitForBit) {
  TempDir dir;
  std::string path = dir.file("render.ini");
  TexRenderPropsC props;
  props.m_flags = 0x9FFFF;
  props.m_treeRadius = 3.14159274f;
  ProfileC out(path.c_str());
  ASSERT_TRUE(out.WriteInt("bark.tga", TexturePropsIni::kRenderFlags, TexturePropsIni::RenderFlagsValue(props)));
  ASSERT_TRUE(out.WriteInt("bark.tga", TexturePropsIni::kTreeRadius, TexturePropsIni::TreeRadiusValue(props)));

  // A second ProfileC on the same path reads the values back, so the writing object isn't reused.
  ProfileC in(path.c_str());
  TexRenderPropsC back;
  TexturePropsIni::ApplyRenderValues(back, in.GetInt("bark.tga", TexturePropsIni::kRenderFlags, -1),
                                     in.GetInt("bark.tga", TexturePropsIni::kTreeRadius, -1));
  EXPECT_EQ(Field(back.m_flags), Field(props.m_flags));
  // Comparing bytes is stricter than comparing floats, which would accept 0.0 for -0.0.
  EXPECT_EQ(std::memcmp(&back.m_treeRadius, &props.m_treeRadius, sizeof(float)), 0);

  TexRenderPropsC untouched;
  // The section doesn't exist, so both reads return the -1 default and the new object keeps its
  // initial values.
  TexturePropsIni::ApplyRenderValues(untouched, in.GetInt("other.tga", TexturePropsIni::kRenderFlags, -1),
                                     in.GetInt("other.tga", TexturePropsIni::kTreeRadius, -1));
  EXPECT_EQ(Field(untouched.m_flags), 0x2u);
  EXPECT_EQ(Field(untouched.m_treeRadius), 0.0f);
}
