#pragma once

#include "catalogue/DeviceRow.h"

#include <QList>

namespace kestrova {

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

private:
    QList<DeviceRow> m_rows;
    int m_current = 1;
};

} // namespace kestrova
