#include "convert/AutoCrop.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/Flags.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "convert/JobList.h"
#include "convert/JobRow.h"
#include "detect/QueueRow.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// A busy 720 x 576 picture with a black band of `top` rows at the top and `bottom` at the
// bottom.
QImage Letterboxed(int top, int bottom)
{
    QImage p(720, 576, QImage::Format_RGB32);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            p.setPixel(x, y,
                       y < top || y >= 576 - bottom
                           ? qRgb(0, 0, 0)
                           : qRgb((x * 7 + y) % 256, (y * 13) % 256, ((x + y) * 5) % 256));
    return p;
}

// Pictures in order; a null one stands for an engine that made none.
class GivenPictures : public CropPictureSource {
public:
    QImage jobPicture(JobList&, int, const QStringList&, int second, QString* why) override
    {
        seconds << second;
        if (seconds.size() == stopAfter) stop = true;
        const QImage p = pictures.value(seconds.size() - 1);
        if (p.isNull()) *why = QStringLiteral("the engine made no sample clip");
        return p;
    }
    QList<QImage> pictures;
    QList<int> seconds;
    int stopAfter = -1;
    bool stop = false;
};

class AutoCropTest : public testing::Test {
protected:
    AutoCropTest()
    {
        jobs.grid.setRowCount(3);
        for (int row : {1, 2}) {
            jobs.setCell(row, J::Number, QString::asprintf("%5.5d", row));
            jobs.setCell(row, J::Input, "\"/in/clip.mkv\" ");
            jobs.setCell(row, J::FileName, "clip.mp4");
            jobs.setCell(row, J::Seconds, "600");
            jobs.setCell(row, J::ScreenSize, " 320 x  180");
            jobs.setCell(row, J::SourceWidth, "720");
            jobs.setCell(row, J::SourceHeight, "576");
            jobs.setCell(row, J::DisplayWidth, "720");
            jobs.setCell(row, J::DisplayHeight, "576");
        }
        queue[Q::Kind] = "VIDEO";
        queue[Q::Width] = queue[Q::DisplayWidth] = "720";
        queue[Q::Height] = queue[Q::DisplayHeight] = "576";
    }

    AutoCropOutcome Run(int row = 1)
    {
        AutoCropEnvironment env{options,
                                pictures,
                                folder.path() + "/Temp/",
                                [this] { return pictures.stop; },
                                [this](const QString& line) { logLines << line; },
                                [](const QString&) {}};
        return AutoCrop(jobs, row, queue, env);
    }

    QStringList Crop(int row = 1) const
    {
        QStringList cells;
        for (int c = J::CropLeft; c <= J::CroppedHeight; ++c)
            cells << jobs.cell(row, c);
        return cells;
    }

    QTemporaryDir folder;
    JobList jobs;
    QStringList queue = QStringList(Q::ColumnCount);
    Options options;
    GivenPictures pictures;
    QStringList logLines;
};

} // namespace

TEST(AutoCropCommands, SamplePositions)
{
    struct Case {
        double length;
        int count;
        bool dvrMs;
        QList<int> expected;
    };
    const Case cases[] = {
        {600, 5, false, {60, 120, 180, 240, 300}},
        {10000, 2, false, {300, 600}}, // a step of 301 or more is 300
        {600, 2, true, {15, 30}},      // "dvr-ms": at most 15
        {3, 1, false, {2}},            // nearest(1.5) is 2
        {0, 3, false, {0, 0, 0}},
        {600, 0, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamplePositions(c.length, c.count, c.dvrMs), c.expected) << c.length;
}

TEST(AutoCropCommands, JobPictureCommandsKeepTheInputOneArgument)
{
    QStringList row(J::ColumnCount);
    const QString hostile = "/in/-a \"$(rm -rf x)\" é.mkv";
    row[J::Input] = QuoteArgument(hostile) + " ";
    row[J::DisplayWidth] = "720";
    row[J::DisplayHeight] = "576";
    row[Q::Aspect] = "1.7778";
    const JobPictureCommands c = ComposeJobPictureCommands(row, 120, "/s/Temp/", "/e/");
    EXPECT_EQ(c.sampleClip, "the*engine -vc mpeg12, -vf scale=720:576  -endpos 2 -nosound -ovc "
                            "lavc -lavcopts vcodec=mpeg4 " +
                                QuoteArgument(hostile) +
                                "  -o \"/s/Temp/temp.avi\" -ss 120 "
                                "-aspect 1.7778");
    EXPECT_TRUE(SplitCommandLine(c.sampleClip).contains(hostile));
    EXPECT_EQ(c.frame, "\"/e/ffmpeg2.exe\" -y -ss 1 -i \"/s/Temp/temp.avi\" -f image2 -vframes "
                       "1 -an \"/s/Temp/temp.jpg\"");

    // An aspect of "0..." is none; a "dvr-ms" input is sampled at second 200 at most.
    row[Q::Aspect] = "0";
    row[J::Input] = "\"/in/show.dvr-ms\" ";
    const QString dvr = ComposeJobPictureCommands(row, 450, "/s/Temp/", "/e/").sampleClip;
    EXPECT_TRUE(dvr.endsWith(" -ss 200")) << dvr.toStdString();
}

TEST_F(AutoCropTest, TheVoteDecidesEachSideAndMarkedPicturesAreSaved)
{
    // Three samples find a top band of 60 rows (the last border row is 60), two find none.
    pictures.pictures = {Letterboxed(61, 0), Letterboxed(0, 0), Letterboxed(61, 0),
                         Letterboxed(0, 0), Letterboxed(61, 0)};
    ASSERT_EQ(Run(), AutoCropOutcome::Cropped);
    EXPECT_EQ(pictures.seconds, (QList<int>{60, 120, 180, 240, 300}));
    EXPECT_EQ(Crop(), (QStringList{"2", "2", "62", "2", "crop=716:512:2:62", "716", "512"}));
    EXPECT_EQ(jobs.cell(1, J::PlayerClip), "-v_clip 2 62 2 2");
    EXPECT_EQ(jobs.cell(1, J::FfmpegCrop), "-croptop 62 -cropbottom 2 -cropleft 2 -cropright 2");
    EXPECT_EQ(jobs.cell(1, J::StatusCopy), "Cropdetection");
    EXPECT_TRUE(logLines.contains("Crop detection : scanning position 5 of 5"));

    // Red lines on each sample, green ones at the final crop, JPEG pictures.
    const QString temp = folder.path() + "/Temp/";
    for (const char* name : {"1.jpg", "5.jpg", "clip.mp4.jpg"})
        EXPECT_TRUE(QFileInfo::exists(temp + name)) << name;
    // Where the lines cross the black band: red at the first sample's left (column 0), green
    // at the final left crop (column 2) of the last sample.
    const QImage first(temp + "1.jpg");
    const QImage final(temp + "clip.mp4.jpg");
    ASSERT_EQ(first.size(), QSize(720, 576));
    ASSERT_EQ(final.size(), QSize(720, 576));
    const QRgb red = first.pixel(0, 30);
    const QRgb green = final.pixel(2, 30);
    EXPECT_GT(qRed(red), qGreen(red) + 50);
    EXPECT_GT(qGreen(green), qRed(green) + 50);
    EXPECT_LT(qGreen(final.pixel(200, 30)), 40); // the band itself stays black
}

TEST_F(AutoCropTest, WhatComesInstead)
{
    // A crop the user set stays, and no picture is taken.
    jobs.setCell(1, J::CropTop, "10");
    EXPECT_EQ(Run(), AutoCropOutcome::UserCrop);
    EXPECT_TRUE(pictures.seconds.isEmpty());
    jobs.setCell(1, J::CropTop, "0");

    // The second part of a split title takes the first part's crop.
    jobs.setCell(1, J::CropFilter, "crop=704:432:0:72");
    jobs.setCell(1, J::CroppedWidth, "704");
    jobs.setCell(2, J::Number, "00002 (p2)");
    EXPECT_EQ(Run(2), AutoCropOutcome::CopiedPart);
    EXPECT_EQ(jobs.cell(2, J::CropFilter), "crop=704:432:0:72");
    EXPECT_EQ(jobs.cell(2, J::CroppedWidth), "704");
    EXPECT_TRUE(pictures.seconds.isEmpty());

    // A "VIDEO*" source has no sample pictures: no crop, and the log says why.
    queue[Q::Kind] = "VIDEO*";
    jobs.setCell(1, J::CropFilter, "crop=1:1:0:0");
    EXPECT_EQ(Run(), AutoCropOutcome::Uncropped);
    EXPECT_EQ(Crop(), (QStringList{"0", "0", "0", "0", "", "", ""}));
    EXPECT_TRUE(pictures.seconds.isEmpty());
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.last().contains("VIDEO*")) << logLines.last().toStdString();
}

TEST_F(AutoCropTest, AMissingPictureLeavesTheJobUncropped)
{
    // The second sample's engine failed: the first sample's picture is not analysed in its
    // place, and the job is converted whole.
    pictures.pictures = {Letterboxed(72, 72), QImage(), Letterboxed(72, 72)};
    jobs.setCell(1, J::CropFilter, "crop=1:1:0:0");
    EXPECT_EQ(Run(), AutoCropOutcome::Uncropped);
    EXPECT_EQ(pictures.seconds.size(), 2);
    EXPECT_EQ(Crop(), (QStringList{"0", "0", "0", "0", "", "", ""}));
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.last().contains("position 2 of 5")) << logLines.last().toStdString();
    EXPECT_TRUE(logLines.last().contains("no sample clip")) << logLines.last().toStdString();
}

TEST_F(AutoCropTest, AStopEndsTheSamplingWithoutCropTexts)
{
    pictures.pictures = {Letterboxed(72, 72), Letterboxed(72, 72), Letterboxed(72, 72)};
    pictures.stopAfter = 2;
    EXPECT_EQ(Run(), AutoCropOutcome::Stopped);
    EXPECT_EQ(pictures.seconds.size(), 2);
    // The stop came while the second picture was taken: only the first (71 and 72) counts,
    // and the four samples not taken keep 0 and win the vote.
    EXPECT_EQ(Crop(), (QStringList{"2", "2", "2", "2", "", "", ""}));
}

TEST_F(AutoCropTest, DeviceFitsAddAllOrHalfOfTheBars)
{
    // A 720 x 576 picture without bars (crop 2 a side) for a 16:9 screen: 85 rows too many at
    // the top and at the bottom. "Completely" takes 84 of them, "Partial" about half, 44.
    struct Case {
        const char* option;
        const char* top;
    };
    for (const Case& c : {Case{"radiobutton3", "86"}, Case{"RADIOBUTTON15", "46"}}) {
        options.setChecked(c.option, true);
        options.setNumber("croppoints", 1);
        pictures.pictures = {Letterboxed(0, 0)};
        pictures.seconds.clear();
        for (int column = J::CropLeft; column <= J::CropBottom; ++column)
            jobs.setCell(1, column, "0");
        ASSERT_EQ(Run(), AutoCropOutcome::Cropped) << c.option;
        EXPECT_EQ(jobs.cell(1, J::CropTop), c.top) << c.option;
        EXPECT_EQ(jobs.cell(1, J::CropBottom), c.top) << c.option;
        EXPECT_EQ(jobs.cell(1, J::CropLeft), "2") << c.option;
        options.setChecked(c.option, false);
    }
}

// An engine that never ends is ended by the crop timer after "failsafe" ticks; the job is then
// converted uncropped, and the next engine of the run can start.
TEST_F(AutoCropTest, TheCropTimerEndsAHangingEngineAndTheRunGoesOn)
{
    const QString hang = folder.path() + "/hang.sh";
    QFile script(hang);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 600\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    Flags flags;
    AppLog log(flags);
    WindowState window(log);
    WorkingFolders folders;
    folders.settingsFolder = folder.path() + "/";
    folders.engineFolder = folder.path() + "/";
    EngineHost engine(flags, log, window, folders);
    engine.setEngineChoice(
        [hang](const QString& line, const QString&, const QString&, QStringList*) {
            return QString(line).replace("the*engine", QuoteArgument(hang));
        });
    QStringList engineLog;
    QObject::connect(&log, &AppLog::lineAppended,
                     [&engineLog](const QString& line) { engineLog << line; });
    options.setNumber("failsafe", 10);
    options.setNumber("croppoints", 1);
    EngineCropPictures engines(engine, flags, log, options, CropFolder(folders.settingsFolder),
                               folders.engineFolder);
    engines.tickMilliseconds = 20;
    AutoCropEnvironment env{options,
                            engines,
                            CropFolder(folders.settingsFolder),
                            [] { return false; },
                            [this](const QString& line) { logLines << line; },
                            [](const QString&) {}};
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(AutoCrop(jobs, 1, queue, env), AutoCropOutcome::Uncropped);
    EXPECT_LT(clock.elapsed(), 20000); // 11 ticks of 20 ms; minutes when the timer fails
    EXPECT_TRUE(engines.timedOut());
    EXPECT_FALSE(engine.runner.isRunning());
    EXPECT_FALSE(flags.engineBusy());
    EXPECT_TRUE(engineLog.join('\n').contains("no picture within 10 seconds and was ended"))
        << engineLog.join('\n').toStdString();
    EXPECT_TRUE(logLines.join('\n').contains("ended by the fail-safe"))
        << logLines.join('\n').toStdString();
    EXPECT_EQ(Crop(), QStringList({"0", "0", "0", "0", "", "", ""}));
    // The runner takes the next engine.
    EXPECT_TRUE(engine.runEngine(QuoteArgument("/bin/true")));
}
