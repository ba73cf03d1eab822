#include "detect/DiscChapters.h"

namespace kestrova {

DiscChapters ReadDiscChapters(const QString&)
{
    return {};
}

QString ChaptersForTitle(const DiscChapters&, int, double)
{
    return {};
}

QString ChapterLineFromEngine(const QString&)
{
    return {};
}

QList<qint64> ChapterStartsMs(const QString&)
{
    return {};
}

QStringList IfoMemoLines(const DiscChapters&)
{
    return {};
}

DiscChapters ReadIfoChapters(const QString&, const Options&, AppLog&, Flags&, QStringList&)
{
    return {};
}

} // namespace kestrova
