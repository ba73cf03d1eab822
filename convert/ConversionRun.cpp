// "Go": the job list is built and walked; each part of each job runs as an engine process
// while its output and the conversion timer drive the progress display and the watchdog.
#include "convert/ConversionRun.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/PendingInputList.h"
#include "base/ProcessPriority.h"
#include "base/SubtitleFonts.h"
#include "base/Version.h"
#include "base/Views.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "catalogue/MultiDeviceList.h"
#include "convert/AutoCrop.h"
#include "convert/CommandComposition.h"
#include "convert/ConversionProgress.h"
#include "convert/EngineSelection.h"
#include "convert/OutputCheck.h"
#include "convert/OutputNames.h"
#include "convert/PostProcessing.h"
#include "convert/PreparatorySteps.h"
#include "convert/StreamOptions.h"
#include "convert/TivoPreparation.h"
#include "detect/SelectionQueue.h"
#include "detect/SourcePaths.h"
#include "detect/SourceProbe.h"
#include "detect/TitleText.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrova {

namespace {

// A first pass writes statistics only; its output is not the job's.
bool IsFirstPass(const QString& commandLine)
{
    // A plain substring test on the whole command line, so an occurrence anywhere counts as a
    // first pass. For example, "... -x264encopts pass=1 ..." is a first pass, and "... pass=2 ..."
    // is not.
    return commandLine.contains(QLatin1String("pass=1")) ||
           commandLine.contains(QLatin1String("vpass=1"));
}

// The engine reads a disc title ("dvd://1", "dvdnav://1", "bluray://1"), not the file at the
// source path: a disc image read as a file is one stream of every title.
bool ReadsDiscTitle(const QString& engineInput)
{
    static const QRegularExpression title(QStringLiteral("\\b(dvd|dvdnav|bluray)://"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The scheme may stand anywhere in the engine input, not only at its start.
    return engineInput.contains(title);
}

// The check's programs in the engine folder.
CheckTools EngineCheckTools(const QString& engineFolder)
{
    // The names are appended without a separator, so the engine folder must already end in one.
    // For example, "C:/engine/" gives "C:/engine/ffprobe.exe".
    CheckTools tools;
    tools.ffprobe = engineFolder + QStringLiteral("ffprobe.exe");
    tools.ffmpeg = engineFolder + QStringLiteral("ffmpeg.exe");
    return tools;
}

// Milliseconds on a monotonic clock. The clock starts on the first call, because the static is
// initialised once, so that first call returns about 0. Go, Stop and every tick read this same
// clock.
qint64 Now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// The program's side of the composition: log, messages, stop, and the preparatory steps.
class RunHooks : public CompositionHooks {
public:
    // Holds references to the host and to the run's temporary-file list, so both must outlive the
    // hooks. In goClick, all three are locals of the same scope.
    RunHooks(StepServices services, CoreHost& host, QList<TemporaryFile>& temporaryFiles)
        : m_services(services)
        , m_host(host)
        , m_temporaryFiles(temporaryFiles)
    {}

    // The overlay text goes to the output's job subtitle file, the same file the watermark uses.
    void writeOverlay(const QString& outputName) override
    {
        write(outputName, OverlayFileText(outputName));
    }
    // The watermark text combines an option's text with the source length from the queue row. A
    // missing length cell parses as whatever ParseNumber gives for an empty string.
    void writeWatermark(const QString& outputName, const QStringList& queueRow) override
    {
        log(QStringLiteral("Generating watermark for ") + outputName);
        write(outputName, WatermarkFileText(m_services.options.text(QStringLiteral("spSkinEdit4")),
                                            ParseNumber(queueRow.value(Q::Length))));
    }

    bool stopRequested() const override { return m_services.flags.stopRequested; }
    void log(const QString& line) override { m_services.log.write(line); }
    void showMessage(const QString& text) override { m_host.inform(ProductName, text); }
    // The callback is optional. When no callback is set, a free-space request does nothing.
    void showFreeSpace(const QString& folder) override
    {
        if (freeSpace) freeSpace(folder);
    }
    std::function<void(const QString&)> freeSpace;
    // The queue the jobs were made from (for the source's sizes and kind).
    SelectionQueue* queue = nullptr;
    // Runs crop detection for one job row and leaves the crop in the job list. It returns without
    // doing anything in a dry run, or when the output folder already has a problem.
    void detectCrop(JobList& jobs, int row) override
    {
        if (m_services.engine.dryRun) {
            // A dry run starts no engine, so it has no pictures to look at.
            log(QStringLiteral("Crop detection is not run in a dry run"));
            return;
        }
        // A job whose output folder cannot take its file fails when it is composed; no engine
        // runs for it, the crop engines neither.
        if (!OutputFolderProblem(jobs.cell(row, J::OutFolder)).isEmpty()) return;
        // Queue row 0 is never used, as in every grid loop here. A null queue, or a number outside
        // 1 to rowCount-1, gives an empty queue row, so AutoCrop gets no source details.
        const int q = ParseInteger(jobs.cell(row, J::QueueRow));
        const QStringList queueRow =
            queue && q >= 1 && q < queue->rowCount() ? queue->grid.row(q) : QStringList();
        const QString folder = CropFolder(m_services.folders.settingsFolder);
        EngineCropPictures pictures(m_services.engine, m_services.flags, m_services.log,
                                    m_services.options, folder, m_services.folders.engineFolder);
        // The detection runs like an engine of the job: Skip, Wait (for a power user) and Stop
        // are shown, also after each of its engines has ended, and Skip ends it as Stop does.
        const auto showRunButtons = [this] {
            RunButtons buttons = m_services.window.runButtons();
            buttons.go = false;
            buttons.skip = buttons.stop = true;
            buttons.wait = m_services.options.checked(QStringLiteral("PowerUser"));
            m_services.window.setRunButtons(buttons);
        };
        showRunButtons();
        // Each engine's end may hide the run buttons, as engineEnded in this file does. Re-showing
        // them after every crop engine keeps Skip and Stop usable for the whole detection. The
        // receiver is the engine host, so the connection also dies with it.
        const auto shown = QObject::connect(&m_services.engine, &EngineHost::engineEnded,
                                            &m_services.engine, showRunButtons);
        // The cancel test combines Stop and Skip, which is why a Skip ends the whole detection
        // rather than just one crop engine.
        AutoCropEnvironment environment{
            m_services.options,
            pictures,
            folder,
            [this] { return stopRequested() || m_services.flags.skipRequested; },
            [this](const QString& line) { log(line); },
            [this](const QString& text) { m_services.window.setStatusText(text); }};
        AutoCrop(jobs, row, queueRow, environment);
        // The lambda must not keep running after detection, because the job's parts set the
        // buttons themselves in runPart.
        QObject::disconnect(shown);
    }
    // The media access key of this run.
    TivoKeyRequests* tivoKeys = nullptr;
    // The progress bar, in percent of the step.
    std::function<void(int)> progress;
    // Tells the key requests that one more job was made. The pointer may be null, and then nothing
    // happens.
    void requestTivoKey() override
    {
        if (tivoKeys) tivoKeys->jobMade();
    }
    // Decodes the recording into a copy the engines can read. It loops only to ask for a new key
    // after an invalid one. It returns true with the jobs pointed at the copy, or false with
    // tivoError() holding the reason.
    bool decodeTivo(JobList& jobs, int row) override
    {
        // The reason is cleared first, so tivoError() reports only this call's failure.
        m_tivoError.clear();
        const QString input = jobs.cell(row, J::Input);
        // Once the key requests have abandoned this input, the decoder is not tried again, and the
        // job fails at once with the invalid-key message.
        if (tivoKeys && tivoKeys->abandoned(input)) {
            m_tivoError = QString::fromLatin1(kTivoInvalidKeyMessage);
            log(m_tivoError);
            return false;
        }
        for (;;) {
            // A null tivoKeys behaves like an empty key, which ends with the no-key message.
            const QString key = tivoKeys ? tivoKeys->key() : QString();
            if (key.isEmpty()) {
                m_tivoError = QString::fromLatin1(kTivoNoKeyMessage);
                log(m_tivoError);
                return false;
            }
            // The status column shows the decoding step while it runs.
            jobs.setCell(row, J::StatusCopy, QStringLiteral("tivo>mpeg"));
            if (progress) progress(0);
            // The decoder runs like an engine: Skip, Wait (for a power user) and Stop are shown.
            if (!m_services.engine.dryRun) {
                RunButtons buttons = m_services.window.runButtons();
                buttons.go = false;
                buttons.skip = true;
                buttons.wait = m_services.options.checked(QStringLiteral("PowerUser"));
                buttons.stop = true;
                m_services.window.setRunButtons(buttons);
            }
            TivoPreparation request{
                m_services.folders.engineFolder,
                input,
                jobs.cell(row, J::OutFolder),
                jobs.cell(row, J::Device),
                key,
                m_services.engine.dryRun,
                [this] { return stopRequested() || m_services.flags.skipRequested; },
                [this](const QString& line) { log(line); },
                [this](const QString& text) { m_services.window.setStatusText(text); },
                [this](const QString& command) { m_services.window.setLastCommandLine(command); },
                [this](int percent) {
                    if (progress) progress(percent);
                }};
            // PrepareTivoCopy reports ok, or an error together with a flag for an invalid key.
            const TivoCopy copy = PrepareTivoCopy(request);
            // A dry run only reports the command it would have run.
            if (m_services.engine.dryRun) m_services.engine.reportDryRun(copy.command);
            if (!copy.ok) {
                if (copy.invalidKey) {
                    log(QString::fromLatin1(kTivoInvalidKeyMessage));
                    // An invalid key goes back to the top of the loop for another key, but only if
                    // retry() allows it and Stop was not pressed. Otherwise the copy's own error
                    // becomes the reason.
                    if (tivoKeys->retry(input) && !stopRequested()) continue;
                }
                m_tivoError = copy.error;
                return false;
            }
            // In a dry run there is no copy to probe, so the picture details stay as they were
            // scanned.
            if (!m_services.engine.dryRun) {
                SourceProbe probe;
                probe.start(m_services.folders.engineFolder + QStringLiteral("ffprobe.exe"),
                            copy.path, QString());
                // The probe is started and then collected with 60 passed as its limit. The facts
                // it gathers fill the picture cells of the recording's jobs in the queue grid.
                const SourceFacts facts = probe.collect(60);
                if (queue) FillPictureFromCopy(jobs, queue->grid, input, facts);
            }
            // Runs in dry runs too, so the composed commands name the copy rather than the
            // recording.
            PointJobsAtCopy(jobs, input, copy.path);
            // The copy is the in-between file of the recording's jobs ("deltemp" removes it
            // after the last of them).
            if (!m_services.engine.dryRun) m_temporaryFiles << TemporaryFile{copy.path, true};
            if (progress) progress(100);
            // An empty log line separates the decoding from what follows.
            log(QString());
            return true;
        }
    }
    QString tivoError() const override { return m_tivoError; }
    // Returns the in-between input whether or not a step replaced it. Any temporary file the step
    // made is kept for release at the job's end.
    QString inbetweenInput(const PreparationRequest& request) override
    {
        const PreparatoryResult result = RunInbetweenFile(m_services, job(request));
        keep(result);
        return result.input;
    }
    // An empty return tells the composer that no preparatory step replaced the input, so the job's
    // own input stands.
    QString preparedInput(const PreparationRequest& request) override
    {
        const PreparatoryResult result = RunPreparatorySteps(m_services, job(request));
        keep(result);
        return result.replaced ? result.input : QString();
    }

private:
    // The subtitle file the encoder options name for the output (JobSubtitleFile).
    void write(const QString& outputName, const QString& text)
    {
        // The path is derived from the settings folder and the output name. A failed write is only
        // logged, and the job goes on without the file.
        const QString path = JobSubtitleFile(m_services.folders.settingsFolder, outputName);
        QString error;
        if (!WriteSubtitleFile(path, text, &error))
            log(QStringLiteral("Could not write the subtitle file ") + path + QStringLiteral(": ") +
                error);
    }
    // Copies the request's cells into a preparatory job. The options are read anew on each call,
    // so a change between jobs is seen. The last two fields are left default-initialised.
    PreparatoryJob job(const PreparationRequest& r) const
    {
        return PreparatoryJob{
            r.jobs.grid,  r.row,      r.queueRow,     r.partArgument,
            r.partSuffix, r.cropText, r.deviceVolume, ReadPreparatoryOptions(m_services.options),
            {},           {}};
    }
    // Only results with a temporary path are recorded. Each recorded file is released with its job
    // in ReleaseTemporaryFiles.
    void keep(const PreparatoryResult& result)
    {
        if (!result.temporary.path.isEmpty()) m_temporaryFiles << result.temporary;
    }

    // Copied once at construction and used by every hook.
    StepServices m_services;
    // Set by decodeTivo and read by the composer through tivoError().
    QString m_tivoError;
    CoreHost& m_host;
    // The run's list is owned by goClick, and entries added here are released job by job.
    QList<TemporaryFile>& m_temporaryFiles;
};

} // namespace

// Row 0 is skipped. A row with an empty Number cell is not a title. The first title marked "Yes"
// returns an empty string, meaning there is something to convert. For example, titles marked
// "Done" and "No" give the "every title is done" message, and no titles at all gives the
// empty-queue message.
QString NothingToConvert(const SelectionQueue& queue)
{
    bool anyTitle = false;
    for (int row = 1; row < queue.rowCount(); ++row) {
        if (queue.cell(row, Q::Number).isEmpty()) continue;
        anyTitle = true;
        if (queue.cell(row, Q::Convert) == QLatin1String("Yes")) return {};
    }
    return anyTitle ? QStringLiteral("Nothing to convert: every title is done or not enabled.")
                    : QStringLiteral("The queue is empty: add videos first.");
}

// An empty result means at least one device is chosen.
QString NoDeviceChosen(const MultiDeviceList& dq)
{
    return dq.chosenCount() > 0
               ? QString()
               : QStringLiteral("No device chosen: pick a brand and a model on the device "
                                "panel first.");
}

// Builds the run's closing line. For example, made=3, failed=1 and one folder "C:/out" give
// "Conversions completed: 3 file(s) made in C:\out, 1 failed" on Windows. Two folders give " in 2
// folders". When made is 0, no place is named, even if folders are given.
QString RunCountsText(int made, int failed, const QStringList& folders)
{
    QString where;
    if (made > 0 && folders.size() == 1)
        where = QStringLiteral(" in ") + QDir::toNativeSeparators(folders.first());
    else if (made > 0 && folders.size() > 1)
        where = QStringLiteral(" in %1 folders").arg(folders.size());
    // One replacement for all three: a folder's name may hold "%3" itself.
    return QStringLiteral("Conversions completed: %1 file(s) made%2, %3 failed")
        .arg(QString::number(made), where, QString::number(failed));
}

// Keeps the folders in first-seen order with no duplicates. Paths are cleaned first, so
// "C:/out/a.mp4" and "C:/out/./b.mp4" count as one folder.
QStringList OutputFolders(const QStringList& files)
{
    QStringList folders;
    for (const QString& file : files) {
        const QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
        if (!folders.contains(folder)) folders << folder;
    }
    return folders;
}

// True only within the grace period after Go. If the clock reads earlier than the Go press, the
// press is not held back. For example, with a grace of G ms, a press G-1 ms after Go is ignored
// and one at G ms is not.
bool StopPressTooSoon(qint64 goPressedAt, qint64 now)
{
    return now >= goPressedAt && now - goPressedAt < StopGraceMilliseconds;
}

// Built anew on each call, so the progress parser and the watchdog see the runner's current
// command line and the current failsafe and power options.
RunContext ConversionRun::runContext() const
{
    return RunContext{m_engine.runner.commandLine(), flags.conversionActive,
                      options.integer(QStringLiteral("failsafe")),
                      options.checked(QStringLiteral("powermgt"))};
}

// The post-processing and picture helpers get the same six services. m_clock is Now, so Go and
// Stop presses are timed on the same clock as the ticks.
ConversionRun::ConversionRun(const Services& services, QObject* parent)
    : QObject(parent)
    , flags(services.flags)
    , m_log(services.log)
    , options(services.options)
    , folders(services.folders)
    , subtitleFonts(services.subtitleFonts)
    , views(services.views)
    , m_window(services.window)
    , m_engine(services.engine)
    , m_host(services.host)
    , queue(services.queue)
    , dq(services.dq)
    , deviceChosen(services.deviceChosen)
    , codecgrid(services.codecgrid)
    , pendingInput(services.pendingInput)
    , pickyDiscScan(services.pickyDiscScan)
    , m_post({services.flags, services.log, services.options, services.folders, services.window,
              services.engine})
    , m_pictures({services.flags, services.log, services.options, services.folders, services.window,
                  services.engine})
    , m_clock(Now)
{
    // The watchdog ticks every 1100 ms. It is connected here but started only when a conversion
    // step begins.
    convertTimer.setInterval(1100);
    connect(&convertTimer, &QTimer::timeout, this, &ConversionRun::convertTimerTick);
}

void ConversionRun::writeLog(const QString& message)
{
    m_log.write(message);
}

// Bundles the references the preparatory steps and hooks use, including the conversion timer. A
// fresh bundle is made on each call.
StepServices ConversionRun::stepServices()
{
    return StepServices{flags, m_log, options, folders, m_window, m_engine, convertTimer};
}

// --- The engine's reports ----------------------------------------------------------------

void ConversionRun::engineOutput(const QString& line, bool startsOnNewLine)
{
    // Lines that arrive while no conversion is active are ignored. Each line is stored before it
    // is parsed, so the fault search at the job's end sees every line, including the one that set
    // off an effect.
    if (!flags.conversionActive) return;
    m_engineMessages.add(line, startsOnNewLine);
    const LineEffects effects = m_progress.lineRead(line, runContext());
    // A protected disc ends every engine at once, rather than letting the part run on.
    if (effects.protectedDisc) m_engine.killAllEngines();
    if (effects.statusLine) m_window.setStatusText(*effects.statusLine);
}

void ConversionRun::engineEnded()
{
    // The progress is told whether the watchdog was still running, so isActive() has to be read
    // before stop().
    m_progress.engineEnded(convertTimer.isActive());
    convertTimer.stop();
    RunButtons buttons = m_window.runButtons();
    buttons.skip = buttons.wait = buttons.stop = false;
    m_window.setRunButtons(buttons);
    // Lets the computer sleep again once the engine has ended.
    releasePowerGuard();
}

void ConversionRun::conversionStepStarted()
{
    // Each step's engine is a new process, so the priority option is applied again every time one
    // starts.
    priorityChange();
    // Post-processing tools print little or nothing: the watchdog is for the encoder.
    if (!m_postStep) convertTimer.start();
}

void ConversionRun::convertTimerTick()
{
    // The progress decides what each tick does. This method only carries out the actions it
    // returns.
    const TickActions actions = m_progress.tick(Now(), runContext());
    // The keep-awake callback is optional. Without it, ticks never hold the computer awake.
    if (actions.keepAwake && m_keepAwake) m_keepAwake(true);
    for (const QString& line : actions.logLines)
        writeLog(line);
    if (actions.killAllEngines) {
        // The watchdog ends an engine that has printed nothing for too long.
        m_engineMessages.add(QStringLiteral("The engine printed nothing for %1 seconds and was "
                                            "ended")
                                 .arg(std::lround(m_progress.idleTicks() *
                                                  ConversionProgress::TickMilliseconds / 1000.0)),
                             true);
        m_engine.killAllEngines();
    }
    // An interrupt asks the runner's engine to stop, which is gentler than killAllEngines.
    if (actions.interruptEngine) m_engine.runner.interrupt();
    if (actions.showRunButtons) {
        RunButtons buttons = m_window.runButtons();
        buttons.go = false;
        buttons.skip = buttons.stop = true;
        buttons.wait = options.checked(QStringLiteral("PowerUser"));
        m_window.setRunButtons(buttons);
    }
    if (actions.statusLine) m_window.setStatusText(*actions.statusLine);
    // The bar is updated on every tick, whether or not anything else changed.
    emit progressChanged(m_progress.value(), m_progress.maximum());
    if (!actions.caption.isEmpty()) m_window.setCaption(actions.caption);
}

// Returns false when the run is refused. Otherwise it returns endRun's answer, which is true only
// if nothing failed and Stop was not pressed.
bool ConversionRun::goClick()
{
    // Guards against a second Go, because the wait loop below runs a nested event loop in which Go
    // could be clicked again.
    if (flags.conversionActive || flags.runInProgress) return false;
    // The queue is checked before the device list, so only the first problem found is reported.
    QString nothing = NothingToConvert(queue);
    if (nothing.isEmpty()) nothing = NoDeviceChosen(dq);
    if (!nothing.isEmpty()) {
        writeLog(nothing);
        m_window.setStatusText(nothing);
        emit goRefused(nothing);
        return false;
    }
    // The default device fills the first target only so that the device page shows
    // something: nothing is converted for it until the user has chosen.
    if (!deviceChosen) {
        const QString message = QStringLiteral("Choose the device to convert for first.");
        writeLog(message);
        m_window.setStatusText(message);
        views.show(View::Device);
        emit deviceNeeded(message);
        return false;
    }
    // Recorded so that a Stop pressed right after Go can be ignored by stopPress.
    m_goPressedAt = m_clock();
    m_failedCount = 0;
    m_discJobTrouble = false;
    m_runSummary.clear();
    flags.waitRequested = false;
    m_window.setWaitCaption(QStringLiteral("Wait"));
    writeLog(QStringLiteral("Conversion process started"));
    flags.stopRequested = false;
    flags.runInProgress = true;
    emit runStateChanged(true);
    // A program set to run before the run is opened, but never in a dry run.
    const QString programBefore = options.text(QStringLiteral("spSkinLabel2"));
    if (!programBefore.isEmpty() && !m_engine.dryRun) m_host.openPath(programBefore);
    m_producedFiles.clear(); // the result list `playlist2`
    // Set before the jobs are built and run, because engineOutput ignores every line while this
    // flag is off.
    flags.conversionActive = true;

    // Lives for the whole run. The hooks add to it, and each job releases its own entries at its
    // end.
    QList<TemporaryFile> temporaryFiles;
    RunHooks hooks(stepServices(), m_host, temporaryFiles);
    hooks.freeSpace = [this](const QString& folder) { emit jobFolderFreeSpaceDue(folder); };
    hooks.queue = &queue;
    // Local to this run, so keys given in one run are not kept for the next.
    TivoKeyRequests tivoKeys(m_tivoKeyAccess);
    hooks.tivoKeys = &tivoKeys;
    hooks.progress = [this](int percent) { emit progressChanged(percent, 100); };
    CompositionSettings settings;
    settings.engineFolder = folders.engineFolder;
    settings.settingsFolder = folders.settingsFolder;
    settings.subtitleFontPath = subtitleFonts.pathOf(subtitleFonts.selectedFile());
    settings.pickyDiscScan = pickyDiscScan;
    settings.takeCustomSettings(CustomEngineSettings::fromOptions(options));
    // A dry run writes nothing, so it claims no output names.
    settings.outputClaims = m_engine.dryRun ? nullptr : &m_outputClaims;
    CompositionContext context{convertgrid, queue, dq, codecgrid, options, settings, hooks};
    // Fills convertgrid with the run's jobs. The loop below then walks it from row 1.
    BuildJobList(context);
    emit jobsChanged();
    views.show(View::Status);

    bool anyFailed = false;
    // Sources the scan found no picture in make no job; they are reported, not passed over.
    if (dq.deviceCount() > 0 && !m_engine.dryRun) {
        for (const int q : QueueRowsWithoutJobs(queue, convertgrid)) {
            queue.setCell(q, Q::Convert, QStringLiteral("No"));
            const QString path = queue.cell(q, Q::SourcePath);
            const QString failure = path + QStringLiteral(": ") + QLatin1String(kNoVideoMessage);
            writeLog(failure);
            m_window.setStatusText(failure);
            emit sourceFailed(path, QLatin1String(kNoVideoMessage));
            anyFailed = true;
            ++m_failedCount;
        }
    }
    bool skippedAny = false;
    JobComposer composer(context);
    // Rows with an empty Number cell are not jobs. Skip is cleared for each job, so it only ever
    // affects the job it was pressed in.
    for (int row = 1; row < convertgrid.rowCount(); ++row) {
        if (convertgrid.cell(row, J::Number).isEmpty()) continue;
        flags.skipRequested = false;
        // Progress and engine messages start afresh for each job, so a failure's cause is always
        // the job's own.
        m_progress.startJob(Now());
        m_engineMessages.clear();
        // The source probe starts before composition and is collected in runPart, so it can run
        // while the job is being prepared.
        readJobSource(row);
        const JobPlan plan = composer.begin(row);
        emit jobsChanged();
        // A skipped job releases its claims. It counts as a failure only when it carries an error
        // and this is not a dry run. A skip without an error passes silently.
        if (plan.outcome == JobPlan::Outcome::Skipped) {
            m_outputClaims.releaseAll();
            if (!plan.error.isEmpty() && !m_engine.dryRun) {
                failUnreadableJob(row, plan.error);
                anyFailed = true;
                ++m_failedCount;
            }
            continue;
        }
        // The job may already have failed while being composed. Its error is stored so it can
        // become the job's message.
        bool failed = plan.outcome == JobPlan::Outcome::Failed;
        if (failed) {
            writeLog(plan.error);
            m_engineMessages.add(plan.error, true);
        }
        // A finished plan already has its file, which is put in place without running any engine.
        if (plan.outcome == JobPlan::Outcome::Finished && !m_engine.dryRun)
            failed = !placeReadyFile(plan.readyFile, plan.outputPath);
        if (plan.outcome == JobPlan::Outcome::Run) {
            emit jobStarted(row);
            // Runs each part in order. Wait holds the run before the next part starts, never
            // during one.
            for (int part = 0; part < composer.partCount(); ++part) {
                // Polls once a second through a nested event loop, so the window stays responsive.
                // Stop ends the wait at once.
                while (flags.waitRequested && !flags.stopRequested) {
                    QEventLoop wait;
                    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
                    wait.exec();
                }
                // Stop or Skip during the job's crop detection: no part runs.
                if (flags.stopRequested || flags.skipRequested) break;
                // The part length is rounded half to even, so 12.5 s counts as 12 and 13.5 s as
                // 14.
                m_progress.startPart(
                    int(RoundHalfEven(ParseNumber(convertgrid.cell(row, J::Seconds)))),
                    RemainingTotal(convertgrid.grid, row),
                    StatusPrefix(row, convertgrid.jobCount()), Now());
                const PartCommand command = composer.composePart(part);
                // A part that cannot be composed fails the job, and none of the later parts run.
                if (!command.ok()) {
                    writeLog(command.error);
                    m_engineMessages.add(command.error, true);
                    failed = true;
                    break;
                }
                // A dry run only reports each part's command and goes on to the next part.
                if (m_engine.dryRun) {
                    m_engine.reportDryRun(command.commandLine);
                    continue;
                }
                runPart(row, command, part + 1, composer.partCount());
                // Once any part has failed, the job stays failed.
                failed = failed || m_progress.failed();
                if (flags.skipRequested || flags.stopRequested) break;
            }
        }
        // A dry run has no job end. Its temporary files are released without being deleted, as the
        // final false asks.
        if (m_engine.dryRun) {
            anyFailed = anyFailed || failed;
            ReleaseTemporaryFiles(m_log, convertgrid.grid, row, temporaryFiles, false);
            continue;
        }
        endJob(row, failed, temporaryFiles);
        // The status cell set by endJob also counts: a status starting with "FAILED" fails the job
        // even when no part failed.
        const bool jobFailed =
            failed || convertgrid.cell(row, J::Status).startsWith(QLatin1String("FAILED"));
        anyFailed = anyFailed || jobFailed;
        // A job ended by Stop is not counted among the failed ones.
        if (jobFailed && !flags.stopRequested) ++m_failedCount;
        skippedAny = skippedAny || flags.skipRequested;
        emit jobsChanged();
    }
    return endRun(anyFailed, skippedAny);
}

// Ends the run. RunEndSteps chooses which steps happen and in what order, and this method carries
// them out in that order.
bool ConversionRun::endRun(bool anyFailed, bool skippedAny)
{
    // Every output claim is dropped, whether the run ended well or not.
    m_outputClaims.releaseAll();
    const bool stopped = flags.stopRequested;
    RunEndInput input;
    input.stopped = stopped;
    input.skipped = skippedAny;
    // The programs and the output folder are opened only outside a dry run.
    input.programAfterSet =
        !options.text(QStringLiteral("spSkinLabel3")).isEmpty() && !m_engine.dryRun;
    input.openOutputFolder =
        options.checked(QStringLiteral("spSkinCheckRadioBox4")) && !m_engine.dryRun;
    input.pendingInputEmpty = pendingInput.isEmpty();
    // Quitting and powering off need the end-of-queue setting and a real run. Both options are
    // plain flags, and their effects are signalled only after the summary.
    const bool whenDone = m_endOfQueueActions && !m_engine.dryRun;
    input.quitWhenDone = options.checked(QStringLiteral("selfexit")) && whenDone;
    input.powerOffWhenDone = (options.checked(QStringLiteral("shutdown1")) ||
                              options.checked(QStringLiteral("shutdown2"))) &&
                             whenDone;
    input.convertAutomatically = options.checked(QStringLiteral("checkbox2"));
    bool quit = false;
    bool powerOff = false;
    for (const RunEndStep step : RunEndSteps(input)) {
        switch (step) {
        case RunEndStep::ShowIdleButtons: {
            RunButtons buttons = m_window.runButtons();
            buttons.go = true;
            buttons.skip = buttons.stop = buttons.wait = false;
            m_window.setRunButtons(buttons);
            break;
        }
        case RunEndStep::ClearConversionActive:
            flags.conversionActive = false;
            break;
        // Nothing is done here. The queue accepts input again once runStateChanged(false) has been
        // emitted.
        case RunEndStep::EnableQueueGrid: // the queue takes input again once the run is over
            break;
        case RunEndStep::EnableControls:
            emit runStateChanged(false);
            break;
        case RunEndStep::RestoreCaption:
            m_window.resetCaption();
            break;
        case RunEndStep::ShowQueuePanel:
            views.show(View::Queue);
            break;
        case RunEndStep::ClearRunInProgress:
            flags.runInProgress = false;
            break;
        case RunEndStep::ScanSchedulerTick:
            emit scanDue();
            break;
        case RunEndStep::RunProgramAfter:
            m_host.openPath(options.text(QStringLiteral("spSkinLabel3")));
            break;
        case RunEndStep::OpenOutputFolder:
            m_host.openPath(folders.outputFolder);
            break;
        // Cleared once more here because RunEndSteps may choose this step without
        // ClearConversionActive.
        case RunEndStep::ClearRunFlags:
            flags.conversionActive = false;
            flags.stopRequested = false;
            break;
        case RunEndStep::QuitProgram:
            quit = true;
            break;
        case RunEndStep::PowerOff:
            powerOff = true;
            break;
        case RunEndStep::StartScanTimer:
            emit scanTimerDue();
            break;
        }
    }
    // The run's end says how many files it made, where, and how many failed. A run that made
    // nothing says so in a message too, unless the user skipped what there was.
    if (!stopped && !m_engine.dryRun) {
        const int made = int(m_producedFiles.size());
        // The summary counts the files that each job end added to m_producedFiles, together with
        // the failures counted during the run.
        m_runSummary = RunCountsText(made, m_failedCount, OutputFolders(m_producedFiles));
        m_window.setStatusText(m_runSummary);
        writeLog(m_runSummary);
        if (made == 0 && (m_failedCount > 0 || !skippedAny))
            emit nothingMade(QStringLiteral("No file was made: %1 failed.\r"
                                            "Help > View LOG says why.")
                                 .arg(m_failedCount));
        // The bar stays full over a run that made everything it was asked for.
        if (made > 0 && !anyFailed) {
            // At least 1, so a maximum of 0 still shows a full bar: (1, 1).
            const int full = std::max(m_progress.maximum(), 1);
            emit progressChanged(full, full);
        }
    }
    emit queueChanged();
    // True only when no job failed and Stop was not pressed, the same value the method returns.
    emit runFinished(!anyFailed && !stopped);
    // Closing first; powering off follows at once, before the program has ended.
    if (quit) emit quitDue();
    if (powerOff) emit powerOffDue();
    return !anyFailed && !stopped;
}

// Runs one part's engine. It decides whether the part failed and, if not, checks the file the part
// wrote. It then carries out the steps PartSteps chooses: thumbnails, compatibility fixes, free
// space, state saving and ejecting the disc.
void ConversionRun::runPart(int row, const PartCommand& command, int partNumber, int partCount)
{
    // Part numbers count from 1, so the last part is the one numbered partCount.
    const bool lastPart = partNumber == partCount;
    convertgrid.setCell(row, J::Status, QStringLiteral("Converting"));
    convertgrid.setCell(row, J::StatusCopy, QStringLiteral("Converting"));
    if (!command.label.isEmpty()) {
        convertgrid.setCell(row, J::EndTime, command.label);
        convertgrid.setCell(row, J::Finished, command.label);
    }
    RunButtons buttons = m_window.runButtons();
    buttons.go = false;
    buttons.skip = buttons.stop = true;
    buttons.wait = options.checked(QStringLiteral("PowerUser"));
    m_window.setRunButtons(buttons);
    emit jobsChanged();
    emit progressChanged(0, m_progress.maximum());
    m_engineMessages.clear();
    // A claimed output is written under its temporary name and renamed once it passed its
    // check, so that nothing under the final name is ever unfinished.
    QString written = command.outputPath;
    QString line = command.commandLine;
    // Only the last quoted occurrence of the output path is swapped for the temporary one. For
    // example, with a claimed ".../a.mp4", that occurrence becomes the quoted temporary path. If
    // the path does not appear quoted, the engine writes under the final name.
    if (m_outputClaims.holds(command.outputPath)) {
        const QString quoted = QuoteArgument(command.outputPath);
        const qsizetype at = line.lastIndexOf(quoted);
        if (at >= 0) {
            written = TemporaryOutputPath(command.outputPath);
            line.replace(at, quoted.size(), QuoteArgument(written));
        }
    }
    // Taken from the composed command, not from the edited line, since only the output path
    // differs between them.
    const bool firstPass = IsFirstPass(command.commandLine);
    // A snapshot of the file as it was before the part, so that discardUnfinishedOutput can tell
    // whether the engine touched it.
    m_partOutput = PartOutput::Before(written);
    // A disc taken out while its part runs fails the part: the engines often end it as if
    // the title were over, leaving a cut file.
    const QString source = convertgrid.cell(row, Q::SourcePath);
    const bool fromDrive = IsOpticalDriveRoot(source);
    // Cleared for each part, so only a removal during this part counts.
    flags.discRemoved = false;
    // The probe started in readJobSource is collected by the job's first part. It is then reset,
    // so later parts reuse the same facts.
    if (m_jobSource.probe) {
        m_jobSource.facts = OutputChecker(EngineCheckTools(folders.engineFolder))
                                .sourceFacts(m_jobSource.probe->collect(60), source);
        m_jobSource.probe.reset();
    }
    // Once runEngine returns, the progress is told the part ended, using the command line the
    // runner actually holds.
    bool started = m_engine.runEngine(line, QStringLiteral("Conversion started"), true);
    m_progress.finishPart(m_engine.runner.commandLine());
    // When the progress asks for a restart, which needs the "fast" option and no Stop, the part
    // runs once more with the Safe-access command and a fresh part start.
    if (m_progress.restartDue(flags.stopRequested, options.checked(QStringLiteral("fast")))) {
        const QString message =
            QStringLiteral("Fast-access time-out, restarted conversion using Safe-access");
        m_window.setStatusText(message);
        writeLog(message);
        m_progress.restartPart(Now());
        m_engine.runner.setCommandLine(SafeAccessCommand(m_engine.runner.commandLine(),
                                                         options.checked(QStringLiteral("deint"))));
        started = m_engine.runEngine(m_engine.runner.commandLine(),
                                     QStringLiteral("Conversion started"), true);
        m_progress.finishPart(m_engine.runner.commandLine());
    }
    // Skip or Stop leaves a partial file that is never checked.
    const bool interrupted = flags.skipRequested || flags.stopRequested;
    // An engine that could not start, or that ended with an error of its own (a full disk,
    // an unreadable source), made no usable output, whatever progress it printed before.
    if (!started) {
        // Names the program between the first pair of double quotes. For example,
        // "\"C:/e/engine.exe\" -o x" gives C:/e/engine.exe.
        m_engineMessages.add(QStringLiteral("The engine could not be started: ") +
                                 m_engine.runner.commandLine().section(QLatin1Char('"'), 1, 1),
                             true);
        m_progress.setFailed(true);
    } else if (fromDrive && flags.discRemoved && !IsOpticalDriveRoot(source)) {
        m_engineMessages.add(QStringLiteral("The disc was taken out of the drive ") + source, true);
        m_progress.setFailed(true);
    } else if (m_engine.lastExitCode() != 0 && !interrupted && !m_progress.failed()) {
        writeLog(QStringLiteral("The engine ended with exit code ") +
                 QString::number(m_engine.lastExitCode()));
        m_progress.setFailed(true);
    }
    // Anything written by a failed or interrupted part is removed. The check runs only on a part
    // that ended well.
    if (m_progress.failed() || interrupted) {
        discardUnfinishedOutput();
    } else if (const QString wrong = verifyPartOutput(row, command, written); !wrong.isEmpty()) {
        // The engine said nothing wrong, but the file is not what the job asked for: that is
        // the job's message.
        m_engineMessages.clear();
        // The check's reason replaces the engine's lines, so it becomes the job's message.
        m_engineMessages.add(wrong, true);
        m_progress.setFailed(true);
    } else if (written != command.outputPath) {
        // A first pass writes statistics; the file it wrote is not the job's output. A checked
        // output gets its final name when the job ends well.
        if (firstPass)
            QFile::remove(written);
        else
            m_checkedOutputs << command.outputPath;
    }

    PartStepInput input;
    // PartSteps reads the run's options and the part's outcome from this input, and returns the
    // steps to run in order.
    input.saveStateOnClose = options.checked(QStringLiteral("spSkinCheckRadioBox12x"));
    input.deviceName = convertgrid.cell(row, J::Device);
    input.extension = convertgrid.cell(row, J::Ext);
    input.thumbnails = options.checked(QStringLiteral("crthumb"));
    input.galleryImage = options.checked(QStringLiteral("Sarnellx"));
    input.lastPart = lastPart;
    input.stopped = flags.stopRequested;
    input.skipped = flags.skipRequested;
    input.failed = m_progress.failed();
    // Sticky for the rest of the run, and reset only by Go. One troubled part keeps any later disc
    // in its drive.
    if (input.stopped || input.skipped || input.failed) m_discJobTrouble = true;
    input.ejectWhenDone = options.checked(QStringLiteral("checkbox11"));
    input.sourceIsDriveRoot = fromDrive && !source.isEmpty();
    // This is the last job for the source unless a later job row names the same source path.
    input.lastJobForSource = true;
    for (int later = row + 1; later < convertgrid.rowCount(); ++later)
        if (!convertgrid.cell(later, J::Number).isEmpty() &&
            convertgrid.cell(later, Q::SourcePath) == source)
            input.lastJobForSource = false;
    // An earlier job of the run that failed or was skipped keeps the disc in too.
    input.failed = input.failed || m_discJobTrouble || m_failedCount > 0;
    for (const PartStep step : PartSteps(input)) {
        switch (step) {
        case PartStep::ShowFreeSpace:
            emit freeSpaceDue();
            break;
        case PartStep::SaveQueueState:
            emit stateSaveDue();
            break;
        case PartStep::SansaFix:
        case PartStep::Mp4Remux:
        case PartStep::AmvRename:
            // A fix that fails replaces the part's messages with one saying the output could not
            // be finished.
            if (!finishPartFile(row, command, written, partNumber, partCount, step)) {
                m_engineMessages.clear();
                m_engineMessages.add(QStringLiteral("The output of ") + command.outputPath +
                                         QStringLiteral(" could not be finished"),
                                     true);
                m_progress.setFailed(true);
            }
            break;
        case PartStep::MakeThumbnail:
        case PartStep::MakeGalleryImage:
            // A thumbnail or gallery image that fails is not treated as a part failure.
            makePartPicture(row, command, written, step);
            break;
        case PartStep::EjectDisc:
            // Ejecting needs the callback. Without one, the disc stays in the drive.
            if (m_ejectDisc) m_ejectDisc(source);
            break;
        case PartStep::ForgetDiscSource:
            // The disc is ejected once.
            for (int other = 1; other < convertgrid.rowCount(); ++other)
                if (convertgrid.cell(other, Q::SourcePath) == source)
                    convertgrid.setCell(other, Q::SourcePath, {});
            break;
        }
    }
}

// Makes a thumbnail or gallery image from the file the part wrote. m_postStep is set while it
// runs, so a tool started here does not start the watchdog.
void ConversionRun::makePartPicture(int row, const PartCommand& command, const QString& written,
                                    PartStep step)
{
    // Only a part that made its output gets pictures; a first pass made statistics.
    if (m_progress.failed() || flags.skipRequested || flags.stopRequested ||
        IsFirstPass(command.commandLine) || !QFileInfo(written).isFile())
        return;
    m_postStep = true;
    const int queueRow = convertgrid.cell(row, J::QueueRow).toInt();
    // A queue row outside 1 to rowCount-1 gives Q::ColumnCount empty cells, so the source's kind
    // reads as empty.
    const QStringList source = queueRow > 0 && queueRow < queue.rowCount()
                                   ? queue.grid.row(queueRow)
                                   : QStringList(Q::ColumnCount);
    if (step == PartStep::MakeThumbnail) {
        ThumbnailPart part;
        part.jobRow = convertgrid.grid.row(row);
        part.sourceKind = source.value(Q::Kind);
        part.entry = command.entry;
        // The command's position counts from 1, while the thumbnail index counts from 0.
        part.index = command.position - 1;
        part.createdFile = written;
        part.outputPath = command.outputPath;
        // Without the "crthumb" option the thumbnail is made the quick way.
        part.quick = !options.checked(QStringLiteral("crthumb"));
        const QString picture = m_pictures.makeThumbnail(part);
        if (!picture.isEmpty()) writeLog(QStringLiteral("Thumbnail: ") + picture);
    } else {
        const QString picture = m_pictures.makeGalleryImage(convertgrid.grid.row(row), source);
        if (!picture.isEmpty()) writeLog(QStringLiteral("Sarnell image: ") + picture);
    }
    m_postStep = false;
}

// Finishes the part's file after it is encoded. It returns true when there is nothing to finish,
// which happens after a failure, Skip, Stop or a first pass, so none of these is reported as a
// failure here.
bool ConversionRun::finishPartFile(int row, const PartCommand& command, const QString& written,
                                   int partNumber, int partCount, PartStep step)
{
    if (m_progress.failed() || flags.skipRequested || flags.stopRequested ||
        IsFirstPass(command.commandLine))
        return true;
    const QString folder = convertgrid.cell(row, J::OutFolder);
    // While this is set, conversionStepStarted does not start the watchdog for the post-processing
    // tools.
    m_postStep = true;
    bool ok = true;
    switch (step) {
    case PartStep::SansaFix:
        // A fix that fails keeps the encoded file, which plays elsewhere.
        m_post.sansaFix(written);
        break;
    case PartStep::Mp4Remux: {
        // The remux reads what the encoder wrote (name + ".mp4x") and writes the ".mp4" under
        // a name that the collision rule chose.
        const bool renaming = CollisionRenaming(options);
        const QString source = convertgrid.cell(row, Q::SourcePath);
        const QString name =
            UniqueOutputName(folder, SafeNamePart(CleanTitle(convertgrid.cell(row, J::OutName))),
                             QStringLiteral("mp4"), renaming, source);
        QString target = name;
        if (!name.isEmpty() && partCount > 1)
            target = UniqueOutputName(folder, name + QString::asprintf("%2.2d", partNumber),
                                      QStringLiteral("mp4"), renaming, source);
        const QString finalPath =
            target.isEmpty() ? QString() : OutputPath(folder, target, QStringLiteral("mp4"));
        // When no free name is found, the fix fails and the encoded file stays where it is.
        if (finalPath.isEmpty()) {
            writeLog(QStringLiteral("No free output file name for ") + folder +
                     convertgrid.cell(row, J::OutName) + QStringLiteral(".mp4"));
            ok = false;
            break;
        }
        // The job keeps the base name, without the part digits, and its shown file name uses
        // ".mp4".
        convertgrid.setCell(row, J::OutName, name);
        convertgrid.setCell(row, J::FileName, ShownFileName(name, QStringLiteral("mp4")));
        convertgrid.setCell(row, J::StatusCopy, QStringLiteral("Compatibility Fix"));
        emit jobsChanged();
        ok = m_post.mp4Remux(written, finalPath);
        if (!ok) {
            writeLog(QStringLiteral("The compatibility fix made no file: ") + finalPath);
            break;
        }
        convertgrid.setCell(row, J::StatusCopy, QStringLiteral("Done"));
        // The encoder's file was this run's: it goes now that the ".mp4" holds its streams.
        if (m_outputClaims.holds(command.outputPath)) {
            m_checkedOutputs.removeAll(command.outputPath);
            m_outputClaims.release(command.outputPath);
        } else {
            QFile::remove(written);
        }
        // Cleared so that a later discard does not touch the file this part wrote.
        m_partOutput = {};
        break;
    }
    case PartStep::AmvRename: {
        // FinishAmvPart names the AMV part. A failure is logged and fails the part.
        const AmvPartResult amv =
            FinishAmvPart(folder, convertgrid.cell(row, J::OutName), partNumber, partCount,
                          convertgrid.cell(row, Q::SourcePath), options);
        if (!amv.ok()) {
            writeLog(amv.error);
            ok = false;
            break;
        }
        convertgrid.setCell(row, J::OutName, amv.name);
        convertgrid.setCell(row, J::FileName, amv.shownName);
        m_partOutput = {};
        break;
    }
    default:
        break;
    }
    m_postStep = false;
    return ok;
}

// When the file is missing, existed is false, the time is invalid and the size is -1.
ConversionRun::PartOutput ConversionRun::PartOutput::Before(const QString& path)
{
    const QFileInfo file(path);
    return PartOutput{path, file.exists(), file.exists() ? file.lastModified() : QDateTime(),
                      file.exists() ? file.size() : -1};
}

// Removes what the part left behind. For example, a file that existed before the part with the
// same time and size is kept. A file that is new, or changed in either time or size, is removed.
void ConversionRun::discardUnfinishedOutput()
{
    // A file that was there before and that the engine never touched stays (an overwriting
    // run that failed before it wrote anything); anything the part wrote goes.
    const PartOutput& before = m_partOutput;
    const QFileInfo file(before.path);
    // Nothing is done for an empty path, which means the snapshot was cleared, or for a path that
    // is missing or is a folder.
    if (before.path.isEmpty() || !file.exists() || file.isDir()) return;
    if (before.existed && file.lastModified() == before.modified && file.size() == before.size)
        return;
    if (QFile::remove(before.path))
        writeLog(QStringLiteral("Removed the unfinished output ") + before.path);
    else
        writeLog(QStringLiteral("Could not remove the unfinished output ") + before.path);
}

// Puts a file that needs no engine at the job's output path. A claimed path receives the file
// under its temporary name, and endJob gives it the final name later.
bool ConversionRun::placeReadyFile(const QString& file, const QString& finalPath)
{
    // A claimed output is written under its temporary name and renamed as the job ends, like
    // an engine's.
    const QString target =
        m_outputClaims.holds(finalPath) ? TemporaryOutputPath(finalPath) : finalPath;
    const QString error = finalPath.isEmpty() ? QStringLiteral("No output path for ") + file
                                              : PlaceTivoCopy(file, target);
    // Success adds the final path to the outputs that get renamed at the job's end. An unclaimed
    // path passes that rename as already done.
    if (error.isEmpty()) {
        m_checkedOutputs << finalPath;
        writeLog(QFileInfo(file).fileName() + QStringLiteral(" is the output ") + finalPath);
        return true;
    }
    writeLog(error);
    m_engineMessages.add(error, true);
    return false;
}

// Gives a claimed output its final name. An unclaimed path has nothing to rename and succeeds.
bool ConversionRun::finishPartOutput(const QString& finalPath)
{
    QString error;
    if (!m_outputClaims.holds(finalPath)) return true;
    // After a successful commit, the snapshot is cleared so that the final file is never
    // discarded.
    if (m_outputClaims.commit(finalPath, &error)) {
        m_partOutput = {};
        return true;
    }
    // A failed commit is logged and becomes one of the job's messages.
    writeLog(error);
    m_engineMessages.add(error, true);
    return false;
}

// Checks the file the part wrote against what the command and the device asked for. It returns an
// empty string when the file passes or when there is nothing to check, and the check's failures
// otherwise.
QString ConversionRun::verifyPartOutput(int row, const PartCommand& command, const QString& written)
{
    const QString& line = command.commandLine;
    // A first pass writes statistics only; its output is not the job's.
    if (IsFirstPass(line) || written.isEmpty() || !QFileInfo(written).isFile()) return {};
    // An unknown device gives -1, and then the expectations come from the command alone.
    const int device = DeviceRowOf(dq, convertgrid.cell(row, J::Device));
    OutputExpectations expected =
        ExpectationsFromCommand(line, device < 0 ? DeviceRow{} : dq.row(device));
    // The crop in stored pixels, as the encoder's clip text gives it ("-v_clip L T R B").
    const QStringList clip = convertgrid.cell(row, J::PlayerClip).split(QLatin1Char(' '));
    // Exactly five tokens hold a crop. For example, "-v_clip 8 0 8 0" sets left 8, top 0, right 8
    // and bottom 0. Any other shape leaves the crop as the command gave it.
    if (clip.size() == 5) {
        expected.cropLeft = CellNumber(clip.at(1));
        expected.cropTop = CellNumber(clip.at(2));
        expected.cropRight = CellNumber(clip.at(3));
        expected.cropBottom = CellNumber(clip.at(4));
    }
    const OutputChecker checker(EngineCheckTools(folders.engineFolder));
    // The source as it was when the job started: its file as read then, and its length and
    // shape as scanned: a DVD title's length is its title set file's. A Blu-ray title's
    // playlist length as the engine reports it can exceed what its clips hold (by a second for
    // the generated test disc), so it is not held against the output. The job row holds
    // other cells in those columns.
    const QString input = convertgrid.cell(row, J::Input);
    // The source path is left empty for a disc title, because the file at that path is not what
    // the engine read.
    const QString source = ReadsDiscTitle(input) ? QString() : convertgrid.cell(row, Q::SourcePath);
    const int queueRow = CellNumber(convertgrid.cell(row, J::QueueRow));
    const bool blurayTitle = input.contains(QLatin1String("bluray://"), Qt::CaseInsensitive);
    // The facts come from the source probe only when that probe was made for this row.
    const MediaFacts sourceFacts = m_jobSource.row == row ? m_jobSource.facts : MediaFacts();
    const CheckReport report =
        checker.check(sourceFacts, source, written, expected,
                      blurayTitle ? 0.0 : ParseNumber(queue.cell(queueRow, Q::Length)),
                      ParseNumber(queue.cell(queueRow, Q::Aspect)));
    if (report.ok) {
        writeLog(QStringLiteral("Output checked: ") + command.outputPath);
        return {};
    }
    const QString wrong = report.failures();
    writeLog(QStringLiteral("Output check failed: ") + command.outputPath + QStringLiteral(": ") +
             wrong);
    // With "keepfailed" checked, the failed output gets its final name and stays. Otherwise it is
    // removed like any unfinished output.
    if (options.checked(QStringLiteral("keepfailed"))) {
        if (finishPartOutput(command.outputPath))
            writeLog(QStringLiteral("Kept the failed output ") + command.outputPath);
        m_partOutput = {}; // nothing to remove at the job's end
    } else {
        discardUnfinishedOutput();
    }
    return wrong;
}

// Starts the source probe for a job. No probe is started in a dry run, for a source that is not a
// regular file, or for a disc title, and then the check runs without source facts.
void ConversionRun::readJobSource(int row)
{
    m_jobSource = {};
    const QString source = convertgrid.cell(row, Q::SourcePath);
    if (m_engine.dryRun || !QFileInfo(source).isFile() ||
        ReadsDiscTitle(convertgrid.cell(row, J::Input)))
        return;
    m_jobSource.row = row;
    m_jobSource.probe = std::make_unique<SourceProbe>();
    m_jobSource.probe->start(folders.engineFolder + QStringLiteral("ffprobe.exe"), source,
                             QString());
}

// Marks the job as failed and turns off its queue row. The status carries a trailing space, but it
// still starts with "FAILED", as the run's counting expects.
void ConversionRun::failUnreadableJob(int row, const QString& reason)
{
    const QString status = QStringLiteral("FAILED ");
    convertgrid.setCell(row, J::Status, status);
    convertgrid.setCell(row, J::StatusCopy, status);
    const int queueRow = CellNumber(convertgrid.cell(row, J::QueueRow));
    queue.setCell(queueRow, Q::Convert, QStringLiteral("No"));
    const QString failure = queue.cell(queueRow, Q::SourcePath) + QStringLiteral(": ") + reason;
    writeLog(failure);
    m_window.setStatusText(failure);
    emit jobsChanged();
    emit jobEnded(row, status, reason);
}

void ConversionRun::endJob(int row, bool failed, QList<TemporaryFile>& temporaryFiles)
{
    // The end time is written to both time columns and to the log.
    const QString end = JobTimeText(QTime::currentTime());
    convertgrid.setCell(row, J::EndTime, end);
    convertgrid.setCell(row, J::Finished, end);
    writeLog(QStringLiteral("Completed:") + end);
    // A failure found by the run is given to the progress before it settles the job's status.
    if (failed) m_progress.setFailed(true);
    const JobEndContext context{flags.stopRequested, flags.skipRequested,
                                convertgrid.cell(row, J::Device), convertgrid.cell(row, J::Code)};
    JobEnd result = m_progress.endJob(Now(), context);
    // The checked outputs of a job that ended well get their final names; one that cannot be
    // renamed fails the job.
    if (result.checkOutput) {
        for (const QString& path : std::as_const(m_checkedOutputs)) {
            if (!finishPartOutput(path)) {
                m_progress.setFailed(true);
                result = m_progress.endJob(Now(), context);
                break;
            }
        }
    }
    // Cleared on every path, so one job's outputs are never renamed in another job.
    m_checkedOutputs.clear();
    emit progressChanged(0, m_progress.maximum());
    convertgrid.setCell(row, J::Status, result.status);
    convertgrid.setCell(row, J::StatusCopy, result.status);
    writeLog(result.status);
    QString engineMessage;
    // A job that produced no checked output loses whatever its part left behind. A failed one also
    // gets a message naming the cause.
    if (!result.checkOutput) {
        discardUnfinishedOutput();
        if (result.failed) {
            // The engine's own line that names the cause, and the side it blames, before
            // whatever it printed last.
            EngineFault fault = m_engineMessages.fault(convertgrid.cell(row, Q::SourcePath));
            // When the engine named no cause, a full output disk is tested as the explanation.
            if (fault.side == FaultSide::None && m_engineMessages.causeUnsaid()) {
                const QString outputFolder = convertgrid.cell(row, J::OutFolder);
                fault = FullOutputDisk(outputFolder, ReadFreeSpace(MeasuredFolder(outputFolder)));
            }
            engineMessage =
                fault.side != FaultSide::None ? fault.message() : m_engineMessages.summary();
            if (!engineMessage.isEmpty()) writeLog(QStringLiteral("Engine: ") + engineMessage);
            // Whatever the engine said, a source without a picture frame could make no file.
            const QString source = convertgrid.cell(row, Q::SourcePath);
            CheckTools tools;
            tools.ffprobe = folders.engineFolder + QStringLiteral("ffprobe.exe");
            // A source with no picture frame from its range start replaces the message, but only
            // when the answer is false. A skipped job is not tested.
            if (!flags.skipRequested &&
                HasPictureFrame(tools, source, ParseNumber(convertgrid.cell(row, Q::RangeStart))) ==
                    false) {
                engineMessage = QLatin1String(kNoPictureFrameMessage);
                writeLog(source + QStringLiteral(": ") + engineMessage);
            }
        }
    }
    // Cleared so that nothing more is removed for this job.
    m_partOutput = {};
    // A first pass hands its claimed name on to its second pass.
    const bool passContinues = convertgrid.cell(row, J::Number).contains(QLatin1String("ass1")) &&
                               row + 1 < convertgrid.rowCount();
    if (!passContinues) m_outputClaims.releaseAll();
    const int queueRow = CellNumber(convertgrid.cell(row, J::QueueRow));
    const QString folder = convertgrid.cell(row, J::OutFolder);
    const QString extension = convertgrid.cell(row, J::Ext);
    // The output counts as made only when the job ended well and OutputProduced finds its file.
    const bool exists =
        result.checkOutput &&
        OutputProduced(folder, convertgrid.cell(row, J::OutName), extension, options);
    const JobEndStepInput input{exists, extension, options.checked(QStringLiteral("deltemp")),
                                false, IsLastJobForInput(convertgrid.grid, row)};
    // JobEndSteps picks what follows from the result and this input: marking the queue row, the
    // playlist, post-processing and history.
    for (const JobEndStep step : JobEndSteps(result, input)) {
        switch (step) {
        case JobEndStep::MarkNotConverted:
            queue.setCell(queueRow, Q::Convert, QStringLiteral("No"));
            break;
        case JobEndStep::SetExtensionMp4:
            convertgrid.setCell(row, J::Ext, QStringLiteral("mp4"));
            break;
        case JobEndStep::AddToPlaylist: {
            // AMV in AVI is written to ".avi" (FinishAmvPart).
            const QString ext = convertgrid.cell(row, J::Ext);
            const QString path =
                OutputPath(folder, convertgrid.cell(row, J::OutName),
                           ext == QLatin1String("amvx") ? QStringLiteral("avi") : ext);
            QString error;
            UpdatePlaylist(folder, path, options.checked(QStringLiteral("cplaylist")), &error);
            // Each added path counts in the run's summary and its folder list.
            m_producedFiles << path;
            convertgrid.setCell(row, J::OutputPath, path);
            writeLog(QStringLiteral("Output: ") + path);
            emit outputProduced(convertgrid.cell(row, J::Device), path);
            break;
        }
        case JobEndStep::MarkDone:
            queue.setCell(queueRow, Q::Convert, QStringLiteral("Done"));
            break;
        case JobEndStep::ShowStatusLine:
            m_window.setStatusText(result.statusLine);
            if (result.logStatusLine) writeLog(result.statusLine);
            break;
        case JobEndStep::Mp4PostProcessing:
            m_postStep = true;
            m_post.mp4Job(OutputPath(folder, convertgrid.cell(row, J::OutName), extension),
                          queue.grid.row(queueRow));
            m_postStep = false;
            break;
        case JobEndStep::AddToHistory:
            emit historyDue(convertgrid.cell(row, J::Device), convertgrid.cell(row, Q::FileName));
            break;
        case JobEndStep::DeleteTemporaryFile:
            break;
        }
    }
    // The job's temporary files are released, and deleted only when the "deltemp" option is
    // checked.
    ReleaseTemporaryFiles(m_log, convertgrid.grid, row, temporaryFiles,
                          options.checked(QStringLiteral("deltemp")));
    writeLog(QStringLiteral(" * finished"));
    emit jobEnded(row, result.status, engineMessage);
}

// --- The run's buttons ------------------------------------------------------------------

bool ConversionRun::stopPress()
{
    // The grace applies only when the Go time is non-negative. A Stop that is too soon is logged
    // and ignored.
    if (m_goPressedAt >= 0 && StopPressTooSoon(m_goPressedAt, m_clock())) {
        writeLog(QStringLiteral("Stop ignored: pressed within a second of Go"));
        return false;
    }
    stopClick();
    return true;
}

// Stop sets both the Stop and Skip flags. That ends the part loop, the crop detection and the TiVo
// decoding, and makes the wait loop return. When no engine is busy, the flags are all it does.
void ConversionRun::stopClick()
{
    flags.waitRequested = false;
    m_window.setWaitCaption(QStringLiteral("Wait"));
    writeLog(QStringLiteral("Stopped"));
    hideQueueProgressColumns();
    flags.stopRequested = true;
    flags.skipRequested = true;
    if (!flags.engineBusy()) return;
    // Ctrl+C first, so that an encoder can close its output file; what still runs a
    // second later is ended.
    m_engine.runner.interrupt();
    m_engine.waitForEngineAtMost(1000);
    m_engine.killAllEngines();
    flags.stopRequested = true;
}

// Only interrupts the current engine. Skip also unchecks "checkbox2", which endRun reads as the
// option to convert automatically.
void ConversionRun::skipClick()
{
    writeLog(QStringLiteral("Skipped"));
    flags.skipRequested = true;
    options.setChecked(QStringLiteral("checkbox2"), false);
    m_engine.runner.interrupt();
}

// Ends only the players. The engines and the run's flags are left alone.
void ConversionRun::discSkipClick()
{
    m_engine.killPlayers();
}

// The caption holds the state. "Wait" turns waiting on, and anything else turns it off. The part
// loop in goClick polls the flag before each part.
void ConversionRun::waitClick()
{
    if (m_window.waitCaption() == QLatin1String("Wait")) {
        flags.waitRequested = true;
        m_window.setWaitCaption(QStringLiteral("Waiting"));
    } else {
        flags.waitRequested = false;
        m_window.setWaitCaption(QStringLiteral("Wait"));
    }
}

// Does nothing when no engine runs. When the chosen priority cannot be applied, the failure is
// logged and the engine goes on at its current priority.
void ConversionRun::priorityChange()
{
    if (!m_engine.runner.isRunning()) return;
    const auto priority = EnginePriority(options.index(QStringLiteral("prioritybox1")));
    QString error;
    if (!ApplyPriority(m_engine.runner.processId(), priority, &error)) {
        writeLog(
            QStringLiteral("Engine priority %1 not allowed (%2); the engine keeps its priority")
                .arg(options.choiceText(QStringLiteral("prioritybox1")), error));
    }
}

// --- Steps of parts that land later ------------------------------------------------------

void ConversionRun::hideQueueProgressColumns() {}
// Tells the keep-awake callback, if there is one, that the computer may sleep.
void ConversionRun::releasePowerGuard()
{
    if (m_keepAwake) m_keepAwake(false);
}

} // namespace kestrova
