#pragma once

#include <QAbstractTableModel>

namespace kestrova {

class ConversionHistory;

// The used columns of the history table ("#", "Date", "Device", "Name") for the history
// window: view row r shows table row r + 1; the empty row the table keeps at its end is not
// shown.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryModel(const ConversionHistory& history, QObject* parent = nullptr);

    static constexpr int ColumnCount = 4;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The table row a view row shows, and back.
    static int tableRow(int viewRow) { return viewRow + 1; }
    static int viewRow(int tableRow) { return tableRow - 1; }

private:
    const ConversionHistory& m_history;
};

} // namespace kestrova
