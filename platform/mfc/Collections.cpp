/*
 * Saves and loads the collections through an archive and keeps the two structures of the string
 * map in step. Each Serialize here runs both ways: storing writes the count and then the elements,
 * loading reads them back in that order. The map keeps its pairs in a list, which gives the order,
 * and an index from key to list iterator, which gives the lookup; a pair must enter and leave both
 * together. SetAt, copying and loading add pairs through operator[], so a repeated key is settled
 * in one place.
 */
#include "platform/mfc/Collections.h"

#include <algorithm>

#include "platform/mfc/CArchive.h"

IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)

namespace {

// Room reserved for count elements of at least minBytes each: never more than
// the rest of the file can hold, whatever count it claims.
size_t ReserveFor(const CArchive& ar, DWORD count, ULONGLONG minBytes) {
  // With 100 bytes left and minBytes 2, a claimed count of 1000000 reserves 50 places.
  return static_cast<size_t>(std::min<ULONGLONG>(count, ar.GetBytesRemaining() / minBytes));
}

// Values stored as one raw block: the count, then count * sizeof(T) bytes.
template <class T>
void SerializeRaw(CArchive& ar, std::vector<T>& data) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(data.size()));
    ar.Write(data.data(), static_cast<UINT>(data.size() * sizeof(T)));
    return;
  }
  DWORD count = ar.ReadCount();
  // The product is taken in 64 bits: 0x40000000 DWORDs make 4 GiB, which would wrap to 0 in 32
  // bits.
  ar.CheckAvailable(ULONGLONG(count) * sizeof(T));
  std::vector<T> loaded(count);
  ar.Read(loaded.data(), static_cast<UINT>(loaded.size() * sizeof(T)));
  // Reached only after the whole block is read, so an exception on the way leaves the old contents
  // in place.
  data = std::move(loaded);
}

}  // namespace

void CObArray::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(m_data.size()));
    for (CObject* p : m_data) ar << p;
    return;
  }
  DWORD count = ar.ReadCount();
  m_data.clear();
  // Every object takes at least its two-byte tag.
  m_data.reserve(ReserveFor(ar, count, 2));
  for (DWORD i = 0; i < count; ++i) {
    CObject* p = nullptr;
    ar >> p;
    m_data.push_back(p);
  }
}

void CStringArray::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(m_data.size()));
    for (const CString& s : m_data) ar << s;
    return;
  }
  DWORD count = ar.ReadCount();
  m_data.clear();
  m_data.reserve(ReserveFor(ar, count, 1));
  for (DWORD i = 0; i < count; ++i) {
    CString s;
    ar >> s;
    m_data.push_back(std::move(s));
  }
}

void CDWordArray::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  SerializeRaw(ar, m_data);
}

void CWordArray::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  SerializeRaw(ar, m_data);
}

CMapStringToString::CMapStringToString(const CMapStringToString& other) : CObject(other) { Rebuild(other); }

CMapStringToString& CMapStringToString::operator=(const CMapStringToString& other) {
  // Rebuild empties this map before it reads the other, so assigning a map to itself would lose
  // its pairs.
  if (&other != this) Rebuild(other);
  return *this;
}

// The index holds iterators into this map's own list, so a copy rebuilds it.
void CMapStringToString::Rebuild(const CMapStringToString& other) {
  RemoveAll();
  for (const Assoc& a : other.m_list) SetAt(a.key, a.value);
}

BOOL CMapStringToString::Lookup(LPCTSTR key, CString& rValue) const {
  auto found = m_index.find(key ? key : "");
  if (found == m_index.end()) return FALSE;
  rValue = found->second->value;
  return TRUE;
}

CString& CMapStringToString::operator[](LPCTSTR key) {
  std::string k = key ? key : "";
  auto found = m_index.find(k);
  if (found != m_index.end()) return found->second->value;
  // List nodes do not move, so the iterator kept in the index and the reference returned stay
  // valid while other pairs come and go. The pair copies k before k is moved into the index.
  m_list.push_back({CString(k), CString()});
  auto it = std::prev(m_list.end());
  m_index.emplace(std::move(k), it);
  return it->value;
}

void CMapStringToString::SetAt(LPCTSTR key, LPCTSTR newValue) { (*this)[key] = newValue; }

BOOL CMapStringToString::RemoveKey(LPCTSTR key) {
  auto found = m_index.find(key ? key : "");
  if (found == m_index.end()) return FALSE;
  // The list goes first, because the iterator it needs is stored in the index entry erased next.
  m_list.erase(found->second);
  m_index.erase(found);
  return TRUE;
}

void CMapStringToString::RemoveAll() {
  m_index.clear();
  m_list.clear();
}

POSITION CMapStringToString::GetStartPosition() const {
  if (m_list.empty()) return nullptr;
  return reinterpret_cast<POSITION>(const_cast<Assoc*>(&m_list.front()));
}

void CMapStringToString::GetNextAssoc(POSITION& rNextPosition, CString& rKey, CString& rValue) const {
  assert(rNextPosition);
  const Assoc* a = reinterpret_cast<const Assoc*>(rNextPosition);
  // A position is the address of a pair, not an iterator, so the index is asked for the pair's
  // place in the list.
  auto it = m_index.find(a->key.str());
  assert(it != m_index.end() && "position of a removed pair");
  auto next = std::next(it->second);
  rNextPosition = next == m_list.end() ? nullptr : reinterpret_cast<POSITION>(const_cast<Assoc*>(&*next));
  rKey = a->key;
  rValue = a->value;
}

void CMapStringToString::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(m_list.size()));
    for (const Assoc& a : m_list) ar << a.key << a.value;
    return;
  }
  DWORD count = ar.ReadCount();
  for (DWORD i = 0; i < count; ++i) {
    CString key, value;
    ar >> key >> value;
    // A key that occurs twice keeps its first place and takes the later value, so fewer than count
    // pairs may be added.
    SetAt(key, value);
  }
}
