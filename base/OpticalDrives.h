#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <memory>

class QFileSystemWatcher;

namespace kestrova {

// One line of a mount table in the form of /proc/self/mountinfo.
struct MountEntry {
    QString device;     // the mount source, e.g. "/dev/sr0"
    QString mountPoint; // escapes ("\040" for a blank) decoded
    QString fsType;
    bool operator==(const MountEntry&) const = default;
};

// The lines of a mount table that have the fields of one; other lines are passed over and
// counted in `skipped`.
QList<MountEntry> ParseMountInfo(const QByteArray& text, int* skipped = nullptr);

// An optical drive is a /dev/sr* device.
bool IsOpticalDevice(const QString& device);

// Where the drives and mounts are read from. The system's by default; tests (and the
// command line, through KESTROVA_MOUNTINFO and KESTROVA_OPTICAL_DRIVES, a colon-separated
// device list) put a table of their own in place.
struct MountTableSource {
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    // The optical devices; when empty, every /dev/sr* that exists and every /dev/sr* of the
    // mount table.
    QStringList devices;
    bool devicesGiven = false;
    // Folder of links named by volume label (the udev one), read for labels.
    QString labelFolder = QStringLiteral("/dev/disk/by-label");
};
const MountTableSource& CurrentMountTableSource();
void SetMountTableSource(const MountTableSource& source);

// A reading of the mount table.
struct MountTable {
    QList<MountEntry> entries;
    bool readable = false;
    int skipped = 0; // lines that were not mount lines
    QString problem; // why it could not be read
};
MountTable ReadMountTable();

// The optical mount whose mount point is `path` (trailing "/" and the force marker "*"
// ignored); nullptr-like empty entry when there is none.
MountEntry OpticalMountAt(const QString& path, const MountTable& table);

// One optical drive as the drive list shows it.
struct OpticalDrive {
    QString device;
    QString mountPoint; // empty when no disc is mounted
    QString label;
    QString content; // "DVD", "BLURAY" or empty
    bool ready = false;
    // The drive reports a disc that no file system of the table has mounted.
    bool unmountedDisc = false;
};

// The drive list, refreshed from the system (or the injected table) by every call.
QList<OpticalDrive> ListOpticalDrives();

// `DriveReady`: the root is an optical mount whose size can be read.
bool DriveReady(const QString& root);
// `VolumeLabel` of a drive: the label the system gives the drive's file system, else the last part
// of the mount point (the desktop names mount points after labels).
QString DriveVolumeLabel(const QString& root);
// "DVD" (a VIDEO_TS folder with "*.ifo"), "BLURAY" (BDMV with "*.m2ts") or empty.
QString DiscContent(const QString& root);

// Watches the mount table: the kernel flags /proc/self/mountinfo on every mount change
// (poll() reports POLLPRI); an injected table is a plain file, watched for writes. Each change
// compares the optical mounts with the last reading and reports the new and the gone ones;
// other mounts (a USB stick) are passed over.
class MountWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

    // Starts watching the current source (the optical mounts now present are known, not new).
    void start();
    void stop();
    // Reads the table now and reports what changed since the last reading.
    void check();
    const QList<MountEntry>& opticalMounts() const { return m_mounts; }

signals:
    void opticalMounted(const QString& device, const QString& mountPoint);
    void opticalUnmounted(const QString& device, const QString& mountPoint);
    // A mount table that vanished or cannot be read: said once until it reads again.
    void tableProblem(const QString& message);

private:
    QList<MountEntry> readOptical();

    QList<MountEntry> m_mounts;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QFileSystemWatcher* m_files = nullptr;
    QString m_path;
    bool m_problemSaid = false;
};

} // namespace kestrova
