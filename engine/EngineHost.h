#pragma once

#include "base/EngineRunner.h"
#include "engine/ResourcePacks.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kestrova {

class AppLog;
class Flags;
class WindowState;
struct WorkingFolders;

// The engine host: the one child-process runner of the program (`JvCreateProcess1`), its busy
// flag and its waits, the resource packs that provide the engine files, the ending of engines
// by name, and the choice of the engine build for a command line. Engines run in the engine
// folder. Identification, the conversion run and the preparatory steps start their engines
// here; every line an engine prints comes back through engineOutput().
class EngineHost : public QObject {
    Q_OBJECT
public:
    EngineHost(Flags& flags, AppLog& log, WindowState& window, const WorkingFolders& folders,
               QObject* parent = nullptr);

    EngineRunner runner;
    ResourcePacks packs; // unpacks the engine files at start-up
    const WorkingFolders& folders() const { return m_folders; }

    // A dry run composes every engine command of "Go" and starts none: each conversion engine's
    // command line is reported by dryRunCommand() instead (identification still runs engines).
    bool dryRun = false;
    void reportDryRun(const QString& commandLine) { emit dryRunCommand(commandLine); }

    // RunEngine: waits for a running engine, starts the command line and waits for its end.
    // A conversion step announces itself (conversionStepStarted) once its engine runs. Returns
    // false when the engine could not be started (the reason is shown and logged).
    bool runEngine(const QString& commandLine, const QString& statusText = {},
                   bool conversionStep = false);
    // WaitForEngine: returns when `engineBusy` is clear; waits on the event loop.
    void waitForEngine();
    // As waitForEngine(), for at most `milliseconds`.
    void waitForEngineAtMost(int milliseconds);
    // Plays back the console output of an engine that ran beside the runner (see
    // EngineRunner::Prepare) as if the runner had run `commandLine`: the same line reports,
    // busy flag, output and end signals, in the order the runner gives them. Waits for a
    // running engine first.
    void replayEngine(const QString& commandLine, const QByteArray& output, int exitCode);
    void killAllEngines();
    void killPlayers();
    // The exit code of the engine that ended last.
    int lastExitCode() const { return m_lastExitCode; }

    // SelectEngine: the engine build for a source kind ("video", "video*", "dvd", "bluray") and
    // stage ("scan", "preview", "crop", "convert") in place of "the*engine" in the runner's
    // command line. The rule that chooses is given by the composition (it reads the options).
    using EngineChoice = std::function<QString(const QString& commandLine, const QString& kind,
                                               const QString& stage, QStringList* logLines)>;
    void setEngineChoice(EngineChoice choice) { m_choice = std::move(choice); }
    void selectEngine(const QString& kind, const QString& stage);
    // The command line selectEngine() would give `commandLine`, without logging or keeping it.
    QString chosenCommandLine(const QString& commandLine, const QString& kind,
                              const QString& stage) const;

signals:
    // OnRead of the runner, after `engineBusy` was set.
    void engineOutput(const QString& line, bool startsOnNewLine);
    // OnTerminate of the runner, after `engineBusy` was cleared.
    void engineEnded(int exitCode);
    // A conversion step's engine has started (priority and the conversion timer follow).
    void conversionStepStarted();
    void dryRunCommand(const QString& commandLine);

private:
    void engineRead(const QString& line, bool startsOnNewLine); // `JvCreateProcess1Read`
    void engineTerminate(int exitCode);                         // `JvCreateProcess1Terminate`

    Flags& m_flags;
    AppLog& m_log;
    WindowState& m_window;
    const WorkingFolders& m_folders;
    EngineChoice m_choice;
    int m_lastExitCode = 0;
};

} // namespace kestrova
