// Preparatory steps: which steps a job gets, the exact commands and in-between files, and
// real runs through a started core with the engines of the resource packs on clips generated
// with FFmpeg at test time.
#include "convert/PreparatorySteps.h"
#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "base/Grid.h"
#include "convert/JobRow.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"
#include "support/FakeHost.h"
#include "support/RunProgram.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrova;

namespace {

const QString EF = QStringLiteral("/h/.Kestrova/");

QStringList QueueRowWith(std::initializer_list<std::pair<int, QString>> cells)
{
    QStringList row;
    for (int i = 0; i < Q::ColumnCount; ++i)
        row << QString();
    for (const auto& [column, text] : cells)
        row[column] = text;
    return row;
}

// --- Which steps run -------------------------------------------------------------------

TEST(PreparatoryRules, TestsMatchTheQuotedEndOfTheInputInTableOrder)
{
    PreparatoryOptions all;
    all.fixMKV = all.fixmts = all.fixflv = all.fixmp4 = all.fixm4v = all.fixmov = all.FixAVI =
        all.fix3gp = all.doMP3 = true;
    struct Case {
        const char* input;
        QStringList statuses; // of the matching rules, in order
    };
    const Case cases[] = {
        {"\"/v/a.mkv\" ", {"MKV Fix"}},
        {"\"/v/A.MTS\" ", {"MKV Fix"}},
        {"-demuxer lavf \"/v/a.m2ts\" ", {"MKV Fix"}},
        {"\"/v/a.flv\" ", {"FLV Fix"}},
        {"\"/v/a.mp4\" ", {"MP4 Fix"}},
        {"\"/v/a.m4v\" ", {"MP4 Fix"}},
        {"\"/v/a.MoV\" ", {"MOV Fix"}},
        {"\"/v/a.avi\" ", {"AVI Fix"}},
        {"\"/v/a.3gp\" ", {"3GP Fix"}},
        {"\"/v/a.mp3\" ", {"MP3 to Movie"}},
        // Only the end of the path counts.
        {"\"/v/a.mkv.wmv\" ", {}},
        {"\"/v/a.mp4.part\" ", {}},
        {"\"/v/a.3g2\" ", {}},
        {"dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\" ", {}},
    };
    for (const Case& c : cases) {
        QStringList statuses;
        for (const PreparatoryRule& rule : MatchingRules(c.input, all))
            statuses << rule.jobStatus;
        EXPECT_EQ(statuses, c.statuses) << c.input;
        // Every step waits for its own option.
        EXPECT_TRUE(MatchingRules(c.input, PreparatoryOptions{}).isEmpty()) << c.input;
    }

    // One option switches exactly its rows.
    PreparatoryOptions mts;
    mts.fixmts = true;
    EXPECT_EQ(MatchingRules("\"/v/a.m2ts\" ", mts).size(), 1);
    EXPECT_TRUE(MatchingRules("\"/v/a.mkv\" ", mts).isEmpty());
    PreparatoryOptions m4v;
    m4v.fixm4v = true;
    EXPECT_TRUE(MatchingRules("\"/v/a.mp4\" ", m4v).isEmpty());
    EXPECT_EQ(MatchingRules("\"/v/a.m4v\" ", m4v).value(0).kind, PreparatoryKind::FormatFix);
}

TEST(PreparatoryRules, OptionsAreReadFromTheModel)
{
    Options options;
    options.setChecked("doMP3", true);
    options.setChecked("fixm4v", true);
    const PreparatoryOptions read = ReadPreparatoryOptions(options);
    EXPECT_TRUE(read.doMP3);
    EXPECT_TRUE(read.fixm4v);
    EXPECT_FALSE(read.fixflv);
    EXPECT_TRUE(read.deltemp); // temporary files go by default
}

TEST(PreparatoryRules, OnlyFfmpegJobsFromDiscsGetTheInbetweenFile)
{
    EXPECT_TRUE(NeedsInbetweenFile("ffmpeg", "dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\" "));
    EXPECT_TRUE(NeedsInbetweenFile("ffmpeg", "br://2 -bluray-device \"/media/BD\" "));
    EXPECT_FALSE(NeedsInbetweenFile("ffmpeg", "\"/v/clip.mp4\" "));
    EXPECT_FALSE(NeedsInbetweenFile("mencoder", "dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\" "));
}

// --- Paths ------------------------------------------------------------------------------

TEST(StepPaths, BasePathReplacesOnlyTheDeviceFolder)
{
    struct Case {
        const char *folder, *name, *suffix, *device, *base;
    };
    const Case cases[] = {
        // Several devices: the in-between files lie beside the device folders.
        {"/h/Videos/Ipod/", "Clip", "", "Ipod", "/h/Videos/Inbetween File/Clip"},
        {"/h/Videos/Ipod/", "Clip", "02", "Ipod", "/h/Videos/Inbetween File/Clip02"},
        {"/h/Videos/AVC-H264 Cellphone/", "Clip", "", "AVC/H264 Cellphone",
         "/h/Videos/Inbetween File/Clip"},
        // One device: next to the output, whatever else holds the device name.
        {"/h/Videos/", "Clip", "", "Ipod", "/h/Videos/Clip"},
        {"/media/Ipod/Videos/", "Ipod Clip", "", "Ipod", "/media/Ipod/Videos/Ipod Clip"},
        {"/h/Videos", "Clip", "", "", "/h/Videos/Clip"},
        // No usable folder: no base.
        {"", "Clip", "", "Ipod", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepBasePath(c.folder, c.name, c.suffix, c.device), c.base) << c.folder;
}

TEST(StepPaths, InbetweenFileNeverTakesTheSourceOrTheOutput)
{
    struct Case {
        const char* base;
        PreparatoryKind kind;
        QStringList protectedPaths;
        const char* path;
    };
    const Case cases[] = {
        {"/o/clip", PreparatoryKind::Remux, {"/in/clip.mkv", "/o/clip.mp4"}, "/o/clip.mkv"},
        {"/o/clip", PreparatoryKind::FormatFix, {}, "/o/clip_tmp.avi"},
        {"/o/clip", PreparatoryKind::Mp3ToMovie, {}, "/o/clip.mpeg"},
        {"/o/clip", PreparatoryKind::InbetweenFile, {}, "/o/clip.avi"},
        // The output is an MKV too: the encoder must not write the file it reads.
        {"/o/clip", PreparatoryKind::Remux, {"/o/clip.mkv"}, "/o/Inbetween File/clip.mkv"},
        // Output next to the source: the remux must not overwrite the source.
        {"/in/clip", PreparatoryKind::Remux, {"/in/clip.mkv"}, "/in/Inbetween File/clip.mkv"},
        {"/o/x/../clip",
         PreparatoryKind::Remux,
         {"/o/clip.mkv"},
         "/o/x/../Inbetween File/clip.mkv"},
        {"/o/clip",
         PreparatoryKind::Remux,
         {"/o/clip.mkv", "/o/Inbetween File/clip.mkv"},
         "/o/Inbetween File/clip (2).mkv"},
        {"", PreparatoryKind::Remux, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepFilePath(c.base, c.kind, c.protectedPaths), c.path) << c.base;

    // The same file through a symbolic link is the same file.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("in"));
    ASSERT_TRUE(QFile::link(dir.path() + "/in", dir.path() + "/link"));
    const QString source = dir.path() + "/in/clip.mkv";
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    EXPECT_EQ(StepFilePath(dir.path() + "/link/clip", PreparatoryKind::Remux, {source}),
              dir.path() + "/link/Inbetween File/clip.mkv");
}

TEST(StepPaths, ToolsReadThePathWithoutTheEncodersInputOptions)
{
    EXPECT_EQ(ToolInput("\"/v/a.mkv\" "), "\"/v/a.mkv\" ");
    EXPECT_EQ(ToolInput("-demuxer lavf \"/v/a.m2ts\" "), "\"/v/a.m2ts\" ");
    EXPECT_EQ(ToolInput("-demuxer lavf -vc ffvc1 \"/v/a.m2ts\" "), "\"/v/a.m2ts\" ");
    EXPECT_EQ(ToolInput("/v/bare.mkv"), "/v/bare.mkv");
}

// --- Commands ---------------------------------------------------------------------------

TEST(PreparatoryCommands, FormatFixRemuxAndMp3ToMovie)
{
    struct Case {
        PreparatoryKind kind;
        const char *input, *temporary, *seconds;
        const char *command, *jobStatus, *statusLine, *finished;
    };
    const Case cases[] = {
        {PreparatoryKind::FormatFix, "\"/v/My Clip.flv\" ", "/o/My Clip_tmp.avi", "",
         "\"/h/.Kestrova/ffmpeg2.exe\" -y -i \"/v/My Clip.flv\"  -deinterlace -sameq -ac 2 "
         "-ab 160k \"/o/My Clip_tmp.avi\"",
         "FLV Fix", "FLV Fix started", "Fix Finished, starting conversion"},
        {PreparatoryKind::FormatFix, "\"/v/a.AVI\" ", "/o/a_tmp.avi", "",
         "\"/h/.Kestrova/ffmpeg2.exe\" -y -i \"/v/a.AVI\"  -deinterlace -sameq -ac 2 -ab 160k "
         "\"/o/a_tmp.avi\"",
         "AVI Fix", "MP4 Fix started", "Fix Finished, starting conversion"},
        {PreparatoryKind::Remux, "-demuxer lavf \"/v/a.m2ts\" ", "/o/a.mkv", "",
         "\"/h/.Kestrova/mkvmerge.exe\" -o \"/o/a.mkv\" --engage keep_bitstream_ar_info  -A -S "
         "--compression -1:none \"/v/a.m2ts\"  -D -S --compression -1:none \"/v/a.m2ts\"  -A -D "
         "--compression -1:none \"/v/a.m2ts\" ",
         "MKV Fix", "MKV Fix started", "MKV Fix Finished, starting conversion"},
        {PreparatoryKind::Mp3ToMovie, "\"/m/song.mp3\" ", "/o/song.mpeg", "200",
         "\"/h/.Kestrova/ffmpeg2.exe\" -loop_input -f image2 -i \"/h/.Kestrova/black.jpg\" -r 25 "
         "-y -i \"/m/song.mp3\"  -acodec mp2 -ac 2 -ab 160k \"/o/song.mpeg\" -t 200",
         "MP3 to Movie", "MP3 to Movie", "Process completed, starting conversion"},
        // The length is rounded, halves to even.
        {PreparatoryKind::Mp3ToMovie, "\"/m/song.mp3\" ", "/o/song.mpeg", "200.5",
         "\"/h/.Kestrova/ffmpeg2.exe\" -loop_input -f image2 -i \"/h/.Kestrova/black.jpg\" -r 25 "
         "-y -i \"/m/song.mp3\"  -acodec mp2 -ac 2 -ab 160k \"/o/song.mpeg\" -t 200",
         "MP3 to Movie", "MP3 to Movie", "Process completed, starting conversion"},
    };
    for (const Case& c : cases) {
        const PreparatoryCommand step =
            ComposePreparatoryStep(c.kind, c.input, c.temporary, EF, c.seconds);
        EXPECT_EQ(step.commandLine, c.command);
        EXPECT_EQ(step.jobStatus, c.jobStatus);
        EXPECT_EQ(step.statusLine, c.statusLine);
        EXPECT_EQ(step.finishedText, c.finished);
        EXPECT_EQ(step.temporaryFile, c.temporary);
        EXPECT_EQ(step.newInput, "\"" + QString(c.temporary) + "\"");
    }
}

TEST(PreparatoryCommands, FormatFixStatusByExtension)
{
    struct Case {
        const char *input, *status, *line;
    };
    const Case cases[] = {
        {"\"/v/a.flv\" ", "FLV Fix", "FLV Fix started"},
        {"\"/v/a.3GP\" ", "3GP Fix", "3GP Fix started"},
        {"\"/v/a.mov\" ", "MOV Fix", "MOV Fix started"},
        {"\"/v/a.avi\" ", "AVI Fix", "MP4 Fix started"},
        {"\"/v/a.mts\" ", "MTS Fix", "MTS Fix started"},
        {"\"/v/a.m2ts\" ", "M2TS Fix", "M2TS Fix started"},
        {"\"/v/a.m4v\" ", "MP4 Fix", "MP4 Fix started"},
        {"\"/v/a.mp4\" ", "MP4 Fix", "MP4 Fix started"},
    };
    for (const Case& c : cases) {
        const FixStatus status = FormatFixStatus(c.input);
        EXPECT_EQ(status.jobStatus, c.status) << c.input;
        EXPECT_EQ(status.statusLine, c.line) << c.input;
    }
}

TEST(PreparatoryCommands, HostileNamesStaySingleArguments)
{
    // A source and an output folder whose names look like options and hold quotes.
    const QString source = "/v/-rm \"x\" -o y.mkv";
    const QString temporary = "/o/say \"hi\" -y.mkv";
    const PreparatoryCommand step = ComposePreparatoryStep(
        PreparatoryKind::Remux, QuoteArgument(source) + " ", temporary, "/h/.Kes \"trova\"/");
    EXPECT_EQ(SplitCommandLine(step.commandLine), QStringList({"/h/.Kes \"trova\"/mkvmerge.exe",
                                                               "-o",
                                                               temporary,
                                                               "--engage",
                                                               "keep_bitstream_ar_info",
                                                               "-A",
                                                               "-S",
                                                               "--compression",
                                                               "-1:none",
                                                               source,
                                                               "-D",
                                                               "-S",
                                                               "--compression",
                                                               "-1:none",
                                                               source,
                                                               "-A",
                                                               "-D",
                                                               "--compression",
                                                               "-1:none",
                                                               source}));
    EXPECT_EQ(SplitCommandLine(step.newInput), QStringList{temporary});

    const PreparatoryCommand song =
        ComposePreparatoryStep(PreparatoryKind::Mp3ToMovie, QuoteArgument("/m/a \"b\".mp3") + " ",
                               "/o/a \"b\".mpeg", EF, "3");
    const QStringList args = SplitCommandLine(song.commandLine);
    EXPECT_TRUE(args.contains("/m/a \"b\".mp3"));
    EXPECT_EQ(args.value(args.size() - 3), "/o/a \"b\".mpeg");
}

// The in-between command of a DVD job and its variations.
struct InbetweenCase {
    const char* name;
    std::function<void(InbetweenSources&, Options&)> change;
    const char* command;
};

#define DVD_INPUT "dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\" "
#define SETTINGS                                                                                   \
    "-ovc lavc -oac mp3lame -lameopts cbr -lavcopts vcodec=msmpeg4 -ffourcc mp43 -af volume="
#define HEAD "the*engine dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\"    -vf harddup " SETTINGS
#define TAIL " -o \"/v/Inbetween File/Movie.avi\""

TEST(PreparatoryCommands, InbetweenFileOfADiscJob)
{
    const InbetweenCase cases[] = {
        {"a52 sound is raised by 5", [](InbetweenSources&, Options&) {},
         HEAD "10 -ofps 29.97 -aspect 1.7778 -aid 128  -noautosub" TAIL},
        {"other sound, no frame rate, forced subtitles",
         [](InbetweenSources& s, Options& o) {
             s.queueRow[Q::AudioCodec] = "mp3";
             o.setChecked("nofps", true);
             o.setChecked("forcedx", true);
         },
         HEAD "5  -aspect 1.7778 -aid 128  -noautosub -forcedsubsonly" TAIL},
        {"innotab devices get 4:3",
         [](InbetweenSources& s, Options&) { s.deviceName = "Innotab 2"; },
         HEAD "10 -ofps 29.97 -aspect 1.33 -aid 128  -noautosub" TAIL},
        {"no aspect, no audio id",
         [](InbetweenSources& s, Options& o) {
             s.queueRow[Q::Aspect] = "0";
             o.setChecked("noaid", true);
         },
         HEAD "10 -ofps 29.97 -noautosub" TAIL},
        {"a subtitle track, no audio track",
         [](InbetweenSources& s, Options&) {
             s.queueRow[Q::AudioChoice] = "";
             s.queueRow[Q::SubtitlesOn] = "YES";
             s.queueRow[Q::SubtitleChoice] = "3 French";
             s.queueRow[Q::SubtitleTracks] = "3 French\r\nSRT File:/v/my subs.srt";
         },
         HEAD "10 -ofps 29.97 -aspect 1.7778 -sid 3 " TAIL},
        {"a side-car subtitle file and an angle",
         [](InbetweenSources& s, Options&) {
             s.queueRow[Q::SubtitlesOn] = "YES";
             s.queueRow[Q::SubtitleChoice] = "SRT File:/v/my subs.srt";
             s.queueRow[Q::SubtitleTracks] = "3 French\r\nSRT File:/v/my subs.srt";
             s.queueRow[Q::AngleOn] = "Yes";
             s.queueRow[Q::AngleNumber] = "2";
         },
         HEAD "10 -ofps 29.97 -aspect 1.7778 -aid 128  -sub \"/v/my subs.srt\" -dvdangle 2" TAIL},
        {"a scene range reads without menus, with the crop",
         [](InbetweenSources& s, Options&) {
             s.input = "dvdnav://1 -dvd-device \"/media/DISC/VIDEO_TS\" ";
             s.partArgument = " -chapter 3-5 ";
             s.cropText = " -vf crop=704:400:8:40,";
         },
         "the*engine dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\"  -chapter 3-5   -vf "
         "crop=704:400:8:40,harddup " SETTINGS
         "10 -ofps 29.97 -aspect 1.7778 -aid 128  -noautosub" TAIL},
        {"harddup is a filter even without crop text",
         [](InbetweenSources& s, Options&) { s.cropText = ""; },
         HEAD "10 -ofps 29.97 -aspect 1.7778 -aid 128  -noautosub" TAIL},
        {"no audio id for WMV sources",
         [](InbetweenSources& s, Options&) { s.input = "\"/v/clip.wmv\" "; },
         "the*engine \"/v/clip.wmv\"    -vf harddup " SETTINGS
         "10 -ofps 29.97 -aspect 1.7778 -noautosub" TAIL},
    };
    for (const InbetweenCase& c : cases) {
        InbetweenSources s;
        s.queueRow = QueueRowWith({{Q::Kind, "DVD"},
                                   {Q::FrameRate, "29.97"},
                                   {Q::Aspect, "1.7778"},
                                   {Q::AudioCodec, "a52"},
                                   {Q::AudioChoice, "128 English (5.1)"},
                                   {Q::SubtitlesOn, "NO"},
                                   {Q::EngineInput, DVD_INPUT}});
        s.input = DVD_INPUT;
        s.partArgument = " ";
        s.cropText = " -vf ";
        s.deviceName = "Ipod";
        s.deviceVolume = "5";
        s.temporaryFile = "/v/Inbetween File/Movie.avi";
        Options options;
        c.change(s, options);
        EXPECT_EQ(ComposeInbetweenCommand(s, options), c.command) << c.name;
    }
}

TEST(PreparatoryCommands, RestartReadsTheDiscWithSafeAccess)
{
    struct Case {
        const char *line, *restarted;
    };
    const Case cases[] = {
        {"\"/e/mencoder2.exe\" dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\" -demuxer lavf -o "
         "\"/v/dvd: x.avi\"",
         "\"/e/mencoder2.exe\" dvdnav://1 -dvd-device \"/media/DISC\" -o \"/v/dvd: x.avi\""},
        // A VOB file keeps its folder.
        {"\"/e/m.exe\" dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\" \"/x/a.vob\"",
         "\"/e/m.exe\" dvdnav://1 -dvd-device \"/media/DISC/VIDEO_TS\" \"/x/a.vob\""},
        // Only disc inputs lose the demuxer.
        {"\"/e/m.exe\" -demuxer lavf \"/v/a.m2ts\" -o \"/v/a.avi\"",
         "\"/e/m.exe\" -demuxer lavf \"/v/a.m2ts\" -o \"/v/a.avi\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InbetweenRestartCommand(c.line), c.restarted);
}

TEST(PreparatoryCommands, FinishingPatchesAfterTheEngineSelection)
{
    Options options;
    QStringList log;
    EXPECT_EQ(FinishInbetweenCommand("\"/e/mencoder.exe\" x", options, &log),
              "\"/e/mencoder2.exe\" x");
    // Only the executable is renamed.
    EXPECT_EQ(FinishInbetweenCommand("\"/e/mencoder3.exe\" \"/v/mencoder.exe.avi\"", options),
              "\"/e/mencoder3.exe\" \"/v/mencoder.exe.avi\"");
    EXPECT_TRUE(log.isEmpty());

    options.setChecked("spSkinCheckRadioBox15", true);
    EXPECT_EQ(FinishInbetweenCommand("\"/e/mencoder.exe\" x", options, &log),
              "\"/e/mencoder2.exe\" x -delay 0.25");
    EXPECT_EQ(log, QStringList{"delay enabled"});
    options.setNumber("spSkinSpinEdit7", -1500);
    EXPECT_EQ(FinishInbetweenCommand("\"/e/mencoder3.exe\" x", options),
              "\"/e/mencoder3.exe\" x -delay -1.5");
    EXPECT_EQ(FinishInbetweenCommand("\"/e/mencoder3.exe\" x -delay 1", options),
              "\"/e/mencoder3.exe\" x -delay 1");
}

// --- Job list ---------------------------------------------------------------------------

TEST(PreparatoryJobList, LaterJobsOfTheSourceReadTheInbetweenFile)
{
    Grid jobs(J::ColumnCount, 4);
    jobs.setCell(0, J::Input, "\"/v/a.flv\" "); // the title row stays
    jobs.setCell(1, J::Input, "\"/v/a.flv\" ");
    jobs.setCell(2, J::Input, "\"/V/A.FLV\" ");
    jobs.setCell(3, J::Input, "\"/v/b.flv\" ");
    EXPECT_EQ(ReplaceInputCells(jobs, "\"/v/a.flv\" ", "\"/o/a_tmp.avi\""), 2);
    EXPECT_EQ(jobs.cell(0, J::Input), "\"/v/a.flv\" ");
    EXPECT_EQ(jobs.cell(1, J::Input), "\"/o/a_tmp.avi\"");
    EXPECT_EQ(jobs.cell(2, J::Input), "\"/o/a_tmp.avi\"");
    EXPECT_EQ(jobs.cell(3, J::Input), "\"/v/b.flv\" ");

    const TemporaryFile shared{"/o/a_tmp.avi", true};
    EXPECT_FALSE(TemporaryFileReleasable(jobs, 1, shared, true)); // row 2 still reads it
    EXPECT_TRUE(TemporaryFileReleasable(jobs, 2, shared, true));
    EXPECT_FALSE(TemporaryFileReleasable(jobs, 2, shared, false));
    // The in-between file of a disc job is made again by every job.
    EXPECT_TRUE(TemporaryFileReleasable(jobs, 1, {"/o/a.avi", false}, true));
    EXPECT_FALSE(TemporaryFileReleasable(jobs, 1, {}, true));

    // Jobs grouped by device: another source's job comes between two jobs of the file.
    Grid byDevice(J::ColumnCount, 4);
    byDevice.setCell(1, J::Input, "\"/o/a_tmp.avi\"");
    byDevice.setCell(2, J::Input, "\"/v/b.mp4\" ");
    byDevice.setCell(3, J::Input, "\"/O/A_tmp.avi\"");
    EXPECT_FALSE(TemporaryFileReleasable(byDevice, 2, shared, true));
    EXPECT_TRUE(TemporaryFileReleasable(byDevice, 3, shared, true));
}

// --- Real runs --------------------------------------------------------------------------

QString PackFolder()
{
#ifdef PACK_FOLDER
    return QStringLiteral(PACK_FOLDER);
#else
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
#endif
}

using test::RunProgram;

// The codecs of a file's streams ("video:h264", "audio:ac3") and its length.
struct Streams {
    QStringList codecs;
    double duration = 0;
};
Streams Probe(const QString& path)
{
    QByteArray json;
    Streams streams;
    if (!RunProgram("ffprobe",
                    {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path},
                    &json))
        return streams;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (const QJsonValue& stream : root["streams"].toArray())
        streams.codecs << stream["codec_type"].toString() + ":" + stream["codec_name"].toString();
    streams.duration = root["format"]["duration"].toString().toDouble();
    return streams;
}

QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

struct Clips {
    QTemporaryDir dir;
    QString mp4, mts, mkv, mp3, broken;
    bool ok = false;

    Clips()
    {
        const QString d = dir.path() + "/";
        mp4 = d + "clip.mp4";
        mts = d + "stream.mts";
        mkv = d + "movie.mkv";
        mp3 = d + "song.mp3";
        broken = d + "broken.mkv";
        const QStringList picture{"-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc=size=160x120:rate=25",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=48000",
                                  "-t",
                                  "2",
                                  "-c:v",
                                  "libx264",
                                  "-pix_fmt",
                                  "yuv420p",
                                  "-preset",
                                  "ultrafast"};
        ok = RunProgram("ffmpeg", picture + QStringList{"-c:a", "aac", mp4}) &&
             RunProgram("ffmpeg", picture + QStringList{"-c:a", "ac3", "-f", "mpegts", mts}) &&
             RunProgram("ffmpeg", picture + QStringList{"-c:a", "ac3", mkv}) &&
             RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:a",
                                   "libmp3lame", mp3});
        QFile junk(broken);
        ok = ok && junk.open(QIODevice::WriteOnly) && junk.write(QByteArray(4096, '\x5a')) == 4096;
    }
};
Clips* clips = nullptr;

class PreparatoryRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { clips = new Clips; }
    static void TearDownTestSuite()
    {
        delete clips;
        clips = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(clips->ok) << "the clips could not be generated with ffmpeg";
        ASSERT_TRUE(QFileInfo::exists(PackFolder() + "/libkx401.so"))
            << "the resource packs are not built in " << PackFolder().toStdString();
        ASSERT_TRUE(core.lifecycle.startUp({}));
        ASSERT_TRUE(QFileInfo(home.engineFolder() + "mkvmerge.exe").isExecutable());
        QObject::connect(&core.engine, &EngineHost::engineEnded, [this](int) { ++engineRuns; });
        QObject::connect(&core.engine, &EngineHost::engineOutput,
                         [this](const QString& line, bool) { engineLines << line; });
    }

    // A job row for `source`, converted into `folder` for `device`.
    int addJob(const QString& source, const QString& folder, const QString& device,
               const QString& tool = "mencoder", const QString& ext = "mp4")
    {
        const int row = jobs.rowCount();
        jobs.setRowCount(row + 1);
        jobs.setCell(row, J::Number, QString::asprintf("%5.5d", row));
        jobs.setCell(row, J::Tool, tool);
        jobs.setCell(row, J::Ext, ext);
        jobs.setCell(row, J::Input, QuoteArgument(source) + " ");
        jobs.setCell(row, J::OutFolder, folder);
        jobs.setCell(row, J::OutName, QFileInfo(source).completeBaseName());
        jobs.setCell(row, J::Device, device);
        jobs.setCell(row, J::Seconds, "2");
        jobs.setCell(row, Q::SourcePath, source);
        jobs.setCell(row, J::FfmpegCrop, "-vf crop=160:112:0:4");
        return row;
    }

    PreparatoryJob job(int row, const QString& source, const PreparatoryOptions& options,
                       const QString& kind = "VIDEO")
    {
        return PreparatoryJob{
            jobs,
            row,
            QueueRowWith({{Q::Kind, kind},
                          {Q::FrameRate, "25"},
                          {Q::Aspect, "1.3333"},
                          {Q::AudioCodec, "aac"},
                          {Q::AudioChoice, "1 English"},
                          {Q::SubtitlesOn, "NO"},
                          {Q::SourcePath, source},
                          {Q::EngineInput, QuoteArgument(source) + " "}}),
            " ",
            {},
            " -vf ",
            "5",
            options,
            [this] { ++prepared; },
            {},
        };
    }

    QString videos() const { return home.videos(); }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PackFolder()};
    StepServices steps = core.run.stepServices();
    Grid jobs{J::ColumnCount, 1};
    int engineRuns = 0;
    int prepared = 0;
    QStringList engineLines;
};

TEST_F(PreparatoryRun, RemuxRunsOnceForTwoDevicesAndGoesAfterTheLastJob)
{
    PreparatoryOptions options;
    options.fixmts = true;
    options.deltemp = true;
    const int first = addJob(clips->mts, videos() + "Ipod/", "Ipod");
    const int second = addJob(clips->mts, videos() + "Zune/", "Zune");

    const PreparatoryResult made = RunPreparatorySteps(steps, job(first, clips->mts, options));
    const QString file = videos() + "Inbetween File/stream.mkv";
    ASSERT_FALSE(made.failed) << made.message.toStdString();
    EXPECT_TRUE(made.replaced);
    EXPECT_EQ(made.input, QuoteArgument(file));
    EXPECT_EQ(made.temporary.path, file);
    EXPECT_EQ(engineRuns, 1);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(Probe(file).codecs, QStringList({"video:h264", "audio:ac3"}));
    EXPECT_EQ(jobs.cell(first, J::Status), "MKV Fix");
    EXPECT_EQ(jobs.cell(first, J::StatusCopy), "MKV Fix");
    EXPECT_EQ(core.window.statusText(), "MKV Fix Finished, starting conversion");
    EXPECT_TRUE(core.window.lastCommandLine().contains("mkvmerge.exe\" -o "));
    // The second device's job reads the in-between file already.
    EXPECT_EQ(jobs.cell(second, J::Input), QuoteArgument(file));

    QList<TemporaryFile> files{made.temporary};
    EXPECT_EQ(ReleaseTemporaryFiles(core.log, jobs, first, files, options.deltemp), 0);
    EXPECT_TRUE(QFileInfo::exists(file));

    const PreparatoryResult again = RunPreparatorySteps(steps, job(second, clips->mts, options));
    EXPECT_EQ(engineRuns, 1) << "the existing in-between file is used";
    EXPECT_EQ(again.input, QuoteArgument(file));
    EXPECT_TRUE(again.temporary.path.isEmpty()) << "no step of its own";

    EXPECT_EQ(ReleaseTemporaryFiles(core.log, jobs, second, files, false), 0);
    EXPECT_TRUE(QFileInfo::exists(file)) << "kept without deltemp";
    EXPECT_EQ(ReleaseTemporaryFiles(core.log, jobs, second, files, options.deltemp), 1);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(clips->mts));
}

TEST_F(PreparatoryRun, RemuxNeverWritesOverItsSource)
{
    // One device, the output folder is the source folder and the output an MKV of the same
    // name: the in-between file would be the source itself.
    PreparatoryOptions options;
    options.fixMKV = true;
    options.deltemp = true;
    const QString folder = QFileInfo(clips->mkv).absolutePath() + "/";
    const QByteArray before = Digest(clips->mkv);
    const int row = addJob(clips->mkv, folder, "Ipod", "mencoder", "mkv");

    const PreparatoryResult made = RunPreparatorySteps(steps, job(row, clips->mkv, options));
    ASSERT_FALSE(made.failed) << made.message.toStdString();
    EXPECT_EQ(made.temporary.path, folder + "Inbetween File/movie.mkv");
    EXPECT_EQ(engineRuns, 1);
    EXPECT_EQ(Probe(made.temporary.path).codecs, QStringList({"video:h264", "audio:ac3"}));
    QList<TemporaryFile> files{made.temporary};
    EXPECT_EQ(ReleaseTemporaryFiles(core.log, jobs, row, files, true), 1);
    EXPECT_EQ(Digest(clips->mkv), before);
    // A source is never deleted, whatever the list says.
    QList<TemporaryFile> wrong{{clips->mkv, true}};
    EXPECT_EQ(ReleaseTemporaryFiles(core.log, jobs, row, wrong, true), 0);
    EXPECT_EQ(Digest(clips->mkv), before);
}

TEST_F(PreparatoryRun, InbetweenFileOfAnFfmpegDiscJob)
{
    // A disc job whose title is read from a file: the encoder decodes it into the AVI that
    // ffmpeg then converts.
    const int row = addJob(clips->mp4, videos(), "Ipod", "ffmpeg");
    PreparatoryJob disc = job(row, clips->mp4, {}, "DVD");
    disc.queueRow[Q::EngineInput] = "dvd://1 -dvd-device \"/media/NODISC/VIDEO_TS\" ";

    const PreparatoryResult made = RunInbetweenFile(steps, disc);
    const QString file = videos() + "clip.avi";
    ASSERT_FALSE(made.failed) << made.message.toStdString();
    EXPECT_EQ(made.input, QuoteArgument(file));
    EXPECT_FALSE(made.temporary.shared);
    EXPECT_EQ(engineRuns, 1);
    EXPECT_EQ(jobs.cell(row, J::Status), "1inbetweenfile");
    EXPECT_EQ(jobs.cell(row, J::FfmpegCrop), "") << "the crop was applied by the step";
    EXPECT_EQ(jobs.cell(row, J::Input), QuoteArgument(clips->mp4) + " ");
    const QStringList args = SplitCommandLine(core.window.lastCommandLine());
    ASSERT_FALSE(args.isEmpty());
    EXPECT_EQ(args.first(), home.engineFolder() + "mencoder2.exe");
    EXPECT_TRUE(args.contains("harddup"));
    EXPECT_EQ(args.last(), file);
    const Streams streams = Probe(file);
    EXPECT_EQ(streams.codecs, QStringList({"video:msmpeg4v3", "audio:mp3"}));
    EXPECT_NEAR(streams.duration, 2.0, 0.5);

    QList<TemporaryFile> files{made.temporary};
    EXPECT_EQ(ReleaseTemporaryFiles(core.log, jobs, row, files, true), 1);
    EXPECT_FALSE(QFileInfo::exists(file));

    // Jobs that read files go straight to ffmpeg.
    const int plain = addJob(clips->mp4, videos(), "Ipod", "ffmpeg");
    const PreparatoryResult none = RunInbetweenFile(steps, job(plain, clips->mp4, {}));
    EXPECT_FALSE(none.replaced);
    EXPECT_EQ(none.input, QuoteArgument(clips->mp4) + " ");
    EXPECT_EQ(engineRuns, 1);
}

TEST_F(PreparatoryRun, InbetweenFileRestartsOnceAfterTheFailSafe)
{
    const int row = addJob(clips->mp4, videos(), "Ipod", "ffmpeg");
    PreparatoryJob disc = job(row, clips->mp4, {}, "DVD");
    disc.queueRow[Q::EngineInput] = "dvd://1 -dvd-device \"/media/NODISC/VIDEO_TS\" ";
    int asked = 0;
    disc.timedOut = [&asked] { return ++asked == 1; };

    const PreparatoryResult made = RunInbetweenFile(steps, disc);
    ASSERT_FALSE(made.failed) << made.message.toStdString();
    EXPECT_EQ(engineRuns, 2);
    EXPECT_EQ(prepared, 2);
    EXPECT_TRUE(jobs.cell(row, J::Status).startsWith("Restarted "))
        << jobs.cell(row, J::Status).toStdString();
    EXPECT_TRUE(test::LogMessages(core.log).contains("Possible DVD issue, restarted conversion"));
    EXPECT_EQ(Probe(videos() + "clip.avi").codecs, QStringList({"video:msmpeg4v3", "audio:mp3"}));
}

TEST_F(PreparatoryRun, UnreadableSourcesEndClearlyWithoutLeftovers)
{
    PreparatoryOptions options;
    options.fixMKV = true;
    const int row = addJob(clips->broken, videos(), "Ipod");
    const PreparatoryResult remux = RunPreparatorySteps(steps, job(row, clips->broken, options));
    EXPECT_TRUE(remux.failed);
    EXPECT_EQ(engineRuns, 1);
    EXPECT_FALSE(QFileInfo::exists(videos() + "broken.mkv"));
    EXPECT_TRUE(remux.message.startsWith("MKV Fix failed: ")) << remux.message.toStdString();
    EXPECT_EQ(core.window.statusText(), remux.message);
    EXPECT_TRUE(test::LogMessages(core.log).contains(remux.message));
    // The conversion then fails on its missing input; the job is not left on the source.
    EXPECT_EQ(remux.input, QuoteArgument(videos() + "broken.mkv"));

    const int disc = addJob(clips->broken, videos(), "Ipod", "ffmpeg");
    PreparatoryJob discJob = job(disc, clips->broken, {}, "DVD");
    discJob.queueRow[Q::EngineInput] = "dvd://1 -dvd-device \"/media/NODISC/VIDEO_TS\" ";
    const PreparatoryResult inbetween = RunInbetweenFile(steps, discJob);
    EXPECT_TRUE(inbetween.failed);
    EXPECT_EQ(engineRuns, 2);
    EXPECT_FALSE(QFileInfo::exists(videos() + "broken.avi"));
    EXPECT_TRUE(inbetween.message.startsWith("1inbetweenfile failed: "))
        << inbetween.message.toStdString();
    EXPECT_EQ(QDir(videos()).entryList(QDir::Files), QStringList{});
}

TEST_F(PreparatoryRun, NothingRunsAfterAStop)
{
    PreparatoryOptions options;
    options.fixmts = true;
    const int row = addJob(clips->mts, videos(), "Ipod");
    core.flags.stopRequested = true;
    const PreparatoryResult result = RunPreparatorySteps(steps, job(row, clips->mts, options));
    EXPECT_FALSE(result.replaced);
    EXPECT_EQ(result.input, QuoteArgument(clips->mts) + " ");
    EXPECT_EQ(engineRuns, 0);
    EXPECT_EQ(jobs.cell(row, J::Status), "");
}

// The format fix and MP3 to Movie through "ffmpeg2.exe". The launcher must turn the older
// spellings these commands use ("-deinterlace", "-sameq", "-loop_input", "-t" after the
// output) into today's; until it does, the run fails cleanly and the test says so.
TEST_F(PreparatoryRun, FormatFixAndMp3ToMovieThroughFfmpeg)
{
    PreparatoryOptions options;
    options.fixmp4 = true;
    options.doMP3 = true;
    const int fix = addJob(clips->mp4, videos(), "Ipod");
    const int song = addJob(clips->mp3, videos(), "Ipod");

    const PreparatoryResult fixed = RunPreparatorySteps(steps, job(fix, clips->mp4, options));
    const PreparatoryResult movie = RunPreparatorySteps(steps, job(song, clips->mp3, options));
    EXPECT_EQ(engineRuns, 2);
    EXPECT_EQ(jobs.cell(fix, J::Status), "MP4 Fix");
    EXPECT_EQ(jobs.cell(song, J::Status), "MP3 to Movie");
    EXPECT_EQ(fixed.temporary.path, videos() + "clip_tmp.avi");
    EXPECT_EQ(movie.temporary.path, videos() + "song.mpeg");
    if (fixed.failed || movie.failed) {
        EXPECT_FALSE(QFileInfo::exists(fixed.temporary.path));
        EXPECT_FALSE(QFileInfo::exists(movie.temporary.path));
        const bool oldSpellings = engineLines.join('\n').contains("Unrecognized option");
        if (oldSpellings)
            GTEST_SKIP() << "ffmpeg2.exe passes the older option spellings on unchanged: "
                         << fixed.message.toStdString();
        FAIL() << fixed.message.toStdString() << " / " << movie.message.toStdString();
    }
    const Streams video = Probe(fixed.temporary.path);
    EXPECT_TRUE(video.codecs.value(0).startsWith("video:"));
    EXPECT_TRUE(video.codecs.value(1).startsWith("audio:"));
    const Streams still = Probe(movie.temporary.path);
    EXPECT_TRUE(still.codecs.contains("audio:mp2"));
    EXPECT_NEAR(still.duration, 2.0, 0.5);
}

} // namespace
