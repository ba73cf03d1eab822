// Times the catalogue at start-up and a brand change in the device panel.
//   catalogue-benchmark [RUNS]
// Building both tables: the format table (read, sorted) and the device table (read, expanded,
// grouped), as start-up does. Brand change: the user picks each of the 127 brands in turn;
// each pick refills the model list, copies the first model into the current target and
// loads it into the controls.
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 51;
    QTextStream out(stdout);

    QList<double> build;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        FormatTable formats;
        formats.load();
        DeviceTable devices;
        devices.load();
        build << timer.nsecsElapsed() / 1e6;
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core(host, QCoreApplication::applicationDirPath());
    if (!core.lifecycle.startUp({})) {
        out << "start-up failed\n";
        return 1;
    }
    QList<double> change;
    const int brands = int(core.options.items(QStringLiteral("brand")).size());
    for (int run = 0; run < std::max(1, runs / 10); ++run) {
        for (int brand = 0; brand < brands; ++brand) {
            QElapsedTimer timer;
            timer.start();
            core.options.setIndex(QStringLiteral("brand"), brand);
            change << timer.nsecsElapsed() / 1e6;
        }
    }
    out << QStringLiteral("building both tables: median %1 ms, slowest %2 ms (%3 runs)\n")
               .arg(Median(build), 0, 'f', 2)
               .arg(*std::max_element(build.begin(), build.end()), 0, 'f', 2)
               .arg(build.size());
    out << QStringLiteral("brand change: median %1 ms, slowest %2 ms (%3 changes)\n")
               .arg(Median(change), 0, 'f', 3)
               .arg(*std::max_element(change.begin(), change.end()), 0, 'f', 3)
               .arg(change.size());
    return 0;
}
