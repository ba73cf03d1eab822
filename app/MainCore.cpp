#include "app/MainCore.h"

#include "app/CoreHost.h"
#include "app/DesktopShortcuts.h"
#include "app/EngineProcessTable.h"
#include "app/EngineRegistry.h"
#include "app/ProcessPriority.h"
#include "app/SingleInstance.h"
#include "app/Version.h"
#include "convert/EngineSelection.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

namespace kestrova {

MainCore::MainCore(CoreHost& host, QString programFolder, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    folders.programFolder = WithTrailingSlash(
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
    scanTimer.setInterval(2000);
    convertTimer.setInterval(1100);
    connect(&scanTimer, &QTimer::timeout, this, &MainCore::scanTimerTick);
    detectTimer.setInterval(1000);
    connect(&detectTimer, &QTimer::timeout, this, &MainCore::detectTimerTick);
    connect(&convertTimer, &QTimer::timeout, this, &MainCore::convertTimerTick);
    connect(&runner, &EngineRunner::lineRead, this, &MainCore::engineRead);
    connect(&runner, &EngineRunner::terminated, this, &MainCore::engineTerminate);
    connect(&options, &Options::changed, this, &MainCore::optionChanged);
}

MainCore::~MainCore() = default;

void MainCore::resetCaption()
{
    m_caption = mainCaption();
    emit captionChanged(m_caption);
}

void MainCore::setStatusText(const QString& text)
{
    if (m_statusText == text) return;
    m_statusText = text;
    emit statusTextChanged(text);
}

void MainCore::setRunButtons(const RunButtons& buttons)
{
    m_buttons = buttons;
    emit runButtonsChanged();
}

void MainCore::setTheme(int scheme)
{
    if (scheme < 0 || scheme > 2) return;
    m_theme = scheme;
    m_host.applySkin(scheme);
    emit themeChanged(scheme);
}

void MainCore::raiseError(const QString& message)
{
    emit errorRaised(message);
}

void MainCore::reportFailure(const QString& message)
{
    log.writeAlways(message);
    raiseError(message);
}

// --- Input ----------------------------------------------------------------------------

void MainCore::commandLineReceived(const QStringList& arguments)
{
    writeLog(QStringLiteral("Drag&Dropped %1 items").arg(arguments.size()));
    for (const QString& argument : arguments)
        pendingInput.append(argument);
    flags.stopRequested = false;
    scanTimer.start();
    m_host.activateMainWindow();
}

void MainCore::dropFiles(const QStringList& fileNames)
{
    for (const QString& name : fileNames)
        if (!name.trimmed().isEmpty()) pendingInput.append(name);
    if (pendingInput.isEmpty()) return;
    const QString added = QStringLiteral("%1 items added").arg(pendingInput.count());
    setStatusText(added);
    writeLog(added);
    pendingInput.append(QStringLiteral(" "));
    flags.stopRequested = false;
    scanTimer.start();
}

// --- Engines ----------------------------------------------------------------------------

bool MainCore::runEngine(const QString& commandLine, const QString& status, bool conversionStep)
{
    waitForEngine();
    runner.setCommandLine(commandLine);
    m_lastCommandLine = commandLine;
    emit lastCommandLineChanged(commandLine);
    if (dryRun && flags.conversionActive) {
        m_lastExitCode = 0;
        emit dryRunCommand(commandLine);
        return true;
    }
    flags.setEngineBusy(true);
    if (!status.isEmpty()) {
        setStatusText(status);
        writeLog(status);
    }
    QString error;
    if (!runner.run(&error)) {
        // Nothing will end an engine that never started: the flag is cleared here.
        flags.setEngineBusy(false);
        writeLog(error);
        raiseError(error);
        return false;
    }
    if (conversionStep) {
        priorityChange();
        convertTimer.start();
    }
    waitForEngine();
    return true;
}

void MainCore::waitForEngine()
{
    while (flags.engineBusy()) {
        QEventLoop loop;
        connect(&flags, &Flags::engineBusyChanged, &loop, [&loop](bool busy) {
            if (!busy) loop.quit();
        });
        if (!flags.engineBusy()) break;
        loop.exec();
    }
}

void MainCore::waitForEngineAtMost(int milliseconds)
{
    if (!flags.engineBusy()) return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&flags, &Flags::engineBusyChanged, &loop, [&loop](bool busy) {
        if (!busy) loop.quit();
    });
    deadline.start(milliseconds);
    loop.exec();
}

void MainCore::killAllEngines()
{
    for (const QString& name : KillAllEnginesOrder())
        EndProcessByName(name);
}

void MainCore::killPlayers()
{
    for (const QString& name : KillPlayersOrder())
        EndProcessByName(name);
}

void MainCore::engineRead(const QString& line, bool startsOnNewLine)
{
    flags.setEngineBusy(true);
    ApplyFirstRunEngineChoice(line, flags.conversionActive, flags.firstRun, options);
    identifyOutput(line);
    if (flags.conversionActive) m_engineMessages.add(line, startsOnNewLine);
    conversionOutput(line);
    emit engineOutput(line, startsOnNewLine);
}

void MainCore::engineTerminate(int exitCode)
{
    m_lastExitCode = exitCode;
    flags.setEngineBusy(false);
    m_progress.engineEnded(convertTimer.isActive());
    convertTimer.stop();
    RunButtons buttons = m_buttons;
    buttons.skip = buttons.wait = buttons.stop = false;
    setRunButtons(buttons);
    releasePowerGuard();
    emit engineEnded(exitCode);
}

void MainCore::stopClick()
{
    flags.waitRequested = false;
    m_waitCaption = QStringLiteral("Wait");
    emit waitCaptionChanged(m_waitCaption);
    writeLog(QStringLiteral("Stopped"));
    hideQueueProgressColumns();
    flags.stopRequested = true;
    flags.skipRequested = true;
    if (!flags.engineBusy()) return;
    // Ctrl+C first, so that an encoder can close its output file; what still runs a
    // second later is ended.
    runner.interrupt();
    waitForEngineAtMost(1000);
    killAllEngines();
    flags.stopRequested = true;
}

void MainCore::skipClick()
{
    writeLog(QStringLiteral("Skipped"));
    flags.skipRequested = true;
    options.setChecked(QStringLiteral("checkbox2"), false);
    runner.interrupt();
}

void MainCore::discSkipClick()
{
    killPlayers();
}

void MainCore::waitClick()
{
    if (m_waitCaption == QLatin1String("Wait")) {
        flags.waitRequested = true;
        m_waitCaption = QStringLiteral("Waiting");
    } else {
        flags.waitRequested = false;
        m_waitCaption = QStringLiteral("Wait");
    }
    emit waitCaptionChanged(m_waitCaption);
}

void MainCore::priorityChange()
{
    if (!runner.isRunning()) return;
    const auto priority = EnginePriority(options.index(QStringLiteral("prioritybox1")));
    QString error;
    if (!ApplyPriority(runner.processId(), priority, &error)) {
        writeLog(
            QStringLiteral("Engine priority %1 not allowed (%2); the engine keeps its priority")
                .arg(options.choiceText(QStringLiteral("prioritybox1")), error));
    }
}

void MainCore::optionChanged(const QString& name)
{
    // A choice of a radio group clears the others of its group.
    if (Options::definition(name)->kind == OptionKind::Check && options.checked(name))
        CheckRadioOption(options, name);
    if (name == QLatin1String("prioritybox1")) {
        priorityChange();
    } else if (deviceControlChanged(name) || queueControlChanged(name)) {
        return;
    } else if (name == QLatin1String("spSkinCheckRadioBox7")) {
        updateShortcut(QStringLiteral("CSIDL_SENDTO"), options.checked(name));
    } else if (name == QLatin1String("spSkinCheckRadioBox8")) {
        updateShortcut(QStringLiteral("CSIDL_STARTUP"), options.checked(name));
    }
}

void MainCore::updateShortcut(const QString& folderConstant, bool create)
{
    const QString folder = specialFolders.byConstant(folderConstant);
    if (folder.isEmpty()) return;
    const bool sendTo = folderConstant == QLatin1String("CSIDL_SENDTO");
    if (!create) {
        DeleteShortcut(folder, ProductName);
        return;
    }
    QString error;
    if (!CreateShortcut(folder, ProductName, QCoreApplication::applicationFilePath(),
                        folders.programFolder, sendTo, &error))
        raiseError(QStringLiteral("Unable to create the shortcut in %1: %2").arg(folder, error));
}

// --- Shutdown -------------------------------------------------------------------------

void MainCore::exitApp()
{
    if (m_closing) return;
    m_closing = true;
    if (options.checked(QStringLiteral("savestatus"))) saveConversionStatus();
    if (options.checked(QStringLiteral("spSkinCheckRadioBox12x"))) saveState();
    flags.stopRequested = true;
    killAllEngines();
    saveSettings();
    saveExtensionLists();
    m_host.requestTerminate();
}

void MainCore::exitClick()
{
    flags.stopRequested = true;
    killAllEngines();
    waitForEngine();
    m_host.closeMainWindow();
}

void MainCore::resetToDefaults()
{
    if (!m_host.ask(ProductName,
                    QStringLiteral("Are you sure you want to reset Kestrova to default settings?")))
        return;
    const QString settings = QDir::cleanPath(folders.settingsFolder);
    if (QFileInfo::exists(settings) && !QFile::moveToTrash(settings)) {
        // Nothing is lost: the settings stay where they are and the program keeps running.
        m_host.inform(ProductName,
                      QStringLiteral("Unable to move %1 to the trash; the settings were kept.")
                          .arg(folders.settingsFolder));
        return;
    }
    for (const char* folderConstant : {"CSIDL_SENDTO", "CSIDL_STARTUP"}) {
        const QString folder = specialFolders.byConstant(QLatin1String(folderConstant));
        if (folder.isEmpty()) continue;
        DeleteShortcut(folder, QStringLiteral("Plumora 4"));
        DeleteShortcut(folder, ProductName);
    }
    QDir().mkpath(folders.settingsFolder);
    restart();
}

void MainCore::startOver()
{
    if (m_host.ask(ProductName, QStringLiteral("Are you sure you want to start over?"))) restart();
}

bool MainCore::restart()
{
    // The new process must find no running instance to hand its arguments to.
    if (m_singleInstance) m_singleInstance->close();
    QString error;
    if (!m_host.startProgramAgain(&error)) {
        if (m_singleInstance) m_singleInstance->listen(nullptr);
        raiseError(error);
        return false;
    }
    m_host.requestTerminate();
    return true;
}

// --- Steps of parts that land later ------------------------------------------------------

void MainCore::setDefaultCustomSettings() {}
void MainCore::loadSettings() {}
void MainCore::saveSettings() {}
void MainCore::loadProfiles() {}
void MainCore::applyCustomFields() {}
void MainCore::showFreeSpace() {}
void MainCore::refreshSizeEstimates() {}
void MainCore::applySelectedProfile() {}
void MainCore::startProcessorGauges() {}
void MainCore::saveConversionStatus() {}
void MainCore::hideQueueProgressColumns() {}
void MainCore::releasePowerGuard() {}
void MainCore::clearPlaylist() {}
bool MainCore::convertedBefore(const QString&)
{
    return false;
}
QStringList MainCore::watchedFolders() const
{
    return {};
}
void MainCore::watchFolder(const QString&) {}
void MainCore::scanDisc(const QString& path, const QString&)
{
    // Disc titles are scanned by the disc scanner, which lands with its own work.
    writeLog(QStringLiteral("Disc scanning is not available yet, skipped: ") + path);
}
void MainCore::queueClick()
{
    views.show(View::Selection);
    queueRowClick();
}
void MainCore::startAutomaticConversion() {}

} // namespace kestrova
