#pragma once

#include <QObject>

namespace kestrova {

// Process-wide flags that keep re-entered handlers apart. All of them live on the
// user-interface thread. `engineBusy` announces its changes so that waits can end.
class Flags : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool stopRequested = false; // work must wind down; the log is silent meanwhile
    bool skipRequested = false; // the current item is abandoned
    bool waitRequested = false; // the conversion driver pauses after the current item
    bool conversionActive = false;
    bool runInProgress = false;
    bool pendingScanBusy = false; // set while the pending list is being scanned
    bool gridClicksEnabled = false;
    bool previewActive = false;
    bool firstRun = false;        // no settings file existed at start-up
    bool sizeWarningArmed = true; // the large-file warning may be shown
    bool discRemoved = false;     // a disc was taken out; the conversion run reads and clears it

    bool engineBusy() const { return m_engineBusy; }
    void setEngineBusy(bool busy);

signals:
    void engineBusyChanged(bool busy);

private:
    bool m_engineBusy = false;
};

// Clears `gridClicksEnabled` while the program sets several controls at once, so that their
// change handlers do not set off further copies; restores it afterwards.
class GridClicksPause {
public:
    explicit GridClicksPause(Flags& flags)
        : m_flags(flags)
        , m_was(flags.gridClicksEnabled)
    {
        flags.gridClicksEnabled = false;
    }
    ~GridClicksPause() { m_flags.gridClicksEnabled = m_was; }
    GridClicksPause(const GridClicksPause&) = delete;
    GridClicksPause& operator=(const GridClicksPause&) = delete;

private:
    Flags& m_flags;
    bool m_was;
};

} // namespace kestrova
