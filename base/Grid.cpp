#include "base/Grid.h"

#include <algorithm>

namespace kestrova {

namespace {

QStringList EmptyRow(int columns)
{
    QStringList row;
    row.resize(columns);
    return row;
}

} // namespace

Grid::Grid(int columns, int rows)
    : m_columns(std::max(columns, 1))
{
    setRowCount(rows);
}

void Grid::setColumnCount(int columns)
{
    m_columns = std::max(columns, 1);
    for (QStringList& row : m_rows)
        row.resize(m_columns);
}

void Grid::setRowCount(int rows)
{
    rows = std::max(rows, 1);
    if (rows < rowCount()) {
        m_rows.resize(rows);
        return;
    }
    while (rowCount() < rows)
        m_rows.append(EmptyRow(m_columns));
}

const QString& Grid::cell(int row, int column) const
{
    static const QString none;
    return contains(row, column) ? m_rows.at(row).at(column) : none;
}

void Grid::setCell(int row, int column, const QString& text)
{
    if (contains(row, column)) m_rows[row][column] = text;
}

QStringList Grid::row(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows.at(row) : QStringList();
}

void Grid::setRow(int row, const QStringList& cells)
{
    if (row < 0 || row >= rowCount()) return;
    QStringList copy = cells;
    copy.resize(m_columns);
    m_rows[row] = copy;
}

void Grid::clearRow(int row)
{
    if (row >= 0 && row < rowCount()) m_rows[row] = EmptyRow(m_columns);
}

int Grid::appendRow()
{
    m_rows.append(EmptyRow(m_columns));
    return rowCount() - 1;
}

void Grid::insertRow(int at)
{
    m_rows.insert(std::clamp(at, 0, rowCount()), EmptyRow(m_columns));
}

void Grid::removeRow(int at)
{
    if (at < 0 || at >= rowCount()) return;
    if (rowCount() == 1)
        clearRow(0);
    else
        m_rows.removeAt(at);
}

void Grid::swapRows(int a, int b)
{
    if (a >= 0 && b >= 0 && a < rowCount() && b < rowCount()) m_rows.swapItemsAt(a, b);
}

} // namespace kestrova
