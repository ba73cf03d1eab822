#include "convert/ConversionProgress.h"

#include "base/CommandLine.h"
#include "base/Grid.h"
#include "base/LineAssembler.h"
#include "catalogue/DeviceTable.h"
#include "convert/JobRow.h"
#include "detect/TitleText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace kestrova;

namespace {

// Progress lines as Debian's MEncoder 1.5 and FFmpeg 5.1 print them, converting generated
// clips of 4 and 100 seconds (each line ends with a carriage return in the engine's output).
const char kEncoderStart[] =
    "Pos:   0.0s      1f ( 1%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]";
const char kEncoder39[] =
    "Pos:  39.9s   1000f (39%)  0.00fps Trem:   0min   2mb  A-V:0.060 [103:63]";
const char kEncoder79[] =
    "Pos:  79.9s   2000f (79%) 1175.09fps Trem:   0min   2mb  A-V:0.060 [103:63]";
const char kEncoderHalf[] =
    "Pos:   2.5s     63f (100%)  0.00fps Trem:   0min   0mb  A-V:0.077 [202:127]";
const char kEncoderHalf2[] =
    "Pos:   3.5s     89f (100%)  0.00fps Trem:   0min   0mb  A-V:0.051 [196:127]";
const char kFfmpeg12[] = "frame=  316 fps=0.0 q=2.0 size=     256kB time=00:00:12.64 bitrate= "
                         "165.9kbits/s speed=24.5x    ";
const char kFfmpegLast[] = "frame= 2500 fps=625 q=2.0 Lsize=    3575kB time=00:01:40.02 bitrate= "
                           "292.8kbits/s speed=  25x    ";
const char kFfmpegStart[] = "frame=    1 fps=0.0 q=4.7 size=      10kB time=00:00:00.04 "
                            "bitrate=2084.4kbits/s speed=0.412x    ";

// The stretch from 9.4 to 11.4 seconds of the 100-second clip, as five of the encoder's
// carriage-return rewrites.
const char* const kEncoderStretch[] = {
    "Pos:   9.4s    236f ( 9%)  0.00fps Trem:   0min   2mb  A-V:0.059 [103:63]\r",
    "Pos:   9.9s    249f (11%)  0.00fps Trem:   0min   1mb  A-V:0.061 [101:63]\r",
    "Pos:  10.4s    261f (11%)  0.00fps Trem:   0min   1mb  A-V:0.060 [106:63]\r",
    "Pos:  10.9s    274f (11%)  0.00fps Trem:   0min   2mb  A-V:0.059 [105:63]\r",
    "Pos:  11.4s    286f (12%)  0.00fps Trem:   0min   1mb  A-V:0.061 [106:63]\r",
};
const int kStretchSeconds[] = {9, 10, 10, 11, 11};

const QString kEncoderCommand =
    "\"/home/u/.Kestrova/mencoder3.exe\" \"/v/clip.mp4\"  -ovc lavc -oac mp3lame -o \"/o/c.avi\"";
const QString kFfmpegCommand =
    "\"/home/u/.Kestrova/ffmpeg2.exe\" -i \"/v/clip.mp4\" -vcodec mpeg4 \"/o/c.avi\"";
const QString kDvdCommand = "\"/home/u/.Kestrova/mencoder.exe\" -dvd-device /media/DISC/VIDEO_TS "
                            "dvdnav://1 -ovc lavc -o \"/o/d.avi\"";

constexpr qint64 kStart = 5'000'000; // the clock reading when a part starts

RunContext Context(const QString& command, int failSafe = 45)
{
    RunContext context;
    context.commandLine = command;
    context.conversionActive = true;
    context.failSafeSeconds = failSafe;
    return context;
}

// The clock reading of tick n of a part started at kStart.
qint64 TickTime(int n)
{
    return kStart + qint64(n) * ConversionProgress::TickMilliseconds;
}

// Ticks `count` times from tick `first` on and returns the actions of the ticks that
// ended engines or interrupted one, by tick number.
struct WatchdogEvents {
    QList<int> kills;
    QList<int> interrupts;
};
WatchdogEvents TickSilently(ConversionProgress& progress, const RunContext& context, int first,
                            int count)
{
    WatchdogEvents events;
    for (int n = first; n < first + count; ++n) {
        const TickActions actions = progress.tick(TickTime(n), context);
        if (actions.killAllEngines) events.kills << n;
        if (actions.interruptEngine) events.interrupts << n;
    }
    return events;
}

Grid Jobs(const QList<QList<std::pair<int, QString>>>& rows)
{
    Grid grid(J::ColumnCount, 1);
    for (const auto& cells : rows) {
        const int row = grid.appendRow();
        for (const auto& [column, text] : cells)
            grid.setCell(row, column, text);
    }
    return grid;
}

} // namespace

TEST(ProgressLines, PositionsOfRealAndOddLines)
{
    struct Case {
        QString line;
        QString command;
        std::optional<qint64> position;
    };
    const Case cases[] = {
        {kEncoderStart, kEncoderCommand, 0},
        {kEncoder39, kEncoderCommand, 40},
        {kEncoder79, kEncoderCommand, 80},
        // Whole seconds, halves to the even neighbour.
        {kEncoderHalf, kEncoderCommand, 2},
        {kEncoderHalf2, kEncoderCommand, 4},
        // The encoder form does not depend on the engine that runs.
        {kEncoder39, kFfmpegCommand, 40},
        {kFfmpegStart, kFfmpegCommand, 0},
        {kFfmpeg12, kFfmpegCommand, 12},
        {kFfmpegLast, kFfmpegCommand, 100},
        {QString(kFfmpegLast).replace("00:01:40.02", "00:01:23.45"), kFfmpegCommand, 83},
        {QString(kFfmpegLast).replace("00:01:40.02", "01:00:00,99"), kFfmpegCommand, 3600},
        {QString(kFfmpegLast).replace("00:01:40.02", "12.7"), kFfmpegCommand, 13},
        // ffmpeg lines count only while ffmpeg converts.
        {kFfmpeg12, kEncoderCommand, std::nullopt},
        // Before the first frame ffmpeg has no time yet.
        {"frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A", kFfmpegCommand,
         std::nullopt},
        {"size=       0kB time=00:00:01.00", kFfmpegCommand, std::nullopt}, // no "bitrate"
        {"frame=   26 bitrate= 528.4kbits/s time=00:00:01.04 size=67kB", kFfmpegCommand,
         std::nullopt},
        // The "Encoded:" form.
        {"Encoded: Encoded: 45.2s (1130 frames), Elapsed: 00:00:30", kEncoderCommand, 45},
        {"Encoded:  7,5s  Elapsed 3s", kEncoderCommand, 8},
        // Position texts of up to 7 characters only.
        {"Pos:12345.6s 308640f ( 5%)  0.00fps Trem: 999min 999mb  A-V:0.000 [0:0]", kEncoderCommand,
         12346},
        {"Pos:123456.7s 3086418f ( 5%)  0.00fps Trem: 999min 999mb  A-V:0.000 [0:0]",
         kEncoderCommand, std::nullopt},
        // Odd lines.
        {"Pos:   1,5s     38f (55%)  0.00fps Trem:   0min   0mb  A-V:0.079 [221:127]",
         kEncoderCommand, 2},
        {"Pos:  -0.4s      1f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]", kEncoderCommand,
         0},
        {"Pos:   1.0s     25f (", kEncoderCommand, std::nullopt}, // a piece of a line
        {"Pos:   1.0sTrem:", kEncoderCommand, std::nullopt},
        {"Pos: abc s Trem:", kEncoderCommand, std::nullopt},
        {"Pos: nan s Trem:", kEncoderCommand, std::nullopt},
        {"Pos: 1,000s Trem:", kEncoderCommand, 1},
        {"1 duplicate frame(s)!", kEncoderCommand, std::nullopt},
        {"", kEncoderCommand, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(ReadProgressPosition(c.line, c.command), c.position);
    }
}

TEST(ProgressDisplay, SpeedPercentAndTimesLeft)
{
    // 300 of 600 seconds after 150 seconds of work; 900 seconds in this and later jobs.
    EXPECT_EQ(ProgressStatusLine(300, 600, 2.0, 900),
              "0:05:00 of 0:10:00, 2.00x, 50.00%, 0:02:30 left, total: 0:05:00 left");
    EXPECT_EQ(ProgressStatusLine(1, 3, 0.5, 0),
              "0:00:01 of 0:00:03, 0.50x, 33.33%, 0:00:04 left, total: 0:00:00 left");
    EXPECT_EQ(ProgressCaption("2 of 3 : ", 50, "2.00x"), "2 of 3 : 50.00% (2.00x)");
    EXPECT_EQ(StatusPrefix(2, 3), "2 of 3 : ");
    EXPECT_EQ(SpeedText(0, 10), "");
    EXPECT_EQ(SpeedText(137, 100), "1.37x");
    EXPECT_EQ(SpeedText(3, 0), "3.00x"); // less than a second of work counts as one
    EXPECT_EQ(SpeedText(0.2, 0), "0.20x");

    // The same through the timer: a line read during the part, shown at the next tick.
    ConversionProgress progress;
    progress.startPart(600, 900, StatusPrefix(2, 3), kStart);
    const RunContext context = Context(kEncoderCommand);
    progress.lineRead("Pos: 300.0s   7500f (50%) 50.00fps Trem:   2min   9mb  A-V:0.040 [800:128]",
                      context);
    const TickActions actions = progress.tick(kStart + 150'400, context);
    EXPECT_EQ(progress.value(), 300);
    EXPECT_EQ(progress.speedText(), "2.00x");
    ASSERT_TRUE(actions.statusLine);
    EXPECT_EQ(*actions.statusLine,
              "0:05:00 of 0:10:00, 2.00x, 50.00%, 0:02:30 left, total: 0:05:00 left");
    EXPECT_EQ(actions.caption, "2 of 3 : 50.00% (2.00x)");
    EXPECT_TRUE(actions.showRunButtons);
    EXPECT_TRUE(actions.keepAwake);

    // A tick without a new line changes nothing but keeps the caption.
    const TickActions quiet = progress.tick(kStart + 151'500, context);
    EXPECT_FALSE(quiet.statusLine);
    EXPECT_FALSE(quiet.showRunButtons);
    EXPECT_EQ(quiet.caption, "2 of 3 : 50.00% (2.00x)");
    RunContext awake = context;
    awake.blockPowerManagement = false;
    EXPECT_FALSE(progress.tick(kStart + 152'600, awake).keepAwake);
}

TEST(ProgressDisplay, ValueStaysWithinTheBar)
{
    const RunContext context = Context(kFfmpegCommand);
    ConversionProgress progress;
    // The engine reports more than the job's length: the bar is full.
    progress.startPart(4, 4, "1 of 1 : ", kStart);
    progress.lineRead(QString(kFfmpegLast).replace("00:01:40.02", "00:00:04.02"), context);
    progress.tick(TickTime(2), context);
    EXPECT_EQ(progress.value(), 4);
    // An unknown length: the first reading finds no room, then the maximum becomes 1.
    progress.startPart(0, 0, "1 of 1 : ", kStart);
    progress.lineRead(kFfmpeg12, context);
    TickActions actions = progress.tick(TickTime(1), context);
    EXPECT_EQ(progress.value(), 0);
    EXPECT_EQ(progress.maximum(), 1);
    EXPECT_FALSE(actions.statusLine);
    progress.lineRead(kFfmpegLast, context);
    actions = progress.tick(TickTime(2), context);
    EXPECT_EQ(progress.value(), 1);
    ASSERT_TRUE(actions.statusLine);
    EXPECT_EQ(actions.caption, "1 of 1 : 100.00% (0.50x)");
}

TEST(ProgressLines, FirstLineAfterATickIsShownAndOnlyDuringARun)
{
    ConversionProgress progress;
    progress.startPart(100, 100, "1 of 1 : ", kStart);
    RunContext context = Context(kEncoderCommand);
    progress.lineRead("Opening video filter: [scale]", context);
    EXPECT_EQ(progress.pendingLine(), "");
    progress.lineRead(kEncoder39, context);
    progress.lineRead(kEncoder79, context);
    EXPECT_EQ(progress.pendingLine(), kEncoder39);
    progress.tick(TickTime(1), context);
    EXPECT_EQ(progress.value(), 40);
    EXPECT_EQ(progress.pendingLine(), "");
    progress.lineRead(kEncoder79, context);
    progress.tick(TickTime(2), context);
    EXPECT_EQ(progress.value(), 80);

    // An unreadable position keeps the value.
    progress.lineRead("Pos:123456.7s 3086418f ( 5%)  0.00fps Trem: 999min 999mb", context);
    progress.tick(TickTime(3), context);
    EXPECT_EQ(progress.value(), 80);

    // Outside a run no line waits.
    context.conversionActive = false;
    progress.lineRead(kEncoderStart, context);
    EXPECT_EQ(progress.pendingLine(), "");
}

TEST(ProgressLines, CarriageReturnRewritesAsTheRunnerReportsThem)
{
    const RunContext context = Context(kEncoderCommand);
    QByteArray stream;
    for (const char* line : kEncoderStretch)
        stream += line;

    // Pieces that end at the rewrites: every tick shows the line of its piece.
    {
        ConversionProgress progress;
        progress.startPart(100, 100, "", kStart);
        LineAssembler assembler([&](const QByteArray& line, bool) {
            progress.lineRead(QString::fromUtf8(line), context);
        });
        for (int i = 0; i < 5; ++i) {
            assembler.feed(QByteArray(kEncoderStretch[i]));
            progress.tick(TickTime(i + 1), context);
            EXPECT_EQ(progress.value(), kStretchSeconds[i]) << i;
        }
    }
    // Pieces of any size: a snapshot may mix the new line with the tail of the one before
    // it, but every reading stays on the bar, and the last snapshot is the last line.
    for (const int size : {1, 3, 7, 50, 97, 1024}) {
        SCOPED_TRACE(size);
        ConversionProgress progress;
        progress.startPart(100, 100, "", kStart);
        LineAssembler assembler([&](const QByteArray& line, bool) {
            progress.lineRead(QString::fromUtf8(line), context);
        });
        int tick = 0;
        for (qsizetype at = 0; at < stream.size(); at += size) {
            assembler.feed(stream.mid(at, size));
            progress.tick(TickTime(++tick), context);
            EXPECT_GE(progress.value(), 0);
            EXPECT_LE(progress.value(), 100);
        }
        EXPECT_EQ(progress.value(), 11);
        EXPECT_EQ(progress.idleTicks(), 1);
    }
}

TEST(ProgressLines, OtherEffectsOfOutputLines)
{
    ConversionProgress progress;
    progress.startJob(kStart);
    progress.startPart(100, 100, "", kStart);
    const RunContext context = Context(kEncoderCommand);

    EXPECT_TRUE(progress.lineRead("  dvdcss debug: disc is scrambled", context).protectedDisc);
    EXPECT_TRUE(progress.lineRead("dvdcss debug: disc reports copyright information 0x1", context)
                    .protectedDisc);
    EXPECT_FALSE(progress.lineRead("dvdcss debug: disc reports copyright information 0x0", context)
                     .protectedDisc);

    // Playback status lines go to the preview position reader.
    const LineEffects status = progress.lineRead("A:  12.3 V:  12.4 A-V:  0.100", context);
    ASSERT_TRUE(status.previewPosition);
    EXPECT_EQ(*status.previewPosition, 6.0);
    EXPECT_EQ(progress.lastStatusLine(), "A:  12.3 V:  12.4 A-V:  0.100");
    EXPECT_FALSE(progress.lineRead(kFfmpeg12, context).previewPosition);

    // mkvmerge output on the status line.
    RunContext mkv = context;
    mkv.commandLine = "\"/home/u/.Kestrova/mkvmerge.exe\" -o \"/o/a.mkv\" \"/v/a.mkv\"";
    const LineEffects fix = progress.lineRead("Progress: 42%", mkv);
    ASSERT_TRUE(fix.statusLine);
    EXPECT_EQ(*fix.statusLine, "MKV Fix: Progress: 42%");
    EXPECT_FALSE(progress.lineRead("Progress: 42%", context).statusLine);

    // A failed join is kept for the job, across parts.
    EXPECT_FALSE(progress.joinFailed());
    progress.lineRead("pts value 4.2 is smaller than the previous one", context);
    progress.startPart(100, 100, "", kStart);
    EXPECT_TRUE(progress.joinFailed());
    progress.startJob(kStart);
    EXPECT_FALSE(progress.joinFailed());

    // "os:" alone marks progress as seen.
    EXPECT_FALSE(progress.progressSeen());
    progress.lineRead("Pos:", context);
    EXPECT_TRUE(progress.progressSeen());
}

TEST(Watchdog, SilentDiscEngineIsRestartedOnceThenGivenUp)
{
    const RunContext context = Context(kDvdCommand, 10);
    ConversionProgress progress;
    progress.startJob(kStart);
    progress.startPart(600, 600, "1 of 1 : ", kStart);

    // Up to the fail-safe value nothing happens; then the part times out, once.
    WatchdogEvents events = TickSilently(progress, context, 1, 20);
    EXPECT_EQ(events.kills, QList<int>{11});
    EXPECT_TRUE(progress.timedOut());
    EXPECT_FALSE(progress.failed()); // disc inputs are not failed by the silent-engine rule
    progress.engineEnded(true);
    EXPECT_TRUE(progress.timedOut());
    EXPECT_FALSE(progress.restartDue(true, true));   // Stop was pressed
    EXPECT_FALSE(progress.restartDue(false, false)); // "Faster DVD conversions" is off
    ASSERT_TRUE(progress.restartDue(false, true));

    EXPECT_EQ(SafeAccessCommand(kDvdCommand, false),
              "\"/home/u/.Kestrova/mencoder2.exe\" -dvd-device /media/DISC dvdnav://1 -ovc lavc "
              "-o \"/o/d.avi\"");

    // The restarted part stays silent too: it times out again and is not restarted.
    progress.restartPart(TickTime(21));
    EXPECT_FALSE(progress.timedOut());
    events = TickSilently(progress, context, 22, 15);
    EXPECT_EQ(events.kills, QList<int>{32});
    progress.engineEnded(true);
    EXPECT_FALSE(progress.restartDue(false, true));

    const JobEnd end = progress.endJob(TickTime(40), {});
    EXPECT_TRUE(end.failed);
    EXPECT_EQ(end.status, "FAILED ");
    EXPECT_FALSE(end.checkOutput);

    // A timer that had stopped before the engine ended leaves no time-out behind.
    progress.startPart(600, 600, "", kStart);
    TickSilently(progress, context, 1, 11);
    progress.engineEnded(false);
    EXPECT_FALSE(progress.restartDue(false, true));
}

TEST(Watchdog, FailSafeConditions)
{
    struct Case {
        const char* what;
        QString command;
        bool progressLine;
        int firstKill; // 0: none within a minute
        bool failed;
    };
    const Case cases[] = {
        // A file engine that prints nothing fails after 30 ticks, before the fail-safe.
        {"silent file", kEncoderCommand, false, 31, true},
        // Once a progress line was seen only the silent-engine rule remains.
        {"file after progress", kEncoderCommand, true, 31, true},
        {"disc after progress", kDvdCommand, true, 0, false},
        {"disc", kDvdCommand, false, 46, false},
        {"second pass", kEncoderCommand + " -lavcopts vpass=2:vcodec=mpeg4 -x pass=2", false, 0,
         false},
        {"blu-ray", "\"/e/mencoder3.exe\" -bluray-device /media/BD br://1", false, 46, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunContext context = Context(c.command);
        ConversionProgress progress;
        progress.startPart(600, 600, "", kStart);
        if (c.progressLine) progress.lineRead(kEncoderStart, context);
        const WatchdogEvents events = TickSilently(progress, context, 1, 60);
        EXPECT_EQ(events.kills.isEmpty() ? 0 : events.kills.first(), c.firstKill);
        EXPECT_EQ(progress.failed(), c.failed);
        if (c.failed) {
            EXPECT_EQ(progress.value(), 0);
        }
    }

    // Output keeps every rule away, whatever it says.
    const RunContext context = Context(kEncoderCommand, 10);
    ConversionProgress progress;
    progress.startPart(600, 600, "", kStart);
    for (int n = 1; n <= 100; ++n) {
        if (n % 9 == 0) progress.lineRead("Skipping frame!", context);
        EXPECT_FALSE(progress.tick(TickTime(n), context).killAllEngines) << n;
    }
    // The fail-safe value is read within its range of 10 to 60.
    const RunContext tooShort = Context(kDvdCommand, 0);
    progress.startPart(600, 600, "", kStart);
    EXPECT_EQ(TickSilently(progress, tooShort, 1, 12).kills, QList<int>{11});
}

TEST(Watchdog, DiscEngineStuckAtTheEndIsInterruptedAndEndsNormally)
{
    const RunContext context = Context(kDvdCommand, 10);
    ConversionProgress progress;
    progress.startJob(kStart);
    progress.startPart(100, 100, "1 of 1 : ", kStart);
    const QString atEnd =
        "Pos: 100.0s   2501f (100%) 500.00fps Trem:   0min   2mb  A-V:0.007 [103:63]";
    progress.lineRead(kEncoder79, context);
    progress.tick(TickTime(1), context);
    // The engine goes on printing at 100 %: only the stall ticks grow.
    QList<int> interrupts;
    QStringList log;
    for (int n = 2; n <= 40; ++n) {
        progress.lineRead(atEnd, context);
        const TickActions actions = progress.tick(TickTime(n), context);
        EXPECT_FALSE(actions.killAllEngines) << n;
        if (actions.interruptEngine) interrupts << n;
        log << actions.logLines;
    }
    EXPECT_EQ(interrupts, QList<int>{17}); // 16 ticks at the maximum, Ctrl+C once
    EXPECT_EQ(log, QStringList{"Skipped"});
    progress.engineEnded(true);
    EXPECT_FALSE(progress.restartDue(false, true));
    const JobEnd end = progress.endJob(TickTime(40), {});
    EXPECT_EQ(end.status, "Finished (2.27x)"); // 100 seconds in 44
    EXPECT_TRUE(end.checkOutput);
    EXPECT_EQ(progress.value(), 0);
}

TEST(JobEnding, StatusSpeedAndFailure)
{
    struct Case {
        bool stopped, skipped, failed, joinFailed;
        int position;
        qint64 elapsed;
        QString device, templ;
        QString speed, status, statusLine;
        bool endFailed, checkOutput;
        bool progressRead = false; // a progress line with a position was read
    };
    const QString mpeg2 = "-ovc lavc -lavcopts vcodec=mpeg2video";
    const Case cases[] = {
        {false, false, false, false, 300, 150, "Ipod", "", "2.00x", "Finished (2.00x)",
         "Conversions completed", false, true},
        {false, false, false, false, 0, 150, "Ipod", "", "", "FAILED ", "Conversions completed",
         true, false},
        {false, false, false, false, 0, 150, "to MPEG", mpeg2, "", "Finished ()",
         "Conversions completed", false, true},
        {false, false, false, false, 0, 150, "to MPEG", "-ovc x264", "", "FAILED ",
         "Conversions completed", true, false},
        {false, false, true, false, 300, 150, "Ipod", "", "2.00x", "FAILED ",
         "Conversions completed", true, false},
        {false, false, false, true, 300, 150, "Ipod", "", "2.00x", "JOIN FAILED ",
         "Conversions completed", false, true},
        {false, true, false, true, 300, 150, "Ipod", "", "2.00x", "Skipped (2.00x)", "", false,
         false},
        {false, true, false, false, 0, 150, "Ipod", "", "", "Skipped ()", "", true, false},
        // Stopped: the speed shown last stays; no failure is decided.
        {true, true, false, false, 0, 150, "Ipod", "", "1.37x", "Stopped (1.37x)", "Stopped", false,
         false},
        {false, false, false, false, 5, 0, "Ipod", "", "5.00x", "Finished (5.00x)",
         "Conversions completed", false, true},
        // A part of less than a second: its position was read, it is no failure.
        {false, false, false, false, 0, 0, "Ipod", "", "", "Finished ()", "Conversions completed",
         false, true, true},
        {false, false, true, false, 0, 0, "Ipod", "", "", "FAILED ", "Conversions completed", true,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        JobEndContext context;
        context.stopped = c.stopped;
        context.skipped = c.skipped;
        context.deviceName = c.device;
        context.templateText = c.templ;
        const JobEnd end =
            EndJob(context, c.failed, c.joinFailed, c.position, c.elapsed, "1.37x", c.progressRead);
        EXPECT_EQ(end.speedText, c.speed);
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.failed, c.endFailed);
        EXPECT_EQ(end.checkOutput, c.checkOutput);
        EXPECT_EQ(end.statusLine, c.statusLine);
        EXPECT_EQ(end.logStatusLine, c.statusLine == "Conversions completed");
    }

    EXPECT_EQ(RestartStatus("14:00:01  "), "Restart 14:00:01  ");
    EXPECT_EQ(RestartedStatus("00:00:00  "), "Restarted 00:00:00  ");
}

// Parts shorter than a second end before the first tick; their last progress line says
// 0.0 to 0.4 seconds. Progress it is: the job is no failure, and its speed comes from the
// exact position. Only a part that printed no position fails.
TEST(JobEnding, PartsShorterThanASecond)
{
    struct Case {
        const char* what;
        QString command;
        QStringList lines;
        int maximum; // job column 15: the source's length rounded
        QString status;
    };
    const Case cases[] = {
        {"one frame",
         kEncoderCommand,
         {kEncoderStart, "Skipping frame!",
          "Pos:   0.0s      2f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]"},
         0,
         "Finished ()"},
        {"0.2 s",
         kEncoderCommand,
         {"Pos:   0.1s      4f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.009 [0:0]",
          "Pos:   0.2s      7f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.016 [0:0]"},
         0,
         "Finished (0.20x)"},
        {"0.7 s",
         kEncoderCommand,
         {"Pos:   0.7s     21f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.016 [0:0]"},
         1,
         "Finished (1.00x)"},
        {"one frame, ffmpeg", kFfmpegCommand, {kFfmpegStart}, 0, "Finished ()"},
        {"no position",
         kEncoderCommand,
         {"Skipping frame!", "Video stream: 0.033 secs 2 frames"},
         0,
         "FAILED "},
        // An ffmpeg line counts only for an ffmpeg command.
        {"ffmpeg line of another engine", kEncoderCommand, {kFfmpegStart}, 0, "FAILED "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunContext context = Context(c.command);
        ConversionProgress progress;
        progress.startJob(kStart);
        progress.startPart(c.maximum, c.maximum, "1 of 1 : ", kStart);
        for (const QString& line : c.lines)
            progress.lineRead(line, context);
        progress.engineEnded(true);
        progress.finishPart(c.command);
        const JobEnd end = progress.endJob(kStart + 400, {});
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.checkOutput, c.status != "FAILED ");
        // The next job starts from nothing.
        progress.startJob(kStart);
        progress.startPart(60, 60, "", kStart);
        EXPECT_FALSE(progress.progressRead());
        EXPECT_EQ(progress.endJob(kStart + 400, {}).status, "FAILED ");
    }
}

TEST(RunSteps, AfterAPart)
{
    using P = PartStep;
    PartStepInput in;
    in.deviceName = "Ipod";
    in.extension = "mp4";
    EXPECT_EQ(PartSteps(in), QList<P>{P::ShowFreeSpace});

    in.saveStateOnClose = true;
    in.deviceName = "Fuse";
    in.galleryImage = true;
    in.extension = "amvx";
    EXPECT_EQ(PartSteps(in), (QList<P>{P::ShowFreeSpace, P::SaveQueueState, P::SansaFix,
                                       P::MakeGalleryImage, P::AmvRename}));

    PartStepInput thumbs;
    thumbs.extension = "mp4x";
    for (const char* device : {"Playstation Phone", "PlayStation Vita", "PLAYSTATION 3"}) {
        thumbs.deviceName = device; // in any letter case
        EXPECT_EQ(PartSteps(thumbs), (QList<P>{P::ShowFreeSpace, P::MakeThumbnail, P::Mp4Remux}))
            << device;
    }
    thumbs.deviceName = "Fuse 2";
    thumbs.thumbnails = true;
    EXPECT_EQ(PartSteps(thumbs), (QList<P>{P::ShowFreeSpace, P::MakeThumbnail, P::Mp4Remux}));

    // The Sansa Fuze's remux follows its job name as the composition writes it, and the
    // name "Fuse" of queues saved before the player's name was corrected.
    const DeviceRow* fuze = nullptr;
    DeviceTable devices;
    devices.load();
    for (const DeviceRow& row : devices.rows())
        if (row[DeviceRow::Brand] == "Sansa" && row[DeviceRow::Format] == "xvid_mp3_sansa")
            fuze = &row;
    ASSERT_NE(fuze, nullptr);
    EXPECT_EQ((*fuze)[DeviceRow::Model].toStdString(), "Fuze");
    const std::pair<QString, bool> names[] = {
        {CleanTitle((*fuze)[DeviceRow::Model]), true},
        {"Fuse", true},
        {"FUZE", true},
        {CleanTitle("Fuze (TCPMP)"), false}, // an HTC phone
        {"Fuze 2", false},
        {"Fuzebox", false},
    };
    for (const auto& [name, remux] : names) {
        PartStepInput part;
        part.deviceName = name;
        EXPECT_EQ(PartSteps(part).contains(P::SansaFix), remux) << name.toStdString();
    }

    // The disc leaves the drive after the last part of the last job that reads it.
    PartStepInput disc;
    disc.ejectWhenDone = disc.sourceIsDriveRoot = disc.lastJobForSource = disc.lastPart = true;
    EXPECT_EQ(PartSteps(disc), (QList<P>{P::ShowFreeSpace, P::EjectDisc, P::ForgetDiscSource}));
    for (bool PartStepInput::*blocker :
         {&PartStepInput::ejectWhenDone, &PartStepInput::sourceIsDriveRoot,
          &PartStepInput::lastJobForSource, &PartStepInput::lastPart}) {
        PartStepInput not_ = disc;
        not_.*blocker = false;
        EXPECT_EQ(PartSteps(not_), QList<P>{P::ShowFreeSpace});
    }
    for (bool PartStepInput::*blocker :
         {&PartStepInput::stopped, &PartStepInput::skipped, &PartStepInput::failed}) {
        PartStepInput not_ = disc;
        not_.*blocker = true;
        EXPECT_EQ(PartSteps(not_), QList<P>{P::ShowFreeSpace});
    }
}

TEST(RunSteps, AfterAJob)
{
    using S = JobEndStep;
    JobEnd finished;
    finished.checkOutput = true;
    JobEndStepInput in;
    in.outputExists = true;
    in.extension = "mp4";
    EXPECT_EQ(JobEndSteps(finished, in),
              (QList<S>{S::Mp4PostProcessing, S::AddToPlaylist, S::MarkDone, S::AddToHistory,
                        S::ShowStatusLine}));
    in.extension = "mp4x";
    EXPECT_EQ(JobEndSteps(finished, in),
              (QList<S>{S::SetExtensionMp4, S::AddToPlaylist, S::MarkDone, S::AddToHistory,
                        S::ShowStatusLine}));
    in.extension = "MP4";
    in.deleteTemporaryFiles = in.hasTemporaryFile = in.lastJobForInput = true;
    EXPECT_EQ(JobEndSteps(finished, in), (QList<S>{S::AddToPlaylist, S::MarkDone, S::AddToHistory,
                                                   S::ShowStatusLine, S::DeleteTemporaryFile}));
    // A later job still reads the prepared file.
    in.lastJobForInput = false;
    EXPECT_EQ(JobEndSteps(finished, in).last(), S::ShowStatusLine);

    // A missing output, a failure, a skip.
    in.outputExists = false;
    EXPECT_EQ(JobEndSteps(finished, in), (QList<S>{S::MarkNotConverted, S::ShowStatusLine}));
    JobEnd failed;
    failed.failed = true;
    in.outputExists = true;
    EXPECT_EQ(JobEndSteps(failed, in), (QList<S>{S::MarkNotConverted, S::ShowStatusLine}));
    EXPECT_EQ(JobEndSteps(JobEnd{}, in), QList<S>{S::ShowStatusLine});
}

TEST(RunSteps, EndOfTheRun)
{
    using R = RunEndStep;
    const QList<R> always{R::ShowIdleButtons,   R::ClearConversionActive, R::EnableQueueGrid,
                          R::RestoreCaption,    R::ShowQueuePanel,        R::ClearRunInProgress,
                          R::ScanSchedulerTick, R::EnableControls};
    RunEndInput in;
    EXPECT_EQ(RunEndSteps(in), (always + QList<R>{R::ClearRunFlags}));

    in.programAfterSet = in.openOutputFolder = in.quitWhenDone = in.powerOffWhenDone = true;
    EXPECT_EQ(RunEndSteps(in), (always + QList<R>{R::RunProgramAfter, R::OpenOutputFolder,
                                                  R::ClearRunFlags, R::QuitProgram, R::PowerOff}));
    // Stopped: no folder, no shutdown.
    RunEndInput stopped = in;
    stopped.stopped = stopped.skipped = true;
    stopped.convertAutomatically = true;
    EXPECT_EQ(RunEndSteps(stopped), (always + QList<R>{R::RunProgramAfter, R::ClearRunFlags}));
    // The last job was skipped.
    RunEndInput skipped = in;
    skipped.skipped = true;
    EXPECT_EQ(RunEndSteps(skipped),
              (always + QList<R>{R::RunProgramAfter, R::OpenOutputFolder, R::ClearRunFlags}));
    // Sources are waiting: they are scanned instead of shutting down.
    RunEndInput waiting = in;
    waiting.pendingInputEmpty = false;
    waiting.convertAutomatically = true;
    EXPECT_EQ(RunEndSteps(waiting), (always + QList<R>{R::RunProgramAfter, R::OpenOutputFolder,
                                                       R::ClearRunFlags, R::StartScanTimer}));
    RunEndInput automatic;
    automatic.convertAutomatically = true;
    EXPECT_EQ(RunEndSteps(automatic), (always + QList<R>{R::ClearRunFlags, R::StartScanTimer}));
}

TEST(SafeAccess, RestartCommands)
{
    struct Case {
        QString command;
        bool deinterlace;
        QString expected;
    };
    const Case cases[] = {
        {kDvdCommand, true,
         "\"/home/u/.Kestrova/mencoder2.exe\" -vf pp=lb -dvd-device /media/DISC dvdnav://1 "
         "-ovc lavc -o \"/o/d.avi\""},
        {"\"/e/MENCODER.exe\" -DVD-Device \"/media/My Disc/VIDEO_TS\" dvd://2 -vf scale=320:240, "
         "-o \"/o/a -vf b.avi\"",
         true,
         "\"/e/mencoder2.exe\" -DVD-Device \"/media/My Disc\" dvd://2 -vf pp=lb,scale=320:240, -o "
         "\"/o/a -vf b.avi\""},
        // A file name that looks like options is left alone.
        {"\"/e/mencoder.exe\" \"/v/x -vf y.mp4\" -ovc lavc -o \"/o/pp=.avi\"", true,
         "\"/e/mencoder2.exe\" -vf pp=lb \"/v/x -vf y.mp4\" -ovc lavc -o \"/o/pp=.avi\""},
        {"\"/e/mencoder.exe\" \"/v/x.mp4\" -vf pp=lb,scale=1:1 -o \"/o/a.avi\"", true,
         "\"/e/mencoder2.exe\" \"/v/x.mp4\" -vf pp=lb,scale=1:1 -o \"/o/a.avi\""},
        {"\"/e/ffmpeg.exe\" -i \"/v/VIDEO_TS\" \"/o/a.mp4\"", false,
         "\"/e/ffmpeg2.exe\" -i \"/v/VIDEO_TS\" \"/o/a.mp4\""},
        // The chosen build of the encoder stays.
        {"\"/e/mencoder3.exe\" -bluray-device /media/BD br://1 -o \"/o/b.avi\"", true,
         "\"/e/mencoder3.exe\" -bluray-device /media/BD br://1 -o \"/o/b.avi\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        EXPECT_EQ(SafeAccessCommand(c.command, c.deinterlace), c.expected);
    }
    EXPECT_EQ(ReadDriveRootInput("-dvd-device /media/DISC/VIDEO_TS/VIDEO_TS "),
              "-dvd-device /media/DISC/VIDEO_TS ");
    EXPECT_EQ(ReadDriveRootInput("\"/media/DVD/VIDEO_TSX\" "), "\"/media/DVD/VIDEO_TSX\" ");
}

TEST(JobListFigures, RemainingTimeAndLastRows)
{
    const Grid jobs = Jobs({
        {{J::Seconds, "600"}, {Q::SourcePath, "/media/cdrom/"}, {J::Input, "\"/t/a.avi\" "}},
        {{J::Seconds, "90.5"}, {Q::SourcePath, "/v/b.mp4"}, {J::Input, "\"/t/a.avi\" "}},
        {{J::Seconds, "x"}, {Q::SourcePath, "/media/cdrom/"}, {J::Input, "\"/v/c.mp4\" "}},
        {{J::Seconds, "91.5"}, {Q::SourcePath, "/v/d.mp4"}, {J::Input, "\"/v/d.mp4\" "}},
    });
    EXPECT_EQ(RemainingTotal(jobs, 1), 600 + 90 + 0 + 92);
    EXPECT_EQ(RemainingTotal(jobs, 4), 92);
    EXPECT_EQ(RemainingTotal(jobs, 5), 0);
    EXPECT_FALSE(IsLastJobForSource(jobs, 1));
    EXPECT_TRUE(IsLastJobForSource(jobs, 3));
    EXPECT_FALSE(IsLastJobForInput(jobs, 1));
    EXPECT_TRUE(IsLastJobForInput(jobs, 2));
}

TEST(Playlist, OneListPerOutputFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.path() + "/Ipod/";
    const QString b = dir.path() + "/Psp/";
    QDir().mkpath(a);
    QDir().mkpath(b);
    {
        QFile file(a + "playlist.m3u");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n/old/one.mp4\n\n");
    }
    EXPECT_EQ(UpdatePlaylist(a, a + "new.mp4", true),
              (QStringList{"#EXTM3U", "/old/one.mp4", a + "new.mp4"}));
    // The same output twice is listed once; without saving the file stays as it is.
    EXPECT_EQ(UpdatePlaylist(a, a + "new.mp4", true).size(), 3);
    EXPECT_EQ(UpdatePlaylist(a.chopped(1), a + "other.mp4", false).size(), 4);
    QFile saved(a + "playlist.m3u");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), ("#EXTM3U\r\n/old/one.mp4\r\n" + a + "new.mp4\r\n").toUtf8());

    // A folder without a playlist starts its own.
    EXPECT_EQ(UpdatePlaylist(b, b + "clip.mp4", false), QStringList{b + "clip.mp4"});
    EXPECT_FALSE(QFile::exists(b + "playlist.m3u"));

    QString error;
    UpdatePlaylist(dir.path() + "/missing/", "/x.mp4", true, &error);
    EXPECT_FALSE(error.isEmpty());
}
