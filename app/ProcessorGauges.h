#pragma once

#include "base/ProcessorLoad.h"

#include <QObject>
#include <QTimer>

namespace kestrova {

class AppLog;
class Options;

// The processor gauges of the status bar, without their widgets: one gauge per processor of
// this process but the last (none on a machine with one), made once at start-up when "Show
// Processor usage indicators" is checked, and `cputimer` that reads the load every 1200 ms.
// The window makes and updates the widgets from the signals.
class ProcessorGauges : public QObject {
    Q_OBJECT
public:
    ProcessorGauges(AppLog& log, Options& options, QObject* parent = nullptr);

    QTimer cputimer; // `cputimer`: 1200 ms, off until the gauges are made

    // The counter read; tests give one over a file and processors of their own.
    void setCounter(const ProcessorLoad& counter) { m_counter = counter; }

    // Start-up: the gauges are made and the timer runs. A counter that fails here turns the
    // indicators off without a word.
    void start();
    // `cputimerTimer`: a new reading, and each gauge gets its processor's load. A counter
    // that fails here is logged once and stops the timer (a message every 1.2 s would bury
    // the window).
    void tick();
    // `showcpuClick`: the timer runs exactly while "Show Processor usage indicators" is
    // checked. Gauges are made only at start-up, so checking it shows them from the next
    // start; unchecking it keeps their last values.
    void showcpuClick();

    int gaugeCount() const { return m_gaugeCount; }

signals:
    // The gauges "cpu_0" to "cpu_<count - 1>" are to be made (once, at start-up).
    void gaugesMade(int count);
    // `updateCPU`: the gauge "cpu_<index>" shows this load in percent.
    void updateCPU(int index, int percent);

private:
    AppLog& m_log;
    Options& m_options;
    ProcessorLoad m_counter;
    int m_gaugeCount = 0;
    bool m_made = false;
};

} // namespace kestrova
