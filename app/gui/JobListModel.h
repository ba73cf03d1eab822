#pragma once

#include <QAbstractTableModel>
#include <QList>

namespace kestrova {

class ConversionRun;

// The visible columns of the job list `convertgrid` for the conversion-status view.
class JobListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit JobListModel(ConversionRun& run, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The output of the job in `row` (a row of this model) when the job finished, its output
    // passed its check and the file is still there; empty otherwise.
    QString finishedOutput(int row) const;

private:
    ConversionRun& m_run;
    QList<int> m_columns;
};

} // namespace kestrova
