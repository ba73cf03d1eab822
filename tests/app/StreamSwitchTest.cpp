// Choosing another audio entry of the current row while the player plays it switches the
// running player's audio stream through its slave input.
#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;

// The player switches without a word; the property query sent after the switch makes it
// name the stream that now plays.
TEST(StreamSwitchTest, SecondAudioEntrySwitchesThePlayingPlayer)
{
    TestHome home;
    FakeHost host;
    MainCore core{host, QDir::currentPath()};
    QTemporaryDir dir;
    const QString clip = dir.path() + "/three languages.mkv";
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
                            "anullsrc=r=44100",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440",
                            "-f",
                            "lavfi",
                            "-i",
                            "anullsrc=r=44100",
                            "-t",
                            "2",
                            "-map",
                            "0:v",
                            "-map",
                            "1:a",
                            "-map",
                            "2:a",
                            "-map",
                            "3:a",
                            "-metadata:s:a:0",
                            "language=ger",
                            "-metadata:s:a:1",
                            "language=eng",
                            "-metadata:s:a:2",
                            "language=swe",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-c:a",
                            "aac",
                            clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);

    // The row as identification leaves it: the player's track lines for this clip.
    SelectionQueue& queue = core.queueControls.queue;
    const int row = queue.identifyRow();
    queue.setCell(row, Q::Number, QStringLiteral("00001"));
    queue.setCell(row, Q::Kind, QStringLiteral("VIDEO"));
    queue.setCell(row, Q::AudioTracks,
                  QStringLiteral("[lavf] stream 1: audio (aac), -aid 0, -alang ger\r\n"
                                 "[lavf] stream 2: audio (aac), -aid 1, -alang eng\r\n"
                                 "[lavf] stream 3: audio (aac), -aid 2, -alang swe"));
    queue.selectRow(row);
    core.flags.gridClicksEnabled = true;
    core.queueControls.queueRowClick();
    ASSERT_EQ(core.options.items("combobox2"),
              QStringList({"0 (ger)AAC", "1 (eng)AAC", "2 (swe)AAC"}));

    QString output;
    QObject::connect(&core.engine, &EngineHost::engineOutput,
                     [&output](const QString& line) { output += line + '\n'; });
    // Playback status lines give the preview its position; they end no identify run here.
    core.flags.previewActive = true;
    QTimer::singleShot(1500, [&core] { core.options.setIndex("combobox2", 1); });
    QTimer::singleShot(3500, [&core] { core.engine.runner.writeLn("quit"); });
    QTimer::singleShot(20000, [&core] { core.engine.runner.terminate(); }); // fail-safe
    ASSERT_TRUE(core.engine.runEngine("/usr/bin/mplayer -slave -identify -quiet -ao null -vo null "
                                      "-loop 0 " +
                                      QuoteArgument(clip)));
    EXPECT_TRUE(output.contains("ANS_switch_audio=1")) << output.right(2000).toStdString();
    EXPECT_EQ(queue.cell(row, Q::AudioChoice), "1 (eng)AAC");
    EXPECT_EQ(queue.cell(row, Q::AudioIndex), "1");
}
