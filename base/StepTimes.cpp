#include "base/StepTimes.h"

#include <QFile>

namespace kestrova {

namespace {

const QString& TimesFile()
{
    static const QString path = qEnvironmentVariable("KESTROVA_STEP_TIMES");
    return path;
}

} // namespace

bool StepTime::recording()
{
    return !TimesFile().isEmpty();
}

StepTime::StepTime(const char* name)
{
    if (!recording()) return;
    m_name = QString::fromLatin1(name);
    m_start = std::chrono::steady_clock::now();
}

StepTime::StepTime(const char* name, const QString& detail)
{
    if (!recording()) return;
    m_name = QString::fromLatin1(name) + QLatin1Char(' ') + detail;
    m_start = std::chrono::steady_clock::now();
}

StepTime::~StepTime()
{
    if (m_name.isEmpty()) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
            .count();
    QFile file(TimesFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(
        (m_name + QLatin1Char('\t') + QString::number(ms, 'f', 1) + QLatin1Char('\n')).toUtf8());
}

} // namespace kestrova
