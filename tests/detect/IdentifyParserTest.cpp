/*
 * Drives IdentifyParser with the engine's text output and checks what it writes into a queue row,
 * its stream lists and its disc log (dvdlog). Most tests build a parser and a row of
 * Q::ColumnCount empty cells. They push lines through parseIdentifyLine one at a time, the way the
 * runner does, then compare every cell and the log. Separate tests cover the static helpers
 * (FitPreviewPicture, IdentifyPasses, ApplyProbeLog), completeRow against real files in a
 * temporary folder, the runner-snapshot joining in completedLine, and statusAction on its own.
 */
#include "detect/IdentifyParser.h"
#include "detect/QueueRow.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace kestrova;

namespace {

using Cells = std::map<int, QString>;

// Every row-based test starts from this: a list with one empty QString per queue column. That lets
// ExpectCells tell written cells from untouched ones and keeps any index below Q::ColumnCount in
// range.
QStringList EmptyRow()
{
    return QStringList(Q::ColumnCount);
}

// Feeds engine lines as the runner hands them over: one blank in front.
IdentifyResult Feed(IdentifyParser& parser, const QString& line, QStringList* row,
                    bool previewActive = false, bool pendingScanBusy = false)
{
    // The leading space is why most expected dvdlog entries begin with " " (for example "
    // ID_LENGTH=602.02"). Lines the parser builds itself, such as "ID_VIDEO2_WIDTH=853", have no
    // leading space.
    return parser.parseIdentifyLine(QLatin1Char(' ') + line, row, previewActive, pendingScanBusy);
}

// Compares every cell of the row: the listed ones must hold their text, all others be empty.
void ExpectCells(const QStringList& row, const Cells& expected, const QString& context)
{
    // The size check is fatal, so the loop below never indexes past a short row. With an empty
    // expected map, every cell must still be empty.
    ASSERT_EQ(row.size(), Q::ColumnCount);
    for (int column = 0; column < Q::ColumnCount; ++column) {
        const auto it = expected.find(column);
        EXPECT_EQ(row[column], it == expected.end() ? QString() : it->second)
            << "column " << column << " after " << context.toStdString();
    }
}

// The output of Debian's MPlayer identifying a Matroska file with three chapters, two audio
// languages and a subtitle track (forced demuxer), up to its first status line.
const char* const MatroskaRun[] = {
    "MPlayer UNKNOWN-12 (C) 2000-2023 MPlayer Team",
    "Playing /videos/b.mkv.",
    "libavformat file format detected.",
    "ID_CHAPTER_ID=0",
    "ID_CHAPTER_0_START=0",
    "ID_CHAPTER_0_END=297130",
    "ID_CHAPTER_0_NAME=One",
    "ID_CHAPTER_1_START=297130",
    "ID_CHAPTER_2_START=541000",
    "ID_VIDEO_ID=0",
    "[lavf] stream 0: video (h264), -vid 0",
    "ID_AUDIO_ID=0",
    "ID_AID_0_LANG=eng",
    "[lavf] stream 1: audio (ac3), -aid 0, -alang eng",
    "ID_AUDIO_ID=1",
    "ID_AID_1_LANG=ger",
    "[lavf] stream 2: audio (ac3), -aid 1, -alang ger",
    "ID_SUBTITLE_ID=0",
    "ID_SID_0_LANG=fre",
    "[lavf] stream 3: subtitle (srt), -sid 0, -slang fre",
    "VIDEO:  [H264]  640x360  0bpp  29.970 fps    0.0 kbps ( 0.0 kbyte/s)",
    "Selected video codec: [ffh264] vfm: ffmpeg (FFmpeg H.264)",
    "ID_VIDEO_CODEC=ffh264",
    "ID_FILENAME=/videos/b.mkv",
    "ID_DEMUXER=lavf",
    "ID_VIDEO_FORMAT=H264",
    "ID_VIDEO_BITRATE=0",
    "ID_VIDEO_WIDTH=640",
    "ID_VIDEO_HEIGHT=360",
    "ID_VIDEO_FPS=29.970",
    "ID_VIDEO_ASPECT=0.0000",
    "ID_AUDIO_FORMAT=8192",
    "ID_AUDIO_BITRATE=96000",
    "ID_AUDIO_RATE=48000",
    "ID_AUDIO_NCH=1",
    "ID_START_TIME=0.00",
    "ID_LENGTH=602.02",
    "ID_SEEKABLE=1",
    "ID_CHAPTERS=3",
    "AUDIO: 48000 Hz, 1 ch, floatle, 96.0 kbit/6.25% (ratio: 12000->192000)",
    "ID_AUDIO_BITRATE=96000",
    "ID_AUDIO_RATE=48000",
    "ID_AUDIO_NCH=2",
    "Selected audio codec: [ffac3] afm: ffmpeg (FFmpeg AC-3)",
    "AO: [null] 48000Hz 2ch floatle (4 bytes per sample)",
    "Starting playback...",
    "Movie-Aspect is 1.78:1 - prescaling to correct movie aspect.",
    "ID_VIDEO_ASPECT=1.7778",
    "VO: [null] 640x360 => 640x360 Planar YV12 ",
};

} // namespace

// Plays a whole identify run in video mode (scanKind left as constructed) with preview off. It
// then checks the row, the four stream lists, the chapter text and the synthesized disc-log lines
// together.
TEST(IdentifyParser, AnIdentifyRunFillsTheRowAndTheStores)
{
    IdentifyParser parser;
    QStringList row = EmptyRow();
    // The lines are fed in the order the engine prints them. Later lines overwrite earlier cells:
    // ID_AUDIO_NCH=1 is followed by ID_AUDIO_NCH=2, so the channels cell ends as "2". The last
    // ID_VIDEO_ASPECT=1.7778 sets Aspect and IdentifiedAspect.
    for (const char* line : MatroskaRun) {
        const IdentifyResult result = Feed(parser, line, &row);
        // Only a status line produces an action. No line of the run, including "Starting
        // playback...", may ask to stop the engines or move the preview.
        EXPECT_EQ(result.action, IdentifyResult::None) << line;
    }
    // Derived cells follow from ID_LENGTH=602.02. RangeStart is "0" and RangeEnd copies the
    // length. Duration is 602 s = 10 min 2 s, giving "0:10:02", and RangeSeconds is "602".
    // DisplayWidth and DisplayHeight come from the size after "=>" on the VO line.
    ExpectCells(row,
                {{Q::Length, "602.02"},
                 {Q::VideoFormat, "H264"},
                 {Q::VideoCodec, "ffh264"},
                 {Q::VideoBitRate, "0"},
                 {Q::Width, "640"},
                 {Q::Height, "360"},
                 {Q::FrameRate, "29.970"},
                 {Q::Aspect, "1.7778"},
                 {Q::AudioFormat, "8192"},
                 {Q::AudioBitRate, "96000"},
                 {Q::AudioSampleRate, "48000"},
                 {Q::AudioChannels, "2"},
                 {Q::VideoOutput, "640x360 => 640x360 Planar YV12"},
                 {Q::RangeStart, "0"},
                 {Q::RangeEnd, "602.02"},
                 {Q::Duration, "0:10:02"},
                 {Q::RangeSeconds, "602"},
                 {Q::DisplayWidth, "640"},
                 {Q::DisplayHeight, "360"},
                 {Q::IdentifiedAspect, "1.7778"}},
                "the run");
    // Chapter starts are in milliseconds and are printed as h:mm:ss.mmm, each followed by a comma.
    // For example, 297130 gives 297.130 s = 4 min 57.130 s, "0:04:57.130". 541000 gives
    // "0:09:01.000".
    EXPECT_EQ(parser.chapterList, "Chapters: 0:00:00.000,0:04:57.130,0:09:01.000,");
    // memo1 keeps audio languages and memo2 subtitle languages, each with the "ID_AID_"/"ID_SID_"
    // prefix removed. memo11 and memo21 keep the bracketed stream lines by kind.
    EXPECT_EQ(parser.memo1, QStringList({"0_LANG=eng", "1_LANG=ger"}));
    EXPECT_EQ(parser.memo2, QStringList({"0_LANG=fre"}));
    EXPECT_EQ(parser.memo11, QStringList({"[lavf] stream 1: audio (ac3), -aid 0, -alang eng",
                                          "[lavf] stream 2: audio (ac3), -aid 1, -alang ger"}));
    EXPECT_EQ(parser.memo21, QStringList({"[lavf] stream 3: subtitle (srt), -sid 0, -slang fre"}));
    // The run contains neither "Video: no video" nor any other failing line, so the first pass
    // counts as usable.
    EXPECT_FALSE(parser.identifyIncomplete);
    // The track lines the disc scanner reads.
    EXPECT_TRUE(
        parser.dvdlog.contains("[mkv] Track ID 2: audio (ac3) \"ac3\", -aid 1, -alang ger"));
    // From each bracketed stream line the parser builds a track line with the stream number plus
    // one. Stream 2 becomes "Track ID 2", stream 3 becomes "Track ID 4". Audio lines also get the
    // codec in quotes; subtitle lines read "subtitles".
    EXPECT_TRUE(parser.dvdlog.contains("[mkv] Track ID 4: subtitles (srt), -sid 0, -slang fre"));
    // Original engine lines are logged with the space Feed added; the "Movie-Aspect is 1.78:1"
    // line is logged as a synthesized aspect entry without it.
    EXPECT_TRUE(parser.dvdlog.contains(" ID_LENGTH=602.02"));
    EXPECT_TRUE(parser.dvdlog.contains("ID_VIDEO_ASPECT=1.78"));

    // The first status line ends the run; during preview it moves the position instead.
    const QString status = "A:   1.2 V:   1.3 A-V: -0.100 ct: 0.000   0/  0 ??% ??% ??,?% 0 0";
    // Outside preview, the first status line means identification is finished, so the parser asks
    // to stop every engine.
    EXPECT_EQ(Feed(parser, status, &row).action, IdentifyResult::KillAllEngines);
    // With preview active and no pending scan, the same line reports a whole-second position (A
    // 1.2, V 1.3 gives 1) and stores it in lastPlaybackPosition.
    const IdentifyResult preview = Feed(parser, status, &row, true, false);
    EXPECT_EQ(preview.action, IdentifyResult::PlaybackPosition);
    EXPECT_EQ(preview.position, 1);
    EXPECT_EQ(parser.lastPlaybackPosition, 1);
    // A busy pending scan suppresses both actions, so the line is ignored.
    EXPECT_EQ(Feed(parser, status, &row, true, true).action, IdentifyResult::None);
}

// Checks one line at a time against a fresh parser and row. This shows exactly which cells and log
// entries each kind of line writes on its own.
TEST(IdentifyParser, SingleLinesInVideoMode)
{
    // Each case gives the line, the cells it must fill (all others stay empty) and the complete
    // dvdlog it must leave. An empty dvdlog means the line is not logged at all.
    const struct {
        const char* line;
        Cells cells;
        QStringList dvdlog;
    } cases[] = {
        {"VO: [null] 720x480 => 853x480 Planar YV12",
         {{Q::Width, "720"},
          {Q::Height, "480"},
          {Q::DisplayWidth, "853"},
          {Q::DisplayHeight, "480"},
          {Q::VideoOutput, "720x480 => 853x480 Planar YV12"}},
         {"ID_VIDEO2_WIDTH=853", "ID_VIDEO2_HEIGHT=480",
          " VO: [null] 720x480 => 853x480 Planar YV12"}},
        // The directx form reads as a null-output line, without the VIDEO2 lines; its
        // second size is read from in front of "=>" as well.
        {"VO: [directx] 720x480 => 853x480 Planar YV12",
         {{Q::Width, "720"},
          {Q::Height, "480"},
          {Q::DisplayWidth, "720"},
          {Q::DisplayHeight, "480"},
          {Q::VideoOutput, "VO:  720x480 => 853x480 Planar YV12"}},
         {" VO: VO: [null] 720x480 => 853x480 Planar YV12"}},
        {"VO: [direct3d] 720x576 => 1024x576 Planar YV12",
         {{Q::DisplayWidth, "1024"}, {Q::DisplayHeight, "576"}},
         {}},
        // A size without its second side reads 240, the default.
        {"VO: [null] 1280x => 1280x",
         {{Q::Width, "1280"},
          {Q::DisplayWidth, "1280"},
          {Q::DisplayHeight, "240"},
          {Q::VideoOutput, "1280x => 1280x"}},
         {"ID_VIDEO2_WIDTH=1280", "ID_VIDEO2_HEIGHT=240", " VO: [null] 1280x => 1280x"}},
        // Four characters or fewer are no size.
        {"VO: [null] 720x => 853x",
         {{Q::Width, "720"}, {Q::DisplayWidth, "720"}, {Q::VideoOutput, "720x => 853x"}},
         {" VO: [null] 720x => 853x"}},
        {"ID_LENGTH=5423.52",
         {{Q::Length, "5423.52"},
          {Q::RangeStart, "0"},
          {Q::RangeEnd, "5423.52"},
          {Q::Duration, "1:30:24"},
          {Q::RangeSeconds, "5424"}},
         {" ID_LENGTH=5423.52"}},
        {"ID_LENGTH=abc",
         {{Q::Length, "abc"},
          {Q::RangeStart, "0"},
          {Q::RangeEnd, "abc"},
          {Q::Duration, "0:00:00"},
          {Q::RangeSeconds, "0"}},
         {" ID_LENGTH=abc"}},
        {"ID_VIDEO_FPS=150.000", {{Q::FrameRate, "150.000"}}, {" ID_VIDEO_FPS=150.000"}},
        {"ID_VIDEO_WIDTH=", {}, {" ID_VIDEO_WIDTH="}},
        {"ID_VIDEO_HEIGHT=480", {}, {" ID_VIDEO_HEIGHT=480"}},
        {"ID_VIDEO2_HEIGHT=404", {{Q::DisplayHeight, "404"}}, {" ID_VIDEO2_HEIGHT=404"}},
        {"ID_VIDEO_ASPECT=1.3333",
         {{Q::Aspect, "1.3333"}, {Q::IdentifiedAspect, "1.3333"}},
         {" ID_VIDEO_ASPECT=1.3333"}},
        {"ID_VIDEO_ASPECT=#1.3333", {}, {" ID_VIDEO_ASPECT=#1.3333"}},
        // Anything in front of "ID_" is dropped.
        {"[dvdnav] ID_AUDIO_CODEC=a52  ", {{Q::AudioCodec, "a52"}}, {" ID_AUDIO_CODEC=a52"}},
        {"framerate: 23.976", {{Q::FrameRate, "23.976"}, {Q::Kind, "VIDEO*"}}, {}},
        {"videoframerate: 29.97", {{Q::FrameRate, "29.97"}, {Q::Kind, "VIDEO*"}}, {}},
        {"Frame rate seems to be: 25.000", {{Q::FrameRate, "25.000"}}, {}},
        {"[lavf] stream 1: audio (ac3), -aid 0, -alang eng",
         {},
         {" [lavf] stream 1: audio (ac3), -aid 0, -alang eng",
          "[mkv] Track ID 2: audio (ac3) \"ac3\", -aid 0, -alang eng"}},
        // Without a language: one placeholder line (": audio" and "stream" are there) and
        // no track line.
        {"[lavf] stream 1: audio (ac3), -aid 0",
         {},
         {" [lavf] stream 1: audio (ac3), -aid 0, -alang xxx"}},
        {"[lavf] stream 2: audio (aac), -aid 1, -alang ",
         {},
         {" [lavf] stream 2: audio (aac), -aid 1, -alang ",
          "[mkv] Track ID 2: audio (aac) \"aac\", -aid 1, -alang aac"}},
        {"[lavf] stream 3: subtitle (srt), -sid 0, -slang fre",
         {},
         {" [lavf] stream 3: subtitle (srt), -sid 0, -slang fre",
          " [lavf] stream 3: subtitle (srt), -sid 0, -slang fre",
          "[mkv] Track ID 4: subtitles (srt), -sid 0, -slang fre"}},
        {"[mkv] Track ID 2: audio (A_AC3), -aid 0",
         {},
         {" [mkv] Track ID 2: audio (A_AC3), -aid 0, -alang xxx"}},
        {"-aid 3", {}, {" -aid 3, -alang xxx", " -aid 3, -alang xxx", " -aid 3, -alang xxx"}},
        {"-sid 1 -slang en", {}, {" -sid 1 -slang en"}},
        {"VIDEO:  MPEG2  720x480  (aspect 3)  29.970 fps  7500.0 kbps (937.5 kbyte/s)",
         {},
         {" VIDEO:  MPEG2  720x480  (aspect 3)  29.970 fps  7500.0 kbps (937.5 kbyte/s)",
          "ID_VIDEO_FORMAT=MPEG2", "ID_VIDEO_CODEC=MPEG2", "ID_VIDEO_WIDTH=720",
          "ID_VIDEO_HEIGHT=480", "ID_VIDEO_FPS=29.970", "ID_VIDEO_BITRATE=7500.0"}},
        {"Movie-Aspect is 1.78:1 - prescaling to correct movie aspect.",
         {},
         {"ID_VIDEO_ASPECT=1.78"}},
        {"AUDIO: 48000 Hz, 2 ch, s16le, 192.0 kbit/12.50% (ratio: 24000->192000)",
         {},
         {" AUDIO: 48000 Hz, 2 ch, s16le, 192.0 kbit/12.50% (ratio: 24000->192000)",
          "ID_AUDIO_RATE=48000", "ID_AUDIO_NCH=2", "ID_AUDIO_BITRATE=192000"}},
        {"Selected audio codec: [a52] afm: liba52 (AC3-liba52)",
         {},
         {"ID_AUDIO_FORMAT=a52]", "ID_AUDIO_CODEC=a52]"}},
        {"audio stream: 0 format: ac3 (5.1) language: en aid: 128.",
         {},
         {" audio stream: 0 format: ac3 (5.1) language: en aid: 128."}},
        {"Found audio stream: 128", {}, {}},
        {"DVDNAV stream read error!", {}, {" DVDNAV stream read error!"}},
        {"Audio: no sound", {}, {}},
        // The probe's lines are kept only while the probe runs.
        {"Duration: 00:00:02.02, start: 0.000000, bitrate: 264 kb/s", {}, {}},
    };
    // A new parser per case keeps list and log state from leaking between cases. For example,
    // "-sid 1 -slang en" must not see an earlier audio line.
    for (const auto& c : cases) {
        IdentifyParser parser;
        QStringList row = EmptyRow();
        // The result is ignored here: none of these lines is a status line, so only the row and
        // log are under test.
        Feed(parser, c.line, &row);
        ExpectCells(row, c.cells, c.line);
        // dvdlog is compared as a whole, so both extra and missing synthesized lines fail the
        // case, and so does their order.
        EXPECT_EQ(parser.dvdlog, c.dvdlog) << c.line;
    }
}

// All lines go to one parser so the lists grow across lines. The test checks which line forms land
// in which list and which are dropped.
TEST(IdentifyParser, StreamListsTakeEachKindOfLine)
{
    IdentifyParser parser;
    QStringList row = EmptyRow();
    for (const char* line :
         {"ID_AID_1_LANG=eng", "ID_AID_1_NAME=Commentary", "ID_SID_2_LANG=ger",
          "audio stream: 0 format: ac3 (5.1) language: en aid: 128.",
          "audio stream: 0 format: ac3 (5.1) language: en aid: 128.", "Found audio stream: 129",
          "subtitle ( sid ): 0 language: en", "[lavf] stream 1: audio (ac3), -aid 0, -alang eng",
          "[mkv] Track ID 3: subtitles (S_TEXT/UTF8), -sid 0, -slang ger"})
        Feed(parser, line, &row);
    // "ID_AID_1_NAME=Commentary" is not listed. The repeated "audio stream:" line appears once,
    // and "Found audio stream: 129" is not kept.
    EXPECT_EQ(
        parser.memo1,
        QStringList({"1_LANG=eng", "audio stream: 0 format: ac3 (5.1) language: en aid: 128."}));
    // Subtitle languages and "subtitle ( sid ):" lines both go to memo2, in arrival order.
    EXPECT_EQ(parser.memo2, QStringList({"2_LANG=ger", "subtitle ( sid ): 0 language: en"}));
    EXPECT_EQ(parser.memo11, QStringList({"[lavf] stream 1: audio (ac3), -aid 0, -alang eng"}));
    EXPECT_EQ(parser.memo21,
              QStringList({"[mkv] Track ID 3: subtitles (S_TEXT/UTF8), -sid 0, -slang ger"}));

    // clearStreamLists empties all four lists at once, so the next title's run starts with no
    // leftover tracks.
    parser.clearStreamLists();
    EXPECT_TRUE(parser.memo1.isEmpty() && parser.memo2.isEmpty() && parser.memo11.isEmpty() &&
                parser.memo21.isEmpty());
}

// Covers the identifyIncomplete flag and the one log line that is rewritten rather than appended.
TEST(IdentifyParser, UnusableFirstPassAndKeptLog)
{
    IdentifyParser parser;
    QStringList row = EmptyRow();
    // No sound is no fault: a silent clip is identified as any other.
    IdentifyParser silent;
    QStringList silentRow = EmptyRow();
    for (const char* line : {"Audio: no sound", "ID_LENGTH=8.00"})
        Feed(silent, line, &silentRow);
    EXPECT_FALSE(silent.identifyIncomplete);
    EXPECT_EQ(silentRow[Q::Length], "8.00");

    // "Video: no video" marks the first pass as incomplete. "Audio: no sound" does not, as the
    // silent parser above shows.
    Feed(parser, "Video: no video", &row);
    EXPECT_TRUE(parser.identifyIncomplete);
    // The length of a run that went wrong is not taken.
    Feed(parser, "ID_LENGTH=12.00", &row);
    // Once incomplete, ID_LENGTH writes neither the length nor the derived range cells.
    EXPECT_TRUE(row[Q::Length].isEmpty());
    EXPECT_TRUE(row[Q::RangeSeconds].isEmpty());

    // The fatal assert stops the test if this line was not the last log entry, because the next
    // check depends on it.
    Feed(parser, "switched to audio stream 2", &row);
    ASSERT_EQ(parser.dvdlog.last(), " switched to audio stream 2");
    Feed(parser, "Invalid title IFO", &row);
    // After "Invalid title IFO" the last log entry reads empty; the preceding "switched to audio
    // stream" line is no longer the last.
    EXPECT_EQ(parser.dvdlog.last(), "");
    IdentifyParser empty;
    // On an empty log the same line adds nothing. The null row shows that a row is not needed for
    // the log handling.
    Feed(empty, "Invalid title IFO", nullptr);
    EXPECT_TRUE(empty.dvdlog.isEmpty());
}

// With scanKind set to a disc mode, the parser only logs lines. The row stays fully empty even for
// lines that fill it in video mode.
TEST(IdentifyParser, DiscModesOnlyLogAndLeaveTheRow)
{
    for (const char* kind : {"dvd", "bluray"}) {
        IdentifyParser parser;
        // scanKind is a plain public member read during parsing, so it must be set before the
        // first line is fed.
        parser.scanKind = kind;
        QStringList row = EmptyRow();
        for (const char* line :
             {"VO: [null] 720x480 => 853x480 Planar YV12", "ID_LENGTH=100.5", "ID_VIDEO_WIDTH=720",
              "VO: [direct3d] 720x576 => 1024x576 YV12", "ID_AUDIO_NCH=2"})
            Feed(parser, line, &row);
        ExpectCells(row, {}, kind);
        // The [null] and [direct3d] VO lines both produce VIDEO2 width and height lines, but only
        // the [null] line is logged itself. The ID_ lines are logged with their leading space.
        EXPECT_EQ(parser.dvdlog,
                  QStringList({"ID_VIDEO2_WIDTH=853", "ID_VIDEO2_HEIGHT=480",
                               " VO: [null] 720x480 => 853x480 Planar YV12", " ID_LENGTH=100.5",
                               " ID_VIDEO_WIDTH=720", "ID_VIDEO2_WIDTH=1024",
                               "ID_VIDEO2_HEIGHT=576", " ID_AUDIO_NCH=2"}))
            << kind;
    }
    // Without a row nothing is written anywhere, in any mode.
    IdentifyParser parser;
    // With a null row, the Matroska run is parsed without any cell to write.
    for (const char* line : MatroskaRun)
        Feed(parser, line, nullptr);
    // The language list still collects both audio entries ("0_LANG=eng" and "1_LANG=ger") without
    // a row.
    EXPECT_EQ(parser.memo1.size(), 2);
}

// In bluray mode, the parser turns elementary-stream and audio-id lines into "audio stream:" lines
// with the pid as aid. In video mode it does not.
TEST(IdentifyParser, BlurayAudioStreamsAreSynthesized)
{
    // The pid appears in both hex and decimal in this line. The expected aid below is the decimal
    // form, 4352.
    const QString es = "PROG: 1 ES_DESCR_LENGTH: 6 STREAM 0x1100 (4352) FOUND pid=0x1100 (4352) "
                       "type=0x2000";
    const QString audio = "audio stream: 0 format: ac3 (stereo) language: ???? aid: ";
    IdentifyParser bluray;
    bluray.scanKind = "bluray";
    Feed(bluray, es, nullptr);
    // A plain numeric ID_AUDIO_ID adds a synthesized line with that number as its aid.
    Feed(bluray, "ID_AUDIO_ID=4353", nullptr);
    // An empty value and the _NAME form add nothing, which the count of exactly two synthesized
    // lines below confirms.
    Feed(bluray, "ID_AUDIO_ID=", nullptr);
    Feed(bluray, "ID_AUDIO_ID_NAME=x", nullptr);
    EXPECT_TRUE(bluray.dvdlog.contains(audio + "4352"));
    EXPECT_TRUE(bluray.dvdlog.contains(audio + "4353"));
    EXPECT_EQ(bluray.dvdlog.filter(audio).size(), 2);

    IdentifyParser video;
    QStringList row = EmptyRow();
    Feed(video, es, &row);
    Feed(video, "ID_AUDIO_ID=4353", &row);
    // The same lines fed with a row in default mode produce no synthesized audio lines.
    EXPECT_TRUE(video.dvdlog.filter(audio).isEmpty());
}

// When engineCommandLine is the probe's command, the parser logs the probe's lines trimmed of
// surrounding spaces and skips the empty one. In the single-line test, with no command line, the
// same Duration line is not logged.
TEST(IdentifyParser, ProbeLinesAreKeptOnlyWhileTheProbeRuns)
{
    const QStringList probe = {
        "  Duration: 00:00:02.02, start: 0.000000, bitrate: 264 kb/s",
        "  Stream #0:1(eng): Audio: ac3, 48000 Hz, mono, fltp, 96 kb/s (default)", ""};
    IdentifyParser parser;
    QStringList row = EmptyRow();
    // The command line is set before feeding because the parser checks it per line to decide
    // whether the probe is running.
    parser.engineCommandLine = "\"/home/u/.Kestrova/ffmpeg2.exe\" -i \"/videos/b.mkv\"";
    for (const QString& line : probe)
        Feed(parser, line, &row);
    // The expected entries carry neither the leading spaces of the raw lines nor the space Feed
    // adds.
    EXPECT_EQ(
        parser.dvdlog,
        QStringList({"Duration: 00:00:02.02, start: 0.000000, bitrate: 264 kb/s",
                     "Stream #0:1(eng): Audio: ac3, 48000 Hz, mono, fltp, 96 kb/s (default)"}));
}

// The directx, direct3d, x11, gl and xv output lines set previewVideoSize from the size after "=>"
// and report the change in the result. The test expects [sdl] not to.
TEST(IdentifyParser, PreviewOutputLinesSizeThePreview)
{
    IdentifyParser parser;
    QStringList row = EmptyRow();
    // The first valid line changes the size from whatever the parser started with to 853x480.
    IdentifyResult result = Feed(parser, "VO: [directx] 720x480 => 853x480 Planar YV12", &row);
    EXPECT_TRUE(result.previewSizeChanged);
    EXPECT_EQ(parser.previewVideoSize, QSize(853, 480));
    // A zero side is ignored; a short text too.
    result = Feed(parser, "VO: [direct3d] 0x480 => 0x480 Planar YV12", &row);
    // A zero width leaves the stored size and reports no change.
    EXPECT_FALSE(result.previewSizeChanged);
    // "1x1" is too short to count as a size (four characters or fewer, as the single-line cases
    // show), so nothing changes.
    result = Feed(parser, "VO: [directx] 1x1 => 1x1", &row);
    EXPECT_FALSE(result.previewSizeChanged);
    EXPECT_EQ(parser.previewVideoSize, QSize(853, 480));
    // The side that is missing reads as the default.
    result = Feed(parser, "VO: [directx] 720x480 => 1280x Planar YV12", &row);
    EXPECT_TRUE(result.previewSizeChanged);
    // "1280x" has no height, so the height falls back to 240, the same default the row uses.
    EXPECT_EQ(parser.previewVideoSize, QSize(1280, 240));
    // The outputs the player draws with on Linux size it the same way, and read as null-output
    // lines afterwards, as the directx line does.
    for (const char* tag : {"x11", "gl", "xv"}) {
        QStringList cells = EmptyRow();
        const QString line = QStringLiteral("VO: [%1] 320x240 => 640x480 Planar YV12").arg(tag);
        // The size is reset first, so a change is reported even though all three tags give the
        // same 640x480.
        parser.previewVideoSize = QSize(1, 1);
        result = Feed(parser, line, &cells);
        EXPECT_TRUE(result.previewSizeChanged) << tag;
        EXPECT_EQ(parser.previewVideoSize, QSize(640, 480)) << tag;
        // These lines are logged in the rewritten null-output form, prefixed with "VO: ", the same
        // form the directx case produces.
        EXPECT_EQ(parser.dvdlog.last(), " VO: VO: [null] 320x240 => 640x480 Planar YV12") << tag;
        // The row cells take the size in front of "=>" for both width and display width, unlike a
        // real [null] line.
        EXPECT_EQ(cells[Q::Width], "320") << tag;
        EXPECT_EQ(cells[Q::DisplayWidth], "320") << tag;
    }
    // Other outputs are not the preview's.
    parser.previewVideoSize = QSize(1, 1);
    // Starting from 1x1, a valid 640x480 size on an [sdl] line still reports no change.
    EXPECT_FALSE(Feed(parser, "VO: [sdl] 320x240 => 640x480 Planar YV12", &row).previewSizeChanged);
}

TEST(IdentifyParser, FitPreviewPicture)
{
    // Each case gives the frame size, the video size and the rectangle expected inside that frame.
    const struct {
        int frameWidth, frameHeight, videoWidth, videoHeight;
        QRect expected;
    } cases[] = {
        {656, 512, 853, 480, {8, 76, 640, 360}},   // wide: full width
        {656, 512, 720, 540, {8, 8, 640, 496}},    // within 10 %: the full frame
        {656, 512, 480, 720, {160, 8, 336, 496}},  // tall: full height, width up to 8
        {656, 512, 0, 480, {}},                    // no size
        {656, 512, 720, -1, {}},                   //
        {10, 10, 720, 480, {5, 5, 0, 0}},          // a frame smaller than its margin
        {656, 512, 99999999, 1, {8, 256, 640, 0}}, // extreme shapes stay defined
        {656, 512, 1, 99999999, {328, 8, 0, 496}},
    };
    // The cases are based on an 8-pixel margin: a 656x512 frame leaves 640x496. A wide 853x480
    // video takes the full 640 width and 640*480/853 = 360 height, centred at y = (512-360)/2 =
    // 76. A tall 480x720 video takes 496 height and 496*480/720 = 330.7, expected as 336, centred
    // at x = (656-336)/2 = 160. A 720x540 shape is within 10 % of 640x496, so it fills it. Zero or
    // negative sides give an empty QRect.
    for (const auto& c : cases)
        EXPECT_EQ(IdentifyParser::FitPreviewPicture(c.frameWidth, c.frameHeight, c.videoWidth,
                                                    c.videoHeight),
                  c.expected)
            << c.frameWidth << "x" << c.frameHeight << " " << c.videoWidth << "x" << c.videoHeight;
}

// IdentifyPasses returns how many times a line counts for identification; 0 drops it. The
// converting flag changes the answer for some lines.
TEST(IdentifyParser, OutputLineFilter)
{
    const struct {
        const char* line;
        bool converting;
        int passes;
    } cases[] = {
        {"ID_LENGTH=2.00", false, 1},
        {"ID_LENGTH=2.00", true, 0},
        {"", false, 0},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x7f]moov atom not found", false, 0},
        {"MOVIE", false, 0},
        {"Movie-Aspect is 1.33:1 - prescaling to correct movie aspect.", false, 1},
        {"Movie-Aspect is 1.33:1 - prescaling to correct movie aspect.", true, 1},
        {"Framerate: 25", false, 2},
        {"PRESCALING", true, 1},
        {"videoframerate: 29.97", true, 1},
    };
    // The expectations show that an empty line, a bracketed demuxer message and a bare "MOVIE"
    // yield 0. ID_LENGTH yields 1 outside conversion and 0 during it. Case differs between the
    // entries: "Framerate: 25" gives 2, "PRESCALING" gives 1.
    for (const auto& c : cases)
        EXPECT_EQ(IdentifyParser::IdentifyPasses(c.line, c.converting), c.passes)
            << c.line << " converting " << c.converting;
}

// ApplyProbeLog reads probe output into a row and returns label/value pairs for display. Both the
// current stream-number form (#0:0[0x1]) and the older one (#0.0) are covered.
TEST(IdentifyParser, ProbeLogFromCurrentAndOlderProbes)
{
    const struct {
        const char* line;
        Cells cells;
        QStringList messages;
    } cases[] = {
        {"Duration: 00:00:02.02, start: 0.000000, bitrate: 264 kb/s",
         {{Q::Length, "2"},
          {Q::RangeEnd, "2"},
          {Q::RangeSeconds, "2"},
          {Q::RangeStart, "0"},
          {Q::Duration, "0:00:02"}},
         {"Duration:", "0:00:02"}},
        {"Duration: 01:30:24.52, start: 0.000000, bitrate: 264 kb/s",
         {{Q::Length, "5424"},
          {Q::RangeEnd, "5424"},
          {Q::RangeSeconds, "5424"},
          {Q::RangeStart, "0"},
          {Q::Duration, "1:30:24"}},
         {"Duration:", "1:30:24"}},
        {"Duration: N/A, bitrate: N/A",
         {{Q::Length, "0"},
          {Q::RangeEnd, "0"},
          {Q::RangeSeconds, "0"},
          {Q::RangeStart, "0"},
          {Q::Duration, "0:00:00"}},
         {"Duration:", "0:00:00"}},
        // Current builds: stream numbers with ":" and brackets, commas inside parentheses.
        {"Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), "
         "320x240 [SAR 1:1 DAR 4:3], 45 kb/s, 25 fps, 25 tbr, 12800 tbn (default)",
         {{Q::VideoFormat, "H264 (HIGH) (AVC1 / 0X31637661)"},
          {Q::VideoCodec, "H264 (HIGH) (AVC1 / 0X31637661)"},
          {Q::Width, "320"},
          {Q::Height, "240"},
          {Q::DisplayWidth, "320"},
          {Q::DisplayHeight, "240"},
          {Q::FrameRate, "25"}},
         {"Resolution:", "320 x 240"}},
        {"Stream #0:0[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x480 "
         "[SAR 32:27 DAR 16:9], 29.97 fps, 29.97 tbr, 90k tbn",
         {{Q::VideoFormat, "MPEG2VIDEO (MAIN)"},
          {Q::VideoCodec, "MPEG2VIDEO (MAIN)"},
          {Q::Width, "720"},
          {Q::Height, "480"},
          {Q::DisplayWidth, "720"},
          {Q::DisplayHeight, "480"},
          {Q::FrameRate, "29.97"}},
         {"Resolution:", "720 x 480"}},
        {"Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, "
         "69 kb/s (default)",
         {{Q::AudioFormat, "aac (LC) (mp4a / 0x6134706D)"},
          {Q::AudioCodec, "aac (LC) (mp4a / 0x6134706D)"},
          {Q::AudioSampleRate, "44100"}},
         {}},
        // Older builds.
        {"Stream #0.0: Video: h264, yuv420p, 640x360 [PAR 1:1 DAR 16:9], 29.97 tbr, 1k tbn, "
         "59.94 tbc",
         {{Q::VideoFormat, "H264"},
          {Q::VideoCodec, "H264"},
          {Q::Width, "640"},
          {Q::Height, "360"},
          {Q::DisplayWidth, "640"},
          {Q::DisplayHeight, "360"},
          {Q::FrameRate, "29.97"}},
         {"Resolution:", "640 x 360"}},
        {"Stream #0.0: Video: mpeg2video, yuv420p, 720x480 PAR 8:9 DAR 4:3, 9800 kb/s, 23.98 tbr, "
         "90k tbn",
         {{Q::VideoFormat, "MPEG2VIDEO"},
          {Q::VideoCodec, "MPEG2VIDEO"},
          {Q::Width, "720"},
          {Q::Height, "480"},
          {Q::DisplayWidth, "720"},
          {Q::DisplayHeight, "480"},
          {Q::FrameRate, "23.98"}},
         {"Resolution:", "720 x 480"}},
        {"Stream #0.1: Audio: mp3, 44100 Hz, 2 channels, s16, 128 kb/s",
         {{Q::AudioFormat, "mp3"}, {Q::AudioCodec, "mp3"}, {Q::AudioSampleRate, "44100"}},
         {}},
        // No size field: the size stays as it was.
        {"Stream #0:0: Video: none", {{Q::VideoFormat, "NONE"}, {Q::VideoCodec, "NONE"}}, {}},
    };
    // Each case uses a fresh row, so the expected cells are exactly what that one line writes.
    for (const auto& c : cases) {
        QStringList row = EmptyRow();
        // The returned messages come in pairs, such as "Duration:" then "0:00:02", or
        // "Resolution:" then "320 x 240". Audio lines return none.
        const QStringList messages = IdentifyParser::ApplyProbeLog({c.line}, row);
        ExpectCells(row, c.cells, c.line);
        EXPECT_EQ(messages, c.messages) << c.line;
    }

    // A frame rate found before is kept; later lines overwrite the rest.
    QStringList row = EmptyRow();
    // A frame rate already in the row must survive the probe lines below.
    row[Q::FrameRate] = "25";
    IdentifyParser::ApplyProbeLog({"Stream #0:0: Video: mpeg4, yuv420p, 320x240, 30 tbr",
                                   "Stream #0:1: Video: mjpeg, yuvj420p(pc), 600x600, 90k tbr"},
                                  row);
    // The stored "25" survives even though both probe lines carry a tbr value.
    EXPECT_EQ(row[Q::FrameRate], "25");
    // The second stream line overwrites the size from the first: 600x600 replaces 320x240.
    EXPECT_EQ(row[Q::Width], "600");
    // A short row is left alone.
    QStringList shortRow(3);
    // A row shorter than the queue's columns is neither written nor answered with messages. This
    // keeps the column indexes in range.
    EXPECT_TRUE(IdentifyParser::ApplyProbeLog({"Duration: 00:00:01.00"}, shortRow).isEmpty());
    EXPECT_EQ(shortRow, QStringList(3));
}

// Gives each test its own temporary folder. Tests create empty files there so completeRow can find
// the movie and its side-car subtitles by name.
class RowCompletion : public ::testing::Test {
protected:
    // Creates, or truncates, an empty file and returns its full path. The QFile closes when it
    // goes out of scope, so the file exists on disk before completeRow looks for it.
    QString file(const QString& name)
    {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // QTemporaryDir removes the folder and its files when the fixture is destroyed, so cases in
    // different tests never see each other's files.
    QTemporaryDir dir;
};

TEST_F(RowCompletion, NamesInputAndSideCarSubtitles)
{
    const QString movie = file("my movie.v2.avi");
    file("my movie.v2.srt");
    file("my movie.v2.ssa");
    file("my movie.v2.sub"); // without its .idx (a folder is none): not listed
    // A folder with the .idx name does not count as the index file, so the .sub stays unlisted
    // until a real file replaces the folder below.
    QDir(dir.path()).mkdir("my movie.v2.idx");
    const QString base = dir.path() + "/my movie.v2";

    IdentifyParser parser;
    // The audio languages are preset, not parsed. completeRow joins them into the AudioTracks cell
    // with "\r\n".
    parser.memo1 = {"0_LANG=eng", "1_LANG=ger"};
    QStringList row = EmptyRow();
    row[Q::Kind] = "VIDEO";
    // For a plain video, completeRow returns an empty summary; only the blu-ray case below returns
    // one.
    EXPECT_TRUE(parser.completeRow(row, 3, movie, "\"" + movie + "\"").isEmpty());
    // Number is zero-padded to five digits (3 gives "00003"). Title and OutputName drop only the
    // last extension of "my movie.v2.avi". EngineInput is the quoted path plus a trailing space.
    // JobA and JobB start at "0".
    ExpectCells(row,
                {{Q::Number, "00003"},
                 {Q::Kind, "VIDEO"},
                 {Q::Title, "my movie.v2"},
                 {Q::FileName, "my movie.v2.avi"},
                 {Q::OutputName, "my movie.v2"},
                 {Q::SourcePath, movie},
                 {Q::EngineInput, "\"" + movie + "\" "},
                 {Q::Convert, "Yes"},
                 {Q::AudioTracks, "0_LANG=eng\r\n1_LANG=ger"},
                 {Q::SubtitleTracks, "SRT File:" + base + ".srt\r\nSRT File:" + base + ".ssa"},
                 {Q::JobA, "0"},
                 {Q::JobB, "0"}},
                "completion");

    // Completing again lists each side-car once; with the .idx the .sub is listed.
    QDir(dir.path()).rmdir("my movie.v2.idx");
    // A real .idx file now sits beside the .sub, which makes the .sub eligible.
    file("my movie.v2.idx");
    parser.completeRow(row, 3, movie, "\"" + movie + "\"");
    // The second call must not repeat the .srt and .ssa entries already in the cell. It appends
    // only the new "SUB File:" entry.
    EXPECT_EQ(row[Q::SubtitleTracks], "SRT File:" + base + ".srt\r\nSRT File:" + base +
                                          ".ssa\r\nSUB File:" + base + ".sub");
}

// For .mkv and .m2ts names, completeRow uses the bracketed stream lines (memo11/memo21) as track
// lists. Other names use the plain language lists (memo1/memo2).
TEST_F(RowCompletion, MatroskaAndTransportStreamLists)
{
    const struct {
        const char* name;
        const char* audio;
        const char* subtitles;
    } cases[] = {
        {"a.mkv", "[lavf] stream 1: audio (ac3), -aid 0, -alang eng",
         "[lavf] stream 3: subtitle (srt), -sid 0, -slang fre"},
        {"a.m2ts", "[lavf] stream 1: audio (ac3), -aid 0, -alang eng",
         "[lavf] stream 3: subtitle (srt), -sid 0, -slang fre"},
        {"a.MKV", "0_LANG=eng", "0_LANG=fre"}, // compared in the case as found
        {"a.mp4", "0_LANG=eng", "0_LANG=fre"},
    };
    // All four lists are filled in every case, so the file name alone decides which pair ends up
    // in the row.
    for (const auto& c : cases) {
        IdentifyParser parser;
        parser.memo1 = {"0_LANG=eng"};
        parser.memo2 = {"0_LANG=fre"};
        parser.memo11 = {"[lavf] stream 1: audio (ac3), -aid 0, -alang eng"};
        parser.memo21 = {"[lavf] stream 3: subtitle (srt), -sid 0, -slang fre"};
        QStringList row = EmptyRow();
        const QString path = dir.path() + "/" + c.name;
        parser.completeRow(row, 1, path, "\"" + path + "\"");
        // "a.MKV" gets the plain lists, so the Matroska check is case-sensitive. "A.M2TS" below
        // still gets its demuxer option.
        EXPECT_EQ(row[Q::AudioTracks], c.audio) << c.name;
        EXPECT_EQ(row[Q::SubtitleTracks], c.subtitles) << c.name;
    }
    // A Matroska file without track argument lines keeps the plain lists.
    IdentifyParser parser;
    parser.memo1 = {"0_LANG=eng"};
    QStringList row = EmptyRow();
    // With memo11 empty, a .mkv path falls back to memo1. With memo2 also empty, the subtitle cell
    // stays "".
    parser.completeRow(row, 1, "/videos/b.mkv", "\"/videos/b.mkv\"");
    EXPECT_EQ(row[Q::AudioTracks], "0_LANG=eng");
    EXPECT_EQ(row[Q::SubtitleTracks], "");
}

// Checks the options completeRow puts in front of the quoted input, then a blu-ray row with its
// name and returned summary.
TEST_F(RowCompletion, InputOptionsBlurayNameAndSummary)
{
    const struct {
        const char* path;
        const char* format;
        const char* engineInput; // as found before completion
        const char* expected;
    } cases[] = {
        {"/v/a.wmv", "WVC1", "", "-vc ffvc1 \"/v/a.wmv\" "},
        {"/v/a.mkv", "VC-1", "", "-vc ffvc1 \"/v/a.mkv\" "},
        {"/v/a.mkv", "WVC1 VC-1", "", "-vc ffvc1 -vc ffvc1 \"/v/a.mkv\" "},
        {"/v/A.M2TS", "H264", "", "-demuxer lavf \"/v/A.M2TS\" "},
        {"/v/a.m2ts", "VC-1", "", "-demuxer lavf -vc ffvc1 \"/v/a.m2ts\" "},
        {"/v/a.m2ts", "H264", "-demuxer lavf \"/v/a.m2ts\" ", "-demuxer lavf \"/v/a.m2ts\" "},
        {"/v/a.mp4", "H264", "", "\"/v/a.mp4\" "},
    };
    // Each case starts from the video format and any EngineInput left by an earlier completion.
    // This shows which options are added and when they are not repeated.
    for (const auto& c : cases) {
        IdentifyParser parser;
        QStringList row = EmptyRow();
        row[Q::VideoFormat] = c.format;
        row[Q::EngineInput] = c.engineInput;
        // Each "WVC1" or "VC-1" in the format adds its own "-vc ffvc1", so "WVC1 VC-1" adds two.
        // An .m2ts path adds "-demuxer lavf", unless that option is already in the existing
        // EngineInput.
        parser.completeRow(row, 1, c.path, "\"" + QString(c.path) + "\"");
        EXPECT_EQ(row[Q::EngineInput], c.expected) << c.path << " " << c.format;
    }

    IdentifyParser parser;
    // A set blurayName replaces the stream file's own name in Title, OutputName and FileName, and
    // makes the Kind "BLURAY".
    parser.blurayName = "My Movie_00001.m2ts";
    QStringList row = EmptyRow();
    row[Q::VideoCodec] = "ffh264";
    // Bit rates are in bits per second. The summary divides by 1000 and drops the fraction:
    // 4500500 becomes "4500Kbps" and 448000 becomes "448Kbps".
    row[Q::VideoBitRate] = "4500500";
    row[Q::AudioCodec] = "ffac3";
    row[Q::AudioBitRate] = "448000";
    row[Q::DisplayWidth] = "1920";
    row[Q::DisplayHeight] = "1080";
    row[Q::Duration] = "1:30:24";
    const QString path = "/media/u/MY_MOVIE/BDMV/STREAM/00001.m2ts";
    // The summary is the title, a blank, then label/value pairs for resolution, duration, video
    // and audio, and a closing blank. Resolution comes from the display size cells.
    const QStringList summary = parser.completeRow(row, 12, path, "\"" + path + "\"");
    EXPECT_EQ(row[Q::Number], "00012");
    EXPECT_EQ(row[Q::Kind], "BLURAY");
    EXPECT_EQ(row[Q::Title], "My Movie_00001");
    EXPECT_EQ(row[Q::OutputName], "My Movie_00001");
    EXPECT_EQ(row[Q::FileName], "My Movie_00001.m2ts");
    EXPECT_EQ(row[Q::SourcePath], path);
    EXPECT_EQ(row[Q::EngineInput], "-demuxer lavf \"" + path + "\" ");
    EXPECT_EQ(summary, QStringList({"My Movie_00001", "", "Resolution:", "1920 x 1080",
                                    "Duration:", "1:30:24", "Video:", "ffh264 4500Kbps",
                                    "Audio:", "ffac3 448Kbps", ""}));
}

// completedLine receives the runner's latest snapshot of the line in progress. It returns a line
// only once the snapshot moves on, so repeated or growing reports of the same line produce
// nothing.
TEST(IdentifyParser, RunnerSnapshotsBecomeCompleteLines)
{
    // What the runner reports for a line the engine writes in three pieces, the empty line
    // after its line feed, two lines of one piece, and a status line rewritten in place.
    const struct {
        const char* report;
        const char* completes; // nullptr: none
    } reports[] = {
        {"[lavf] stream 1: audio (ac3), -aid 0", nullptr},
        {"[lavf] stream 1: audio (ac3), -aid 0, -alang eng", nullptr},
        {"[lavf] stream 1: audio (ac3), -aid 0, -alang eng", nullptr},
        {"", "[lavf] stream 1: audio (ac3), -aid 0, -alang eng"},
        {"", nullptr},
        {"ID_AUDIO_ID=0", nullptr},
        {"ID_AID_0_LANG=eng", "ID_AUDIO_ID=0"},
        {"A:   0.0 V:   0.0 A-V:  0.033", "ID_AID_0_LANG=eng"},
        {"A:   0.1 V:   0.1 A-V:  0.027", "A:   0.0 V:   0.0 A-V:  0.033"},
    };
    // One parser is used for all reports because the pending line is kept between calls.
    IdentifyParser parser;
    for (const auto& r : reports) {
        // The expectations show the pattern. A report equal to the held line returns nothing. An
        // empty report after a held line returns that line, and a second empty one returns
        // nothing. A new non-empty report returns the previous line and holds the new one.
        const QString completed = parser.completedLine(r.report);
        if (r.completes)
            EXPECT_EQ(completed, r.completes) << r.report;
        else
            EXPECT_TRUE(completed.isEmpty()) << r.report;
    }
    // The last status line is never followed by another report, so it can only be collected by
    // taking the pending line.
    EXPECT_EQ(parser.takePendingLine(), "A:   0.1 V:   0.1 A-V:  0.027");
    // Taking the pending line clears it, so a second take is empty.
    EXPECT_TRUE(parser.takePendingLine().isEmpty());
}

// Calls statusAction directly with already-spaced status text. It uses the same preview and
// pending-scan switches as parseIdentifyLine.
TEST(IdentifyParser, StatusActionAlone)
{
    IdentifyParser parser;
    // A status line without the "A:" field still counts as status and ends identification outside
    // preview.
    EXPECT_EQ(parser.statusAction(" V:   3.4   0/  0 ??%", false, false).action,
              IdentifyResult::KillAllEngines);
    // The position is whole seconds, 62 here from A 61.5 and V 61.6, which fits rounding to the
    // nearest second.
    const IdentifyResult preview = parser.statusAction(" A:  61.5 V:  61.6", true, false);
    EXPECT_EQ(preview.action, IdentifyResult::PlaybackPosition);
    EXPECT_EQ(preview.position, 62);
    EXPECT_EQ(parser.statusAction(" A:  61.5 V:  61.6", true, true).action, IdentifyResult::None);
    // A "VIDEO:" header line is not status text and gets no action, even outside preview.
    EXPECT_EQ(parser.statusAction(" VIDEO:  [H264]  320x240", false, false).action,
              IdentifyResult::None);
    // Only the preview call stored a position. The busy and non-status calls left the 62 in place.
    EXPECT_EQ(parser.lastPlaybackPosition, 62);
}
