#include "base/EngineRunner.h"
#include "base/CommandLine.h"
#include "base/EngineProcessTable.h"
#include "support/TestHome.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::test::WaitUntil;

namespace {

struct Report {
    QString line;
    bool startsOnNewLine;
};

// Runs a command line to its end and returns every report; `ended` gets the exit code.
struct EngineRun {
    EngineRunner runner;
    QList<Report> reports;
    bool ended = false;
    int exitCode = -2;
    bool reportAfterEnd = false;

    EngineRun()
    {
        QObject::connect(&runner, &EngineRunner::lineRead, [this](const QString& l, bool f) {
            if (ended) reportAfterEnd = true;
            reports.append({l, f});
        });
        QObject::connect(&runner, &EngineRunner::terminated, [this](int code) {
            ended = true;
            exitCode = code;
        });
    }
    bool start(const QString& commandLine, QString* error = nullptr)
    {
        runner.setCommandLine(commandLine);
        return runner.run(error);
    }
    bool finish(int timeoutMs = 30000)
    {
        return WaitUntil([this] { return ended; }, timeoutMs);
    }
    QStringList completedLines() const
    {
        QStringList lines;
        for (qsizetype i = 0; i + 1 < reports.size(); ++i)
            if (reports[i + 1].startsOnNewLine) lines << reports[i].line;
        return lines;
    }
};

int processGroupOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name in brackets: state ppid pgrp ...
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 2 ? fields[2].toInt() : -1;
}

} // namespace

TEST(EngineRunner, FfmpegProgressArrivesAsSnapshotsOfOneLine)
{
    EngineRun run;
    ASSERT_TRUE(run.start("\"/usr/bin/ffmpeg\" -hide_banner -nostdin -re -f lavfi "
                          "-i testsrc=size=160x120:rate=25 -t 2 -f null -"));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.reportAfterEnd);

    QStringList progress;
    for (const Report& r : run.reports)
        if (r.line.contains("time=") && r.line.contains("size=") && !progress.contains(r.line))
            progress << r.line;
    // ffmpeg rewrites its progress line with carriage returns while it works in real time.
    EXPECT_GE(progress.size(), 3) << progress.join('\n').toStdString();
    bool continued = false;
    for (const Report& r : run.reports)
        if (r.line.contains("time=") && !r.startsOnNewLine) continued = true;
    EXPECT_TRUE(continued);
    EXPECT_TRUE(run.completedLines().join('\n').contains("Stream #0:0"));
}

TEST(EngineRunner, HostileFileNameReachesTheEngineAsOneArgument)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(R"(-x a "b" ;$(touch PWNED) `touch PWNED2`; 'c' & | > \)");
    QFile(name).open(QIODevice::WriteOnly);
    EngineRun run;
    run.runner.setWorkingDirectory(dir.path());
    ASSERT_TRUE(run.start(QuoteArgument(ARGDUMP_PATH) + " -i " + QuoteArgument(name) + " -o x"));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.completedLines(), QStringList({"[-i]", "[" + name + "]", "[-o]", "[x]"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("PWNED")));
    EXPECT_FALSE(QFile::exists(dir.filePath("PWNED2")));
}

TEST(EngineRunner, EngineRunsInItsOwnProcessGroupAndWorkingFolder)
{
    QTemporaryDir dir;
    EngineRun run;
    run.runner.setWorkingDirectory(dir.path());
    ASSERT_TRUE(run.start(QuoteArgument(ARGDUMP_PATH) + " --echo"));
    const pid_t pid = run.runner.processId();
    EXPECT_EQ(processGroupOf(pid), pid);
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)),
              QDir(dir.path()).canonicalPath());
    ASSERT_NE(EngineProcessTable::instance().find("argdump"), nullptr);
    EXPECT_TRUE(run.runner.writeLn("quit"));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(EngineProcessTable::instance().find("argdump"), nullptr);
}

TEST(EngineRunner, StandardInputQueueHoldsAtMost1024Bytes)
{
    EngineRun run;
    ASSERT_TRUE(run.start(QuoteArgument(ARGDUMP_PATH) + " --echo"));
    EXPECT_TRUE(run.runner.writeLn("hello"));
    ASSERT_TRUE(WaitUntil([&] { return run.completedLines().contains("echo:hello"); }));
    // 1100 bytes can never wait; two 600-byte lines cannot wait together.
    EXPECT_FALSE(run.runner.writeLn(QString(1100, 'a')));
    EXPECT_TRUE(run.runner.writeLn(QString(600, 'b')));
    EXPECT_FALSE(run.runner.writeLn(QString(600, 'c')));
    EXPECT_TRUE(run.runner.writeLn("quit"));
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.completedLines().contains("echo:" + QString(600, 'b')));
    EXPECT_FALSE(run.completedLines().join("").contains("ccc"));
    EXPECT_FALSE(run.runner.writeLn("after the end"));
}

TEST(EngineRunner, RefusesASecondRunAndReportsStartFailures)
{
    EngineRun run;
    ASSERT_TRUE(run.start(QuoteArgument(ARGDUMP_PATH) + " --echo"));
    QString error;
    EXPECT_FALSE(run.start(QuoteArgument(ARGDUMP_PATH), &error));
    EXPECT_EQ(error, "Cannot perform this operation when process is running");
    run.runner.writeLn("quit");
    ASSERT_TRUE(run.finish());

    EngineRun missing;
    EXPECT_FALSE(missing.start("\"/nonexistent/folder/mencoder.exe\" -o x", &error));
    EXPECT_TRUE(error.contains("/nonexistent/folder/mencoder.exe")) << error.toStdString();
    EXPECT_FALSE(missing.runner.isRunning());
    EXPECT_FALSE(missing.start("   ", &error));
}

TEST(EngineRunner, OutputWithoutFinalLineFeedIsReportedAgainAtTheEnd)
{
    EngineRun run;
    ASSERT_TRUE(run.start("\"/usr/bin/printf\" \"first\\nunfinished\""));
    ASSERT_TRUE(run.finish());
    ASSERT_GE(run.reports.size(), 2);
    EXPECT_EQ(run.reports.last().line, "unfinished");
    EXPECT_FALSE(run.reports.last().startsOnNewLine);
    EXPECT_EQ(run.completedLines(), QStringList({"first"}));
}

TEST(EngineRunner, OutputPilingUpBeyond64KiBWhileAHandlerWaitsIsDropped)
{
    EngineRun run;
    bool waited = false;
    // The first report opens a wait on the event loop, as a message box would.
    QObject::connect(&run.runner, &EngineRunner::lineRead, [&] {
        if (waited) return;
        waited = true;
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    });
    ASSERT_TRUE(run.start("\"/usr/bin/seq\" 1 200000"));
    ASSERT_TRUE(run.finish());
    const QStringList lines = run.completedLines();
    // 1.3 MB were printed; what waited beyond the cap was dropped, and the end still came.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 3), QStringList({"1", "2", "3"}));
    EXPECT_LT(lines.size(), 200000);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(EngineRunner, EnginesEndOnInterruptEvenWhenTheProgramIgnoresIt)
{
    // As when the program was started in the background of a shell.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &previous);
    EngineRun run;
    const bool started = run.start("\"/bin/grep\" SigIgn /proc/self/status");
    sigaction(SIGINT, &previous, nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(run.finish());
    const QString line = run.completedLines().value(0);
    ASSERT_TRUE(line.startsWith("SigIgn:")) << line.toStdString();
    const qulonglong ignored = line.mid(7).trimmed().toULongLong(nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGINT - 1)), 0u);
}
