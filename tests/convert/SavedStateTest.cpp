/*
 * Tests that the queue, the device targets and the optional conversion status survive a save and a
 * fresh start of the core. Each test starts a MainCore on a FakeHost inside a TestHome, drives
 * options and panel clicks, then checks the device list, the queue grid and the files in the
 * settings folder. Round-trip tests build a second or third core on the same home, so one run's
 * files are read by another. Broken-file tests write raw bytes into the state files and check that
 * loading reports an error yet leaves usable grids.
 */
#include "app/MainCore.h"
#include "base/GridFiles.h"
#include "convert/ConversionRun.h"
#include "convert/ConversionStatus.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

// Members are initialised in declaration order, and core takes host by reference, so home and host
// must stay declared before core.
class SavedState : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.lifecycle.startUp({})); }

    // Each choice is made by the position that indexOf finds for the text, as a user picking from
    // the list would.
    void choose(const QString& brand, const QString& model)
    {
        core.options.setIndex("brand", core.options.indexOf("brand", brand));
        core.options.setIndex("model", core.options.indexOf("model", model));
    }
    void addQueueRow(const QString& title)
    {
        // The Number cell is the row zero-padded to five digits, e.g. row 1 gives "00001"; the
        // engine input is the quoted path with a trailing space.
        const int row = core.queueControls.queue.identifyRow();
        core.queueControls.queue.setCell(row, Q::Number, QString::asprintf("%5.5d", row));
        core.queueControls.queue.setCell(row, Q::Kind, "VIDEO");
        core.queueControls.queue.setCell(row, Q::Title, title);
        core.queueControls.queue.setCell(row, Q::EngineInput, "\"/v/" + title + ".mp4\" ");
    }
    // The name is appended by plain concatenation; no separator is added.
    QString file(const char* name) const { return home.settingsFolder() + name; }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
};

} // namespace

TEST_F(SavedState, DevicesComeBackAndAnEmptyQueueKeepsTheLastSavedOne)
{
    // The queue file is written with one row, then the queue is emptied so the later save finds
    // nothing to write.
    addQueueRow("first");
    core.queueControls.saveState();
    core.queueControls.queue.emptyQueue();

    choose("Apple", "iPhone 4");
    core.devicePanel.addDeviceClick(); // answered "Yes"
    // After the add, choosing PSP changes the new target, so the selector lists both numbered
    // entries.
    choose("Sony", "PSP");
    EXPECT_EQ(core.options.items("multidevicebox"), QStringList({"01 iPhone 4", "02 PSP"}));
    EXPECT_TRUE(core.devicePanel.state().multiDeviceVisible);
    core.queueControls.saveState(); // empty queue: the queue file keeps "first"

    core.devicePanel.clearAllClick();
    EXPECT_EQ(core.devicePanel.dq.deviceCount(), 1);
    EXPECT_FALSE(core.devicePanel.state().multiDeviceVisible);
    // "later" shows that loading replaces the current queue: row 1 gets "first" and row 2 ends up
    // empty.
    addQueueRow("later");
    core.queueControls.loadSavedState();
    ASSERT_EQ(core.devicePanel.dq.deviceCount(), 2);
    EXPECT_EQ(core.devicePanel.dq.row(1)[R::Model], "iPhone 4");
    EXPECT_EQ(core.devicePanel.dq.row(2)[R::Model], "PSP");
    EXPECT_EQ(core.devicePanel.dq.currentIndex(), 1);
    EXPECT_EQ(core.options.choiceText("model"), "iPhone 4"); // loaded into the controls
    EXPECT_EQ(core.queueControls.queue.cell(1, Q::Title), "first");
    EXPECT_TRUE(core.queueControls.queue.cell(2, Q::Title).isEmpty());

    // The selector moves between targets and loads each into the controls.
    core.options.setIndex("multidevicebox", 1);
    EXPECT_EQ(core.devicePanel.dq.currentIndex(), 2);
    EXPECT_EQ(core.options.choiceText("brand"), "Sony");
    EXPECT_EQ(core.options.choiceText("codec"), "h264_psp");
}

TEST_F(SavedState, StateFilesRoundTripByteForByte)
{
    // Quotes and non-ASCII letters check that the file encoding survives a read and a rewrite.
    addQueueRow("a \"quoted\" name");
    addQueueRow("ünïcode");
    core.devicePanel.addDeviceClick();
    core.queueControls.saveState();
    QFile queueFile(file("laststate_queue_state.txt"));
    QFile devicesFile(file("laststate_devices_state.txt"));
    ASSERT_TRUE(queueFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(devicesFile.open(QIODevice::ReadOnly));
    const QByteArray queueBytes = queueFile.readAll(), deviceBytes = devicesFile.readAll();
    // The device file starts with header lines joined by CRLF.
    EXPECT_TRUE(deviceBytes.startsWith("24\r\n3\r\nModel\r\n"));

    // A second program run reads them and writes the same bytes again.
    test::FakeHost host2;
    MainCore second{host2, "/opt/kestrova"};
    ASSERT_TRUE(second.lifecycle.startUp({}));
    second.queueControls.loadSavedState();
    // Removing the files first means the compared bytes come only from the second core's save.
    QFile::remove(file("laststate_queue_state.txt"));
    QFile::remove(file("laststate_devices_state.txt"));
    second.queueControls.saveState();
    // Both files are reopened so the reads see the newly written files rather than the earlier
    // read position.
    queueFile.close();
    devicesFile.close();
    ASSERT_TRUE(queueFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(devicesFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(queueFile.readAll(), queueBytes);
    EXPECT_EQ(devicesFile.readAll(), deviceBytes);
}

TEST_F(SavedState, BrokenStateFilesLoadWhatTheyCanAndSaySo)
{
    const struct {
        QByteArray devices;
        QByteArray queue;
    } cases[] = {
        {"24\r\n", QByteArray("00001\0VIDEO\0half", 16)},          // truncated
        {"x\r\ny\r\n", QByteArray(5000, '\1')},                    // garbage counts, empty rows
        {"24\r\n99999999999\r\nModel\r\n", QByteArray("\0\1", 2)}, // absurd row count
    };
    for (const auto& c : cases) {
        // These relative paths under the test home are the files that loadSavedState reads.
        home.writeFile("home/.local/share/Kestrova/laststate_devices_state.txt", c.devices);
        home.writeFile("home/.local/share/Kestrova/laststate_queue_state.txt", c.queue);
        // A new spy for each case makes the error count start at zero.
        QSignalSpy errors(&core.window, &WindowState::errorRaised);
        core.queueControls.loadSavedState();
        EXPECT_GE(errors.size(), 1);
        // Whatever fails, at least one target, two queue rows, the full column set and enabled
        // grid clicks must remain.
        EXPECT_GE(core.devicePanel.dq.deviceCount(), 1);
        EXPECT_GE(core.queueControls.queue.rowCount(), 2);
        EXPECT_EQ(core.queueControls.queue.grid.columnCount(), Q::ColumnCount);
        EXPECT_TRUE(core.flags.gridClicksEnabled);
    }
}

TEST_F(SavedState, DeviceButtons)
{
    // Declining the question keeps the device count at one, and the question text is still
    // checked.
    host.answer = false;
    core.devicePanel.addDeviceClick();
    EXPECT_EQ(core.devicePanel.dq.deviceCount(), 1);
    EXPECT_TRUE(host.questions.last().contains("Each item in the queue will be"));
    core.devicePanel.deleteDeviceClick(); // the only device stays
    EXPECT_EQ(core.devicePanel.dq.deviceCount(), 1);

    host.answer = true;
    choose("Apple", "iPhone 4");
    core.devicePanel.addDeviceClick();
    choose("Sony", "PSP");
    core.options.setIndex("multidevicebox", 0);
    // The first target (iPhone 4) is deleted, so PSP becomes current and is loaded into the
    // controls.
    core.devicePanel.deleteDeviceClick();
    EXPECT_EQ(core.devicePanel.dq.deviceCount(), 1);
    EXPECT_EQ(core.devicePanel.dq.current()[R::Model], "PSP");
    EXPECT_EQ(core.options.choiceText("model"), "PSP");

    core.devicePanel.setOutputFolder(home.root() + "/out");
    // The stored folder gets a trailing slash.
    EXPECT_EQ(core.devicePanel.dq.current()[R::Output], home.root() + "/out/");
    core.devicePanel.clearAllClick();
    EXPECT_EQ(core.devicePanel.dq.current()[R::Model],
              "PSP"); // the controls' model fills the target again
}

// Targets that come back from the saved state are the user's choice: "Go" does not ask again.
// Without a saved list, or with one cut short, the choice stays the user's to make.
TEST_F(SavedState, RestoredTargetsCountAsChosen)
{
    // With no saved files, loading does not mark a device as chosen.
    core.queueControls.loadSavedState(); // nothing saved yet
    EXPECT_FALSE(core.devicePanel.deviceChosen());

    choose("Apple", "iPhone 4");
    core.queueControls.saveState();
    test::FakeHost host2;
    MainCore second{host2, "/opt/kestrova"};
    ASSERT_TRUE(second.lifecycle.startUp({}));
    EXPECT_FALSE(second.devicePanel.deviceChosen());
    second.queueControls.loadSavedState();
    EXPECT_EQ(second.devicePanel.dq.row(1)[R::Model], "iPhone 4");
    EXPECT_TRUE(second.devicePanel.deviceChosen());

    QFile devices(file("laststate_devices_state.txt"));
    ASSERT_TRUE(devices.open(QIODevice::ReadWrite));
    const QByteArray whole = devices.readAll();
    // Cutting the file to half its size, e.g. 100 bytes to 50, leaves the target list incomplete,
    // so the third core must not count it as chosen.
    devices.resize(whole.size() / 2);
    devices.close();
    test::FakeHost host3;
    MainCore third{host3, "/opt/kestrova"};
    ASSERT_TRUE(third.lifecycle.startUp({}));
    third.queueControls.loadSavedState();
    EXPECT_FALSE(third.devicePanel.deviceChosen());
}

namespace {

// Two jobs with every cell filled, as a run leaves them.
void FillJobs(JobList& jobs)
{
    // Each cell becomes "name column", e.g. "second 11", and then Number is overwritten with the
    // padded row number.
    jobs.clear();
    for (const char* name : {"first", "second"}) {
        const int row = jobs.appendJobRow();
        for (int column = 0; column < J::ColumnCount; ++column)
            jobs.setCell(row, column, QStringLiteral("%1 %2").arg(name).arg(column));
        jobs.setCell(row, J::Number, QString::asprintf("%5.5d", row));
    }
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(SavedState, ConversionStatusComesBackWithItsShownColumnsOnly)
{
    // With the option on, exitApp writes the status file and saves the option in the settings
    // file.
    core.options.setChecked("savestatus", true);
    FillJobs(core.run.convertgrid);
    core.lifecycle.exitApp();
    ASSERT_TRUE(QFile::exists(file("laststatus_state.txt")));

    // The next start reads it (the option comes from the settings file).
    test::FakeHost host2;
    MainCore second{host2, "/opt/kestrova"};
    // The spy is attached before startUp because the status is loaded during start-up.
    QSignalSpy changed(&second.run, &ConversionRun::jobsChanged);
    ASSERT_TRUE(second.lifecycle.startUp({}));
    EXPECT_GE(changed.size(), 1);
    const JobList& jobs = second.run.convertgrid;
    // Row 0 holds the column titles, so two jobs make three rows.
    ASSERT_EQ(jobs.rowCount(), 3);
    EXPECT_EQ(jobs.jobCount(), 2);
    for (int column = 0; column < J::ColumnCount; ++column) {
        EXPECT_EQ(jobs.cell(0, column), JobList::columnTitle(column)) << column;
        for (int row = 1; row <= 2; ++row) {
            // Only visible columns are stored; hidden ones come back empty.
            const QString expected = JobList::isVisibleColumn(column)
                                         ? core.run.convertgrid.cell(row, column)
                                         : QString();
            EXPECT_EQ(jobs.cell(row, column), expected) << row << ", " << column;
        }
    }
    EXPECT_EQ(jobs.cell(2, J::FileName), "second 11");
    EXPECT_EQ(jobs.cell(2, J::Status), "second 73");
    // Closing again writes the same bytes.
    const QByteArray saved = Bytes(file("laststatus_state.txt"));
    second.lifecycle.exitApp();
    EXPECT_EQ(Bytes(file("laststatus_state.txt")), saved);
}

TEST_F(SavedState, ConversionStatusOffIsNeitherWrittenNorRead)
{
    FillJobs(core.run.convertgrid);
    core.lifecycle.exitApp();
    // With the option off at exit, no status file is written.
    EXPECT_FALSE(QFile::exists(file("laststatus_state.txt")));

    // A file left from earlier is not read while the option is off.
    JobList jobs;
    FillJobs(jobs);
    ASSERT_TRUE(SaveConversionStatus(jobs, home.settingsFolder(), nullptr));
    test::FakeHost host2;
    MainCore second{host2, "/opt/kestrova"};
    ASSERT_TRUE(second.lifecycle.startUp({}));
    // The settings saved at exit keep the option off, so the file written just before is ignored.
    EXPECT_EQ(second.run.convertgrid.jobCount(), 0);
}

TEST_F(SavedState, ABrokenConversionStatusIsSetAsideAndSaidAtStartUp)
{
    JobList saved;
    FillJobs(saved);
    // A valid file is written first so the broken cases can be cut from its bytes.
    ASSERT_TRUE(SaveConversionStatus(saved, home.settingsFolder(), nullptr));
    const QByteArray whole = Bytes(file("laststatus_state.txt"));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut short", whole.left(whole.size() - 10)},
        {"cut within the titles", whole.left(20)},
        {"empty", {}},
        {"not a job list", QByteArray("00001\0VIDEO\0clip\1", 17)},
    };
    core.options.setChecked("savestatus", true);
    // Exiting stores the option as on, so each new core tries to read the status file.
    core.lifecycle.exitApp(); // the settings file with the option on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers from the previous case, including the .broken copy, are removed so each rename
        // and check stands alone.
        QFile::remove(file("laststatus_state.txt"));
        QFile::remove(file("laststatus_state.txt.broken"));
        home.writeFile("home/.local/share/Kestrova/laststatus_state.txt", c.bytes);
        test::FakeHost host2;
        MainCore second{host2, "/opt/kestrova"};
        QSignalSpy errors(&second.window, &WindowState::errorRaised);
        ASSERT_TRUE(second.lifecycle.startUp({}));
        // Each broken file raises exactly one error naming both the original path and the new one.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0][0].toString().startsWith(
            "The conversion status of the last run was not loaded: " +
            file("laststatus_state.txt")))
            << errors[0][0].toString().toStdString();
        EXPECT_TRUE(errors[0][0].toString().endsWith("; the file was renamed to " +
                                                     file("laststatus_state.txt.broken")));
        EXPECT_EQ(second.run.convertgrid.jobCount(), 0);
        // The grid keeps two rows but holds no jobs.
        EXPECT_EQ(second.run.convertgrid.rowCount(), 2);
        // Nothing is lost: the bytes are kept under the new name.
        EXPECT_FALSE(QFile::exists(file("laststatus_state.txt")));
        EXPECT_EQ(Bytes(file("laststatus_state.txt.broken")), c.bytes);
    }
}
