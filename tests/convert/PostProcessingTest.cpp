// The texts and checks of post-processing: the chapters file and its chapter list, the
// subtitle files, where an MP4 file keeps its index, and the comparison of a rewritten file.
#include "convert/PostProcessing.h"

#include "Chapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

struct FileCase {
    const char* list;
    const char* file; // lines joined by "|"
};

QString Lines(const char* joined)
{
    return QString::fromUtf8(joined).split('|').join("\r\n") + "\r\n";
}

// What the chapters reader of "mp4chaps.exe" makes of a chapters file: "start title" per mark.
QStringList ReadBack(const QString& text)
{
    std::string error;
    const auto marks = tools::ParseChaptersFile(text.toStdString(), error);
    if (!marks) return {QString::fromStdString("error: " + error)};
    QStringList read;
    for (const tools::ChapterMark& mark : *marks)
        read << QString::number(mark.startMs) + " " + QString::fromStdString(mark.title);
    return read;
}

} // namespace

TEST(ChaptersFile, TheListBecomesOneNumberedLinePerStartTime)
{
    const FileCase cases[] = {
        // The last start time gets no title of its own; the reader names it after its line.
        {"Chapters: 0:00:00.000,0:05:12.500,0:10:00.000",
         "0:00:00.000 Chapter 1|0:05:12.500 Chapter 2|0:10:00.000"},
        // Whole seconds get ". " before their title, which the reader takes.
        {"Chapters: 0,30,60", "0. Chapter 1|30. Chapter 2|60"},
        {"CHAPTERS:  0:00:00.000 , 0:00:30.000", "0:00:00.000 Chapter 1|0:00:30.000"},
        {"Chapters: 0:00:07.250", "0:00:07.250"},
        {"chapters: 1:00,2:00.5", "1:00. Chapter 1|2:00.5"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.list);
        const QString text = ChaptersFileText(c.list);
        EXPECT_EQ(text, Lines(c.file));
        EXPECT_FALSE(ReadBack(text).first().startsWith("error"))
            << ReadBack(text).join(" / ").toStdString();
    }
    EXPECT_EQ(ReadBack(ChaptersFileText("Chapters: 0,30,60")),
              (QStringList{"0 Chapter 1", "30000 Chapter 2", "60000 Chapter 3"}));
}

TEST(ChaptersFile, StartTimesMoveWithTheStartAndLeaveOutWhatIsNotInThePart)
{
    struct Case {
        const char* list;
        double start, end;
        const char* expected;
        int dropped;
    };
    const Case cases[] = {
        // Without a range the times stay as written; what is no time goes.
        {"Chapters: 0:00:00.000,0:00:30.000,0:01:00.000", 0, 0,
         "Chapters: 0:00:00.000,0:00:30.000,0:01:00.000", 0},
        {"Chapters: 0:00:00.000,garbage,0:00:30.000,,1:2:3:4,-5,0:01:00.000", 0, 0,
         "Chapters: 0:00:00.000,0:00:30.000,0:01:00.000", 3},
        // A start point at 30 s: the mark at 30 s opens the output, the one before is gone.
        {"Chapters: 0:00:00.000,0:00:30.000,0:01:00.000", 30, 0,
         "Chapters: 0:00:00.000,0:00:30.000", 0},
        // A range from 20 to 50 s keeps only the mark at 30 s, at 10 s.
        {"Chapters: 0:00:00.000,0:00:30.000,0:01:00.000", 20, 50, "Chapters: 0:00:10.000", 0},
        // A range that ends before a mark: the marks from the end on are gone.
        {"Chapters: 0,30,60", 0, 60, "Chapters: 0:00:00.000,0:00:30.000", 0},
        // Falling and repeated times pass; the tool orders them and keeps one per time.
        {"Chapters: 90,30,30", 10, 0, "Chapters: 0:01:20.000,0:00:20.000,0:00:20.000", 0},
        // Nothing in the part, or nothing that is a time.
        {"Chapters: 0:00:00.000,0:00:10.000", 30, 0, "", 0},
        {"Chapters: abc,d:e", 0, 0, "", 2},
        {"Chapters: ", 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        int dropped = -1;
        EXPECT_EQ(ChapterListForPart(c.list, c.start, c.end, &dropped), c.expected);
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST(ChaptersFile, ThousandsOfEntriesGiveAFileTheReaderTakes)
{
    QStringList times;
    for (int i = 0; i < 5000; ++i)
        times << QString::number(i % 97 * 7) + "." + QString::number(i % 1000);
    const QString list = ChapterListForPart("Chapters: " + times.join(','), 0, 0);
    const QString text = ChaptersFileText(list);
    EXPECT_EQ(text.count("\r\n"), 5000);
    EXPECT_EQ(ReadBack(text).size(), 5000);
}

TEST(ChaptersFile, ItsPathIsTheOutputWithoutTheFirstExtension)
{
    const char* const cases[][2] = {
        {"/v/clip.mp4", "/v/clip.chapters.txt"},
        {"/v/a.mp4 copy/clip.mp4", "/v/a copy/clip.mp4.chapters.txt"},
        {"/v/Ünïcode \"$(x)\" 100%.mp4", "/v/Ünïcode \"$(x)\" 100%.chapters.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChaptersFilePath(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

TEST(SubtitleFiles, OverlayAndWatermarkHoldTheirLines)
{
    EXPECT_EQ(OverlayFileText("My_holiday-2023.final"),
              "1\r\n00:00:01,000 --> 00:00:20,000\r\n<i>My holiday 2023 final</i>\r\n");
    EXPECT_EQ(OverlayFileText("a - b"), "1\r\n00:00:01,000 --> 00:00:20,000\r\n<i>a b</i>\r\n");
    // A name of separators only stays as it is.
    EXPECT_EQ(OverlayFileText("_-."), "1\r\n00:00:01,000 --> 00:00:20,000\r\n<i>_-.</i>\r\n");

    EXPECT_EQ(WatermarkFileText("  my mark ", 600),
              "1\r\n00:00:0,500 --> 0:10:00,000\r\n<i>my mark</i>\r\n\r\n");
    EXPECT_EQ(WatermarkFileText("", 3725.4),
              "1\r\n00:00:0,500 --> 1:02:05,000\r\n<i>converted with Kestrova</i>\r\n\r\n");

    QTemporaryDir dir;
    const QString path = dir.path() + "/Temp/Ünï \"q\".srt";
    QString error;
    ASSERT_TRUE(WriteSubtitleFile(path, OverlayFileText("Ünï"), &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), OverlayFileText("Ünï"));
    // A folder that cannot be made is an error, not a crash.
    QFile blocker(dir.path() + "/afile");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(WriteSubtitleFile(dir.path() + "/afile/x.srt", "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(StreamingLayout, TheIndexInFrontCountsAsStreamable)
{
    QTemporaryDir dir;
    const QString plain = dir.path() + "/plain.mp4", fast = dir.path() + "/fast.mp4";
    for (const QString& path : {plain, fast}) {
        QStringList args{"-hide_banner",
                         "-loglevel",
                         "error",
                         "-f",
                         "lavfi",
                         "-i",
                         "testsrc2=size=160x120:rate=15:d=1",
                         "-c:v",
                         "libx264",
                         "-preset",
                         "ultrafast"};
        if (path == fast)
            args << "-movflags"
                 << "+faststart";
        args << path;
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", args);
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0);
    }
    EXPECT_FALSE(IndexBeforeMediaData(plain));
    EXPECT_TRUE(IndexBeforeMediaData(fast));

    // Files that are not MP4, cut short or missing are not streamable, and reading them
    // ends.
    QFile cut(dir.path() + "/cut.mp4");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    QFile source(plain);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    cut.write(source.read(100));
    cut.close();
    QFile junk(dir.path() + "/junk.mp4");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("\0\0\0\0moov", 8) + QByteArray(64, 'x'));
    junk.close();
    for (const QString& path : {dir.path() + "/cut.mp4", dir.path() + "/missing.mp4"})
        EXPECT_FALSE(IndexBeforeMediaData(path)) << path.toStdString();

    // The rewritten copy must hold what the original held.
    const StreamSummary original = SummariseStreams("ffprobe", plain);
    ASSERT_TRUE(original.readable);
    EXPECT_EQ(original.streams, QStringList{"video:h264"});
    EXPECT_TRUE(SameContent(original, SummariseStreams("ffprobe", fast)));
    EXPECT_FALSE(SameContent(original, SummariseStreams("ffprobe", dir.path() + "/cut.mp4")));
    StreamSummary longer = original;
    longer.duration += 2;
    EXPECT_FALSE(SameContent(longer, original));
    // The frame count comes from the index, without reading the file through.
    ASSERT_EQ(original.packets.size(), 1);
    EXPECT_EQ(original.packets[0], 15);
    StreamSummary fewer = original;
    fewer.packets[0] = 10;
    EXPECT_FALSE(SameContent(original, fewer));
}

TEST(StreamingLayout, ACopyCutShortIsNotWholeThoughItsIndexClaimsTheFullLength)
{
    QTemporaryDir dir;
    const auto make = [&dir](const QString& name, const QStringList& options) {
        const QString path = dir.path() + "/" + name;
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                           "-i", "testsrc2=size=160x120:rate=15:d=2", "-f", "lavfi",
                                           "-i", "sine=d=2", "-c:v", "mpeg4"} +
                                   options + QStringList{path});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0);
        return path;
    };
    const QString plain = make("plain.mp4", {});
    const QString fast = make("fast.mp4", {"-movflags", "+faststart"});
    const QString avi = make("clip.avi", {"-c:a", "mp3"});
    const auto cut = [&dir](const QString& path, qint64 keep) {
        QFile from(path);
        EXPECT_TRUE(from.open(QIODevice::ReadOnly));
        const QByteArray bytes = from.readAll();
        const QString to = dir.path() + "/cut-" + QFileInfo(path).fileName();
        QFile file(to);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.left(keep < 0 ? bytes.size() + keep : keep));
        return to;
    };

    const FileLayout plainLayout = Mp4FileLayout(plain);
    EXPECT_TRUE(plainLayout.whole);
    EXPECT_GT(plainLayout.mediaBytes, 1000);
    // The relayout keeps the media data byte for byte.
    EXPECT_TRUE(Mp4FileLayout(fast).whole);
    EXPECT_EQ(Mp4FileLayout(fast).mediaBytes, plainLayout.mediaBytes);
    EXPECT_TRUE(AviFileLayout(avi).whole);

    const qint64 half = QFileInfo(fast).size() / 2;
    struct Case {
        QString path;
        bool mp4;
    };
    const Case broken[] = {
        {cut(fast, half), true}, // index in front, media data cut
        {cut(plain, -1), true},  // the index at the end lacks its last byte
        {cut(avi, QFileInfo(avi).size() / 2), false},
        {avi, true},    // not an MP4 file
        {plain, false}, // not an AVI file
        {dir.path() + "/missing", true},
        {dir.path() + "/missing", false},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_FALSE(c.mp4 ? Mp4FileLayout(c.path).whole : AviFileLayout(c.path).whole);
    }
    // Bytes after the last chunk are no part of it.
    QFile tail(avi);
    ASSERT_TRUE(tail.open(QIODevice::Append));
    tail.write("RIFF");
    tail.close();
    EXPECT_FALSE(AviFileLayout(avi).whole);
}
