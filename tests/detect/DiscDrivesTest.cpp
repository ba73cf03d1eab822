// Optical drives through a mount table of the test's own: the table's lines, "Scan DVD(s)",
// discs inserted, taken out and inserted again, the reload that never ends someone else's
// engine, and the eject's fallback. A drive is /dev/sr0 (or sr1) "mounted" on a folder that
// holds the generated DVD.
#include "detect/DiscDrives.h"
#include "app/MainCore.h"
#include "base/DiscEject.h"
#include "base/OpticalDrives.h"
#include "detect/QueueRow.h"
#include "support/DvdFixture.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

QString PackFolder()
{
    return QStringLiteral(PACK_FOLDER);
}

// A mountinfo line of `device` at `mountPoint` (blanks written as the kernel writes them).
QByteArray MountLine(const QString& device, const QString& mountPoint, const char* type)
{
    QByteArray point = QFile::encodeName(mountPoint);
    point.replace(" ", "\\040");
    return "36 25 11:0 / " + point + " ro,relatime shared:1 - " + type + " " +
           QFile::encodeName(device) + " ro\n";
}

void WriteTable(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

TEST(MountTable, LinesAreReadWithTheirEscapesAndGarbageIsPassedOver)
{
    int skipped = 0;
    const QList<MountEntry> entries =
        ParseMountInfo("22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                       "36 25 11:0 / /media/My\\040Disc\\042s ro shared:1 - iso9660 /dev/sr0 ro\n"
                       "37 25 11:1 / /media/Caf\\303\\251 ro - udf /dev/sr1 ro\n"
                       "garbage\n"
                       "1 2 3 4 5 6 7 8 9 10 11\n"
                       "38 25 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
                       "\xff\xfe broken\n",
                       &skipped);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[1], (MountEntry{"/dev/sr0", "/media/My Disc\"s", "iso9660"}));
    EXPECT_EQ(entries[2].mountPoint, QStringLiteral("/media/Café"));
    EXPECT_EQ(skipped, 3);
    EXPECT_TRUE(IsOpticalDevice(entries[1].device));
    EXPECT_FALSE(IsOpticalDevice(entries[3].device));
}

// A drive's rows are found by its mount point as a whole path, quoted or not, in the row's
// source or in the device path of its engine input.
TEST(DiscDrivesRows, RowsAreMatchedByTheWholeMountPoint)
{
    struct Case {
        const char* source;
        const char* input;
        const char* mountPoint;
        bool reads;
    } cases[] = {
        {"/media/cdrom", "-dvd-device \"/media/cdrom\" dvd://1 ", "/media/cdrom", true},
        {"", "-dvd-device /media/cdrom dvd://2 ", "/media/cdrom/", true},
        {"/media/cdrom1", "-dvd-device \"/media/cdrom1\" dvd://1 ", "/media/cdrom", false},
        {"", "-demuxer lavf -bluray-device \"/media/My \\\"Disc\\\"\" bluray://1 ",
         "/media/My \"Disc\"", true},
        {"*/media/cdrom/", "", "/media/cdrom", true},
        {"/media/cdrom/VIDEO_TS/VTS_01_1.VOB", "\"/media/cdrom/VIDEO_TS/VTS_01_1.VOB\" ",
         "/media/cdrom", true},
        {"/home/me/media/cdrom", "", "/media/cdrom", false},
        {"/", "", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiscDrives::RowReadsDrive(c.source, c.input, c.mountPoint), c.reads)
            << c.source << " | " << c.input << " | " << c.mountPoint;
}

class DiscDrivesCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(PackFolder() + "/libkx401.so"));
        table = home.root() + "/mountinfo";
        WriteTable(table, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        MountTableSource source;
        source.mountInfo = table;
        source.devices = {"/dev/sr0", "/dev/sr1"};
        source.devicesGiven = true;
        source.labelFolder = home.root() + "/no-labels";
        SetMountTableSource(source);
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.scanner.scanTimer.stop();
        core.drives.settleMs = 0;
        core.mounts.start();
        QFile config(home.engineFolder() + "mplayer/config");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("ao=null\n");
    }
    void TearDown() override { SetMountTableSource(MountTableSource{}); }

    // The DVD fixture copied to a folder that stands for a mounted disc.
    QString disc(const QString& name)
    {
        const test::DvdFixture& dvd = test::GeneratedDvd();
        if (!dvd.ok) return {};
        const QString folder = home.root() + "/" + name;
        if (!QFileInfo::exists(folder)) {
            EXPECT_EQ(QProcess::execute("cp", {"-r", dvd.folder, folder}), 0);
        }
        return folder;
    }
    // Rewrites the table and lets the watcher see it.
    void mount(const QByteArray& lines)
    {
        WriteTable(table, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + lines);
        core.mounts.check();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QStringList pending() const
    {
        QStringList entries = core.scanner.pendingInput.entries();
        entries.removeAll(QStringLiteral(" "));
        return entries;
    }
    QStringList convertColumn() const
    {
        QStringList cells;
        const SelectionQueue& queue = core.queueControls.queue;
        for (int row = 1; row < queue.rowCount(); ++row)
            if (queue.isDataRow(row)) cells << queue.cell(row, Q::Convert);
        return cells;
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PackFolder()};
    QString table;
};

TEST_F(DiscDrivesCore, ScanQueuesOnlyTheLoadedDriveAndTheListShowsIt)
{
    const QString loaded = disc("My Movie");
    if (loaded.isEmpty()) GTEST_SKIP() << test::GeneratedDvd().error.toStdString();
    // sr1 is listed but holds nothing; a USB stick is mounted beside.
    WriteTable(table, MountLine("/dev/sr0", loaded, "udf") +
                          MountLine("/dev/sdb1", home.root() + "/stick", "vfat"));
    const QList<OpticalDrive> drives = ListOpticalDrives();
    ASSERT_EQ(drives.size(), 2);
    EXPECT_EQ(drives[0].mountPoint, loaded);
    EXPECT_EQ(drives[0].label, QStringLiteral("My Movie"));
    EXPECT_EQ(drives[0].content, QStringLiteral("DVD"));
    EXPECT_TRUE(drives[0].ready);
    EXPECT_TRUE(drives[1].mountPoint.isEmpty());
    EXPECT_FALSE(drives[1].ready);

    core.drives.bscanClick();
    EXPECT_EQ(pending(), QStringList{loaded});
    EXPECT_EQ(core.window.statusText(), QStringLiteral("DVD: My Movie"));
    EXPECT_TRUE(core.scanner.scanTimer.isActive());
    // The scan cycle reads the disc as a drive: its titles are queued.
    core.scanner.scanNow();
    EXPECT_FALSE(convertColumn().isEmpty());
}

// "Scan for DVD's on startup": the watched folders' start-up scans the drives once, and only
// with the option on.
TEST_F(DiscDrivesCore, TheStartUpScansTheDrivesWhenTheOptionIsOn)
{
    const QString loaded = disc("My Movie");
    if (loaded.isEmpty()) GTEST_SKIP() << test::GeneratedDvd().error.toStdString();
    WriteTable(table, MountLine("/dev/sr0", loaded, "udf"));
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        core.scanner.pendingInput.clear();
        core.options.setChecked("checkbox9x", on);
        core.monitor.startUp();
        EXPECT_EQ(pending(), on ? QStringList{loaded} : QStringList{});
    }
}

TEST_F(DiscDrivesCore, AConvertedDiscGoesToTheSkipList)
{
    const QString loaded = disc("Old Movie");
    if (loaded.isEmpty()) GTEST_SKIP() << test::GeneratedDvd().error.toStdString();
    core.options.setChecked("checkbox13", true);
    core.mounts.stop(); // only the drives of this test see the disc
    DiscDrives drives(DiscDrives::Services{core.flags,
                                           core.log,
                                           core.options,
                                           core.folders,
                                           core.window,
                                           core.engine,
                                           core.scanner,
                                           core.queueControls.queue,
                                           [](const QString&) { return true; },
                                           {}});
    WriteTable(table, MountLine("/dev/sr0", loaded, "udf"));
    drives.bscanClick();
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(core.scanner.skipList(), QStringList{"*" + loaded});
    EXPECT_EQ(core.window.statusText(), QStringLiteral("Old Movie skipped"));
    // Taking the disc out takes its entry off the list.
    drives.discRemoved("/dev/sr0", loaded);
    EXPECT_TRUE(core.scanner.skipList().isEmpty());
}

// Inserted, taken out, inserted again: the rows go to "No" and back to "Yes", no second set
// of rows is queued and the drive is reloaded once; a USB stick changes nothing.
TEST_F(DiscDrivesCore, InsertRemoveAndReinsert)
{
    const QString loaded = disc("My Movie");
    if (loaded.isEmpty()) GTEST_SKIP() << test::GeneratedDvd().error.toStdString();
    const QByteArray dvdLine = MountLine("/dev/sr0", loaded, "udf");
    mount(dvdLine);
    QElapsedTimer clock;
    clock.start();
    while (pending().isEmpty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(core.window.statusText(), QStringLiteral("DVD My Movie added"));
    ASSERT_EQ(pending(), QStringList{loaded});
    core.scanner.scanNow();
    const QStringList queued = convertColumn();
    ASSERT_FALSE(queued.isEmpty());

    mount({});
    EXPECT_EQ(core.window.statusText(), "Drive " + loaded + " removed");
    EXPECT_TRUE(core.flags.discRemoved);
    EXPECT_EQ(convertColumn(), QStringList(queued.size(), QStringLiteral("No")));

    // A USB stick is passed over.
    mount(MountLine("/dev/sdb1", home.root() + "/stick", "vfat"));
    EXPECT_EQ(core.window.statusText(), "Drive " + loaded + " removed");

    mount(dvdLine);
    clock.restart();
    while (core.drives.reloads() == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(core.drives.reloads(), 1);
    EXPECT_EQ(convertColumn(), QStringList(queued.size(), QStringLiteral("Yes")));
    core.scanner.scanNow();
    EXPECT_EQ(convertColumn().size(), queued.size());
    EXPECT_TRUE(test::LogMessages(core.log).contains("Reloading Drive " + loaded));
}

// While an engine of someone else's runs, the reload is passed over and that engine lives.
TEST_F(DiscDrivesCore, ReloadNeverEndsAnEngineItDidNotStart)
{
    const QString loaded = disc("My Movie");
    if (loaded.isEmpty()) GTEST_SKIP() << test::GeneratedDvd().error.toStdString();
    WriteTable(table, MountLine("/dev/sr0", loaded, "udf"));
    core.engine.runner.setCommandLine("sleep 5");
    QString error;
    ASSERT_TRUE(core.engine.runner.run(&error)) << error.toStdString();
    core.flags.setEngineBusy(true);
    core.drives.reloadDrive(loaded);
    EXPECT_EQ(core.drives.reloads(), 0);
    EXPECT_TRUE(core.engine.runner.isRunning());
    core.engine.runner.terminate();
    core.engine.waitForEngineAtMost(5000);
}

// A table that vanishes or holds garbage takes no disc away and is said once.
TEST_F(DiscDrivesCore, ABrokenTableKeepsTheQueueAndIsLoggedOnce)
{
    const QString loaded = disc("My Movie");
    if (loaded.isEmpty()) GTEST_SKIP() << test::GeneratedDvd().error.toStdString();
    mount(MountLine("/dev/sr0", loaded, "udf"));
    core.flags.discRemoved = false;
    QFile::remove(table);
    core.mounts.check();
    core.mounts.check();
    EXPECT_FALSE(core.flags.discRemoved);
    const QStringList log = test::LogMessages(core.log);
    EXPECT_EQ(log.filter("cannot be read").size(), 1);
    WriteTable(table, "\x01\x02 nonsense\n" + MountLine("/dev/sr0", loaded, "udf"));
    core.mounts.check();
    EXPECT_FALSE(core.flags.discRemoved);
    EXPECT_TRUE(DriveReady(loaded));
    EXPECT_FALSE(DriveReady(home.root() + "/missing"));
}

// Without UDisks2 the tray is opened through the device; a failure of both is logged.
TEST(DiscEjectFallback, TheDriveIsEjectedItselfWhenTheBusDoesNotAnswer)
{
    QStringList calls;
    bool refuse = false;
    DiscEject eject([&](const QString& device, QString* error) {
        calls << device;
        if (refuse) *error = QStringLiteral("Device or resource busy");
        return !refuse;
    });
    QStringList lines;
    EXPECT_TRUE(eject.eject("/dev/sr0", &lines));
    EXPECT_EQ(calls, QStringList{"/dev/sr0"});
    EXPECT_EQ(lines, QStringList{"Ejected /dev/sr0"});
    refuse = true;
    lines.clear();
    EXPECT_FALSE(eject.eject("/dev/sr0", &lines));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("Device or resource busy")) << lines[0].toStdString();
}
