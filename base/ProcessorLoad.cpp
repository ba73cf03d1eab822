#include "base/ProcessorLoad.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sched.h>

namespace kestrova {

namespace {

// The counters of a processor line, in the kernel's order.
enum Counter { User, Nice, System, Idle, IoWait, Irq, SoftIrq, Steal, CounterCount };

} // namespace

bool ParseProcessorTimes(const QByteArray& text, QMap<int, ProcessorTimes>* times, QString* error)
{
    times->clear();
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("cpu")) continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QByteArray name = fields.constFirst();
        if (name.size() == 3) continue; // all processors together
        bool ok = false;
        const int number = name.mid(3).toInt(&ok);
        if (!ok || number < 0) continue; // not a processor line
        const auto notUnderstood = [&] {
            *error = QStringLiteral("/proc/stat: processor line not understood: \"%1\"")
                         .arg(QString::fromLatin1(line.left(200)));
            return false;
        };
        if (fields.size() < 1 + Idle + 1) return notUnderstood();
        quint64 counters[CounterCount] = {};
        for (int i = 0; i < CounterCount && 1 + i < fields.size(); ++i) {
            counters[i] = fields.at(1 + i).toULongLong(&ok);
            if (!ok) return notUnderstood();
        }
        // The kernel's counters grow for centuries before they wrap; a sum that would wrap
        // is no text of the kernel's.
        ProcessorTimes t;
        for (const int i : {User, Nice, System, Irq, SoftIrq, Steal}) {
            if (t.busy + counters[i] < t.busy) return notUnderstood();
            t.busy += counters[i];
        }
        t.total = t.busy;
        for (const int i : {Idle, IoWait}) {
            if (t.total + counters[i] < t.total) return notUnderstood();
            t.total += counters[i];
        }
        if (!times->contains(number)) times->insert(number, t);
    }
    if (times->isEmpty()) {
        *error = QStringLiteral("/proc/stat names no processor");
        return false;
    }
    return true;
}

int LoadPercent(const ProcessorTimes& before, const ProcessorTimes& after)
{
    const quint64 idleBefore = before.total - before.busy;
    const quint64 idleAfter = after.total - after.busy;
    if (after.busy < before.busy || idleAfter < idleBefore || after.total <= before.total) return 0;
    const double busy = double(after.busy - before.busy);
    const double total = double(after.total - before.total);
    return int(std::clamp(std::lround(100.0 * busy / total), 0L, 100L));
}

QList<int> AllowedProcessors(QString* error)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        *error = QStringLiteral("the processors of this process are unknown: ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    QList<int> processors;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) processors << i;
    if (processors.isEmpty()) *error = QStringLiteral("this process may run on no processor");
    return processors;
}

bool ProcessorLoad::read(QMap<int, ProcessorTimes>* times, QString* error) const
{
    QFile file(m_statPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = m_statPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The file is small; a bound keeps a strange one from filling the memory.
    const QByteArray text = file.read(1 << 20);
    return ParseProcessorTimes(text, times, error);
}

bool ProcessorLoad::start(QString* error)
{
    if (m_processors.isEmpty()) m_processors = AllowedProcessors(error);
    if (m_processors.isEmpty()) return false;
    QMap<int, ProcessorTimes> times;
    if (!read(&times, error)) return false;
    m_previous = times;
    m_percent = QList<int>(m_processors.size(), 0);
    m_started = true;
    return true;
}

bool ProcessorLoad::refresh(QString* error)
{
    if (!m_started) return start(error);
    QMap<int, ProcessorTimes> times;
    if (!read(&times, error)) return false;
    for (int i = 0; i < m_processors.size(); ++i) {
        const int number = m_processors.at(i);
        const auto before = m_previous.constFind(number);
        const auto after = times.constFind(number);
        m_percent[i] = before == m_previous.constEnd() || after == times.constEnd()
                           ? 0
                           : LoadPercent(*before, *after);
    }
    m_previous = times;
    return true;
}

} // namespace kestrova
