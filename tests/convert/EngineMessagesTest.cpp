/*
 * Tests EngineMessages, which collects an engine's output lines, and FaultOfLine with EngineFault,
 * which sort one line into the side it blames and word the message for it. Lines go in through
 * add(); lines() returns what is kept, summary() the line that tells what went wrong,
 * fault(source) the cause with its side and message, and causeUnsaid() whether any line stated a
 * cause. clear() resets the collector, so each block of a test starts as an empty one.
 */
#include "convert/EngineMessages.h"

#include <gtest/gtest.h>

using namespace kestrova;

// The engines' progress lines (MEncoder's "Pos:" and FFmpeg's "frame=") and a blank line are
// expected to be dropped from lines(). The banner, the error and the exit line stay.
TEST(EngineMessages, KeepsWhatTheEngineSaidBesidesProgress)
{
    EngineMessages m;
    // An empty collector summarizes to an empty string.
    EXPECT_EQ(m.summary(), "");
    m.add("MEncoder 1.5-12.2.0 (C) 2000-2022 MPlayer Team", true);
    m.add("Pos:   1.0s     30f ( 50%) 30.00fps Trem:   0min   0mb  A-V:0.000 [1000:128]", true);
    m.add("frame=   30 fps=0.0 q=2.0 size=  100kB time=00:00:01.00 bitrate= 800kbits/s", true);
    m.add("   ", true);
    // A line written in pieces arrives as growing snapshots: it is kept once, whole.
    m.add("Error writing", true);
    // Added with false, each snapshot replaces the shorter start of the same line before it. Three
    // adds therefore leave one entry, the longest.
    m.add("Error writing file: No space left", false);
    m.add("Error writing file: No space left on device", false);
    // The exit line comes last, yet the summary is expected to pass over it for the error line
    // above.
    m.add("Exiting... (End of file)", true);
    EXPECT_EQ(m.lines(), (QStringList{"MEncoder 1.5-12.2.0 (C) 2000-2022 MPlayer Team",
                                      "Error writing file: No space left on device",
                                      "Exiting... (End of file)"}));
    // The line that says what went wrong wins over the last one.
    EXPECT_EQ(m.summary(), "Error writing file: No space left on device");

    // clear() must drop the kept lines and the earlier error, or the next summary could still name
    // "Error writing".
    m.clear();
    m.add("Opening video decoder", true);
    // Here the last line is itself the error, so it is also the summary.
    m.add("Video stream is mandatory!", true);
    EXPECT_EQ(m.summary(), "Video stream is mandatory!");

    // The encoder's verdict comes last and names the cause, over FFmpeg's words before it.
    m.clear();
    // Both FFmpeg lines read as errors on their own. The encoder's line after them must still be
    // the one summarized.
    m.add("Cannot determine format of input stream 0:0 after EOF", true);
    m.add("Error marking filters as finished", true);
    m.add("Kestrova encoder: No usable output: the source has no picture frame", true);
    EXPECT_EQ(m.summary(), "Kestrova encoder: No usable output: the source has no picture frame");
}

TEST(EngineMessages, KeepsOnlyTheLastLines)
{
    EngineMessages m;
    for (int i = 0; i < 100; ++i)
        m.add(QString("line %1").arg(i), true);
    ASSERT_EQ(m.lines().size(), EngineMessages::Kept);
    EXPECT_EQ(m.lines().first(), QString("line %1").arg(100 - EngineMessages::Kept));
    // No line here states an error, so the summary falls back to the newest line.
    EXPECT_EQ(m.summary(), "line 99");
}

// Lines MEncoder 1.5 and FFmpeg 5.1 print when they stop, captured from the engines, and the
// side each blames for a job whose source is /v/clip.mp4.
TEST(EngineMessages, TheEnginesOwnLinesBlameTheSourceTheSettingsOrTheOutput)
{
    // The source path lets the classifier tell a source failure from an output one with the same
    // words. "/v/clip.mp4: No such file or directory" blames the source, while the same text on
    // "/proc/x/o6.mp4" blames the output.
    const QString source = "/v/clip.mp4";
    const struct {
        const char* line;
        FaultSide side;
        // The quoted form drops the " @ 0x…" part after a component name, so "[ac3 @ 0x55ab]" is
        // quoted as "[ac3]".
        const char* shown; // the line as the message quotes it, when it differs
    } cases[] = {
        // The settings: a custom filter or option, an encoder or its parameters.
        {"Option vf: hflip doesn't exist.", FaultSide::Settings, nullptr},
        {"Option lavcopts: Unknown suboption br", FaultSide::Settings, nullptr},
        {"Error parsing option on the command line: -lavcopts", FaultSide::Settings, nullptr},
        {"-frobnicate is not an MEncoder option", FaultSide::Settings, nullptr},
        {"Cannot find codec 'nonesuch' in libavcodec...", FaultSide::Settings, nullptr},
        {"Unrecognized option 'frobnicate'.", FaultSide::Settings, nullptr},
        {"Error splitting the argument list: Option not found", FaultSide::Settings, nullptr},
        {"[AVFilterGraph @ 0x564c6e81d740] No such filter: 'frobnicate'", FaultSide::Settings,
         "[AVFilterGraph] No such filter: 'frobnicate'"},
        {"Unknown encoder 'xvid'", FaultSide::Settings, nullptr},
        {"[Parsed_scale_0 @ 0x55ad581f7080] [Eval @ 0x7ffcd8574270] Undefined constant or "
         "missing '(' in 'abc'",
         FaultSide::Settings, "[Parsed_scale_0] [Eval] Undefined constant or missing '(' in 'abc'"},
        {"Error initializing output stream 0:0 -- Error while opening encoder for output stream "
         "#0:0 - maybe incorrect parameters such as bit_rate, rate, width or height",
         FaultSide::Settings, nullptr},
        {"[ac3 @ 0x55ab] Specified channel layout '2 channels' is not supported",
         FaultSide::Settings, "[ac3] Specified channel layout '2 channels' is not supported"},
        // The source.
        {"/v/clip.mp4: Invalid data found when processing input", FaultSide::Source, nullptr},
        {"file:/v/clip.mp4: Invalid data found when processing input", FaultSide::Source, nullptr},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x7f47e708ace0]moov atom not found", FaultSide::Source,
         "[mov,mp4,m4a,3gp,3g2,mj2]moov atom not found"},
        {"Cannot open demuxer.", FaultSide::Source, nullptr},
        {"============ Sorry, this file format is not recognized/supported =============",
         FaultSide::Source, nullptr},
        {"File not found: '/v/clip.mp4'", FaultSide::Source, nullptr},
        {"Failed to open /v/clip.mp4.", FaultSide::Source, nullptr},
        {"Cannot open file/device.", FaultSide::Source, nullptr},
        {"/v/clip.mp4: No such file or directory", FaultSide::Source, nullptr},
        {"/v/clip.mp4: Permission denied", FaultSide::Source, nullptr},
        {"Stream map '0:s' matches no streams.", FaultSide::Source, nullptr},
        {"Video stream is mandatory!", FaultSide::Source, nullptr},
        // The output: its folder, its disk, a container that refuses the streams.
        {"Failed to open /out/clip.avi.", FaultSide::Output, nullptr},
        {"Cannot open output file '/out/clip.avi'.", FaultSide::Output, nullptr},
        {"/out/clip.mp4: Read-only file system", FaultSide::Output, nullptr},
        {"/proc/x/o6.mp4: No such file or directory", FaultSide::Output, nullptr},
        {"Error closing file /out/clip.mp4: No space left on device", FaultSide::Output, nullptr},
        {"Error writing file: No space left on device", FaultSide::Output, nullptr},
        {"Could not write header for output file #0 (incorrect codec parameters ?): Invalid "
         "argument",
         FaultSide::Output, nullptr},
        {"[mp4 @ 0x5593] Could not find tag for codec pcm_s16le in stream #1, codec not "
         "currently supported in container",
         FaultSide::Output,
         "[mp4] Could not find tag for codec pcm_s16le in stream #1, codec not currently "
         "supported in container"},
        // What follows from another failure, and what is no failure.
        {"av_interleaved_write_frame(): Broken pipe", FaultSide::None, nullptr},
        {"pipe:: Invalid data found when processing input", FaultSide::None, nullptr},
        {"Error while decoding stream #0:0: Invalid data found when processing input",
         FaultSide::None, nullptr},
        {"Kestrova encoder: No usable output: no output file was written", FaultSide::None,
         nullptr},
        {"Conversion failed!", FaultSide::None, nullptr},
        // The program's own messages say their side themselves.
        {"Cannot write to the output folder /out: Read-only file system", FaultSide::None, nullptr},
        {"Exiting... (error parsing command line)", FaultSide::None, nullptr},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x7f7274a8ace0]Protocol name not provided, cannot determine "
         "if input is local or a network protocol",
         FaultSide::None, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const EngineFault fault = FaultOfLine(c.line, source);
        EXPECT_EQ(int(fault.side), int(c.side));
        // For None lines the quoted text is not checked. Only a line that names a side must be
        // quoted whole or in its stripped form.
        if (c.side != FaultSide::None) {
            EXPECT_EQ(fault.line, c.shown ? c.shown : c.line);
        }
    }
    // message() puts one fixed lead-in per side before the quoted line: Settings, Source and
    // Output each have their own.
    EXPECT_EQ((EngineFault{FaultSide::Settings, "Option vf: hflip doesn't exist."}.message()),
              "The engine refused the conversion settings: Option vf: hflip doesn't exist.");
    EXPECT_EQ((EngineFault{FaultSide::Source, "x: Invalid data"}.message()),
              "The source cannot be read: x: Invalid data");
    EXPECT_EQ((EngineFault{FaultSide::Output, "x: Read-only file system"}.message()),
              "The output cannot be written: x: Read-only file system");
}

// The cause is the first line that states one, however much comes after it; a full disk wins
// over everything; a refused header is told with the container's own words before it.
TEST(EngineMessages, TheFirstCauseIsKeptThroughWhatFollows)
{
    EngineMessages m;
    m.add("MEncoder UNKNOWN-12 (C) 2000-2023 MPlayer Team", true);
    // This settings line is the first cause. The broken pipes, the trailer error and the encoder's
    // verdict after it are all None and must not replace it, even twenty lines later.
    m.add("Option vf: hflip doesn't exist.", true);
    m.add("Exiting... (error parsing command line)", true);
    for (int i = 0; i < 20; ++i)
        m.add("av_interleaved_write_frame(): Broken pipe", true);
    m.add("Error writing trailer of pipe:: Broken pipe", true);
    m.add("Kestrova encoder: No usable output: no output file was written", true);
    // fault() keeps the first cause while summary() still picks the encoder's verdict, so the two
    // differ on the same lines.
    EXPECT_EQ(m.fault("/v/clip.mp4").message(),
              "The engine refused the conversion settings: Option vf: hflip doesn't exist.");
    EXPECT_EQ(m.summary(), "Kestrova encoder: No usable output: no output file was written");
    EXPECT_FALSE(m.causeUnsaid());

    // Only the encoder's verdict: the engines said nothing of the cause.
    m.clear();
    // An empty collector counts as having said no cause.
    EXPECT_TRUE(m.causeUnsaid());
    m.add("MEncoder UNKNOWN-12 (C) 2000-2023 MPlayer Team", true);
    m.add("Kestrova encoder: No usable output: the output file is empty", true);
    // The encoder's verdict alone leaves the cause unsaid, and the fault's side stays None.
    EXPECT_TRUE(m.causeUnsaid());
    EXPECT_EQ(int(m.fault("/v/clip.mp4").side), int(FaultSide::None));
    // The program's own message is None to FaultOfLine, yet it still counts as a stated cause
    // here.
    m.add("Cannot write to the output folder /out: Read-only file system", true);
    EXPECT_FALSE(m.causeUnsaid());

    m.clear();
    // The container's line has no side in the table above. The refused header after it is an
    // Output fault, and the message quotes the container's words instead, with the address
    // stripped.
    m.add("[psp @ 0x5643ce88f180] PSP mode need one video and one audio stream", true);
    m.add("Could not write header for output file #0 (incorrect codec parameters ?): Invalid "
          "argument",
          true);
    // This broken-off line comes after the header line, so the Output cause found first stands.
    m.add("Error initializing output stream 0:0 -- ", true);
    EXPECT_EQ(m.fault("/v/clip.mp4").message(),
              "The output cannot be written: [psp] PSP mode need one video and one audio stream");

    m.clear();
    // A Source cause comes first, but the full disk spelled out by the snapshots below must win
    // over it.
    m.add("/v/clip.mp4: Invalid data found when processing input", true);
    m.add("Error writing", true);
    m.add("Error writing file: No space", false);
    // Only the whole snapshot is classified. The partial ones have been replaced before fault()
    // reads the lines.
    m.add("Error writing file: No space left on device", false);
    EXPECT_EQ(m.fault("/v/clip.mp4").message(),
              "The output cannot be written: Error writing file: No space left on device");
}
