#pragma once

#include "base/FreeSpace.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// The side an engine's own error line blames.
enum class FaultSide {
    None,     // the line names no cause
    Source,   // the source cannot be opened, read or decoded, or lacks the stream asked for
    Settings, // the engine refuses an option, a filter, an encoder or its parameters
    Output,   // the output cannot be written: folder, disk full, the container refuses
};

// An engine's error line and the side it blames.
struct EngineFault {
    FaultSide side = FaultSide::None;
    QString line; // as the engine printed it, the addresses in "[psp @ 0x5643ce88f180]" left out

    // The job's message: the side, then the engine's words ("The source cannot be read:
    // noise.mp4: Invalid data found when processing input"); empty without a side.
    QString message() const;
};

// The fault one complete engine output line states, for a job whose source the engine reads
// as `source` (a file or a disc folder): a line naming a file the engine could not open blames
// the source when it names the source, else the output. Lines that follow from another
// failure (a broken pipe, "Conversion failed!", the encoder's own verdict) state none.
EngineFault FaultOfLine(const QString& line, const QString& source);

// The fault of a job whose engine said nothing of the cause (EngineMessages::causeUnsaid),
// when the file system of its output folder is full (under 1 MiB left; `space` as
// ReadFreeSpace gives it): MEncoder writes nothing and says nothing when it cannot write. No
// side otherwise.
EngineFault FullOutputDisk(const QString& outputFolder, const std::optional<FreeSpace>& space);

// What an engine said besides its progress: the last few lines of a part that are neither
// progress lines nor blank, so that a failed job can be reported with the engine's own words
// ("Cannot open file/device.", "No space left on device", ...), and the lines that may state
// the cause, however much the engines print after them.
class EngineMessages {
public:
    static constexpr qsizetype Kept = 8;
    static constexpr qsizetype KeptCauses = 16;

    void clear()
    {
        m_lines.clear();
        m_causes.clear();
        m_lastKept = false;
        m_lastCause = false;
        m_previous.clear();
    }
    // One snapshot of an output line, as the runner reports it: a snapshot that does not
    // start a new line replaces the previous one.
    void add(const QString& line, bool startsOnNewLine);
    const QStringList& lines() const { return m_lines; }
    // The line that best says why the engine failed: the last one that reads like an error,
    // else the last line; empty when the engine said nothing.
    QString summary() const;
    // The cause of a failure as the engine stated it for a job reading `source`: a full disk
    // first, else the first line that states a fault; no side when no line does.
    EngineFault fault(const QString& source) const;
    // Nothing tells why the engine failed: it said nothing that reads like an error, or only
    // the encoder's verdict ("Kestrova encoder: No usable output: the output file is empty").
    bool causeUnsaid() const;

private:
    QStringList m_lines;
    // Lines that may state a cause; a muxer's line that a failed header write follows is kept
    // in its place ("[psp] PSP mode need one video and one audio stream").
    QStringList m_causes;
    bool m_lastKept = false;  // the last snapshot went into m_lines
    bool m_lastCause = false; // ... and into m_causes
    QString m_previous;       // the complete line before the last one
};

} // namespace kestrova
