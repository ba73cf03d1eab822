#include "base/AppLog.h"
#include "base/WholeFile.h"

#include "base/Flags.h"

#include <QDateTime>
#include <QLocale>

namespace kestrova {

AppLog::AppLog(const Flags& flags, QObject* parent)
    : QAbstractListModel(parent)
    , m_flags(flags)
{}

QString AppLog::timeStamp()
{
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), QLocale::LongFormat);
}

void AppLog::write(const QString& message)
{
    if (!m_flags.stopRequested) writeAlways(message);
}

void AppLog::writeAlways(const QString& message)
{
    const QString line = timeStamp() + QStringLiteral(" * ") + message;
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    emit lineAppended(line);
}

void AppLog::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

bool AppLog::saveTo(const QString& path, QString* error) const
{
    QByteArray text;
    for (const QString& line : m_lines)
        text += line.toUtf8() + "\r\n";
    return SaveWholeFile(path, text, error);
}

int AppLog::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant AppLog::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size()) return {};
    if (role == Qt::DisplayRole) return m_lines.at(index.row());
    return {};
}

} // namespace kestrova
