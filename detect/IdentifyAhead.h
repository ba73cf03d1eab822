#pragma once

#include "detect/SourceProbe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kestrova {

// The first identify runs of the files a scan cycle is about to identify, started ahead of
// their turn so that several files are identified side by side: for each file the player's
// identify command and FFprobe, run at the same time. The scan still takes the files one by one
// in its own order and plays each player's recorded output back through the engine host
// (EngineHost::replayEngine), so every row gets the facts a run of its own would have given,
// whatever the timing.
//
// A player run ends as a run through the engine host ends: by itself, at its first status
// line (killed, as identification kills it), or after `failSafeSeconds` without output. The
// runs are not in the engine process table: ending engines by name never cuts one short.
class IdentifyAhead {
public:
    struct Setup {
        // The player's identify command line for a path, engine build chosen; empty for a
        // path that is identified some other way.
        std::function<QString(const QString& path)> commandFor;
        QString probeProgram;
        QString workingFolder;
        int filesAtOnce = 2; // files whose player or FFprobe runs
        int failSafeSeconds = 45;
    };

    // `paths` in the order the scan takes them.
    IdentifyAhead(Setup setup, const QStringList& paths);
    ~IdentifyAhead(); // ends every run
    IdentifyAhead(const IdentifyAhead&) = delete;
    IdentifyAhead& operator=(const IdentifyAhead&) = delete;

    struct Taken {
        QString commandLine; // as it was run
        QByteArray output;   // standard output and error, merged
        int exitCode = -1;
        std::unique_ptr<SourceProbe> probe; // FFprobe, maybe still running: collect() it
    };
    // The run of `path` once its player has ended (waits on the event loop), started now if
    // its turn had not come; false for a path that is not planned or has no command line. The
    // runs of the files after it go on meanwhile.
    bool take(const QString& path, Taken& taken);

private:
    struct Run;
    void startRuns();
    void start(Run& run);
    void playerEnded(Run& run);
    void read(Run& run);

    Setup m_setup;
    QList<std::shared_ptr<Run>> m_runs; // planned and running, in the scan's order
};

} // namespace kestrova
