#include "app/gui/HistoryModel.h"

#include "detect/ConversionHistory.h"

#include <algorithm>

namespace kestrova {

HistoryModel::HistoryModel(const ConversionHistory& history, QObject* parent)
    : QAbstractTableModel(parent)
    , m_history(history)
{
    connect(&m_history, &ConversionHistory::historyChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    const Grid& table = m_history.database();
    int last = table.rowCount() - 1;
    const auto blank = [&table](int row) {
        for (int column = 0; column < ColumnCount; ++column)
            if (!table.cell(row, column).isEmpty()) return false;
        return true;
    };
    while (last >= 1 && blank(last))
        --last;
    return std::max(last, 0);
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // A long name shows whole in its tool tip.
    if (role == Qt::DisplayRole ||
        (role == Qt::ToolTipRole && index.column() == HistoryColumn::Name))
        return m_history.database().cell(tableRow(index.row()), index.column());
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const char* const Titles[ColumnCount] = {"#", "Date", "Device", "Name"};
    if (section < 0 || section >= ColumnCount) return {};
    const QString title = m_history.database().cell(0, section);
    return title.isEmpty() ? QLatin1String(Titles[section]) : title;
}

} // namespace kestrova
