// The settings of a library document: a small ini kept in memory as
// {key, value} text pairs and saved inside the document file. The key is the
// section and key name run together and lower-cased ("miscscale"); lookups
// ignore case and find the earliest entry of a key.
#pragma once

#include "platform/mfc/Collections.h"
#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CArchive;

// One setting.
struct IniEntryS {
  CString key;    // section followed by key, lower case
  CString value;  // the value as text
};

class IniFileSubstitute : public CTypedPtrArray<CPtrArray, IniEntryS*> {
public:
  // Buffer sizes of the typed reads.
  static constexpr int kNumberBufferSize = 100;
  static constexpr int kGuidBufferSize = 81;

  // An empty store.
  IniFileSubstitute();
  // Deletes every entry.
  ~IniFileSubstitute() override;
  IniFileSubstitute(const IniFileSubstitute&) = delete;
  IniFileSubstitute& operator=(const IniFileSubstitute&) = delete;

  // Storing: the entry count (archive count encoding), then key and value of
  // each entry. Loading: that many pairs appended after the entries already
  // present; nothing is cleared or merged. Archive errors are thrown.
  void Serialize(CArchive& ar) override;

  // Copies the value into the buffer, cut to size - 1 characters and
  // terminated; 1 when the entry exists and its value is not empty, else 0 (a
  // missing entry leaves the empty string).
  int ReadStr(const char* section, const char* key, char* buffer, int size);
  // Sets the value, creating the entry when needed; returns 1.
  int WriteStr(const char* section, const char* key, const char* value);
  // WriteStr of the number as "%d"; returns 1.
  int WriteNum(const char* section, const char* key, int value);
  // WriteStr of the number as "%f"; returns 1.
  int WriteFloat(const char* section, const char* key, float value);
  // The value's leading integer, the default when the setting is missing or empty.
  int GetInt(const char* section, const char* key, int defaultValue);
  // The value's leading number, 0 when the setting is missing or empty.
  float GetFloat(const char* section, const char* key);
  // The GUID in section "Misc" under the key. When the value is missing or no
  // GUID, a new one is created and stored there; when none can be created the
  // user is told ("Failed to create the GUID"), nothing is stored and the
  // answer is GUID_NULL.
  GUID GetGuidFromINI(const char* key);

  // The text of the value, "" when the setting is missing; at most
  // maxLength characters.
  CString ReadString(const char* section, const char* key, int maxLength);

  // Deletes every entry: the store is empty again.
  void DeleteEntries();

protected:
  // The entry of section and key; without bCreate null when there is none,
  // with it a new empty entry appended.
  IniEntryS* GetEntry(const char* section, const char* key, bool bCreate);
};

// The id of a path setting: the control id of its Browse button on the
// "Input/Output Files" page.
enum PathSettingId : int {
  kPathLibrary = 1022,
  kPathCourse = 1023,
  kPathIntermediate = 1024,
  kPathTerrain = 1025,
  kPathObjectPlacement = 1026,
  kPathHiLodTrees = 1027,
  kPathMedLodTrees = 1028,
  kPathLowLodTrees = 1029,
  kPathStructures = 1030,
  kPathPositionFile = 1031,
  kPathSituationFile = 1032,
  kPathTournament = 1033,
  kPathGalleries = 1034,
  kPathReflections = 1035,
  kPathLighting = 1036,
  kPathCoastline = 1038,
};

// One path setting: its id, the label of its row on the page, its section and key.
struct PathSettingInfo {
  int id;
  const char* label;
  const char* section;
  const char* key;
};

// Every path setting, in the order of the ids.
extern const PathSettingInfo kPathSettings[16];

// Sections of the settings store that several readers name.
namespace settings {
constexpr const char* kIntermediateFiles = "intermediate files";
constexpr const char* kPaths16Bit = "paths 16bit";
constexpr const char* kMisc = "Misc";
constexpr const char* kLibraryId = "Library Id";
constexpr const char* kDatFile = "Dat File";
}  // namespace settings

// The section and key of a path setting; any other id gives section
// "intermediate files" and an empty key.
void GetIniKeyForPathId(int id, CString& section, CString& key);
