/*
 * Runs the automatic crop detection from the command line. A MainCore is started with a host that
 * prints to standard error, and the paths are scanned into the selection queue. BuildJobList then
 * makes the job rows a conversion would, and AutoCrop runs per job row. The crop columns of each
 * title are printed as a TAB-separated line.
 */
#include "app/cli/CropCommand.h"

#include "app/MainCore.h"
#include "base/CoreHost.h"
#include "catalogue/DeviceSelection.h"
#include "convert/AutoCrop.h"
#include "convert/CommandComposition.h"
#include "detect/SourcePaths.h"

#include <QFileInfo>
#include <QTextStream>

namespace kestrova::cli {

namespace {

// Messages go to standard error; questions are answered "No".
class CropHost : public CoreHost {
public:
    void inform(const QString& title, const QString& text) override
    {
        // Carriage returns are removed so a message doesn't overwrite itself on a terminal.
        QTextStream(stderr) << title << ": " << QString(text).replace(QLatin1Char('\r'), QString())
                            << '\n';
    }
    bool ask(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << text << " (answered No)\n";
        // Every question is declined, so nothing waits for input.
        return false;
    }
    void requestTerminate() override {}
};

} // namespace

int detectCrop(const QString& deviceName, const QStringList& paths)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    CropHost host;
    MainCore core(host);
    // The settings are read; only --set writes them.
    core.lifecycle.setSavesSettings(false);
    QObject::connect(&core.window, &WindowState::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    // Status 2 when start-up fails, before any path is looked at.
    if (!core.lifecycle.startUp({})) return 2;
    // The periodic scan is stopped, so the sources are scanned once, through scanNow.
    core.scanner.scanTimer.stop();
    if (!deviceName.isEmpty()) {
        const auto parts = SplitDeviceEntry(deviceName);
        // The name must split into its two parts and match a known device; otherwise status 2.
        if (!parts || !core.devicePanel.devices.find(parts->first, parts->second)) {
            err << "no such device: " << deviceName << '\n';
            return 2;
        }
        core.devicePanel.selectDeviceEntry(deviceName);
    }
    for (const QString& path : paths) {
        // A missing path is refused only when NameRoundTrips holds for it; any other name goes on
        // to the scanner.
        if (!QFileInfo::exists(path) && NameRoundTrips(path)) {
            err << "no such file or folder: " << path << '\n';
            return 1;
        }
    }
    QObject::connect(&core.scanner, &SourceScanner::sourcePassedOver,
                     [&err](const QString& path, const QString& reason) {
                         err << "passed over: " << path << ": " << reason << '\n';
                     });
    core.scanner.addFiles(paths);
    core.scanner.scanNow();

    // The job rows a conversion would make; no output folder is made for them.
    SelectionQueue& queue = core.queueControls.queue;
    JobList jobs;
    CompositionSettings settings;
    settings.engineFolder = core.folders.engineFolder;
    settings.settingsFolder = core.folders.settingsFolder;
    // The composition settings are filled from the core's folders and options, as a conversion
    // would take them.
    settings.appendMode = true;
    settings.takeCustomSettings(CustomEngineSettings::fromOptions(core.options));
    CompositionHooks quiet;
    CompositionContext context{
        jobs,     queue, core.devicePanel.dq, core.devicePanel.codecgrid, core.options,
        settings, quiet};
    // This fills jobs with one row per queued title, each naming its queue row in J::QueueRow.
    BuildJobList(context);

    const QString folder = CropFolder(core.folders.settingsFolder);
    EngineCropPictures pictures(core.engine, core.flags, core.log, core.options, folder,
                                core.folders.engineFolder);
    // What the log says of a title without a picture goes to standard error too.
    QString lastLog;
    AutoCropEnvironment environment{core.options,
                                    pictures,
                                    folder,
                                    [&core] { return core.flags.stopRequested; },
                                    [&](const QString& line) {
                                        core.log.write(line);
                                        lastLog = line;
                                    },
                                    [](const QString&) {}};
    const bool noCropping = core.options.checked(QStringLiteral("radiobutton1"));
    int titles = 0;
    int withoutPicture = 0;
    // Queue and job rows are both counted from 1, and queue rows with an empty Number are skipped.
    for (int q = 1; q < queue.rowCount(); ++q) {
        if (queue.cell(q, Q::Number).isEmpty()) continue;
        int row = -1;
        // Finds the first job row for queue row q by text, e.g. queue row 3 matches a job row
        // whose QueueRow is "3".
        for (int r = 1; r < jobs.rowCount() && row < 0; ++r)
            if (!jobs.cell(r, J::Number).isEmpty() &&
                jobs.cell(r, J::QueueRow) == QString::number(q))
                row = r;
        // A queued title that gave no job row is neither counted nor printed.
        if (row < 0) continue;
        ++titles;
        // With "radiobutton1" checked, AutoCrop is not called and the crop columns are printed as
        // BuildJobList left them.
        if (!noCropping &&
            AutoCrop(jobs, row, queue.grid.row(q), environment) == AutoCropOutcome::Uncropped) {
            // lastLog holds the last line AutoCrop wrote to the log, giving the reason for the
            // missing picture.
            err << queue.cell(q, Q::Title) << ": " << lastLog << '\n';
            ++withoutPicture;
        }
        out << queue.cell(q, Q::Title);
        for (int column : {int(J::CropLeft), int(J::CropRight), int(J::CropTop), int(J::CropBottom),
                           int(J::CropFilter), int(J::CroppedWidth), int(J::CroppedHeight)})
            out << '\t' << jobs.cell(row, column);
        out << '\n';
        // Flushing per title lets each line show while the later titles are still being detected.
        out.flush();
    }
    // E.g. three titles with one uncropped give 1, and no titles at all also gives 1.
    return titles == 0 || withoutPicture > 0 ? 1 : 0;
}

} // namespace kestrova::cli
