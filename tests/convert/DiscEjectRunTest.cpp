// "Eject DVD when done" against a stand-in disc service on a private bus (the test runs under
// dbus-run-session with DBUS_SYSTEM_BUS_ADDRESS pointed at it), and a disc taken out of its
// drive while a job reads it. The drive is /dev/sr0 of a mount table of the test's own,
// "mounted" on a copy of the generated DVD.
#include "app/MainCore.h"
#include "base/DiscEject.h"
#include "base/OpticalDrives.h"
#include "detect/QueueRow.h"
#include "support/DvdFixture.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");

bool ServiceRegistered()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(kService).value();
}

// The stand-in service, for as long as the object lives; `calls()` are the calls it got.
class StandInService {
public:
    StandInService(const QString& recordFile, const QString& mode)
        : m_recordFile(recordFile)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(UDISKS_STANDIN_PATH), {recordFile, mode});
        QElapsedTimer clock;
        clock.start();
        while (!ServiceRegistered() && m_process.state() != QProcess::NotRunning &&
               clock.elapsed() < 10000)
            m_process.waitForFinished(50);
        m_up = ServiceRegistered();
    }
    ~StandInService()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        QElapsedTimer clock;
        clock.start();
        while (ServiceRegistered() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    bool up() const { return m_up; }
    QStringList calls() const
    {
        QFile file(m_recordFile);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_recordFile;
    QProcess m_process;
    bool m_up = false;
};

// The calls of one eject through the service: the block object asked for, unmounted, its
// drive read and ejected.
const QStringList kEjectCalls{
    "ResolveDevice /org/freedesktop/UDisks2/Manager",
    "Unmount /org/freedesktop/UDisks2/block_devices/standin_sr0",
    "Get /org/freedesktop/UDisks2/block_devices/standin_sr0",
    "Eject /org/freedesktop/UDisks2/drives/StandIn_Drive",
};

QByteArray MountLine(const QString& device, const QString& mountPoint)
{
    QByteArray point = QFile::encodeName(mountPoint);
    point.replace(" ", "\\040");
    return "36 25 11:0 / " + point + " ro,relatime shared:1 - udf " + QFile::encodeName(device) +
           " ro\n";
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QStringList FilesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

// The service is asked for the device's block object; a service that never answers costs one
// short wait, and the device's own eject is tried next; so is it when the service knows no
// such device.
TEST(DiscEjectOnBus, TheServiceEjectsAndASilentOrIgnorantOneFallsBackToTheDevice)
{
    test::TestHome home;
    struct Case {
        const char* mode;
        QStringList calls;   // what the service got
        bool deviceEjected;  // the device's own eject was used
        const char* logPart; // in the log line
    } cases[] = {
        {"answer", kEjectCalls, false, "Ejected /dev/sr0"},
        {"silent", {"ResolveDevice /org/freedesktop/UDisks2/Manager"}, true, "Ejected /dev/sr0"},
        {"unknown-device",
         {"ResolveDevice /org/freedesktop/UDisks2/Manager"},
         true,
         "Ejected /dev/sr0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString record = home.root() + "/calls-" + c.mode;
        StandInService service(record, c.mode);
        if (!service.up()) GTEST_SKIP() << "no private bus for the stand-in disc service";
        QStringList deviceCalls;
        DiscEject eject([&](const QString& device, QString*) {
            deviceCalls << device;
            return true;
        });
        QStringList lines;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(eject.eject("/dev/sr0", &lines));
        // A hung service holds the caller (the window) for a few seconds at most.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(service.calls(), c.calls);
        EXPECT_EQ(deviceCalls, c.deviceEjected ? QStringList{"/dev/sr0"} : QStringList{});
        EXPECT_EQ(lines, QStringList{c.logPart});
    }
}

// A conversion from a drive, with "Eject DVD when done" on.
class EjectRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const test::DvdFixture& dvd = test::GeneratedDvd();
        if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
        discFolder = home.root() + "/My Movie";
        ASSERT_EQ(QProcess::execute("cp", {"-r", dvd.folder, discFolder}), 0);
        table = home.root() + "/mountinfo";
        WriteFile(table,
                  "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + MountLine("/dev/sr0", discFolder));
        MountTableSource source;
        source.mountInfo = table;
        source.devices = {"/dev/sr0"};
        source.devicesGiven = true;
        source.labelFolder = home.root() + "/no-labels";
        SetMountTableSource(source);

        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.scanner.scanTimer.stop();
        core.drives.settleMs = 0;
        core.mounts.start();
        core.devicePanel.setDeviceChosen(true);
        core.options.setIndex("brand", core.options.indexOf("brand", "Generic"));
        core.options.setIndex("model", core.options.indexOf("model", "AVI"));
        core.devicePanel.setOutputFolder(output);
        core.options.setChecked("checkbox11", true);
        core.options.setChecked("checkbox13", false); // a converted disc is queued again
        // No sample pictures: the encoder's first run is the conversion's.
        core.options.setChecked("radiobutton1", true);
        // Every encoder build goes through a script that a mode file steers: "fail-once" and
        // "hang-once" end or hold the first part only, "cut" writes half a file and ends as
        // if the title were over; the real build converts otherwise.
        for (const char* name : {"mencoder.exe", "mencoder2.exe", "mencoder3.exe"}) {
            const QString engine = core.folders.engineFolder + name;
            if (!QFileInfo::exists(engine)) continue;
            ASSERT_TRUE(QFile::rename(engine, engine + ".real"));
            WriteFile(engine,
                      "#!/bin/sh\n"
                      "mode=$(cat '" +
                          QFile::encodeName(modeFile) +
                          "' 2>/dev/null)\n"
                          "marker='" +
                          QFile::encodeName(modeFile) +
                          ".once'\n"
                          "for a; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
                          "case $mode in\n"
                          "fail-once) [ -e \"$marker\" ] || { touch \"$marker\"; exit 1; } ;;\n"
                          "hang-once) [ -e \"$marker\" ] || { touch \"$marker\"; sleep 30; "
                          "exit 0; } ;;\n"
                          "cut) head -c 200000 /dev/zero > \"$out\"; sleep 3; exit 0 ;;\n"
                          "esac\n"
                          "exec \"$0.real\" \"$@\"\n");
            QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QObject::connect(
            &core.run, &ConversionRun::jobEnded,
            [this](int, const QString& status, const QString&) { statuses << status; });
    }
    void TearDown() override { SetMountTableSource(MountTableSource{}); }

    // The disc scanned from its drive; `titles` of its rows are to be converted.
    void queueDisc(int titles)
    {
        SelectionQueue& queue = core.queueControls.queue;
        queue.emptyQueue();
        core.drives.bscanClick();
        core.scanner.scanNow();
        int marked = 0;
        for (int row = 1; row < queue.rowCount(); ++row)
            if (queue.isDataRow(row)) {
                EXPECT_EQ(queue.cell(row, Q::SourcePath), discFolder);
                queue.setCell(row, Q::Convert, marked++ < titles ? "Yes" : "No");
            }
        ASSERT_GE(marked, titles);
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
    QString discFolder, table;
    const QString output = home.root() + "/out";
    const QString modeFile = home.root() + "/encoder-mode";
    QStringList statuses;
};

// Both titles of the disc converted: the disc is unmounted and ejected once, after the last.
// A run with a failed, stopped or skipped job leaves the disc in.
TEST_F(EjectRun, TheDiscIsEjectedOnceAfterARunWithoutTrouble)
{
    struct Case {
        const char* mode;
        const char* press; // "stop" or "skip" during the first part, or nothing
        QStringList calls;
    } cases[] = {
        {"", "", kEjectCalls},
        {"fail-once", "", {}},
        {"hang-once", "stop", {}},
        {"hang-once", "skip", {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.press);
        StandInService service(home.root() + "/calls-" + QString::number(round++), "answer");
        if (!service.up()) GTEST_SKIP() << "no private bus for the stand-in disc service";
        WriteFile(modeFile, c.mode);
        QFile::remove(modeFile + ".once");
        statuses.clear();
        queueDisc(2);
        if (QByteArray(c.press) == "stop")
            QTimer::singleShot(1500, &core, [this] { core.run.stopClick(); });
        else if (QByteArray(c.press) == "skip")
            QTimer::singleShot(1500, &core, [this] { core.run.skipClick(); });
        core.run.goClick();
        ASSERT_EQ(statuses.size(), 2) << statuses.join(" | ").toStdString();
        if (c.calls.isEmpty())
            EXPECT_FALSE(statuses[0].startsWith("Finished")) << statuses[0].toStdString();
        else
            EXPECT_TRUE(statuses[0].startsWith("Finished") && statuses[1].startsWith("Finished"))
                << statuses.join(" | ").toStdString();
        EXPECT_EQ(service.calls(), c.calls);
        const QStringList ejected = test::LogMessages(core.log).filter("Ejected /dev/sr0");
        EXPECT_EQ(ejected.size(), c.calls.isEmpty() ? 0 : 1);
        QDir(output).removeRecursively();
        core.log.clear();
    }
}

// The disc taken out while its title is converted: the engine ends as if the title were
// over, but the job fails and leaves nothing behind.
TEST_F(EjectRun, ADiscTakenOutMidConversionFailsItsJobAndLeavesNoOutput)
{
    WriteFile(modeFile, "cut");
    queueDisc(1);
    QTimer::singleShot(1000, &core, [this] {
        WriteFile(table, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        core.mounts.check();
    });
    EXPECT_FALSE(core.run.goClick());
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses[0].startsWith("FAILED")) << statuses[0].toStdString();
    EXPECT_EQ(FilesIn(output), QStringList{});
    EXPECT_FALSE(
        test::LogMessages(core.log).filter("The disc was taken out of the drive").isEmpty());
    EXPECT_TRUE(test::LogMessages(core.log).filter("Ejected").isEmpty());
}
