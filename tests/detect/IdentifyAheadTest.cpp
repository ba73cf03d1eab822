#include "detect/IdentifyAhead.h"

#include "base/CommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

QString Script(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + text);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList LogLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// A stand-in player logs its start and end; one file prints a status line and would go on,
// another stays silent. Files run two at a time, each file's run is given back with its own
// output and its own FFprobe, whatever order they ended in.
TEST(IdentifyAhead, RunsFilesSideBySideAndGivesEachItsOwnRun)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    const QString player = Script(dir, "player", R"(log=$1; name=$(basename "$2")
echo "start $name" >> "$log"
echo "ID_FILENAME=$2"
case $name in
  status*) printf 'A:   0.0 V:   0.0 A-V:  0.000\r'; sleep 30; echo "after the status line" ;;
  silent*) exec sleep 30 ;;
  *) sleep 0.4 ;;
esac
echo "end $name" >> "$log"
)");
    // FFprobe's answer names the file it was given.
    const QString probe = Script(dir, "probe", R"(for last; do :; done
printf '{"streams": [], "format": {"format_name": "%s"}}' "$last"
)");
    const QStringList paths{dir.filePath("a.mp4"),       dir.filePath("b.mp4"),
                            dir.filePath("skipped.mp4"), dir.filePath("status.mp4"),
                            dir.filePath("silent.mp4"),  dir.filePath("none.mp3"),
                            dir.filePath("c d.mp4")};
    IdentifyAhead::Setup setup;
    setup.commandFor = [&](const QString& path) {
        return path.endsWith(".mp3")
                   ? QString()
                   : QuoteArgument(player) + " " + QuoteArgument(log) + " " + QuoteArgument(path);
    };
    setup.probeProgram = probe;
    setup.workingFolder = dir.path();
    setup.filesAtOnce = 2;
    setup.failSafeSeconds = 1;
    IdentifyAhead ahead(setup, paths);

    IdentifyAhead::Taken taken;
    EXPECT_FALSE(ahead.take(dir.filePath("unknown.mp4"), taken));
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        if (path.contains("skipped")) continue; // passed over by the scan
        IdentifyAhead::Taken run;
        if (path.endsWith(".mp3")) {
            EXPECT_FALSE(ahead.take(path, run));
            continue;
        }
        ASSERT_TRUE(ahead.take(path, run));
        EXPECT_EQ(run.commandLine, setup.commandFor(path));
        const QString output = QString::fromLocal8Bit(run.output);
        EXPECT_TRUE(output.startsWith("ID_FILENAME=" + path + "\n")) << output.toStdString();
        // Ended at the status line, as identification ends the player.
        EXPECT_FALSE(output.contains("after the status line"));
        EXPECT_EQ(output.contains("A:   0.0"), path.contains("status"));
        EXPECT_EQ(run.exitCode == 0, !path.contains("silent") && !path.contains("status"));
        ASSERT_NE(run.probe, nullptr);
        EXPECT_EQ(run.probe->collect(10).formatName, "file:" + path);
    }

    const QStringList lines = LogLines(log);
    // Two at a time: the second file starts before the first ends, the fourth only after one
    // of them ended (the third, passed over, may be ended before it logs its start).
    const auto at = [&lines](const QString& line) { return lines.indexOf(line); };
    ASSERT_GE(at("end a.mp4"), 0) << lines.join(" / ").toStdString();
    EXPECT_LT(at("start b.mp4"), at("end a.mp4"));
    EXPECT_GT(at("start status.mp4"), std::min(at("end a.mp4"), at("end b.mp4")));
    EXPECT_GE(at("end c d.mp4"), 0);
}

// Ending the runs of a scan that stops: nothing keeps running.
TEST(IdentifyAhead, EndsItsRunsWhenDropped)
{
    QTemporaryDir dir;
    const QString pids = dir.filePath("pids");
    const QString player = Script(dir, "player", R"(echo $$ >> "$1"; exec sleep 30
)");
    IdentifyAhead::Setup setup;
    setup.commandFor = [&](const QString& path) {
        return QuoteArgument(player) + " " + QuoteArgument(pids) + " " + QuoteArgument(path);
    };
    setup.probeProgram = "/bin/true";
    setup.filesAtOnce = 2;
    {
        IdentifyAhead ahead(setup, {dir.filePath("a.mp4"), dir.filePath("b.mp4")});
        for (int tries = 0; tries < 100 && LogLines(pids).size() < 2; ++tries)
            QThread::msleep(20);
    }
    const QStringList started = LogLines(pids);
    ASSERT_EQ(started.size(), 2);
    for (const QString& pid : started)
        EXPECT_FALSE(QFile::exists("/proc/" + pid + "/cmdline")) << pid.toStdString();
}
