/*
 * Computes the geometry of a scrolling grid of equal cells, without drawing or keeping a scroll
 * position. Layout has to run first, and again after a size change, since the other methods work
 * from the metrics, column count and area it stores. CellRect gives a cell's unscrolled place,
 * from which the drawn rectangle, the tool rectangle and the scroll range are derived. PositionAt
 * goes the other way, from a point to a cell. The scroll methods take the current position and
 * return the wanted one, which the caller must store and apply.
 */
#include "library/ItemGrid.h"

#include <algorithm>
#include <cstdlib>

void ItemGrid::Layout(const CellMetrics& metrics, int clientWidth, int clientHeight, int addButtonTop) {
  m_metrics = metrics;
  m_clientHeight = clientHeight;
  m_area = RECT{0, kGridTop, clientWidth, clientHeight};
  // Zero is a valid button position; a negative value means that no button limits the grid. A
  // button at 400 puts the bottom edge at 405.
  if (addButtonTop >= 0) m_area.bottom = addButtonTop + kBelowAddButton;
  // The division drops a partly fitting column: 350 pixels hold three cells of 100. A width of
  // zero gives no columns, which CellRect and PositionAt treat as one.
  m_columns = metrics.cellWidth > 0 ? clientWidth / metrics.cellWidth : 0;
}

RECT ItemGrid::CellRect(int n) const {
  // A page narrower than one cell still lays its cells out, one per row.
  const int columns = std::max(1, m_columns);
  // With three columns, cells of 100 by 80 and margins of 4, position 4 is column 1, row 1: its
  // corner is (100, 80) and its rectangle runs from (104, 84) to (196, 156).
  const int left = (n % columns) * m_metrics.cellWidth, top = (n / columns) * m_metrics.cellHeight;
  return RECT{left + m_metrics.marginX, top + m_metrics.marginY, left + m_metrics.cellWidth - m_metrics.marginX,
              top + m_metrics.cellHeight - m_metrics.marginY};
}

RECT ItemGrid::DrawnCell(int n, int scrollPosition) const {
  return MovedRect(CellRect(n), 0, m_area.top - scrollPosition);
}

RECT ItemGrid::ToolRect(int n, int scrollPosition) const { return MovedRect(CellRect(n), 0, -scrollPosition); }

RECT ItemGrid::TitleRect(const RECT& drawnCell) const {
  // A margin of 4 widens 104..196 to 101..199, one pixel inside the column's 100..200. The lower
  // limit of 0 keeps a zero margin from narrowing the title.
  const int widen = std::max(0, m_metrics.marginX - 1);
  return RECT{drawnCell.left - widen, drawnCell.top, drawnCell.right + widen, drawnCell.bottom};
}

bool ItemGrid::IsPainted(const RECT& drawnCell, const RECT& clipBox) const {
  RECT clip = clipBox;
  if (clip.top < m_area.top) clip.top = m_area.top;
  // A cell cut off by the top edge is still painted, but one reaching past the bottom edge is left
  // out whole. Ending exactly on the edge is allowed, as the edge is exclusive.
  return RectsIntersect(drawnCell, clip) && drawnCell.bottom <= m_area.bottom;
}

int ItemGrid::PositionAt(POINT point, int scrollPosition, int toolCount) const {
  if (toolCount <= 0 || m_metrics.cellWidth <= 0 || m_metrics.cellHeight <= 0) return -1;
  // Cells never overlap, so the only cell that can hold the point is the one
  // of its row and column.
  const long long x = point.x, y = static_cast<long long>(point.y) + scrollPosition;
  // Division rounds towards zero, so without this test a point at x = -1 would be taken for column
  // 0.
  if (x < 0 || y < 0) return -1;
  const long long column = x / m_metrics.cellWidth, row = y / m_metrics.cellHeight;
  const int columns = std::max(1, m_columns);
  if (column >= columns) return -1;
  const long long n = row * columns + column;
  // The comparison is made in 64 bits, before the cast, so a far scrolled point can't wrap round
  // to a valid position.
  if (n >= toolCount) return -1;
  // The point may still lie in the margin between cells, so the exact rectangle decides.
  return RectContains(ToolRect(static_cast<int>(n), scrollPosition), point) ? static_cast<int>(n) : -1;
}

ScrollRange ItemGrid::RangeFor(int listCount) const {
  // An empty list is measured as if it had one item. With three columns, a cell height of 80 and
  // margins of 4, seven items end in row 2, giving the range 4 to 236.
  return ScrollRange{CellRect(0).top, CellRect(std::max(1, listCount) - 1).bottom};
}

int ItemGrid::ScrollTarget(int code, int current, int thumbPosition) const {
  int position = current;
  switch (code) {
    case scrollcode::kLineUp: position = current - m_metrics.cellHeight; break;
    case scrollcode::kLineDown: position = current + m_metrics.cellHeight; break;
    case scrollcode::kPageUp: position = current - m_clientHeight; break;
    case scrollcode::kPageDown: position = current + m_clientHeight; break;
    case scrollcode::kThumbPosition:
    case scrollcode::kThumbTrack: position = thumbPosition; break;
    case scrollcode::kTop: position = m_area.top; break;
    case scrollcode::kBottom: position = m_area.bottom; break;
    // Other codes, kEndScroll among them, keep the current position, subject to the same upper
    // limit as the rest.
    default: break;
  }
  return AtLeastTop(position);
}

int ItemGrid::WheelTarget(int current, int notches) const {
  // A row a notch: rows of thumbnails are tall, and the range reaches past
  // the last row, so larger steps would leave the page empty at a turn.
  long long distance = static_cast<long long>(std::abs(notches)) * m_metrics.cellHeight;
  // Three notches over rows of 80 ask for 240, but a client height of 200 limits the move to 200,
  // so no row is skipped unseen.
  distance = std::min<long long>(distance, std::max(0, m_clientHeight));
  const long long position = notches > 0 ? current - distance : current + distance;
  return AtLeastTop(static_cast<int>(position));
}

CString CellTitle(const CString& fileName) {
  CString name = fileName;
  const int dot = name.ReverseFind('.');
  // "oak.old.tga" becomes "oak.old", and a name whose one dot comes first gives an empty title.
  if (dot >= 0) name = name.Left(dot);
  if (name.GetLength() >= ItemGrid::kTitleBufferSize) name = name.Left(ItemGrid::kTitleBufferSize - 1);
  return name;
}

bool RectContains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool RectsIntersect(const RECT& a, const RECT& b) {
  // Touching edges don't count as meeting. The last four tests are needed because an empty
  // rectangle lying inside the other one would pass the overlap tests.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom && a.left < a.right &&
         a.top < a.bottom && b.left < b.right && b.top < b.bottom;
}

RECT MovedRect(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
