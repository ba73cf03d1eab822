// "Go": the job list is built and walked; each part of each job runs as an engine process
// while its output and the conversion timer drive the progress display and the watchdog.
#include "app/CoreHost.h"
#include "app/MainCore.h"
#include "app/Version.h"
#include "convert/CommandComposition.h"
#include "convert/ConversionProgress.h"
#include "convert/EngineSelection.h"
#include "convert/OutputNames.h"
#include "convert/PreparatorySteps.h"
#include "detect/NumberText.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace kestrova {

namespace {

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
    RunHooks(MainCore& core, QList<TemporaryFile>& temporaryFiles)
        : m_core(core)
        , m_temporaryFiles(temporaryFiles)
    {}

    bool stopRequested() const override { return m_core.flags.stopRequested; }
    void log(const QString& line) override { m_core.writeLog(line); }
    void showMessage(const QString& text) override { m_core.host().inform(ProductName, text); }
    QString inbetweenInput(const PreparationRequest& request) override
    {
        const PreparatoryResult result = RunInbetweenFile(m_core, job(request));
        keep(result);
        return result.input;
    }
    QString preparedInput(const PreparationRequest& request) override
    {
        const PreparatoryResult result = RunPreparatorySteps(m_core, job(request));
        keep(result);
        return result.replaced ? result.input : QString();
    }

private:
    PreparatoryJob job(const PreparationRequest& r) const
    {
        return PreparatoryJob{
            r.jobs.grid,  r.row,      r.queueRow,     r.partArgument,
            r.partSuffix, r.cropText, r.deviceVolume, ReadPreparatoryOptions(m_core.options),
            {},           {}};
    }
    void keep(const PreparatoryResult& result)
    {
        if (!result.temporary.path.isEmpty()) m_temporaryFiles << result.temporary;
    }

    MainCore& m_core;
    QList<TemporaryFile>& m_temporaryFiles;
};

} // namespace

RunContext MainCore::runContext() const
{
    return RunContext{runner.commandLine(), flags.conversionActive,
                      options.integer(QStringLiteral("failsafe")), false};
}

void MainCore::conversionOutput(const QString& line)
{
    if (!flags.conversionActive) return;
    const LineEffects effects = m_progress.lineRead(line, runContext());
    if (effects.protectedDisc) killAllEngines();
    if (effects.statusLine) setStatusText(*effects.statusLine);
}

void MainCore::convertTimerTick()
{
    const TickActions actions = m_progress.tick(Now(), runContext());
    for (const QString& line : actions.logLines)
        writeLog(line);
    if (actions.killAllEngines) killAllEngines();
    if (actions.interruptEngine) runner.interrupt();
    if (actions.showRunButtons) {
        RunButtons buttons = m_buttons;
        buttons.go = false;
        buttons.skip = buttons.stop = true;
        buttons.wait = options.checked(QStringLiteral("PowerUser"));
        setRunButtons(buttons);
    }
    if (actions.statusLine) setStatusText(*actions.statusLine);
    if (!actions.caption.isEmpty()) {
        m_caption = actions.caption;
        emit captionChanged(m_caption);
    }
}

bool MainCore::goClick()
{
    if (flags.conversionActive || flags.runInProgress) return false;
    flags.waitRequested = false;
    m_waitCaption = QStringLiteral("Wait");
    emit waitCaptionChanged(m_waitCaption);
    writeLog(QStringLiteral("Conversion process started"));
    flags.stopRequested = false;
    flags.runInProgress = true;
    flags.conversionActive = true;

    QList<TemporaryFile> temporaryFiles;
    RunHooks hooks(*this, temporaryFiles);
    CompositionSettings settings;
    settings.engineFolder = folders.engineFolder;
    settings.settingsFolder = folders.settingsFolder;
    settings.subtitleFontPath = subtitleFonts.pathOf(subtitleFonts.selectedFile());
    settings.pickyDiscScan = pickyDiscScan;
    CompositionContext context{convertgrid, queue, dq, codecgrid, options, settings, hooks};
    BuildJobList(context);
    emit jobsChanged();
    views.show(View::Status);

    bool anyFailed = false;
    bool skippedAny = false;
    JobComposer composer(context);
    for (int row = 1; row < convertgrid.rowCount(); ++row) {
        if (convertgrid.cell(row, J::Number).isEmpty()) continue;
        flags.skipRequested = false;
        m_progress.startJob(Now());
        const JobPlan plan = composer.begin(row);
        emit jobsChanged();
        if (plan.outcome == JobPlan::Outcome::Skipped) continue;
        bool failed = plan.outcome == JobPlan::Outcome::Failed;
        if (failed) writeLog(plan.error);
        if (plan.outcome == JobPlan::Outcome::Run) {
            for (int part = 0; part < composer.partCount(); ++part) {
                while (flags.waitRequested && !flags.stopRequested) {
                    QEventLoop wait;
                    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
                    wait.exec();
                }
                if (flags.stopRequested) break;
                m_progress.startPart(
                    int(RoundHalfEven(ParseNumber(convertgrid.cell(row, J::Seconds)))),
                    RemainingTotal(convertgrid.grid, row),
                    StatusPrefix(row, convertgrid.jobCount()), Now());
                const PartCommand command = composer.composePart(part);
                if (!command.ok()) {
                    writeLog(command.error);
                    failed = true;
                    break;
                }
                runPart(row, command);
                failed = failed || m_progress.failed();
                if (flags.skipRequested || flags.stopRequested) break;
            }
        }
        endJob(row, failed, temporaryFiles);
        anyFailed = anyFailed || failed ||
                    convertgrid.cell(row, J::Status).startsWith(QLatin1String("FAILED"));
        skippedAny = skippedAny || flags.skipRequested;
        emit jobsChanged();
    }

    // The end of the run.
    const bool stopped = flags.stopRequested;
    RunButtons buttons = m_buttons;
    buttons.go = true;
    buttons.skip = buttons.stop = buttons.wait = false;
    setRunButtons(buttons);
    flags.conversionActive = false;
    resetCaption();
    views.show(View::Queue);
    flags.runInProgress = false;
    flags.stopRequested = false;
    emit queueChanged();
    emit runFinished(!anyFailed && !stopped);
    if (!pendingInput.isEmpty() || (options.checked(QStringLiteral("checkbox2")) && !skippedAny))
        scanTimer.start();
    else if (!stopped && !skippedAny && options.checked(QStringLiteral("selfexit")))
        exitApp();
    return !anyFailed && !stopped;
}

void MainCore::runPart(int row, const PartCommand& command)
{
    convertgrid.setCell(row, J::Status, QStringLiteral("Converting"));
    convertgrid.setCell(row, J::StatusCopy, QStringLiteral("Converting"));
    if (!command.label.isEmpty()) {
        convertgrid.setCell(row, J::EndTime, command.label);
        convertgrid.setCell(row, J::Finished, command.label);
    }
    RunButtons buttons = m_buttons;
    buttons.go = false;
    buttons.skip = buttons.stop = true;
    buttons.wait = options.checked(QStringLiteral("PowerUser"));
    setRunButtons(buttons);
    emit jobsChanged();
    runEngine(command.commandLine, QStringLiteral("Conversion started"), true);
    m_progress.finishPart(runner.commandLine());
    if (m_progress.restartDue(flags.stopRequested, options.checked(QStringLiteral("fast")))) {
        const QString message =
            QStringLiteral("Fast-access time-out, restarted conversion using Safe-access");
        setStatusText(message);
        writeLog(message);
        m_progress.restartPart(Now());
        runner.setCommandLine(
            SafeAccessCommand(runner.commandLine(), options.checked(QStringLiteral("deint"))));
        runEngine(runner.commandLine(), QStringLiteral("Conversion started"), true);
        m_progress.finishPart(runner.commandLine());
    }
    showFreeSpace();
    if (options.checked(QStringLiteral("spSkinCheckRadioBox12x"))) saveState();
}

void MainCore::endJob(int row, bool failed, QList<TemporaryFile>& temporaryFiles)
{
    const QString end = JobTimeText(QTime::currentTime());
    convertgrid.setCell(row, J::EndTime, end);
    convertgrid.setCell(row, J::Finished, end);
    writeLog(QStringLiteral("Completed:") + end);
    if (failed) m_progress.setFailed(true);
    const JobEnd result = m_progress.endJob(
        Now(), JobEndContext{flags.stopRequested, flags.skipRequested,
                             convertgrid.cell(row, J::Device), convertgrid.cell(row, J::Code)});
    convertgrid.setCell(row, J::Status, result.status);
    convertgrid.setCell(row, J::StatusCopy, result.status);
    writeLog(result.status);
    const int queueRow = CellNumber(convertgrid.cell(row, J::QueueRow));
    const QString folder = convertgrid.cell(row, J::OutFolder);
    const QString extension = convertgrid.cell(row, J::Ext);
    const bool exists =
        result.checkOutput &&
        OutputProduced(folder, convertgrid.cell(row, J::OutName), extension, options);
    const JobEndStepInput input{exists, extension, options.checked(QStringLiteral("deltemp")),
                                false, IsLastJobForInput(convertgrid.grid, row)};
    for (const JobEndStep step : JobEndSteps(result, input)) {
        switch (step) {
        case JobEndStep::MarkNotConverted:
            queue.setCell(queueRow, Q::Convert, QStringLiteral("No"));
            break;
        case JobEndStep::SetExtensionMp4:
            convertgrid.setCell(row, J::Ext, QStringLiteral("mp4"));
            break;
        case JobEndStep::AddToPlaylist: {
            const QString path = OutputPath(folder, convertgrid.cell(row, J::OutName),
                                            convertgrid.cell(row, J::Ext));
            QString error;
            UpdatePlaylist(folder, path, options.checked(QStringLiteral("cplaylist")), &error);
            m_producedFiles << path;
            emit outputProduced(convertgrid.cell(row, J::Device), path);
            break;
        }
        case JobEndStep::MarkDone:
            queue.setCell(queueRow, Q::Convert, QStringLiteral("Done"));
            break;
        case JobEndStep::ShowStatusLine:
            setStatusText(result.statusLine);
            if (result.logStatusLine) writeLog(result.statusLine);
            break;
        case JobEndStep::Mp4PostProcessing: // post-processing lands with its own work
        case JobEndStep::AddToHistory:      // the conversion history lands with its own work
        case JobEndStep::DeleteTemporaryFile:
            break;
        }
    }
    ReleaseTemporaryFiles(*this, convertgrid.grid, row, temporaryFiles,
                          options.checked(QStringLiteral("deltemp")));
    writeLog(QStringLiteral(" * finished"));
}

} // namespace kestrova
