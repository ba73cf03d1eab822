#include "app/gui/JobListModel.h"

#include "app/MainCore.h"

namespace kestrova {

JobListModel::JobListModel(MainCore& core, QObject* parent)
    : QAbstractTableModel(parent)
    , m_core(core)
{
    for (int column = 0; column < m_core.run.convertgrid.grid.columnCount(); ++column)
        if (JobList::isVisibleColumn(column)) m_columns << column;
    connect(&m_core.run, &ConversionRun::jobsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_core.run.convertgrid.jobCount();
}

int JobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return m_core.run.convertgrid.cell(index.row() + 1, m_columns.value(index.column()));
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return JobList::columnTitle(m_columns.value(section));
}

} // namespace kestrova
