// Identification of real media through a started core: the engines are unpacked from the
// resource packs built beside the program and run Debian's MPlayer and FFmpeg. The clips are
// generated with FFmpeg at test time and checked against what FFprobe reports.
#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "base/NumberText.h"
#include "support/FakeHost.h"
#include "support/RunProgram.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrova;

namespace {

// The folder that holds the resource packs: the build folder, one above the tests.
QString PackFolder()
{
#ifdef PACK_FOLDER
    // When the build defines PACK_FOLDER it replaces the folder worked out from the running test
    // program; QStringLiteral needs it to expand to a string literal.
    return QStringLiteral(PACK_FOLDER);
#else
    // cleanPath folds the "/.." away, so a test program in build/tests gives build, where the
    // libkx401.so pack that SetUp looks for is expected.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
#endif
}

using test::RunProgram;
using Cells = std::map<int, QString>;

// FFmpeg with a 2-second test picture (and tones) in front of the given arguments.
bool Generate(const QString& target, const QString& size, const QString& rate,
              const QStringList& audioRates, const QStringList& more)
{
    // The picture is input 0, and each tone added below takes the next input number, so callers'
    // -map options count from there: with two audio rates the tones are inputs 1 and 2, and a
    // further -i from the caller becomes 3.
    QStringList arguments{
        "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + rate};
    // One sine input per rate; an empty list gives a clip with no audio stream at all, which the
    // silent clip and the fast clip rely on.
    for (const QString& sampleRate : audioRates)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << "sine=frequency=440:sample_rate=" + sampleRate;
    // The -t comes after the caller's options, so it applies to the output and cuts the otherwise
    // endless lavfi sources to two seconds.
    arguments << more << QStringLiteral("-t") << QStringLiteral("2") << target;
    // A false result lets the caller try another encoder, as the xvid clip does, or makes the
    // whole media set fail.
    return RunProgram("ffmpeg", arguments);
}

// What FFprobe says about a file.
struct Probe {
    // A zero or empty value means FFprobe gave none; only the first video stream and the first
    // audio stream fill the sizes and rates, while every audio and subtitle stream adds its
    // language tag.
    double duration = 0;
    int width = 0, height = 0;
    double frameRate = 0, aspect = 0;
    int sampleRate = 0, channels = 0;
    QStringList audioLanguages, subtitleLanguages;
    QList<double> chapterStarts;
};

// Turns "a/b" or "a:b" into a number: "30000/1001" with '/' gives about 29.97 and "16:9" with ':'
// gives about 1.778; text that is not two parts, or has a zero second part such as "0/0", gives 0,
// which callers read as no value.
double Fraction(const QString& text, QChar separator)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 2 || parts[1].toDouble() == 0) return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

// If ffprobe fails the test is marked failed but a Probe is still returned, parsed from empty
// JSON, so every field stays zero.
Probe ProbeFile(const QString& path)
{
    QByteArray json;
    EXPECT_TRUE(RunProgram("ffprobe",
                           {"-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                            "-show_chapters", path},
                           &json))
        << path.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    Probe probe;
    probe.duration = root["format"]["duration"].toString().toDouble();
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream["codec_type"].toString();
        const QString language = stream["tags"]["language"].toString();
        // The width check keeps the first video stream only; a later video stream of a file does
        // not overwrite its values.
        if (type == "video" && probe.width == 0) {
            probe.width = stream["width"].toInt();
            probe.height = stream["height"].toInt();
            probe.frameRate = Fraction(stream["r_frame_rate"].toString(), '/');
            probe.aspect = Fraction(stream["display_aspect_ratio"].toString(), ':');
            // Without a display_aspect_ratio the aspect falls back to the stored size: 320x240
            // gives 1.333.
            if (probe.aspect == 0) probe.aspect = double(probe.width) / probe.height;
        } else if (type == "audio") {
            // sample_rate comes as a string and channels as a number, hence the different reads;
            // only the first audio stream sets them.
            if (probe.sampleRate == 0) {
                probe.sampleRate = stream["sample_rate"].toString().toInt();
                probe.channels = stream["channels"].toInt();
            }
            // Every audio stream adds an entry, empty when it has no language tag, so the list
            // length equals the number of audio streams.
            probe.audioLanguages << language;
        } else if (type == "subtitle") {
            probe.subtitleLanguages << language;
        }
    }
    // Each chapter's start_time is also a string of seconds, so a chapter at 700 ms is stored as
    // 0.7.
    for (const QJsonValue& chapter : root["chapters"].toArray())
        probe.chapterStarts << chapter["start_time"].toString().toDouble();
    return probe;
}

// The generated clips, made once for all tests.
struct MediaSet {
    // The temporary folder, and every clip written into it, is removed when the MediaSet is
    // deleted in TearDownTestSuite.
    QTemporaryDir dir;
    // Full paths of the clips, set by generate before any file is made.
    QString clip, matroska, chapteredMp4, xvid, program, silent, surround, song, transport;

    QString path(const QString& name) const { return dir.path() + "/" + name; }

    // Each step runs only while ok is still true, so the first failure skips the rest; the result
    // is kept in generated, and each test's SetUp fails on it.
    bool generate()
    {
        clip = path("clip.mp4");
        matroska = path("chapters.mkv");
        chapteredMp4 = path("chapters.mp4");
        xvid = path("xvid.avi");
        program = path("program.mpg");
        silent = path("silent.mp4");
        surround = path("surround.mp4");
        song = path("song.mp3");
        transport = path("stream.m2ts");
        // These options are split on blanks, so none of them may hold a blank inside one argument.
        const QString h264 = "-c:v libx264 -pix_fmt yuv420p -preset ultrafast";
        bool ok = Generate(clip, "320x240", "25", {"44100"},
                           (h264 + " -c:a aac -metadata:s:a:0 language=eng").split(' '));
        // clip.srt shares the base name of clip.mp4, which is what makes it the side-car subtitle
        // file expected in StreamListsChaptersAndSideCars.
        ok = ok && writeText("clip.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
        // FFmpeg metadata text with three chapters on a 1/1000 time base, starting at 0, 700 and
        // 1400 ms; those are the starts the chapter tests expect as 0:00:00.000, 0:00:00.700 and
        // 0:00:01.400.
        ok = ok && writeText("chapters.txt", ";FFMETADATA1\n"
                                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=700\n"
                                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=700\nEND=1400\n"
                                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1400\nEND=2000\n");
        // A second subtitle text, muxed into the Matroska clip as its French subtitle stream.
        ok = ok && writeText("subs.srt", "1\n00:00:00,000 --> 00:00:01,000\nBonjour\n\n");
        // Inputs are 0 the picture, 1 and 2 the tones, 3 subs.srt and 4 chapters.txt; the maps
        // keep video, both tones as two audio tracks tagged eng and ger, the subtitle tagged fre,
        // and metadata and chapters from input 4.
        ok = ok && Generate(matroska, "640x360", "30000/1001", {"48000", "48000"},
                            QStringList{"-i", path("subs.srt"), "-i", path("chapters.txt"), "-map",
                                        "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
                                        "-map_metadata", "4", "-map_chapters", "4"} +
                                (h264 + " -c:a ac3 -c:s srt -metadata:s:a:0 language=eng "
                                        "-metadata:s:a:1 language=ger -metadata:s:s:0 "
                                        "language=fre")
                                    .split(' '));
        // Inputs are 0 the picture, 1 the tone and 2 chapters.txt, so the chapters come from input
        // 2 here.
        ok = ok && Generate(chapteredMp4, "320x240", "25", {"48000"},
                            QStringList{"-i", path("chapters.txt"), "-map", "0:v", "-map", "1:a",
                                        "-map_metadata", "2", "-map_chapters", "2"} +
                                (h264 + " -c:a aac").split(' '));
        // Xvid when the encoder is there, else MPEG-4 part 2 tagged as Xvid.
        ok = ok && (Generate(xvid, "320x240", "25", {"44100"},
                             {"-c:v", "libxvid", "-c:a", "libmp3lame"}) ||
                    Generate(xvid, "320x240", "25", {"44100"},
                             {"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"}));
        // A 720x480 MPEG-2 program stream flagged 16:9, so the display aspect differs from the
        // stored 1.5 and expectFacts checks the display width near 480 times 16/9, about 853.
        ok = ok && Generate(program, "720x480", "30000/1001", {"48000"},
                            {"-c:v", "mpeg2video", "-aspect", "16:9", "-c:a", "mp2", "-f", "vob"});
        // No audio rates, so this clip has no audio stream and expectFacts expects an empty sample
        // rate cell.
        ok = ok && Generate(silent, "320x240", "25", {}, h264.split(' '));
        // Six-channel AC-3; StreamListsChaptersAndSideCars checks that FFprobe sees 6 while the
        // row reports 2.
        ok = ok &&
             Generate(surround, "320x240", "25", {"48000"}, (h264 + " -c:a ac3 -ac 6").split(' '));
        // Audio only, made without Generate so no picture input is added.
        ok = ok && RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:a",
                                         "libmp3lame", song});
        // An MPEG transport stream under an .m2ts name, later copied into a BDMV/STREAM folder for
        // the Blu-ray test.
        ok = ok && Generate(transport, "320x240", "25", {"48000"},
                            (h264 + " -c:a ac3 -f mpegts").split(' '));
        return ok;
    }

    // Succeeds only when the file opens and every byte of the text is written.
    bool writeText(const QString& name, const QByteArray& text) const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
};

// Shared by all tests of the suite: made once in SetUpTestSuite and deleted in TearDownTestSuite.
MediaSet* media = nullptr;

class IdentifyMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new MediaSet;
        // A failed generation does not stop the suite here; each test's SetUp reports it through
        // generated.
        generated = media->generate();
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    // The checks run in order: clips made, packs present, core started, engine unpacked; each
    // ASSERT ends SetUp at its first failure, so a later check never runs on a missing earlier
    // step.
    void SetUp() override
    {
        ASSERT_TRUE(generated) << "the clips could not be generated with ffmpeg";
        // libkx401.so stands for the resource packs as a whole; without it start-up could not
        // unpack the engines.
        ASSERT_TRUE(QFileInfo::exists(PackFolder() + "/libkx401.so"))
            << "the resource packs are not built in " << PackFolder().toStdString();
        // The engine folder only holds the player after start-up, so the next check has to follow
        // this one.
        ASSERT_TRUE(core.lifecycle.startUp({}));
        ASSERT_TRUE(QFileInfo(home.engineFolder() + "mplayer3.exe").isExecutable());
    }

    // The player's audio output, through its settings file (the engine folder's, which the
    // player reads in place of the user's). A desktop with a sound device opens it (the null
    // output here), so the player does not report "Audio: no sound" for files with sound; on a
    // machine without one it does.
    void setAudioOutput(const QByteArray& driver)
    {
        // Opening WriteOnly empties the file, so each call replaces the previous driver line
        // instead of adding to it.
        QFile config(home.engineFolder() + "mplayer/config");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("ao=" + driver + "\n");
    }
    void withSoundDevice() { setAudioOutput("null"); }
    void withoutSoundDevice() { setAudioOutput("kestrova_no_device"); }

    // The queue row made for one file, its row number and how long identification took.
    struct Identified {
        QStringList row;
        int index = 0;
        qint64 milliseconds = 0;
    };
    Identified identify(const QString& path)
    {
        QElapsedTimer clock;
        clock.start();
        // identifyFile returns only after the row is in the queue, so the elapsed time covers the
        // whole identification.
        core.scanner.identifyFile(path);
        Identified result;
        result.milliseconds = clock.elapsed();
        // The newest row is taken as the file's row; if identifyFile added none, this reads the
        // row that was already last.
        result.index = core.queueControls.queue.rowCount() - 1;
        result.row = core.queueControls.queue.grid.row(result.index);
        std::cout << "    identified " << QFileInfo(path).fileName().toStdString() << " in "
                  << result.milliseconds << " ms (" << result.row[Q::Kind].toStdString() << ")\n";
        return result;
    }

    // The cells every identified file gets, whatever the engines said.
    void expectNames(const Identified& found, const QString& path)
    {
        const QStringList& row = found.row;
        const QFileInfo file(path);
        // The Number cell is the row index padded to five digits: row 7 gives "00007".
        EXPECT_EQ(row[Q::Number], QString::asprintf("%5.5d", found.index));
        // completeBaseName drops only the last suffix, so "quote\" and more.mp4" keeps all but
        // ".mp4".
        EXPECT_EQ(row[Q::Title], file.completeBaseName());
        EXPECT_EQ(row[Q::OutputName], file.completeBaseName());
        EXPECT_EQ(row[Q::FileName], file.fileName());
        EXPECT_EQ(row[Q::SourcePath], path);
        EXPECT_EQ(row[Q::Convert], "Yes");
        EXPECT_EQ(row[Q::JobA], "0");
        EXPECT_EQ(row[Q::JobB], "0");
        // The engine input splits back into the path alone, whatever the name holds.
        QString input = row[Q::EngineInput];
        // The forced demuxer prefix "-demuxer lavf " is 14 characters and is cut before splitting,
        // since the path alone is what must come back.
        if (input.startsWith("-demuxer lavf ")) input.remove(0, 14);
        // Splitting back to exactly the path shows the quoting holds for blanks, quotes,
        // backslashes and new lines; the trailing blank lets further arguments follow the input.
        EXPECT_EQ(SplitCommandLine(input), QStringList{path}) << input.toStdString();
        EXPECT_TRUE(input.endsWith(' '));
    }

    // The facts of a playable file against FFprobe.
    void expectFacts(const Identified& found, const QString& path, bool fromPlayer)
    {
        SCOPED_TRACE(path.toStdString());
        const Probe probe = ProbeFile(path);
        const QStringList& row = found.row;
        expectNames(found, path);
        // Length need only be within a second of FFprobe's duration; the range cells and Duration
        // are then checked against Length itself, not against FFprobe.
        EXPECT_NEAR(ParseNumber(row[Q::Length]), probe.duration, 1.0);
        EXPECT_EQ(row[Q::RangeEnd], row[Q::Length]);
        EXPECT_EQ(row[Q::RangeStart], "0");
        // RangeSeconds must be Length as rounded by RoundHalfEven, and Duration the clock form of
        // the same Length.
        EXPECT_EQ(row[Q::RangeSeconds].toLongLong(), RoundHalfEven(ParseNumber(row[Q::Length])));
        EXPECT_EQ(row[Q::Duration], FormatClock(ParseNumber(row[Q::Length])));
        EXPECT_EQ(row[Q::Width], QString::number(probe.width));
        EXPECT_EQ(row[Q::Height], QString::number(probe.height));
        // The 0.01 tolerance lets a cell such as 29.970 pass against 30000/1001.
        EXPECT_NEAR(ParseNumber(row[Q::FrameRate]), probe.frameRate, 0.01);
        EXPECT_NEAR(ParseNumber(row[Q::Aspect]), probe.aspect, 0.01);
        EXPECT_EQ(row[Q::IdentifiedAspect], row[Q::Aspect]);
        EXPECT_FALSE(row[Q::VideoFormat].isEmpty());
        // Only a row from the player carries a display size scaled to the aspect and a VideoOutput
        // line; otherwise the display size is the stored one.
        if (fromPlayer) {
            // The player's scaled output size keeps the display aspect.
            EXPECT_EQ(row[Q::DisplayHeight], QString::number(probe.height));
            // Two pixels of slack for rounding: for program.mpg, 480 times 16/9 is about 853.3.
            EXPECT_NEAR(row[Q::DisplayWidth].toDouble(), probe.height * probe.aspect, 2.0);
            EXPECT_FALSE(row[Q::VideoOutput].isEmpty());
        } else {
            EXPECT_EQ(row[Q::DisplayWidth], row[Q::Width]);
            EXPECT_EQ(row[Q::DisplayHeight], row[Q::Height]);
        }
        // A file with audio must name its codec; a file without any audio stream must leave the
        // sample rate empty.
        if (probe.sampleRate > 0) {
            EXPECT_EQ(row[Q::AudioSampleRate], QString::number(probe.sampleRate));
            EXPECT_FALSE(row[Q::AudioCodec].isEmpty());
        } else {
            EXPECT_EQ(row[Q::AudioSampleRate], "");
        }
    }

    // Members are built in declaration order, so home and host exist before core, which is given
    // host and the pack folder.
    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PackFolder()};
    static bool generated;
};

// The static member needs this definition outside the class; it stays false until SetUpTestSuite
// stores the result of generate.
bool IdentifyMedia::generated = false;

// The languages of the track lines of a list ("..., -alang eng" lines).
QStringList TrackLanguages(const QString& list, const QString& option)
{
    // Lines are split on CRLF, the separator the track cells use between streams.
    QStringList languages;
    for (const QString& line : list.split("\r\n", Qt::SkipEmptyParts))
        languages << line.section(option + " ", 1).trimmed();
    return languages;
}

} // namespace

TEST_F(IdentifyMedia, FilesIdentifyThroughThePlayerWithOrWithoutSound)
{
    // Identify runs use the null audio output, so a machine whose sound device cannot be
    // opened identifies files as a desktop does; a file without audio ("Audio: no sound") is
    // identified by the player as any other.
    for (const bool sound : {true, false}) {
        // The null output stands for a desktop that can open a sound device; the unknown driver
        // stands for a machine that cannot.
        sound ? withSoundDevice() : withoutSoundDevice();
        struct Case {
            const QString* path;
            const char* kind;
        };
        // Every case here is VIDEO, so expectFacts always checks the player's display size and
        // VideoOutput.
        for (const Case& c : {Case{&media->clip, "VIDEO"}, Case{&media->matroska, "VIDEO"},
                              Case{&media->xvid, "VIDEO"}, Case{&media->program, "VIDEO"},
                              Case{&media->silent, "VIDEO"}, Case{&media->surround, "VIDEO"},
                              Case{&media->transport, "VIDEO"}}) {
            const Identified found = identify(*c.path);
            EXPECT_EQ(found.row[Q::Kind], c.kind) << c.path->toStdString();
            expectFacts(found, *c.path, QString(c.kind) == "VIDEO");
            // Each file must be identified within 20 seconds.
            EXPECT_LT(found.milliseconds, 20000);
        }
        // Only the last command is checked, the transport stream's: it must be the player with
        // null audio and video, the identify switch and one frame, never the FFmpeg fallback.
        EXPECT_FALSE(core.window.lastCommandLine().contains("ffmpeg2.exe"));
        EXPECT_TRUE(
            core.window.lastCommandLine().contains("mplayer3.exe\" -demuxer lavf -af volume=-200 "
                                                   "-vo null -identify -frames 1 \""));
    }
}

TEST_F(IdentifyMedia, StreamListsChaptersAndSideCars)
{
    withSoundDevice();
    // FFprobe's view of the same file, taken once to compare languages and chapter starts.
    const Probe probe = ProbeFile(media->matroska);
    const Identified mkv = identify(media->matroska);
    // Matroska: the track argument lines, one per stream, with their languages.
    EXPECT_EQ(TrackLanguages(mkv.row[Q::AudioTracks], "-alang"), probe.audioLanguages)
        << mkv.row[Q::AudioTracks].toStdString();
    EXPECT_EQ(TrackLanguages(mkv.row[Q::SubtitleTracks], "-slang"), probe.subtitleLanguages);
    EXPECT_EQ(probe.audioLanguages, QStringList({"eng", "ger"}));
    // Each start becomes milliseconds before formatting, 0.7 s giving 700 and "0:00:00.700", with
    // a comma after every chapter including the last.
    QString chapters = "Chapters: ";
    for (const double start : probe.chapterStarts)
        chapters += FormatClockMs(std::round(start * 1000)) + ",";
    // Both the count and the literal list are checked, so a change in FFprobe's chapters cannot
    // make the comparison above pass on its own.
    EXPECT_EQ(probe.chapterStarts.size(), 3);
    EXPECT_EQ(mkv.row[Q::Chapters], chapters);
    EXPECT_EQ(mkv.row[Q::Chapters], "Chapters: 0:00:00.000,0:00:00.700,0:00:01.400,");

    // MP4: the player lists no chapters; FFprobe's fill the list.
    const Identified chaptered = identify(media->chapteredMp4);
    // The MP4 with chapters must still be identified as VIDEO and get the same three chapter
    // starts as the Matroska file.
    EXPECT_EQ(chaptered.row[Q::Kind], "VIDEO");
    EXPECT_EQ(chaptered.row[Q::Chapters], "Chapters: 0:00:00.000,0:00:00.700,0:00:01.400,");

    // MP4: the language lines of the player, and the side-car subtitle file.
    const Identified mp4 = identify(media->clip);
    // A single tagged audio stream gives its language line as "0_LANG=eng".
    EXPECT_EQ(mp4.row[Q::AudioTracks], "0_LANG=eng");
    // The side-car cell holds the full path of clip.srt after "SRT File:".
    EXPECT_EQ(mp4.row[Q::SubtitleTracks], "SRT File:" + media->path("clip.srt"));
    EXPECT_EQ(mp4.row[Q::Chapters], "");
    // The clip's one sine input is mono, so the row gives 1 channel.
    EXPECT_EQ(mp4.row[Q::AudioChannels], "1");

    // The player reports the decoded channels: 5.1 is decoded to stereo.
    const Identified surround = identify(media->surround);
    // FFprobe confirms six source channels, so the 2 below is the decoded count, not a misread
    // source.
    EXPECT_EQ(ProbeFile(media->surround).channels, 6);
    EXPECT_EQ(surround.row[Q::AudioChannels], "2");

    // A transport stream is read with the forced demuxer later on too.
    const Identified transport = identify(media->transport);
    // The forced demuxer stays in front of the quoted path in the engine input, not only during
    // identification.
    EXPECT_TRUE(transport.row[Q::EngineInput].startsWith("-demuxer lavf \""));
    // The transport stream's audio line carries an -aid 0 selector.
    EXPECT_TRUE(transport.row[Q::AudioTracks].contains("-aid 0"));
}

TEST_F(IdentifyMedia, WhatThePlayerMissesComesFromFfprobe)
{
    withSoundDevice();
    QTemporaryDir dir;
    auto path = [&dir](const char* name) { return dir.path() + "/" + name; };
    // Split on blanks, so these options are added as separate arguments.
    const QStringList h264 = QString("-c:v libx264 -pix_fmt yuv420p -preset ultrafast").split(' ');
    // A phone recording held upright: stored on its side, with the rotate tag (FFmpeg 5.1
    // applies it only on a stream copy).
    ASSERT_TRUE(
        Generate(path("p0.mp4"), "320x180", "30", {"48000"}, h264 + QStringList{"-c:a", "aac"}));
    // The stream copy keeps the stored 320x180 picture and adds only the rotate tag to the video
    // stream.
    ASSERT_TRUE(RunProgram("ffmpeg", {"-v", "error", "-i", path("p0.mp4"), "-c", "copy",
                                      "-metadata:s:v:0", "rotate=90", path("phone.mov")}));
    // One second at 24 frames a second, then one at 60: the player says 48.
    ASSERT_TRUE(RunProgram(
        "ffmpeg", QStringList{"-v", "error", "-f", "lavfi", "-i",
                              "testsrc=size=320x240:rate=24:duration=1[a];"
                              "testsrc=size=320x240:rate=60:duration=1[b];[a][b]concat=n=2",
                              "-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "2", "-fps_mode",
                              "passthrough", "-c:a", "aac"} +
                      h264 + QStringList{path("variable.mp4")}));
    // 720x576 MPEG-2 at 50 fields, encoded interlaced with the top field first, so the row should
    // say "interlaced".
    ASSERT_TRUE(Generate(path("interlaced.ts"), "720x576", "50", {"48000"},
                         {"-vf", "tinterlace=interleave_top,setfield=tff", "-flags", "+ilme+ildct",
                          "-top", "1", "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"}));
    // A transport stream without interlacing, whose notes must stay empty.
    ASSERT_TRUE(Generate(path("progressive.ts"), "320x240", "25", {"48000"},
                         h264 + QStringList{"-c:a", "aac", "-f", "mpegts"}));
    // Two tones at 48000 and 44100 mapped as two audio streams, so the row lists -aid 0 and -aid
    // 1.
    ASSERT_TRUE(Generate(path("two.mp4"), "320x240", "25", {"48000", "44100"},
                         QStringList{"-map", "0:v", "-map", "1:a", "-map", "2:a"} + h264 +
                             QStringList{"-c:a", "aac"}));
    // 200 frames a second: the player's rate fails the sanity check and sends the file to
    // the fallback probe, as before; the row ends with a rate a conversion can give.
    ASSERT_TRUE(Generate(path("fast.mp4"), "320x240", "200", {}, h264));

    const Identified phone = identify(path("phone.mov"));
    expectNames(phone, path("phone.mov"));
    EXPECT_EQ(phone.row[Q::Kind], "VIDEO");
    // Stored as 320x180, shown turned: 180 wide and 320 high, so the aspect is 180/320 = 0.5625.
    const Cells upright{{Q::Width, "180"},
                        {Q::Height, "320"},
                        {Q::DisplayWidth, "180"},
                        {Q::DisplayHeight, "320"},
                        {Q::FrameRate, "30.000"},
                        {Q::Aspect, "0.5625"},
                        {Q::IdentifiedAspect, "0.5625"},
                        {Q::VideoOutput, "180x320 => 180x320 Planar YV12"},
                        {Q::AudioTracks, "[lavf] stream 1: audio (aac), -aid 0"},
                        {Q::SourceNotes, "rotated 270"}};
    // Each listed cell is compared, with the column number in the failure message.
    for (const auto& [column, text] : upright)
        EXPECT_EQ(phone.row[column], text) << "column " << column;
    // The log line sums up the turn, the shown size and the audio stream count.
    EXPECT_TRUE(test::LogMessages(core.log).contains(
        "phone.mov: rotated 270, shown as 180x320, 1 audio stream"));
    // "rotated 270" is the turn FFmpeg's own rotation gives the picture: the same frame as the
    // stored one turned a quarter counter-clockwise.
    QByteArray turned, stored;
    // The first frame decoded with FFmpeg's own rotation, as one gray byte per pixel.
    ASSERT_TRUE(RunProgram("ffmpeg",
                           {"-v", "error", "-i", path("phone.mov"), "-frames:v", "1", "-f",
                            "rawvideo", "-pix_fmt", "gray", "-"},
                           &turned));
    // The same frame without rotation, turned a quarter counter-clockwise by transpose=cclock;
    // both must match byte for byte.
    ASSERT_TRUE(RunProgram("ffmpeg",
                           {"-v", "error", "-noautorotate", "-i", path("phone.mov"), "-vf",
                            "transpose=cclock", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                            "gray", "-"},
                           &stored));
    // 180 times 320 bytes: one gray byte per pixel of the turned frame.
    EXPECT_EQ(turned.size(), 180 * 320);
    EXPECT_TRUE(turned == stored);

    // The constant rate a conversion gives the source, near its average rate.
    QByteArray rates;
    ASSERT_TRUE(
        RunProgram("ffprobe",
                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=r_frame_rate,avg_frame_rate", "-of", "csv=p=0", path("variable.mp4")},
                   &rates));
    // The csv output is "r_frame_rate,avg_frame_rate", so exactly two parts are expected.
    const QStringList rate = QString(rates).trimmed().split(',');
    ASSERT_EQ(rate.size(), 2) << rates.toStdString();
    // FFprobe's r_frame_rate is 48, the rate the player also gives, which is why the row must use
    // the average instead.
    EXPECT_EQ(rate[0], "48/1");
    const double average = Fraction(rate[1], '/');
    const Identified variable = identify(path("variable.mp4"));
    EXPECT_EQ(variable.row[Q::SourceNotes], "variable rate");
    // The row must lie within 3 % of the average: 24 plus 60 frames over two seconds gives an
    // average near 42, well away from 48.
    EXPECT_NEAR(ParseNumber(variable.row[Q::FrameRate]), average, 0.03 * average)
        << variable.row[Q::FrameRate].toStdString();
    // The rate cell is written with three decimals, as "42.000" rather than "42".
    EXPECT_EQ(variable.row[Q::FrameRate],
              QString::number(ParseNumber(variable.row[Q::FrameRate]), 'f', 3));

    struct Case {
        const char* name;
        const char* audio;
        const char* notes;
    };
    for (const Case& c :
         {Case{"interlaced.ts", "[lavf] stream 1: audio (mp2), -aid 0", "interlaced"},
          Case{"progressive.ts", "[lavf] stream 1: audio (aac), -aid 0", ""},
          Case{"two.mp4",
               "[lavf] stream 1: audio (aac), -aid 0\r\n"
               "[lavf] stream 2: audio (aac), -aid 1",
               ""}}) {
        // Each of these sources goes through the player, so expectFacts checks the player's
        // display cells.
        const Identified found = identify(path(c.name));
        EXPECT_EQ(found.row[Q::Kind], "VIDEO") << c.name;
        expectFacts(found, path(c.name), true);
        // Two audio streams are joined by CRLF, each with its own -aid number counted from 0.
        EXPECT_EQ(found.row[Q::AudioTracks], c.audio) << c.name;
        EXPECT_EQ(found.row[Q::SourceNotes], c.notes) << c.name;
    }

    // VIDEO* marks the row that came from the fallback probe.
    const Identified fast = identify(path("fast.mp4"));
    EXPECT_EQ(fast.row[Q::Kind], "VIDEO*");
    // The 200 frames a second source ends at 120.000, not at its own rate.
    EXPECT_EQ(fast.row[Q::FrameRate], "120.000");
    EXPECT_EQ(fast.row[Q::Width], "320");
}

TEST_F(IdentifyMedia, BlurayStreamFileInItsDiscFolder)
{
    withSoundDevice();
    QTemporaryDir dir;
    // A disc layout with an underscore and a bracketed part in the movie folder name, which the
    // expected title drops or changes.
    const QString folder = dir.path() + "/My_Movie [Recorded]/BDMV/STREAM";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/00001.m2ts";
    ASSERT_TRUE(QFile::copy(media->transport, path));
    const Identified found = identify(path);
    const QStringList& row = found.row;
    // In a BDMV/STREAM folder the file is a BLURAY row named from the movie folder: "My_Movie
    // [Recorded]" and "00001" give "My Movie_00001".
    EXPECT_EQ(row[Q::Kind], "BLURAY");
    EXPECT_EQ(row[Q::Title], "My Movie_00001");
    EXPECT_EQ(row[Q::OutputName], "My Movie_00001");
    EXPECT_EQ(row[Q::FileName], "My Movie_00001.m2ts");
    EXPECT_EQ(row[Q::SourcePath], path);
    // The engine input still names the real path, forced through the lavf demuxer.
    EXPECT_EQ(row[Q::EngineInput], "-demuxer lavf " + QuoteArgument(path) + " ");
    EXPECT_EQ(row[Q::Width], "320");
    // Blu-ray rows show "Scanning : " with the shown name, unlike the plain "Scanning " of the mp3
    // test.
    EXPECT_EQ(core.window.statusText(), "Scanning : My Movie_00001.m2ts");
    EXPECT_TRUE(test::LogMessages(core.log).contains("Bluray disc in file-mode"));

    // The same file elsewhere is a plain video.
    const QString plain = dir.path() + "/00002.m2ts";
    // The same bytes outside a disc folder, to show that the folder alone makes the Blu-ray row.
    ASSERT_TRUE(QFile::copy(media->transport, plain));
    const Identified other = identify(plain);
    EXPECT_EQ(other.row[Q::Kind], "VIDEO");
    EXPECT_EQ(other.row[Q::Title], "00002");
}

TEST_F(IdentifyMedia, Mp3GoesStraightToTheProbe)
{
    const Identified found = identify(media->song);
    const QStringList& row = found.row;
    expectNames(found, media->song);
    // The fallback probe gives the song a VIDEO* row with 720x480 at 25 although it has no
    // picture.
    EXPECT_EQ(row[Q::Kind], "VIDEO*");
    EXPECT_EQ(row[Q::Width], "720");
    EXPECT_EQ(row[Q::DisplayWidth], "720");
    EXPECT_EQ(row[Q::Height], "480");
    EXPECT_EQ(row[Q::DisplayHeight], "480");
    EXPECT_EQ(row[Q::FrameRate], "25");
    EXPECT_EQ(row[Q::RangeSeconds], "2");
    EXPECT_EQ(row[Q::AudioCodec], "mp3");
    EXPECT_EQ(row[Q::AudioSampleRate], "44100");
    EXPECT_EQ(core.window.statusText(), "Scanning song.mp3");
    // The mp3 skips the player: the last command is the FFmpeg engine's.
    EXPECT_TRUE(core.window.lastCommandLine().contains("ffmpeg2.exe"));
}

TEST_F(IdentifyMedia, BadFilesEndAsPlainRows)
{
    QTemporaryDir dir;
    const QString zero = dir.path() + "/zero.mp4";
    const QString text = dir.path() + "/text.mp4";
    const QString truncated = dir.path() + "/truncated.mp4";
    const QString missing = dir.path() + "/missing.mp4";
    // A zero-byte file: the QFile is closed when the temporary is destroyed.
    QFile(zero).open(QIODevice::WriteOnly);
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("This is not a video.\n");
    textFile.close();
    QFile original(media->clip);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first 3000 bytes of a working clip, which cannot be played to the end.
    cut.write(original.read(3000));
    cut.close();

    // Counts every error the window raises over all four files.
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    for (const QString& path : {zero, text, truncated, missing}) {
        SCOPED_TRACE(path.toStdString());
        const int rowsBefore = core.queueControls.queue.rowCount();
        const Identified found = identify(path);
        // A bad file may add one row at most, never more.
        EXPECT_LE(core.queueControls.queue.rowCount(), rowsBefore + 1);
        EXPECT_TRUE(found.row[Q::Kind] == "VIDEO" || found.row[Q::Kind] == "VIDEO*");
        expectNames(found, path);
        // A bad file's row keeps its names but has no width or frame rate.
        EXPECT_EQ(found.row[Q::Width], "");
        EXPECT_EQ(found.row[Q::FrameRate], "");
        EXPECT_LT(found.milliseconds, 20000);
        // The engine must be free again after each file, so the next one can start.
        EXPECT_FALSE(core.flags.engineBusy());
    }
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(IdentifyMedia, HostileNamesReachTheEngineAsOneArgument)
{
    withSoundDevice();
    // The process id keeps the marker unique to this run.
    const QString marker = QString("/tmp/pwned-%1").arg(::getpid());
    QFile::remove(marker);
    QTemporaryDir dir;
    // "$(touch /tmp/pwned-N).mp4" as a path: "$(touch " and "tmp" are folders.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/$(touch /tmp"));
    const QStringList names{"name with  blanks.mp4",
                            "quote\" and more.mp4",
                            "back\\\"slash\\.mp4",
                            QString("$(touch /tmp/pwned-%1).mp4").arg(::getpid()),
                            "`touch pwned`; rm -rf x & .mp4",
                            "new\nline.mp4",
                            "ünïcødé 映画.mp4",
                            "-vo.mp4"};
    for (const QString& name : names) {
        const QString path = dir.path() + "/" + name;
        // The clip is copied under each name, so any difference in the row comes from the name
        // alone.
        ASSERT_TRUE(QFile::copy(media->clip, path)) << name.toStdString();
        const Identified found = identify(path);
        EXPECT_EQ(found.row[Q::Kind], "VIDEO") << name.toStdString();
        expectFacts(found, path, true);
    }
    // None of the names may have been run as a command, here, in the engine folder or in the test
    // folder.
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(home.engineFolder() + "pwned"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pwned"));
}

TEST_F(IdentifyMedia, TheUsersPlayerSettingsAreNeitherReadNorCreated)
{
    // Lines that made every identify run say "No video stream found".
    const QByteArray broken[] = {"vc=nosuchcodec\n", "novideo=yes\n", "this is no option\n"};
    // The folder the player would use by default in the home.
    const QString settings = home.home() + "/.mplayer";
    const Identified first = identify(media->clip);
    EXPECT_EQ(first.row[Q::Kind], "VIDEO");
    // Identification must not make this folder, even though it does not exist yet.
    EXPECT_FALSE(QFileInfo::exists(settings)) << "the player made its folder in the home";
    ASSERT_TRUE(QDir().mkpath(settings));
    // Nor is a settings folder that the user's environment names.
    qputenv("MPLAYER_HOME", QFile::encodeName(settings));
    for (const QByteArray& line : broken) {
        SCOPED_TRACE(line.constData());
        // Each run writes one line, replacing the last, so each broken line is tried alone.
        QFile config(settings + "/config");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(line);
        config.close();
        const Identified found = identify(media->clip);
        EXPECT_EQ(found.row[Q::Kind], "VIDEO");
        // The full facts must still match FFprobe, so none of the broken lines took effect.
        expectFacts(found, media->clip, true);
    }
    qunsetenv("MPLAYER_HOME");
}

TEST_F(IdentifyMedia, ANamedPipeAmongClipsIsPassedOverAtOnce)
{
    // Two clips alone, then two more beside a named pipe called like a video, which held the
    // scan for the fail-safe of both identify runs (90 s).
    QTemporaryDir dir;
    // Makes a folder with two copies of the clip, optionally a named pipe with a video name, then
    // scans it and returns the time the scan took.
    const auto scanFolder = [&](const QString& name, bool withPipe) {
        const QString folder = dir.path() + "/" + name + "/";
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(media->clip, folder + name + " one.mp4"));
        EXPECT_TRUE(QFile::copy(media->clip, folder + name + " two.mp4"));
        if (withPipe) {
            // mkfifo gives a pipe no one writes to; reading it would block.
            EXPECT_EQ(::mkfifo(QFile::encodeName(folder + "stuck.mp4").constData(), 0600), 0);
        }
        QElapsedTimer clock;
        clock.start();
        core.scanner.dropFiles({folder});
        core.scanner.scanNow();
        return clock.elapsed();
    };
    // Two clips alone set the baseline the pipe scan is measured against.
    const qint64 alone = scanFolder("alone", false);
    const qint64 withPipe = scanFolder("beside", true);
    std::cout << "    two clips in " << alone << " ms, beside a pipe in " << withPipe << " ms\n";
    // Beside the pipe the scan may take at most 3 seconds longer than the baseline.
    EXPECT_LT(withPipe, alone + 3000);
    int identified = 0;
    for (int row = 1; row < core.queueControls.queue.rowCount(); ++row)
        identified += core.queueControls.queue.cell(row, Q::Kind) == "VIDEO";
    // Two clips from each folder give 4 VIDEO rows; the queue is not emptied between the two
    // scans.
    EXPECT_EQ(identified, 4);
    // Only the pipe is passed over, with its reason.
    ASSERT_EQ(core.scanner.passedOver().size(), 1);
    EXPECT_EQ(
        core.scanner.passedOver().first(),
        (PassedOverFile{dir.path() + "/beside/stuck.mp4", "not a regular file (a named pipe)"}));
}

TEST_F(IdentifyMedia, SilentEngineIsEndedByTheFailSafe)
{
    // Opening a named pipe without a writer blocks the engine for good.
    QTemporaryDir dir;
    const QString pipe = dir.path() + "/pipe.mp4";
    // A pipe without a writer under a video name, so the engine blocks on opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Two seconds of fail-safe keep the test short; the 15-second bound below leaves room for both
    // engine runs.
    core.scanner.identify.failSafeSeconds = 2;
    const Identified found = identify(pipe);
    EXPECT_LT(found.milliseconds, 15000);
    // After the fail-safe the engine must be marked free again.
    EXPECT_FALSE(core.flags.engineBusy());
    expectNames(found, pipe);
    // The row still gets its names but no width.
    EXPECT_EQ(found.row[Q::Width], "");
}

TEST_F(IdentifyMedia, StopLeavesTheQueueAlone)
{
    // A stop already asked for makes identifyFile add nothing.
    core.flags.stopRequested = true;
    const int rows = core.queueControls.queue.rowCount();
    core.scanner.identifyFile(media->clip);
    EXPECT_EQ(core.queueControls.queue.rowCount(), rows);
    // The last row present before the call must still have an empty Kind.
    EXPECT_TRUE(core.queueControls.queue.grid.row(rows - 1)[Q::Kind].isEmpty());
}

// A folder of mixed sources (side-car subtitles, chapters, AVI, MPEG-2, TS, no sound, HDR in
// HEVC, a broken and a text file) gives the same rows, in the same order, whether its files
// are identified one after the other or several side by side.
TEST_F(IdentifyMedia, FilesSideBySideGiveTheRowsOfOneAfterTheOther)
{
    withSoundDevice();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/mixed/";
    ASSERT_TRUE(QDir().mkpath(folder));
    // clip.srt goes with clip.mp4 as its side-car, so 8 copies give 7 media files.
    for (const QString name : {"clip.mp4", "clip.srt", "chapters.mkv", "chapters.mp4", "xvid.avi",
                               "program.mpg", "silent.mp4", "stream.m2ts"})
        ASSERT_TRUE(QFile::copy(media->path(name), folder + name)) << name.toStdString();
    // The options end with "transfer=", so each caller adds its transfer value into the same
    // -x265-params argument.
    const QString hevc = "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params "
                         "log-level=error:colorprim=bt2020:colormatrix=bt2020nc:transfer=";
    // 10-bit HEVC with the HLG transfer, expected to read "10-bit, HDR (HLG)".
    ASSERT_TRUE(Generate(folder + "hlg.mov", "320x240", "50", {"48000"},
                         (hevc + "arib-std-b67 -c:a aac").split(' ')));
    // HDR10 with its mastering display in the bitstream only: the first frame is read too.
    ASSERT_TRUE(Generate(folder + "pq.mkv", "320x240", "24", {},
                         (hevc + "smpte2084:hdr10=1:master-display=G(13250,34500)B(7500,3000)"
                                 "R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400")
                             .split(' ')));
    // A cut clip as in BadFilesEndAsPlainRows, to mix a broken file into the scan.
    QFile original(media->clip);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QFile cut(folder + "broken.mp4");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(original.read(3000));
    cut.close();
    QFile text(folder + "text.mp4");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is not a video.\n");
    text.close();

    // Each scan empties the queue first, so rows from an earlier pass cannot mix in; only data
    // rows are collected.
    const auto scan = [&](int filesAtOnce) {
        core.queueControls.queue.emptyQueue();
        core.scanner.filesAtOnce = filesAtOnce;
        core.scanner.dropFiles({folder});
        core.scanner.scanNow();
        QList<QStringList> rows;
        for (int row = 1; row < core.queueControls.queue.rowCount(); ++row)
            if (core.queueControls.queue.isDataRow(row))
                rows << core.queueControls.queue.grid.row(row);
        return rows;
    };
    // 12 files minus the side-car clip.srt give 11 rows.
    const QList<QStringList> serial = scan(1);
    ASSERT_EQ(serial.size(), 11);
    // Every cell is compared, including the row Number, so rows out of order fail even with
    // matching content.
    for (const int filesAtOnce : {2, 4}) {
        const QList<QStringList> sideBySide = scan(filesAtOnce);
        ASSERT_EQ(sideBySide.size(), serial.size()) << filesAtOnce;
        for (qsizetype row = 0; row < serial.size(); ++row)
            for (int column = 0; column < Q::ColumnCount; ++column)
                EXPECT_EQ(sideBySide[row][column], serial[row][column])
                    << filesAtOnce << " at once, " << serial[row][Q::FileName].toStdString()
                    << ", column " << column;
    }
    // A missing file gives a row of empty cells, so the checks below fail on a cell instead of
    // reading past the list.
    const auto rowOf = [&serial](const QString& name) {
        for (const QStringList& row : serial)
            if (row[Q::FileName] == name) return row;
        return QStringList(Q::ColumnCount);
    };
    EXPECT_EQ(rowOf("hlg.mov")[Q::SourceNotes], "10-bit, HDR (HLG)");
    EXPECT_EQ(rowOf("pq.mkv")[Q::SourceNotes], "10-bit, HDR10");
    // The mastering light levels, written only in the bitstream, show up in the Colour cell.
    EXPECT_TRUE(rowOf("pq.mkv")[Q::Colour].contains(" cll=1000,400"));
    // The first word of Colour for a plain 8-bit clip marks it as SDR.
    EXPECT_EQ(rowOf("silent.mp4")[Q::Colour].section(' ', 0, 0), "transfer=sdr");
    // A text file gets no colour information at all.
    EXPECT_EQ(rowOf("text.mp4")[Q::Colour], "");
}
