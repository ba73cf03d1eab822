#include "engine/EngineHost.h"

#include "base/AppLog.h"
#include "base/EngineProcessTable.h"
#include "base/EngineRegistry.h"
#include "base/Flags.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace kestrova {

EngineHost::EngineHost(Flags& flags, AppLog& log, WindowState& window,
                       const WorkingFolders& folders, QObject* parent)
    : QObject(parent)
    , packs(log, folders)
    , m_flags(flags)
    , m_log(log)
    , m_window(window)
    , m_folders(folders)
{
    connect(&runner, &EngineRunner::lineRead, this, &EngineHost::engineRead);
    connect(&runner, &EngineRunner::terminated, this, &EngineHost::engineTerminate);
}

bool EngineHost::runEngine(const QString& commandLine, const QString& status, bool conversionStep)
{
    waitForEngine();
    runner.setCommandLine(commandLine);
    m_window.setLastCommandLine(commandLine);
    if (dryRun && m_flags.conversionActive) {
        m_lastExitCode = 0;
        emit dryRunCommand(commandLine);
        return true;
    }
    m_flags.setEngineBusy(true);
    if (!status.isEmpty()) {
        m_window.setStatusText(status);
        m_log.write(status);
    }
    QString error;
    if (!runner.run(&error)) {
        // Nothing will end an engine that never started: the flag is cleared here.
        m_flags.setEngineBusy(false);
        m_log.write(error);
        m_window.raiseError(error);
        return false;
    }
    if (conversionStep) emit conversionStepStarted();
    waitForEngine();
    return true;
}

void EngineHost::replayEngine(const QString& commandLine, const QByteArray& output, int exitCode)
{
    waitForEngine();
    runner.setCommandLine(commandLine);
    m_window.setLastCommandLine(commandLine);
    m_flags.setEngineBusy(true);
    LineAssembler lines([this](const QByteArray& line, bool startsOnNewLine) {
        engineRead(QString::fromLocal8Bit(line), startsOnNewLine);
    });
    for (qsizetype at = 0; at < output.size(); at += EngineRunner::PieceSize)
        lines.feed(output.constData() + at, std::min(EngineRunner::PieceSize, output.size() - at));
    lines.finish();
    engineTerminate(exitCode);
}

void EngineHost::waitForEngine()
{
    while (m_flags.engineBusy()) {
        QEventLoop loop;
        connect(&m_flags, &Flags::engineBusyChanged, &loop, [&loop](bool busy) {
            if (!busy) loop.quit();
        });
        if (!m_flags.engineBusy()) break;
        loop.exec();
    }
}

void EngineHost::waitForEngineAtMost(int milliseconds)
{
    if (!m_flags.engineBusy()) return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_flags, &Flags::engineBusyChanged, &loop, [&loop](bool busy) {
        if (!busy) loop.quit();
    });
    deadline.start(milliseconds);
    loop.exec();
}

void EngineHost::killAllEngines()
{
    for (const QString& name : KillAllEnginesOrder())
        EndProcessByName(name);
}

void EngineHost::killPlayers()
{
    for (const QString& name : KillPlayersOrder())
        EndProcessByName(name);
}

void EngineHost::selectEngine(const QString& kind, const QString& stage)
{
    QStringList logLines;
    const QString line =
        m_choice ? m_choice(runner.commandLine(), kind, stage, &logLines) : runner.commandLine();
    runner.setWorkingDirectory(m_folders.engineFolder);
    runner.setCommandLine(line);
    for (const QString& message : logLines)
        m_log.write(message);
    m_window.setLastCommandLine(line);
}

QString EngineHost::chosenCommandLine(const QString& commandLine, const QString& kind,
                                      const QString& stage) const
{
    QStringList logLines;
    return m_choice ? m_choice(commandLine, kind, stage, &logLines) : commandLine;
}

void EngineHost::engineRead(const QString& line, bool startsOnNewLine)
{
    m_flags.setEngineBusy(true);
    emit engineOutput(line, startsOnNewLine);
}

void EngineHost::engineTerminate(int exitCode)
{
    m_lastExitCode = exitCode;
    m_flags.setEngineBusy(false);
    emit engineEnded(exitCode);
}

} // namespace kestrova
