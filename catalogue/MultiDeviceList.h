#pragma once

#include "catalogue/DeviceRow.h"

#include <QList>
#include <QStringList>

namespace kestrova {

class Grid;

// A number read from a grid cell: a cell that is not a valid whole number counts as 0.
int CellNumber(const QString& cell);

// `dq`: the target devices of a conversion run. Row 0 holds the column titles, target rows
// start at 1 and there is always at least one. The current row is the target the device
// panel edits; every control of the panel writes its column of that row.
class MultiDeviceList {
public:
    MultiDeviceList();

    // The titles of row 0.
    static DeviceRow titleRow();

    int rowCount() const { return int(m_rows.size()); } // title row included
    DeviceRow& row(int index) { return m_rows[index]; }
    const DeviceRow& row(int index) const { return m_rows.at(index); }

    int currentIndex() const { return m_current; }
    // Clamped to the rows that exist.
    void setCurrentIndex(int index);
    DeviceRow& current() { return m_rows[m_current]; }
    const DeviceRow& current() const { return m_rows.at(m_current); }

    // Rows beyond the count are dropped, missing ones are added empty; never below two.
    void setRowCount(int count);

    int deviceCount() const { return rowCount() - 1; }
    // "Add device": appends a target without a device, which waits for the user's choice, and
    // makes it current. It keeps the output folder of the current target (of target 1 with
    // the title row current). Returns the new row's index.
    int addDevice();
    // A target with a device chosen (a model); a run passes over the others.
    bool isChosen(int index) const;
    int chosenCount() const;
    // "Del. device": removes the current target when there are at least two; the rows below
    // move up and the current index stays, or moves to the new last row. Nothing happens with
    // a single target or with the title row current. Returns whether a row was removed.
    bool deleteDevice();
    // "Clear All": every cell empty, the title row's too; one target, current.
    void clearAll();
    // The entries of the `multidevicebox` selector: "01 " + model for target 1, and so on.
    QStringList selectorEntries() const;

    // The list as a grid of 24 columns, title row included, for the grid files.
    Grid toGrid() const;
    // Takes the rows of a grid read from a file: 24 columns (cells beyond are dropped, missing
    // ones are empty) and at least one target. The current index stays when that row still
    // exists, else the last row becomes current.
    void fromGrid(const Grid& grid);

private:
    QList<DeviceRow> m_rows;
    int m_current = 1;
};

} // namespace kestrova
