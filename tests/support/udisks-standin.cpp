// A stand-in for the disc service on the system bus (the bus of DBUS_SYSTEM_BUS_ADDRESS): it
// answers the calls of an eject and appends each call, "Method object-path", to a file.
//   udisks-standin RECORD-FILE [answer|silent|unknown-device]
// "silent" records the calls and never answers them; "unknown-device" resolves no device.
// Block objects get names a caller cannot guess ("standin_" + the device's kernel name), so
// a caller that does not ask the manager for them is caught.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QVariantMap>

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kDrive = kRoot + QStringLiteral("/drives/StandIn_Drive");

class StandIn : public QDBusVirtualObject {
public:
    StandIn(QString recordFile, QString mode)
        : m_recordFile(std::move(recordFile))
        , m_mode(std::move(mode))
    {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        record(message.member() + QLatin1Char(' ') + message.path());
        if (m_mode == QLatin1String("silent")) return true; // never answered
        const QString interface = message.interface();
        const QString member = message.member();
        QDBusMessage reply;
        if (interface == QLatin1String("org.freedesktop.UDisks2.Manager") &&
            member == QLatin1String("ResolveDevice")) {
            const QString device = qdbus_cast<QVariantMap>(message.arguments().value(0))
                                       .value(QStringLiteral("path"))
                                       .toString();
            QList<QDBusObjectPath> blocks;
            if (m_mode != QLatin1String("unknown-device") && !device.isEmpty())
                blocks << QDBusObjectPath(kRoot + QStringLiteral("/block_devices/standin_") +
                                          QFileInfo(device).fileName());
            reply = message.createReply(QVariant::fromValue(blocks));
        } else if (interface == QLatin1String("org.freedesktop.DBus.Properties") &&
                   member == QLatin1String("Get") &&
                   message.arguments().value(1).toString() == QLatin1String("Drive")) {
            reply = message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(kDrive)))));
        } else if ((interface == QLatin1String("org.freedesktop.UDisks2.Filesystem") &&
                    member == QLatin1String("Unmount")) ||
                   (interface == QLatin1String("org.freedesktop.UDisks2.Drive") &&
                    member == QLatin1String("Eject"))) {
            reply = message.createReply();
        } else {
            reply =
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("not in the stand-in"));
        }
        connection.send(reply);
        return true;
    }

private:
    void record(const QString& line) const
    {
        QFile file(m_recordFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        file.write(line.toUtf8() + '\n');
    }

    QString m_recordFile;
    QString m_mode;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: udisks-standin RECORD-FILE [answer|silent|unknown-device]\n";
        return 2;
    }
    StandIn standIn(arguments[1], arguments.value(2, QStringLiteral("answer")));
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() ||
        !bus.registerVirtualObject(kRoot, &standIn, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.UDisks2"))) {
        QTextStream(stderr) << "udisks-standin: cannot take the bus: " << bus.lastError().message()
                            << '\n';
        return 1;
    }
    return app.exec();
}
