#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace kestrova {

class Flags;

// The application log: lines in memory only, each "<date and time> * <message>".
// A message of one blank separates groups of lines. Nothing is written while a stop
// is pending.
class AppLog : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AppLog(const Flags& flags, QObject* parent = nullptr);

    // WriteLog: appends one line unless `stopRequested` is set.
    void write(const QString& message);
    // Appends one line even while a stop is pending: for failures the user must not miss,
    // such as a save that failed while the program closes.
    void writeAlways(const QString& message);

    void clear();
    const QStringList& lines() const { return m_lines; }

    // Writes every line, CR LF terminated, to `path`. Returns false with a reason on failure;
    // the file at `path` then stays as it was.
    bool saveTo(const QString& path, QString* error) const;

    // The time stamp of a line: short date, a blank, long time, in the user's locale.
    static QString timeStamp();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // Emitted after a line was appended; views select the last line.
    void lineAppended(const QString& line);

private:
    const Flags& m_flags;
    QStringList m_lines;
};

} // namespace kestrova
