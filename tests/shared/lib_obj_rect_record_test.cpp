/*
 * Pins four fields of the library record to fixed byte offsets, from 8 for the kind to 17 for the
 * sound.
 */
#include "shared/LibObjRectRecord.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(LibObjRect, LibraryRecordOffsets) {
  EXPECT_EQ(offsetof(LibObjRectRecord, kind), 8u);
  EXPECT_EQ(offsetof(LibObjRectRecord, restitution), 9u);
  EXPECT_EQ(offsetof(LibObjRectRecord, slip), 13u);
  EXPECT_EQ(offsetof(LibObjRectRecord, sound), 17u);
}

}  // namespace
