// A library document (".tlb") loaded through the archive from memory, as
// opening a document does: a framework exception empties the document.
#include <cstdint>

#include "library/TallowmereDoc.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "tests/fuzz/FuzzSupport.h"

// The item classes are looked up by name; naming them here links them in.
[[maybe_unused]] static const CRuntimeClass* const kItemClasses[] = {
    RUNTIME_CLASS(CLibTexture), RUNTIME_CLASS(CLibSound), RUNTIME_CLASS(CLibStructure),
    RUNTIME_CLASS(CLibSkyDome)};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  CTallowmereDoc doc;
  CMemFile file(data, static_cast<UINT>(size));
  try {
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
    ar.Close();
  } catch (CException&) {
    doc.DeleteContents();
    return 0;
  }
  // What was loaded can be saved again.
  CMemFile out;
  try {
    CArchive ar(&out, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
  } catch (CException&) {
  }
  return 0;
}
