#include "base/LoginManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>

#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

QDBusMessage Method(const QString& name, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, name);
    message.setArguments(arguments);
    return message;
}

bool NoLogind(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::NoServer ||
           error.type() == QDBusError::Disconnected;
}

bool TimedOut(const QDBusError& error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

} // namespace

// --- The keep-awake guard --------------------------------------------------------------

SystemCritical::SystemCritical(QObject* parent)
    : QObject(parent)
{}

SystemCritical::~SystemCritical()
{
    setCritical(false);
}

void SystemCritical::report(const QString& problem)
{
    if (problem == m_lastProblem) return;
    m_lastProblem = problem;
    if (m_log) m_log(QStringLiteral("Power management is not blocked: ") + problem);
}

void SystemCritical::setCritical(bool on)
{
    if (on == m_critical) return;
    m_critical = on;
    if (on)
        ask();
    else
        release();
}

void SystemCritical::release()
{
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

void SystemCritical::ask()
{
    if (m_asking || m_fd >= 0) return;
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        report(QStringLiteral("no system bus"));
        return;
    }
    if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        report(QStringLiteral("the system bus passes no descriptors"));
        return;
    }
    const QDBusMessage message = Method(
        QStringLiteral("Inhibit"), {QStringLiteral("sleep"), QStringLiteral("Kestrova"),
                                    QStringLiteral("Converting videos"), QStringLiteral("block")});
    m_asking = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(message, LoginManagerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                m_asking = false;
                int fd = -1;
                {
                    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
                    if (reply.isError()) {
                        report(QStringLiteral("the login manager (logind) refused: ") +
                               reply.error().message());
                    } else if (reply.value().isValid()) {
                        // Our own copy, close-on-exec; the reply's copies go with the reply.
                        fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                    }
                }
                call->deleteLater();
                if (fd < 0) return;
                if (m_critical && m_fd < 0) {
                    m_fd = fd;
                    m_lastProblem.clear();
                } else {
                    ::close(fd); // let go while logind answered
                }
                // Set off and on again while the answer was awaited.
                if (m_critical && m_fd < 0) ask();
            });
}

// --- Powering off ----------------------------------------------------------------------

QString PowerOffReason(PowerOffAvailability availability)
{
    switch (availability) {
    case PowerOffAvailability::NoLoginManager:
        return QStringLiteral("No login manager (logind) on the system bus");
    case PowerOffAvailability::NoAnswer:
        return QStringLiteral("The login manager (logind) does not answer");
    case PowerOffAvailability::NeedsAuthorisation:
        return QStringLiteral("Powering off needs authorisation on this computer");
    case PowerOffAvailability::NotAllowed:
        return QStringLiteral("Powering off is not allowed on this computer");
    case PowerOffAvailability::Unknown:
    case PowerOffAvailability::Available:
        break;
    }
    return {};
}

bool LoginManagerReachable(PowerOffAvailability availability)
{
    return availability != PowerOffAvailability::NoLoginManager &&
           availability != PowerOffAvailability::NoAnswer;
}

LoginManager::LoginManager(QObject* parent)
    : QObject(parent)
{}

void LoginManager::setAvailability(PowerOffAvailability availability)
{
    m_availability = availability;
    emit availabilityChanged(availability);
}

void LoginManager::askCanPowerOff()
{
    if (m_asking) return;
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        setAvailability(PowerOffAvailability::NoLoginManager);
        return;
    }
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(Method(QStringLiteral("CanPowerOff")), LoginManagerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                m_asking = false;
                const QDBusPendingReply<QString> reply = *call;
                call->deleteLater();
                if (reply.isError()) {
                    setAvailability(TimedOut(reply.error()) ? PowerOffAvailability::NoAnswer
                                                            : PowerOffAvailability::NoLoginManager);
                    return;
                }
                const QString answer = reply.value();
                setAvailability(answer == QLatin1String("yes") ? PowerOffAvailability::Available
                                : answer == QLatin1String("challenge")
                                    ? PowerOffAvailability::NeedsAuthorisation
                                    : PowerOffAvailability::NotAllowed);
            });
}

bool LoginManager::powerOff(QString* error)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *error = PowerOffReason(PowerOffAvailability::NoLoginManager);
        return false;
    }
    QDBusPendingCall call =
        bus.asyncCall(Method(QStringLiteral("PowerOff"), {false}), LoginManagerTimeoutMs);
    if (!call.isFinished()) {
        QDBusPendingCallWatcher watcher(call);
        QEventLoop wait;
        connect(&watcher, &QDBusPendingCallWatcher::finished, &wait, &QEventLoop::quit);
        // Returns at once when the program is ending; the call below then waits alone.
        wait.exec();
    }
    call.waitForFinished();
    const QDBusError problem = call.error();
    if (!problem.isValid()) return true;
    *error = NoLogind(problem) ? PowerOffReason(PowerOffAvailability::NoLoginManager)
             : TimedOut(problem)
                 ? PowerOffReason(PowerOffAvailability::NoAnswer)
                 : QStringLiteral("the login manager (logind) refused: ") + problem.message();
    return false;
}

} // namespace kestrova
