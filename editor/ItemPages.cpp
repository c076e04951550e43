#include "editor/ItemPages.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <memory>

#include "editor/BallBehaviourSheet.h"
#include "editor/BitmapDialog.h"
#include "editor/DialogUnits.h"
#include "editor/ObjectDialogs.h"
#include "editor/PainterDC.h"
#include "editor/QtText.h"
#include "editor/SoundDialogs.h"
#include "editor/TextureDialogs.h"
#include "library/DrawableBmpArray.h"
#include "library/FileKinds.h"
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "platform/util/Dib.h"
#include "platform/win/Gdi.h"
#include "resources/StringTable.h"
#include "shared/TextureFlags.h"

namespace {

// Template 133's controls, in dialog units.
constexpr QRect kItemListUnits{9, 7, 372, 192};
constexpr QRect kAddUnits{169, 380, 50, 14};
constexpr QRect kRemoveAllUnits{259, 380, 50, 14};

// The label font that every item page of every view shares.
int g_labelFontUsers = 0;
std::unique_ptr<QFont> g_labelFont;

QFont& LabelFont() { return *g_labelFont; }

void AcquireLabelFont() {
  if (g_labelFontUsers++ > 0) return;
  g_labelFont = std::make_unique<QFont>(QStringLiteral("Arial"));
  g_labelFont->setPixelSize(14);
  g_labelFont->setWeight(QFont::Medium);
  g_labelFont->setStyleHint(QFont::SansSerif);
}

void ReleaseLabelFont() {
  if (--g_labelFontUsers == 0) g_labelFont.reset();
}

// A cell's title: the file name cut at its last ".", bounded by the title buffer.
QString CellTitle(CDrawableBmp& item) {
  CString name = item.GetFileName();
  const int dot = name.ReverseFind('.');
  if (dot >= 0) name = name.Left(dot);
  if (name.GetLength() >= LibBitmapsPageC::kTitleBufferSize) name = name.Left(LibBitmapsPageC::kTitleBufferSize - 1);
  return ToQString(name);
}

}  // namespace

LibBitmapsPageC::LibBitmapsPageC(CDrawableBmpArray* items, UINT captionId, UINT templateId, QWidget* parent)
    : CPropertyPage(templateId, kTemplateUnits, LoadStringId(captionId), parent), m_items(items) {
  AcquireLabelFont();
  m_itemList = new QComboBox(this);
  m_itemList->setObjectName(QString::number(kItemListId));
  QRect list = DialogUnitsToPixels(kItemListUnits, font());
  m_itemList->setGeometry(list.x(), list.y(), list.width(), m_itemList->sizeHint().height());
  m_itemList->setMaxVisibleItems(std::max(1, list.height() / std::max(1, m_itemList->sizeHint().height())));
  connect(m_itemList, &QComboBox::currentIndexChanged, this, [this] { RepaintAll(); });

  m_addButton = new QPushButton(QStringLiteral("Add"), this);
  m_addButton->setObjectName(QString::number(kAddId));
  m_addButton->setGeometry(DialogUnitsToPixels(kAddUnits, font()));
  connect(m_addButton, &QPushButton::clicked, this, [this] { OnAdd(); });

  m_removeAllButton = new QPushButton(QStringLiteral("Remove All"), this);
  m_removeAllButton->setObjectName(QString::number(kRemoveAllId));
  m_removeAllButton->setGeometry(DialogUnitsToPixels(kRemoveAllUnits, font()));
  connect(m_removeAllButton, &QPushButton::clicked, this, [this] { OnReset(); });
}

LibBitmapsPageC::~LibBitmapsPageC() { ReleaseLabelFont(); }

bool LibBitmapsPageC::Accepts(CDrawableBmp*) { return true; }

CDrawableBmp* LibBitmapsPageC::GetItem(int index) {
  if (!m_items || index < 0 || index >= m_items->GetSize()) return nullptr;
  CDrawableBmp* item = m_items->GetAt(index);
  return item && item->IsListed() && Accepts(item) ? item : nullptr;
}

BOOL LibBitmapsPageC::OnInitDialog() {
  // The grid's scroll bar is made with the window; single-item mode has none.
  if (!m_singleItemMode) {
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QString::number(kScrollBarId));
    m_scrollBar->setRange(0, 100);
    m_scrollBar->show();
    connect(m_scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
      int code = scrollcode::kEndScroll;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = scrollcode::kLineUp; break;
        case QAbstractSlider::SliderSingleStepAdd: code = scrollcode::kLineDown; break;
        case QAbstractSlider::SliderPageStepSub: code = scrollcode::kPageUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = scrollcode::kPageDown; break;
        case QAbstractSlider::SliderMove: code = scrollcode::kThumbTrack; break;
        case QAbstractSlider::SliderToMinimum: code = scrollcode::kTop; break;
        case QAbstractSlider::SliderToMaximum: code = scrollcode::kBottom; break;
        default: break;
      }
      const int thumb = m_scrollBar->sliderPosition();
      // The slider's own step is replaced by the page's rule.
      m_scrollBar->setSliderPosition(m_scrollBar->value());
      OnVScroll(code, thumb);
      m_scrollBar->setSliderPosition(m_scrollBar->value());
    });
  }
  UpdateData(FALSE);
  LayOutGrid();
  m_initialised = true;
  Refresh();
  return TRUE;
}

void LibBitmapsPageC::LayOutGrid() {
  const QRect client = rect();
  m_gridArea = QRect(QPoint(0, 5), QPoint(client.width() - 1, client.height() - 1));
  if (m_addButton) m_gridArea.setBottom(m_addButton->geometry().top() + 5 - 1);
  GetCellMetrics(m_cellWidth, m_cellHeight, m_marginX, m_marginY);
  m_columns = m_cellWidth > 0 ? client.width() / m_cellWidth : 0;
  if (m_scrollBar) {
    const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_scrollBar->setGeometry(client.right() + 1 - width, client.top(), width, client.height());
  }
}

void LibBitmapsPageC::resizeEvent(QResizeEvent* event) {
  CPropertyPage::resizeEvent(event);
  // A sheet may make the page's window before its layout gives the page its
  // final size; the grid follows that size once it is known.
  if (m_initialised) {
    LayOutGrid();
    Refresh();
  }
}

BOOL LibBitmapsPageC::UpdateData(BOOL) {
  m_itemList->setVisible(m_singleItemMode);
  return TRUE;
}

QRect LibBitmapsPageC::GetCellRect(int n) {
  const int columns = std::max(1, m_columns);
  const int left = (n % columns) * m_cellWidth, top = (n / columns) * m_cellHeight;
  // Right and bottom are exclusive, as in the grid's arithmetic.
  return QRect(QPoint(left + m_marginX, top + m_marginY),
               QPoint(left + m_cellWidth - m_marginX - 1, top + m_cellHeight - m_marginY - 1));
}

int LibBitmapsPageC::ScrollPosition() const { return m_scrollBar ? m_scrollBar->value() : 0; }

QRect LibBitmapsPageC::DrawnCell(int n) const {
  return const_cast<LibBitmapsPageC*>(this)->GetCellRect(n).translated(0, m_gridArea.top() - ScrollPosition());
}

void LibBitmapsPageC::DeleteAllTools() {
  m_toolRects.clear();
  m_toolTexts.clear();
}

void LibBitmapsPageC::Refresh(CView*, LPARAM, CObject*) {
  m_shownCount = m_items ? m_items->GetSize() : 0;
  if (!m_items || !m_initialised) return;
  if (m_singleItemMode) {
    m_itemList->clear();
    for (int i = 0; i < m_items->GetSize(); ++i) {
      CDrawableBmp* item = GetItem(i);
      if (!item) continue;
      CString entry;
      entry.Format("%d %s", i, item->GetFileName().c_str());
      m_itemList->addItem(ToQString(entry), i);  // the entry keeps its list index
    }
    m_itemList->setCurrentIndex(m_itemList->count() > 0 ? 0 : -1);
    return;
  }
  DeleteAllTools();
  for (int i = 0; i < m_items->GetSize(); ++i) {
    CDrawableBmp* item = GetItem(i);
    if (!item) continue;
    const int position = static_cast<int>(m_toolRects.size());
    m_toolRects.push_back(GetCellRect(position).translated(0, -ScrollPosition()));
    m_toolTexts.push_back(ToQString(item->GetPath()));
  }
  if (m_items->GetSize() > 0 && m_scrollBar) {
    // From the list's count, not the shown count: a page that hides part of
    // its list scrolls past its last cell.
    m_scrollBar->setRange(GetCellRect(0).top(), GetCellRect(m_items->GetSize() - 1).bottom() + 1);
    ActivateTooltips(true);
  }
}

// The list index of the selected entry: entries skip unlisted items, so the
// entry's position is not the index.
int LibBitmapsPageC::SelectedListIndex() const {
  const QVariant index = m_itemList->currentData();
  return index.isValid() ? index.toInt() : -1;
}

int LibBitmapsPageC::HitTest(QPoint point) {
  if (m_singleItemMode) return SelectedListIndex();
  if (!m_items) return -1;
  const int end = std::min(m_shownCount, m_items->GetSize());
  size_t tool = 0;
  for (int i = 0; i < end; ++i) {
    if (!GetItem(i)) continue;
    if (tool >= m_toolRects.size()) break;
    if (m_toolRects[tool++].contains(point)) return i;
  }
  return -1;
}

CDrawableBmp* LibBitmapsPageC::ItemAt(QPoint point) {
  const int index = HitTest(point);
  if (!m_items || index < 0 || index >= m_items->GetSize()) return nullptr;
  return m_items->GetAt(index);
}

void LibBitmapsPageC::Draw(QPainter& painter, const QRect& clipBox) {
  if (!m_items) return;
  PainterDC dc(painter);
  if (m_singleItemMode) {
    const int sel = SelectedListIndex();
    if (sel < 0 || sel >= m_items->GetSize()) return;
    QRect area = rect();
    area.setTop(m_itemList->geometry().bottom() + 1 + 10);
    area.setBottom(m_addButton->geometry().top() - 10 - 1);
    if (CDrawableBmp* item = GetItem(sel)) item->DrawCentred(&dc, ToRECT(area));
    return;
  }
  QRect clip = clipBox;
  if (clip.top() < m_gridArea.top()) clip.setTop(m_gridArea.top());
  const int end = std::min(m_shownCount, m_items->GetSize());
  int k = 0;
  for (int i = 0; i < end; ++i) {
    CDrawableBmp* item = GetItem(i);
    if (!item) continue;
    const QRect cell = DrawnCell(k++);
    // A cell reaching below the grid stays blank until it is scrolled fully in.
    if (!cell.intersects(clip) || cell.bottom() > m_gridArea.bottom()) continue;
    item->DrawCentred(&dc, ToRECT(cell));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(LabelFont());
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
    painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, CellTitle(*item));
  }
}

void LibBitmapsPageC::OnVScroll(int code, int thumbPosition) {
  if (!m_scrollBar) return;
  const int current = m_scrollBar->value();
  int position = current;
  switch (code) {
    case scrollcode::kLineUp: position = current - m_cellHeight; break;
    case scrollcode::kLineDown: position = current + m_cellHeight; break;
    case scrollcode::kPageUp: position = current - height(); break;
    case scrollcode::kPageDown: position = current + height(); break;
    case scrollcode::kThumbPosition:
    case scrollcode::kThumbTrack: position = thumbPosition; break;
    case scrollcode::kTop: position = m_gridArea.top(); break;
    case scrollcode::kBottom: position = m_gridArea.bottom() + 1; break;
    default: break;
  }
  if (position < m_gridArea.top()) position = m_gridArea.top();
  m_scrollBar->setValue(position);
  if (m_scrollBar->value() != current)
    update(QRect(QPoint(0, m_gridArea.top()), QPoint(m_gridArea.right(), height() - 1)));
  Refresh();
}

void LibBitmapsPageC::OnLButtonDblClk(QPoint point) {
  CDrawableBmp* item = ItemAt(point);
  if (!item) return;
  const DWORD before = item->GetCRC();
  EditItem(item, 0);
  ActivateTooltips(true);
  if (item->GetCRC() != before) SetDocModified();
}

std::vector<std::pair<UINT, QString>> LibBitmapsPageC::ContextMenuEntries() {
  std::vector<std::pair<UINT, QString>> entries{{kEditCommand, QStringLiteral("Edit")}};
  if (dynamic_cast<TexturePageC*>(this)) {
    entries.emplace_back(kRenderPropsCommand, QStringLiteral("Render Props"));
    entries.emplace_back(kObjectCollisionsCommand, QStringLiteral("Object Collisions"));
    entries.emplace_back(kTerrainCollisionsCommand, QStringLiteral("Terrain Collisions"));
  }
  entries.emplace_back(kDeleteCommand, QStringLiteral("Delete"));
  return entries;
}

void LibBitmapsPageC::OnContextMenu(QPoint screenPoint) {
  const QPoint point = mapFromGlobal(screenPoint);
  m_contextItem = ItemAt(point);
  m_contextIndex = -1;
  if (!m_contextItem) return;
  m_contextIndex = HitTest(point);
  QMenu menu(this);
  for (const auto& [id, text] : ContextMenuEntries()) menu.addAction(text)->setData(id);
  if (QAction* chosen = menu.exec(screenPoint)) OnCommand(chosen->data().toUInt());
}

void LibBitmapsPageC::OnCommand(UINT id) {
  if (id == kDeleteCommand) {
    if (m_contextIndex >= 0 && m_items && m_contextIndex < m_items->GetSize()) {
      CString text;
      text.Format(LoadStringId(ids::kDeleteObject).c_str(), m_contextItem->GetPath().c_str());
      if (AppMessageBox(text, ids::kWarningCaption, MB_YESNO) == IDYES) {
        DeleteAllTools();
        CDrawableBmp* item = m_items->GetAt(m_contextIndex);
        m_items->RemoveAt(m_contextIndex);
        delete item;
        Refresh();
        SetDocModified();
        RepaintAll();
      }
    }
    m_contextIndex = -1;
    m_contextItem = nullptr;
  } else if (id >= kEditCommand && id <= kTerrainCollisionsCommand && m_contextItem) {
    EditItem(m_contextItem, static_cast<int>(id - kEditCommand));
    ActivateTooltips(true);
  }
}

CBitmapDialog* LibBitmapsPageC::CreateFileDialog() {
  return new CBitmapDialog(GetFileKind(), TRUE, nullptr, nullptr, kAddDialogFlags, nullptr, this);
}

void LibBitmapsPageC::OnAdd() {
  if (!m_items) return;
  std::unique_ptr<CBitmapDialog> dialog(CreateFileDialog());
  if (!dialog) return;
  if (dialog->DoModal() != IDOK) return;
  CWaitCursor wait;
  for (const CString& path : dialog->GetPathNames()) {
    AddFile(path);
    Refresh();
  }
  SetDocModified();
  RepaintAll();
}

void LibBitmapsPageC::OnReset() {
  if (!m_items || m_items->GetSize() == 0) return;
  if (AppMessageBoxId(ids::kDeleteAllObjects, ids::kWarningCaption, MB_YESNO) != IDYES) return;
  // Every item of the list goes, also those this page does not show.
  m_items->DeleteAllItems();
  m_shownCount = 0;
  m_itemList->clear();
  SetDocModified();
  RepaintAll();
}

void LibBitmapsPageC::SetDocModified() {
  if (CTallowmereDoc* doc = GetAppActiveDocument()) doc->SetModifiedFlag(TRUE);
}

BOOL LibBitmapsPageC::OnSetActive() {
  ActivateTooltips(true);
  if (m_items && m_shownCount != m_items->GetSize()) Refresh();
  return CPropertyPage::OnSetActive();
}

BOOL LibBitmapsPageC::OnKillActive() {
  ActivateTooltips(false);
  return CPropertyPage::OnKillActive();
}

bool LibBitmapsPageC::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (size_t t = 0; m_tooltipsActive && t < m_toolRects.size(); ++t) {
      if (m_toolRects[t].contains(help->pos())) {
        QToolTip::showText(help->globalPos(), m_toolTexts[t], this, m_toolRects[t]);
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return CPropertyPage::event(event);
}

void LibBitmapsPageC::showEvent(QShowEvent* event) {
  CPropertyPage::showEvent(event);
  if (!InSheet()) OnSetActive();
}

void LibBitmapsPageC::hideEvent(QHideEvent* event) {
  if (!InSheet()) OnKillActive();
  CPropertyPage::hideEvent(event);
}

void LibBitmapsPageC::paintEvent(QPaintEvent* event) {
  if (!m_items) return;
  QPainter painter(this);
  Draw(painter, event->rect());
}

void LibBitmapsPageC::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->position().toPoint());
}

void LibBitmapsPageC::contextMenuEvent(QContextMenuEvent* event) { OnContextMenu(event->globalPos()); }

// Texture pages.

void TexturePageC::EditItem(CDrawableBmp* item, int editKind) {
  auto* texture = dynamic_cast<CLibTexture*>(item);
  if (!texture) return;
  switch (editKind) {
    case 0: {
      CTexturePropsDlg dialog(texture, this);
      dialog.DoModal();
      break;
    }
    case 1: {
      CRenderPropsDlg dialog(texture, this);
      dialog.DoModal();
      break;
    }
    case 2: EditObjectCollisions(*texture); break;
    case 3: {
      CBallBaviorSheet sheet(texture, ids::kBallPropertiesCaption, this, 0);
      sheet.DoModal();
      break;
    }
    default: break;
  }
}

void TexturePageC::GetCellMetrics(int& cellWidth, int& cellHeight, int& marginX, int& marginY) {
  cellWidth = cellHeight = 150;
  marginX = marginY = 8;
}

void TexturePageC::AddFile(const CString& path) {
  auto* texture = new CLibTexture;
  texture->Load(path);
  Items()->Add(texture);
}

int TexturePageC::GetFileKind() { return kFileTextures; }

bool TexturePageC::Accepts(CDrawableBmp* item) {
  auto* texture = dynamic_cast<CLibTexture*>(item);
  return texture && IsTerrainTexture(texture->m_nType);
}

void OtherTexturePageC::AddFile(const CString&) {}

bool OtherTexturePageC::Accepts(CDrawableBmp* item) {
  auto* texture = dynamic_cast<CLibTexture*>(item);
  return texture && !IsTerrainTexture(texture->m_nType);
}

BOOL OtherTexturePageC::OnInitDialog() {
  TexturePageC::OnInitDialog();
  AddButton()->hide();
  RemoveAllButton()->hide();
  return TRUE;
}

bool GrassTexturePageC::Accepts(CDrawableBmp*) { return true; }

// Sounds.

void CSoundPage::EditItem(CDrawableBmp* item, int) {
  auto* sound = dynamic_cast<CLibSound*>(item);
  if (!sound) return;
  CSoundPropsDlg dialog(sound, nullptr);
  if (dialog.DoModal() == IDOK) RepaintAll();
}

void CSoundPage::GetCellMetrics(int& cellWidth, int& cellHeight, int& marginX, int& marginY) {
  cellWidth = cellHeight = 64;
  marginX = marginY = 8;
}

void CSoundPage::AddFile(const CString& path) {
  auto* sound = new CLibSound;
  sound->m_Sound.SetId(SoundRefC::kNoSoundId);
  sound->Load(path);
  Items()->Add(sound);
}

int CSoundPage::GetFileKind() { return kFileSounds; }

CBitmapDialog* CSoundPage::CreateFileDialog() {
  const CString filter = LoadStringId(ids::kSoundFilter);
  return new CBitmapDialog(kFileSounds, TRUE, "*.wav", nullptr, kAddDialogFlags, filter.c_str(), this);
}

// Structures, 3D objects and sky domes.

void Object3DPageC::EditItem(CDrawableBmp* item, int) {
  auto* structure = dynamic_cast<CLibOBJObject*>(item);
  // The description is the thumbnail's name text; without a thumbnail there
  // is nowhere to keep one.
  CLib3DObjectThumb* thumb = structure ? structure->GetThumbnail() : nullptr;
  if (!thumb) return;
  StructureProps dialog(nullptr);
  dialog.m_strDescription = thumb->GetThumbName();
  if (dialog.DoModal() == IDOK) thumb->SetThumbName(dialog.m_strDescription);
}

void Object3DPageC::GetCellMetrics(int& cellWidth, int& cellHeight, int& marginX, int& marginY) {
  cellWidth = cellHeight = 150;
  marginX = marginY = 8;
}

void Object3DPageC::AddFile(const CString& path) {
  auto* structure = new CLibStructure;
  {
    ScopedSwitch origin(&ProgramSwitches::structureTextures, true);
    structure->Load(path);
  }
  Items()->Add(structure);
}

int Object3DPageC::GetFileKind() { return kFileHiLodObjects; }

void ObjectEditBmpPageC::EditItem(CDrawableBmp* item, int) {
  auto* object = dynamic_cast<CLib3DObject*>(item);
  if (!object) return;
  C3DObjectTextureDlg dialog(object, nullptr);
  dialog.DoModal();
  RepaintAll();
}

void ObjectEditBmpPageC::AddFile(const CString& path) {
  auto* tree = new CLib3DTree;
  tree->Load(path);
  Items()->Add(tree);
}

void SkydomePageC::AddFile(const CString& path) {
  auto* dome = new CLibSkyDome;
  dome->SetSplitAtSeams(true);
  dome->Load(path);
  Items()->Add(dome);
}

int SkydomePageC::GetFileKind() { return kFilePanoramas; }

CBitmapDialog* SkydomePageC::CreateFileDialog() { return LibBitmapsPageC::CreateFileDialog(); }

BOOL SkydomePageC::OnInitDialog() {
  ObjectEditBmpPageC::OnInitDialog();
  AddButton()->setEnabled(true);
  return TRUE;
}
