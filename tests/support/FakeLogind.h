#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestrova::test {

// A private bus started for the test process (dbus-daemon with the session bus's
// configuration), with DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS pointed at it;
// made before the first use of the system bus, ended (by its process id) at exit. Empty
// address with the reason when it cannot be started.
struct PrivateBus {
    QString address;
    qint64 pid = 0;
    QString error;
};
const PrivateBus& PrivateSystemBus();

// A stand-in login manager on that bus: python3-dbusmock's logind template, its calls logged
// to a file. `parameters` is the template's JSON ({"CanPowerOff": "no"}). Ended with the
// object.
class FakeLogind {
public:
    explicit FakeLogind(const QString& logFile, const QString& parameters = {});
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    bool up() const { return m_up; }
    const QString& problem() const { return m_problem; }
    // The logged calls: "PowerOff False", "Inhibit ..." (the time stamp left off), and the
    // time stamps in milliseconds since the epoch.
    QStringList calls(QList<qint64>* times = nullptr) const;
    // What ListInhibitors answers: "what|who|why|mode" per inhibitor.
    QStringList inhibitors() const;
    // Stops and resumes the process (SIGSTOP, SIGCONT): a login manager that never answers.
    void freeze(bool on);

private:
    QString m_logFile;
    QProcess m_process;
    bool m_up = false;
    bool m_frozen = false;
    QString m_problem;
};

} // namespace kestrova::test
