/*
 * Keeps the device targets as rows of cells, with the column titles in row 0 and the edited
 * target's index in m_current. Each operation that changes the rows also sets the current index
 * inside them, and never leaves fewer than two rows. Add, delete and clear each set the current
 * index themselves. The grid conversions copy cell by cell between the rows and the grid files.
 */
#include "catalogue/MultiDeviceList.h"

#include "base/Grid.h"

#include <algorithm>

namespace kestrova {

// Blanks around the number are ignored: " 12 " gives 12, while "12.5", "abc" and an empty cell
// give 0.
int CellNumber(const QString& cell)
{
    bool ok = false;
    const int value = cell.trimmed().toInt(&ok);
    return ok ? value : 0;
}

MultiDeviceList::MultiDeviceList()
{
    // Title row plus one empty target; m_current starts at 1, so that empty target is current.
    m_rows << titleRow() << DeviceRow{};
}

DeviceRow MultiDeviceList::titleRow()
{
    DeviceRow titles;
    // Twelve titles for the first twelve columns; the remaining columns of row 0 stay empty.
    const char* names[] = {"Model",     "Screen",     "Video",    "Audio",    "Format", "Brand",
                           "Framerate", "Brightness", "Contrast", "Channels", "Volume", "Pass"};
    for (int column = 0; column < int(std::size(names)); ++column)
        titles[column] = QLatin1String(names[column]);
    return titles;
}

void MultiDeviceList::setCurrentIndex(int index)
{
    // The title row is a valid index here; dqClick moves such a choice on to target 1.
    m_current = std::clamp(index, 0, rowCount() - 1);
}

void MultiDeviceList::setRowCount(int count)
{
    // E.g. count 3 with row 5 current keeps rows 0 to 2 and makes row 2 current.
    count = std::max(count, 2);
    m_rows.resize(count);
    m_current = std::min(m_current, count - 1);
}

int MultiDeviceList::addDevice()
{
    if (m_current <= 0) m_current = 1;
    DeviceRow& added = m_rows.emplace_back();
    // Read after the append: the current index still names the old row, because the new one goes
    // to the end.
    added[DeviceRow::Output] = m_rows.at(m_current)[DeviceRow::Output];
    m_current = rowCount() - 1;
    return m_current;
}

bool MultiDeviceList::isChosen(int index) const
{
    // The title row and indices past the end never count, whatever their cells hold.
    return index >= 1 && index < rowCount() && !m_rows.at(index)[DeviceRow::Model].isEmpty();
}

int MultiDeviceList::chosenCount() const
{
    int count = 0;
    for (int index = 1; index < rowCount(); ++index)
        count += isChosen(index) ? 1 : 0;
    return count;
}

bool MultiDeviceList::deleteDevice()
{
    if (deviceCount() < 2 || m_current <= 0) return false;
    m_rows.removeAt(m_current);
    // Removing the last of rows 0 to 3 at index 3 leaves three rows and makes row 2 current.
    m_current = std::min(m_current, rowCount() - 1);
    return true;
}

void MultiDeviceList::clearAll()
{
    // titleRow() is not reapplied, so row 0 stays empty until a grid or other code fills it.
    m_rows = {DeviceRow{}, DeviceRow{}};
    m_current = 1;
}

QStringList MultiDeviceList::selectorEntries() const
{
    QStringList entries;
    for (int index = 1; index < rowCount(); ++index)
        entries << QString::asprintf("%2.2d ", index) + m_rows.at(index)[DeviceRow::Model];
    return entries;
}

Grid MultiDeviceList::toGrid() const
{
    Grid grid(DeviceRow::ColumnCount, rowCount());
    for (int index = 0; index < rowCount(); ++index)
        for (int column = 0; column < DeviceRow::ColumnCount; ++column)
            grid.setCell(index, column, m_rows.at(index)[column]);
    return grid;
}

void MultiDeviceList::fromGrid(const Grid& grid)
{
    // A grid of fewer than two rows still yields two, the missing ones empty; a grid with no rows
    // leaves the title row empty too.
    QList<DeviceRow> rows(std::max(grid.rowCount(), 2));
    for (int index = 0; index < grid.rowCount(); ++index)
        for (int column = 0; column < DeviceRow::ColumnCount; ++column)
            rows[index][column] = grid.cell(index, column);
    m_rows = rows;
    m_current = std::min(m_current, rowCount() - 1);
}

} // namespace kestrova
