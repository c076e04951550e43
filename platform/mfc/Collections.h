// The framework's collections: arrays of object pointers, plain pointers,
// strings, DWORDs and WORDs, typed pointer arrays over them, and a map of
// strings to strings.
//
// Arrays hold what they are given and own nothing: the pointers in a CObArray
// or CPtrArray are freed by whoever put them there. An index outside the array
// is a caller's mistake (assert); InsertAt and SetAtGrow past the end extend
// the array with empty elements, as the framework's do.
//
// CMapStringToString iterates in insertion order (a key set again keeps its
// place). The framework's own map iterates in its hash order; no file relies
// on that order being reproduced, only on the count and the pairs.
#pragma once

#include <cassert>
#include <list>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CArchive;

// The array operations shared by every array class, on elements of type T.
template <class T>
class CArrayBase : public CObject {
public:
  using ArgType = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

  int GetSize() const { return static_cast<int>(m_data.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_data.empty(); }
  // Grows with empty elements (null, 0, "") or cuts. nGrowBy is accepted for
  // callers written against the framework; growth is the vector's.
  void SetSize(int nNewSize, int nGrowBy = -1) {
    (void)nGrowBy;
    assert(nNewSize >= 0);
    m_data.resize(static_cast<size_t>(nNewSize < 0 ? 0 : nNewSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }

  T GetAt(int nIndex) const { return m_data[Checked(nIndex)]; }
  void SetAt(int nIndex, ArgType newElement) { m_data[Checked(nIndex)] = newElement; }
  T& ElementAt(int nIndex) { return m_data[Checked(nIndex)]; }
  const T* GetData() const { return m_data.data(); }
  T* GetData() { return m_data.data(); }
  T operator[](int nIndex) const { return GetAt(nIndex); }
  T& operator[](int nIndex) { return ElementAt(nIndex); }

  void SetAtGrow(int nIndex, ArgType newElement) {
    assert(nIndex >= 0);
    if (nIndex >= GetSize()) SetSize(nIndex + 1);
    m_data[static_cast<size_t>(nIndex)] = newElement;
  }
  // The index of the new last element.
  int Add(ArgType newElement) {
    m_data.push_back(newElement);
    return GetUpperBound();
  }
  // Appends a copy of the other array's elements; the index of the first.
  int Append(const CArrayBase& src) {
    int first = GetSize();
    m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    return first;
  }
  void Copy(const CArrayBase& src) {
    if (&src != this) m_data = src.m_data;
  }
  // nCount copies of the element at nIndex; the elements from there move up.
  void InsertAt(int nIndex, ArgType newElement, int nCount = 1) {
    assert(nIndex >= 0 && nCount >= 0);
    if (nIndex > GetSize()) SetSize(nIndex);
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), newElement);
  }
  void InsertAt(int nStartIndex, const CArrayBase* pNewArray) {
    assert(nStartIndex >= 0 && pNewArray && pNewArray != this);
    if (nStartIndex > GetSize()) SetSize(nStartIndex);
    m_data.insert(m_data.begin() + nStartIndex, pNewArray->m_data.begin(), pNewArray->m_data.end());
  }
  // Removes nCount elements from nIndex; the rest move down.
  void RemoveAt(int nIndex, int nCount = 1) {
    assert(nIndex >= 0 && nCount >= 0 && nIndex + nCount <= GetSize());
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
  }

protected:
  size_t Checked(int nIndex) const {
    assert(nIndex >= 0 && nIndex < GetSize() && "array index out of range");
    return static_cast<size_t>(nIndex);
  }

  std::vector<T> m_data;
};

class CObArray : public CArrayBase<CObject*> {
  DECLARE_SERIAL(CObArray)
public:
  // Storing: the count, then each object (WriteObject). Loading: the count,
  // then each object appended as it is read, so an exception leaves the
  // objects read before it and no empty places. The array is emptied first.
  void Serialize(CArchive& ar) override;
};

class CPtrArray : public CArrayBase<void*> {
  DECLARE_DYNAMIC(CPtrArray)
};

class CStringArray : public CArrayBase<CString> {
  DECLARE_SERIAL(CStringArray)
public:
  // The count, then each string; loading empties the array first.
  void Serialize(CArchive& ar) override;
};

class CDWordArray : public CArrayBase<DWORD> {
  DECLARE_SERIAL(CDWordArray)
public:
  // The count, then the values as raw little-endian DWORDs; loading replaces the contents.
  void Serialize(CArchive& ar) override;
};

class CWordArray : public CArrayBase<WORD> {
  DECLARE_SERIAL(CWordArray)
public:
  // The count, then the values as raw little-endian WORDs; loading replaces the contents.
  void Serialize(CArchive& ar) override;
};

// An array of TYPE pointers kept in a CObArray or CPtrArray (BASE_CLASS),
// whose storage and Serialize it uses. Elements are read as TYPE; they are
// assigned with SetAt (a TYPE& into the base's storage is not offered).
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
public:
  TYPE GetAt(int nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
  TYPE operator[](int nIndex) const { return GetAt(nIndex); }
  void SetAt(int nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
  void SetAtGrow(int nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
  int Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
  void InsertAt(int nIndex, TYPE newElement, int nCount = 1) { BASE_CLASS::InsertAt(nIndex, newElement, nCount); }
  void InsertAt(int nStartIndex, const CTypedPtrArray* pNewArray) { BASE_CLASS::InsertAt(nStartIndex, pNewArray); }
};

// An iteration position of a map; null when the iteration is over.
struct CPositionTag;
using POSITION = CPositionTag*;

class CMapStringToString : public CObject {
  DECLARE_SERIAL(CMapStringToString)
public:
  CMapStringToString() = default;
  CMapStringToString(const CMapStringToString& other);
  CMapStringToString& operator=(const CMapStringToString& other);
  CMapStringToString(CMapStringToString&&) = default;
  CMapStringToString& operator=(CMapStringToString&&) = default;

  int GetCount() const { return static_cast<int>(m_list.size()); }
  int GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return m_list.empty(); }

  // TRUE and the value when the key (case-sensitive) is present.
  BOOL Lookup(LPCTSTR key, CString& rValue) const;
  // The value of the key, added empty at the end when absent.
  CString& operator[](LPCTSTR key);
  // Sets the value; a new key goes to the end, an existing one keeps its place.
  void SetAt(LPCTSTR key, LPCTSTR newValue);
  // TRUE when the key was present.
  BOOL RemoveKey(LPCTSTR key);
  void RemoveAll();

  // The first position, null for an empty map.
  POSITION GetStartPosition() const;
  // The pair at the position; the position moves to the next pair (null after
  // the last). The pair just returned may be removed without ending the walk.
  void GetNextAssoc(POSITION& rNextPosition, CString& rKey, CString& rValue) const;

  // The count, then key and value of each pair in iteration order. Loading
  // sets each pair read (SetAt) without emptying the map first.
  void Serialize(CArchive& ar) override;

private:
  struct Assoc {
    CString key;
    CString value;
  };
  using List = std::list<Assoc>;

  void Rebuild(const CMapStringToString& other);

  List m_list;
  std::unordered_map<std::string, List::iterator> m_index;
};
