#include "convert/EngineMessages.h"

#include "convert/ConversionProgress.h"

namespace kestrova {

void EngineMessages::add(const QString& line, bool startsOnNewLine)
{
    // A snapshot that does not start a line completes the one kept last.
    if (!startsOnNewLine && m_lastKept) m_lines.removeLast();
    m_lastKept = false;
    const QString text = line.trimmed();
    if (text.isEmpty() || ProgressLineForm(line) != ProgressForm::None) return;
    m_lines << text;
    m_lastKept = true;
    if (m_lines.size() > Kept) m_lines.removeFirst();
}

QString EngineMessages::summary() const
{
    static const char* const errorWords[] = {
        "error",       "cannot",    "can't",           "could not", "couldn't", "failed",
        "invalid",     "no such",   "not found",       "unknown",   "no space", "denied",
        "unsupported", "read-only", "not supported",   "corrupt",   "unable",   "not exist",
        "no video",    "no stream", "no usable output"};
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        const QString lower = m_lines[i].toLower();
        for (const char* word : errorWords)
            if (lower.contains(QLatin1String(word))) return m_lines[i];
    }
    return m_lines.isEmpty() ? QString() : m_lines.last();
}

} // namespace kestrova
