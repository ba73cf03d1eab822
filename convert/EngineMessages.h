#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// What an engine said besides its progress: the last few lines of a part that are neither
// progress lines nor blank, so that a failed job can be reported with the engine's own words
// ("Cannot open file/device.", "No space left on device", ...).
class EngineMessages {
public:
    static constexpr qsizetype Kept = 8;

    void clear()
    {
        m_lines.clear();
        m_lastKept = false;
    }
    // One snapshot of an output line, as the runner reports it: a snapshot that does not
    // start a new line replaces the previous one.
    void add(const QString& line, bool startsOnNewLine);
    const QStringList& lines() const { return m_lines; }
    // The line that best says why the engine failed: the last one that reads like an error,
    // else the last line; empty when the engine said nothing.
    QString summary() const;

private:
    QStringList m_lines;
    bool m_lastKept = false; // the last snapshot went into m_lines
};

} // namespace kestrova
