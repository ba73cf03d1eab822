// Times a rescan of a watched tree whose files are all in the conversion history, against
// `find` over the same tree in the same run.
//   rescan-benchmark [FILES] [RUNS]
// The tree holds FILES (default 20,000) empty ".mp4" files in folders of 200, each recorded
// as converted for every device (one history row each). A rescan is one scan timer tick with
// "Remember added folders" on: the watched folder walked, every file tested against the
// history and left out. The target is at most 3 times the time of `find`.
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <algorithm>

using namespace kestrova;

namespace {

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTextStream out(stdout);

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, QCoreApplication::applicationDirPath()};
    if (!core.lifecycle.startUp({})) return 1;
    core.scanner.scanTimer.stop();
    const QString tree = home.root() + QStringLiteral("/watched/");
    for (int i = 0; i < files; ++i) {
        const QString folder = tree + QStringLiteral("f%1/").arg(i / 200, 3, 10, QLatin1Char('0'));
        if (i % 200 == 0) QDir().mkpath(folder);
        QFile(folder + QStringLiteral("clip%1.mp4").arg(i, 5, 10, QLatin1Char('0')))
            .open(QIODevice::WriteOnly);
    }
    QElapsedTimer timer;
    timer.start();
    core.history.importPaths({tree});
    out << "history: " << core.history.database().rowCount() - 1 << " rows, imported in "
        << timer.elapsed() << " ms\n";
    core.history.addWatchedFolder(tree);
    core.options.setChecked(QStringLiteral("checkbox12"), true);

    QList<double> rescans;
    QList<double> finds;
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        core.scanner.scanTimerTick();
        rescans << timer.nsecsElapsed() / 1e6;
        timer.restart();
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("f")});
        find.waitForFinished(-1);
        finds << timer.nsecsElapsed() / 1e6;
    }
    const int queued = core.queueControls.queue.rowCount() - 1;
    const double rescan = Median(rescans);
    const double find = Median(finds);
    out << "rescan of " << files << " files: " << rescan << " ms (median of " << runs
        << "); find: " << find << " ms; ratio " << rescan / find << "; skipped "
        << core.scanner.skipList().size() << ", queued " << queued << '\n';
    return 0;
}
