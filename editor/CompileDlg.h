// Create Course in the editor: the "Compile Options" dialog, which chooses
// the lighting, reflection and coastline data of the course, and the command
// that runs it.
#pragma once

#include <cstdint>

#include "editor/Dialog.h"

class CTallowmereDoc;

class CCompileDlg : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 273;
  // Each group's radios in template order: "None", "Include cached data",
  // "Recalculate"; the value is the index of the one checked.
  static constexpr UINT kLightingIds[3] = {1114, 1113, 1018};
  static constexpr UINT kReflectionsIds[3] = {1117, 1116, 1115};
  static constexpr UINT kCoastlineIds[3] = {1121, 1122, 1123};

  // Lighting and reflections "None", coastline "Include cached data".
  explicit CCompileDlg(QWidget* parent = nullptr);

  // CompileDataChoice values.
  int32_t m_lighting = 0;
  int32_t m_reflections = 0;
  int32_t m_coastline = 1;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

// Create Course (menu 32777): the "Compile Options" dialog; on OK the
// settings pages' fields go into the settings, then CreateCourse with the
// choices in the interactive run. An interactive document then says "Done"
// when the course was written, and shows the log either way. Cancel changes
// nothing.
void OnCreateCourse(CTallowmereDoc& doc);
