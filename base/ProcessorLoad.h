#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace kestrova {

// The time counters of one processor, in clock ticks since boot: busy is user, nice, system,
// irq, softirq and steal (guest time is already counted in user); total adds idle and iowait.
struct ProcessorTimes {
    quint64 busy = 0;
    quint64 total = 0;
    friend bool operator==(const ProcessorTimes&, const ProcessorTimes&) = default;
};

// The per-processor lines of a /proc/stat text ("cpu3 ..."), by processor number; the line of
// all processors together ("cpu ") and every other line are passed over. A line needs at least
// the four counters every kernel prints (user, nice, system, idle); counters a kernel does
// not print count as 0. False with the reason when a processor line has fewer counters, or
// one that is not a number, or when the text names no processor.
bool ParseProcessorTimes(const QByteArray& text, QMap<int, ProcessorTimes>* times, QString* error);

// The busy share in percent (0 to 100, rounded) of the time that passed between two
// readings of one processor. 0 when no time passed, or when a counter went backwards (the
// processor was taken offline and back between the readings).
int LoadPercent(const ProcessorTimes& before, const ProcessorTimes& after);

// The processors this process may run on (its affinity), in ascending order. A container's
// /proc/stat lists every processor of the host; only these are this program's. Empty with the
// reason when the system does not say.
QList<int> AllowedProcessors(QString* error);

// The processor-usage counter of the status bar's gauges: the processors of this process and
// their load over the time since the previous reading.
class ProcessorLoad {
public:
    // `statPath`: the counters' file; `processors`: the processors to watch, the process's
    // affinity when empty. Tests give their own.
    explicit ProcessorLoad(QString statPath = QStringLiteral("/proc/stat"),
                           QList<int> processors = {})
        : m_statPath(std::move(statPath))
        , m_processors(std::move(processors))
    {}

    // Learns the processors and takes the first reading. False with the reason on failure.
    bool start(QString* error);
    bool started() const { return m_started; }
    // The number of processors watched.
    int processorCount() const { return int(m_processors.size()); }
    // Takes a new reading: percent(i) then says the load since the previous one. False with
    // the reason when the file cannot be read or is not understood; the previous reading stays.
    bool refresh(QString* error);
    // The load of the i-th processor watched (not processor number i) between the last two
    // readings; a processor that is offline (no line of its own) shows 0.
    int percent(int index) const { return m_percent.value(index, 0); }

private:
    bool read(QMap<int, ProcessorTimes>* times, QString* error) const;

    QString m_statPath;
    QList<int> m_processors;
    QMap<int, ProcessorTimes> m_previous;
    QList<int> m_percent;
    bool m_started = false;
};

} // namespace kestrova
