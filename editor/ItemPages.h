// The item pages of the editor view: each shows one item list of the library
// document as a scrolling grid of thumbnails (or, in single-item mode, one
// item chosen from a drop-down list, drawn large), on dialog template 133.
// Items are added through the file dialog by kind, deleted one at a time
// from the context menu or all at once with Remove All.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

#include "editor/PropertyPage.h"
#include "library/ItemGrid.h"
#include "platform/mfc/Document.h"

class CBitmapDialog;
class CDrawableBmp;
class CDrawableBmpArray;
class QComboBox;
class QFont;
class QPainter;
class QPushButton;
class QScrollBar;

class LibBitmapsPageC : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 133;
  static constexpr QSize kTemplateUnits{498, 401};
  // Controls of the template and the grid's scroll bar.
  static constexpr UINT kItemListId = 1016;
  static constexpr UINT kAddId = 1013;
  static constexpr UINT kRemoveAllId = 1158;
  static constexpr UINT kScrollBarId = 2;
  // Context menu commands; the edit kind of 667 to 670 is command - 667.
  static constexpr UINT kDeleteCommand = 666;
  static constexpr UINT kEditCommand = 667;
  static constexpr UINT kRenderPropsCommand = 668;
  static constexpr UINT kObjectCollisionsCommand = 669;
  static constexpr UINT kTerrainCollisionsCommand = 670;
  // Flags of the file dialog of Add: must exist, multi-select, no read-only box.
  static constexpr DWORD kAddDialogFlags = 0x1204;

  // A page over the document list (not owned; null shows nothing) with the
  // caption of the string id.
  LibBitmapsPageC(CDrawableBmpArray* items, UINT captionId, UINT templateId = kTemplateId, QWidget* parent = nullptr);
  ~LibBitmapsPageC() override;

  // Shows the list afresh: the single-item list or the grid's tooltips and
  // scroll range. The arguments are those of the view's update and are not
  // looked at. Nothing before the page's window is initialised.
  virtual void Refresh(CView* sender, LPARAM hint, CObject* hintObject);
  void Refresh() { Refresh(nullptr, 0, nullptr); }
  // Opens the page's editor of the item (edit kind 0 to 3); an item of a
  // class the editor does not take is left alone.
  virtual void EditItem(CDrawableBmp* item, int editKind) = 0;
  // Cell size and the free space inside a cell left and right (x) and at the
  // top and bottom (y), in pixels.
  virtual void GetCellMetrics(int& cellWidth, int& cellHeight, int& marginX, int& marginY) = 0;
  // Appends a new item of the page's class loaded from the path, whatever
  // its load reports.
  virtual void AddFile(const CString& path) = 0;
  // The file kind of the Add dialog.
  virtual int GetFileKind() = 0;
  // Whether the page shows the item; every item in the base class.
  virtual bool Accepts(CDrawableBmp* item);
  // The rectangle of cell position n, unscrolled.
  virtual QRect GetCellRect(int n);
  // Cell position n where it is drawn now.
  QRect DrawnCell(int n) const;
  // The list index under the point (client coordinates), -1 for none. In
  // single-item mode the selected entry of the item list, wherever the point.
  virtual int HitTest(QPoint point);
  // Add: the file dialog, then every chosen file appended.
  virtual void OnAdd();
  // Paints the grid's cells that meet the clip rectangle, or the one item.
  virtual void Draw(QPainter& painter, const QRect& clip);
  // A new file dialog for Add, owned by the caller; null when none can be made.
  virtual CBitmapDialog* CreateFileDialog();

  // The item at HitTest's index when it is inside the list, else null.
  CDrawableBmp* ItemAt(QPoint point);
  // The item at the list index when the page shows it, else null.
  CDrawableBmp* GetItem(int index);
  // The font of the cells' numbers and titles, which every item page shares;
  // only while a page exists.
  static const QFont& LabelFont();
  // Marks the application's active library document modified.
  static void SetDocModified();

  // Remove All: every item of the list destroyed, after a Yes.
  void OnReset();
  // The context menu commands (Delete, the four edits).
  void OnCommand(UINT id);
  // A scroll request of the scroll bar (scrollcode); also what Page Up and
  // Page Down ask for.
  void OnVScroll(int code, int thumbPosition);
  // Whole notches of the mouse wheel (positive: away from the user) scroll
  // the grid a row each, as the scroll bar's arrows do.
  void OnMouseWheel(int notches);
  void OnLButtonDblClk(QPoint point);
  // Sets the context item for the point (screen coordinates) and shows the
  // menu there; no menu off every cell.
  void OnContextMenu(QPoint screenPoint);
  // The menu's entries for the current context: (command, text) in order.
  std::vector<std::pair<UINT, QString>> ContextMenuEntries();
  // Tooltips activated, then a refresh when the list's count changed.
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  // Shows or hides the item list as single-item mode says.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override;

  // One item drawn large, chosen from a list, instead of the grid; switched
  // on by the view before the page is first shown.
  void SetSingleItemMode(bool on) { m_singleItemMode = on; }
  bool SingleItemMode() const { return m_singleItemMode; }

  CDrawableBmpArray* Items() const { return m_items; }
  bool Initialised() const { return m_initialised; }
  int Columns() const { return m_grid.Columns(); }
  QRect GridArea() const;
  const ItemGrid& Grid() const { return m_grid; }
  int ShownCount() const { return m_shownCount; }
  int ContextIndex() const { return m_contextIndex; }
  CDrawableBmp* ContextItem() const { return m_contextItem; }
  bool TooltipsActive() const { return m_tooltipsActive; }
  // Tool rectangles of the last refresh, tool 1 first, and their texts.
  const std::vector<QRect>& ToolRects() const { return m_toolRects; }
  const std::vector<QString>& ToolTexts() const { return m_toolTexts; }
  // The title written on the cell of the list index as the grid draws it:
  // elided at its start when it does not fit, so that its end stays in sight.
  QString DrawnTitle(int index);
  QComboBox* ItemList() const { return m_itemList; }
  QScrollBar* ScrollBar() const { return m_scrollBar; }
  QPushButton* AddButton() const { return m_addButton; }
  QPushButton* RemoveAllButton() const { return m_removeAllButton; }

protected:
  // The scroll bar, grid area, metrics, scroll bar place and the first
  // refresh; once, when the page's window is made.
  BOOL OnInitDialog() override;
  void RepaintAll() { update(); }

  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Outside a sheet a shown page is the active one.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The scroll bar's wheel scrolls by the page's rule, not by its own step.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Single-item mode: the list index of the selected entry, -1 for none.
  int SelectedListIndex() const;
  // Grid area, columns and the scroll bar's place from the page's size.
  void LayOutGrid();

  void ActivateTooltips(bool on) { m_tooltipsActive = on; }
  void DeleteAllTools();
  int ScrollPosition() const;
  // Sets the scroll position (kept inside the range), repaints the grid when
  // it moved and moves the tooltips with the cells.
  void ScrollTo(int position);
  // Wheel turns in eighths of a degree, gathered until they make a notch.
  void AddWheelTurn(int delta);

  QComboBox* m_itemList = nullptr;
  CDrawableBmpArray* m_items;
  QScrollBar* m_scrollBar = nullptr;
  QPushButton* m_addButton = nullptr;
  QPushButton* m_removeAllButton = nullptr;
  ItemGrid m_grid;
  int m_contextIndex = -1;
  CDrawableBmp* m_contextItem = nullptr;
  std::vector<QRect> m_toolRects;
  // The scroll position at the last refresh, where the tool rectangles lie.
  int m_toolScroll = 0;
  int m_wheelDelta = 0;
  std::vector<QString> m_toolTexts;
  bool m_tooltipsActive = false;
  int m_shownCount = 0;
  bool m_singleItemMode = false;
  bool m_initialised = false;
};

// Terrain textures: textures with a terrain surface type.
class TexturePageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit TexturePageC(CDrawableBmpArray* items, UINT captionId = 61217, QWidget* parent = nullptr)
      : LibBitmapsPageC(items, captionId, kTemplateId, parent) {}

  // Edit kinds: 0 texture properties, 1 render properties, 2 the collision
  // rectangle, 3 the ball behaviour.
  void EditItem(CDrawableBmp* item, int editKind) override;
  void GetCellMetrics(int& cellWidth, int& cellHeight, int& marginX, int& marginY) override;
  void AddFile(const CString& path) override;
  int GetFileKind() override;
  bool Accepts(CDrawableBmp* item) override;
};

// Object textures: the textures of the same list without a terrain type.
class OtherTexturePageC : public TexturePageC {
  Q_OBJECT
public:
  explicit OtherTexturePageC(CDrawableBmpArray* items, UINT captionId = 61358, QWidget* parent = nullptr)
      : TexturePageC(items, captionId, parent) {}

  void AddFile(const CString& path) override;
  bool Accepts(CDrawableBmp* item) override;

protected:
  // Object textures come only with the objects that use them: no Add, no Remove All.
  BOOL OnInitDialog() override;
};

class GrassTexturePageC : public TexturePageC {
  Q_OBJECT
public:
  explicit GrassTexturePageC(CDrawableBmpArray* items, UINT captionId = 61360, QWidget* parent = nullptr)
      : TexturePageC(items, captionId, parent) {}

  bool Accepts(CDrawableBmp* item) override;
};

class CSoundPage : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit CSoundPage(CDrawableBmpArray* items, UINT captionId = 61265, QWidget* parent = nullptr)
      : LibBitmapsPageC(items, captionId, kTemplateId, parent) {}

  void EditItem(CDrawableBmp* item, int editKind) override;
  void GetCellMetrics(int& cellWidth, int& cellHeight, int& marginX, int& marginY) override;
  void AddFile(const CString& path) override;
  int GetFileKind() override;
  CBitmapDialog* CreateFileDialog() override;
};

// Surface structures.
class Object3DPageC : public LibBitmapsPageC {
  Q_OBJECT
public:
  explicit Object3DPageC(CDrawableBmpArray* items, UINT captionId = 61266, QWidget* parent = nullptr)
      : LibBitmapsPageC(items, captionId, kTemplateId, parent) {}

  void EditItem(CDrawableBmp* item, int editKind) override;
  void GetCellMetrics(int& cellWidth, int& cellHeight, int& marginX, int& marginY) override;
  // A structure; the textures it adds to the document take the Structure
  // render flag.
  void AddFile(const CString& path) override;
  int GetFileKind() override;
};

// 3D objects (trees).
class ObjectEditBmpPageC : public Object3DPageC {
  Q_OBJECT
public:
  explicit ObjectEditBmpPageC(CDrawableBmpArray* items, UINT captionId = 61216, QWidget* parent = nullptr)
      : Object3DPageC(items, captionId, parent) {}

  void EditItem(CDrawableBmp* item, int editKind) override;
  // A tree, loaded from its ".x" file with its medium and low levels.
  void AddFile(const CString& path) override;
};

// Sky domes (the panorama).
class SkydomePageC : public ObjectEditBmpPageC {
  Q_OBJECT
public:
  explicit SkydomePageC(CDrawableBmpArray* items, UINT captionId = 61218, QWidget* parent = nullptr)
      : ObjectEditBmpPageC(items, captionId, parent) {}

  // A sky dome that splits at texture seams.
  void AddFile(const CString& path) override;
  int GetFileKind() override;
  CBitmapDialog* CreateFileDialog() override;

protected:
  BOOL OnInitDialog() override;
};
