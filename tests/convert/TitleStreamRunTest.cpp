// A title's own audio choice reaches its output through a real run: two titles of one
// Matroska file with a silent German and a tone English track, the English track chosen for
// the second title only by the queue's audio box.
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace kestrova;

namespace {

// The mean volume of a file's first audio stream in dB: about -91 for silence, above -30 for
// the tone; NaN when FFmpeg reports none.
double MeanVolume(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", {"-hide_banner", "-nostats", "-i", path, "-map", "0:a:0", "-af",
                            "volumedetect", "-f", "null", "-"});
    ffmpeg.waitForFinished(60000);
    const QRegularExpressionMatch match =
        QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(ffmpeg.readAll());
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

} // namespace

TEST(TitleStreamRun, OnlyTheTitleWhoseAudioWasSwitchedCarriesTheTone)
{
    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
    ASSERT_TRUE(core.lifecycle.startUp({}));
    core.devicePanel.setDeviceChosen(true);

    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    const QString clip = folder + "/ger-eng.mkv";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=160x120:rate=15",
                            "-f",
                            "lavfi",
                            "-i",
                            "anullsrc=r=44100:cl=mono",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440:sample_rate=44100",
                            "-t",
                            "2",
                            "-map",
                            "0:v",
                            "-map",
                            "1:a",
                            "-map",
                            "2:a",
                            "-metadata:s:a:0",
                            "language=ger",
                            "-metadata:s:a:1",
                            "language=eng",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-c:a",
                            "aac",
                            clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);

    // The queue holds a file once: a second name (a hard link) gives the same file a second
    // title.
    const QString twin = folder + "/ger-eng again.mkv";
    ASSERT_EQ(::link(clip.toLocal8Bit().constData(), twin.toLocal8Bit().constData()), 0);
    core.scanner.addFiles({clip, twin});
    core.scanner.scanNow();
    SelectionQueue& queue = core.queueControls.queue;
    ASSERT_TRUE(queue.isDataRow(1));
    ASSERT_TRUE(queue.isDataRow(2));

    // The second title takes the English track through the box; the first keeps the first.
    queue.selectRow(2);
    core.flags.gridClicksEnabled = true;
    core.queueControls.queueRowClick();
    const QStringList entries = core.options.items("combobox2");
    ASSERT_EQ(entries.size(), 2) << entries.join(", ").toStdString();
    ASSERT_TRUE(entries[1].contains("eng")) << entries[1].toStdString();
    core.options.setIndex("combobox2", 1);
    EXPECT_EQ(queue.cell(2, Q::AudioIndex), "1");
    EXPECT_NE(queue.cell(1, Q::AudioIndex), "1");

    EXPECT_TRUE(core.run.goClick());
    const QStringList produced = core.run.producedFiles();
    ASSERT_EQ(produced.size(), 2) << produced.join(", ").toStdString();
    ASSERT_EQ(core.run.convertgrid.jobCount(), 2);
    const double first = MeanVolume(core.run.convertgrid.cell(1, J::OutputPath));
    const double second = MeanVolume(core.run.convertgrid.cell(2, J::OutputPath));
    EXPECT_LT(first, -60) << "the first title took the tone";
    EXPECT_GT(second, -40) << "the second title kept the silent track";
}
