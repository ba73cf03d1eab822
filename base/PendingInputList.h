#pragma once

#include <QObject>
#include <QStringList>

namespace kestrova {

// PendingInputList (`ListBox1`): paths waiting to be scanned. Entries of one blank are
// appended after each batch and carry no path.
class PendingInputList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void append(const QString& entry);
    const QStringList& entries() const { return m_entries; }
    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear();

signals:
    void changed();

private:
    QStringList m_entries;
};

} // namespace kestrova
