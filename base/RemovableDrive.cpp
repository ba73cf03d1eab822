#include "base/RemovableDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace kestrova {

namespace {

// "1" in /sys/class/block/<device>/removable, or in the removable flag of its whole disk
// (a partition's parent folder).
bool MarkedRemovable(const QString& device)
{
    const QString name = QFileInfo(device).fileName();
    if (name.isEmpty()) return false;
    const QString block = QStringLiteral("/sys/class/block/") + name;
    for (const QString& flag :
         {block + QStringLiteral("/removable"), block + QStringLiteral("/../removable")}) {
        QFile file(flag);
        if (file.open(QIODevice::ReadOnly)) return file.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

bool IsRemovableDrive(const QString& path)
{
    QString existing = path;
    while (!existing.isEmpty() && !QFileInfo::exists(existing))
        existing = QFileInfo(QDir::cleanPath(existing)).path();
    const QStorageInfo volume(existing.isEmpty() ? QDir::rootPath() : existing);
    if (!volume.isValid()) return false;
    const QString root = volume.rootPath();
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")))
        return true;
    return MarkedRemovable(QString::fromLocal8Bit(volume.device()));
}

} // namespace kestrova
