#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// What FFprobe says of a file's first video and audio streams.
struct Streams {
    QString videoCodec, audioCodec;
    int width = 0, height = 0;
    double frameRate = 0, duration = 0;
};

Streams Probe(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    probe.waitForFinished(30000);
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    Streams s;
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"] == "video" && s.videoCodec.isEmpty()) {
            s.videoCodec = stream["codec_name"].toString();
            s.width = stream["width"].toInt();
            s.height = stream["height"].toInt();
            const QStringList rate = stream["avg_frame_rate"].toString().split('/');
            if (rate.size() == 2 && rate[1].toDouble() > 0)
                s.frameRate = rate[0].toDouble() / rate[1].toDouble();
        } else if (stream["codec_type"] == "audio" && s.audioCodec.isEmpty()) {
            s.audioCodec = stream["codec_name"].toString();
        }
    }
    s.duration = root["format"].toObject()["duration"].toString().toDouble();
    return s;
}

void MakeClip(const QString& path, const QString& size, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=" + size + ":rate=30",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440:sample_rate=48000",
                            "-t",
                            QString::number(seconds),
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-c:a",
                            "aac",
                            "-y",
                            path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
}

class ConversionRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.startUp({})); }
    void choose(const QString& brand, const QString& model)
    {
        core.options.setIndex("brand", core.options.indexOf("brand", brand));
        core.options.setIndex("model", core.options.indexOf("model", model));
        ASSERT_EQ(core.options.choiceText("model"), model);
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
};

} // namespace

TEST_F(ConversionRun, TwoSourcesForTwoDevicesGiveFourPlayableFiles)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    MakeClip(folder + "/Holiday clip.mp4", "640x360", 3);
    MakeClip(folder + "/second.mp4", "320x240", 2);
    core.addFolder(folder);
    core.scanNow();
    ASSERT_EQ(core.queue.cell(2, Q::Title), "second");

    choose("Apple", "iPhone 4");
    core.addDeviceClick();
    choose("Generic", "AVI");
    EXPECT_TRUE(core.goClick());

    const QStringList produced = core.producedFiles();
    ASSERT_EQ(produced.size(), 4) << produced.join(", ").toStdString();
    for (const QString& path : produced) {
        SCOPED_TRACE(path.toStdString());
        const Streams s = Probe(path);
        if (path.endsWith(".mp4")) {
            EXPECT_EQ(s.videoCodec, "h264");
            EXPECT_EQ(s.audioCodec, "aac");
            EXPECT_LE(s.width, 960);
            EXPECT_LE(s.height, 640);
        } else {
            EXPECT_TRUE(path.endsWith(".avi"));
            EXPECT_EQ(s.videoCodec, "mpeg4");
            EXPECT_EQ(s.audioCodec, "mp3");
            EXPECT_LE(s.width, 640);
        }
        EXPECT_GT(s.width, 0);
        EXPECT_LE(s.frameRate, 30.01);
        EXPECT_GT(s.duration, 1.5);
    }
    for (int row = 1; row <= 2; ++row)
        EXPECT_EQ(core.queue.cell(row, Q::Convert), "Done");
    EXPECT_TRUE(core.convertgrid.cell(1, J::Status).startsWith("Finished ("));
    EXPECT_FALSE(core.flags.conversionActive);
}

TEST_F(ConversionRun, ABrokenSourceFailsAndTheRunGoesOn)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    MakeClip(folder + "/good.mp4", "320x240", 2);
    home.writeFile("clips/broken.mp4", QByteArray(4000, 'x'));
    core.addFolder(folder);
    core.scanNow();
    choose("Apple", "iPhone 4");
    // Identification found nothing in the broken file; as if it had, it makes a job.
    core.queue.setCell(1, Q::Width, "320");
    core.queue.setCell(1, Q::VideoCodec, "ffh264");
    EXPECT_FALSE(core.goClick());
    EXPECT_EQ(core.producedFiles().size(), 1);
    QStringList statuses;
    for (int row = 1; row <= core.convertgrid.jobCount(); ++row)
        statuses << core.convertgrid.cell(row, J::Status);
    EXPECT_TRUE(statuses.join("|").contains("FAILED")) << statuses.join("|").toStdString();
}

TEST_F(ConversionRun, StopEndsTheRunAndSkipGoesOnWithTheNextJob)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    MakeClip(folder + "/a long one.mp4", "1280x720", 20);
    MakeClip(folder + "/b short.mp4", "320x240", 2);
    core.addFolder(folder);
    core.scanNow();
    choose("Apple", "iPhone 4");

    // Skip during the first job: it ends "Skipped (", the second is converted.
    QTimer::singleShot(1500, &core, [this] { core.skipClick(); });
    core.goClick(); // a skipped job is no failure
    EXPECT_TRUE(core.convertgrid.cell(1, J::Status).startsWith("Skipped ("))
        << core.convertgrid.cell(1, J::Status).toStdString();
    EXPECT_TRUE(core.convertgrid.cell(2, J::Status).startsWith("Finished ("));
    EXPECT_NE(core.queue.cell(1, Q::Convert), "Done");
    EXPECT_EQ(core.queue.cell(2, Q::Convert), "Done");

    // Stop during the first job: both end "Stopped (", nothing more is converted.
    core.queue.setCell(1, Q::Convert, "Yes");
    core.queue.setCell(2, Q::Convert, "Yes");
    const qsizetype before = core.producedFiles().size();
    QTimer::singleShot(1500, &core, [this] { core.stopClick(); });
    EXPECT_FALSE(core.goClick());
    EXPECT_TRUE(core.convertgrid.cell(1, J::Status).startsWith("Stopped ("));
    EXPECT_TRUE(core.convertgrid.cell(2, J::Status).startsWith("Stopped ("))
        << core.convertgrid.cell(2, J::Status).toStdString();
    EXPECT_EQ(core.producedFiles().size(), before);
    EXPECT_EQ(core.queue.cell(1, Q::Convert), "Yes");
    EXPECT_EQ(core.statusText(), "Stopped");
    EXPECT_FALSE(core.flags.conversionActive);
}
