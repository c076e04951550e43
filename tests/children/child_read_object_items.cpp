// Test child: a program that knows only the library document reads a list of
// items from an archive file and writes the class and file name of each.
// Nothing here names an item class, so the classes must be found by name.
#include <cstdio>
#include <vector>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/Collections.h"
#include "resources/StringTable.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  InstallStringTable();
  SetMissingFileQuestion(false);
  CTallowmereDoc doc;
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 3;
  std::vector<BYTE> bytes;
  for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<BYTE>(c));
  std::fclose(in);

  FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 4;
  CObArray items;
  try {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    items.Serialize(ar);
  } catch (CArchiveException&) {
    std::fputs("archive exception\n", out);
  }
  for (int i = 0; i < items.GetSize(); ++i) {
    CObject* item = items.GetAt(i);
    auto* drawable = dynamic_cast<CDrawableBmp*>(item);
    std::fprintf(out, "%s %s\n", item->GetRuntimeClass()->m_lpszClassName,
                 drawable ? drawable->GetFileName().c_str() : "-");
    delete item;
  }
  std::fclose(out);
  return 0;
}
