// A structure: a fixed building or object of a course, an OBJ object stored
// in documents under a run-time class of its own.
#pragma once

#include "library/FileKinds.h"
#include "library/items/Lib3DObject.h"

class CLibStructure : public CLibOBJObject {
  DECLARE_SERIAL(CLibStructure)
public:
  static constexpr UINT kSchema = 1;

  CLibStructure() = default;
  ~CLibStructure() override = default;

  // The OBJ object's load and its result.
  bool Load(const char* path) override { return CLibOBJObject::Load(path); }
  int GetObjectKind() override { return kFileStructures; }
};
