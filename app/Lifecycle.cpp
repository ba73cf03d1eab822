// Shutdown, resets, restart, the skin scheme and the program's shortcuts.
#include "app/Lifecycle.h"

#include "app/Profiles.h"
#include "app/SingleInstance.h"
#include "base/AppLog.h"
#include "base/CoreHost.h"
#include "base/DesktopShortcuts.h"
#include "base/Flags.h"
#include "base/GridFiles.h"
#include "base/NumberText.h"
#include "base/SpecialFolders.h"
#include "base/SubtitleFonts.h"
#include "base/Version.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "catalogue/DevicePanel.h"
#include "convert/ConversionRun.h"
#include "convert/ConversionStatus.h"
#include "convert/QueueControls.h"
#include "detect/SourceScanner.h"
#include "engine/EngineHost.h"
#include "settings/CustomEngineSettings.h"
#include "settings/Options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrova {

// The settings file logs through `writeLog`, so its messages go through `AppLog::write` and are
// dropped once a stop was requested.
Lifecycle::Lifecycle(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , flags(services.flags)
    , options(services.options)
    , folders(services.folders)
    , specialFolders(services.specialFolders)
    , views(services.views)
    , m_window(services.window)
    , m_host(services.host)
    , m_settingsFile(services.options, services.secrets,
                     [this](const QString& message) { writeLog(message); })
{}

void Lifecycle::writeLog(const QString& message)
{
    m_services.log.write(message);
}

void Lifecycle::setTheme(int scheme)
{
    // Only schemes 0 to 2 are accepted; any other value, such as one parsed from a bad stored
    // "Theme", leaves the scheme unchanged and emits nothing.
    if (scheme < 0 || scheme > 2) return;
    m_theme = scheme;
    m_host.applySkin(scheme);
    emit themeChanged(scheme);
}

void Lifecycle::updateShortcut(const QString& folderConstant, bool create)
{
    const QString folder = specialFolders.byConstant(folderConstant);
    // When the special folder cannot be resolved, the shortcut is neither made nor removed.
    if (folder.isEmpty()) return;
    const bool sendTo = folderConstant == QLatin1String("CSIDL_SENDTO");
    if (!create) {
        DeleteShortcut(folder, ProductName);
        return;
    }
    QString error;
    // A failed creation is raised with the folder and the reason; a removal reports nothing.
    if (!CreateShortcut(folder, ProductName, QCoreApplication::applicationFilePath(),
                        folders.programFolder, sendTo, &error))
        m_window.raiseError(
            QStringLiteral("Unable to create the shortcut in %1: %2").arg(folder, error));
}

// --- Shutdown -------------------------------------------------------------------------

void Lifecycle::exitApp()
{
    // `m_closing` lets the closing steps run once, however many paths ask for them, and makes a
    // later `saveBeforePowerOff` a no-op.
    if (m_closing) return;
    m_closing = true;
    saveQueueState();
    // From here on, `AppLog::write` drops messages, and the engines are ended before the settings
    // and lists are written.
    flags.stopRequested = true;
    m_services.engine.killAllEngines();
    saveSettings();
    m_services.scanner.saveExtensionLists();
    emit closing();
    m_host.requestTerminate();
}

void Lifecycle::saveQueueState()
{
    if (options.checked(QStringLiteral("savestatus"))) saveConversionStatus();
    if (options.checked(QStringLiteral("spSkinCheckRadioBox12x")))
        m_services.queueControls.saveState();
}

// Writes what closing writes but leaves the engines running, does not end the program and does not
// set `m_closing`.
void Lifecycle::saveBeforePowerOff()
{
    if (m_closing) return;
    saveQueueState();
    saveSettings();
    m_services.scanner.saveExtensionLists();
    emit closing();
}

void Lifecycle::exitClick()
{
    // Unlike `exitApp`, it saves nothing itself; it waits for the engine after ending all of them
    // and only then closes the main window.
    flags.stopRequested = true;
    m_services.engine.killAllEngines();
    m_services.engine.waitForEngine();
    m_host.closeMainWindow();
}

void Lifecycle::resetToDefaults()
{
    if (!m_host.ask(ProductName,
                    QStringLiteral("Are you sure you want to reset Kestrova to default settings?")))
        return;
    // `cleanPath` drops a trailing slash, so the folder itself is moved to the trash.
    const QString settings = QDir::cleanPath(folders.settingsFolder);
    if (QFileInfo::exists(settings) && !QFile::moveToTrash(settings)) {
        // Nothing is lost: the settings stay where they are and the program keeps running.
        m_host.inform(ProductName,
                      QStringLiteral("Unable to move %1 to the trash; the settings were kept.")
                          .arg(folders.settingsFolder));
        return;
    }
    // Shortcuts under both names are removed from the Send To and Startup folders.
    for (const char* folderConstant : {"CSIDL_SENDTO", "CSIDL_STARTUP"}) {
        const QString folder = specialFolders.byConstant(QLatin1String(folderConstant));
        if (folder.isEmpty()) continue;
        DeleteShortcut(folder, QStringLiteral("Plumora 4"));
        DeleteShortcut(folder, ProductName);
    }
    // An empty settings folder is made for the restarted program.
    QDir().mkpath(folders.settingsFolder);
    // `restart` skips the closing steps, so the old settings are not written back into the new
    // folder.
    restart();
}

void Lifecycle::startOver()
{
    if (m_host.ask(ProductName, QStringLiteral("Are you sure you want to start over?"))) restart();
}

bool Lifecycle::restart()
{
    // The new process must find no running instance to hand its arguments to.
    if (m_singleInstance) m_singleInstance->close();
    QString error;
    if (!m_host.startProgramAgain(&error)) {
        // When the new process could not start, this instance listens again and keeps running.
        if (m_singleInstance) m_singleInstance->listen(nullptr);
        m_window.raiseError(error);
        return false;
    }
    m_host.requestTerminate();
    return true;
}

// --- The settings file ---------------------------------------------------------------------

void Lifecycle::loadSettings()
{
    // Set before loading, so closing writes the file even when `load` fails, for example when none
    // exists yet.
    m_settingsRead = true;
    if (!m_settingsFile.load(folders.settingsFolder)) return;
    const SettingsFile& file = m_settingsFile;
    const QString theme = file.variable(QStringLiteral("Theme"));
    // Range checking is left to `setTheme`.
    if (!theme.isEmpty()) setTheme(ParseInteger(theme));
    const QString startFolder = options.text(QStringLiteral("spSkinLabel4"));
    if (!startFolder.isEmpty()) folders.documentsFolder = WithTrailingSlash(startFolder);
    const QString font = options.text(QStringLiteral("subtitle_font"));
    if (!font.isEmpty()) m_rememberedFont = font;
    if (file.windowSize().isValid()) {
        m_windowSize = file.windowSize();
        // The size must be valid, that is, 1 to 999 both ways as read.
        emit windowSizeRestored(m_windowSize);
    }
}

void Lifecycle::saveSettings()
{
    // Settings never read (a start-up that failed early) are not written over the file.
    if (!m_savesSettings || !m_settingsRead || folders.settingsFolder.isEmpty()) return;
    SettingsFile& file = m_settingsFile;
    file.setVariable(QStringLiteral("Theme"), QString::number(m_theme));
    if (!folders.documentsFolder.isEmpty())
        options.setText(QStringLiteral("spSkinLabel4"), folders.documentsFolder);
    const QString font = m_services.subtitleFonts.selectedFile();
    if (!font.isEmpty()) options.setText(QStringLiteral("subtitle_font"), font);
    if (!folders.fontsFolder.isEmpty())
        options.setText(QStringLiteral("font_folder"), folders.fontsFolder);
    if (m_windowSize.isValid()) file.setWindowSize(m_windowSize);
    // The custom settings go into the file before it is saved.
    KeepCustomSettings(file, options);
    QString error;
    // A failed settings file is reported, and the last profile is still written afterwards.
    if (!file.save(folders.settingsFolder, &error)) m_window.reportFailure(error);
    const QString profile =
        QDir(folders.settingsFolder).filePath(QStringLiteral("Profiles/lastprofile.prf"));
    // The device panel's grid is kept as "Profiles/lastprofile.prf" in the settings folder.
    if (!SaveCellList(m_services.devicePanel.dq.toGrid(), profile, &error))
        m_window.reportFailure(error);
}

void Lifecycle::showFreeSpace()
{
    emit freeSpaceDue(folders.outputFolder);
}

// --- Steps of parts that land later ------------------------------------------------------

void Lifecycle::setDefaultCustomSettings()
{
    CustomEngineSettings().applyTo(options);
}

void Lifecycle::loadProfiles()
{
    if (!m_profiles) return;
    // `MakeFolder` returns an empty text on success; a failure is only logged, and the list is
    // loaded anyway.
    if (const QString problem = MakeFolder(m_profiles->folder()); !problem.isEmpty())
        writeLog(QStringLiteral("Unable to make the profiles folder %1: %2")
                     .arg(m_profiles->folder(), problem));
    m_profiles->loadProfileList();
}

void Lifecycle::applyCustomFields()
{
    // The stored texts of the settings file win over the editors' lines before them.
    TakeStoredCustomSettings(m_settingsFile, options,
                             [this](const QString& message) { writeLog(message); });
}

void Lifecycle::applySelectedProfile()
{
    if (!m_profiles) return;
    // A profile change is applied only when the box shows a choice; `setStarted` runs in every
    // case.
    if (!options.choiceText(QStringLiteral("profilebox")).isEmpty()) m_profiles->profileboxChange();
    m_profiles->setStarted();
}

void Lifecycle::startProcessorGauges()
{
    emit processorGaugesDue();
}
void Lifecycle::saveConversionStatus()
{
    QString error;
    if (!SaveConversionStatus(m_services.run.convertgrid, folders.settingsFolder, &error))
        m_window.reportFailure(QStringLiteral("Unable to save the conversion status, ") + error);
}

void Lifecycle::loadConversionStatus()
{
    QString message;
    // A missing file is silent; a failed load is shown; a loaded file is logged and the run's
    // `jobsChanged` is emitted so that its listeners see the restored jobs.
    switch (LoadConversionStatus(m_services.run.convertgrid, folders.settingsFolder, &message)) {
    case GridLoad::Missing:
        break;
    case GridLoad::Failed:
        m_window.reportFailure(message);
        break;
    case GridLoad::Loaded:
        writeLog(QStringLiteral("The conversion status of the last run was loaded"));
        emit m_services.run.jobsChanged();
        break;
    }
}
void Lifecycle::clearPlaylist() {}

} // namespace kestrova
