/*
 * Builds the compile options dialog from a table of three radio groups and runs the command behind
 * it. DoDataExchange ties each group to one member, and OnCreateCourse passes these members on
 * once the dialog ends with OK. The constructor and the exchange use the same id arrays, so a
 * radio's place in its array is the value it stands for.
 */
#include "editor/CompileDlg.h"

#include <QButtonGroup>

#include "course/CreateCourse.h"
#include "library/TallowmereDoc.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace {

constexpr const char* kDoneText = "Done";

struct ChoiceGroup {
  const char* title;
  QRect box;
  const UINT* ids;
  const char* texts[3];
  int firstY;  // of the first radio; the others follow 15 units apart
  int widths[3];
};

}  // namespace

CCompileDlg::CCompileDlg(QWidget* parent) : CDialog(kTemplateId, {140, 238}, "Compile Options", parent) {
  const ChoiceGroup kGroups[] = {
      {"Lighting",
       {7, 7, 126, 64},
       kLightingIds,
       {"None", "Include cached data", "Recalculate (take a nap)"},
       22,
       {33, 81, 94}},
      {"Reflections",
       {7, 75, 126, 64},
       kReflectionsIds,
       {"None", "Include cached data", "Recalculate (take a break)"},
       89,
       {33, 81, 100}},
      {"Coastline",
       {7, 143, 126, 64},
       kCoastlineIds,
       {"None", "Include cached data", "Recalculate (go home)"},
       157,
       {33, 81, 87}},
  };
  for (const ChoiceGroup& group : kGroups) {
    m_builder.Group(group.title, group.box);
    // Each box has its own button group, so checking a radio in one box leaves the choices in the
    // other two alone.
    auto* buttons = new QButtonGroup(this);
    // The rows step down from firstY: the Lighting radios stand at y 22, 37 and 52.
    for (int i = 0; i < 3; ++i)
      m_builder.Radio(static_cast<int>(group.ids[i]), group.texts[i], {17, group.firstY + 15 * i, group.widths[i], 10},
                      buttons);
  }
  AddOkCancel({27, 217, 39, 14}, {73, 217, 39, 14});
}

void CCompileDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, kLightingIds, m_lighting);
  DDX_Radio(pDX, kReflectionsIds, m_reflections);
  DDX_Radio(pDX, kCoastlineIds, m_coastline);
}

void OnCreateCourse(CTallowmereDoc& doc) {
  CCompileDlg dialog(nullptr);
  if (dialog.DoModal() != IDOK) return;
  // What is being typed on the settings pages counts, as for Create Library.
  doc.UpdateAllViews(nullptr, CTallowmereDoc::kStoreHint, nullptr);
  // Reflections go before lighting here, unlike in the dialog; all three are int32_t, so a swap
  // would compile unnoticed.
  const bool written = CreateCourse(doc, TRUE, dialog.m_reflections, dialog.m_lighting, dialog.m_coastline);
  if (!doc.m_bInteractive) return;
  if (written) AppMessageBox(kDoneText, ids::kAppTitle, MB_OK);
  ShowAppLogFile();
}
