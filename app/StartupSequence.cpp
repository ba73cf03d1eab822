// The start-up sequence of the main window, step by step.
#include "app/Lifecycle.h"
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/SpecialFolders.h"
#include "base/SubtitleFonts.h"
#include "base/Version.h"
#include "base/Views.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "catalogue/DevicePanel.h"
#include "convert/QueueControls.h"
#include "detect/SourceScanner.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace kestrova {

namespace {

const QString kLoadingWarning =
    QStringLiteral("There was an issue loading Kestrova. Please restart your computer.");

// Doubled separators made single (the folder dialogs and the shell hand some out).
QString singleSeparators(QString path)
{
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

} // namespace

bool Lifecycle::startUp(const QStringList& arguments)
{
    // 1. The warning stays on the status line if any step fails.
    m_host.centreMainWindow();
    m_window.setStatusText(kLoadingWarning);
    // 2. Numbers are formatted and parsed with "." throughout (QString::number, toDouble).
    // 3, 4. Skin schemes; the device list is built when its option page is first opened.
    setTheme(1);
    setTheme(0);
    writeLog(versionText() + QStringLiteral(" starting:"));
    writeLog(QStringLiteral(" "));
    // 5.
    writeLog(QStringLiteral("Install location:"));
    writeLog(folders.programFolder);
    writeLog(QStringLiteral(" "));
    // 6, 7.
    m_services.devicePanel.buildCatalogueTables();
    setDefaultCustomSettings();
    // 8.
    specialFolders.enumerate();
    // 9, 10.
    folders.settingsFolder = ResolveSettingsFolder(specialFolders, folders.programFolder);
    folders.engineFolder = ResolveEngineFolder(specialFolders, folders.settingsFolder);
    // 11.
    folders.outputFolder.clear();
    m_window.setRunButtons({});
    // 12, 13.
    flags.setEngineBusy(false);
    flags.conversionActive = false;
    flags.pendingScanBusy = false;
    // 15.
    folders.fontsFolder =
        WithTrailingSlash(specialFolders.byConstant(QStringLiteral("CSIDL_FONTS")));
    if (folders.fontsFolder.isEmpty()) folders.fontsFolder = QStringLiteral("/usr/share/fonts/");
    m_rememberedFont.clear();
    // 16.
    if (!QFileInfo::exists(folders.settingsFolder + QStringLiteral("vsettings.txt"))) {
        flags.firstRun = true;
        writeLog(QStringLiteral(" "));
        writeLog(QStringLiteral("First Run !"));
        writeLog(QStringLiteral(" "));
    }
    // 17.
    QString error;
    if (!m_services.engine.packs.qm401(&error)) {
        writeLog(error);
        m_window.raiseError(error);
        return false;
    }
    // 18.
    m_services.subtitleFonts.fill(folders.fontsFolder);
    m_services.subtitleFonts.select({}, SubtitleFonts::initialDefaults());
    // 19.
    QDir().mkpath(folders.settingsFolder + QStringLiteral("Profiles"));
    QDir().mkpath(folders.settingsFolder + QStringLiteral("Temp"));
    m_services.engine.runner.setWorkingDirectory(folders.engineFolder);
    // 20, 21.
    m_services.scanner.loadExtensionLists();
    m_services.scanner.buildFileOpenFilter();
    // 22.
    m_window.resetCaption();
    // 23.
    writeLog(QStringLiteral("Settings location:"));
    writeLog(folders.settingsFolder);
    writeLog(QStringLiteral(" "));
    writeLog(QStringLiteral("Loading settings:"));
    loadSettings();
    writeLog(QStringLiteral("done."));
    writeLog(QStringLiteral(" "));
    // 25.
    folders.outputFolder = WithTrailingSlash(specialFolders.myVideos());
    writeLog(QStringLiteral("Default video file location:"));
    writeLog(folders.outputFolder);
    writeLog(QStringLiteral(" "));
    // 26.
    folders.documentsFolder = WithTrailingSlash(singleSeparators(specialFolders.myDocuments()));
    // 27.
    if (folders.outputFolder.size() < 3) folders.outputFolder = folders.documentsFolder;
    folders.outputFolder = WithTrailingSlash(folders.outputFolder);
    QDir().mkpath(folders.outputFolder);
    // 28.
    QFile notes(folders.programFolder + QStringLiteral("releasenotes.rtf"));
    if (notes.open(QIODevice::ReadOnly)) m_releaseNotes = QString::fromUtf8(notes.readAll());
    // 29, 30.
    m_services.devicePanel.dq.current()[DeviceRow::Output] = folders.outputFolder;
    loadProfiles();
    views.show(View::AddVideos);
    // 31.
    m_services.scanner.addCommandLine(arguments);
    // 32.
    {
        // The default device fills the first target; the "Add videos" view stays in front.
        const View shown = views.current();
        m_services.devicePanel.selectModel();
        views.show(shown);
    }
    m_previewSize = QStringLiteral("320x240");
    // 33.
    const int processors = QThread::idealThreadCount();
    options.setNumber(QStringLiteral("corecount"), processors > 0 ? processors - 1 : 1);
    // 34, 35.
    loadSettings();
    m_services.subtitleFonts.select(m_rememberedFont, SubtitleFonts::laterDefaults());
    // 36.
    applyCustomFields();
    m_forcedSubtitleOption =
        options.checked(QStringLiteral("forcedx")) ? QStringLiteral(" -forcedsubsonly") : QString();
    // 37.
    folders.outputFolder = WithTrailingSlash(folders.outputFolder);
    showFreeSpace();
    applySelectedProfile();
    // "Minimize to tray" is read by the window whenever it is minimised.
    if (options.checked(QStringLiteral("spSkinCheckRadioBox5"))) m_host.minimiseAtStart();
    // 38.
    if (options.checked(QStringLiteral("showcpu"))) startProcessorGauges();
    // 39.
    setTheme(0);
    writeLog(ProductName + QStringLiteral(" loaded."));
    writeLog(QStringLiteral(" "));
    m_acceptsDrops = true;
    flags.gridClicksEnabled = true;
    // 40.
    if (options.checked(QStringLiteral("spSkinCheckRadioBox13")))
        m_services.queueControls.loadSavedState();
    if (options.checked(QStringLiteral("savestatus"))) loadConversionStatus();
    // 41.
    m_services.devicePanel.outputFolderAccessTest();
    // 42.
    folders.outputFolder = singleSeparators(folders.outputFolder);
    m_window.setStatusText({});
    m_host.centreMainWindow();
    clearPlaylist();
    m_host.showMainWindow();
    m_host.raiseMainWindow();
    m_services.engine.packs.unload();
    m_started = true;
    return true;
}

} // namespace kestrova
