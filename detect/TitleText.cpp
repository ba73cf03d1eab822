#include "detect/TitleText.h"

#include "detect/SourcePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace kestrova {

QString CleanTitle(const QString& text)
{
    QString title = text;
    for (const QChar c : {u'<', u'>', u'_', u'[', u']', u'"'})
        title.replace(c, QLatin1Char(' '));
    const qsizetype recorded = title.indexOf(QLatin1String("Recorded"));
    if (recorded >= 0) title.replace(recorded, 8, QLatin1Char(' '));
    title = title.simplified().left(50).trimmed();
    bool startOfWord = true;
    for (QChar& c : title) {
        c = startOfWord ? c.toUpper() : c.toLower();
        startOfWord = c == QLatin1Char(' ');
    }
    return title;
}

QString MountedVolumeLabel(const QString& mountPoint)
{
    const QStorageInfo volume(mountPoint);
    if (!volume.isValid() || QDir::cleanPath(volume.rootPath()) != QDir::cleanPath(mountPoint))
        return {};
    return volume.name();
}

QString VolumeLabel(const QString& path)
{
    QString source = path;
    source.remove(QLatin1Char('"'));
    source.remove(QLatin1Char('*'));
    QString label;
    if (IsMountPoint(source)) label = MountedVolumeLabel(source);
    if (label.isEmpty()) {
        const QString name =
            source.endsWith(QLatin1Char('/')) ? QString() : QFileInfo(source).fileName();
        label = IsLargeImage(source) ? name.left(name.size() - 4).trimmed() : name;
    }
    label = CleanTitle(label);
    return label.trimmed().isEmpty() ? QStringLiteral("NO_NAME") : label;
}

} // namespace kestrova
