/*
 * Checks the packed 18-byte record of a texture's render properties. The layout comes first
 * because Serialize moves the record as raw bytes: the offsets in memory are the offsets in the
 * file. The other tests cover the starting values, the flag setters, a round trip through an
 * archive, and a record that ends too early.
 */
#include "shared/TexRenderProps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "shared/TextureFlags.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// A copy of a packed field, so that no reference binds to a misaligned address.
template <class T>
T Field(T value) {
  return value;
}
}  // namespace

TEST(TexRenderProps, FieldsStandAtTheirOffsets) {
  EXPECT_EQ(offsetof(TexRenderPropsC, m_reserved1), 0u);
  EXPECT_EQ(offsetof(TexRenderPropsC, m_reserved2), 4u);
  EXPECT_EQ(offsetof(TexRenderPropsC, m_grassEffect), 8u);
  EXPECT_EQ(offsetof(TexRenderPropsC, m_flags), 10u);
  EXPECT_EQ(offsetof(TexRenderPropsC, m_treeRadius), 14u);
  EXPECT_EQ(sizeof(TexRenderPropsC), 18u);
}

TEST(TexRenderProps, InitGivesWrapAndNoGrassEffect) {
  TexRenderPropsC props;
  EXPECT_EQ(Field(props.m_reserved1), 0);
  EXPECT_EQ(Field(props.m_reserved2), 0);
  EXPECT_EQ(Field(props.m_grassEffect), -1);
  EXPECT_EQ(Field(props.m_flags), TextureRenderFlags::kWrap);
  EXPECT_EQ(Field(props.m_treeRadius), 0.0f);

  // The record is changed first, so Init has to reset it by itself and cannot lean on what the
  // constructor left.
  props.m_reserved1 = 7;
  props.m_grassEffect = 3;
  props.m_flags = 0xFFFF;
  props.m_treeRadius = 2.5f;
  props.Init();
  BYTE raw[18];
  std::memcpy(raw, &props, sizeof raw);
  // FF FF at offset 8 is the grass effect of -1, and 02 at offset 10 is the wrap flag.
  EXPECT_EQ(Hex(std::vector<uint8_t>(raw, raw + 18)), "00 00 00 00 00 00 00 00 FF FF 02 00 00 00 00 00 00 00");
}

TEST(TexRenderProps, ClearAndSetFlags) {
  TexRenderPropsC props;
  props.ClearFlags();
  EXPECT_EQ(Field(props.m_flags), 0u);
  props.SetFlag(TextureRenderFlags::kClamp);
  props.SetFlag(TextureRenderFlags::kAlpha | TextureRenderFlags::kStructure);
  // SetFlag adds to what is there: clamp gives 0x8, alpha and structure add 0x1 and 0x10000.
  EXPECT_EQ(Field(props.m_flags), 0x10009u);
  EXPECT_EQ(Field(props.m_grassEffect), -1) << "only the flags change";
}

TEST(TexRenderProps, SerializeIsTheEighteenRawBytes) {
  TexRenderPropsC props;
  props.m_reserved1 = 0x01020304;
  props.m_grassEffect = 2;
  props.m_flags = 0x8009;
  props.m_treeRadius = 1.0f;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    props.Serialize(ar);
    // The archive buffers what it stores, so it has to be closed before the file's bytes are
    // looked at.
    ar.Close();
  }
  EXPECT_EQ(Hex(file.Bytes()), "04 03 02 01 00 00 00 00 02 00 09 80 00 00 00 00 80 3F");

  CMemFile in(file.Bytes());
  // The same Serialize call loads or stores according to the archive's mode.
  CArchive ar(&in, CArchive::load);
  TexRenderPropsC back;
  back.Serialize(ar);
  EXPECT_EQ(std::memcmp(&back, &props, sizeof props), 0);
}

TEST(TexRenderProps, SerializeOfAShortRecordThrows) {
  // One byte less than a full record; loading has to throw and not accept a partly filled one.
  std::vector<uint8_t> bytes(17, 0);
  CMemFile in(bytes);
  CArchive ar(&in, CArchive::load);
  TexRenderPropsC back;
  EXPECT_THROW(back.Serialize(ar), CArchiveException);
}
