#include "app/gui/JobListModel.h"

#include "convert/ConversionRun.h"

#include <QFileInfo>

namespace kestrova {

JobListModel::JobListModel(ConversionRun& run, QObject* parent)
    : QAbstractTableModel(parent)
    , m_run(run)
{
    for (int column = 0; column < m_run.convertgrid.grid.columnCount(); ++column)
        if (JobList::isVisibleColumn(column)) m_columns << column;
    connect(&m_run, &ConversionRun::jobsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_run.convertgrid.jobCount();
}

int JobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const int column = m_columns.value(index.column());
    // A long output path shows whole in its tool tip.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && column == J::OutputPath))
        return m_run.convertgrid.cell(index.row() + 1, column);
    return {};
}

QString JobListModel::finishedOutput(int row) const
{
    if (row < 0 || row >= rowCount()) return {};
    const QString path = m_run.convertgrid.cell(row + 1, J::OutputPath);
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return JobList::columnTitle(m_columns.value(section));
}

} // namespace kestrova
