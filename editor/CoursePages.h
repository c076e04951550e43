// The two settings pages of the editor view, which edit the library
// document's paths and options. Their controls come with the pages' own
// work; here they are the pages the view holds, on their dialog templates.
#pragma once

#include "editor/PropertyPage.h"

class CInOutFilesPage : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 142;
  static constexpr QSize kTemplateUnits{393, 428};
  explicit CInOutFilesPage(QWidget* parent = nullptr)
      : CPropertyPage(kTemplateId, kTemplateUnits, "Input/Output Files", parent) {}
};

class CMiscOptionsPage : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 144;
  static constexpr QSize kTemplateUnits{384, 260};
  explicit CMiscOptionsPage(QWidget* parent = nullptr) : CPropertyPage(kTemplateId, kTemplateUnits, "Misc", parent) {}
};
