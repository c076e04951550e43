// The program's own picture resources: the bitmap resources and the
// "TGA_BITMAP" resources, looked up by id as the resource functions of
// Windows find, load, lock and size them. The bytes are part of the program
// and stay valid for its whole run.
#pragma once

#include <cstddef>

#include "platform/win/Types.h"

// The custom resource type of the built-in TGA pictures.
constexpr const char kTgaResourceType[] = "TGA_BITMAP";

// The bytes of one resource; data is null and size 0 when there is none.
struct ResourceView {
  const BYTE* data = nullptr;
  DWORD size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// The bitmap resource with the id: a packed bitmap (BITMAPINFOHEADER, colour
// table, bits, no file header). Empty when the program has no bitmap of that id.
ResourceView FindBitmapResource(UINT id);

// The "TGA_BITMAP" resource with the id: a complete TGA file. Empty when the
// program has no such resource of that id.
ResourceView FindTgaResource(UINT id);

// The offset of the pixel bits from the start of a packed bitmap: the header
// size, plus 12 bytes of colour masks for compression 3 (bit fields), else
// 4 bytes per used colour, or 4 x 2^bit count when the used-colour count is
// 0 and the bit count is 8 or less. 0 when the bytes are shorter than the
// 40-byte header, the header size is below 40, or the bits (uncompressed or
// bit fields: row bytes rounded up to 4, times the height) do not fit in size.
DWORD DibBitsOffset(const BYTE* dib, DWORD size);

// The resource table, made at build time by tools/mkbuiltins.
enum class BuiltinResourceType { Bitmap, Tga };
struct BuiltinResourceEntry {
  UINT id;
  BuiltinResourceType type;
  const unsigned char* data;
  DWORD size;
};
extern const BuiltinResourceEntry kBuiltinResourceEntries[];
extern const size_t kBuiltinResourceEntryCount;
