#pragma once

#include "base/Grid.h"
#include "convert/JobRow.h"

namespace kestrova {

// `convertgrid`: the job list of a conversion run, one row per title, device and pass. Row 0
// holds the column titles; job rows start at 1. The list always has at least two rows (an
// empty row 1 when there are no jobs).
class JobList {
public:
    JobList();

    // Title of a column in row 0 (empty for the hidden working columns).
    static QString columnTitle(int column);
    // Only columns 0, 11 and 70 to 76 are shown.
    static bool isVisibleColumn(int column);

    Grid grid;
    // The job being composed or run (selected in the list); 1 when none runs.
    int currentRow = 1;

    const QString& cell(int row, int column) const { return grid.cell(row, column); }
    void setCell(int row, int column, const QString& text) { grid.setCell(row, column, text); }
    int rowCount() const { return grid.rowCount(); }
    // Rows 1 to the last whose column 0 is not empty.
    int jobCount() const;
    bool isEmpty() const { return jobCount() == 0; }

    // Empties every job cell and leaves two rows (titles kept); row 1 becomes current.
    void clear();
    // The row for a new job: the last row when its column 0 is empty, otherwise a row
    // appended for it.
    int appendJobRow();
};

} // namespace kestrova
