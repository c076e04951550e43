/*
 * Turns a row's kind word into a file extension or into the place where its path setting is kept.
 * The word is split into a file kind and a texture bit, and a setting is then found either by the
 * row's button id or by a key built from both parts. ReadPathRow and WritePathRow make the same
 * choice, so a row reads back the setting it wrote.
 */
#include "library/CoursePaths.h"

#include "library/FileKinds.h"
#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"

const PathRowC kInOutFilesRows[23] = {
    {1022, 1056, kFileLibrary},
    {1023, 1057, kFileCourse},
    {1024, 1058, kFileIntermediate},
    {1025, 1059, kFileTerrain},
    {1026, 1060, kFileObjectPlacement},
    {1027, 1061, kFileHiLodObjects},
    {1028, 1065, kFileMedLodObjects},
    {1029, 1066, kFileLowLodObjects},
    {1030, 1062, kFileStructures},
    {1031, 1063, kFilePositionFile},
    {1032, 1064, kFileSituationFile},
    {1033, 1067, kFileTournamentObjects},
    {1044, 1078, kFileLieIndicator},
    {1034, 1068, kFileMisc},
    {1035, 1069, kFileMisc},
    {1036, 1070, kFileMisc},
    {1038, 1072, kFileMisc},
    {1039, 1073, kPathRowTextureFlag | kFileTerrain},
    {1040, 1074, kPathRowTextureFlag | kFileHiLodObjects},
    {1041, 1075, kPathRowTextureFlag | kFileStructures},
    {1042, 1076, kPathRowTextureFlag | kFileTournamentObjects},
    {1043, 1077, kFileSounds},
    {-1, -1, kFileMisc},
};

int PathKindFromFlags(int kindWord) { return kindWord & ~kPathRowTextureFlag; }

namespace {
// Several rows share kFileMisc, so a key built from the kind would give them one common setting;
// the button id keeps them apart.
bool ById(int kindWord) { return kindWord == kFileSituationFile || kindWord == kFileMisc; }
bool IsTextureRow(int kindWord) { return (kindWord & kPathRowTextureFlag) != 0; }
}  // namespace

CString PathRowExtension(int kindWord) {
  // Tested first because a flagged word such as 0x83 is no table index.
  if (IsTextureRow(kindWord)) return GetFileKindInfo(kFileTextures).extension;
  if (kindWord == kFileMisc) return CString();
  return GetFileKindInfo(kindWord).extension;
}

CString ReadPathRow(CTallowmereDoc& doc, const PathRowC& row) {
  if (ById(row.kindWord)) return doc.ReadPathById(row.buttonId);
  return doc.ReadPath(CFileSearch::PathKey(PathKindFromFlags(row.kindWord), IsTextureRow(row.kindWord)));
}

void WritePathRow(CTallowmereDoc& doc, const PathRowC& row, const char* value) {
  if (ById(row.kindWord)) {
    doc.WritePathById(row.buttonId, value);
    return;
  }
  doc.WritePath(CFileSearch::PathKey(PathKindFromFlags(row.kindWord), IsTextureRow(row.kindWord)), value);
}
