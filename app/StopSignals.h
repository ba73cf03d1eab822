#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrova {

// SIGINT, SIGTERM and SIGHUP as events of the message loop: the handler only writes the
// signal's number into a pipe, and `received` is emitted from the loop, where the program may
// end its engines and remove what they left unfinished. One object per process; the signals
// get their previous handling back when it goes.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // The first signal received, 0 while none came.
    int first() const { return m_first; }
    // The exit status of a program ended by `signal`: 128 + its number.
    static int ExitStatus(int signal) { return 128 + signal; }

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_first = 0;
};

} // namespace kestrova
