// The sky dome: the panorama mesh around a course, an OBJ object whose corners
// are shared only where their texture coordinates agree.
#pragma once

#include "library/FileKinds.h"
#include "library/items/Lib3DObject.h"

class CLibSkyDome : public CLibOBJObject {
  DECLARE_SERIAL(CLibSkyDome)
public:
  static constexpr int kSkyDomePolyObjectId = 667;
  static constexpr UINT kSchema = 1;
  // The picture of a dome: its file name followed by this, in the panorama folder.
  static constexpr const char* kLowPictureFormat = "%s-low.tga";

  // An OBJ object that splits at texture seams.
  CLibSkyDome();
  ~CLibSkyDome() override = default;

  // The OBJ object's load, splitting at seams, and the thumbnail made from
  // the dome's "-low.tga" picture in the panorama folder when it exists; true.
  bool Load(const char* path) override;
  int GetObjectKind() override { return kFileSkydomes; }
  int GetPolyObjectId() override { return kSkyDomePolyObjectId; }
};
