#include "base/Grid.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// A grid whose cells name their place: "r,c".
Grid Numbered(int columns, int rows)
{
    Grid grid(columns, rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            grid.setCell(row, column, QStringLiteral("%1,%2").arg(row).arg(column));
    return grid;
}

} // namespace

TEST(Grid, ResizingKeepsTheCellsThatStayAndAddsEmptyOnes)
{
    Grid grid = Numbered(3, 3);
    grid.setColumnCount(2);
    grid.setRowCount(4);
    EXPECT_EQ(grid.row(2), (QStringList{"2,0", "2,1"}));
    EXPECT_EQ(grid.row(3), (QStringList{"", ""}));

    // Growing again does not bring the dropped cells back.
    grid.setColumnCount(3);
    EXPECT_EQ(grid.row(0), (QStringList{"0,0", "0,1", ""}));
    grid.setRowCount(2);
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.cell(1, 1), "1,1");

    // Never below one column and one row.
    grid.setColumnCount(0);
    grid.setRowCount(-5);
    EXPECT_EQ(grid.columnCount(), 1);
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.cell(0, 0), "0,0");
    EXPECT_EQ(Grid(0, 0), Grid(1, 1));
}

TEST(Grid, OutsideTheGridReadsAreEmptyAndWritesChangeNothing)
{
    Grid grid = Numbered(2, 2);
    const Grid before = grid;
    for (const auto& [row, column] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {5, 5}}) {
        EXPECT_FALSE(grid.contains(row, column));
        EXPECT_TRUE(grid.cell(row, column).isEmpty()) << row << "," << column;
        grid.setCell(row, column, "x");
    }
    for (const int row : {-1, 2}) {
        EXPECT_TRUE(grid.row(row).isEmpty());
        grid.setRow(row, {"x", "y"});
        grid.clearRow(row);
        grid.removeRow(row);
        grid.swapRows(0, row);
    }
    EXPECT_EQ(grid, before);
}

TEST(Grid, SetRowFitsTheListToTheColumns)
{
    Grid grid = Numbered(3, 2);
    grid.setRow(0, {"a"});
    grid.setRow(1, {"b", "c", "d", "e"});
    EXPECT_EQ(grid.row(0), (QStringList{"a", "", ""}));
    EXPECT_EQ(grid.row(1), (QStringList{"b", "c", "d"}));
}

TEST(Grid, RowsMoveOnInsertRemoveAndSwap)
{
    Grid grid = Numbered(1, 3);
    grid.insertRow(1);
    grid.insertRow(99); // beyond the end: appended
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.cell(1, 0), "");
    EXPECT_EQ(grid.cell(2, 0), "1,0");
    EXPECT_EQ(grid.appendRow(), 5);

    grid.swapRows(0, 2);
    EXPECT_EQ(grid.cell(0, 0), "1,0");
    EXPECT_EQ(grid.cell(2, 0), "0,0");

    grid.removeRow(0);
    EXPECT_EQ(grid.cell(0, 0), "");
    EXPECT_EQ(grid.cell(1, 0), "0,0");
    EXPECT_EQ(grid.rowCount(), 5);
}

TEST(Grid, RemovingTheLastRowEmptiesItInstead)
{
    Grid grid = Numbered(2, 2);
    grid.removeRow(1);
    grid.removeRow(0);
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.row(0), (QStringList{"", ""}));
    grid.removeRow(0);
    EXPECT_EQ(grid.rowCount(), 1);
}
