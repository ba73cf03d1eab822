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
// bottom; `shift` moves the picture, so that positions of a title differ.
QImage Letterboxed(int top, int bottom, int shift = 0)
{
    QImage p(720, 576, QImage::Format_RGB32);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            p.setPixel(x, y,
                       y < top || y >= 576 - bottom
                           ? qRgb(0, 0, 0)
                           : qRgb(80 + (x * 7 + y + shift) % 170, 80 + (y * 13) % 170,
                                  80 + ((x + y) * 5) % 170));
    return p;
}

QImage Black()
{
    return Letterboxed(576, 0);
}

// Pictures in order; a null one stands for a position that gave none.
class GivenPictures : public CropPictureSource {
public:
    QList<CropSample> jobPictures(JobList&, int, const QStringList& queueRow,
                                  const CropSampling& sampling, QString* why) override
    {
        kinds << queueRow.value(Q::Kind);
        QList<CropSample> taken;
        for (int k = 0; k < sampling.seconds.size(); ++k) {
            seconds << sampling.seconds.at(k);
            if (seconds.size() == stopAfter) stop = true;
            if (stop) break;
            if (pictures.value(k).isNull())
                *why = QStringLiteral("the engine made no sample clip");
            else
                taken.append({sampling.seconds.at(k), pictures.value(k)});
        }
        return taken;
    }
    QList<QImage> pictures;
    QList<int> seconds;
    QStringList kinds;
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

TEST_F(AutoCropTest, AgreedBarsGiveTheCropAndMarkedPicturesAreSaved)
{
    // Four positions show 72-row bands, one is a dark scene that does not decide.
    pictures.pictures = {Letterboxed(72, 72, 0), Letterboxed(72, 72, 1), Black(),
                         Letterboxed(72, 72, 3), Letterboxed(72, 72, 4)};
    ASSERT_EQ(Run(), AutoCropOutcome::Cropped);
    EXPECT_EQ(pictures.seconds, (QList<int>{60, 120, 180, 240, 300}));
    // The margin of two rows beyond each band; no side crop without side bars.
    EXPECT_EQ(Crop(), (QStringList{"0", "0", "74", "74", "crop=720:428:0:74", "720", "428"}));
    EXPECT_EQ(jobs.cell(1, J::PlayerClip), "-v_clip 0 74 0 74");
    EXPECT_EQ(jobs.cell(1, J::FfmpegCrop), "-croptop 74 -cropbottom 74 -cropleft 0 -cropright 0");
    EXPECT_EQ(jobs.cell(1, J::StatusCopy), "Cropdetection");
    EXPECT_TRUE(logLines.contains(
        "Crop detection: dark lines at second 60: left 0, right 0, top 72, bottom 72"))
        << logLines.join('\n').toStdString();
    EXPECT_TRUE(logLines.contains("Crop detection: dark lines at second 180: left dark "
                                  "throughout, right dark throughout, top dark throughout, "
                                  "bottom dark throughout"))
        << logLines.join('\n').toStdString();

    // Red lines on each picture, green ones at the final crop, JPEG pictures.
    const QString temp = folder.path() + "/Temp/";
    for (const char* name : {"1.jpg", "5.jpg", "clip.mp4.jpg"})
        EXPECT_TRUE(QFileInfo::exists(temp + name)) << name;
    // Where the lines cross the black band: red at the first picture's left (column 0, no
    // dark columns), green at the final left crop (column 0) of the last one.
    const QImage first(temp + "1.jpg");
    const QImage final(temp + "clip.mp4.jpg");
    ASSERT_EQ(first.size(), QSize(720, 576));
    ASSERT_EQ(final.size(), QSize(720, 576));
    const QRgb red = first.pixel(0, 30);
    const QRgb green = final.pixel(0, 30);
    EXPECT_GT(qRed(red), qGreen(red) + 50);
    EXPECT_GT(qGreen(green), qRed(green) + 50);
    EXPECT_LT(qGray(final.pixel(300, 30)), 40); // the band itself stays black
}

TEST_F(AutoCropTest, WithoutAgreementNothingIsCut)
{
    struct Case {
        const char* what;
        QList<QImage> pictures;
    };
    const Case cases[] = {
        // Three positions show a top band, two show picture in its rows.
        {"a band at three of five positions",
         {Letterboxed(61, 0, 0), Letterboxed(0, 0, 1), Letterboxed(61, 0, 2), Letterboxed(0, 0, 3),
          Letterboxed(61, 0, 4)}},
        {"a band at one position, dark scenes elsewhere",
         {Letterboxed(72, 72, 0), Black(), Black(), Black(), Black()}},
        // Two positions that gave the same picture (the key frame before both) count once.
        {"the same picture twice, dark scenes elsewhere",
         {Letterboxed(72, 72, 0), Letterboxed(72, 72, 0), Black(), Black(), Black()}},
        {"no bands", {Letterboxed(0, 0, 0), Letterboxed(0, 0, 1)}},
    };
    for (const Case& c : cases) {
        pictures.pictures = c.pictures;
        jobs.setCell(1, J::CropFilter, "crop=1:1:0:0");
        EXPECT_EQ(Run(), AutoCropOutcome::Cropped) << c.what;
        EXPECT_EQ(Crop(), (QStringList{"0", "0", "0", "0", "", "", ""})) << c.what;
        EXPECT_EQ(jobs.cell(1, J::PlayerClip), "") << c.what;
    }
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

    // A source the scan identified by its fallback ("VIDEO*", a file without sound) is
    // sampled like any other.
    queue[Q::Kind] = "VIDEO*";
    options.setNumber("croppoints", 2);
    pictures.pictures = {Letterboxed(72, 72, 0), Letterboxed(72, 72, 1)};
    EXPECT_EQ(Run(), AutoCropOutcome::Cropped);
    EXPECT_EQ(pictures.kinds, QStringList{"VIDEO*"});
    EXPECT_EQ(jobs.cell(1, J::CropFilter), "crop=720:428:0:74");
}

TEST_F(AutoCropTest, PositionsWithoutPictureDoNotDecide)
{
    // The second position gave no picture: the others decide.
    pictures.pictures = {Letterboxed(72, 72, 0), QImage(), Letterboxed(72, 72, 2)};
    options.setNumber("croppoints", 3);
    EXPECT_EQ(Run(), AutoCropOutcome::Cropped);
    EXPECT_EQ(jobs.cell(1, J::CropFilter), "crop=720:428:0:74");

    // None gave a picture: the job is converted whole, and the log says why.
    for (int column = J::CropLeft; column <= J::CropBottom; ++column)
        jobs.setCell(1, column, "0");
    pictures.pictures = {QImage(), QImage(), QImage()};
    EXPECT_EQ(Run(), AutoCropOutcome::Uncropped);
    EXPECT_EQ(Crop(), (QStringList{"0", "0", "0", "0", "", "", ""}));
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.last().contains("no sample clip")) << logLines.last().toStdString();
}

TEST_F(AutoCropTest, AStopEndsTheSamplingWithoutCropTexts)
{
    pictures.pictures = {Letterboxed(72, 72, 0), Letterboxed(72, 72, 1), Letterboxed(72, 72, 2)};
    pictures.stopAfter = 2;
    EXPECT_EQ(Run(), AutoCropOutcome::Stopped);
    EXPECT_EQ(pictures.seconds.size(), 2);
    EXPECT_EQ(Crop(), (QStringList{"", "", "", "", "", "", ""}));
}

TEST_F(AutoCropTest, DeviceFitsAddAllOrHalfOfTheBars)
{
    // A 720 x 576 picture without bars for a 16:9 screen: 171 rows too many, 86 at the top
    // and at the bottom. "Completely" takes them in steps of 4 (88), "Partial" about half (44).
    struct Case {
        const char* option;
        const char* top;
    };
    for (const Case& c : {Case{"radiobutton3", "88"}, Case{"RADIOBUTTON15", "44"}}) {
        options.setChecked(c.option, true);
        options.setNumber("croppoints", 1);
        pictures.pictures = {Letterboxed(0, 0)};
        pictures.seconds.clear();
        for (int column = J::CropLeft; column <= J::CropBottom; ++column)
            jobs.setCell(1, column, "0");
        ASSERT_EQ(Run(), AutoCropOutcome::Cropped) << c.option;
        EXPECT_EQ(jobs.cell(1, J::CropTop), c.top) << c.option;
        EXPECT_EQ(jobs.cell(1, J::CropBottom), c.top) << c.option;
        EXPECT_EQ(jobs.cell(1, J::CropLeft), "0") << c.option;
        options.setChecked(c.option, false);
    }
}

// An engine that never ends is ended by the crop timer after "failsafe" ticks; the job is then
// converted uncropped, and the next engine of the run can start. A file is read by FFmpeg, a
// disc title by the crop-stage engine.
TEST_F(AutoCropTest, TheCropTimerEndsAHangingEngineAndTheRunGoesOn)
{
    const QString hang = folder.path() + "/ffmpeg2.exe";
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
    options.setNumber("croppoints", 3);
    struct Case {
        const char* what;
        QString input;
        const char* why;
    };
    const Case cases[] = {
        {"a file", QuoteArgument(hang) + " ", "FFmpeg was ended by the fail-safe"},
        {"a disc title", "-dvd-device \"/in/disc\" dvd://1 ",
         "the sample clip's engine was ended by the fail-safe"},
    };
    for (const Case& c : cases) {
        jobs.setCell(1, J::Input, c.input);
        engineLog.clear();
        logLines.clear();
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
        EXPECT_EQ(AutoCrop(jobs, 1, queue, env), AutoCropOutcome::Uncropped) << c.what;
        // 11 ticks of 20 ms, once: minutes when the timer fails, seconds when each position
        // waits for it.
        EXPECT_LT(clock.elapsed(), 5000) << c.what;
        EXPECT_TRUE(engines.timedOut()) << c.what;
        EXPECT_FALSE(engine.runner.isRunning()) << c.what;
        EXPECT_FALSE(flags.engineBusy()) << c.what;
        EXPECT_TRUE(engineLog.join('\n').contains("no picture within 10 seconds and was ended"))
            << engineLog.join('\n').toStdString();
        EXPECT_TRUE(logLines.join('\n').contains(c.why)) << logLines.join('\n').toStdString();
        EXPECT_EQ(Crop(), QStringList({"0", "0", "0", "0", "", "", ""})) << c.what;
        // The runner takes the next engine.
        EXPECT_TRUE(engine.runEngine(QuoteArgument("/bin/true"))) << c.what;
    }
}

TEST(AutoCropCommands, OneFFmpegRunReadsEveryPosition)
{
    QTemporaryDir folder;
    const QString file = folder.path() + "/my \"clip\" $(x).mkv";
    QFile(file).open(QIODevice::WriteOnly);
    // Key frames at or before 6 and 12 s, timed from 0; three pictures each.
    EXPECT_EQ(
        ComposeSampleFramesCommand(file, {6, 12}, QSize(960, 540), 3, false, "/s/Temp/", "/e/"),
        "\"/e/ffmpeg2.exe\" -hide_banner -nostdin -nostats -loglevel error -y "
        "-threads 1 -noaccurate_seek -ss 6 -i " +
            QuoteArgument(file) + " -threads 1 -noaccurate_seek -ss 12 -i " + QuoteArgument(file) +
            " -filter_complex "
            "\"[0:V:0]setpts=PTS-STARTPTS,scale=960:540:flags=area,format=gray[p1];"
            "[1:V:0]setpts=PTS-STARTPTS,scale=960:540:flags=area,format=gray[p2]\" "
            "-map [p1] -frames:v 3 -f image2 \"/s/Temp/crop-1-%d.pgm\" "
            "-map [p2] -frames:v 3 -f image2 \"/s/Temp/crop-2-%d.pgm\"");
    // The picture at 40 s exactly.
    EXPECT_EQ(ComposeSampleFramesCommand(file, {40}, QSize(360, 288), 1, true, "/s/", "/e/"),
              "\"/e/ffmpeg2.exe\" -hide_banner -nostdin -nostats -loglevel error -y -threads 1 "
              "-ss 40 -i " +
                  QuoteArgument(file) +
                  " -filter_complex \"[0:V:0]scale=360:288:flags=area,format=gray[p1]\" -map [p1] "
                  "-frames:v 1 -f image2 \"/s/crop-1-%d.pgm\"");
    EXPECT_EQ(SampleFramePath("/s/Temp/", 2, 3), "/s/Temp/crop-2-3.pgm");

    // What FFmpeg can read as one file: one quoted absolute path of a file, whatever encoder
    // options stand around it.
    struct Case {
        QString input;
        QString file;
    };
    const Case cases[] = {
        {QuoteArgument(file) + " ", file},
        {"-demuxer lavf -vc ffvc1 " + QuoteArgument(file) + " ", file},
        {"-dvd-device " + QuoteArgument(file) + " dvdnav://1 ", ""},
        {"br://2 -bluray-device \"/media/disc\" ", ""},
        {QuoteArgument(file) + " " + QuoteArgument(file) + " ", ""}, // joined parts
        {"\"/no/such/clip.mp4\" ", ""},
        {"\"relative.mp4\" ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleFileInput(c.input), c.file) << c.input.toStdString();

    // At most 960 pixels on the longer side, the display aspect kept.
    EXPECT_EQ(AnalysisSize(1920, 1080), QSize(960, 540));
    EXPECT_EQ(AnalysisSize(1080, 1920), QSize(540, 960));
    EXPECT_EQ(AnalysisSize(720, 576), QSize(720, 576));
    EXPECT_EQ(AnalysisSize(3840, 1604), QSize(960, 401));
    EXPECT_EQ(AnalysisSize(0, 480), QSize());
}
