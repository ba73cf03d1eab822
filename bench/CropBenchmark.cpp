// Times the automatic black-border detection of one title against the same engine commands
// run back to back by a shell, in the same run.
//   crop-benchmark CLIP [SAMPLES] [RUNS]
// CLIP is scanned as the program scans it, its job row made as "Go" makes it, and AutoCrop run
// with SAMPLES (default 5) sample positions, RUNS times (default 3). The commands it ran are
// recorded and then run by `bash` in the engine folder, RUNS times. Both medians are printed
// with their ratio; the target is at most 1.2.
#include "app/MainCore.h"
#include "base/WindowState.h"
#include "convert/AutoCrop.h"
#include "convert/CommandComposition.h"
#include "convert/JobRow.h"
#include "detect/QueueRow.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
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

// The engine pictures, with the shell form of the commands each picture took.
class RecordedPictures : public CropPictureSource {
public:
    RecordedPictures(EngineCropPictures& engines, WindowState& window)
        : m_engines(engines)
    {
        QObject::connect(&window, &WindowState::lastCommandLineChanged,
                         [this](const QString& line) {
                             if (m_lines.isEmpty() || m_lines.last() != line) m_lines << line;
                         });
    }
    QList<CropSample> jobPictures(JobList& jobs, int row, const QStringList& queueRow,
                                  const CropSampling& sampling, QString* why) override
    {
        // Each command the engines ran shows in `Edit1` when it starts.
        m_lines.clear();
        const QList<CropSample> pictures =
            m_engines.jobPictures(jobs, row, queueRow, sampling, why);
        commands << m_lines;
        return pictures;
    }
    QStringList commands;

private:
    EngineCropPictures& m_engines;
    QStringList m_lines;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: crop-benchmark CLIP [SAMPLES] [RUNS]\n";
        return 2;
    }
    const QString clip = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int samples = argc > 2 ? std::clamp(atoi(argv[2]), 1, 15) : 5;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, QCoreApplication::applicationDirPath()};
    if (!core.lifecycle.startUp({})) return 1;
    core.scanner.scanTimer.stop();
    core.options.setNumber(QStringLiteral("croppoints"), samples);
    core.scanner.addFiles({clip});
    core.scanner.scanNow();
    SelectionQueue& queue = core.queueControls.queue;
    JobList jobs;
    CompositionSettings settings;
    settings.engineFolder = core.folders.engineFolder;
    settings.settingsFolder = core.folders.settingsFolder;
    settings.appendMode = true;
    CompositionHooks quiet;
    CompositionContext context{
        jobs,     queue, core.devicePanel.dq, core.devicePanel.codecgrid, core.options,
        settings, quiet};
    BuildJobList(context);
    if (queue.rowCount() < 2 || jobs.rowCount() < 2 || jobs.cell(1, J::Number).isEmpty()) {
        out << "no job was made of " << clip << '\n';
        return 1;
    }
    const QStringList queueRow = queue.grid.row(jobs.cell(1, J::QueueRow).toInt());

    const QString folder = CropFolder(core.folders.settingsFolder);
    EngineCropPictures engines(core.engine, core.flags, core.log, core.options, folder,
                               core.folders.engineFolder);
    RecordedPictures pictures(engines, core.window);
    AutoCropEnvironment environment{core.options,
                                    pictures,
                                    folder,
                                    [] { return false; },
                                    [&core](const QString& line) { core.log.write(line); },
                                    [](const QString&) {}};
    const QStringList cleanRow = jobs.grid.row(1);
    QList<double> program;
    QString crop;
    for (int run = 0; run < runs; ++run) {
        for (int column = 0; column < cleanRow.size(); ++column)
            jobs.setCell(1, column, cleanRow.at(column));
        pictures.commands.clear();
        QElapsedTimer timer;
        timer.start();
        const AutoCropOutcome outcome = AutoCrop(jobs, 1, queueRow, environment);
        program << timer.nsecsElapsed() / 1e9;
        if (outcome != AutoCropOutcome::Cropped) {
            out << "the detection gave no crop: " << core.log.lines().join('\n') << '\n';
            return 1;
        }
        crop = jobs.cell(1, J::CropFilter);
    }

    const QString script = QStringLiteral("set -e\n") + pictures.commands.join('\n') + '\n';
    QList<double> shell;
    for (int run = 0; run < runs; ++run) {
        QProcess bash;
        bash.setWorkingDirectory(core.folders.engineFolder);
        bash.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        bash.waitForFinished(-1);
        shell << timer.nsecsElapsed() / 1e9;
        if (bash.exitCode() != 0) {
            out << "the shell's commands failed:\n" << script << bash.readAll() << '\n';
            return 1;
        }
    }
    const double p = Median(program);
    const double s = Median(shell);
    out << "crop: " << crop << ", " << samples << " samples, " << pictures.commands.size()
        << " engine runs\n";
    out << QStringLiteral("AutoCrop %1 s, the same commands in a shell %2 s, ratio %3 "
                          "(median of %4 runs; target at most 1.2)\n")
               .arg(p, 0, 'f', 2)
               .arg(s, 0, 'f', 2)
               .arg(p / s, 0, 'f', 2)
               .arg(runs);
    return 0;
}
