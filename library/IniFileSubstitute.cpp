/*
 * Keeps settings as an array of owned key and value texts and converts them to and from numbers
 * and GUIDs. Every read and write goes through GetEntry, which scans the array from the start and,
 * for writes, appends an entry when none matches. The typed writers format their value and hand it
 * to WriteStr; the typed readers take the text from ReadStr and parse it. Serialize moves the
 * whole array to or from an archive. A separate table maps the ids of path settings to the section
 * and key to use with the store.
 */
#include "library/IniFileSubstitute.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/mfc/CArchive.h"
#include "platform/ui/Prompt.h"
#include "platform/util/Guid.h"
#include "platform/win/Ascii.h"
#include "platform/win/Number.h"
#include "resources/StringTable.h"

namespace {
// "Misc" and "Scale" give "miscscale". No separator is kept, so "ab" with "c" and "a" with "bc"
// name the same entry; new section and key names must differ once joined.
CString JoinedKey(const char* section, const char* key) {
  CString joined = CString(section) + CString(key);
  joined.MakeLower();
  return joined;
}

// Whether a stored key, up to its first NUL as the text comparison reads it,
// is the section and key run together, ignoring case; without building the
// joined key, as a document makes hundreds of lookups.
bool IsJoinedKey(const CString& stored, std::string_view section, std::string_view key) {
  // The length comparison must stay first: it guarantees that the text is at least as long as the
  // section, without which the second substr could throw.
  const std::string_view text(stored.c_str());
  return text.size() == section.size() + key.size() && ascii::EqualNoCase(text.substr(0, section.size()), section) &&
         ascii::EqualNoCase(text.substr(section.size()), key);
}
}  // namespace

// The ids skip 1037, so a row can't be found by subtracting 1022 from the id; GetIniKeyForPathId
// compares ids instead. A new row also needs the array size changed here and in the header.
const PathSettingInfo kPathSettings[16] = {
    {kPathLibrary, "Library", "intermediate files", "Bitmaps 16"},
    {kPathCourse, "Course (crs)", "intermediate files", "Max Detail"},
    {kPathIntermediate, "Intermediate (dat)", "intermediate files", "Dat File"},
    {kPathTerrain, "Terrain Files", "intermediate files", "DGN File"},
    {kPathObjectPlacement, "Object Placement", "intermediate files", "DXF Objects"},
    {kPathHiLodTrees, "HI LOD Trees", "intermediate files", "Hi LOD Objects"},
    {kPathMedLodTrees, "Med LOD Trees", "intermediate files", "Med LOD Objects"},
    {kPathLowLodTrees, "Low LOD Trees", "intermediate files", "Low LOD Objects"},
    {kPathStructures, "Structures Files", "intermediate files", "Structure Objects"},
    {kPathPositionFile, "Position File (ini)", "intermediate files", "Position File"},
    {kPathSituationFile, "Situation File (stn)", "paths 16bit", "Situation File"},
    {kPathTournament, "Tournament", "intermediate files", "Tournament Objects"},
    {kPathGalleries, "Gallery Files", "intermediate files", "Gallery Dir"},
    {kPathReflections, "Reflection Files", "intermediate files", "Reflection Dir"},
    {kPathLighting, "Lighting Files", "intermediate files", "Lighting Dir"},
    {kPathCoastline, "Coastline Files", "intermediate files", "Coastline Dir"},
};

void GetIniKeyForPathId(int id, CString& section, CString& key) {
  for (const PathSettingInfo& info : kPathSettings) {
    if (info.id != id) continue;
    section = info.section;
    key = info.key;
    return;
  }
  // Both outputs are set on this path too, so nothing of the caller's earlier texts is left in
  // them.
  section = settings::kIntermediateFiles;
  key.Empty();
}

IniFileSubstitute::IniFileSubstitute() = default;

IniFileSubstitute::~IniFileSubstitute() { DeleteEntries(); }

// The array holds plain pointers, so the entries are deleted first and the pointers dropped
// afterwards. Any entry pointer obtained from GetEntry is invalid after this.
void IniFileSubstitute::DeleteEntries() {
  for (int i = 0; i < GetSize(); ++i) delete GetAt(i);
  RemoveAll();
}

// With duplicate keys the lowest index wins for reads and writes alike, and later duplicates stay
// unseen.
IniEntryS* IniFileSubstitute::GetEntry(const char* section, const char* key, bool bCreate) {
  const std::string_view sectionText(section ? section : ""), keyText(key ? key : "");
  for (int i = 0; i < GetSize(); ++i) {
    IniEntryS* entry = GetAt(i);
    if (entry && IsJoinedKey(entry->key, sectionText, keyText)) return entry;
  }
  if (!bCreate) return nullptr;
  // Entries are allocated one by one, so a returned pointer stays good when the array grows.
  IniEntryS* entry = new IniEntryS{JoinedKey(section, key), CString()};
  Add(entry);
  return entry;
}

// Loading appends, and lookups take the earliest match, so a setting already present hides the
// loaded one. For the loaded values to count, the store must be emptied first.
void IniFileSubstitute::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(GetSize()));
    for (int i = 0; i < GetSize(); ++i) ar << GetAt(i)->key << GetAt(i)->value;
    return;
  }
  DWORD count = ar.ReadCount();
  for (DWORD i = 0; i < count; ++i) {
    // Each pair is read whole before it becomes an entry, so a truncated
    // file leaves only complete entries behind.
    CString key, value;
    ar >> key >> value;
    Add(new IniEntryS{key, value});
  }
}

int IniFileSubstitute::ReadStr(const char* section, const char* key, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The buffer is terminated before the lookup, so a missing entry still leaves a valid empty
  // string. GetGuidFromINI ignores the result and depends on this.
  buffer[0] = '\0';
  IniEntryS* entry = GetEntry(section, key, false);
  if (!entry) return 0;
  int n = entry->value.GetLength();
  // One place is kept for the NUL: with a size of 100, a value of 150 characters is cut to 99.
  if (n > size - 1) n = size - 1;
  entry->value.view().copy(buffer, static_cast<size_t>(n));
  buffer[n] = '\0';
  // The answer depends on the stored value, not on how much was copied: a size of 1 gives an empty
  // buffer and still 1 for a value that isn't empty.
  return entry->value.IsEmpty() ? 0 : 1;
}

CString IniFileSubstitute::ReadString(const char* section, const char* key, int maxLength) {
  // As ReadStr into a buffer of maxLength + 1, without the buffer: the value
  // up to its first NUL, cut to maxLength.
  const IniEntryS* entry = GetEntry(section, key, false);
  if (!entry || maxLength <= 0) return CString();
  std::string_view value = entry->value.view();
  // Without a NUL, find gives the largest size_t, so the minimum is maxLength, and substr stops at
  // the end of a shorter value. The check for maxLength above also keeps a negative number from
  // turning into a huge size here.
  value = value.substr(0, std::min(value.find('\0'), static_cast<size_t>(maxLength)));
  return CString(std::string(value));
}

int IniFileSubstitute::WriteStr(const char* section, const char* key, const char* value) {
  GetEntry(section, key, true)->value = value;
  return 1;
}

int IniFileSubstitute::WriteNum(const char* section, const char* key, int value) {
  return WriteStr(section, key, FormatC("%d", value).c_str());
}

int IniFileSubstitute::WriteFloat(const char* section, const char* key, float value) {
  // "%f" keeps six decimals, so 0.1 is stored as "0.100000" and a size below 0.0000005 is stored
  // as zero.
  return WriteStr(section, key, FormatC("%f", static_cast<double>(value)).c_str());
}

int IniFileSubstitute::GetInt(const char* section, const char* key, int defaultValue) {
  char buffer[kNumberBufferSize];
  // The default stands in for a missing or empty setting; a stored "0" gives 0, and text that is
  // no number still goes to AtoiC.
  if (ReadStr(section, key, buffer, sizeof buffer) != 1) return defaultValue;
  return AtoiC(buffer);
}

float IniFileSubstitute::GetFloat(const char* section, const char* key) {
  char buffer[kNumberBufferSize];
  if (ReadStr(section, key, buffer, sizeof buffer) != 1) return 0.0f;
  return static_cast<float>(AtofC(buffer));
}

GUID IniFileSubstitute::GetGuidFromINI(const char* key) {
  char text[kGuidBufferSize];
  ReadStr(settings::kMisc, key, text, sizeof text);
  GUID guid = GUID_NULL;
  if (CGUIDUtils::GUIDFromString(text, &guid) == S_OK) return guid;
  // Reached for missing as well as unreadable text, so this read can change the store. Writing the
  // new GUID back makes the next call with the same key return the same one.
  if (CoCreateGuid(&guid) != S_OK) {
    AppMessageBox("Failed to create the GUID", ids::kErrorCaption, MB_OK);
    return GUID_NULL;
  }
  char created[CGUIDUtils::kGuidTextLength + 1];
  CGUIDUtils::StringFromGUID(&guid, created);
  WriteStr(settings::kMisc, key, created);
  return guid;
}
