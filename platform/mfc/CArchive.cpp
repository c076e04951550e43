/*
 * Moves values, strings, counts and object graphs between memory and a CFile through one buffer,
 * used for read-ahead when loading and for waiting bytes when storing. The typed operators come
 * down to Read and Write, which check the mode and raise failures through Fail. Objects go through
 * WriteObject and ReadObject, which number classes and objects from one counter; storing keeps the
 * numbers in a map, loading in an array. Both sides must hand out numbers in the same order, or
 * later references name the wrong entry. Storing needs Close or Flush before the last bytes reach
 * the file.
 */
#include "platform/mfc/CArchive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

namespace {
constexpr int kMinBuffer = 64;
// The value GetObjectSchema answers once the stored schema has been taken.
constexpr UINT kNoSchemaRead = static_cast<UINT>(-1);
}  // namespace

CObject* CArchiveReadObject(CArchive& ar, const CRuntimeClass* pClassRefRequested) {
  return ar.ReadObject(pClassRefRequested);
}

// A buffer size below 64, even a negative one, is raised to 64. Slot 0 of the load array is filled
// with a null entry, so array positions match m_nMapCount, which starts at 1, and tag 0 loads as a
// null pointer.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize)
    : m_nMode(nMode), m_pFile(pFile), m_buf(static_cast<size_t>(std::max(nBufSize, kMinBuffer))) {
  assert(pFile);
  if (pFile) m_strFileName = pFile->GetFilePath();
  m_loadArray.push_back({EntryKind::Null, nullptr});
}

CArchive::~CArchive() {
  if (!m_pFile) return;
  if (m_nMode & bNoFlushOnDelete) {
    // Abort drops waiting bytes when storing; when loading, the file stays at the end of the
    // read-ahead, since nothing seeks back.
    Abort();
    return;
  }
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; callers that need to know call Close.
  }
}

void CArchive::Fail(int cause) const { throw CArchiveException(cause, m_strFileName); }

void CArchive::RequireFile() const {
  assert(m_pFile && "archive used after Close or Abort");
  if (!m_pFile) Fail(CArchiveException::generic);
}

void CArchive::RequireLoading() const {
  RequireFile();
  if (!IsLoading()) Fail(CArchiveException::writeOnly);
}

void CArchive::RequireStoring() const {
  RequireFile();
  if (!IsStoring()) Fail(CArchiveException::readOnly);
}

// Taking the schema resets it, so a Serialize that needs it twice must keep its own copy.
UINT CArchive::GetObjectSchema() {
  UINT n = m_nObjectSchema;
  m_nObjectSchema = kNoSchemaRead;
  return n;
}

void CArchive::FlushStoreBuffer() {
  if (m_cur == 0) return;
  size_t n = m_cur;
  m_cur = 0;  // a failed write is not retried by a later flush
  m_pFile->Write(m_buf.data(), static_cast<UINT>(n));
}

void CArchive::Flush() {
  RequireFile();
  if (IsStoring()) {
    FlushStoreBuffer();
    m_pFile->Flush();
  } else {
    // With 4096 bytes read ahead and 100 consumed, this seeks back 3996 bytes. The buffer is
    // emptied first, so the next Read starts from the file again.
    size_t unread = m_max - m_cur;
    m_cur = m_max = 0;
    if (unread) m_pFile->Seek(-static_cast<LONGLONG>(unread), CFile::current);
  }
}

void CArchive::Close() {
  if (!m_pFile) return;
  Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() {
  m_cur = m_max = 0;
  m_pFile = nullptr;
}

// Serves what the buffer holds, then gets the rest from the file. On a short read the caller's
// buffer may already be partly filled when endOfFile is thrown.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
  RequireLoading();
  BYTE* out = static_cast<BYTE*>(lpBuf);
  size_t need = nMax;
  size_t have = std::min(need, m_max - m_cur);
  if (have) std::memcpy(out, m_buf.data() + m_cur, have);
  m_cur += have;
  out += have;
  need -= have;
  if (need == 0) return nMax;

  // The buffer is used up here, so the file position is exactly where the remaining bytes start
  // and the direct read keeps the order.
  if (need >= m_buf.size()) {
    // Large blocks go straight to the caller.
    UINT got = m_pFile->Read(out, static_cast<UINT>(need));
    if (got < need) Fail(CArchiveException::endOfFile);
    return nMax;
  }
  // The refill asks for a whole buffer; near the end of the file fewer bytes are normal, and it
  // fails only when they do not cover this request.
  m_cur = 0;
  m_max = m_pFile->Read(m_buf.data(), static_cast<UINT>(m_buf.size()));
  if (m_max < need) {
    m_cur = m_max;
    Fail(CArchiveException::endOfFile);
  }
  std::memcpy(out, m_buf.data(), need);
  m_cur = need;
  return nMax;
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  RequireStoring();
  if (nMax == 0) return;
  if (m_cur + nMax <= m_buf.size()) {
    std::memcpy(m_buf.data() + m_cur, lpBuf, nMax);
    m_cur += nMax;
    return;
  }
  // Waiting bytes must go out before the new block to keep the order. With a 4096-byte buffer
  // holding 4000, a 200-byte write flushes the 4000 and leaves 200 waiting.
  FlushStoreBuffer();
  if (nMax >= m_buf.size()) {
    m_pFile->Write(lpBuf, nMax);
    return;
  }
  std::memcpy(m_buf.data(), lpBuf, nMax);
  m_cur = nMax;
}

// The file position lies past the read-ahead, so unread buffer bytes are added: 10000 bytes long,
// 4096 read, 100 consumed gives 3996 + 5904 = 9900. A position beyond the end counts as 0, as the
// unsigned subtraction would wrap.
ULONGLONG CArchive::GetBytesRemaining() const {
  RequireLoading();
  ULONGLONG length = m_pFile->GetLength();
  ULONGLONG position = m_pFile->GetPosition();
  return (m_max - m_cur) + (length > position ? length - position : 0);
}

void CArchive::CheckAvailable(ULONGLONG nBytes) const {
  if (nBytes > GetBytesRemaining()) Fail(CArchiveException::endOfFile);
}

DWORD CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != kCountEscape) return w;
  DWORD d;
  *this >> d;
  return d;
}

void CArchive::WriteCount(DWORD dwCount) {
  // 65535 itself takes the long form, because as a WORD it would read back as the escape.
  if (dwCount < kCountEscape) {
    *this << static_cast<WORD>(dwCount);
  } else {
    *this << kCountEscape;
    *this << dwCount;
  }
}

// Called before each number is handed out, so an index stays below the bit that marks classes in
// the long form.
void CArchive::CheckCount() const {
  if (m_nMapCount >= kMaxMapCount) Fail(CArchiveException::badIndex);
}

// Class 5 is written as 0x8005, object 5 as 0x0005. From 0x7FFF on, the short form would collide
// with the escape tags, so class 0x7FFF becomes 0x7FFF, then 0x80007FFF.
void CArchive::WriteIndex(DWORD nIndex, bool isClass) {
  if (nIndex < kBigObjectTag) {
    *this << static_cast<WORD>(nIndex | (isClass ? kClassTag : 0));
  } else {
    *this << kBigObjectTag;
    *this << (nIndex | (isClass ? kBigClassTag : 0));
  }
}

// The class takes its number before its object does: the first object of a class gives class 1 and
// object 2, and a second one is stored as 0x8001 and becomes object 3.
void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  RequireStoring();
  assert(pClassRef);
  if (!pClassRef->IsSerializable()) Fail(CArchiveException::badClass);
  auto found = m_storeMap.find(pClassRef);
  if (found != m_storeMap.end()) {
    WriteIndex(found->second, true);
    return;
  }
  size_t length = std::strlen(pClassRef->m_lpszClassName);
  // A name the loader would refuse must not be written.
  if (length > kMaxClassName) Fail(CArchiveException::badClass);
  *this << kNewClassTag;
  *this << static_cast<WORD>(pClassRef->StoredSchema());
  *this << static_cast<WORD>(length);
  Write(pClassRef->m_lpszClassName, static_cast<UINT>(length));
  CheckCount();
  m_storeMap[pClassRef] = m_nMapCount++;
}

void CArchive::WriteObject(const CObject* pOb) {
  RequireStoring();
  if (!pOb) {
    *this << kNullTag;
    return;
  }
  auto found = m_storeMap.find(pOb);
  if (found != m_storeMap.end()) {
    WriteIndex(found->second, false);
    return;
  }
  WriteClass(pOb->GetRuntimeClass());
  CheckCount();
  // The number is entered before Serialize runs, so an object that points back to itself, directly
  // or through others, is stored as a reference instead of recursing without end.
  m_storeMap[pOb] = m_nMapCount++;
  // Serialize is not const, but storing leaves the object as it was.
  const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::LoadNewClass(UINT* pSchema) {
  WORD schema, length;
  *this >> schema >> length;
  if (length > kMaxClassName) Fail(CArchiveException::badClass);
  char name[kMaxClassName + 1];
  Read(name, length);
  name[length] = '\0';
  CRuntimeClass* pClass = CRuntimeClass::FromName(name);
  // The strlen test refuses a stored name with a zero byte inside, which would otherwise match a
  // class by its first part alone.
  if (!pClass || !pClass->IsSerializable() || std::strlen(name) != length) Fail(CArchiveException::badClass);
  if (schema != pClass->StoredSchema() && !pClass->IsVersionable()) Fail(CArchiveException::badSchema);
  *pSchema = schema;
  return pClass;
}

// The kind is checked before the cast, because classes and objects share the array as untyped
// pointers.
CRuntimeClass* CArchive::ClassAt(DWORD nIndex) const {
  if (nIndex == 0 || nIndex >= m_loadArray.size() || m_loadArray[nIndex].kind != EntryKind::Class)
    Fail(CArchiveException::badIndex);
  return static_cast<CRuntimeClass*>(m_loadArray[nIndex].p);
}

CObject* CArchive::ObjectAt(DWORD nIndex) const {
  if (nIndex >= m_loadArray.size()) Fail(CArchiveException::badIndex);
  const LoadEntry& e = m_loadArray[nIndex];
  // Null is accepted for index 0; a class entry, or an object dropped after a failed load, is
  // refused.
  if (e.kind != EntryKind::Object && e.kind != EntryKind::Null) Fail(CArchiveException::badIndex);
  return static_cast<CObject*>(e.p);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  RequireLoading();
  WORD wTag;
  *this >> wTag;
  DWORD obTag;
  if (wTag == kBigObjectTag) {
    *this >> obTag;
  } else {
    // Brings the short tag into the long layout: 0x8005 becomes 0x80000005. The new-class tag
    // 0xFFFF also gets the class bit, so it passes the test below.
    obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | static_cast<DWORD>(wTag & ~kClassTag);
  }

  if (!(obTag & kBigClassTag)) {
    if (!pObTag) Fail(CArchiveException::badIndex);
    *pObTag = obTag;
    return nullptr;
  }

  CRuntimeClass* pClassRef;
  UINT nSchema;
  if (wTag == kNewClassTag) {
    pClassRef = LoadNewClass(&nSchema);
    CheckCount();
    m_loadArray.push_back({EntryKind::Class, pClassRef});
    ++m_nMapCount;
    m_schemaMap[pClassRef] = nSchema;
  } else {
    pClassRef = ClassAt(obTag & ~kBigClassTag);
    // A later object of a known class carries no schema of its own, so the one stored with the
    // class record is used again.
    auto found = m_schemaMap.find(pClassRef);
    nSchema = found != m_schemaMap.end() ? found->second : pClassRef->StoredSchema();
  }

  if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested)) Fail(CArchiveException::badClass);
  if (pSchema)
    *pSchema = nSchema;
  else
    m_nObjectSchema = nSchema;
  if (pObTag) *pObTag = obTag;
  return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  UINT nSchema = 0;
  DWORD obTag = 0;
  CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);

  // No class means the tag refers to an entry already loaded, or to null; a null result passes
  // whatever class was requested.
  if (!pClassRef) {
    CObject* pOb = ObjectAt(obTag);
    if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested)) Fail(CArchiveException::badClass);
    return pOb;
  }

  CObject* pOb = pClassRef->CreateObject();
  if (!pOb) Fail(CArchiveException::badClass);
  // Entered before its data is read, so the object's own data may refer to it.
  size_t slot = m_loadArray.size();
  try {
    CheckCount();
    m_loadArray.push_back({EntryKind::Object, pOb});
    ++m_nMapCount;
  } catch (...) {
    delete pOb;
    throw;
  }

  // Serialize may load nested objects, which set the schema for themselves; saving and restoring
  // it on both exits gives the outer object its own value back.
  UINT nSchemaSave = m_nObjectSchema;
  m_nObjectSchema = nSchema;
  try {
    pOb->Serialize(*this);
  } catch (...) {
    m_nObjectSchema = nSchemaSave;
    // Later references to it must not reach freed memory.
    m_loadArray[slot] = {EntryKind::Dropped, nullptr};
    delete pOb;
    throw;
  }
  m_nObjectSchema = nSchemaSave;
  return pOb;
}

CArchive& operator<<(CArchive& ar, const CString& string) {
  DWORD length = static_cast<DWORD>(string.GetLength());
  // Length 254 takes one byte; 300 takes 0xFF and a WORD; 0xFFFE and above take the DWORD form,
  // because the two highest WORD values are markers.
  if (length < CArchive::kByteLengthEscape) {
    ar << static_cast<BYTE>(length);
  } else if (length < CArchive::kWideStringMarker) {
    ar << CArchive::kByteLengthEscape << static_cast<WORD>(length);
  } else {
    ar << CArchive::kByteLengthEscape << CArchive::kWordLengthEscape << length;
  }
  ar.Write(string.c_str(), length);
  return ar;
}

CArchive& operator>>(CArchive& ar, CString& string) {
  BYTE b;
  ar >> b;
  DWORD length = b;
  if (b == CArchive::kByteLengthEscape) {
    WORD w;
    ar >> w;
    length = w;
    // The wide-string marker only ever comes from a Unicode build.
    if (w == CArchive::kWideStringMarker) throw CArchiveException(CArchiveException::generic, ar.m_strFileName);
    if (w == CArchive::kWordLengthEscape) ar >> length;
  }
  // The length comes from the file, so it is compared with the bytes left before memory is
  // requested for it.
  ar.CheckAvailable(length);
  // More than a string can hold, even though the file is that long.
  if (length > static_cast<DWORD>(std::numeric_limits<int>::max()))
    throw CArchiveException(CArchiveException::generic, ar.m_strFileName);
  // Reading into a local string leaves the caller's string unchanged when the read throws.
  CString text;
  char* p = text.GetBufferSetLength(static_cast<int>(length));
  ar.Read(p, length);
  string = std::move(text);
  return ar;
}

CArchive& operator<<(CArchive& ar, const CObject* pOb) {
  ar.WriteObject(pOb);
  return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& pOb) {
  pOb = ar.ReadObject(nullptr);
  return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb) {
  pOb = ar.ReadObject(nullptr);
  return ar;
}
