#include "app/ProcessorGauges.h"

#include "base/AppLog.h"
#include "settings/Options.h"

namespace kestrova {

ProcessorGauges::ProcessorGauges(AppLog& log, Options& options, QObject* parent)
    : QObject(parent)
    , m_log(log)
    , m_options(options)
{
    cputimer.setInterval(1200);
    connect(&cputimer, &QTimer::timeout, this, &ProcessorGauges::tick);
}

void ProcessorGauges::start()
{
    if (m_made) return;
    QString error;
    if (!m_counter.start(&error)) {
        m_options.setChecked(QStringLiteral("showcpu"), false);
        cputimer.stop();
        return;
    }
    m_made = true;
    const int processors = m_counter.processorCount();
    m_gaugeCount = processors >= 2 ? processors - 1 : 0;
    if (m_gaugeCount > 0) emit gaugesMade(m_gaugeCount);
    cputimer.start();
}

void ProcessorGauges::tick()
{
    QString error;
    if (!m_counter.refresh(&error)) {
        cputimer.stop();
        m_log.write(QStringLiteral("Processor usage indicators stopped: ") + error);
        return;
    }
    if (m_counter.processorCount() < 2) return;
    for (int i = 0; i < m_counter.processorCount() - 1; ++i)
        emit updateCPU(i, m_counter.percent(i));
}

void ProcessorGauges::showcpuClick()
{
    if (m_options.checked(QStringLiteral("showcpu")))
        cputimer.start();
    else
        cputimer.stop();
}

} // namespace kestrova
