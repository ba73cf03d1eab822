/*
 * Runs the size estimate from the command line. A MainCore is started with a host that prints to
 * standard error, the device is selected, and the paths are scanned into the queue.
 * EstimateQueueSizes fills each title's size, and the largest estimate drives the large-file
 * warning. Titles and the free-space text go to standard output.
 */
#include "app/cli/EstimateCommand.h"

#include "app/MainCore.h"
#include "base/CoreHost.h"
#include "catalogue/DeviceSelection.h"
#include "convert/SizeEstimate.h"
#include "detect/SourcePaths.h"

#include <QFileInfo>
#include <QTextStream>

namespace kestrova::cli {

namespace {

// Message texts break lines with carriage returns, which a terminal would overwrite.
QString Lines(QString text)
{
    // The pairs are replaced first, so "a\r\nb" becomes "a\nb" and not two line breaks; any lone
    // '\r' left over becomes '\n'.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Messages go to standard error; questions are answered "No", warnings are closed.
class EstimateHost : public CoreHost {
public:
    void inform(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << Lines(text) << '\n';
    }
    bool ask(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << Lines(text) << " (answered No)\n";
        return false;
    }
    void requestTerminate() override {}
};

} // namespace

int estimate(const QString& deviceName, const QString& outputFolder, const QStringList& paths)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    EstimateHost host;
    MainCore core(host);
    // The settings are read; only --set writes them.
    core.lifecycle.setSavesSettings(false);
    QObject::connect(&core.window, &WindowState::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    // Status 2 when start-up fails, before the device or paths are checked.
    if (!core.lifecycle.startUp({})) return 2;
    core.scanner.scanTimer.stop();
    const auto parts = SplitDeviceEntry(deviceName);
    // The device must split into its two parts and match a known device; otherwise status 2.
    if (!parts || !core.devicePanel.devices.find(parts->first, parts->second)) {
        err << "no such device: " << deviceName << '\n';
        return 2;
    }
    for (const QString& path : paths) {
        // A missing path is refused only when NameRoundTrips holds for it.
        if (!QFileInfo::exists(path) && NameRoundTrips(path)) {
            err << "no such file or folder: " << path << '\n';
            return 1;
        }
    }
    // The warning is said once below, for the largest estimate, and not while scanning.
    core.devicePanel.selectDeviceEntry(deviceName);
    core.flags.sizeWarningArmed = false;
    // The device's output folder is kept unless one is given, and it decides the free-space text
    // below.
    if (!outputFolder.isEmpty()) core.devicePanel.setOutputFolder(outputFolder);
    int passedOver = 0;
    QObject::connect(&core.scanner, &SourceScanner::sourcePassedOver,
                     [&err, &passedOver](const QString& path, const QString& reason) {
                         err << "passed over: " << path << ": " << reason << '\n';
                         // Counted so the exit status can tell that every path was passed over.
                         ++passedOver;
                     });
    core.scanner.addFiles(paths);
    core.scanner.scanNow();

    SelectionQueue& queue = core.queueControls.queue;
    // This writes each title's size into its FileSize cell and returns the largest estimate for
    // the warning check.
    const double largest = EstimateQueueSizes(queue, ReadEstimateRates(core.options));
    int listed = 0;
    for (int row = 1; row < queue.rowCount(); ++row) {
        if (queue.cell(row, Q::Number).isEmpty()) continue;
        ++listed;
        out << queue.cell(row, Q::Title) << '\t' << queue.cell(row, Q::Duration) << '\t'
            << queue.cell(row, Q::FileSize) << '\n';
    }
    out << core.window.freeSpaceText() << '\n';
    out.flush();
    // The limit of the option the header calls "Warn for filesizes over".
    const double limit = core.options.number(QStringLiteral("spSkinSpinEdit8"));
    if (LargeFileWarningDue(largest, limit, true, true,
                            core.options.choiceText(QStringLiteral("model"))))
        err << Lines(LargeFileWarningText(limit)) << '\n';
    // E.g. no titles and two passed-over paths give 1; no titles with nothing passed over gives 0.
    return listed == 0 && passedOver > 0 ? 1 : 0;
}

} // namespace kestrova::cli
