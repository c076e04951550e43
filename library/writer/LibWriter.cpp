#include "library/writer/LibWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/Lib3DObject.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "library/items/LieIndicator.h"
#include "library/writer/ConversionPass.h"
#include "library/writer/Registration.h"
#include "library/writer/TextureConversion.h"
#include "platform/assettools/Log.h"
#include "platform/ui/Prompt.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"
#include "resources/StringTable.h"
#include "shared/TextureFlags.h"

using namespace libfile;

namespace {

// Written last in the lie-indicator section, in this order.
constexpr UINT kBuiltinLieIds[] = {builtin::kLieUnplayable, builtin::kLieTee, builtin::kLieHole};

// The count of sections that have no count field of their own goes here.
constexpr size_t kNoCountField = std::numeric_limits<size_t>::max();

template <class T>
void ZeroFill(T& value) {
  std::memset(static_cast<void*>(&value), 0, sizeof value);
}

void ShowUnableToOpen(const char* path) {
  CString text;
  text.Format(LoadStringId(ids::kUnableToOpenLibrary).c_str(), path ? path : "");
  AppMessageBox(text, ids::kErrorCaption, MB_OK);
}

void ShowWriteFailed(const char* path) {
  CString text;
  text.Format(libwriter::kWriteFailed, path ? path : "");
  ReportAndLog(text, ids::kErrorCaption);
}

// An existing file at the path must open for reading and writing, so that a
// write-protected library is never replaced.
bool ExistingTargetOpens(const char* path) {
  if (!tpath::Exists(path)) return true;
  int handle = _sopen(path, _O_RDWR | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
  if (handle < 0) return false;
  _close(handle);
  return true;
}

bool ReadAll(int handle, uint64_t offset, void* data, size_t size) {
  if (_lseek(handle, static_cast<long>(offset), SEEK_SET) < 0) return false;
  return _read(handle, data, static_cast<unsigned>(size)) == static_cast<int>(size);
}

}  // namespace

// The three built-in lie indicators at the end of the lie-bitmap list for
// one WriteLibrary: their files written out, their items made; afterwards the
// items are deleted and only the files this run wrote are removed again.
// A picture whose ".dds" is up to date for it is not written at all (nor
// flushed, nor removed): the item takes the program's picture under the
// file's names, and the file is written only if a conversion needs it after
// all.
class CLibWriter::BuiltinLies {
public:
  explicit BuiltinLies(CDrawableBmpArray& list) : m_list(list) {
    for (UINT id : kBuiltinLieIds) {
      Entry entry{id, false, TakeConverted(id)};
      if (!entry.item) {
        entry.extracted = BuiltinBitmaps::Extract(id, true);
        entry.item = new CLieIndicator;
        entry.item->Load(BuiltinBitmaps::PathOf(id));
      }
      m_entries.push_back(entry);
      m_list.Add(entry.item);
    }
  }
  ~BuiltinLies() {
    for (const Entry& entry : m_entries) {
      if (BuiltinBitmaps::EndDeferral(entry.id) || entry.extracted) BuiltinBitmaps::Extract(entry.id, false);
      for (int i = m_list.GetSize() - 1; i >= 0; --i) {
        if (m_list[i] == entry.item) {
          m_list.RemoveAt(i);
          break;
        }
      }
      delete entry.item;
    }
  }
  BuiltinLies(const BuiltinLies&) = delete;
  BuiltinLies& operator=(const BuiltinLies&) = delete;

private:
  // The item of the picture when no file of it is there and its ".dds" is
  // up to date for it: the file would be written as old as the program that
  // carries it. Null otherwise.
  static CLieIndicator* TakeConverted(UINT id) {
    if (!BuiltinBitmaps::Defer(id)) return nullptr;
    auto item = std::make_unique<CLieIndicator>();
    item->SetFileNameAsGiven(BuiltinBitmaps::PathOf(id));
    item->LoadFromResource(id);
    if (DdsUpToDateAsOf(*item, tpath::ProgramFile())) return item.release();
    BuiltinBitmaps::EndDeferral(id);
    return nullptr;
  }

  struct Entry {
    UINT id;
    bool extracted;
    CLieIndicator* item;
  };
  CDrawableBmpArray& m_list;
  std::vector<Entry> m_entries;
};

uint32_t RelocateDirectoryRecord(LibIndexRecord& record, uint32_t base) {
  if (record.m_cdLocation != record.m_hdLocation || record.m_cdLocation != record.m_location3)
    Error(libwriter::kCorruptRecord);
  record.m_cdLocation = static_cast<int32_t>(static_cast<uint32_t>(record.m_cdLocation) + base);
  record.m_hdLocation = static_cast<int32_t>(static_cast<uint32_t>(record.m_hdLocation) + base);
  record.m_location3 = static_cast<int32_t>(static_cast<uint32_t>(record.m_location3) + base);
  return static_cast<uint32_t>(record.m_size);
}

uint32_t RelocateDirectory(std::span<LibIndexRecord> records, uint32_t base) {
  uint32_t sum = 0;
  for (LibIndexRecord& record : records) sum += RelocateDirectoryRecord(record, base);
  return sum;
}

CLibWriter::CLibWriter(const GUID& libraryId, CTallowmereDoc* document, const char* libraryName)
    : m_LibraryId(libraryId), m_pDocument(document), m_strLibraryName(libraryName ? libraryName : "") {}

CLibWriter::~CLibWriter() {
  m_TextureThumbs.DeleteAllItems();
  m_OwnedThumbs.DeleteAllItems();
  m_Textures.RemoveAll();
  m_Trees.RemoveAll();
  m_Sounds.RemoveAll();
  m_LieBitmaps.RemoveAll();
  m_TreeThumbs.RemoveAll();
  m_EffectTextures.RemoveAll();
  m_SkyDomes.RemoveAll();
  m_Structures.RemoveAll();
  m_StructureThumbs.RemoveAll();
}

void CLibWriter::AddWithThumbnail(CLib3DObject* object, CDrawableBmpArray& objects, CDrawableBmpArray& thumbs) {
  if (!object) return;
  objects.Add(object);
  CDrawableBmp* thumb = object->GetThumbnail();
  if (!thumb) {
    // A thumbnail section holds one record per object.
    thumb = new CLib3DObjectThumb;
    m_OwnedThumbs.Add(thumb);
  }
  thumbs.Add(thumb);
}

void CLibWriter::AddTree(CLib3DTree* tree) { AddWithThumbnail(tree, m_Trees, m_TreeThumbs); }

void CLibWriter::AddObject(CLib3DObject* object) { AddWithThumbnail(object, m_Structures, m_StructureThumbs); }

void CLibWriter::AddTexture(CLibTexture* texture) {
  if (!texture) return;
  m_Textures.Add(texture);
  auto* thumb = new CLib3DObjectThumb;
  thumb->SetThumbName(texture->m_strDescription);
  m_TextureThumbs.Add(thumb);
  for (int k = GetLieCount(texture->m_nType) - 1; k >= 0; --k) {
    CLieIndicator& lie = texture->m_Lies[k];
    if (m_LieBitmaps.FindItemByFileName(lie.GetPath(), false) < 0) m_LieBitmaps.Add(&lie);
  }
}

void CLibWriter::AddEffectTexture(CLibTexture* texture) {
  if (texture) m_EffectTextures.Add(texture);
}

void CLibWriter::AddSkyDome(CLibSkyDome* skyDome) {
  if (skyDome) m_SkyDomes.Add(skyDome);
}

void CLibWriter::AddSound(CLibSound* sound) {
  if (sound) m_Sounds.Add(sound);
}

bool CLibWriter::WriteLibrary(const char* path) {
  if (!ExistingTargetOpens(path)) {
    ShowUnableToOpen(path);
    return false;
  }
  // The library it replaces is dropped from memory while this one is made.
  const CachedPagesRelease previous(path);
  BuiltinLies builtins(m_LieBitmaps);
  ConversionPass ahead;
  ConvertAhead(ahead);
  if (!WriteAllSections(path)) return false;
  RegisterLibrary(m_LibraryId, path, m_strLibraryName, registration::kLibrariesKey);
  DeleteLibrarySwapFiles(m_LibraryId);
  if (m_pDocument) m_pDocument->m_bLibraryWritten = true;
  return true;
}

void CLibWriter::ConvertAhead(ConversionPass& pass) {
  // As the sections will ask for them: terrain textures with their render
  // flags, lie bitmaps plain, grass-effect textures under the grass switch.
  for (int i = 0; i < m_Textures.GetSize(); ++i)
    if (auto* texture = dynamic_cast<CLibTexture*>(m_Textures[i])) pass.Add(*texture, texture->m_RenderProps.m_flags);
  for (int i = 0; i < m_LieBitmaps.GetSize(); ++i)
    if (auto* bitmap = dynamic_cast<CLibBmp*>(m_LieBitmaps[i])) pass.Add(*bitmap, 0);
  {
    ScopedSwitch grass(&ProgramSwitches::grassEffect, true);
    for (int i = 0; i < m_EffectTextures.GetSize(); ++i)
      if (auto* texture = dynamic_cast<CLibTexture*>(m_EffectTextures[i]))
        pass.Add(*texture, texture->m_RenderProps.m_flags);
  }
  pass.Run();
}

long CLibWriter::DirectoryRecordCount() const {
  return 2L * m_Textures.GetSize() + m_LieBitmaps.GetSize() + 5L * m_Trees.GetSize() + m_Structures.GetSize() +
         m_Sounds.GetSize() + m_EffectTextures.GetSize() + m_StructureThumbs.GetSize() + m_TreeThumbs.GetSize() +
         m_TextureThumbs.GetSize() + m_SkyDomes.GetSize();
}

uint32_t CLibWriter::HeaderPartSize() const {
  const long entries = static_cast<long>(m_Textures.GetSize()) + 1;
  return static_cast<uint32_t>(static_cast<long>(kHeaderSize) + DirectoryRecordCount() * static_cast<long>(kIndexRecordSize) +
                               entries * static_cast<long>(kTextureEntrySize));
}

template <class T>
void CLibWriter::PutHeaderField(size_t offset, T value) {
  if (offset == kNoCountField) return;
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(reinterpret_cast<uint8_t*>(&m_Header) + offset, &value, sizeof value);
}

template <class T>
T CLibWriter::HeaderField(size_t offset) const {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&m_Header) + offset, sizeof value);
  return value;
}

long CLibWriter::LibraryPosition() const {
  return m_pLibraryFile ? _tell(m_pLibraryFile->m_hFile) : -1;
}

bool CLibWriter::WriteFailed() {
  m_bWriteFailed = true;
  return false;
}

bool CLibWriter::WriteLibraryBytes(const void* data, size_t size) {
  if (!m_pLibraryFile || _write(m_pLibraryFile->m_hFile, data, static_cast<unsigned>(size)) != static_cast<int>(size))
    m_bWriteFailed = true;
  return !m_bWriteFailed;
}

bool CLibWriter::WriteLibraryBytesAt(uint64_t offset, const void* data, size_t size) {
  if (!m_pLibraryFile || _lseek(m_pLibraryFile->m_hFile, static_cast<long>(offset), SEEK_SET) < 0)
    return WriteFailed();
  return WriteLibraryBytes(data, size);
}

bool CLibWriter::OpenFiles(const char* path) {
  m_bWriteFailed = false;
  if (!m_Target.Open(path ? path : "")) {
    Error(libwriter::kHeaderFileError);
    ShowUnableToOpen(path);
    return false;
  }
  m_pLibraryFile = std::make_unique<TFile>();
  m_pLibraryFile->m_hFile = m_Target.Descriptor();
  m_pLibraryFile->m_bOwnsHandle = 0;  // the temporary file is closed by its commit
  // The payloads go straight behind the header part, through a way into the
  // file of their own.
  m_pDataFile = std::make_unique<TFile>();
  m_pDataFile->m_hFile = m_Target.OpenAnotherDescriptor();
  m_nFlushedFrom = static_cast<long>(HeaderPartSize());
  if (!m_pDataFile->IsOpen() || _lseek(m_pDataFile->m_hFile, m_nFlushedFrom, SEEK_SET) < 0) {
    CString text;
    text.Format("%s for %s (%s).  The library wasn't created.", libwriter::kTempFileError, path ? path : "",
                std::strerror(errno));
    ReportAndLog(text, ids::kErrorCaption);
    m_pDataFile.reset();
    return false;
  }

  LibraryHeader placeholder;
  WriteLibraryBytes(&placeholder, sizeof placeholder);

  m_Header.m_version = kVersion;
  m_Header.m_checksum = 0;
  m_Header.m_guid = m_LibraryId;
  std::memset(m_Header.m_name, 0, sizeof m_Header.m_name);
  std::strncpy(m_Header.m_name, m_strLibraryName.c_str(), kMaxNameLength);
  return !m_bWriteFailed;
}

int32_t CLibWriter::WriteSection(size_t countField, size_t offsetField, CDrawableBmpArray& list, int pass) {
  PutHeaderField<uint32_t>(offsetField, static_cast<uint32_t>(LibraryPosition()));
  PutHeaderField<int16_t>(countField, static_cast<int16_t>(list.GetSize()));
  int32_t sum = 0;
  for (int i = 0; i < list.GetSize(); ++i) {
    sum += list[i]->WriteEntry(*m_pLibraryFile, *m_pDataFile, pass);
    FlushBehind();
  }
  return sum;
}

void CLibWriter::FlushBehind() {
  // Without it the commit's flush waits for every byte of the library at
  // once, after all of them were copied.
  const long at = _tell(m_pDataFile->m_hFile);
  if (at - m_nFlushedFrom < kFlushBehind) return;
  m_Target.StartFlushing(m_nFlushedFrom, at);
  m_nFlushedFrom = at;
}

bool CLibWriter::WriteAllSections(const char* path) {
  // Whatever ends the run, the data file goes and an unfinished library file
  // never replaces the target.
  struct Closer {
    CLibWriter& writer;
    ~Closer() { writer.CloseFiles(false); }
  } closer{*this};
  if (!OpenFiles(path)) return false;
  // The records and the other small pieces reach the file in large writes;
  // gone before the files are closed.
  std::optional<lowio::WriteGathering> gathering(std::in_place,
                                                 {m_pLibraryFile->m_hFile, m_pDataFile->m_hFile});

  auto section = [this](Section s, CDrawableBmpArray& list, int pass) {
    const SectionInfo& info = kSections[s];
    return WriteSection(info.ownCount ? info.countField : kNoCountField, info.offsetField, list, pass);
  };
  auto lowLodLight = [this] {
    if (m_pDocument) m_pDocument->SelectTreeLight(true);
  };

  const int32_t textureBytes = section(kTextureImages, m_Textures, 0);
  if (m_pDocument) m_pDocument->m_nTextureMemory = textureBytes;
  section(kTextureNames, m_Textures, 1);
  section(kLieBitmaps, m_LieBitmaps, 0);

  lowLodLight();
  section(kTreesHigh, m_Trees, 0);
  section(kTreesMedium, m_Trees, 1);
  section(kTreesLow, m_Trees, 2);
  section(kTreesAnimation, m_Trees, 3);
  section(kTreesMediumMesh, m_Trees, 4);
  lowLodLight();
  section(kStructures, m_Structures, 0);
  lowLodLight();
  section(kSounds, m_Sounds, 0);
  {
    ScopedSwitch grass(&ProgramSwitches::grassEffect, true);
    section(kGrassTextures, m_EffectTextures, 0);
  }
  {
    ScopedSwitch noConversion(&ProgramSwitches::convertToDds, false);
    section(kStructureThumbs, m_StructureThumbs, 0);
    section(kTreeThumbs, m_TreeThumbs, 0);
    section(kTextureThumbs, m_TextureThumbs, 0);
  }
  section(kSkyDomes, m_SkyDomes, 0);

  // Every item appends exactly one record; anything else is a failed write
  // (and the data area would not begin where the payloads went).
  if (LibraryPosition() != static_cast<long>(kHeaderSize) + DirectoryRecordCount() * static_cast<long>(kIndexRecordSize))
    m_bWriteFailed = true;

  const bool finished = WriteTextureTable(kTextureEntryCountField, kTextureTableField) && Finalise();
  if (!gathering->Flush()) m_bWriteFailed = true;
  gathering.reset();
  if (!CloseFiles(finished)) {
    ShowWriteFailed(path);
    return false;
  }
  return true;
}

void CLibWriter::BuildTextureRecord(CLibTexture* texture, LibTextureRecord& record, LibLieRecord* lies) {
  const uint32_t type = texture->m_nType;
  const int count = GetLieCount(type);
  record.m_numLies = static_cast<int16_t>(count);
  const bool unplayable = (type & TextureTypeFlags::kUnplayable) != 0;
  const CString unplayableText = LoadStringId(ids::kUnplayable);
  for (int k = 0; k < count; ++k) {
    CLieIndicator& lie = texture->m_Lies[k];
    LibLieRecord& out = lies[k];
    out.m_bitmap = static_cast<int16_t>(m_LieBitmaps.FindItemByFileName(lie.GetPath(), false));
    std::memcpy(out.m_coefs, &lie.m_Coefs, sizeof out.m_coefs);
    out.m_typeWord = type;
    const int sound = m_pDocument ? m_pDocument->FindSoundIndex(lie.GetSoundRef()) : lie.GetSoundRef().GetId();
    out.m_sound = static_cast<int16_t>(sound);
    const CString& text = unplayable ? unplayableText : lie.m_strLieText;
    std::memset(out.m_text, 0, sizeof out.m_text);
    std::memcpy(out.m_text, text.c_str(), std::min(sizeof out.m_text, static_cast<size_t>(text.GetLength())));
    out.m_zero = 0;
  }
  TexRenderPropsC& props = texture->m_RenderProps;
  if (props.m_grassEffect >= m_EffectTextures.GetSize()) props.m_grassEffect = TexRenderPropsC::kNoGrassEffect;
  std::memcpy(&record.m_renderProps, &props, sizeof record.m_renderProps);
  BYTE rect[sizeof(LibObjRectRecord)];
  texture->m_ObjRect.GetLibraryRecord(rect);
  std::memcpy(&record.m_rect, rect, sizeof record.m_rect);
}

bool CLibWriter::WriteTextureTable(size_t countField, size_t offsetField) {
  const uint32_t tableOffset = static_cast<uint32_t>(LibraryPosition());
  const int n = m_Textures.GetSize();
  const size_t entries = static_cast<size_t>(n) + 1;
  PutHeaderField<uint32_t>(offsetField, tableOffset);
  PutHeaderField<int16_t>(countField, static_cast<int16_t>(entries));

  // Every byte of the table is one of a record or a lie area put below.
  const size_t tableBytes = kTextureEntrySize * entries;
  const std::unique_ptr<uint8_t[]> table(new uint8_t[tableBytes]);
  const size_t lieAreas = kTextureRecordSize * entries;
  auto put = [&](size_t i, LibTextureRecord& record, const LibLieRecord (&lies)[kLiesPerTexture]) {
    record.m_lieArea = tableOffset + static_cast<uint32_t>(lieAreas + kLieAreaSize * i);
    std::memcpy(table.get() + kTextureRecordSize * i, &record, sizeof record);
    std::memcpy(table.get() + lieAreas + kLieAreaSize * i, lies, kLieAreaSize);
  };
  for (int i = 0; i < n; ++i) {
    LibTextureRecord record;
    LibLieRecord lies[kLiesPerTexture];
    ZeroFill(record);
    ZeroFill(lies);
    BuildTextureRecord(static_cast<CLibTexture*>(m_Textures[i]), record, lies);
    put(static_cast<size_t>(i), record, lies);
  }

  LibTextureRecord outOfBounds;
  LibLieRecord lies[kLiesPerTexture];
  ZeroFill(outOfBounds);
  ZeroFill(lies);
  std::memcpy(lies[0].m_coefs, kOutOfBoundsCoefs, sizeof lies[0].m_coefs);
  lies[0].m_typeWord = kOutOfBoundsType;
  lies[0].m_sound = kOutOfBoundsSound;
  std::memcpy(lies[0].m_text, kOutOfBoundsText, std::strlen(kOutOfBoundsText));
  lies[0].m_bitmap = kNoBitmap;
  put(static_cast<size_t>(n), outOfBounds, lies);

  return WriteLibraryBytes(table.get(), tableBytes);
}

bool CLibWriter::Finalise() {
  if (m_bWriteFailed) return false;
  const int library = m_pLibraryFile->m_hFile;
  const uint32_t headerPart = static_cast<uint32_t>(LibraryPosition());
  if (headerPart != HeaderPartSize()) return WriteFailed();
  m_Header.m_headerSize = headerPart;
  const long fileSize = _tell(m_pDataFile->m_hFile);

  // The payloads were written in their final place, so the records hold file
  // offsets already (moved by nothing); the pass checks them and sums their
  // sizes.
  const uint32_t table = HeaderField<uint32_t>(kTextureTableField);
  std::vector<LibIndexRecord> directory((table - kHeaderSize) / kIndexRecordSize);
  const size_t directoryBytes = directory.size() * kIndexRecordSize;
  if (!ReadAll(library, kHeaderSize, directory.data(), directoryBytes)) return WriteFailed();
  m_Header.m_dataSize = RelocateDirectory(directory, 0);
  if (static_cast<long>(headerPart) + static_cast<long>(m_Header.m_dataSize) != fileSize) m_bWriteFailed = true;

  // The header, then its checksum over the header part as it is on disk.
  if (!WriteLibraryBytesAt(0, &m_Header, sizeof m_Header)) return false;
  const std::unique_ptr<uint8_t[]> headerBytes(new uint8_t[headerPart]);  // read over in full
  if (!ReadAll(library, 0, headerBytes.get(), headerPart)) {
    Error(libwriter::kReadError);
    return WriteFailed();
  }
  auto* image = reinterpret_cast<LibraryHeader*>(headerBytes.get());
  image->Fixup(reinterpret_cast<intptr_t>(headerBytes.get()));
  m_Header.m_checksum = LibraryHeader::ComputeCRC(headerBytes.get(), headerPart);
  return WriteLibraryBytesAt(0, &m_Header, sizeof m_Header);
}

bool CLibWriter::CloseFiles(bool commit) {
  m_pDataFile.reset();  // the second way into the library file, closed before its commit
  if (m_pLibraryFile) {
    m_pLibraryFile->m_hFile = -1;  // the commit closes it
    m_pLibraryFile.reset();
  }
  // Only a file written in full is renamed over the target.
  const bool committed = commit && !m_bWriteFailed && m_Target.Commit();
  m_Target.Abandon();
  return committed;
}
