#include "app/MainCore.h"
#include "convert/GridFiles.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

class SavedState : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.startUp({})); }

    void choose(const QString& brand, const QString& model)
    {
        core.options.setIndex("brand", core.options.indexOf("brand", brand));
        core.options.setIndex("model", core.options.indexOf("model", model));
    }
    void addQueueRow(const QString& title)
    {
        const int row = core.queue.identifyRow();
        core.queue.setCell(row, Q::Number, QString::asprintf("%5.5d", row));
        core.queue.setCell(row, Q::Kind, "VIDEO");
        core.queue.setCell(row, Q::Title, title);
        core.queue.setCell(row, Q::EngineInput, "\"/v/" + title + ".mp4\" ");
    }
    QString file(const char* name) const { return home.settingsFolder() + name; }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
};

} // namespace

TEST_F(SavedState, DevicesComeBackAndAnEmptyQueueKeepsTheLastSavedOne)
{
    addQueueRow("first");
    core.saveState();
    core.queue.emptyQueue();

    choose("Apple", "iPhone 4");
    core.addDeviceClick(); // answered "Yes"
    choose("Sony", "PSP");
    EXPECT_EQ(core.options.items("multidevicebox"), QStringList({"01 iPhone 4", "02 PSP"}));
    EXPECT_TRUE(core.devicePanel().multiDeviceVisible);
    core.saveState(); // empty queue: the queue file keeps "first"

    core.clearAllClick();
    EXPECT_EQ(core.dq.deviceCount(), 1);
    EXPECT_FALSE(core.devicePanel().multiDeviceVisible);
    addQueueRow("later");
    core.loadSavedState();
    ASSERT_EQ(core.dq.deviceCount(), 2);
    EXPECT_EQ(core.dq.row(1)[R::Model], "iPhone 4");
    EXPECT_EQ(core.dq.row(2)[R::Model], "PSP");
    EXPECT_EQ(core.dq.currentIndex(), 1);
    EXPECT_EQ(core.options.choiceText("model"), "iPhone 4"); // loaded into the controls
    EXPECT_EQ(core.queue.cell(1, Q::Title), "first");
    EXPECT_TRUE(core.queue.cell(2, Q::Title).isEmpty());

    // The selector moves between targets and loads each into the controls.
    core.options.setIndex("multidevicebox", 1);
    EXPECT_EQ(core.dq.currentIndex(), 2);
    EXPECT_EQ(core.options.choiceText("brand"), "Sony");
    EXPECT_EQ(core.options.choiceText("codec"), "h264_psp");
}

TEST_F(SavedState, StateFilesRoundTripByteForByte)
{
    addQueueRow("a \"quoted\" name");
    addQueueRow("ünïcode");
    core.addDeviceClick();
    core.saveState();
    QFile queueFile(file("laststate_queue_state.txt"));
    QFile devicesFile(file("laststate_devices_state.txt"));
    ASSERT_TRUE(queueFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(devicesFile.open(QIODevice::ReadOnly));
    const QByteArray queueBytes = queueFile.readAll(), deviceBytes = devicesFile.readAll();
    EXPECT_TRUE(deviceBytes.startsWith("24\r\n3\r\nModel\r\n"));

    // A second program run reads them and writes the same bytes again.
    test::FakeHost host2;
    MainCore second{host2, "/opt/kestrova"};
    ASSERT_TRUE(second.startUp({}));
    second.loadSavedState();
    QFile::remove(file("laststate_queue_state.txt"));
    QFile::remove(file("laststate_devices_state.txt"));
    second.saveState();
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
        home.writeFile("home/.local/share/Kestrova/laststate_devices_state.txt", c.devices);
        home.writeFile("home/.local/share/Kestrova/laststate_queue_state.txt", c.queue);
        QSignalSpy errors(&core, &MainCore::errorRaised);
        core.loadSavedState();
        EXPECT_GE(errors.size(), 1);
        EXPECT_GE(core.dq.deviceCount(), 1);
        EXPECT_GE(core.queue.rowCount(), 2);
        EXPECT_EQ(core.queue.grid.columnCount(), Q::ColumnCount);
        EXPECT_TRUE(core.flags.gridClicksEnabled);
    }
}

TEST_F(SavedState, DeviceButtons)
{
    host.answer = false;
    core.addDeviceClick();
    EXPECT_EQ(core.dq.deviceCount(), 1);
    EXPECT_TRUE(host.questions.last().contains("Each item in the queue will be"));
    core.deleteDeviceClick(); // the only device stays
    EXPECT_EQ(core.dq.deviceCount(), 1);

    host.answer = true;
    choose("Apple", "iPhone 4");
    core.addDeviceClick();
    choose("Sony", "PSP");
    core.options.setIndex("multidevicebox", 0);
    core.deleteDeviceClick();
    EXPECT_EQ(core.dq.deviceCount(), 1);
    EXPECT_EQ(core.dq.current()[R::Model], "PSP");
    EXPECT_EQ(core.options.choiceText("model"), "PSP");

    core.setOutputFolder(home.root() + "/out");
    EXPECT_EQ(core.dq.current()[R::Output], home.root() + "/out/");
    core.clearAllClick();
    EXPECT_EQ(core.dq.current()[R::Model], "PSP"); // the controls' model fills the target again
}
