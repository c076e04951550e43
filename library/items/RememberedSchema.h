// The archive schema that an item class takes from the first object of its
// class read from a document and uses for all the others (textures, sounds,
// trees). Every one registers itself, so the document's serialisation can
// forget them all when it starts.
#pragma once

#include "platform/win/Types.h"

class CArchive;

class RememberedSchema {
public:
  // Not yet read: -1. Registers the schema (for static objects: at start-up).
  RememberedSchema();
  ~RememberedSchema();
  RememberedSchema(const RememberedSchema&) = delete;
  RememberedSchema& operator=(const RememberedSchema&) = delete;

  // The remembered schema; when none is remembered, the stored schema of the
  // object that the archive is loading (-1 when there is none).
  int Get(CArchive& ar);
  // The remembered schema without asking the archive.
  int Peek() const { return m_nSchema; }
  void Forget() { m_nSchema = -1; }

  // Forgets every registered schema; CTallowmereDoc::Serialize calls it first.
  static void ForgetAll();

private:
  int m_nSchema = -1;
  RememberedSchema* m_pNext = nullptr;
};
