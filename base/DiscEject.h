#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

// Opens the tray of an optical drive. The kernel refuses the eject (EBUSY) while a mounted
// file system holds the drive, so the disc is unmounted and ejected through UDisks2 on the
// system bus when it answers (the device's block object asked of the service's manager,
// Filesystem.Unmount on it, then Eject on its drive); otherwise the tray is opened with
// CDROMEJECT on the device. Failures are reported in the log lines and otherwise ignored.
class DiscEject {
public:
    // CDROMEJECT on the device opened read-only and non-blocking; false with the reason when
    // it fails. Tests put a recorder in its place.
    using Ioctl = std::function<bool(const QString& device, QString* error)>;
    static bool SystemIoctl(const QString& device, QString* error);

    explicit DiscEject(Ioctl ioctl = SystemIoctl)
        : m_ioctl(std::move(ioctl))
    {}

    // Ejects the disc of the device (e.g. "/dev/sr0"); the returned lines are for the log.
    // True when the tray was opened by one of the two ways.
    bool eject(const QString& device, QStringList* logLines);

    // How long one call on the bus may take: the calls block the caller (the window), so a
    // service that hangs costs this once, and the device's own eject is tried next.
    int busTimeoutMs = 4000;

private:
    // UDisks2's way: false with the reason when the service is missing or a step failed.
    bool ejectOnBus(const QString& device, QString* error) const;

    Ioctl m_ioctl;
};

} // namespace kestrova
