// The start-up sequence of the main window, step by step.
#include "app/CoreHost.h"
#include "app/MainCore.h"
#include "app/Version.h"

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

bool MainCore::startUp(const QStringList& arguments)
{
    // 1. The warning stays on the status line if any step fails.
    m_host.centreMainWindow();
    setStatusText(kLoadingWarning);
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
    buildCatalogueTables();
    setDefaultCustomSettings();
    // 8.
    specialFolders.enumerate();
    // 9, 10.
    folders.settingsFolder = ResolveSettingsFolder(specialFolders, folders.programFolder);
    folders.engineFolder = ResolveEngineFolder(specialFolders, folders.settingsFolder);
    // 11.
    folders.outputFolder.clear();
    setRunButtons({});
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
    if (!qm401(&error)) {
        writeLog(error);
        raiseError(error);
        return false;
    }
    // 18.
    subtitleFonts.fill(folders.fontsFolder);
    subtitleFonts.select({}, SubtitleFonts::initialDefaults());
    // 19.
    QDir().mkpath(folders.settingsFolder + QStringLiteral("Profiles"));
    QDir().mkpath(folders.settingsFolder + QStringLiteral("Temp"));
    runner.setWorkingDirectory(folders.engineFolder);
    // 20, 21.
    loadExtensionLists();
    buildFileOpenFilter();
    // 22.
    m_caption = mainCaption();
    emit captionChanged(m_caption);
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
    dq.current()[DeviceRow::Output] = folders.outputFolder;
    loadProfiles();
    views.show(View::AddVideos);
    // 31.
    addCommandLine(arguments);
    // 32.
    {
        // The default device fills the first target; the "Add videos" view stays in front.
        const View shown = views.current();
        selectModel();
        views.show(shown);
    }
    m_previewSize = QStringLiteral("320x240");
    // 33.
    const int processors = QThread::idealThreadCount();
    options.setNumber(QStringLiteral("corecount"), processors > 0 ? processors - 1 : 1);
    // 34, 35.
    loadSettings();
    subtitleFonts.select(m_rememberedFont, SubtitleFonts::laterDefaults());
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
    if (options.checked(QStringLiteral("spSkinCheckRadioBox13"))) loadSavedState();
    // 41.
    outputFolderAccessTest();
    // 42.
    folders.outputFolder = singleSeparators(folders.outputFolder);
    setStatusText({});
    m_host.centreMainWindow();
    clearPlaylist();
    m_host.showMainWindow();
    m_host.raiseMainWindow();
    unloadResourcePacks();
    m_started = true;
    return true;
}

void MainCore::addCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty()) return;
    for (const QString& argument : arguments)
        if (!argument.trimmed().isEmpty()) pendingInput.append(argument);
    const QString added = QStringLiteral("%1 items added").arg(pendingInput.count());
    setStatusText(added);
    writeLog(added);
    pendingInput.append(QStringLiteral(" "));
    flags.stopRequested = false;
}

void MainCore::outputFolderAccessTest()
{
    if (FolderAccessTest(folders.outputFolder)) return;
    m_host.inform(ProductName,
                  QStringLiteral("Can not use ") + folders.outputFolder +
                      QStringLiteral(" for your conversions !\r\r"
                                     "The location is inaccessible for the conversion.\r"
                                     "Please use a different location (or the default Videos "
                                     "location),\r"
                                     "and transfer the videos over after the conversion is "
                                     "completed."));
    folders.outputFolder = WithTrailingSlash(specialFolders.myVideos());
}

} // namespace kestrova
