#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

// A grid of text cells: the tables of the main window (the selection queue, the job list,
// the multi-device list, the history) as rows of columns. Row 0 holds the column titles.
// Every row has exactly columnCount() cells. Reading outside the grid gives an empty text;
// writing outside it changes nothing.
class Grid {
public:
    explicit Grid(int columns = 1, int rows = 1);

    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    // Columns and rows beyond the new count are dropped; new ones are empty. A grid keeps at
    // least one column and one row.
    void setColumnCount(int columns);
    void setRowCount(int rows);

    const QString& cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    bool contains(int row, int column) const
    {
        return row >= 0 && row < rowCount() && column >= 0 && column < m_columns;
    }

    // All cells of a row (exactly columnCount() of them; an empty list outside the grid).
    QStringList row(int row) const;
    // Sets a row from a list: missing cells become empty, extra ones are dropped.
    void setRow(int row, const QStringList& cells);
    void clearRow(int row);

    // Appends an empty row and returns its index.
    int appendRow();
    void insertRow(int at);
    // Rows below move up. The last remaining row is emptied instead of removed.
    void removeRow(int at);
    void swapRows(int a, int b);

    bool operator==(const Grid&) const = default;

private:
    int m_columns;
    QList<QStringList> m_rows;
};

} // namespace kestrova
