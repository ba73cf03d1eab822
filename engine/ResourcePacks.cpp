// Provisioning of the engine folder from the resource packs at start-up.
#include "engine/ResourcePacks.h"

#include "base/AppLog.h"
#include "base/WorkingFolders.h"
#include "respack/PackTables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cerrno>
#include <cstring>

namespace kestrova {

namespace {

using Extract = const char* (*)(const char*);

template <typename Table> bool anyMissing(const QString& folder, const Table& table)
{
    for (const packs::PackEntry& entry : table)
        if (!QFileInfo(folder + QLatin1String(entry.target)).exists()) return true;
    return false;
}

// Removes a file, or a folder with its contents (a link is removed, never followed).
void removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

} // namespace

ResourcePacks::ResourcePacks(AppLog& log, const WorkingFolders& folders)
    : m_log(log)
    , m_folders(folders)
{}

ResourcePacks::~ResourcePacks()
{
    // A pack still loaded stays mapped until the process ends.
    qDeleteAll(m_loadedPacks);
}

void ResourcePacks::writeLog(const QString& message)
{
    m_log.write(message);
}

QString ResourcePacks::packLibraryPath(const QString& pack) const
{
    // The program's folder comes first, then the system's library search.
    const QString local = m_folders.programFolder + QStringLiteral("lib%1.so").arg(pack);
    return QFileInfo::exists(local) ? local : pack;
}

bool ResourcePacks::extractPack(const QString& pack, bool keepLoaded, QString* error)
{
    auto* library = new QLibrary(packLibraryPath(pack));
    if (!library->load()) {
        // An absent pack is not an error: the features that need its files fail later.
        delete library;
        return true;
    }
    const QString exportName = QStringLiteral("Extract") + pack.mid(2);
    const auto extract = reinterpret_cast<Extract>(library->resolve(exportName.toLatin1()));
    bool written = true;
    if (!extract) {
        const QString missing = QStringLiteral(" - Unable to find %1.dll !!!").arg(pack);
        if (pack == QLatin1String("kx401")) {
            writeLog(missing);
        } else {
            writeLog(QStringLiteral(" "));
            writeLog(missing);
            writeLog(QStringLiteral(" "));
        }
    } else {
        errno = 0;
        const char* version = extract(QFile::encodeName(m_folders.engineFolder).constData());
        if (version) {
            writeLog(QString::fromLatin1(version)); // the text belongs to the library: copied
        } else {
            written = false;
            if (error)
                *error =
                    QStringLiteral("Unable to write the engine files into %1: %2")
                        .arg(m_folders.engineFolder, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    if (keepLoaded && written) {
        m_loadedPacks.append(library);
    } else {
        library->unload();
        delete library;
    }
    return written;
}

void ResourcePacks::clearOlderLayout()
{
    const QString settings = m_folders.settingsFolder;
    QDirIterator binaries(settings, {QStringLiteral("*.exe"), QStringLiteral("*.dll")},
                          QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList doomed;
    while (binaries.hasNext())
        doomed << binaries.next();
    for (const QString& file : doomed)
        QFile::remove(file);
    for (const char* name : {"black.jpg", "freespace.js", "QuickTime.qts", "toipod.js",
                             "tool_licenses.7z", "supported_wmv.txt"})
        removeEntry(settings + QLatin1String(name));
    const QStringList folderNames{QStringLiteral("temp"), QStringLiteral("codecs"),
                                  QStringLiteral("mplayer")};
    for (const QFileInfo& entry : QDir(settings).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot |
                                                               QDir::Hidden | QDir::System))
        if (folderNames.contains(entry.fileName().toLower())) removeEntry(entry.filePath());
    for (const char* sub : packs::EngineSubFolders)
        QDir().mkpath(settings + QLatin1String(sub));
}

bool ResourcePacks::qm401(QString* error)
{
    writeLog(QStringLiteral("Engine location:"));
    writeLog(m_folders.engineFolder);
    writeLog(QStringLiteral(" "));
    writeLog(QStringLiteral("Checking engine files:"));
    if (m_folders.engineFolder != m_folders.settingsFolder) clearOlderLayout();
    for (const char* sub : packs::EngineSubFolders)
        QDir().mkpath(m_folders.engineFolder + QLatin1String(sub));
    if (anyMissing(m_folders.engineFolder, packs::Kx401) &&
        !extractPack(QStringLiteral("kx401"), false, error))
        return false;
    if (!qm402(error)) return false;
    writeLog(QStringLiteral("done."));
    writeLog(QStringLiteral(" "));
    return true;
}

bool ResourcePacks::qm402(QString* error)
{
    if (anyMissing(m_folders.engineFolder, packs::Kx402) &&
        !extractPack(QStringLiteral("kx402"), true, error))
        return false;
    if (anyMissing(m_folders.engineFolder, packs::Kx403) &&
        !extractPack(QStringLiteral("kx403"), true, error))
        return false;
    return true;
}

void ResourcePacks::unload()
{
    for (QLibrary* library : std::as_const(m_loadedPacks)) {
        library->unload();
        delete library;
    }
    m_loadedPacks.clear();
}

} // namespace kestrova
