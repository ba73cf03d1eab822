#include "app/MainCore.h"
#include "base/CoreHost.h"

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
    , sizeEstimate(flags, options, views, host, queueControls.queue)
    , drives(DiscDrives::Services{flags, log, options, folders, window, engine, scanner,
                                  queueControls.queue,
                                  [this](const QString& root) { return !history.notdone(root); },
                                  [this] { freeSpace.show(folders.outputFolder); }})
    , updates(UpdateCheck::Services{options, secrets, log, window, host, folders})
    , profiles(Profiles::Services{flags, log, options, folders, views, window, host, devicePanel})
    , preview(PreviewControls::Services{flags, log, options, folders, window, engine, queueControls,
                                        devicePanel.dq, scanner.identify})
    , m_host(host)
{
    secrets.setLog(&log);
    lifecycle.setProfiles(&profiles);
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
    // Discs that player build 1 reads badly are scanned with build 2.
    scanner.pickyDisc = [](const QString& label) { return IsPickyDiscLabel(label); };
    // Every engine line, in this order: the first run's engine choice, identification, the
    // conversion run; the windows connect after these.
    connect(&engine, &EngineHost::engineOutput, this, [this](const QString& line) {
        ApplyFirstRunEngineChoice(line, flags.conversionActive, flags.firstRun, options);
    });
    connect(&engine, &EngineHost::engineOutput, &scanner,
            [this](const QString& line) { scanner.identifyOutput(line); });
    connect(&engine, &EngineHost::engineOutput, &run, &ConversionRun::engineOutput);
    connect(&engine, &EngineHost::engineOutput, &preview,
            [this](const QString& line) { preview.engineOutput(line); });
    connect(&engine, &EngineHost::engineEnded, &preview, [this] { preview.engineEnded(); });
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
    // Keep awake while an engine converts; power off when done, with everything written.
    keepAwake.setLog([this](const QString& line) { log.write(line); });
    run.setKeepAwake([this](bool on) { keepAwake.setCritical(on); });
    connect(&run, &ConversionRun::powerOffDue, this, [this] {
        lifecycle.saveBeforePowerOff();
        QString error;
        if (!loginManager.powerOff(&error))
            log.write(QStringLiteral("The computer was not powered off: ") + error);
    });
    connect(&lifecycle, &Lifecycle::processorGaugesDue, &gauges, &ProcessorGauges::start);

    connect(&options, &Options::changed, this, &MainCore::optionChanged);

    // The queue's size estimates follow the lengths and the bit rates.
    connect(&scanner, &SourceScanner::sizeEstimatesDue, &sizeEstimate, &SizeEstimate::refresh);
    connect(&queueControls, &QueueControls::sizeEstimatesDue, &sizeEstimate,
            &SizeEstimate::refresh);
    connect(&devicePanel, &DevicePanel::sizeEstimatesDue, &sizeEstimate, &SizeEstimate::refresh);
    connect(&preview, &PreviewControls::sizeEstimatesDue, &sizeEstimate, &SizeEstimate::refresh);
    connect(&preview, &PreviewControls::queueChanged, &queueControls, &QueueControls::queueChanged);
    connect(&queueControls, &QueueControls::previewStopDue, &preview,
            [this] { preview.stopPlayer(); });
    // A run that starts closes the preview: its player ends, and no other engine with it.
    connect(&run, &ConversionRun::runStateChanged, &preview, [this](bool running) {
        if (running) preview.runStarting();
    });
    connect(&sizeEstimate, &SizeEstimate::queueChanged, &queueControls,
            &QueueControls::queueChanged);
    // The free space where the files go: at start-up, when the output folder or the device
    // changes, after each job and at the end of a run.
    const auto showOutputFreeSpace = [this] { freeSpace.show(folders.outputFolder); };
    connect(&lifecycle, &Lifecycle::freeSpaceDue, &freeSpace, &FreeSpaceDisplay::show);
    connect(&devicePanel, &DevicePanel::freeSpaceDue, this, showOutputFreeSpace);
    connect(&scanner, &SourceScanner::freeSpaceDue, this, showOutputFreeSpace);
    connect(&run, &ConversionRun::freeSpaceDue, this, showOutputFreeSpace);
    connect(&run, &ConversionRun::jobFolderFreeSpaceDue, &freeSpace, &FreeSpaceDisplay::show);
    connect(&run, &ConversionRun::runFinished, this, showOutputFreeSpace);
    // The conversion history and the watched folders: what the scan cycle asks, what a job's
    // end records (its source, and its output, so that an output written into a watched
    // folder never comes back as a source), and the files written at exit.
    scanner.setHistoryHooks(SourceScanner::HistoryHooks{
        [this](const QString& path) { return history.recorded(path); },
        [this] { return monitor.foldersToScan(); },
        [this](const QString& folder) { history.watchFolderOnce(folder); },
        [this](const QString& folder) {
            return history.watchedFolders().contains(WatchedFolderEntry(folder));
        },
        [this](const QString& path) { return monitor.inWatchedFolder(path); }});
    // "Convert automatically": a scan cycle that left titles to convert starts "Go" once the
    // cycle has returned. The run's end ticks the scheduler again, so a run started inside the
    // tick would nest one run in the next for as long as files keep arriving.
    connect(
        &scanner, &SourceScanner::automaticConversionDue, &run, [this] { run.goClick(); },
        Qt::QueuedConnection);
    connect(&run, &ConversionRun::historyDue, &history, &ConversionHistory::add2FileList);
    connect(&run, &ConversionRun::outputProduced, &history,
            [this](const QString&, const QString& path) { history.recordOutput(path); });
    connect(&history, &ConversionHistory::failed, &window, &WindowState::reportFailure);
    connect(&monitor, &FolderMonitor::watchingRefused, this,
            [this](const QString& message) { log.write(message); });
    connect(&lifecycle, &Lifecycle::closing, &history, [this] { history.save(); });
    // The interval follows every line of the settings file ("Monitor:" among them).
    lifecycle.settingsFile().setLineHook([this] { monitor.monitorvalueChange(); });

    // Discs: the mount table tells arrivals and removals; a disc converted to its end is
    // ejected when "Eject DVD when done" is on.
    connect(&mounts, &MountWatcher::opticalMounted, &drives, &DiscDrives::discArrived);
    connect(&mounts, &MountWatcher::opticalUnmounted, &drives, &DiscDrives::discRemoved);
    connect(&mounts, &MountWatcher::tableProblem, this,
            [this](const QString& message) { log.write(message); });
    connect(&drives, &DiscDrives::queueChanged, &queueControls, &QueueControls::queueChanged);
    // The TiVo key lives in the secret store (without one, for this program run only).
    run.setTivoKeyAccess(
        {[this] { return secrets.value(Secrets::Key::TivoKey); },
         [this](const QString& key) { secrets.setValue(Secrets::Key::TivoKey, key); },
         [this] { secrets.setValue(Secrets::Key::TivoKey, QString()); },
         [&host](const QString& title, const QString& prompt) {
             return host.askSecret(title, prompt);
         },
         [&host](const QString& address) { host.openWebPage(address); }});
    run.setDiscEject([this](const QString& root) {
        const MountEntry mount = OpticalMountAt(root, ReadMountTable());
        QStringList lines;
        if (mount.device.isEmpty())
            lines << QStringLiteral("No drive holds ") + root + QStringLiteral(" any more");
        else
            discEject.eject(mount.device, &lines);
        for (const QString& line : std::as_const(lines))
            log.write(line);
    });
    // "Scan for DVD's on startup": the history window's start-up (and `kestrova-cli --watch`).
    monitor.setDriveScan([this] { drives.bscanClick(); });
    mounts.start();
}

MainCore::~MainCore() = default;

void MainCore::optionChanged(const QString& name)
{
    // A choice of a radio group clears the others of its group.
    if (Options::definition(name)->kind == OptionKind::Check && options.checked(name))
        CheckRadioOption(options, name);
    // The time saver's speed changes the estimates; the dynamic-range value shares its handler.
    if (name == QLatin1String("enableSpeed") || name == QLatin1String("spSkinSpinEdit9") ||
        name == QLatin1String("spSkinSpinEdit10"))
        sizeEstimate.refresh();
    // One change handler serves the three spin boxes.
    if (name == QLatin1String("monitorvalue") || name == QLatin1String("limit") ||
        name == QLatin1String("chapinterval"))
        monitor.monitorvalueChange();
    // `showcpuClick` is the click handler of four check boxes: the processor gauges' timer
    // follows "Show Processor usage indicators" (the update check's own options are handled
    // by the update check).
    if (name == QLatin1String("showcpu") || name == QLatin1String("checkforupdates") ||
        name == QLatin1String("useproxy") || name == QLatin1String("downgrade"))
        gauges.showcpuClick();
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
