// The arithmetic of an item page's grid of thumbnails: where each cell lies
// as it is drawn and as the tooltips and the hit test take it, whether a cell
// is painted, the scroll range, and where each scroll request moves the grid.
// Coordinates are the page's client pixels; every rectangle has exclusive
// right and bottom edges, as on Windows. The page widget draws and scrolls by
// what this answers.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

// Scroll codes of a vertical scroll request, as the system's scroll bar sends them.
namespace scrollcode {
constexpr int kLineUp = 0;
constexpr int kLineDown = 1;
constexpr int kPageUp = 2;
constexpr int kPageDown = 3;
constexpr int kThumbPosition = 4;
constexpr int kThumbTrack = 5;
constexpr int kTop = 6;
constexpr int kBottom = 7;
constexpr int kEndScroll = 8;
}  // namespace scrollcode

// The size of a cell and the space left free inside it on the left and right
// (x) and at the top and bottom (y), in pixels.
struct CellMetrics {
  int cellWidth = 0;
  int cellHeight = 0;
  int marginX = 0;
  int marginY = 0;
};

// The lowest and highest scroll position.
struct ScrollRange {
  int minimum = 0;
  int maximum = 0;
};

class ItemGrid {
public:
  // The grid's top edge in the client area.
  static constexpr int kGridTop = 5;
  // How far below the Add button's top the grid reaches.
  static constexpr int kBelowAddButton = 5;
  // A full notch of the mouse wheel, in the units wheel events count in.
  static constexpr int kWheelDelta = 120;
  // Room for a cell's title, its terminating NUL included.
  static constexpr int kTitleBufferSize = 100;

  // Lays the grid out over a client area of the size: it runs from y 5 to the
  // client's bottom, or to 5 below the Add button's top when addButtonTop is
  // 0 or more; as many columns as whole cells fit across the client.
  void Layout(const CellMetrics& metrics, int clientWidth, int clientHeight, int addButtonTop);

  const CellMetrics& Metrics() const { return m_metrics; }
  int Columns() const { return m_columns; }
  // The part of the client area where cells are drawn.
  const RECT& Area() const { return m_area; }

  // The rectangle of cell position n (0 for the first shown item), unscrolled:
  // the cell's place in its row and column, less the margins.
  RECT CellRect(int n) const;
  // The cell as it is drawn: moved down by the grid's top less the scroll position.
  RECT DrawnCell(int n, int scrollPosition) const;
  // The cell as the tooltips and the hit test take it: moved up by the
  // scroll position (so it differs from the drawn cell by the grid's top).
  RECT ToolRect(int n, int scrollPosition) const;
  // Where a drawn cell's title is written: the cell widened to its column's
  // width less a pixel on each side, so that titles of neighbouring cells
  // never touch.
  RECT TitleRect(const RECT& drawnCell) const;
  // Whether a drawn cell is painted: it meets the clip box (whose top is
  // raised to the grid's top) and does not reach below the grid's bottom.
  bool IsPainted(const RECT& drawnCell, const RECT& clipBox) const;

  // The cell position among the first toolCount whose tool rectangle at the
  // scroll position holds the point; -1 when none does.
  int PositionAt(POINT point, int scrollPosition, int toolCount) const;

  // The scroll range of a list of listCount items (1 or more): from the top
  // of cell 0 to the bottom of the cell at position listCount - 1. It counts
  // every item of the list, shown or not.
  ScrollRange RangeFor(int listCount) const;
  // The position that a scroll request asks for from the current one: a
  // cell's height per line, the client's height per page, the thumb's
  // position, the grid's top or bottom; never above the grid's top. The scroll
  // bar then keeps it inside its range.
  int ScrollTarget(int code, int current, int thumbPosition) const;
  // The position after whole wheel notches (positive: away from the user,
  // towards the top), a row each as the scroll bar's arrows move it, at most
  // one client height at once; never above the grid's top.
  int WheelTarget(int current, int notches) const;

private:
  int AtLeastTop(int position) const { return position < m_area.top ? m_area.top : position; }

  CellMetrics m_metrics;
  int m_columns = 0;
  int m_clientHeight = 0;
  RECT m_area{0, kGridTop, 0, kGridTop};
};

// A cell's title: the item's file name cut at its last ".", and cut to fit
// the title buffer.
CString CellTitle(const CString& fileName);

// Rectangles with exclusive right and bottom edges.
bool RectContains(const RECT& r, POINT p);
bool RectsIntersect(const RECT& a, const RECT& b);
RECT MovedRect(RECT r, int dx, int dy);
