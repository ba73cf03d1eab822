#include "detect/IfoReader.h"

namespace kestrova {

std::optional<TIFO> ReadIfoData(const QByteArray&, QString* error)
{
    if (error) *error = QStringLiteral("not read yet");
    return std::nullopt;
}

std::optional<TIFO> ReadIfo(const QString&, QString* error)
{
    return ReadIfoData({}, error);
}

QString IfoLanguageName(const QByteArray&)
{
    return QStringLiteral("???");
}

QString IfoClock(qint64)
{
    return {};
}

std::optional<QList<DvdTitleEntry>> ReadDvdTitleTableData(const QByteArray&, QString*)
{
    return std::nullopt;
}

std::optional<QList<DvdTitleEntry>> ReadDvdTitleTable(const QString&, QString*)
{
    return std::nullopt;
}

std::optional<int> TitleChainIndex(const QByteArray&, int)
{
    return std::nullopt;
}

} // namespace kestrova
