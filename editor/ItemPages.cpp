/*
 * Shows a document list as a scrolling grid of thumbnails or as one large item, and lets the user
 * add, edit and delete entries. The base page does layout, painting, scrolling and hit tests; the
 * derived pages choose which items show, how a file becomes an item and which editor opens. Cells
 * are numbered over the shown items only, so a cell position is turned back into a list index by
 * counting. Refresh records the list count, the tooltip rectangles and their scroll position,
 * which painting and hit tests read later, so it has to follow a change of the list or of the
 * scroll position.
 */
#include "editor/ItemPages.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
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
// Held by pointer because a QFont may only be made once the application object exists, which is
// later than the construction of globals.
std::unique_ptr<QFont> g_labelFont;

// The first page makes the font and later ones only count themselves in. Each call needs one
// ReleaseLabelFont, which the page's constructor and destructor pair up. The counter has no lock,
// so it relies on widgets living on the GUI thread.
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

// A RECT excludes its right and bottom edges, while QRect's two-corner constructor includes both
// corners. Hence the - 1: a RECT from 0 to 150 becomes a QRect from 0 to 149, which is again 150
// wide.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

LibBitmapsPageC::LibBitmapsPageC(CDrawableBmpArray* items, UINT captionId, UINT templateId, QWidget* parent)
    : CPropertyPage(templateId, kTemplateUnits, LoadStringId(captionId), parent), m_items(items) {
  AcquireLabelFont();
  m_itemList = new QComboBox(this);
  m_itemList->setObjectName(QString::number(kItemListId));
  QRect list = DialogUnitsToPixels(kItemListUnits, font());
  m_itemList->setGeometry(list.x(), list.y(), list.width(), m_itemList->sizeHint().height());
  // The template's height is that of the opened list, so it sets the number of rows and not the
  // height of the closed box. A list 384 pixels high with a size hint of 24 shows 16 rows. The
  // inner max prevents a division by zero, the outer one keeps at least one row.
  m_itemList->setMaxVisibleItems(std::max(1, list.height() / std::max(1, m_itemList->sizeHint().height())));
  // This also fires while Refresh clears and refills the list, which is cheap because update()
  // merges repaint requests.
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

const QFont& LibBitmapsPageC::LabelFont() { return *g_labelFont; }

bool LibBitmapsPageC::Accepts(CDrawableBmp*) { return true; }

// Null means that this index is not shown, not that the list has ended: it covers an index out of
// range, an empty slot, an unlisted item and one the page does not accept. Loops over the list
// therefore skip a null and go on.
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
    m_scrollBar->installEventFilter(this);
    m_scrollBar->show();
    // Qt emits actionTriggered after it has moved the slider position but before it changes the
    // value. The handler can so read where the thumb was dragged to and still replace the step,
    // since Qt takes the value from the slider position once the handler returns.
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
      // Read before the next call puts the slider position back, or the dragged position would be
      // lost.
      const int thumb = m_scrollBar->sliderPosition();
      // The slider's own step is replaced by the page's rule.
      m_scrollBar->setSliderPosition(m_scrollBar->value());
      OnVScroll(code, thumb);
      // Qt copies the slider position into the value after this handler, so the two must agree
      // here or the page's scroll step would be overwritten.
      m_scrollBar->setSliderPosition(m_scrollBar->value());
    });
    // Clicked, the grid takes the keys that scroll it.
    setFocusPolicy(Qt::ClickFocus);
  }
  UpdateData(FALSE);
  // The order matters: Refresh places the tooltip rectangles with the laid-out grid, and it
  // returns early until m_initialised is set.
  LayOutGrid();
  m_initialised = true;
  Refresh();
  return TRUE;
}

void LibBitmapsPageC::LayOutGrid() {
  CellMetrics metrics;
  GetCellMetrics(metrics.cellWidth, metrics.cellHeight, metrics.marginX, metrics.marginY);
  // The Add button's geometry is read even when a page has hidden the button, since hiding a
  // widget keeps its geometry.
  m_grid.Layout(metrics, width(), height(), m_addButton ? m_addButton->geometry().top() : -1);
  if (m_scrollBar) {
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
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

// The page has no values to exchange, so the direction is ignored and the call cannot fail.
BOOL LibBitmapsPageC::UpdateData(BOOL) {
  m_itemList->setVisible(m_singleItemMode);
  return TRUE;
}

QRect LibBitmapsPageC::GetCellRect(int n) { return ToQRect(m_grid.CellRect(n)); }

QRect LibBitmapsPageC::DrawnCell(int n) const { return ToQRect(m_grid.DrawnCell(n, ScrollPosition())); }

QRect LibBitmapsPageC::GridArea() const { return ToQRect(m_grid.Area()); }

int LibBitmapsPageC::ScrollPosition() const { return m_scrollBar ? m_scrollBar->value() : 0; }

void LibBitmapsPageC::DeleteAllTools() {
  m_toolRects.clear();
  m_toolTexts.clear();
}

void LibBitmapsPageC::Refresh(CView*, LPARAM, CObject*) {
  // The count covers the whole list, hidden items included: with 10 items of which the page
  // accepts 4, it is 10. It is taken before the early return, so a null list gives 0.
  m_shownCount = m_items ? m_items->GetSize() : 0;
  if (!m_items || !m_initialised) return;
  // Whatever changed the list, the page shows it now, not at the next tab change.
  RepaintAll();
  // The refill selects the first entry again, whatever was chosen before; with no entry the index
  // is -1 and nothing is drawn.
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
  // The rectangles are valid for this scroll position only, so it is kept with them and HitTest
  // uses it instead of asking the scroll bar.
  m_toolScroll = ScrollPosition();
  for (int i = 0; i < m_items->GetSize(); ++i) {
    CDrawableBmp* item = GetItem(i);
    if (!item) continue;
    // The number of rectangles so far is the cell position of this item, because skipped items add
    // none.
    const int position = static_cast<int>(m_toolRects.size());
    m_toolRects.push_back(ToQRect(m_grid.ToolRect(position, m_toolScroll)));
    m_toolTexts.push_back(ToDisplayPath(item->GetPath()));
  }
  if (m_items->GetSize() > 0 && m_scrollBar) {
    // From the list's count, not the shown count: a page that hides part of
    // its list scrolls past its last cell.
    const ScrollRange range = m_grid.RangeFor(m_items->GetSize());
    m_scrollBar->setRange(range.minimum, range.maximum);
    ActivateTooltips(true);
  }
}

// The list index of the selected entry: entries skip unlisted items, so the
// entry's position is not the index.
int LibBitmapsPageC::SelectedListIndex() const {
  const QVariant index = m_itemList->currentData();
  return index.isValid() ? index.toInt() : -1;
}

// Turns the cell under the point into a list index by counting the shown items up to it. If the
// page hides items 1 and 3 of five, cells 0, 1 and 2 hold items 0, 2 and 4, so a hit on cell 2
// returns 4.
int LibBitmapsPageC::HitTest(QPoint point) {
  if (m_singleItemMode) return SelectedListIndex();
  if (!m_items) return -1;
  const int position =
      m_grid.PositionAt(POINT{point.x(), point.y()}, m_toolScroll, static_cast<int>(m_toolRects.size()));
  if (position < 0) return -1;
  // The list may have changed since the last refresh, so the loop stops at the smaller of the two
  // counts.
  const int end = std::min(m_shownCount, m_items->GetSize());
  for (int i = 0, k = 0; i < end; ++i) {
    if (!GetItem(i)) continue;
    if (k++ == position) return i;
  }
  return -1;
}

CDrawableBmp* LibBitmapsPageC::ItemAt(QPoint point) {
  const int index = HitTest(point);
  if (!m_items || index < 0 || index >= m_items->GetSize()) return nullptr;
  return m_items->GetAt(index);
}

QString LibBitmapsPageC::DrawnTitle(int index) {
  CDrawableBmp* item = GetItem(index);
  if (!item) return QString();
  // Only the width of the title's room is used, and cells share one size, so cell 0 stands for any
  // of them.
  const RECT room = m_grid.TitleRect(m_grid.CellRect(0));
  return QFontMetrics(LabelFont()).elidedText(ToDisplayPath(CellTitle(item->GetFileName())), Qt::ElideLeft,
                                              room.right - room.left);
}

void LibBitmapsPageC::Draw(QPainter& painter, const QRect& clipBox) {
  if (!m_items) return;
  PainterDC dc(painter);
  if (m_singleItemMode) {
    const int sel = SelectedListIndex();
    if (sel < 0 || sel >= m_items->GetSize()) return;
    QRect area = rect();
    // QRect's bottom() is the last row inside the box, so + 1 steps just below it and + 10 leaves
    // the gap. With the box ending at row 33 the area starts at 44. The next line mirrors this:
    // with Add at 700 the area ends at 689, ten rows above it.
    area.setTop(m_itemList->geometry().bottom() + 1 + 10);
    area.setBottom(m_addButton->geometry().top() - 10 - 1);
    if (CDrawableBmp* item = GetItem(sel)) item->DrawCentred(&dc, ToRECT(area));
    return;
  }
  const RECT clip = ToRECT(clipBox);
  const int end = std::min(m_shownCount, m_items->GetSize());
  const int scroll = ScrollPosition();
  int k = 0;
  for (int i = 0; i < end; ++i) {
    CDrawableBmp* item = GetItem(i);
    if (!item) continue;
    // The position advances even for a cell that is then not painted; otherwise the items after it
    // would move up into its place.
    const RECT cell = m_grid.DrawnCell(k++, scroll);
    // A cell reaching below the grid stays blank until it is scrolled fully in.
    if (!m_grid.IsPainted(cell, clip)) continue;
    item->DrawCentred(&dc, cell);
    // Set again for each cell, because DrawCentred paints through the same painter and need not
    // leave its state as it was.
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(LabelFont());
    painter.setPen(QColor(255, 0, 0));
    // The number is the list index, not the cell position, so on a page that hides items the
    // numbers have gaps.
    painter.drawText(ToQRect(cell), Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
    painter.drawText(ToQRect(m_grid.TitleRect(cell)), Qt::AlignCenter | Qt::TextSingleLine, DrawnTitle(i));
  }
}

void LibBitmapsPageC::OnVScroll(int code, int thumbPosition) {
  if (!m_scrollBar) return;
  ScrollTo(m_grid.ScrollTarget(code, m_scrollBar->value(), thumbPosition));
}

void LibBitmapsPageC::OnMouseWheel(int notches) {
  if (!m_scrollBar || notches == 0) return;
  ScrollTo(m_grid.WheelTarget(m_scrollBar->value(), notches));
}

// Needs the scroll bar; both callers check for it first.
void LibBitmapsPageC::ScrollTo(int position) {
  const int current = m_scrollBar->value();
  m_scrollBar->setValue(position);
  // The bar keeps the value inside its range, so the result is compared and not the request: at a
  // maximum of 300, asking for 450 from 300 moves nothing.
  if (m_scrollBar->value() != current) {
    const RECT& area = m_grid.Area();
    update(QRect(QPoint(0, area.top), QPoint(area.right - 1, height() - 1)));
  }
  Refresh();
}

// The division drops the fraction, and what is left is kept for the next event. Three turns of
// half a notch give 0, 1 and 0 notches and leave half a notch. Division truncates toward zero, so
// turns the other way behave alike with a negative remainder.
void LibBitmapsPageC::AddWheelTurn(int delta) {
  m_wheelDelta += delta;
  const int notches = m_wheelDelta / ItemGrid::kWheelDelta;
  m_wheelDelta -= notches * ItemGrid::kWheelDelta;
  OnMouseWheel(notches);
}

void LibBitmapsPageC::OnLButtonDblClk(QPoint point) {
  CDrawableBmp* item = ItemAt(point);
  if (!item) return;
  // EditItem returns nothing, so a changed checksum is what tells that the editor altered the
  // item. Closing the editor without a change leaves the document unmarked.
  const DWORD before = item->GetCRC();
  EditItem(item, 0);
  ActivateTooltips(true);
  if (item->GetCRC() != before) SetDocModified();
}

std::vector<std::pair<UINT, QString>> LibBitmapsPageC::ContextMenuEntries() {
  std::vector<std::pair<UINT, QString>> entries{{kEditCommand, QStringLiteral("Edit")}};
  // The cast also succeeds for pages derived from TexturePageC, so these offer the same three
  // extra entries.
  if (dynamic_cast<TexturePageC*>(this)) {
    entries.emplace_back(kRenderPropsCommand, QStringLiteral("Render Props"));
    entries.emplace_back(kObjectCollisionsCommand, QStringLiteral("Object Collisions"));
    entries.emplace_back(kTerrainCollisionsCommand, QStringLiteral("Terrain Collisions"));
  }
  entries.emplace_back(kDeleteCommand, QStringLiteral("Delete"));
  return entries;
}

// The item and its index are stored before the menu opens, because OnCommand works from these
// members and not from the mouse position. A point off every cell clears them and shows no menu.
void LibBitmapsPageC::OnContextMenu(QPoint screenPoint) {
  const QPoint point = mapFromGlobal(screenPoint);
  m_contextItem = ItemAt(point);
  m_contextIndex = -1;
  if (!m_contextItem) return;
  m_contextIndex = HitTest(point);
  QMenu menu(this);
  for (const auto& [id, text] : ContextMenuEntries()) menu.addAction(text)->setData(id);
  // exec() blocks until the menu closes and returns null when nothing was chosen.
  if (QAction* chosen = menu.exec(screenPoint)) OnCommand(chosen->data().toUInt());
}

void LibBitmapsPageC::OnCommand(UINT id) {
  if (id == kDeleteCommand) {
    if (m_contextIndex >= 0 && m_items && m_contextIndex < m_items->GetSize()) {
      CString text;
      text.Format(LoadStringId(ids::kDeleteObject).c_str(), m_contextItem->GetPath().c_str());
      if (AppMessageBox(text, ids::kWarningCaption, MB_YESNO) == IDYES) {
        // The tooltips go first, and the item leaves the list before it is deleted, so the list
        // holds no pointer to a destroyed item. RemoveAt only takes it out, so the page deletes
        // it. Later items move down one index, which Refresh then picks up.
        DeleteAllTools();
        CDrawableBmp* item = m_items->GetAt(m_contextIndex);
        m_items->RemoveAt(m_contextIndex);
        delete item;
        Refresh();
        SetDocModified();
        RepaintAll();
      }
    }
    // Cleared after either answer: after Yes the pointer refers to a deleted item and the index to
    // its successor.
    m_contextIndex = -1;
    m_contextItem = nullptr;
  } else if (id >= kEditCommand && id <= kTerrainCollisionsCommand && m_contextItem) {
    // The edit commands are numbered in the order of the edit kinds: 669 - 667 = 2, which
    // TexturePageC::EditItem takes to the object collisions.
    EditItem(m_contextItem, static_cast<int>(id - kEditCommand));
    ActivateTooltips(true);
  }
}

CBitmapDialog* LibBitmapsPageC::CreateFileDialog() {
  return new CBitmapDialog(GetFileKind(), TRUE, nullptr, nullptr, kAddDialogFlags, nullptr, this);
}

void LibBitmapsPageC::OnAdd() {
  if (!m_items) return;
  // CreateFileDialog hands over a raw pointer that the caller owns; the unique_ptr frees it on
  // each way out.
  std::unique_ptr<CBitmapDialog> dialog(CreateFileDialog());
  if (!dialog) return;
  if (dialog->DoModal() != IDOK) return;
  CWaitCursor wait;
  for (const CString& path : dialog->GetPathNames()) {
    AddFile(path);
    // Refreshing after each file keeps the recorded count in step with the list; Draw and HitTest
    // go no further than that count.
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
  // While this page was inactive the list may have grown or shrunk, for example through another
  // page over the same list, so a differing count triggers a refresh.
  if (m_items && m_shownCount != m_items->GetSize()) Refresh();
  return CPropertyPage::OnSetActive();
}

BOOL LibBitmapsPageC::OnKillActive() {
  ActivateTooltips(false);
  return CPropertyPage::OnKillActive();
}

// Tooltips are answered here because the cells are painted and are not widgets of their own. The
// rectangles are in page coordinates, as is the event's position. Passing the cell's rectangle to
// showText makes the tip vanish once the cursor leaves that cell.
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
  // In a sheet the sheet activates its pages; a page standing alone has to do it itself, and
  // hideEvent does the reverse.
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

void LibBitmapsPageC::wheelEvent(QWheelEvent* event) {
  // Without a scroll bar, as in single-item mode, the base class gets the event.
  if (!m_scrollBar) {
    CPropertyPage::wheelEvent(event);
    return;
  }
  AddWheelTurn(event->angleDelta().y());
  event->accept();
}

void LibBitmapsPageC::keyPressEvent(QKeyEvent* event) {
  // Page keys pressed with a modifier are left to the base class.
  if (m_scrollBar && event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
    OnVScroll(event->key() == Qt::Key_PageUp ? scrollcode::kPageUp : scrollcode::kPageDown, 0);
    event->accept();
    return;
  }
  CPropertyPage::keyPressEvent(event);
}

// Returning true keeps the event from the scroll bar, which would otherwise scroll by its own step
// as well. Turns over the bar and over the grid gather in the same m_wheelDelta.
bool LibBitmapsPageC::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scrollBar && event->type() == QEvent::Wheel) {
    AddWheelTurn(static_cast<QWheelEvent*>(event)->angleDelta().y());
    return true;
  }
  return CPropertyPage::eventFilter(watched, event);
}

// Texture pages.

void TexturePageC::EditItem(CDrawableBmp* item, int editKind) {
  // The cast gives null for a null item and for one of another class, so both are left alone.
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
  // With 8 pixels free on both sides, 150 - 2 * 8 = 134 pixels remain between the margins.
  cellWidth = cellHeight = 150;
  marginX = marginY = 8;
}

void TexturePageC::AddFile(const CString& path) {
  auto* texture = new CLibTexture;
  texture->Load(path);
  // The list holds the new object from here on. Items() is not tested because OnAdd, the caller,
  // has already returned on a null list.
  Items()->Add(texture);
}

int TexturePageC::GetFileKind() { return kFileTextures; }

bool TexturePageC::Accepts(CDrawableBmp* item) {
  auto* texture = dynamic_cast<CLibTexture*>(item);
  return texture && IsTerrainTexture(texture->m_nType);
}

void OtherTexturePageC::AddFile(const CString&) {}

// The exact opposite of TexturePageC's test, so a texture of a shared list shows on one of the two
// pages and not on both; an item that is no texture shows on neither.
bool OtherTexturePageC::Accepts(CDrawableBmp* item) {
  auto* texture = dynamic_cast<CLibTexture*>(item);
  return texture && !IsTerrainTexture(texture->m_nType);
}

BOOL OtherTexturePageC::OnInitDialog() {
  // The base class makes the scroll bar, the layout and the first refresh, so it runs before the
  // buttons are hidden.
  TexturePageC::OnInitDialog();
  AddButton()->hide();
  RemoveAllButton()->hide();
  return TRUE;
}

// Accepts even items that are not textures; for those the inherited EditItem does nothing.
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
  // Set before Load, since in the other order this would overwrite an id that loading had given
  // the sound.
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
  // The dialog edits a copy of the text, which goes back to the thumbnail only after OK, so Cancel
  // changes nothing.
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
    // The inner braces end the switch right after the load, so it is in force for the structure's
    // textures and for nothing that follows.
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

// Cell size and file kind come from Object3DPageC; only the class of the new item and its editor
// differ, and the structure switch is not set for trees.
void ObjectEditBmpPageC::AddFile(const CString& path) {
  auto* tree = new CLib3DTree;
  tree->Load(path);
  Items()->Add(tree);
}

void SkydomePageC::AddFile(const CString& path) {
  auto* dome = new CLibSkyDome;
  // Has to come before Load, so that the setting is in place while the file is read.
  dome->SetSplitAtSeams(true);
  dome->Load(path);
  Items()->Add(dome);
}

int SkydomePageC::GetFileKind() { return kFilePanoramas; }

// The qualified name picks the base version of the dialog, but GetFileKind inside it is still a
// virtual call, so the dialog opens for panoramas.
CBitmapDialog* SkydomePageC::CreateFileDialog() { return LibBitmapsPageC::CreateFileDialog(); }

BOOL SkydomePageC::OnInitDialog() {
  ObjectEditBmpPageC::OnInitDialog();
  AddButton()->setEnabled(true);
  return TRUE;
}
