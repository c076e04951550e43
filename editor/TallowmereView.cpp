#include "editor/TallowmereView.h"

#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "editor/CoursePages.h"
#include "editor/ItemPages.h"
#include "editor/QtText.h"
#include "library/TallowmereDoc.h"
#include "resources/StringTable.h"

CTallowmereView::CTallowmereView(QWidget* parent) : QWidget(parent) {}

CTallowmereView::~CTallowmereView() {
  // The pages are the sheet's children and go with it.
  delete m_sheet;
}

bool CTallowmereView::Create() {
  if (!GetDocument() || m_sheet) return m_sheet != nullptr;
  m_sheet = new CPropertySheet(this);
  m_sheet->setObjectName(QString::number(kSheetId));
  // Every tab stays in sight: the sheet is made as wide as its tabs need.
  m_sheet->setUsesScrollButtons(false);

  // Each item page shows its document list itself; a document of another
  // class has no lists.
  auto* doc = dynamic_cast<CTallowmereDoc*>(GetDocument());
  auto list = [doc](CDrawableBmpArray CTallowmereDoc::*member) { return doc ? &(doc->*member) : nullptr; };
  auto* terrain = new TexturePageC(list(&CTallowmereDoc::m_Textures), ids::kTerrainTexturesPage);
  auto* objectTextures = new OtherTexturePageC(list(&CTallowmereDoc::m_Textures), ids::kObjectTexturesPage);
  auto* grass = new GrassTexturePageC(list(&CTallowmereDoc::m_GrassTextures), ids::kGrassTexturesPage);
  auto* sound = new CSoundPage(list(&CTallowmereDoc::m_Sounds), ids::kSoundPage);
  auto* objects = new ObjectEditBmpPageC(list(&CTallowmereDoc::m_Trees), ids::kObjectsPage);
  auto* skydome = new SkydomePageC(list(&CTallowmereDoc::m_SkyDomes), ids::kPanoramaPage);
  auto* structures = new Object3DPageC(list(&CTallowmereDoc::m_Structures), ids::kStructuresPage);
  m_pages = {terrain, objectTextures, grass, sound, objects, skydome, structures, new CInOutFilesPage(doc),
             new CMiscOptionsPage(doc)};
  for (CPropertyPage* page : m_pages) {
    page->setObjectName(QString::fromLatin1(page->metaObject()->className()));
    m_sheet->addTab(page, ToQString(page->GetCaption()));
    if (page == objects) objects->SetSingleItemMode(true);
  }
  skydome->SetSingleItemMode(false);
  m_itemPages = {terrain, objectTextures, grass, skydome, sound, objects, structures};

  m_sheet->move(0, 0);
  QSize size = m_sheet->sizeHint();
  // The sheet's own hint stops at the screen's width; the tabs never do.
  if (auto* tabs = m_sheet->findChild<QTabBar*>()) size.setWidth(std::max(size.width(), tabs->sizeHint().width() + 4));
  m_sheet->resize(size);
  setFixedSize(m_sheet->size());
  FitParentFrame();
  return true;
}

void CTallowmereView::FitParentFrame() {
  if (m_fitted || !m_sheet) return;
  // A view is put into its frame before it is created; the frame may also
  // hold it through an intermediate widget.
  CFittingFrame* frame = nullptr;
  for (QWidget* w = parentWidget(); !frame && w; w = w->parentWidget()) frame = dynamic_cast<CFittingFrame*>(w);
  if (!frame) return;
  m_fitted = true;
  frame->FitToView();
}

void CTallowmereView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  if (lHint == kStoreHint) {
    UpdateAllPages();
    return;
  }
  for (LibBitmapsPageC* page : m_itemPages)
    if (page) page->Refresh(pSender, lHint, pHint);
}

void CTallowmereView::UpdateAllPages() {
  for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it)
    if (*it && (*it)->HasWindow()) (*it)->UpdateData(TRUE);
}
