#include "app/gui/QueueModel.h"

#include "app/MainCore.h"

namespace kestrova {

QueueModel::QueueModel(MainCore& core, QObject* parent)
    : QAbstractTableModel(parent)
    , m_core(core)
{
    for (int column = 0; column < Q::ColumnCount; ++column)
        if (SelectionQueue::columnWidth(column) != 0) m_columns << column;
    connect(&m_core.queueControls, &QueueControls::queueChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    int rows = 0;
    for (int row = 1; row < m_core.queueControls.queue.rowCount(); ++row)
        if (!m_core.queueControls.queue.cell(row, Q::Number).isEmpty()) rows = row;
    return rows;
}

int QueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return m_core.queueControls.queue.cell(index.row() + 1, m_columns.value(index.column()));
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return SelectionQueue::columnTitle(m_columns.value(section));
}

} // namespace kestrova
