#include "base/OpticalDrives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrova {

namespace {

// The escapes of mountinfo fields: a backslash and three octal digits ("\040" is a blank).
QString Unescape(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(field[i]);
    }
    return QFile::decodeName(bytes);
}

QString Clean(const QString& path)
{
    QString clean = path.trimmed();
    while (clean.startsWith(QLatin1Char('*')))
        clean.remove(0, 1);
    if (clean.isEmpty()) return {};
    return QDir::cleanPath(clean);
}

MountTableSource FromEnvironment()
{
    MountTableSource source;
    const QByteArray table = qgetenv("KESTROVA_MOUNTINFO");
    if (!table.isEmpty()) source.mountInfo = QFile::decodeName(table);
    if (qEnvironmentVariableIsSet("KESTROVA_OPTICAL_DRIVES")) {
        source.devicesGiven = true;
        source.devices = qEnvironmentVariable("KESTROVA_OPTICAL_DRIVES")
                             .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    return source;
}

MountTableSource& Source()
{
    static MountTableSource source = FromEnvironment();
    return source;
}

// A file matching `pattern` somewhere below `folder`, at most `depth` folders down.
bool HasFileBelow(const QString& folder, const QString& pattern, const QString& needInPath)
{
    QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int looked = 0;
    while (it.hasNext() && looked < 20000) {
        ++looked;
        const QString file = it.next();
        if (needInPath.isEmpty() || file.toUpper().contains(needInPath)) return true;
    }
    return false;
}

// udev names links after labels with "\xHH" for bytes such as a blank or a slash.
QString DecodeUdevName(const QString& name)
{
    const QByteArray raw = QFile::encodeName(name);
    QByteArray bytes;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(raw[i]);
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QList<MountEntry> ParseMountInfo(const QByteArray& text, int* skipped)
{
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
    QList<MountEntry> entries;
    int bad = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 10 || dash < 6 || dash + 2 >= fields.size() ||
            !fields[4].startsWith('/')) {
            ++bad;
            continue;
        }
        entries << MountEntry{Unescape(fields[dash + 2]), Unescape(fields[4]),
                              Unescape(fields[dash + 1])};
    }
    if (skipped) *skipped = bad;
    return entries;
}

bool IsOpticalDevice(const QString& device)
{
    return device.startsWith(QLatin1String("/dev/sr"));
}

const MountTableSource& CurrentMountTableSource()
{
    return Source();
}

void SetMountTableSource(const MountTableSource& source)
{
    Source() = source;
}

MountTable ReadMountTable()
{
    MountTable table;
    QFile file(Source().mountInfo);
    if (!file.open(QIODevice::ReadOnly)) {
        table.problem = QStringLiteral("The mount table ") + Source().mountInfo +
                        QStringLiteral(" cannot be read: ") + file.errorString();
        return table;
    }
    // The table of /proc has no size; it is read to its end. A file of ours is cut at 4 MB.
    const QByteArray text = file.read(4 * 1024 * 1024);
    table.readable = true;
    table.entries = ParseMountInfo(text, &table.skipped);
    return table;
}

MountEntry OpticalMountAt(const QString& path, const MountTable& table)
{
    const QString clean = Clean(path);
    if (clean.isEmpty() || clean == QLatin1String("/")) return {};
    // The last mount at a point covers the ones below it.
    for (qsizetype i = table.entries.size() - 1; i >= 0; --i) {
        const MountEntry& entry = table.entries[i];
        if (QDir::cleanPath(entry.mountPoint) != clean) continue;
        return IsOpticalDevice(entry.device) ? entry : MountEntry{};
    }
    return {};
}

QList<OpticalDrive> ListOpticalDrives()
{
    const MountTable table = ReadMountTable();
    QStringList devices = Source().devices;
    if (!Source().devicesGiven) {
        const QDir dev(QStringLiteral("/dev"));
        for (const QString& name :
             dev.entryList({QStringLiteral("sr*")}, QDir::System | QDir::Files, QDir::Name))
            devices << QStringLiteral("/dev/") + name;
        for (const MountEntry& entry : table.entries)
            if (IsOpticalDevice(entry.device) && !devices.contains(entry.device))
                devices << entry.device;
    }
    QList<OpticalDrive> drives;
    for (const QString& device : std::as_const(devices)) {
        OpticalDrive drive;
        drive.device = device;
        for (const MountEntry& entry : table.entries)
            if (entry.device == device) drive.mountPoint = QDir::cleanPath(entry.mountPoint);
        if (!drive.mountPoint.isEmpty()) {
            drive.ready = DriveReady(drive.mountPoint);
            if (drive.ready) {
                drive.label = DriveVolumeLabel(drive.mountPoint);
                drive.content = DiscContent(drive.mountPoint);
            }
        }
        if (drive.mountPoint.isEmpty()) {
            // Asked of the device itself; a listed device that does not exist has no disc.
            const int fd =
                ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                drive.unmountedDisc = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK;
                ::close(fd);
            }
        }
        drives << drive;
    }
    return drives;
}

bool DriveReady(const QString& root)
{
    if (OpticalMountAt(root, ReadMountTable()).device.isEmpty()) return false;
    struct statvfs volume;
    const QByteArray name = QFile::encodeName(Clean(root));
    return ::statvfs(name.constData(), &volume) == 0 && QFileInfo(Clean(root)).isReadable();
}

QString DriveVolumeLabel(const QString& root)
{
    const MountEntry entry = OpticalMountAt(root, ReadMountTable());
    if (entry.device.isEmpty()) return {};
    const QDir labels(Source().labelFolder);
    const QString device = QFileInfo(entry.device).canonicalFilePath();
    if (!device.isEmpty())
        for (const QFileInfo& link : labels.entryInfoList(QDir::System | QDir::Files))
            if (link.isSymLink() && link.canonicalFilePath() == device)
                return DecodeUdevName(link.fileName());
    return QFileInfo(Clean(root)).fileName();
}

QString DiscContent(const QString& root)
{
    const QString folder = Clean(root);
    if (HasFileBelow(folder, QStringLiteral("*.ifo"), {})) return QStringLiteral("DVD");
    if (HasFileBelow(folder, QStringLiteral("*.m2ts"), QStringLiteral("BDMV")))
        return QStringLiteral("BLURAY");
    return {};
}

// --- MountWatcher --------------------------------------------------------------------------

MountWatcher::MountWatcher(QObject* parent)
    : QObject(parent)
{}

MountWatcher::~MountWatcher()
{
    stop();
}

void MountWatcher::start()
{
    stop();
    m_path = Source().mountInfo;
    m_mounts = readOptical();
    if (m_path.startsWith(QLatin1String("/proc/"))) {
        // The kernel marks the open table with POLLPRI (an exception for the notifier) at
        // every mount change; the event loop's poll() waits for it.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
            connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
                // The flag stays raised until the table is read again from the same handle.
                char buffer[4096];
                ::lseek(m_fd, 0, SEEK_SET);
                while (::read(m_fd, buffer, sizeof buffer) > 0) {
                }
                check();
            });
        }
        return;
    }
    m_files = new QFileSystemWatcher(this);
    m_files->addPath(m_path);
    m_files->addPath(QFileInfo(m_path).absolutePath());
    const auto changed = [this] {
        // A table written by renaming another file over it is a new file to watch.
        if (!m_files->files().contains(m_path) && QFileInfo::exists(m_path))
            m_files->addPath(m_path);
        check();
    };
    connect(m_files, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_files, &QFileSystemWatcher::directoryChanged, this, changed);
}

void MountWatcher::stop()
{
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    delete m_files;
    m_files = nullptr;
}

QList<MountEntry> MountWatcher::readOptical()
{
    const MountTable table = ReadMountTable();
    if (!table.readable) {
        if (!m_problemSaid) emit tableProblem(table.problem);
        m_problemSaid = true;
        return m_mounts; // nothing is taken for removed while the table cannot be read
    }
    m_problemSaid = false;
    QList<MountEntry> optical;
    for (const MountEntry& entry : table.entries)
        if (IsOpticalDevice(entry.device) && !optical.contains(entry)) optical << entry;
    return optical;
}

void MountWatcher::check()
{
    const QList<MountEntry> now = readOptical();
    const QList<MountEntry> before = m_mounts;
    m_mounts = now;
    for (const MountEntry& entry : before)
        if (!now.contains(entry)) emit opticalUnmounted(entry.device, entry.mountPoint);
    for (const MountEntry& entry : now)
        if (!before.contains(entry)) emit opticalMounted(entry.device, entry.mountPoint);
}

} // namespace kestrova
