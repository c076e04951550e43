// The item pages of the editor view: each shows one item list of the library
// document. The grid, the single-item list and the Add and Remove All
// buttons come with the pages' own work; here they are the pages the view
// holds, on dialog template 133.
#pragma once

#include "editor/PropertyPage.h"
#include "platform/mfc/Document.h"

class LibBitmapsPageC : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 133;
  static constexpr QSize kTemplateUnits{498, 401};

  // A page captioned with the string id.
  explicit LibBitmapsPageC(UINT captionId, QWidget* parent = nullptr);

  // The document changed: the page shows its list afresh. The arguments are
  // those of the view's update and are not looked at.
  virtual void Refresh(CView* sender, LPARAM hint, CObject* hintObject);

  // One item drawn large, chosen from a list, instead of the grid; switched
  // on by the view before the page is first shown.
  void SetSingleItemMode(bool on) { m_singleItemMode = on; }
  bool SingleItemMode() const { return m_singleItemMode; }

private:
  bool m_singleItemMode = false;
};

class TexturePageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit TexturePageC(UINT captionId, QWidget* parent = nullptr) : LibBitmapsPageC(captionId, parent) {}
};

class OtherTexturePageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit OtherTexturePageC(UINT captionId, QWidget* parent = nullptr) : LibBitmapsPageC(captionId, parent) {}
};

class GrassTexturePageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit GrassTexturePageC(UINT captionId, QWidget* parent = nullptr) : LibBitmapsPageC(captionId, parent) {}
};

class CSoundPage : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit CSoundPage(UINT captionId, QWidget* parent = nullptr) : LibBitmapsPageC(captionId, parent) {}
};

class ObjectEditBmpPageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit ObjectEditBmpPageC(UINT captionId, QWidget* parent = nullptr) : LibBitmapsPageC(captionId, parent) {}
};

class SkydomePageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit SkydomePageC(UINT captionId, QWidget* parent = nullptr) : LibBitmapsPageC(captionId, parent) {}
};

class Object3DPageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit Object3DPageC(UINT captionId, QWidget* parent = nullptr) : LibBitmapsPageC(captionId, parent) {}
};
