#include "base/FreeSpace.h"

#include "base/NumberText.h"
#include "base/WindowState.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace kestrova {

std::optional<FreeSpace> ReadFreeSpace(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) return std::nullopt;
    const qint64 available = storage.bytesAvailable();
    if (available < 0) return std::nullopt;
    return FreeSpace{storage.rootPath(), available};
}

QString MeasuredFolder(const QString& folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder)) return {};
    // A folder the conversion makes when it writes there is measured where it will be made.
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path) break;
        path = parent;
    }
    return path;
}

std::optional<QString> FreeSpaceText(const QString& folder, const FreeSpaceReader& reader,
                                     const QLocale& locale)
{
    if (folder == QLatin1String("Output")) return std::nullopt;
    const QString measured = MeasuredFolder(folder);
    if (measured.isEmpty()) return std::nullopt;
    const std::optional<FreeSpace> space = reader ? reader(measured) : std::nullopt;
    if (!space) return folder + QStringLiteral(" Drive not present");
    const qint64 megabytes = RoundHalfEven(double(space->bytesAvailable) / 1024 / 1024);
    return QStringLiteral("Drive ") + space->mountPoint + QStringLiteral(": ") +
           locale.toString(megabytes) + QStringLiteral(" MB Available");
}

FreeSpaceDisplay::FreeSpaceDisplay(WindowState& window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{}

void FreeSpaceDisplay::show(const QString& folder)
{
    if (const std::optional<QString> text = FreeSpaceText(folder, m_reader))
        m_window.setFreeSpaceText(*text);
}

} // namespace kestrova
