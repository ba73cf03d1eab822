/*
 * Makes display titles and volume labels from device names, disc paths and mounted volumes.
 * VolumeLabel strips the quote and "*" marks from a source path and takes the first non-empty of
 * three names: the mounted volume's name, the optical drive's label, then the file or folder name.
 * It passes that through CleanTitle, which runs CleanDeviceName before capitalising each word.
 */
#include "detect/TitleText.h"

#include "base/OpticalDrives.h"
#include "detect/DiscImage.h"
#include "detect/SourcePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace kestrova {

// Example: "MY_MOVIE [Disc 1]" is cleaned to "MY MOVIE Disc 1", then each word is capitalised and
// the rest lower-cased, giving "My Movie Disc 1". Words are split only at spaces.
QString CleanTitle(const QString& text)
{
    QString title = CleanDeviceName(text);
    bool startOfWord = true;
    for (QChar& c : title) {
        c = startOfWord ? c.toUpper() : c.toLower();
        startOfWord = c == QLatin1Char(' ');
    }
    return title;
}

QString CleanDeviceName(const QString& name)
{
    QString cleaned = name;
    for (const QChar c : {u'<', u'>', u'_', u'[', u']', u'"'})
        cleaned.replace(c, QLatin1Char(' '));
    // Only the first, case-sensitive "Recorded" becomes a space. The result is simplified, cut to
    // 50 characters and trimmed again, since the cut may end on a space.
    const qsizetype recorded = cleaned.indexOf(QLatin1String("Recorded"));
    if (recorded >= 0) cleaned.replace(recorded, 8, QLatin1Char(' '));
    return cleaned.simplified().left(50).trimmed();
}

bool SameDeviceName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString MountedVolumeLabel(const QString& mountPoint)
{
    const QStorageInfo volume(mountPoint);
    // A path inside a volume that is not its root gives no label, so a subfolder is not named
    // after its drive.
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
    if (label.isEmpty() && IsOpticalDriveRoot(source)) label = DriveVolumeLabel(source);
    if (label.isEmpty()) {
        // A path ending in "/" gives no name here and so ends as "NO_NAME". A disc image loses its
        // last four characters: "/films/Big_Trip.iso" gives "Big Trip" after CleanTitle.
        const QString name =
            source.endsWith(QLatin1Char('/')) ? QString() : QFileInfo(source).fileName();
        label = IsDiscImageFile(source) ? name.left(name.size() - 4).trimmed() : name;
    }
    label = CleanTitle(label);
    return label.trimmed().isEmpty() ? QStringLiteral("NO_NAME") : label;
}

} // namespace kestrova
