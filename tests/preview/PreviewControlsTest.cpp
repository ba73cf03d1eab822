/*
 * Tests the preview controls in two layers. First come the pure helpers: the composed player
 * command, the still-picture commands, the status text, and the panel and overlay geometry. Then a
 * MainCore runs a shell script in the player's place, checking the lines sent to the player, how
 * starting and stopping interacts with conversions, scans and queue-row loading, crashes, border
 * detection and copying settings to equal rows. The script appends every line it reads to a record
 * file and answers "seek N" with a status line, so tests compare the recorded lines with the
 * expected commands.
 */
#include "preview/PreviewControls.h"
#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "convert/AutoCrop.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;
using kestrova::test::WaitUntil;

namespace {

// Builds a row of Q::ColumnCount cells, all empty except these, for a 12-second 720 x 576 video
// whose range 0..12 gives the start and stop points the protocol tests begin with.
QStringList QueueRow()
{
    QStringList row(Q::ColumnCount);
    row[Q::Number] = "00001";
    row[Q::Kind] = "VIDEO";
    row[Q::Length] = "12";
    row[Q::Width] = "720";
    row[Q::Height] = "576";
    row[Q::DisplayWidth] = "720";
    row[Q::DisplayHeight] = "576";
    // The trailing blank is kept in the cell; it is the double blank after the path in every
    // expected command.
    row[Q::EngineInput] = "\"/v/clip.ts\" ";
    row[Q::RangeStart] = "0";
    row[Q::RangeEnd] = "12";
    return row;
}

// Each case starts from the same row with window id 77 and changes only what it names, so the
// expected text shows which options each choice adds and where they land.
TEST(PreviewCommand, EveryChoiceAddsItsOptions)
{
    // The shared prefix when a window id is set; "the*engine" is the token the fixture later swaps
    // for the script path.
    const QString base = "the*engine \"/v/clip.ts\"  -vo xv,gl,x11 -zoom -vf-add eq2 -slave "
                         "-nokeepaspect -wid 77";
    const struct {
        const char* name;
        std::function<void(PreviewCommandInput&)> change;
        QString expected;
    } cases[] = {
        {"plain", [](PreviewCommandInput&) {}, base + " -brightness 0 -contrast 0 -noautosub"},
        {"no X11 window", [](PreviewCommandInput& in) { in.windowId = 0; },
         "the*engine \"/v/clip.ts\"  -vo xv,gl,x11 -zoom -vf-add eq2 -slave -nokeepaspect "
         "-brightness 0 -contrast 0 -noautosub"},
        {"scene, aspect, unknown length, picture",
         [](PreviewCommandInput& in) {
             // From the expected text: brightness -4 goes out as -20 and contrast 20 as 100, five
             // times the value; the cleared length adds -identify and scene 3 adds -chapter 3.
             in.scenesVisible = true;
             in.scene = 3;
             in.row[Q::Aspect] = "1.78";
             in.row[Q::Length].clear();
             in.brightness = -4;
             in.contrast = 20;
         },
         base + " -chapter 3  -aspect 1.78 -identify -brightness -20 -contrast 100 -noautosub"},
        {"aspect 0 is none", [](PreviewCommandInput& in) { in.row[Q::Aspect] = "0.000"; },
         base + " -brightness 0 -contrast 0 -noautosub"},
        {"audio track up to its first blank",
         [](PreviewCommandInput& in) {
             // Index 1 picks "129 deu (ac3)", and only the text before its first blank, "129",
             // follows -aid; an entry with no blank leaves -aid with nothing after it.
             in.audioEntries = {"128 eng (ac3)", "129 deu (ac3)"};
             in.audioIndex = 1;
         },
         base + " -brightness 0 -contrast 0 -aid 129  -noautosub"},
        {"audio entry without a blank", [](PreviewCommandInput& in) { in.audioEntries = {"x"}; },
         base + " -brightness 0 -contrast 0 -aid  -noautosub"},
        {"stream subtitle with the font",
         [](PreviewCommandInput& in) {
             // A stream subtitle puts "-sid 2" where -noautosub would be, and the font path goes
             // in quotes.
             in.subtitlesOn = true;
             in.subtitleEntry = "2 eng";
             in.fontPath = "/e/mplayer/subfont.ttf";
             in.forcedOnly = true;
         },
         base + " -brightness 0 -contrast 0 -sid 2  -font \"/e/mplayer/subfont.ttf\" "
                "-forcedsubsonly"},
        {"subtitles ticked without an entry",
         [](PreviewCommandInput& in) {
             // Ticked without an entry, -noautosub stays and the closed-caption options follow it.
             in.subtitlesOn = true;
             in.closedCaption = true;
         },
         base + " -brightness 0 -contrast 0 -noautosub -subcc -subfont-autoscale 1 -spuaa 4"},
    };
    for (const auto& c : cases) {
        // A fresh input per case, so no change leaks into the next one.
        PreviewCommandInput in;
        in.row = QueueRow();
        in.windowId = 77;
        c.change(in);
        EXPECT_EQ(ComposePreviewCommand(in), c.expected) << c.name;
    }
}

TEST(PreviewCommand, HostileSubtitleNamesStayOneArgument)
{
    // Shell syntax and quotes, a leading dash and non-ASCII letters must each come back from
    // SplitCommandLine as exactly one argument after "-sub".
    for (const QString& name : {QString("/v/a \"b\" $(rm -rf x).srt"), QString("/v/-x.srt"),
                                QString("/v/Ünïcødé 字幕.srt")}) {
        PreviewCommandInput in;
        in.row = QueueRow();
        in.subtitlesOn = true;
        // The "SRT File: " prefix marks an external file; only the name after it goes behind -sub.
        in.subtitleEntry = "SRT File: " + name;
        in.fontPath = "/e/my \"fonts\"/subfont.ttf";
        const QStringList args = SplitCommandLine(ComposePreviewCommand(in));
        const qsizetype sub = args.indexOf("-sub");
        ASSERT_GE(sub, 0) << name.toStdString();
        // QStringList::value gives an empty string past the end, so a missing argument fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(args.value(sub + 1), name);
        EXPECT_EQ(args.value(args.indexOf("-font") + 1), in.fontPath);
    }
}

TEST(PreviewPicture, HalfTheDisplaySizeAndNoCommandWithoutASize)
{
    QStringList row = QueueRow();
    row[Q::Aspect] = "1.78";
    // 42 is the position in seconds, "/s/Temp/" the folder for temp.avi and temp.jpg, "/e/" the
    // engine folder in front of ffmpeg2.exe. The display size 720 x 576 halves to scale=360:288; a
    // 3-second clip from second 42 is made, and the frame is taken 2 seconds into it.
    JobPictureCommands c = ComposePreviewPictureCommands(row, 42, "/s/Temp/", "/e/");
    EXPECT_EQ(c.sampleClip,
              "the*engine -vc mpeg12, -vf scale=360:288  -aspect 1.78 -endpos 3 -ss 42 -nosound "
              "-ovc lavc -lavcopts vcodec=mpeg4 \"/v/clip.ts\"  -o \"/s/Temp/temp.avi\"");
    EXPECT_EQ(c.frame, "\"/e/ffmpeg2.exe\" -y -ss 2 -i \"/s/Temp/temp.avi\" -f image2 -vframes 1 "
                       "-an \"/s/Temp/temp.jpg\"");
    // A "dvr-ms" input is read no further than second 20; without a display size the coded
    // size is halved.
    row[Q::EngineInput] = "\"/v/show.dvr-ms\" ";
    // A display width of "0" counts as no display size, so the coded 640 x 480 is halved to 320 x
    // 240.
    row[Q::DisplayWidth] = "0";
    row[Q::Width] = "640";
    row[Q::Height] = "480";
    c = ComposePreviewPictureCommands(row, 42, "/s/Temp/", "/e/");
    EXPECT_TRUE(c.sampleClip.contains("scale=320:240 ")) << c.sampleClip.toStdString();
    EXPECT_TRUE(c.sampleClip.contains("-ss 20 ")) << c.sampleClip.toStdString();
    // No size at all: no engine runs, and nothing divides by zero.
    row[Q::Width].clear();
    EXPECT_TRUE(ComposePreviewPictureCommands(row, 42, "/s/Temp/", "/e/").sampleClip.isEmpty());
}

TEST(PreviewStatus, BothFormsAndANegativeSelection)
{
    // The arguments read as current, start, stop, real length and whether seconds are shown in
    // brackets: Total is 95 - 30 = 65 s = 0:01:05, and Real 3725 s = 1:02:05.
    EXPECT_EQ(PreviewStatusText(30, 30, 95, 3725, true),
              "Current: 0:00:30, Start: 0:00:30 (30s), Stop: 0:01:35 (95s), Total: 0:01:05, "
              "Real: 1:02:05");
    EXPECT_EQ(PreviewStatusText(30, 30, 95, 3725, false),
              "Current: 0:00:30, Start: 0:00:30, Stop: 0:01:35, Total: 0:01:05, Real: 1:02:05");
    // A negative current shows as 0:00:00, and a stop before the start gives Total 0:00:00 rather
    // than a negative time.
    EXPECT_EQ(PreviewStatusText(-2, 50, 40, 0, false),
              "Current: 0:00:00, Start: 0:00:50, Stop: 0:00:40, Total: 0:00:00, Real: 0:00:00");
}

TEST(PreviewLayout, PanelFitAndOverlayBands)
{
    // The panel keeps the source's shape inside a 16-pixel margin, centred.
    EXPECT_EQ(FitPreviewPanel({473, 600}, {720, 576}), QRect(8, 117, 457, 365));
    // Inner height 300 - 16 = 284, width 284 * 640 / 480 = 378.67 cut to 378, x = (800 - 378) / 2
    // = 211.
    EXPECT_EQ(FitPreviewPanel({800, 300}, {640, 480}), QRect(211, 8, 378, 284));
    // The 5 x 5 area is raised to 24 x 24: inner width 8, height 8 * 480 / 640 = 6, y = (24 - 6) /
    // 2 = 9.
    EXPECT_EQ(FitPreviewPanel({5, 5}, {640, 480}), QRect(8, 9, 8, 6)); // at least 24 x 24
    // A zero source width gives an empty rectangle instead of dividing by zero.
    EXPECT_TRUE(FitPreviewPanel({800, 600}, {0, 480}).isEmpty());
    // Crop left 100 of 720 shown 457 wide: 63.47 gives 63, plus one.
    const OverlayBands bands = LayOverlayBands({100, 0, 0, 72}, {457, 365}, {720, 576});
    EXPECT_EQ(bands.left, QRect(0, 0, 64, 365));
    // A zero right crop still draws one pixel, at 457 - 1 = 456.
    EXPECT_EQ(bands.right, QRect(456, 0, 1, 365));
    // Bottom 72 of 576 shown 365 high: 45.63 gives 46, plus one is 47, placed at 365 - 47 = 318.
    EXPECT_EQ(bands.bottom, QRect(0, 365 - 47, 457, 47));
    // An unknown source size draws no band.
    EXPECT_EQ(LayOverlayBands({100, 0, 0, 0}, {457, 365}, {0, 0}).left.width(), 0);
}

// A core whose preview player is a stand-in: it records what it reads, prints an output line
// and a status line at second 606, and answers a seek with a status line a second after it.
class PreviewProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        record = home.root() + "/player-input.txt";
        // The script strips carriage returns before recording, so the recorded lines compare
        // without them, and it answers "seek N ..." with "A: N+1.0 V: N.0".
        player = home.writeFile("standin-player.sh",
                                "#!/bin/sh\n"
                                "echo 'VO: [x11] 320x240 => 640x480 Planar YV12'\n"
                                "echo 'A: 606.1 V: 606.0 A-V:  0.000 ct:  0.000'\n"
                                "while IFS= read -r line; do\n"
                                "  line=$(printf '%s' \"$line\" | tr -d '\\r')\n"
                                "  printf '%s\\n' \"$line\" >>'" +
                                    record.toUtf8() +
                                    "'\n"
                                    "  case $line in seek\\ *) set -- $line; "
                                    "echo \"A: $(($2 + 1)).0 V: $2.0 A-V: 0.000\";; esac\n"
                                    "done\n");
        // The written script must be executable for the engine to start it.
        QFile::setPermissions(player, QFile::permissions(player) | QFile::ExeOwner);
        // Every composed command has its "the*engine" token replaced by the quoted script path;
        // the lambda reads player at each call, so a test may change player after SetUp.
        core.engine.setEngineChoice(
            [this](const QString& line, const QString&, const QString&, QStringList*) {
                QString resolved = line;
                return resolved.replace("the*engine", QuoteArgument(player));
            });
        // Stops the scanner's timer so it does not fire during the test.
        core.scanner.scanTimer.stop();
        core.folders.engineFolder = home.engineFolder();
        QDir().mkpath(home.engineFolder());
        // Row 1 holds the test row and is made current; the preview reads its points from it and
        // writes back into its cells.
        core.queueControls.queue.grid.setRow(1, QueueRow());
        core.queueControls.queue.currentRow = 1;
    }
    // Stops the player so no script outlives its test.
    void TearDown() override { core.preview.stopPlayer(); }

    QStringList received() const
    {
        QFile file(record);
        // No record file yet means nothing received, an empty list.
        if (!file.open(QIODevice::ReadOnly)) return {};
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    bool receivedCount(qsizetype count) const
    {
        // At least count lines within 5000 ms; later lines do not make it fail.
        return WaitUntil([&] { return received().size() >= count; }, 5000);
    }
    QString cell(int column) const { return core.queueControls.queue.cell(1, column); }

    TestHome home;
    FakeHost host;
    // Members are built in declaration order, so home and host exist before core takes host.
    MainCore core{host, QDir::currentPath()};
    QString player;
    QString record;
};

TEST_F(PreviewProtocol, CommandsPointsAndTheStreamStart)
{
    PreviewControls& p = core.preview;
    QSignalSpy sizes(&p, &PreviewControls::videoSizeChanged);
    QSignalSpy messages(&p, &PreviewControls::message);
    // 4242 is the window id; it shows up as " -wid 4242" in the command.
    ASSERT_TRUE(p.open(4242));
    // On failure, prints the first message the preview sent, if any.
    ASSERT_TRUE(p.playing()) << (messages.isEmpty() ? "" : messages[0][0].toString().toStdString());
    EXPECT_TRUE(core.flags.engineBusy());
    EXPECT_TRUE(core.flags.previewActive);
    // While the preview plays, the run button is not offered.
    EXPECT_FALSE(core.window.runButtons().go);
    EXPECT_TRUE(p.lastCommandLine().contains(" -wid 4242")) << p.lastCommandLine().toStdString();

    // The first status line: position 606 and the stream start 600.
    ASSERT_TRUE(WaitUntil([&] { return p.position() == 606; }));
    EXPECT_EQ(p.streamStart(), 600);
    ASSERT_TRUE(WaitUntil([&] { return !sizes.isEmpty(); }));
    // The script's output line "320x240 => 640x480" yields 640 x 480, the size after the arrow.
    EXPECT_EQ(p.videoSize(), QSize(640, 480));

    // Held slider: it seeks and the player's lines do not move it.
    p.sliderPressed();
    // Sends "seek 630 2"; the script answers with A: 631.0, but a held slider keeps its own value.
    p.sliderMoved(630);
    ASSERT_TRUE(receivedCount(1));
    // Gives that answer time to arrive, so the next check shows it did not move the position.
    QTest::qWait(200);
    EXPECT_EQ(p.position(), 630);
    p.sliderReleased();
    // 630 less the stream start 600 is stored as 30.
    p.setStartPoint();
    EXPECT_EQ(cell(Q::RangeStart), "30");
    EXPECT_EQ(p.statusText(), "Current: 0:00:30, Start: 0:00:30 (30s), Stop: 0:00:12 (12s), "
                              "Total: 0:00:00, Real: 0:00:12");
    // RangeSeconds keeps the raw 12 - 30 = -18, while Duration and the status Total stop at zero.
    EXPECT_EQ(cell(Q::RangeSeconds), "-18");
    EXPECT_EQ(cell(Q::Duration), "0:00:00");

    // A free slider follows the player.
    p.sliderPressed();
    p.sliderMoved(640);
    p.sliderReleased();
    // The answer to "seek 640" is A: 641.0 V: 640.0; the free slider takes 641, the A: figure.
    ASSERT_TRUE(WaitUntil([&] { return p.position() == 641; }));
    // 641 - 600 = 41 is written as the stop, and 41 - 30 = 11 is the duration.
    p.setStopPoint();
    EXPECT_EQ(cell(Q::RangeEnd), "41");
    EXPECT_EQ(cell(Q::Duration), "0:00:11");
    EXPECT_EQ(cell(Q::RangeSeconds), "11");

    // Scene 2 goes out as "seek_chapter 1 1", one less; brightness 3 and contrast -2 go out five
    // times as large, 15 and -10.
    p.setScene(2);
    p.setBrightness(3);
    p.setContrast(-2);
    core.flags.gridClicksEnabled = true;
    // Only the leading 1.78 of the choice text is sent and written to the Aspect cell.
    p.chooseAspect("1.78:1  (* 16:9)");
    p.videoClick();
    const QStringList expected = {
        "seek 630 2",      "pause ",         "seek 640 2",        "pause ", "seek_chapter 1 1",
        "brightness 15 1", "contrast -10 1", "switch_ratio 1.78", "pause "};
    ASSERT_TRUE(receivedCount(expected.size()));
    EXPECT_EQ(received(), expected);
    EXPECT_EQ(cell(Q::Aspect), "1.78");
    EXPECT_EQ(core.devicePanel.dq.current()[DeviceRow::Brightness], "15");
    EXPECT_EQ(core.devicePanel.dq.current()[DeviceRow::Contrast], "-10");

    // The near-point button: three seconds before the point, a few frames, paused.
    p.showNearStart();
    ASSERT_TRUE(receivedCount(expected.size() + 6));
    EXPECT_EQ(received().mid(expected.size()),
              QStringList({"seek 27 2", "pause ", "pause ", "pause ", "pause ", "pause "}));

    // Closing ends the player; the buttons come back.
    p.windowClosed();
    EXPECT_FALSE(p.playing());
    EXPECT_FALSE(core.flags.engineBusy());
    EXPECT_FALSE(core.flags.previewActive);
    EXPECT_TRUE(core.window.runButtons().go);
    // Nothing is sent to a player that has ended.
    const qsizetype before = received().size();
    p.setBrightness(1);
    // Gives a late write time to show up before the count is compared.
    QTest::qWait(100);
    EXPECT_EQ(received().size(), before);
}

TEST_F(PreviewProtocol, EndsOnlyItsOwnEngineAndWaitsForOthers)
{
    // A process of another part of the program, under an engine's name.
    QFile::link("/bin/sleep", home.engineFolder() + "mplayer.exe");
    QProcess other;
    other.start(home.engineFolder() + "mplayer.exe", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    PreviewControls& p = core.preview;
    QSignalSpy messages(&p, &PreviewControls::message);

    // A conversion runs: the preview does not start and ends nothing.
    core.flags.runInProgress = true;
    // open still returns true, but nothing plays and exactly one message explains why.
    ASSERT_TRUE(p.open(1));
    EXPECT_FALSE(p.playing());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][0].toString(), "The preview does not start while a conversion runs");
    core.flags.runInProgress = false;

    // A scan's engine runs: the preview says why it does not start, and the engine goes on.
    core.engine.runner.setCommandLine(QuoteArgument(home.engineFolder() + "mplayer.exe") + " 30");
    core.flags.setEngineBusy(true);
    QString error;
    ASSERT_TRUE(core.engine.runner.run(&error)) << error.toStdString();
    p.playPreview();
    EXPECT_FALSE(p.playing());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(core.engine.runner.isRunning());
    // Loading a queue row meanwhile ends nothing either.
    core.flags.gridClicksEnabled = true;
    core.queueControls.queueRowClick();
    QTest::qWait(100);
    EXPECT_TRUE(core.engine.runner.isRunning());
    core.engine.runner.terminate();
    // The flag clears once the runner's process has ended.
    ASSERT_TRUE(WaitUntil([&] { return !core.flags.engineBusy(); }));

    // Its own player starts and stops; the other process lives on.
    p.playPreview();
    ASSERT_TRUE(p.playing());
    // playPreview toggles: on a playing preview it stops the player.
    p.playPreview(); // the same call stops it
    EXPECT_FALSE(p.playing());
    // Loading a row ends the preview of the row before.
    p.playPreview();
    ASSERT_TRUE(p.playing());
    core.queueControls.queueRowClick();
    EXPECT_FALSE(p.playing());
    // The next start takes that row's points.
    core.queueControls.queue.setCell(1, Q::RangeEnd, "9");
    p.videoClick();
    ASSERT_TRUE(p.playing());
    EXPECT_EQ(p.stopPoint(), 9);
    // None of the starts or stops above ended the other process.
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

TEST_F(PreviewProtocol, ARunThatStartsEndsThePlayerAndClosesTheWindow)
{
    PreviewControls& p = core.preview;
    QSignalSpy closing(&p, &PreviewControls::closeDue);
    ASSERT_TRUE(p.open(1));
    ASSERT_TRUE(p.playing());
    // The player's pid is kept before the run begins, to check afterwards that the process is
    // gone.
    const pid_t running = core.engine.runner.processId();
    // A conversion starting ends the player and asks once for the window to close.
    emit core.run.runStateChanged(true);
    EXPECT_FALSE(p.playing());
    EXPECT_EQ(closing.size(), 1);
    EXPECT_FALSE(core.flags.engineBusy());
    // kill with signal 0 sends nothing and fails once no such process exists.
    EXPECT_TRUE(WaitUntil([&] { return ::kill(running, 0) != 0; }));
}

TEST_F(PreviewProtocol, APlayerThatCannotStartOrCrashesLeavesAStillPanel)
{
    PreviewControls& p = core.preview;
    QSignalSpy messages(&p, &PreviewControls::message);
    // A path with no file behind it: the start fails and every flag is left clear.
    player = home.root() + "/no such player";
    p.open(1);
    EXPECT_FALSE(p.playing());
    EXPECT_FALSE(core.flags.engineBusy());
    EXPECT_FALSE(core.flags.previewActive);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last()[0].toString().startsWith("The preview could not start: "));

    // A player that dies at once: the panel is still, and a click starts it again.
    player = home.writeFile("crash.sh", "#!/bin/sh\nkill -SEGV $$\n");
    QFile::setPermissions(player, QFile::permissions(player) | QFile::ExeOwner);
    QSignalSpy playing(&p, &PreviewControls::playingChanged);
    p.videoClick();
    // Two changes, on and then off, once the crash is noticed.
    ASSERT_TRUE(WaitUntil([&] { return playing.size() == 2; }));
    EXPECT_FALSE(p.playing());
    EXPECT_FALSE(core.flags.engineBusy());
    p.videoClick();
    // Two more: after a crash a click starts the player again.
    ASSERT_TRUE(WaitUntil([&] { return playing.size() == 4; }));
}

// A 360 x 288 picture with black bands of 36 rows at the top and the bottom.
QImage LetterboxedHalfPicture()
{
    // Half of 720 x 576; black except the rows 36..251, which get coloured stripes 6 pixels wide.
    QImage picture(360, 288, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (int x = 0; x < 360; x += 6)
        painter.fillRect(x, 36, 6, 216, QColor::fromHsv((x * 7) % 360, 255, 200));
    return picture;
}

TEST_F(PreviewProtocol, DetectBordersWritesTheCropOrLeavesIt)
{
    PreviewControls& p = core.preview;
    core.flags.gridClicksEnabled = true;
    QImage next = LetterboxedHalfPicture();
    // Returns whatever next holds; a null image comes with a reason text.
    p.takePicture = [&](const QStringList&, int, QString* why) {
        if (next.isNull()) *why = "the engine made no sample clip";
        return next;
    };
    p.detectBorders();
    EXPECT_EQ(p.crop(), (CropBox{0, 0, 76, 80}));
    EXPECT_EQ(
        QStringList({cell(Q::CropLeft), cell(Q::CropRight), cell(Q::CropTop), cell(Q::CropBottom)}),
        QStringList({"0", "0", "76", "80"}));
    EXPECT_EQ(cell(Q::CropFilter), PreviewCropTexts(720, 576, p.crop()).filter);
    // 576 - 76 - 80 = 416.
    EXPECT_EQ(cell(Q::CroppedHeight), "416");

    // No new picture: the crop stays, and the preview says why.
    QSignalSpy messages(&p, &PreviewControls::message);
    // No picture: the crop and its cells stay as they were, and one message carries the reason.
    next = QImage();
    p.detectBorders();
    EXPECT_EQ(p.crop(), (CropBox{0, 0, 76, 80}));
    EXPECT_EQ(cell(Q::CropTop), "76");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0][0].toString().contains("the engine made no sample clip"));

    // The sliders write their column and the crop texts; "Clear" empties them.
    p.setCrop(PreviewControls::Side::Left, 100);
    EXPECT_EQ(cell(Q::CropLeft), "100");
    // The player clip text lists left, top, right, bottom: 100, 76, 0, 80.
    EXPECT_EQ(cell(Q::PlayerClip), "-v_clip 100 76 0 80");
    p.clearCrop();
    EXPECT_EQ(cell(Q::CropTop), "0");
    // A cleared crop leaves a filter of the full 720 x 576 at offset 0:0.
    EXPECT_EQ(cell(Q::CropFilter), "crop=720:576:0:0");

    // A red band is picture, not a border: only the black one goes.
    next = LetterboxedHalfPicture();
    // The top band is now red; only the black bottom band counts as a border, so the top crop is
    // 0.
    QPainter(&next).fillRect(0, 0, 360, 36, Qt::red);
    p.detectBorders();
    EXPECT_EQ(p.crop(), (CropBox{0, 0, 0, 80}));
}

TEST_F(PreviewProtocol, ApplyToAllEqualSelectionsCopiesTheSixteenColumns)
{
    SelectionQueue& q = core.queueControls.queue;
    // Row 2 equals row 1 except for its number, and row 3 differs in its width.
    q.grid.setRowCount(4);
    QStringList same = QueueRow();
    same[Q::Number] = "00002";
    QStringList other = QueueRow();
    other[Q::Number] = "00003";
    other[Q::Width] = "1280";
    q.grid.setRow(2, same);
    q.grid.setRow(3, other);
    // Each of these sixteen columns gets a distinct value on row 1.
    const int columns[] = {10, 26, 29, 30, 17, 64, 65, 42, 43, 44, 45, 46, 47, 48, 67, 68};
    for (int column : columns)
        q.setCell(1, column, "v" + QString::number(column));
    q.setCell(1, Q::Title, "not copied");
    // Only row 2 is equal, so one row is changed; row 3 keeps its own cells and row 2 keeps its
    // Title.
    EXPECT_EQ(core.preview.applyToAllEqual(), 1);
    for (int column : columns) {
        EXPECT_EQ(q.cell(2, column), "v" + QString::number(column)) << column;
        EXPECT_EQ(q.cell(3, column), other[column]) << column;
    }
    EXPECT_EQ(q.cell(2, Q::Title), same[Q::Title]);
}

} // namespace
