/*
 * Writes the screenshot sequence of one title from the command line. The arguments and the path
 * are checked first, then a MainCore scans the path, and the first queued title is picked.
 * Pictures.screenshotSequence writes the frames into the output folder, and each written path is
 * printed.
 */
#include "app/cli/ScreenshotCommand.h"

#include "app/MainCore.h"
#include "base/CoreHost.h"
#include "base/WorkingFolders.h"
#include "convert/Pictures.h"
#include "detect/SourcePaths.h"

#include <QFileInfo>
#include <QTextStream>

namespace kestrova::cli {

namespace {

// Messages go to standard error; questions are answered "No".
class ScreenshotHost : public CoreHost {
public:
    void inform(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << QString(text).replace(QLatin1Char('\r'), QString())
                            << '\n';
    }
    bool ask(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << text << " (answered No)\n";
        return false;
    }
    void requestTerminate() override {}
};

} // namespace

int screenshots(const QString& seconds, const QString& outputFolder, const QString& path)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    bool ok = false;
    // "-1" parses but is refused by the range check, and "1.5" fails to parse; both give status 2.
    const int from = seconds.toInt(&ok);
    if (!ok || from < 0) {
        err << "--screenshots takes a whole number of seconds, 0 or more: " << seconds << '\n';
        return 2;
    }
    if (path.isEmpty()) {
        err << "--screenshots needs one file or folder\n";
        return 2;
    }
    // A missing path is refused only when NameRoundTrips holds for it. Like the checks above, this
    // happens before the settings are read.
    if (!QFileInfo::exists(path) && NameRoundTrips(path)) {
        err << "no such file or folder: " << path << '\n';
        return 1;
    }
    ScreenshotHost host;
    MainCore core(host);
    // The settings are read; only --set writes them.
    core.lifecycle.setSavesSettings(false);
    QObject::connect(&core.window, &WindowState::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    if (!core.lifecycle.startUp({})) return 2;
    core.scanner.scanTimer.stop();
    QObject::connect(&core.scanner, &SourceScanner::sourcePassedOver,
                     [&err](const QString& passed, const QString& reason) {
                         err << "passed over: " << passed << ": " << reason << '\n';
                     });
    core.scanner.addFiles({path});
    core.scanner.scanNow();

    SelectionQueue& queue = core.queueControls.queue;
    int row = -1;
    // The first queue row with a Number is the title; a folder with several titles still yields
    // only this one.
    for (int q = 1; q < queue.rowCount() && row < 0; ++q)
        if (!queue.cell(q, Q::Number).isEmpty()) row = q;
    if (row < 0) {
        err << "no title found in " << path << '\n';
        return 1;
    }
    const QString folder =
        WithTrailingSlash(outputFolder.isEmpty() ? core.folders.outputFolder : outputFolder);
    // MakeFolder returns an empty text on success; otherwise its text is the reason.
    if (const QString problem = MakeFolder(folder); !problem.isEmpty()) {
        err << "cannot use the folder " << folder << ": " << problem << '\n';
        return 1;
    }
    Pictures pictures({core.flags, core.log, core.options, core.folders, core.window, core.engine});
    QString problem; // said through the window's error, on standard error
    const QStringList written =
        pictures.screenshotSequence(queue.grid.row(row), from, folder, &problem);
    for (const QString& picture : written)
        out << picture << '\n';
    // Pictures already written are printed before a problem ends the command with status 1.
    if (!problem.isEmpty()) return 1;
    if (written.isEmpty()) {
        err << "no picture was made of " << queue.cell(row, Q::Title) << " from second " << from
            << '\n';
        return 1;
    }
    return 0;
}

} // namespace kestrova::cli
