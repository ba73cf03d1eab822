#include "app/MainCore.h"
#include "detect/FileInUse.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrova;

namespace {

// A started core without engines (identification turns each source into a row of its name),
// watching one folder with "Remember added folders" on.
class WatchedFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.scanner.scanTimer.stop();
        core.options.setChecked("checkbox12", true);
        core.scanner.settledFiles = SettledFiles([this] { return now; });
        core.history.addWatchedFolder(folder);
    }
    // One scan timer tick over the watched folders; the titles queued.
    QStringList tick()
    {
        core.scanner.scanTimerTick();
        QStringList list;
        for (int row = 1; row < core.queueControls.queue.rowCount(); ++row)
            if (!core.queueControls.queue.cell(row, Q::Number).isEmpty())
                list << core.queueControls.queue.cell(row, Q::Title);
        return list;
    }
    QString model() const { return core.devicePanel.dq.row(1)[DeviceRow::Model]; }

    qint64 now = 0;
    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
    QString folder = home.root() + "/watched/";
};

} // namespace

TEST_F(WatchedFolders, FilesAreTakenOnceTheirWriterIsDoneAndNeverWhenRecorded)
{
    home.writeFile("watched/done.mp4", "done");
    home.writeFile("watched/sub/growing.mp4", "part");
    core.history.add2FileList(model(), "done.mp4");
    // "Skip previously  converted files" is off: a watched file is tested all the same.
    ASSERT_FALSE(core.options.checked("checkbox13"));
    QFile writer(folder + "sub/growing.mp4");
    ASSERT_TRUE(writer.open(QIODevice::Append));

    EXPECT_TRUE(tick().isEmpty());
    EXPECT_TRUE(core.scanner.scanTimer.isActive()); // looked at again at the next tick
    now += 2500;
    EXPECT_TRUE(tick().isEmpty()); // still open for writing
    EXPECT_TRUE(test::LogMessages(core.log).contains(
        folder + "sub/growing.mp4 is in use by a different application, skipped"));
    writer.write("more");
    writer.close();
    now += 2500;
    EXPECT_TRUE(tick().isEmpty()); // it changed since the last look
    now += 1000;
    EXPECT_TRUE(tick().isEmpty()); // unchanged, but not for two seconds yet
    now += 1000;
    EXPECT_EQ(tick(), QStringList{"growing"});
    EXPECT_FALSE(core.scanner.scanTimer.isActive());
    EXPECT_TRUE(core.scanner.skipList().contains("*" + folder + "done.mp4"));
    EXPECT_TRUE(
        test::LogMessages(core.log).contains("Converted before, skipped: " + folder + "done.mp4"));
}

TEST_F(WatchedFolders, OddFilesNeitherHangNorWait)
{
    QDir().mkpath(folder);
    ASSERT_EQ(mkfifo((folder + "pipe.mp4").toUtf8().constData(), 0644), 0);
    home.writeFile("watched/empty.mp4");
    home.writeFile("watched/clip.kestrova-part.mp4", "ours");
    ASSERT_EQ(symlink(folder.toUtf8().constData(), (folder + "loop").toUtf8().constData()), 0);
    tick();
    now += 2500;
    // The zero-byte file is queued (identification says what it is); the pipe is passed over,
    // an unfinished output of ours is never a source.
    EXPECT_EQ(tick(), QStringList{"empty"});
    EXPECT_EQ(LeaseAnswer::Unknown, ReadLeaseTest(folder + "pipe.mp4"));
}

TEST_F(WatchedFolders, AFolderThatGoesAwayLeavesTheOthersWatched)
{
    const QString other = home.root() + "/other/";
    home.writeFile("other/kept.mp4", "x");
    core.history.addWatchedFolder(other);
    core.history.addWatchedFolder(home.root() + "/gone/");
    tick();
    now += 2500;
    EXPECT_EQ(tick(), QStringList{"kept"});
}

TEST_F(WatchedFolders, OutputsAreRecordedSoTheyNeverComeBack)
{
    home.writeFile("watched/clip.m4v", "an output of ours");
    core.history.recordOutput(folder + "clip.m4v");
    tick();
    now += 2500;
    EXPECT_TRUE(tick().isEmpty());
}

TEST_F(WatchedFolders, MonitorIntervalAndTick)
{
    const struct {
        double minutes;
        int interval;
        const char* text;
    } intervals[] = {
        {1, 60000, "(0:01:00)"}, {100, 6000000, "(1:40:00)"}, {1440, 86400000, "(24:00:00)"}};
    for (const auto& c : intervals) {
        core.options.setNumber("monitorvalue", c.minutes);
        EXPECT_EQ(core.monitor.monitorTimer.interval(), c.interval);
        EXPECT_EQ(core.monitor.intervalText(), c.text);
    }
    EXPECT_TRUE(core.monitor.monitorTimer.isActive());

    // A Stop holds until the next tick, unless a run or a scan cycle has yet to see it.
    const struct {
        bool runInProgress, conversionActive, pendingScanBusy, stopAfter;
    } ticks[] = {{false, false, false, false},
                 {true, false, false, true},
                 {false, true, false, true},
                 {false, false, true, true}};
    for (const auto& c : ticks) {
        core.flags.stopRequested = true;
        core.flags.runInProgress = c.runInProgress;
        core.flags.conversionActive = c.conversionActive;
        core.flags.pendingScanBusy = c.pendingScanBusy;
        core.scanner.scanTimer.stop();
        core.monitor.monitorTimerTick();
        EXPECT_EQ(core.flags.stopRequested, c.stopAfter);
        EXPECT_TRUE(core.scanner.scanTimer.isActive()); // "Remember added folders" is on
    }
    core.flags.stopRequested = core.flags.runInProgress = core.flags.conversionActive =
        core.flags.pendingScanBusy = false;
}

// The interval follows the settings file's "Monitor:" line as it is read.
TEST(FolderMonitor, SettingsLineSetsTheInterval)
{
    test::TestHome home;
    home.writeFile("home/.local/share/Kestrova/vsettings.txt", "Monitor:100\r\n");
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
    ASSERT_TRUE(core.lifecycle.startUp({}));
    EXPECT_EQ(core.monitor.intervalText(), "(1:40:00)");
}

// Start-up of the watched folders: both files read, the folders onto the pending list, the
// scan timer armed; a second watcher of the same user does not watch.
TEST(FolderMonitor, StartUpAndTheWatcherLock)
{
    test::TestHome home;
    const QString folder = home.root() + "/w/";
    QDir().mkpath(folder);
    home.writeFile("home/.local/share/Kestrova/folders.db", (folder + "\r\n").toUtf8());
    test::FakeHost host;
    MainCore first{host, "/opt/kestrova"};
    ASSERT_TRUE(first.lifecycle.startUp({}));
    first.options.setChecked("checkbox12", true);
    first.flags.pendingScanBusy = true;
    first.monitor.startUp();
    EXPECT_EQ(first.history.watchedFolders(), QStringList{folder});
    EXPECT_EQ(first.scanner.pendingInput.entries(), QStringList{folder});
    EXPECT_FALSE(first.flags.pendingScanBusy);
    EXPECT_TRUE(first.scanner.scanTimer.isActive());

    // flock locks belong to the open file: a second process is what a second watcher is.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        WatcherLock other;
        const bool got = other.acquire(home.settingsFolder());
        _exit(!got && other.problem().contains(QString::number(getppid())) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
