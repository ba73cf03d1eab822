/*
 * Runs a private dbus-daemon for the whole test process and a python3-dbusmock logind on it per
 * FakeLogind object. PrivateSystemBus starts the daemon on first use and points both bus address
 * variables at it, so that must happen before Qt first connects to the system bus; FakeLogind then
 * starts the mock and polls until its name is registered. The mock's log file is what calls()
 * reads, and ListInhibitors is asked over that same bus.
 */
#include "support/FakeLogind.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>

namespace kestrova::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");

struct BusOwner {
    PrivateBus bus;
    BusOwner()
    {
        QProcess daemon;
        // With --fork the first process prints the address and then the pid, one per line, and
        // exits, so its output can be read once it has finished.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                      QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--print-pid=1")});
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) {
            bus.error = QStringLiteral("dbus-daemon did not start: ") +
                        QString::fromLocal8Bit(daemon.readAllStandardError());
            return;
        }
        const QStringList lines =
            QString::fromLocal8Bit(daemon.readAllStandardOutput()).split(QLatin1Char('\n'));
        bus.address = lines.value(0).trimmed();
        bus.pid = lines.value(1).trimmed().toLongLong();
        if (bus.address.isEmpty() || bus.pid <= 0) {
            bus.error = QStringLiteral("dbus-daemon printed no address");
            return;
        }
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toLocal8Bit());
    }
    ~BusOwner()
    {
        // Runs at static destruction and ends the forked daemon, which QProcess does not track.
        if (bus.pid > 0) ::kill(pid_t(bus.pid), SIGTERM);
    }
};

bool Registered()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(kService).value();
}

} // namespace

const PrivateBus& PrivateSystemBus()
{
    static const BusOwner owner;
    return owner.bus;
}

FakeLogind::FakeLogind(const QString& logFile, const QString& parameters)
    : m_logFile(logFile)
{
    const PrivateBus& bus = PrivateSystemBus();
    if (bus.address.isEmpty()) {
        m_problem = bus.error;
        return;
    }
    // Removing the old log keeps calls() to this mock's own calls.
    QFile::remove(logFile);
    QStringList arguments{QStringLiteral("-m"),         QStringLiteral("dbusmock"),
                          QStringLiteral("--template"), QStringLiteral("logind"),
                          QStringLiteral("-l"),         logFile};
    if (!parameters.isEmpty()) arguments << QStringLiteral("-p") << parameters;
    // Its output goes to a file, so that nothing waiting on the test's output waits on it.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(logFile + QStringLiteral(".stderr"));
    // Debian's python3, which has the module, whatever python3 comes first on PATH.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms for up to 15 s, stopping early when the mock exits.
    while (!Registered() && m_process.state() != QProcess::NotRunning && clock.elapsed() < 15000)
        m_process.waitForFinished(50);
    m_up = Registered();
    if (!m_up) m_problem = QStringLiteral("python3-dbusmock's logind did not start");
}

FakeLogind::~FakeLogind()
{
    // A stopped process is continued first, as it would not act on SIGTERM while stopped.
    if (m_frozen) freeze(false);
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QElapsedTimer clock;
    clock.start();
    // Waits up to 5 s for the name to go, so the next FakeLogind does not find the old one still
    // registered.
    while (Registered() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QStringList FakeLogind::calls(QList<qint64>* times) const
{
    QFile file(m_logFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList calls;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // Each log line is "seconds call"; the seconds, a decimal, become milliseconds. A line
        // with no space is kept whole with time 0.
        calls << line.mid(space + 1);
        if (times) *times << qint64(line.left(space).toDouble() * 1000);
    }
    return calls;
}

QStringList FakeLogind::inhibitors() const
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 5000);
    // A failed call yields a one-item list holding the error text rather than an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {QStringLiteral("error: ") + reply.errorMessage()};
    QStringList list;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        argument.beginStructure();
        // The structure is four strings and two unsigned integers; uid and pid are read only to
        // move past them.
        argument >> what >> who >> why >> mode >> uid >> pid;
        argument.endStructure();
        list << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
    }
    argument.endArray();
    return list;
}

void FakeLogind::freeze(bool on)
{
    // Without a running process there is nothing to signal, and m_frozen stays as it was.
    if (m_process.processId() <= 0) return;
    ::kill(pid_t(m_process.processId()), on ? SIGSTOP : SIGCONT);
    m_frozen = on;
}

} // namespace kestrova::test
