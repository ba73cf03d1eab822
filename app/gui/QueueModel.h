#pragma once

#include <QAbstractTableModel>
#include <QList>

namespace kestrova {

class QueueControls;

// The visible columns of the selection queue ("#", "Type", "Duration", "Convert",
// "Filesize", "Filename") as a table for the queue view; data rows only. Each row's tip says what
// identification found about its source (SelectionQueue::sourceFacts).
class QueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueueModel(QueueControls& queue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The queue column shown in a table column, and its width (-1: fills the rest).
    int queueColumn(int section) const { return m_columns.value(section); }

private:
    QueueControls& m_queue;
    QList<int> m_columns;
};

} // namespace kestrova
