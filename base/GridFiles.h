#pragma once

// The two file formats of the grids: the saved queue, job list, device list, profiles and
// history. Text is UTF-8.
//
// GridStream: every row from row 0, its cells' bytes in column order with a byte 0x00 between
// two cells and a byte 0x01 after the row. A 0x00 or 0x01 inside a cell is written as a blank.
// No header and no counts.
//
// CellListFile: CR LF lines: the column count, the row count, then one line per cell, row by
// row, each row's cells in column order. A line break inside a cell is written as a blank.
// Readers take LF and lone CR line ends too.

#include <QByteArray>
#include <QString>

namespace kestrova {

class Grid;

enum class GridLoad {
    Loaded,  // every cell the file declares was read
    Missing, // no such file; the grid is as it was
    Failed,  // see the error text; the grid holds what was read before the failure, or is as it
             // was when nothing could be read
};

// The bytes of a GridStream holding every row and column of `grid`.
QByteArray GridStreamBytes(const Grid& grid);
// Reads a GridStream into `grid`, keeping its column count: cells beyond it are dropped, missing
// ones come out empty. The grid gets one row per 0x01 in `bytes` (at least one row). Bytes after
// the last 0x01 are an incomplete row: it is not kept and the read fails. A stream of more rows
// than a grid can reasonably hold fails after the rows that fit.
bool ReadGridStream(Grid& grid, const QByteArray& bytes, QString* error = nullptr);

// The bytes of a CellListFile holding every row and column of `grid`.
QByteArray CellListBytes(const Grid& grid);
// Reads a CellListFile into `grid`, which takes the column and row counts of the file. Counts
// that are not whole numbers, below 1, or an absurd column count fail with the grid as it was.
// A file that ends before its last cell fails after filling the rows it holds; the row count
// then covers only those rows. Lines after the last cell are ignored. As with a GridStream, more
// rows than a grid can reasonably hold fail after the rows that fit.
bool ReadCellList(Grid& grid, const QByteArray& bytes, QString* error = nullptr);

// The files: saving replaces the file in one step (a failed save leaves the old file as it
// was); errors name the file.
bool SaveGridStream(const Grid& grid, const QString& path, QString* error = nullptr);
GridLoad LoadGridStream(Grid& grid, const QString& path, QString* error = nullptr);
bool SaveCellList(const Grid& grid, const QString& path, QString* error = nullptr);
GridLoad LoadCellList(Grid& grid, const QString& path, QString* error = nullptr);

} // namespace kestrova
