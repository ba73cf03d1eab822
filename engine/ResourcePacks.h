#pragma once

#include <QList>
#include <QString>

class QLibrary;

namespace kestrova {

class AppLog;
struct WorkingFolders;

// Provisioning of the engine folder from the resource packs at start-up: the engine and
// support files that are missing are unpacked; the packs that must stay loaded until start-up
// ends are kept until unload().
class ResourcePacks {
public:
    ResourcePacks(AppLog& log, const WorkingFolders& folders);
    ~ResourcePacks();
    ResourcePacks(const ResourcePacks&) = delete;
    ResourcePacks& operator=(const ResourcePacks&) = delete;

    // The engine files (pack kx401, then qm402). False with the reason when a pack could not
    // write its files.
    bool qm401(QString* error);
    // The support files (packs kx402 and kx403).
    bool qm402(QString* error);
    // The packs qm402 loaded, at the end of start-up.
    void unload();

private:
    bool extractPack(const QString& pack, bool keepLoaded, QString* error);
    QString packLibraryPath(const QString& pack) const;
    void clearOlderLayout();
    void writeLog(const QString& message);

    AppLog& m_log;
    const WorkingFolders& m_folders;
    QList<QLibrary*> m_loadedPacks;
};

} // namespace kestrova
