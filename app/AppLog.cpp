/*
 * Keeps the program's log as a list model of time-stamped lines that views can show. `write` adds
 * a line unless a stop was requested, while `writeAlways` adds it in every case. Each addition is
 * announced to attached views as one inserted row, and `lineAppended` then carries the finished
 * text. `clear` empties the model with a reset, and `saveTo` writes the lines to a file as UTF-8.
 */
#include "app/AppLog.h"

#include "app/Flags.h"

#include <QDateTime>
#include <QLocale>
#include <QSaveFile>

namespace kestrova {

AppLog::AppLog(const Flags& flags, QObject* parent)
    : QAbstractListModel(parent)
    , m_flags(flags)
{}

QString AppLog::timeStamp()
{
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // The date uses the short format and the time uses the long format of the system locale, so
    // the stamp's text depends on the machine's regional settings.
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), QLocale::LongFormat);
}

void AppLog::write(const QString& message)
{
    // Once `stopRequested` is set, ordinary messages are dropped; callers that must still be heard
    // during shutdown use `writeAlways`.
    if (!m_flags.stopRequested) writeAlways(message);
}

void AppLog::writeAlways(const QString& message)
{
    const QString line = timeStamp() + QStringLiteral(" * ") + message;
    const int row = int(m_lines.size());
    // The new row is the old size: with 3 lines held, the line goes in at row 3. The begin/end
    // pair must surround the append for views to stay in step.
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    emit lineAppended(line);
}

void AppLog::clear()
{
    // A reset rather than a row removal, so views drop every row at once.
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

bool AppLog::saveTo(const QString& path, QString* error) const
{
    QByteArray text;
    for (const QString& line : m_lines)
        text += line.toUtf8() + "\r\n";
    // Unbuffered, so that a full disk fails the write itself and the commit never renames a
    // short file over the old one (a buffered QSaveFile of Qt 6.4 does on a failed flush).
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (const qint64 written = file.write(text); written != text.size()) {
        // A negative count means the device failed; a short count, such as 10 of 20, gets its own
        // message. The temporary file is then discarded rather than committed.
        reason = written < 0 ? file.errorString()
                             : QStringLiteral("only %1 of %2 bytes could be written")
                                   .arg(written)
                                   .arg(text.size());
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    } else {
        return true;
    }
    // The reason reaches the caller only through a non-null `error`; the return value alone tells
    // failure.
    if (error) *error = reason;
    return false;
}

int AppLog::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant AppLog::data(const QModelIndex& index, int role) const
{
    // Rows past the end and every role but display give an empty value.
    if (!index.isValid() || index.row() >= m_lines.size()) return {};
    if (role == Qt::DisplayRole) return m_lines.at(index.row());
    return {};
}

} // namespace kestrova
