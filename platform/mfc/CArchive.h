// The framework's binary archive over a CFile, byte for byte in the
// framework's persistent-object format, so documents move between the two.
//
// Encodings (little-endian):
//   BYTE, char: 1 byte; WORD, short: 2; int, LONG, DWORD, unsigned: 4;
//   float: 4, double: 8, IEEE as in memory.
//   CString: length < 255 as one byte; else 0xFF then a WORD when < 0xFFFE;
//            else 0xFF, 0xFFFF, then a DWORD; then the bytes.
//   Count:   a WORD when < 0xFFFF, else 0xFFFF then a DWORD.
//   Object:  0x0000 for null; a new class: 0xFFFF, WORD schema, WORD name
//            length, the name, then the object's Serialize; a class seen
//            before: WORD 0x8000 | index, then the object; an object stored
//            before: WORD index. Classes and objects share one index, from 1,
//            in the order they first occur. An index of 0x7FFF or more is
//            0x7FFF followed by a DWORD (with 0x80000000 set for a class).
//
// Every failure is a CArchiveException carrying the file's path: endOfFile
// when the data ends before what is read (lengths and counts are checked
// against the rest of the file before anything is allocated), badClass for a
// class name no serialisable class bears or a class other than the one
// expected, badSchema for a stored schema that a class without
// VERSIONABLE_SCHEMA does not have, badIndex for a reference to nothing read.
// An object whose Serialize throws while it is loaded is deleted; what it had
// already taken over (members it read) is its destructor's to free.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CDocument;

class CArchive {
public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

  // Tags of the object encoding.
  static constexpr WORD kNullTag = 0x0000;
  static constexpr WORD kNewClassTag = 0xFFFF;
  static constexpr WORD kClassTag = 0x8000;
  static constexpr WORD kBigObjectTag = 0x7FFF;
  static constexpr DWORD kBigClassTag = 0x80000000u;
  static constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;
  // Class names are at most this long; a longer stored name is no class of ours.
  static constexpr WORD kMaxClassName = 63;
  // Length prefixes of strings and counts.
  static constexpr BYTE kByteLengthEscape = 0xFF;
  static constexpr WORD kWordLengthEscape = 0xFFFF;
  static constexpr WORD kWideStringMarker = 0xFFFE;  // a UTF-16 string, never written here
  static constexpr WORD kCountEscape = 0xFFFF;

  // An archive that loads from or stores to the file, which must stay open
  // while the archive is used. nMode: load or store, optionally ORed with
  // bNoFlushOnDelete.
  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096);
  // Closes the archive (flushing what is stored) unless bNoFlushOnDelete was
  // given or it was closed or aborted already; errors are swallowed here.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  CFile* GetFile() const { return m_pFile; }

  // The schema stored for the object being loaded, once: the next call
  // answers (UINT)-1 until another object is loaded.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

  // Storing: writes what is buffered to the file. Loading: gives back what was
  // read ahead, so the file is positioned just after what was consumed.
  void Flush();
  // Flushes and detaches from the file; the file stays open.
  void Close();
  // Detaches without writing what is buffered; never throws.
  void Abort();

  // Reads exactly nMax bytes (endOfFile otherwise) and returns nMax.
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);
  // Bytes left to read: the read-ahead plus the rest of the file.
  ULONGLONG GetBytesRemaining() const;
  // Throws endOfFile unless at least nBytes remain to be read; for callers
  // about to allocate room for data whose size the file gave.
  void CheckAvailable(ULONGLONG nBytes) const;

  DWORD ReadCount();
  void WriteCount(DWORD dwCount);

  // The next object (new, or one loaded before, or null). With a requested
  // class, anything else is badClass.
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
  // Stores the object, or a reference to it when it was stored before. A class
  // without a schema (not serialisable) is badClass.
  void WriteObject(const CObject* pOb);
  // The next class record. When an object reference comes instead it answers
  // null and puts the reference in *pObTag (badIndex when pObTag is null). The
  // stored schema goes to *pSchema, or else to the object schema.
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                           DWORD* pObTag = nullptr);
  void WriteClass(const CRuntimeClass* pClassRef);

  CArchive& operator<<(BYTE by) { return Put(by); }
  CArchive& operator<<(char ch) { return Put(ch); }
  CArchive& operator<<(short w) { return Put(w); }
  CArchive& operator<<(WORD w) { return Put(w); }
  CArchive& operator<<(int i) { return Put(i); }  // also LONG
  CArchive& operator<<(unsigned u) { return Put(u); }  // also DWORD, UINT
  CArchive& operator<<(float f) { return Put(f); }
  CArchive& operator<<(double d) { return Put(d); }
  // The archive has no encoding of these; convert explicitly to a sized type.
  CArchive& operator<<(bool) = delete;
  CArchive& operator<<(long) = delete;
  CArchive& operator<<(unsigned long) = delete;
  CArchive& operator<<(long long) = delete;
  CArchive& operator<<(unsigned long long) = delete;

  CArchive& operator>>(BYTE& by) { return Get(by); }
  CArchive& operator>>(char& ch) { return Get(ch); }
  CArchive& operator>>(short& w) { return Get(w); }
  CArchive& operator>>(WORD& w) { return Get(w); }
  CArchive& operator>>(int& i) { return Get(i); }
  CArchive& operator>>(unsigned& u) { return Get(u); }
  CArchive& operator>>(float& f) { return Get(f); }
  CArchive& operator>>(double& d) { return Get(d); }

  CDocument* m_pDocument = nullptr;  // the document being loaded or stored, when there is one
  CString m_strFileName;             // the file's path, named in exceptions
  UINT m_nMode;

private:
  enum class EntryKind { Null, Class, Object, Dropped };
  struct LoadEntry {
    EntryKind kind;
    void* p;
  };

  template <class T>
  CArchive& Put(T value) {
    Write(&value, sizeof value);
    return *this;
  }
  template <class T>
  CArchive& Get(T& value) {
    Read(&value, sizeof value);
    return *this;
  }

  [[noreturn]] void Fail(int cause) const;
  void RequireLoading() const;
  void RequireStoring() const;
  void RequireFile() const;
  void CheckCount() const;
  void WriteIndex(DWORD nIndex, bool isClass);
  CRuntimeClass* LoadNewClass(UINT* pSchema);
  CRuntimeClass* ClassAt(DWORD nIndex) const;
  CObject* ObjectAt(DWORD nIndex) const;
  void FlushStoreBuffer();

  CFile* m_pFile;
  UINT m_nObjectSchema = static_cast<UINT>(-1);
  std::vector<BYTE> m_buf;
  size_t m_cur = 0;  // loading: next unread byte; storing: bytes waiting
  size_t m_max = 0;  // loading: end of the read-ahead

  DWORD m_nMapCount = 1;  // index 0 is null
  std::unordered_map<const void*, DWORD> m_storeMap;
  std::vector<LoadEntry> m_loadArray;
  std::unordered_map<const CRuntimeClass*, UINT> m_schemaMap;
};

CArchive& operator<<(CArchive& ar, const CString& string);
CArchive& operator>>(CArchive& ar, CString& string);
CArchive& operator<<(CArchive& ar, const CObject* pOb);
CArchive& operator>>(CArchive& ar, CObject*& pOb);
CArchive& operator>>(CArchive& ar, const CObject*& pOb);
