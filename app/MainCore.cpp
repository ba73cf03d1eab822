#include "app/MainCore.h"

#include "convert/EngineSelection.h"

#include <QCoreApplication>

namespace kestrova {

MainCore::MainCore(CoreHost& host, QString programFolder, QObject* parent)
    : QObject(parent)
    , engine(flags, log, window, folders)
    , devicePanel(flags, log, options, folders, specialFolders, views, host)
    , queueControls(flags, options, folders, views, window, engine, devicePanel)
    , history(ConversionHistory::Services{
          log, options, folders,
          [this] {
              QStringList models;
              const MultiDeviceList& dq = devicePanel.dq;
              for (int row = 1; row < dq.rowCount(); ++row)
                  models << dq.row(row)[DeviceRow::Model];
              return models;
          },
          [this](const QString& path) { return scanner.extensions.isVideoExtension(path); }})
    , scanner(flags, log, options, folders, views, window, engine, host, queueControls.queue)
    , monitor(flags, options, folders, scanner, history)
    , run(ConversionRun::Services{flags, log, options, folders, subtitleFonts, views, window,
                                  engine, host, queueControls.queue, devicePanel.dq,
                                  devicePanel.deviceChosen(), devicePanel.codecgrid,
                                  scanner.pendingInput, scanner.pickyDiscScan})
    , lifecycle(Lifecycle::Services{flags, log, options, folders, specialFolders, views, window,
                                    subtitleFonts, host, engine, devicePanel, queueControls,
                                    scanner, run, secrets})
    , m_host(host)
{
    secrets.setLog(&log);
    folders.programFolder = WithTrailingSlash(
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);

    // The engine build a command line gets follows the options and the disc being read.
    engine.setEngineChoice([this](const QString& line, const QString& kind, const QString& stage,
                                  QStringList* logLines) {
        const EngineSelectionInput in{options, folders.engineFolder,
                                      subtitleFonts.pathOf(subtitleFonts.selectedFile()),
                                      scanner.pickyDiscScan};
        return SelectEngineCommand(line, kind, stage, in, logLines);
    });
    // Every engine line, in this order: the first run's engine choice, identification, the
    // conversion run; the windows connect after these.
    connect(&engine, &EngineHost::engineOutput, this, [this](const QString& line) {
        ApplyFirstRunEngineChoice(line, flags.conversionActive, flags.firstRun, options);
    });
    connect(&engine, &EngineHost::engineOutput, &scanner,
            [this](const QString& line) { scanner.identifyOutput(line); });
    connect(&engine, &EngineHost::engineOutput, &run, &ConversionRun::engineOutput);
    connect(&engine, &EngineHost::engineEnded, &run, &ConversionRun::engineEnded);
    connect(&engine, &EngineHost::conversionStepStarted, &run,
            &ConversionRun::conversionStepStarted);

    // The queue changes under the scanner and the run as well as under its controls.
    connect(&scanner, &SourceScanner::queueChanged, &queueControls, &QueueControls::queueChanged);
    connect(&run, &ConversionRun::queueChanged, &queueControls, &QueueControls::queueChanged);
    connect(&scanner, &SourceScanner::currentRowDue, &queueControls, &QueueControls::queueRowClick);
    // The steps of the run's end that other subsystems carry out.
    connect(&run, &ConversionRun::scanDue, &scanner, &SourceScanner::scanTimerTick);
    connect(&run, &ConversionRun::scanTimerDue, &scanner, [this] { scanner.scanTimer.start(); });
    connect(&run, &ConversionRun::stateSaveDue, &queueControls, &QueueControls::saveState);
    connect(&run, &ConversionRun::quitDue, &lifecycle, &Lifecycle::exitApp);

    connect(&options, &Options::changed, this, &MainCore::optionChanged);

    // The conversion history and the watched folders: what the scan cycle asks, what a job's
    // end records (its source, and its output, so that an output written into a watched
    // folder never comes back as a source), and the files written at exit.
    scanner.setHistoryHooks(SourceScanner::HistoryHooks{
        [this](const QString& path) { return history.recorded(path); },
        [this] { return monitor.foldersToScan(); },
        [this](const QString& folder) { history.watchFolderOnce(folder); },
        [this](const QString& path) { return monitor.inWatchedFolder(path); }});
    // "Convert automatically": a scan cycle that left titles to convert starts "Go".
    connect(&scanner, &SourceScanner::automaticConversionDue, &run, [this] { run.goClick(); });
    connect(&run, &ConversionRun::historyDue, &history, &ConversionHistory::add2FileList);
    connect(&run, &ConversionRun::outputProduced, &history,
            [this](const QString&, const QString& path) { history.recordOutput(path); });
    connect(&history, &ConversionHistory::failed, &window, &WindowState::reportFailure);
    connect(&monitor, &FolderMonitor::watchingRefused, this,
            [this](const QString& message) { log.write(message); });
    connect(&lifecycle, &Lifecycle::closing, &history, [this] { history.save(); });
    // The interval follows every line of the settings file ("Monitor:" among them).
    lifecycle.settingsFile().setLineHook([this] { monitor.monitorvalueChange(); });
}

MainCore::~MainCore() = default;

void MainCore::optionChanged(const QString& name)
{
    // A choice of a radio group clears the others of its group.
    if (Options::definition(name)->kind == OptionKind::Check && options.checked(name))
        CheckRadioOption(options, name);
    // One change handler serves the three spin boxes.
    if (name == QLatin1String("monitorvalue") || name == QLatin1String("limit") ||
        name == QLatin1String("chapinterval"))
        monitor.monitorvalueChange();
    if (name == QLatin1String("prioritybox1")) {
        run.priorityChange();
    } else if (devicePanel.controlChanged(name) || queueControls.controlChanged(name)) {
        return;
    } else if (name == QLatin1String("customtab")) {
        views.setCustomPageShown(options.checked(name)); // "Custom Mencoder Settings"
    } else if (name == QLatin1String("spSkinCheckRadioBox7")) {
        lifecycle.updateShortcut(QStringLiteral("CSIDL_SENDTO"), options.checked(name));
    } else if (name == QLatin1String("spSkinCheckRadioBox8")) {
        lifecycle.updateShortcut(QStringLiteral("CSIDL_STARTUP"), options.checked(name));
    }
}

} // namespace kestrova
