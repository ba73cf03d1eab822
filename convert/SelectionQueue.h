#pragma once

#include "convert/Grid.h"
#include "convert/QueueRow.h"

namespace kestrova {

// `StringGrid1`: the titles the user means to convert, one row per source file or disc title.
// Row 0 holds the column titles; data rows start at 1. A data row exists when its column 0
// is not empty; the grid always has at least two rows (an empty row 1 when the queue is
// empty). The selection is the range of rows from `selectionTop` to `selectionBottom`.
class SelectionQueue {
public:
    SelectionQueue();

    // Titles of row 0 and the widths of the columns in pixels: 0 hides a column, -1 is the
    // "Filename" column that fills the rest of the grid.
    static QString columnTitle(int column);
    static int columnWidth(int column);

    Grid grid;
    int currentRow = 1;
    int selectionTop = 1;
    int selectionBottom = 1;

    const QString& cell(int row, int column) const { return grid.cell(row, column); }
    void setCell(int row, int column, const QString& text) { grid.setCell(row, column, text); }
    int rowCount() const { return grid.rowCount(); }
    // No data row: column 0 of row 1 is empty.
    bool isEmpty() const { return cell(1, Q::Number).isEmpty(); }
    // The row a new title is identified into: the last row when its column 1 is empty,
    // otherwise a row appended for it.
    int identifyRow();
};

} // namespace kestrova
