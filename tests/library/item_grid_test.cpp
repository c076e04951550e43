#include "library/ItemGrid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

constexpr CellMetrics kTextureCells{150, 150, 8, 8};

// A texture page of 800 by 650 pixels whose Add button stands at y 620.
ItemGrid TexturePage() {
  ItemGrid grid;
  grid.Layout(kTextureCells, 800, 650, 620);
  return grid;
}

TEST(ItemGrid, LayoutRunsFromTheTopToBelowTheAddButtonAcrossWholeCells) {
  ItemGrid grid = TexturePage();
  EXPECT_EQ(grid.Columns(), 5);
  EXPECT_TRUE(grid.Area() == (RECT{0, 5, 800, 625})) << Text(grid.Area());
  // Without an Add button the grid reaches the client's bottom.
  grid.Layout(kTextureCells, 800, 650, -1);
  EXPECT_TRUE(grid.Area() == (RECT{0, 5, 800, 650})) << Text(grid.Area());
  // Sound cells are smaller: more of them fit.
  grid.Layout(CellMetrics{64, 64, 8, 8}, 800, 650, 620);
  EXPECT_EQ(grid.Columns(), 12);
}

TEST(ItemGrid, CellsAreTheirRowAndColumnLessTheMargins) {
  const ItemGrid grid = TexturePage();
  struct Case {
    int n;
    RECT cell;
  } const kCases[] = {
      {0, {8, 8, 142, 142}},
      {1, {158, 8, 292, 142}},
      {4, {608, 8, 742, 142}},
      {5, {8, 158, 142, 292}},  // the sixth cell starts the second row
      {12, {308, 308, 442, 442}},
  };
  for (const Case& c : kCases) EXPECT_TRUE(grid.CellRect(c.n) == c.cell) << c.n << ": " << Text(grid.CellRect(c.n));
}

TEST(ItemGrid, APageNarrowerThanACellLaysOneCellPerRow) {
  ItemGrid grid;
  grid.Layout(kTextureCells, 100, 650, -1);
  EXPECT_EQ(grid.Columns(), 0);
  EXPECT_TRUE(grid.CellRect(2) == (RECT{8, 308, 142, 442})) << Text(grid.CellRect(2));
  EXPECT_EQ(grid.PositionAt(POINT{20, 320}, 0, 3), 2);
}

TEST(ItemGrid, DrawnAndToolCellsDifferByTheGridsTop) {
  const ItemGrid grid = TexturePage();
  // Scrolled to 8, the first cell is drawn from y 5; its tool rectangle
  // starts at 0.
  EXPECT_TRUE(grid.DrawnCell(0, 8) == (RECT{8, 5, 142, 139})) << Text(grid.DrawnCell(0, 8));
  EXPECT_TRUE(grid.ToolRect(0, 8) == (RECT{8, 0, 142, 134})) << Text(grid.ToolRect(0, 8));
  EXPECT_TRUE(grid.DrawnCell(6, 158) == (RECT{158, 5, 292, 139})) << Text(grid.DrawnCell(6, 158));
}

TEST(ItemGrid, ATitleMayUseItsWholeColumnButTheEdgePixels) {
  ItemGrid grid;
  grid.Layout(CellMetrics{64, 64, 8, 8}, 800, 650, 620);
  const RECT cell = grid.DrawnCell(1, 8);
  EXPECT_TRUE(grid.TitleRect(cell) == (RECT{65, 5, 127, 53})) << Text(grid.TitleRect(cell));
  // Neighbouring titles keep two pixels apart.
  EXPECT_EQ(grid.TitleRect(grid.DrawnCell(2, 8)).left - grid.TitleRect(cell).right, 2);
}

TEST(ItemGrid, OnlyCellsMeetingTheClipAndInsideTheGridArePainted) {
  const ItemGrid grid = TexturePage();
  const RECT whole{0, 0, 800, 650};
  struct Case {
    RECT cell;
    RECT clip;
    bool painted;
  } const kCases[] = {
      {{8, 5, 142, 139}, whole, true},
      {{8, 455, 142, 589}, whole, true},
      {{8, 490, 142, 625}, whole, true},      // ends exactly at the grid's bottom
      {{8, 491, 142, 626}, whole, false},     // one pixel below it: blank until scrolled in
      {{8, 5, 142, 139}, {200, 0, 800, 650}, false},  // beside the clip
      {{8, -100, 142, 4}, whole, false},      // above the grid: the clip starts at its top
      {{8, -100, 142, 6}, whole, true},
  };
  for (const Case& c : kCases) EXPECT_EQ(grid.IsPainted(c.cell, c.clip), c.painted) << Text(c.cell) << " " << Text(c.clip);
}

TEST(ItemGrid, HitTestFindsTheCellUnderThePointWithinTheShownCount) {
  const ItemGrid grid = TexturePage();
  struct Case {
    POINT point;
    int scroll;
    int tools;
    int position;
  } const kCases[] = {
      {{8, 8}, 0, 10, 0},        // the cell's first pixel
      {{141, 141}, 0, 10, 0},    // its last
      {{142, 20}, 0, 10, -1},    // the margin between two cells
      {{4, 20}, 0, 10, -1},      // the margin left of the first
      {{160, 20}, 0, 10, 1},
      {{160, 20}, 0, 1, -1},     // past the last tool
      {{20, 10}, 150, 10, 5},    // scrolled a row down, the second row is at the top
      {{20, 160}, 150, 10, -1},  // the third row holds no tool
      {{790, 20}, 0, 10, -1},    // right of the last whole column
      {{-5, 20}, 0, 10, -1},
      {{20, -5}, 0, 10, -1},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(grid.PositionAt(c.point, c.scroll, c.tools), c.position)
        << c.point.x << "," << c.point.y << " scrolled " << c.scroll;
  // The answer is the tool whose rectangle holds the point, for every tool.
  for (int n = 0; n < 10; ++n) {
    const RECT tool = grid.ToolRect(n, 30);
    EXPECT_EQ(grid.PositionAt(POINT{tool.left, tool.top}, 30, 10), n);
    EXPECT_EQ(grid.PositionAt(POINT{tool.right - 1, tool.bottom - 1}, 30, 10), n);
  }
}

TEST(ItemGrid, TheScrollRangeRunsFromTheFirstCellToTheLastItemOfTheList) {
  const ItemGrid grid = TexturePage();
  EXPECT_EQ(grid.RangeFor(1).minimum, 8);
  EXPECT_EQ(grid.RangeFor(1).maximum, 142);
  EXPECT_EQ(grid.RangeFor(30).maximum, 5 * 150 + 142);  // 30 cells in six rows
  EXPECT_EQ(grid.RangeFor(31).maximum, 6 * 150 + 142);
}

TEST(ItemGrid, ScrollRequestsMoveByCellsPagesAndTheThumb) {
  const ItemGrid grid = TexturePage();
  struct Case {
    int code, current, thumb, expected;
  } const kCases[] = {
      {scrollcode::kLineDown, 8, 0, 158},
      {scrollcode::kLineUp, 308, 0, 158},
      {scrollcode::kLineUp, 100, 0, 5},  // never above the grid's top
      {scrollcode::kPageDown, 8, 0, 658},
      {scrollcode::kPageUp, 900, 0, 250},
      {scrollcode::kPageUp, 300, 0, 5},
      {scrollcode::kThumbTrack, 8, 200, 200},
      {scrollcode::kThumbPosition, 8, 333, 333},
      {scrollcode::kTop, 400, 0, 5},
      {scrollcode::kBottom, 8, 0, 625},
      {scrollcode::kEndScroll, 77, 0, 77},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(grid.ScrollTarget(c.code, c.current, c.thumb), c.expected) << c.code << " from " << c.current;
}

TEST(ItemGrid, AWheelNotchScrollsARowAndNeverMoreThanAPage) {
  const ItemGrid grid = TexturePage();
  struct Case {
    int current, notches, expected;
  } const kCases[] = {
      {8, -1, 158},   // towards the user: down one row
      {158, 1, 8},    // away from the user: back up
      {8, -3, 458},   // a fast turn: three rows
      {8, -6, 658},   // six rows would pass a page; one page it is
      {100, 1, 5},    // never above the grid's top
      {8, 0, 8},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(grid.WheelTarget(c.current, c.notches), c.expected) << c.notches << " notches from " << c.current;
}

TEST(ItemGrid, ATitleIsTheFileNameCutAtItsLastDotAndToTheBuffer) {
  struct Case {
    const char* name;
    const char* title;
  } const kCases[] = {
      {"grass.tga", "grass"},
      {"grass.dark.tga", "grass.dark"},
      {"noextension", "noextension"},
      {"c:\\sounds\\splash.wav", "c:\\sounds\\splash"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(CellTitle(c.name), c.title) << c.name;
  const CString longName(std::string(150, 'a') + ".wav");
  EXPECT_EQ(CellTitle(longName).GetLength(), ItemGrid::kTitleBufferSize - 1);
}

}  // namespace
