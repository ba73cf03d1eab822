/*
 * A table model over the core's SelectionQueue that leaves out the queue's row 0, so model row r
 * is queue row r + 1. Only the columns with a nonzero width are shown, in column order, and each
 * queueChanged resets the whole model.
 */
#include "app/gui/QueueModel.h"

#include "convert/QueueControls.h"

namespace kestrova {

QueueModel::QueueModel(QueueControls& queue, QObject* parent)
    : QAbstractTableModel(parent)
    , m_queue(queue)
{
    // The column set is fixed when the model is built.
    for (int column = 0; column < Q::ColumnCount; ++column)
        if (SelectionQueue::columnWidth(column) != 0) m_columns << column;
    connect(&m_queue, &QueueControls::queueChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    // The count runs to the last queue row whose Number cell is not empty, so empty rows in
    // between still show; numbers in rows 1, 2 and 4 give four model rows.
    int rows = 0;
    for (int row = 1; row < m_queue.queue.rowCount(); ++row)
        if (!m_queue.queue.cell(row, Q::Number).isEmpty()) rows = row;
    return rows;
}

int QueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // The source's size, rate and notes (colour, interlacing, rotation) on every cell.
    if (role == Qt::ToolTipRole) return m_queue.queue.sourceFacts(index.row() + 1);
    if (role != Qt::DisplayRole) return {};
    return m_queue.queue.cell(index.row() + 1, m_columns.value(index.column()));
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return SelectionQueue::columnTitle(m_columns.value(section));
}

} // namespace kestrova
