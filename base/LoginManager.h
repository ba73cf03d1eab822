#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kestrova {

// How long one call to the login manager may take. Every call waits for its answer in the
// event loop, so a login manager that never answers costs this time and freezes nothing.
inline constexpr int LoginManagerTimeoutMs = 2000;

// The keep-awake guard (`TSystemCritical`, one per process): while it is on the computer does
// not go to sleep; screens may still blank (idle is not held back). On Linux it is an inhibitor
// lock of the login manager (logind's Inhibit("sleep", ...) in "block" mode on the system bus):
// on holds the descriptor logind returned, off closes it; logind lets go when every copy is
// closed. The descriptor is close-on-exec, so no engine and no program started by Kestrova
// keeps the computer awake after Kestrova let go. Setting the value it has does nothing. A
// login manager that is missing or refuses is logged once per reason; the guard then holds
// nothing.
class SystemCritical : public QObject {
    Q_OBJECT
public:
    explicit SystemCritical(QObject* parent = nullptr);
    ~SystemCritical() override; // set off before it goes

    void setCritical(bool on);
    bool critical() const { return m_critical; }
    // The inhibitor is held (logind answered and the guard is still on).
    bool holdsInhibitor() const { return m_fd >= 0; }
    // The application log.
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }

private:
    void ask();
    void release();
    void report(const QString& problem);

    bool m_critical = false;
    bool m_asking = false; // an Inhibit call waits for its answer
    int m_fd = -1;
    QString m_lastProblem;
    std::function<void(const QString&)> m_log;
};

// What the login manager says about powering the computer off.
enum class PowerOffAvailability {
    Unknown,            // not asked yet, or the answer is awaited
    Available,          // "yes"
    NoLoginManager,     // no system bus, or no logind on it
    NoAnswer,           // logind did not answer in time
    NeedsAuthorisation, // "challenge"
    NotAllowed,         // "no" or "na"
};
// The reason shown beside a power option that is disabled; empty when nothing stands in the
// way.
QString PowerOffReason(PowerOffAvailability availability);
// Whether the keep-awake guard can work (a login manager answers).
bool LoginManagerReachable(PowerOffAvailability availability);

// The login manager's power-off: whether it is allowed, and the call itself.
class LoginManager : public QObject {
    Q_OBJECT
public:
    explicit LoginManager(QObject* parent = nullptr);

    // Asks logind's CanPowerOff; availabilityChanged follows with the answer (at once without
    // a system bus).
    void askCanPowerOff();
    PowerOffAvailability availability() const { return m_availability; }

    // logind's PowerOff(false): never forced and never asking for a password, so other
    // programs' unsaved work is not thrown away. Returns once logind answered or the time
    // ran out (the window goes on meanwhile); false with logind's words when it refused.
    bool powerOff(QString* error);

signals:
    void availabilityChanged(PowerOffAvailability availability);

private:
    void setAvailability(PowerOffAvailability availability);

    PowerOffAvailability m_availability = PowerOffAvailability::Unknown;
    bool m_asking = false;
};

} // namespace kestrova
