#pragma once

#include "detect/DiscTitles.h"
#include "detect/TrackSelection.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

class AppLog;
class CoreHost;
class EngineHost;
class Flags;
class IdentifyParser;
class Options;
class SelectionQueue;
class WindowState;

// The title scan of a disc source (a DVD folder or image, a Blu-ray folder or image): one
// engine run over the whole disc learns its titles and their lengths, one run per title long
// enough learns its picture, sound, streams and chapters, and the chosen titles become rows
// of the selection queue. The source scanner hands every disc source to it and routes the
// engine's output lines through outputLine() while a disc is scanned.
class DiscScanner {
public:
    DiscScanner(Flags& flags, AppLog& log, const Options& options, WindowState& window,
                EngineHost& engine, CoreHost& host, SelectionQueue& queue,
                IdentifyParser& identify);

    // How an engine run is made: the source scanner runs it under its fail-safe timer and
    // reads its last line when it ends.
    std::function<void(const QString& commandLine)> watchedRun;
    // The default audio and subtitle choices of a new queue row.
    std::function<void(int row)> applyStreamDefaults;
    // The track selection (`TForm5`): the window binds to it, the command line answers it.
    // Its OK marks the chosen titles "xx" in column 4 and empties the rows of the others; its
    // Cancel ends the scan of this disc with nothing queued.
    TrackSelection selection;
    // A Blu-ray whose titles the engine reads only in part is read as its main stream files,
    // which go back onto the pending-input list.
    std::function<void(const QStringList& files)> streamFiles;
    // Seconds added to the count of the fail-safe timer of the running engine: a run that
    // reported buffering trouble gets less time to stay silent.
    std::function<void(int seconds)> advanceFailSafe;

    // --- State of the disc being scanned ------------------------------------------------
    QString discName;   // cleaned disc label; empty outside a disc scan
    int titleCount = 0; // the probe's "ID_DVD_TITLES=" value, for the status texts
    bool protectedDisc = false;
    bool scanFailure = false; // a title run gave no length, or the engine stopped on an error
    bool askTrackSelection = false;
    qulonglong videoWindowId = 0;
    DiscGrid dvdgrid;                                 // the title table of the last disc
    QStringList dvdlist = DefaultKnownProblemDiscs(); // discs reported to fail
    // The rows of the queue that the last scan filled, and the title rows they came from.
    QList<int> queuedRows;
    QList<int> queuedTitles;
    // Blu-ray folders and images are read whatever "Enable converting personal Bluray
    // discs" says (a disc named on purpose, as the command line's title listing does).
    bool blurayAlways = false;

    // ScanDisc: scans `path` (a disc folder or an image) named `label`; titles that pass
    // the length filter go into the queue. Returns false when no title could be read.
    bool scanDisc(const QString& path, const QString& label);

    // Disc rules of the engine output handler, for each complete line of a disc scan run:
    // scrambled discs, the navigation faults that end a title run, the status line of each
    // title found. `watching` is true while the fail-safe timer of a run is active.
    void outputLine(const QString& line, bool watching);

    // The Skip button of a disc scan (`skip2`), shown in the run buttons once the engine has
    // reported a title: ends the running title scan (the disc probe while the disc's titles are
    // read), and the title keeps what it had: no second try follows a skipped run.
    void skipClick();
    bool skipped() const { return m_skipped; } // Skip ended the running title scan

private:
    bool probe(const QString& path, bool bluray);
    void detailScan(int row, bool bluray, const QString& displayName);
    void transfer(const QList<ChosenTitle>& chosen);
    bool knownProblem(const QString& label);
    void writeLog(const QString& line);
    void status(const QString& text);
    void showSkip(bool shown);
    bool scan(const QString& path, const QString& label);

    Flags& flags;
    AppLog& m_log;
    const Options& options;
    WindowState& m_window;
    EngineHost& m_engine;
    CoreHost& m_host;
    SelectionQueue& queue;
    IdentifyParser& identify;
    bool m_skipped = false; // Skip ended the running title scan
};

} // namespace kestrova
