#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "base/EngineProcessTable.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;
using kestrova::test::WaitUntil;

namespace {

// A core whose engine folder holds stand-ins under registry names.
class EngineControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        engines = home.root() + "/engines/";
        QDir().mkpath(engines);
        core.engine.runner.setWorkingDirectory(engines);
        QFile::link("/usr/bin/ffmpeg", engines + "ffmpeg.exe");
        QFile::link("/bin/sleep", engines + "mplayer.exe");
        QFile::link("/bin/sh", engines + "mencoder.exe");
        connect();
    }
    void connect()
    {
        QObject::connect(&core.engine, &EngineHost::engineEnded,
                         [this](int code) { exitCodes << code; });
    }
    QString engine(const char* name) const { return QuoteArgument(engines + name); }
    bool logContains(const QString& text) const
    {
        for (const QString& line : core.log.lines())
            if (line.endsWith(" * " + text)) return true;
        return false;
    }

    TestHome home;
    FakeHost host;
    MainCore core{host, QDir::currentPath()};
    QString engines;
    QList<int> exitCodes;
};

double durationOf(const QString& file)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                            "default=nw=1:nk=1", file});
    probe.waitForFinished(20000);
    if (probe.exitCode() != 0) return -1;
    return probe.readAllStandardOutput().trimmed().toDouble();
}

int niceOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 99;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields[16].toInt() : 99; // field 19 of the file
}

} // namespace

TEST_F(EngineControl, StopEndsAnEncodeByInterruptAndLeavesAPlayableFile)
{
    const QString out = home.root() + "/stopped out.mp4";
    QTimer::singleShot(1500, &core, [this] { core.run.stopClick(); });
    ASSERT_TRUE(
        core.engine.runEngine(engine("ffmpeg.exe") +
                              " -hide_banner -re -f lavfi -i testsrc=size=160x120:rate=25 -t 30 "
                              "-c:v libx264 -preset ultrafast -y " +
                              QuoteArgument(out)));
    EXPECT_FALSE(core.flags.engineBusy());
    EXPECT_TRUE(core.flags.stopRequested);
    EXPECT_TRUE(core.flags.skipRequested);
    EXPECT_TRUE(logContains("Stopped"));
    // Ended on its own after the interrupt (255), not killed.
    ASSERT_EQ(exitCodes.size(), 1);
    EXPECT_EQ(exitCodes.first(), 255);
    const double seconds = durationOf(out);
    EXPECT_GT(seconds, 0.4);
    EXPECT_LT(seconds, 20);
}

TEST_F(EngineControl, StopForceEndsAnEngineThatIgnoresTheInterrupt)
{
    QTimer::singleShot(300, &core, [this] { core.run.stopClick(); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(
        core.engine.runEngine(engine("mencoder.exe") + " -c \"trap '' INT; exec sleep 60\""));
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_EQ(exitCodes.size(), 1);
    EXPECT_EQ(exitCodes.first(), -1); // killed
}

TEST_F(EngineControl, SkipInterruptsTheEngineAndKeepsGoing)
{
    core.options.setChecked("checkbox2", true);
    QTimer::singleShot(800, &core, [this] { core.run.skipClick(); });
    ASSERT_TRUE(core.engine.runEngine(
        engine("ffmpeg.exe") + " -hide_banner -re -f lavfi -i testsrc=size=160x120:rate=25 -t 30 "
                               "-f null -"));
    EXPECT_TRUE(core.flags.skipRequested);
    EXPECT_FALSE(core.flags.stopRequested);
    EXPECT_FALSE(core.options.checked("checkbox2"));
    EXPECT_TRUE(logContains("Skipped"));
    ASSERT_EQ(exitCodes.size(), 1);
    EXPECT_EQ(exitCodes.first(), 255);
}

TEST_F(EngineControl, StopWithoutAnEngineOnlySetsTheFlags)
{
    core.run.waitClick();
    ASSERT_TRUE(core.flags.waitRequested);
    core.run.stopClick();
    EXPECT_TRUE(core.flags.stopRequested);
    EXPECT_TRUE(core.flags.skipRequested);
    EXPECT_FALSE(core.flags.waitRequested);
    EXPECT_EQ(core.window.waitCaption(), "Wait");
    EXPECT_TRUE(logContains("Stopped"));
    // The log is silent while the stop is pending.
    core.log.write("after the stop");
    EXPECT_FALSE(logContains("after the stop"));
}

TEST_F(EngineControl, WaitButtonToggles)
{
    core.run.waitClick();
    EXPECT_TRUE(core.flags.waitRequested);
    EXPECT_EQ(core.window.waitCaption(), "Waiting");
    core.run.waitClick();
    EXPECT_FALSE(core.flags.waitRequested);
    EXPECT_EQ(core.window.waitCaption(), "Wait");
}

TEST_F(EngineControl, KillAllEnginesEndsOnlyEnginesThisProgramStarted)
{
    QProcess outsider; // another program's "ffmpeg.exe"
    outsider.start(engines + "mplayer.exe", {"60"});
    ASSERT_TRUE(outsider.waitForStarted());

    core.engine.runner.setCommandLine(engine("mplayer.exe") + " 60");
    core.flags.setEngineBusy(true);
    QString error;
    ASSERT_TRUE(core.engine.runner.run(&error)) << error.toStdString();
    core.engine.killAllEngines();
    core.engine.waitForEngine();
    EXPECT_EQ(exitCodes, QList<int>{-1});
    EXPECT_EQ(outsider.state(), QProcess::Running);
    outsider.kill();
    outsider.waitForFinished();
}

TEST_F(EngineControl, StatusLineKillsAnIdentifyRunAndAsksOtherRunsToEnd)
{
    // A player that prints a status line, then goes on and answers a request to end (exit
    // status 3). An identify run writes nothing: it is killed at once; any other run is asked.
    const QString player = engine("mencoder.exe") +
                           " -c \"trap 'exit 3' TERM; echo 'A:   0.1 V:   0.1 A-V: 0.000'; "
                           "while :; do sleep 0.01; done\" ";
    const struct {
        const char* arguments;
        int exitCode;
    } cases[] = {{"-vo null -identify -frames 1 x.mp4", -1}, {"-vo null -frames 1 x.mp4", 3}};
    for (const auto& c : cases) {
        exitCodes.clear();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(core.engine.runEngine(player + c.arguments));
        EXPECT_EQ(exitCodes, QList<int>{c.exitCode}) << c.arguments;
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

TEST_F(EngineControl, DiscSkipEndsPlayersOnly)
{
    core.engine.runner.setCommandLine(engine("mplayer.exe") + " 60");
    core.flags.setEngineBusy(true);
    ASSERT_TRUE(core.engine.runner.run(nullptr));
    core.run.discSkipClick();
    core.engine.waitForEngine();
    EXPECT_EQ(exitCodes, QList<int>{-1});
}

TEST_F(EngineControl, FailedStartClearsEngineBusy)
{
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    EXPECT_FALSE(core.engine.runEngine("\"" + engines + "missing.exe\" -i x", "Converting"));
    EXPECT_FALSE(core.flags.engineBusy());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().first().toString().contains("missing.exe"));
    EXPECT_EQ(core.window.lastCommandLine(), "\"" + engines + "missing.exe\" -i x");
    core.engine.waitForEngine(); // returns at once
}

TEST_F(EngineControl, ConversionStepsRunAtTheSelectedPriority)
{
    const struct {
        int index;
        int nice;
    } cases[] = {{0, 19}, {3, -10}};
    for (const auto& c : cases) {
        if (c.nice < 0 && ::geteuid() != 0) continue; // raising needs the right to
        core.options.setIndex("prioritybox1", c.index);
        int seen = 99;
        QTimer::singleShot(300, &core, [&] {
            seen = niceOf(core.engine.runner.processId());
            core.engine.runner.terminate();
        });
        ASSERT_TRUE(core.engine.runEngine(engine("mplayer.exe") + " 30", {}, true));
        EXPECT_EQ(seen, c.nice) << "priority " << c.index;
    }
    // Other engine runs keep normal priority.
    core.options.setIndex("prioritybox1", 0);
    int seen = 99;
    QTimer::singleShot(300, &core, [&] {
        seen = niceOf(core.engine.runner.processId());
        core.engine.runner.terminate();
    });
    ASSERT_TRUE(core.engine.runEngine(engine("mplayer.exe") + " 30"));
    EXPECT_EQ(seen, 0);
}

TEST_F(EngineControl, EndHandlerHidesTheRunButtons)
{
    core.window.setRunButtons({true, true, true, true});
    ASSERT_TRUE(core.engine.runEngine(engine("mplayer.exe") + " 0"));
    EXPECT_TRUE(core.window.runButtons().go);
    EXPECT_FALSE(core.window.runButtons().skip);
    EXPECT_FALSE(core.window.runButtons().wait);
    EXPECT_FALSE(core.window.runButtons().stop);
    EXPECT_FALSE(core.run.convertTimer.isActive());
}
