// Helpers of the item tests: picture files made on the spot, a device
// context that records what is drawn, the log read back, and a scope that
// puts the program-wide switches and folders of the items back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/RememberedSchema.h"
#include "library/writer/TextureConversion.h"
#include "platform/assettools/Log.h"
#include "platform/mfc/CArchive.h"
#include "platform/util/Dib.h"
#include "platform/win/Gdi.h"
#include "platform/win/Path.h"
#include "shared/TexRenderProps.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PromptScript.h"
#include "tests/library/SwitchesWatch.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

// An object stored alone in an archive, as a list entry is: its class record
// and its data, with no schema remembered from an earlier load.
inline std::vector<uint8_t> StoreObject(CObject* object) {
  RememberedSchema::ForgetAll();
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar << object;
  ar.Close();
  return file.Bytes();
}

// The object read back from such bytes (owned by the caller); the bytes the
// load left unread go to *remaining when it is given.
inline CObject* LoadObject(const std::vector<uint8_t>& bytes, size_t* remaining = nullptr) {
  RememberedSchema::ForgetAll();
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CObject* object = nullptr;
  ar >> object;
  if (remaining) *remaining = ar.GetBytesRemaining();
  return object;
}

// A picture of one colour (blue, green, red, alpha), bottom-up; a 32-bit one
// carries its alpha channel when written as TGA.
inline CDib SolidImage(int width, int height, int bpp, const uint8_t bgra[4]) {
  CDib image;
  EXPECT_TRUE(image.Create(width, height, bpp));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = image.GetPixel(x, y);
      if (!p) continue;
      for (int k = 0; k < bpp / 8; ++k) p[k] = bgra[k];
    }
  return image;
}

// Writes a BMP (bpp 8 is not offered here) or a TGA (24 or 32 bits) file.
inline void WriteBmp(const std::string& path, int width, int height, int bpp = 24,
                     const uint8_t bgra[4] = nullptr) {
  static const uint8_t kGrey[4] = {90, 120, 150, 255};
  CDib image = SolidImage(width, height, bpp, bgra ? bgra : kGrey);
  ASSERT_TRUE(image.Write(path.c_str())) << path;
}
inline void WriteTga(const std::string& path, int width, int height, int bpp = 32,
                     const uint8_t bgra[4] = nullptr) {
  static const uint8_t kHalf[4] = {40, 160, 80, 128};
  CDib image = SolidImage(width, height, bpp, bgra ? bgra : kHalf);
  ASSERT_TRUE(image.WriteTarga(path.c_str())) << path;
}

// The fields of the packed render-properties record as copies: a test
// macro binds references, which a packed field cannot take.
inline uint32_t FlagsOf(const TexRenderPropsC& props) { return props.m_flags; }
inline int16_t GrassOf(const TexRenderPropsC& props) { return props.m_grassEffect; }
inline float RadiusOf(const TexRenderPropsC& props) { return props.m_treeRadius; }

// Records every StretchDib call.
class RecordingDC : public CDC {
public:
  struct Call {
    RECT dest;
    RECT source;
    int imageWidth;
    int imageHeight;
    int mode;
  };
  void StretchDib(const RECT& dest, const CDib& image, const RECT& source) override {
    calls.push_back({dest, source, image.Width(), image.Height(), GetStretchBltMode()});
  }
  std::vector<Call> calls;
};

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The active document as an application would give it, for a scope.
class FixedActiveDocument : public ActiveDocumentSource {
public:
  explicit FixedActiveDocument(CTallowmereDoc* doc) : m_doc(doc), m_previous(SetActiveDocumentSource(this)) {}
  ~FixedActiveDocument() override { SetActiveDocumentSource(m_previous); }
  FixedActiveDocument(const FixedActiveDocument&) = delete;
  FixedActiveDocument& operator=(const FixedActiveDocument&) = delete;
  CTallowmereDoc* GetActiveDocument() override { return m_doc; }
  void Set(CTallowmereDoc* doc) { m_doc = doc; }

private:
  CTallowmereDoc* m_doc;
  ActiveDocumentSource* m_previous;
};

// Program-wide state of the items, put back at the end of a test: every
// program-wide switch, and the built-in bitmaps' working folder forgotten.
class ItemSwitchesScope {
public:
  ItemSwitchesScope() { BuiltinBitmaps::ResetWorkingFolder(); }
  ~ItemSwitchesScope() {
    BuiltinBitmaps::Cleanup();
    BuiltinBitmaps::ResetWorkingFolder();
  }
  ItemSwitchesScope(const ItemSwitchesScope&) = delete;
  ItemSwitchesScope& operator=(const ItemSwitchesScope&) = delete;

private:
  SwitchesScope m_switches;
};

// A test's own world for items: a scratch folder (also standing in for the
// registry and the data folder, so nothing reaches the user's own), the
// switches put back, scripted prompts (none expected unless queued), and a
// document whose lie-indicator folder "<dir>/Bitmaps" is where the built-in
// pictures go for the whole test, whichever document asks later.
class ItemWorld : public ::testing::Test {
protected:
  ItemWorld() {
    m_bitmaps = m_dir.file("Bitmaps");
    tpath::MakeDir(m_bitmaps);
    m_doc.WritePath("indicator", (m_bitmaps + "/").c_str());
    BuiltinBitmaps::Extract(builtin::kLieFairway, true);
  }
  std::string File(const std::string& name) const { return m_dir.file(name); }

  ScopedCurrentFolder m_folder;  // tree loading enters the trees' folders
  TempDir m_dir;
  ScopedEnv m_registry{"TALLOWMERE_REGISTRY", m_dir.file("registry").c_str()};
  ScopedEnv m_data{"XDG_DATA_HOME", m_dir.file("data").c_str()};
  ItemSwitchesScope m_switches;
  PromptScript m_prompts;
  CTallowmereDoc m_doc;
  std::string m_bitmaps;
};

}  // namespace testing_support
