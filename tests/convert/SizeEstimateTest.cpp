#include "convert/SizeEstimate.h"
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

TEST(SizeEstimateText, LengthsAndRatesGiveTheQueueTexts)
{
    struct Case {
        double seconds, video, audio, speed;
        const char* duration;
        const char* size;
        double megabytes;
    };
    const Case cases[] = {
        {60, 768, 128, 0, "0:01:00", "6.72 MB", 6.72},
        // The time saver: played length first, then the selected one; the size counts the
        // 3273 played seconds.
        {3600, 768, 128, 1.1, "0:54:33(1:00:00)", "366.58 MB", 366.58},
        {60, 768, 128, 1.1, "0:00:55(0:01:00)", "6.16 MB", 6.16},
        // A start point after the stop point leaves a negative length: nothing to convert.
        {-42, 768, 128, 0, "0:00:00", "0.00 MB", 0},
        // Halves of seconds and of bit rates go to the even neighbour.
        {3908.5, 767.5, 128.5, 0, "1:05:08", "437.70 MB", 437.7},
        {7200, 2000, 128, 0, "2:00:00", "1915.20 MB", 1915.2},
        {7200, 2500, 128, 0, "2:00:00", "2365.20 MB", 2365.2},
        // The largest a device allows, for a day: no rounding to exponents, no grouping.
        {86400, 9999, 448, 0, "24:00:00", "112827.60 MB", 112827.6},
    };
    for (const Case& c : cases) {
        const TitleEstimate estimate = EstimateTitle(c.seconds, {c.video, c.audio, c.speed});
        EXPECT_EQ(estimate.duration, c.duration) << c.seconds;
        EXPECT_EQ(estimate.size, c.size) << c.seconds;
        EXPECT_DOUBLE_EQ(estimate.megabytes, c.megabytes) << c.seconds;
    }
}

TEST(SizeEstimateText, TheDecimalPointIsAlwaysAPoint)
{
    const QLocale before;
    for (const auto language : {QLocale::German, QLocale::French, QLocale::English}) {
        QLocale::setDefault(QLocale(language));
        EXPECT_EQ(FormatSizeMB(768, 128, 60), "6.72 MB") << int(language);
        EXPECT_EQ(FormatSizeMB(1000, 0, 8000 * 1234), "1234000.00 MB") << int(language);
    }
    QLocale::setDefault(before);
}

TEST(SizeEstimateText, QueueRowsWithoutALengthKeepTheirTexts)
{
    SelectionQueue queue;
    queue.grid.setRowCount(5);
    const char* lengths[] = {"60", "", "garbage", "3600"};
    for (int row = 1; row <= 4; ++row) {
        queue.setCell(row, Q::RangeSeconds, QLatin1String(lengths[row - 1]));
        queue.setCell(row, Q::Duration, "old");
        queue.setCell(row, Q::FileSize, "old");
    }
    bool changed = false;
    EXPECT_DOUBLE_EQ(EstimateQueueSizes(queue, {768, 128, 0}, &changed), 403.2);
    EXPECT_TRUE(changed);
    const QStringList durations = {queue.cell(1, Q::Duration), queue.cell(2, Q::Duration),
                                   queue.cell(3, Q::Duration), queue.cell(4, Q::Duration)};
    EXPECT_EQ(durations, QStringList({"0:01:00", "old", "0:00:00", "1:00:00"}));
    EXPECT_EQ(queue.cell(2, Q::FileSize), "old");
    EXPECT_EQ(queue.cell(3, Q::FileSize), "0.00 MB"); // text that is no number reads as 0
    EXPECT_EQ(queue.cell(4, Q::FileSize), "403.20 MB");
    EstimateQueueSizes(queue, {768, 128, 0}, &changed);
    EXPECT_FALSE(changed);
    SelectionQueue empty;
    EXPECT_DOUBLE_EQ(EstimateQueueSizes(empty, {768, 128, 0}), 0);
}

TEST(SizeEstimateText, TheWarningIsDueOnlyAboveTheLimit)
{
    struct Case {
        double largest, limit;
        bool on, armed;
        const char* model;
        bool due;
    };
    const Case cases[] = {
        {1915.20, 2000, true, true, "iPhone 4", false},
        {2365.20, 2000, true, true, "iPhone 4", true},
        {2000.00, 2000, true, true, "iPhone 4", false}, // equal is not above
        {2000.01, 2000, true, true, "iPhone 4", true},
        {2365.20, 2000, false, true, "iPhone 4", false}, // "Warn for filesizes over" off
        {2365.20, 2000, true, false, "iPhone 4", false}, // shown already for this model
        {2365.20, 2000, true, true, "XOOM 2", false},    // the tablets play any size
        {2365.20, 2000, true, true, "Motorola xOoM", false},
        {2365.20, 2000, true, true, "", true},
        {2, 1, true, true, "PSP", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LargeFileWarningDue(c.largest, c.limit, c.on, c.armed, c.model), c.due)
            << c.largest << " " << c.model;
    EXPECT_EQ(LargeFileWarningText(2000),
              "The quality settings of your selected profile will create video files larger "
              "than 2000 MB, which might result in playback issues for your selected device.\r\r"
              "To avoid complications, it is recommended to select a different device profile "
              "or lower your video quality settings in \"Modify\"");
}

// The whole core: the changes the estimates follow, and the warning.
class SizeEstimates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.devicePanel.selectDeviceEntry("Apple > iPhone 4");
    }
    SelectionQueue& queue() { return core.queueControls.queue; }
    void addRow(const QString& title, const QString& seconds)
    {
        const int row = queue().identifyRow();
        queue().setCell(row, Q::Number, QString::asprintf("%5.5d", row));
        queue().setCell(row, Q::Kind, "VIDEO");
        queue().setCell(row, Q::Title, title);
        queue().setCell(row, Q::EngineInput, "\"/v/" + title + ".mp4\" ");
        queue().setCell(row, Q::RangeSeconds, seconds);
        queue().setCell(row, Q::Convert, "Yes");
    }
    void setRates(int video, int audio)
    {
        core.options.setNumber("vq", video);
        core.options.setNumber("aq", audio);
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
};

TEST_F(SizeEstimates, EveryChangeTheyDependOnRewritesThem)
{
    addRow("one minute", "60");
    addRow("one hour", "3600");
    QSignalSpy shown(&core.queueControls, &QueueControls::queueChanged);
    setRates(768, 128);
    EXPECT_EQ(queue().cell(1, Q::FileSize), "6.72 MB");
    EXPECT_EQ(queue().cell(2, Q::FileSize), "403.20 MB");
    EXPECT_GE(shown.count(), 1) << "the queue view is told";

    // The time saver, from its check and from its speed; the dynamic-range value shares the
    // speed's handler.
    core.options.setChecked("enableSpeed", true);
    EXPECT_EQ(queue().cell(2, Q::Duration), "0:54:33(1:00:00)");
    EXPECT_EQ(queue().cell(2, Q::FileSize), "366.58 MB");
    core.options.setNumber("spSkinSpinEdit9", 2);
    EXPECT_EQ(queue().cell(1, Q::Duration), "0:00:30(0:01:00)");
    queue().setCell(1, Q::FileSize, "stale");
    core.options.setNumber("spSkinSpinEdit10", 0.7);
    EXPECT_EQ(queue().cell(1, Q::FileSize), "3.36 MB");
    core.options.setChecked("enableSpeed", false);
    EXPECT_EQ(queue().cell(1, Q::Duration), "0:01:00");

    // Splitting a row into halves.
    queue().selectRow(2);
    core.queueControls.queueOperation(QueueControls::QueueOperation::Split);
    EXPECT_EQ(queue().cell(2, Q::FileSize), FormatSizeMB(768, 128, 1801));
    EXPECT_EQ(queue().cell(3, Q::FileSize), FormatSizeMB(768, 128, 1801));

    // A saved queue is loaded with estimates for the rates in force.
    queue().setCell(1, Q::FileSize, "stale");
    core.queueControls.saveState();
    core.queueControls.loadSavedState();
    EXPECT_EQ(queue().cell(1, Q::FileSize), "6.72 MB");
}

TEST_F(SizeEstimates, TheWarningComesOncePerChosenModel)
{
    core.options.setChecked("warning", true);
    core.options.setNumber("spSkinSpinEdit8", 2000);
    addRow("two hours", "7200");
    host.answer = false; // the box is closed
    core.views.show(View::Queue);
    setRates(2000, 128);
    EXPECT_TRUE(host.warnings.isEmpty()) << "1915.20 MB is under the limit";
    setRates(2500, 128);
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_EQ(host.warnings.first(), "Kestrova|" + LargeFileWarningText(2000));
    EXPECT_NE(core.views.current(), View::Device) << "only OK opens the device settings";
    for (const int video : {2600, 3000, 2500})
        setRates(video, 128);
    EXPECT_EQ(host.warnings.size(), 1) << "not again for the same model";

    // Choosing the model again arms it; "OK" opens the device settings as "Modify" does.
    core.views.show(View::Queue);
    host.answer = true;
    core.devicePanel.selectDeviceEntry("Apple > iPhone 4");
    setRates(2500, 128);
    EXPECT_EQ(host.warnings.size(), 2);
    EXPECT_EQ(core.views.current(), View::Device);

    // A tablet that plays files of any size gets no warning.
    core.devicePanel.selectDeviceEntry("Android > XOOM 2");
    setRates(5000, 128);
    EXPECT_EQ(host.warnings.size(), 2);
    EXPECT_TRUE(core.flags.sizeWarningArmed);
}

// The free space follows the output folder: at start-up, when it or the device changes, for
// each job composed and at the end of a run.
TEST_F(SizeEstimates, TheFreeSpaceFollowsTheOutputFolder)
{
    // Start-up measured the default output folder with the system's answer.
    EXPECT_TRUE(core.window.freeSpaceText().startsWith("Drive /"))
        << core.window.freeSpaceText().toStdString();
    EXPECT_TRUE(core.window.freeSpaceText().endsWith(" MB Available"));
    QStringList asked;
    core.freeSpace.setReader([&asked](const QString& folder) {
        asked << folder;
        return FreeSpace{"/mnt/" + QString::number(asked.size()), 1'048'576};
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.path() + "/converted/";
    core.devicePanel.setOutputFolder(output);
    EXPECT_EQ(asked, QStringList{dir.path()}) << "measured where the folder will be made";
    EXPECT_EQ(core.window.freeSpaceText(), "Drive /mnt/1: 1 MB Available");
    core.devicePanel.selectDeviceEntry("Sony > PSP");
    EXPECT_EQ(asked.size(), 2);

    asked.clear();
    addRow("clip", "60");
    const std::pair<int, const char*> picture[] = {
        {Q::Length, "60"},       {Q::VideoFormat, "H264"},  {Q::VideoCodec, "ffh264"},
        {Q::Width, "320"},       {Q::Height, "240"},        {Q::FrameRate, "25.000"},
        {Q::Aspect, "1.3333"},   {Q::RangeStart, "0"},      {Q::RangeEnd, "60"},
        {Q::OutputName, "clip"}, {Q::FileName, "clip.mp4"}, {Q::SourcePath, "/v/clip.mp4"}};
    for (const auto& [column, text] : picture)
        queue().setCell(1, column, QLatin1String(text));
    QStringList commands;
    QObject::connect(&core.engine, &EngineHost::dryRunCommand,
                     [&commands](const QString& line) { commands << line; });
    core.devicePanel.setDeviceChosen(true);
    core.engine.dryRun = true;
    core.run.goClick();
    ASSERT_FALSE(commands.isEmpty()) << "the job was composed";
    EXPECT_EQ(asked.size(), 2) << "the job, and the end of the run";
    for (const QString& folder : asked)
        EXPECT_TRUE(output.startsWith(folder)) << folder.toStdString();
}

} // namespace
