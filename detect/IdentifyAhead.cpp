/*
 * Runs identify commands and FFprobe for files ahead of the scan. At most filesAtOnce runs are
 * busy, and at most four times that many are started but not yet taken. Each Run owns its player
 * QProcess, a line assembler, a silence timer and its SourceProbe. The player's signals feed read
 * and playerEnded, and the end of any player or probe calls startRuns to fill the freed place.
 * take discards the runs before the requested path, waits in a local event loop until that player
 * ends, and then hands over its output, exit code and probe.
 */
#include "detect/IdentifyAhead.h"

#include "base/EngineRunner.h"
#include "base/LineAssembler.h"
#include "detect/IdentifyParser.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace kestrova {

namespace {

// More than any identify run prints; the rest is not kept.
constexpr qsizetype MaxOutput = 4 * 1024 * 1024;

} // namespace

struct IdentifyAhead::Run {
    QString path;
    QString commandLine;
    bool started = false;
    bool playerEnded = false;
    bool failedToStart = false;
    std::unique_ptr<QProcess> player;
    qint64 pid = 0;
    QByteArray output;
    int exitCode = -1;
    std::unique_ptr<LineAssembler> lines; // finds the first status line
    bool statusSeen = false;
    std::unique_ptr<QTimer> silence; // the fail-safe
    std::unique_ptr<SourceProbe> probe;
    std::function<void()> wake; // take() waits for the player's end

    // A run that never started is not busy.
    bool busy() const { return started && (!playerEnded || (probe && !probe->finished())); }
    // Its process group, and the process itself in case it has not made its group yet.
    void end()
    {
        // A zero pid would make kill(0, ...) reach this process's own group. pid is also reset
        // when the player ends, so a reused process id is never signalled.
        if (pid <= 0 || playerEnded) return;
        ::kill(pid_t(-pid), SIGKILL);
        ::kill(pid_t(pid), SIGKILL);
    }
    // Ends the run without reading it any more.
    void drop()
    {
        if (probe) probe->setFinishedHandler(nullptr);
        if (!player) return;
        // Disconnected first, so the lambdas holding references to this Run cannot fire while it
        // ends.
        QObject::disconnect(player.get(), nullptr, nullptr, nullptr);
        end();
        // Waits at most one second for the killed process to be reaped.
        player->waitForFinished(1000);
    }
};

IdentifyAhead::IdentifyAhead(Setup setup, const QStringList& paths)
    : m_setup(std::move(setup))
{
    for (const QString& path : paths) {
        auto run = std::make_shared<Run>();
        run->path = path;
        m_runs << run;
    }
    startRuns();
}

IdentifyAhead::~IdentifyAhead()
{
    for (const std::shared_ptr<Run>& run : std::as_const(m_runs))
        run->drop();
}

void IdentifyAhead::startRuns()
{
    // `running` counts busy runs. `waiting` counts every started run still in the list, finished
    // or not, so only take, which removes runs, frees a waiting place. With filesAtOnce 2, at most
    // 2 runs are busy and at most 8 are started.
    int running = 0, waiting = 0;
    for (const std::shared_ptr<Run>& run : std::as_const(m_runs)) {
        if (run->busy()) ++running;
        if (run->started) ++waiting;
    }
    // Runs that ended wait for their turn; a few of them keep the cores busy while the scan
    // plays one back, more would only hold output.
    for (const std::shared_ptr<Run>& run : std::as_const(m_runs)) {
        if (running >= m_setup.filesAtOnce || waiting >= 4 * m_setup.filesAtOnce) break;
        if (run->started) continue;
        start(*run);
        ++running;
        ++waiting;
    }
}

void IdentifyAhead::start(Run& run)
{
    run.started = true;
    // A missing commandFor or an empty command line marks the run ended and failed at once, so
    // take answers false for it.
    run.commandLine = m_setup.commandFor ? m_setup.commandFor(run.path) : QString();
    if (run.commandLine.isEmpty()) {
        run.playerEnded = true;
        run.failedToStart = true;
        return;
    }
    run.probe = std::make_unique<SourceProbe>();
    // The probe's end also frees a place for the next run.
    run.probe->setFinishedHandler([this] { startRuns(); });
    run.probe->start(m_setup.probeProgram, run.path, m_setup.workingFolder);

    run.player = std::make_unique<QProcess>();
    QProcess& player = *run.player;
    if (!EngineRunner::Prepare(player, run.commandLine, m_setup.workingFolder)) {
        run.playerEnded = true;
        run.failedToStart = true;
        return;
    }
    // The assembler belongs to the run, so the Run it captures by reference outlives it.
    run.lines = std::make_unique<LineAssembler>([&run](const QByteArray& line, bool) {
        // As identification reads a line: a status line ends the run at once.
        if (run.statusSeen) return;
        const QString text = QString::fromLocal8Bit(line);
        // With previewActive false, any line holding "A:" or "V:" answers KillAllEngines, so the
        // first status line ends the player.
        if (IdentifyParser::IdentifyPasses(text, false) == 0) return;
        IdentifyParser parser;
        if (parser.statusAction(QLatin1Char(' ') + text, false, true).action ==
            IdentifyResult::KillAllEngines) {
            run.statusSeen = true;
            run.end();
        }
    });
    run.silence = std::make_unique<QTimer>();
    run.silence->setSingleShot(true);
    // A zero or negative failSafeSeconds still gives 1000 ms. Each non-empty read restarts the
    // timer, so it measures silence.
    run.silence->setInterval(std::max(1, m_setup.failSafeSeconds) * 1000);
    QObject::connect(run.silence.get(), &QTimer::timeout, [&run] { run.end(); });
    QObject::connect(&player, &QProcess::readyReadStandardOutput, [this, &run] { read(run); });
    QObject::connect(&player, &QProcess::finished, [this, &run] { playerEnded(run); });
    QObject::connect(&player, &QProcess::errorOccurred, [this, &run](QProcess::ProcessError e) {
        // Other errors are followed by finished, which calls playerEnded. FailedToStart has no
        // finished signal, so it ends the run here.
        if (e != QProcess::FailedToStart) return;
        run.failedToStart = true;
        playerEnded(run);
    });
    player.start(QIODevice::ReadOnly);
    // processId is 0 when the start failed, so end() then sends nothing.
    run.pid = player.processId();
    run.silence->start();
}

void IdentifyAhead::read(Run& run)
{
    const QByteArray piece = run.player->readAllStandardOutput();
    if (piece.isEmpty()) return;
    run.silence->start();
    // Once output reaches MaxOutput, further pieces are not kept, but they still reach the line
    // assembler, so a status line is still seen.
    if (run.output.size() < MaxOutput) run.output += piece;
    run.lines->feed(piece);
}

void IdentifyAhead::playerEnded(Run& run)
{
    // A second report of the end (finished after errorOccurred, or the reverse) does nothing.
    if (run.playerEnded) return;
    if (!run.failedToStart) {
        // What is still buffered is read before the exit status is taken.
        read(run);
        // A crash gives -1.
        run.exitCode =
            run.player->exitStatus() == QProcess::NormalExit ? run.player->exitCode() : -1;
    }
    run.playerEnded = true;
    run.pid = 0;
    run.silence->stop();
    QObject::disconnect(run.player.get(), nullptr, nullptr, nullptr);
    // This runs inside one of the process's signals.
    run.player.release()->deleteLater();
    // wake quits the local loop in which take is waiting.
    if (run.wake) run.wake();
    startRuns();
}

bool IdentifyAhead::take(const QString& path, Taken& taken)
{
    const auto found = std::find_if(m_runs.begin(), m_runs.end(),
                                    [&path](const auto& run) { return run->path == path; });
    if (found == m_runs.end()) return false;
    // The files before it were passed over by the scan: their runs go.
    for (auto it = m_runs.begin(); it != found; ++it)
        (*it)->drop();
    m_runs.erase(m_runs.begin(), found);
    const std::shared_ptr<Run> run = m_runs.first();
    if (!run->started) start(*run);
    // Rechecked after every exec, so a loop that ends before the player has ended simply waits
    // again.
    while (!run->playerEnded) {
        QEventLoop loop;
        run->wake = [&loop] { loop.quit(); };
        loop.exec();
        run->wake = nullptr;
    }
    // Removed before startRuns, so its waiting place is free for the next run.
    m_runs.removeFirst();
    startRuns();
    if (run->failedToStart) return false;
    taken.commandLine = run->commandLine;
    taken.output = run->output;
    taken.exitCode = run->exitCode;
    taken.probe = std::move(run->probe);
    // Its handler would call startRuns on this object, which may be gone while the caller still
    // holds the probe.
    taken.probe->setFinishedHandler(nullptr);
    return true;
}

} // namespace kestrova
