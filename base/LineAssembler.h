#pragma once

#include <QByteArray>
#include <functional>

namespace kestrova {

// Cuts an engine's console output into line reports exactly as the engine runner
// delivers them. Output arrives in pieces; a line buffer and a cursor carry over from
// piece to piece:
//  - NUL and bell are written as a blank, tab as eight blanks;
//  - backspace moves the cursor left (never below 0) and erases nothing;
//  - carriage return moves the cursor to column 0 and keeps the buffer, so a shorter
//    rewrite leaves the tail of the longer text in place;
//  - line feed reports the buffer with the starts-on-new-line flag, empties it and sets
//    the flag;
//  - the end of every piece reports the buffer as it stands (also when empty) and then
//    clears the flag, so the next report of the same line says "continued".
// Every report is therefore a complete snapshot of the current line.
class LineAssembler {
public:
    using Report = std::function<void(const QByteArray& line, bool startsOnNewLine)>;

    explicit LineAssembler(Report report)
        : m_report(std::move(report))
    {}

    // Processes one piece of output and reports at its end.
    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& piece) { feed(piece.constData(), piece.size()); }

    // The pipe closed: the remaining buffer is reported once more.
    void finish();

    // Back to the state at the start of a process.
    void reset();

private:
    void put(char c);

    Report m_report;
    QByteArray m_buffer;
    qsizetype m_cursor = 0;
    bool m_startsOnNewLine = true;
};

} // namespace kestrova
