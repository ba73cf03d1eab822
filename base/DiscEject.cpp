#include "base/DiscEject.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrova {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");

// The object path UDisks2 gives a block device named after its kernel name: used only when
// the service is too old to resolve a device itself.
QString GuessedBlockObjectPath(const QString& device)
{
    QString name = QFileInfo(device).fileName();
    for (QChar& c : name)
        if (!c.isLetterOrNumber() || c.unicode() > 127) c = QLatin1Char('_');
    return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
}

QDBusMessage Call(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, timeoutMs);
}

} // namespace

bool DiscEject::SystemIoctl(const QString& device, QString* error)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool ok = ::ioctl(fd, CDROMEJECT, 0) == 0;
    if (!ok) *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

bool DiscEject::ejectOnBus(const QString& device, QString* error) const
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no system bus");
        return false;
    }
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kService).value()) {
        *error = QStringLiteral("UDisks2 does not answer");
        return false;
    }
    const QVariantList noOptions{QVariantMap()};
    // The manager names the block object of a device file (UDisks2 2.7.3 and later).
    const QDBusMessage resolved =
        Call(bus, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
             QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"),
             {QVariantMap{{QStringLiteral("path"), device}}, QVariantMap()}, busTimeoutMs);
    QString block;
    if (resolved.type() == QDBusMessage::ReplyMessage && !resolved.arguments().isEmpty()) {
        const auto objects = qdbus_cast<QList<QDBusObjectPath>>(resolved.arguments().constFirst());
        if (objects.isEmpty()) {
            *error = QStringLiteral("UDisks2 knows no block device ") + device;
            return false;
        }
        block = objects.constFirst().path();
    } else if (resolved.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        block = GuessedBlockObjectPath(device);
    } else {
        *error =
            QStringLiteral("resolving ") + device + QStringLiteral(": ") + resolved.errorMessage();
        return false;
    }
    const QDBusMessage unmount =
        Call(bus, block, QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
             QStringLiteral("Unmount"), noOptions, busTimeoutMs);
    // A disc that is not mounted (any more) is fine to eject.
    if (unmount.type() == QDBusMessage::ErrorMessage &&
        unmount.errorName() != QLatin1String("org.freedesktop.UDisks2.Error.NotMounted")) {
        *error = QStringLiteral("unmount: ") + unmount.errorMessage();
        return false;
    }
    const QDBusMessage property = Call(
        bus, block, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.UDisks2.Block"), QStringLiteral("Drive")}, busTimeoutMs);
    if (property.type() != QDBusMessage::ReplyMessage || property.arguments().isEmpty()) {
        *error = QStringLiteral("no drive for ") + device + QStringLiteral(": ") +
                 property.errorMessage();
        return false;
    }
    const QString drive = property.arguments()
                              .constFirst()
                              .value<QDBusVariant>()
                              .variant()
                              .value<QDBusObjectPath>()
                              .path();
    if (drive.isEmpty() || drive == QLatin1String("/")) {
        *error = QStringLiteral("no drive for ") + device;
        return false;
    }
    const QDBusMessage eject = Call(bus, drive, QStringLiteral("org.freedesktop.UDisks2.Drive"),
                                    QStringLiteral("Eject"), noOptions, busTimeoutMs);
    if (eject.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("eject: ") + eject.errorMessage();
        return false;
    }
    return true;
}

bool DiscEject::eject(const QString& device, QStringList* logLines)
{
    QString busError;
    if (ejectOnBus(device, &busError)) {
        *logLines << QStringLiteral("Ejected ") + device;
        return true;
    }
    QString ioctlError;
    if (m_ioctl(device, &ioctlError)) {
        *logLines << QStringLiteral("Ejected ") + device;
        return true;
    }
    *logLines << QStringLiteral("The disc in ") + device + QStringLiteral(" was not ejected (") +
                     busError + QStringLiteral("; ") + ioctlError + QLatin1Char(')');
    return false;
}

} // namespace kestrova
