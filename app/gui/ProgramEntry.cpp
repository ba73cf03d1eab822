#include "app/gui/ProgramEntry.h"
#include "app/StopSignals.h"

#include "app/MainCore.h"
#include "app/SingleInstance.h"
#include "app/gui/AboutBox.h"
#include "app/gui/ApplicationIcon.h"
#include "app/gui/DiscTitleWindow.h"
#include "app/gui/GuiHost.h"
#include "app/gui/HistoryWindow.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "app/gui/PreviewWindow.h"
#include "app/gui/SplashWindow.h"
#include "base/Version.h"

#include <QApplication>
#include <QTimer>

namespace kestrova {

namespace {

// "--device <brand> > <model>" chooses a device once the program has started; every other
// argument is a path to add.
QString TakeDeviceOption(QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--device"));
    if (at < 0 || at + 1 >= arguments.size()) return {};
    const QString entry = arguments.at(at + 1);
    arguments.remove(at, 2);
    return entry;
}

// "--preview <path>": the path is added as any other, and the preview opens for its first
// title once the scan has queued it. Empty when the option is not given.
QString TakePreviewOption(QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--preview"));
    if (at < 0 || at + 1 >= arguments.size()) return {};
    const QString path = arguments.at(at + 1);
    arguments.removeAt(at);
    return path;
}

// Opens the preview once a title of `path` is queued and no engine runs any more.
void OpenPreviewWhenScanned(MainCore& core, PreviewWindow& preview, const QString& path,
                            QObject* owner)
{
    auto* poll = new QTimer(owner);
    poll->setInterval(300);
    QObject::connect(poll, &QTimer::timeout, owner, [&core, &preview, path, poll] {
        if (core.flags.engineBusy() || core.flags.pendingScanBusy) return;
        SelectionQueue& queue = core.queueControls.queue;
        for (int row = 1; row < queue.rowCount(); ++row) {
            const QString source = queue.cell(row, Q::SourcePath);
            if (!queue.isDataRow(row) || queue.cell(row, Q::Length).isEmpty() ||
                (source != path && !source.startsWith(path + QLatin1Char('/'))))
                continue;
            poll->stop();
            queue.selectRow(row);
            core.queueControls.queueRowClick();
            preview.openPreview();
            return;
        }
    });
    poll->start();
}

} // namespace

int RunProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    // 1. The application title.
    QApplication::setApplicationName(ProductName);
    QApplication::setApplicationDisplayName(ProductName);
    QApplication::setApplicationVersion(BuildText);
    // Every window's icon; the desktop entry tells the desktop which program a window is.
    QApplication::setWindowIcon(ApplicationIcon());
    QApplication::setDesktopFileName(DesktopId);
    QStringList given = QApplication::arguments().mid(1);
    const QString device = TakeDeviceOption(given);
    const QString previewPath = TakePreviewOption(given);
    const QStringList arguments = AbsoluteArguments(given);

    // 2, 3. Splash and (hidden) log window.
    GuiHost host;
    MainCore core(host);
    SplashWindow splash;
    splash.show();
    LogWindow logWindow(core.log, core.folders);
    QApplication::processEvents();
    splash.repaint();

    // 4. The main window; a later start hands its arguments to the first one and ends.
    SingleInstance guard;
    if (guard.otherInstanceRunning()) {
        splash.hide();
        return RejectSecondStart(guard, arguments, host);
    }
    QString error;
    if (!guard.listen(&error))
        core.log.write(QStringLiteral("Single-instance guard unavailable: ") + error);
    core.lifecycle.setSingleInstance(&guard);
    QObject::connect(&guard, &SingleInstance::commandLineReceived, &core.scanner,
                     &SourceScanner::commandLineReceived);
    MainWindow window(core, host, &logWindow, arguments);
    if (!device.isEmpty() && core.lifecycle.started()) core.devicePanel.selectDeviceEntry(device);

    // 5, 6.
    splash.hide();
    PreviewWindow preview(core);
    if (!previewPath.isEmpty())
        OpenPreviewWhenScanned(core, preview, AbsoluteArguments({previewPath}).value(0), &preview);
    HistoryWindow history(core, host);
    AboutBox about(host, &window);
    QObject::connect(&about, &AboutBox::officialCheckClicked, &core.updates,
                     &UpdateCheck::checkOfficialRelease);
    QObject::connect(&about, &AboutBox::betaCheckClicked, &core.updates,
                     &UpdateCheck::checkBetaRelease);
    DiscTitleWindow discTitles(core.scanner.discs.selection, host, &window);
    window.setSecondaryWindows(&history, &about);

    // A session that ends (SIGHUP, SIGTERM) or Ctrl+C in the terminal closes the program as
    // its close button does: engines ended, unfinished outputs removed, settings saved.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::received, &core, [&core](int number) {
        core.log.write(QStringLiteral("Closing on signal ") + QString::number(number));
        core.lifecycle.exitClick();
    });

    // 7.
    const int status = app.exec();
    return stopSignals.first() ? StopSignals::ExitStatus(stopSignals.first()) : status;
}

} // namespace kestrova
