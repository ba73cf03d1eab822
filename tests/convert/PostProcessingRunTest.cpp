// Post-processing through real runs: chapter marks and the streaming layout of MP4 outputs,
// the Sansa fix and the AMV rename, the name overlay and the watermark burnt into the picture,
// and the faults: a fix that breaks keeps the encoded file, a user's own chapters file stays.
#include "app/MainCore.h"
#include "convert/PostProcessing.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

bool RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(240000)) return false;
    if (out) *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A low-resolution clip on a black picture (so that burnt-in text is the only white), with
// sound; `chapters` adds marks at 0, 30 and 60 s (in Matroska).
void MakeClip(const QString& path, int seconds, bool chapters = false)
{
    const QString folder = QFileInfo(path).absolutePath();
    QStringList args{"-hide_banner",
                     "-loglevel",
                     "error",
                     "-f",
                     "lavfi",
                     "-i",
                     "color=c=0x202020:size=160x120:rate=10",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=440:sample_rate=22050"};
    if (chapters) {
        QFile meta(folder + "/chapters.ffmeta");
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write(";FFMETADATA1\n");
        for (int start : {0, 30, 60})
            meta.write(QStringLiteral("[CHAPTER]\nTIMEBASE=1/1\nSTART=%1\nEND=%2\ntitle=Part %1\n")
                           .arg(start)
                           .arg(start + 30)
                           .toUtf8());
        meta.close();
        args << "-f"
             << "ffmetadata"
             << "-i" << meta.fileName() << "-map_chapters"
             << "2"
             << "-map"
             << "0:v"
             << "-map"
             << "1:a";
    }
    args << "-t" << QString::number(seconds) << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-c:a"
         << "aac"
         << "-y" << path;
    ASSERT_TRUE(RunTool("ffmpeg", args));
}

// The chapter starts of a file in whole seconds.
QList<int> ChapterStarts(const QString& path)
{
    QByteArray out;
    RunTool("ffprobe", {"-v", "error", "-show_chapters", "-of", "json", path}, &out);
    QList<int> starts;
    for (const QJsonValue& c : QJsonDocument::fromJson(out).object()["chapters"].toArray())
        starts << qRound(c.toObject()["start_time"].toString().toDouble());
    return starts;
}

double Duration(const QString& path)
{
    QByteArray out;
    RunTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
            &out);
    return out.trimmed().toDouble();
}

// The share of near-white pixels in a band of the frame at `second` (rows from `top` to
// `bottom`, as fractions of the height).
double WhiteShare(const QString& path, double second, double top, double bottom)
{
    QByteArray gray;
    if (!RunTool("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-ss", QString::number(second), "-i", path,
                  "-frames:v", "1", "-vf", "scale=160:120", "-f", "rawvideo", "-pix_fmt", "gray",
                  "-"},
                 &gray) ||
        gray.size() != 160 * 120)
        return -1;
    int white = 0, all = 0;
    for (int y = int(top * 120); y < int(bottom * 120); ++y)
        for (int x = 0; x < 160; ++x, ++all)
            if (quint8(gray[y * 160 + x]) > 180) ++white;
    return all ? double(white) / all : -1;
}

QStringList FilesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    files.sort();
    return files;
}

// A stand-in for a rewriting tool ("tool input output") that runs `wholeTool`, keeps the first
// `keep` bytes of what it wrote (shell arithmetic of its size `$n`) and says it worked: a copy
// cut short whose header still claims the whole length.
QString CutOutput(const QString& wholeTool, const QString& keep)
{
    return "#!/bin/sh\n\"" + wholeTool +
           "\" \"$1\" \"$2.whole\" >/dev/null || exit 1\n"
           "n=$(stat -c %s \"$2.whole\")\nhead -c $((" +
           keep + ")) \"$2.whole\" > \"$2\"\nrm -f \"$2.whole\"\nexit 0\n";
}

void WriteTool(const QString& path, const QString& script)
{
    QFile::remove(path);
    QFile tool(path);
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(script.toUtf8());
    tool.close();
    tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PostRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.devicePanel.setDeviceChosen(true);
        QDir().mkpath(clips);
        QDir().mkpath(out);
    }
    void choose(const QString& brand, const QString& model)
    {
        core.options.setIndex("brand", core.options.indexOf("brand", brand));
        core.options.setIndex("model", core.options.indexOf("model", model));
        ASSERT_EQ(core.options.choiceText("model"), model);
        core.devicePanel.setOutputFolder(out);
    }
    // Converts the clips of `folder` that are not done yet; the first output.
    QString convertOne(const QString& folder)
    {
        core.scanner.addFolder(folder);
        core.scanner.scanNow();
        EXPECT_TRUE(core.run.goClick());
        return core.run.producedFiles().value(0);
    }
    QStringList statusTexts;
    void recordStatus()
    {
        QObject::connect(&core.window, &WindowState::statusTextChanged,
                         [this](const QString& text) { statusTexts << text; });
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
    const QString clips = home.root() + "/clips";
    const QString out = home.root() + "/out";
};

} // namespace

TEST_F(PostRun, ChaptersAndStreamingForAnIphone)
{
    MakeClip(clips + "/Trip.mkv", 90, true);
    // The user's own chapters files beside the outputs stay as they are.
    const QString outFolder = out + "/";
    QDir().mkpath(outFolder);
    for (const QString& name : {QString("mine.chapters.txt"), QString("Trip.chapters.txt")}) {
        QFile own(outFolder + name);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("0:00:05.000 mine\r\n");
    }
    choose("Apple", "iPhone 4");
    core.options.setChecked("mp4chapters", true);
    core.options.setChecked("mp4streaming", true);
    recordStatus();
    const QString output = convertOne(clips);
    ASSERT_EQ(output, outFolder + "Trip.mp4");
    EXPECT_EQ(ChapterStarts(output), (QList<int>{0, 30, 60}));
    EXPECT_TRUE(IndexBeforeMediaData(output));
    EXPECT_TRUE(statusTexts.contains("Adding chapters"));
    EXPECT_TRUE(statusTexts.contains("Enabling Streaming on Trip.mp4"));
    EXPECT_TRUE(statusTexts.contains("Streaming enabled"));
    EXPECT_FALSE(statusTexts.contains("Could not enable streaming"));
    EXPECT_EQ(FilesIn(outFolder),
              (QStringList{"Trip.chapters.txt", "Trip.mp4", "mine.chapters.txt"}));
    for (const QString& name : {QString("mine.chapters.txt"), QString("Trip.chapters.txt")}) {
        QFile own(outFolder + name);
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_EQ(own.readAll(), "0:00:05.000 mine\r\n") << name.toStdString();
    }
    const QStringList log = test::LogMessages(core.log);
    EXPECT_TRUE(log.contains("Streaming enabled"));

    // A file AtomicParsley has rewritten (index in front) is streamable as it is.
    const QString tagged = out + "/tagged.mp4";
    ASSERT_TRUE(RunTool(core.folders.engineFolder + "AtomicParseley.exe",
                        {output, "--title", "Trip", "--output", tagged}));
    ASSERT_TRUE(IndexBeforeMediaData(tagged));
    statusTexts.clear();
    PostProcessing post(
        {core.flags, core.log, core.options, core.folders, core.window, core.engine});
    EXPECT_TRUE(post.enableStreaming(tagged));
    EXPECT_TRUE(statusTexts.contains("Streaming enabled"));
    EXPECT_EQ(ChapterStarts(tagged), (QList<int>{0, 30, 60}));
}

TEST_F(PostRun, ChapterMarksFollowTheStartPointAndTheInterval)
{
    MakeClip(clips + "/Trip.mkv", 90, true);
    choose("Apple", "iPhone 4");
    core.options.setChecked("mp4chapters", true);
    core.scanner.addFolder(clips);
    core.scanner.scanNow();
    core.queueControls.queue.setCell(1, Q::RangeStart, "30");
    core.queueControls.queue.setCell(1, Q::RangeEnd, "90");
    ASSERT_TRUE(core.run.goClick());
    const QString started = core.run.producedFiles().value(0);
    EXPECT_NEAR(Duration(started), 60, 1);
    EXPECT_EQ(ChapterStarts(started), (QList<int>{0, 30}));

    // Without chapters: a mark every `chapinterval` minutes.
    const QString more = home.root() + "/more";
    QDir().mkpath(more);
    MakeClip(more + "/Plain.mp4", 150);
    core.options.setNumber("chapinterval", 1);
    const QString plain = convertOne(more);
    ASSERT_TRUE(plain.endsWith("/Plain.mp4")) << plain.toStdString();
    EXPECT_EQ(ChapterStarts(plain), (QList<int>{0, 60, 120}));
}

TEST_F(PostRun, TheSansaFixGivesOneRiffChunkAndABrokenFixKeepsTheEncodedFile)
{
    MakeClip(clips + "/Walk.mp4", 4);
    choose("Sansa", "Fuze");
    recordStatus();
    const QString output = convertOne(clips);
    ASSERT_TRUE(output.endsWith("/Walk.avi")) << output.toStdString();
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    const quint32 riffSize = quint8(bytes[4]) | quint8(bytes[5]) << 8 | quint8(bytes[6]) << 16 |
                             quint32(quint8(bytes[7])) << 24;
    EXPECT_EQ(qint64(riffSize) + 8, bytes.size()); // one RIFF chunk: the whole file
    EXPECT_TRUE(bytes.contains("idx1"));
    // No OpenDML chunk and no OpenDML index (the empty "odml" header list is always there).
    EXPECT_FALSE(bytes.contains("AVIX"));
    EXPECT_FALSE(bytes.contains("indx"));
    EXPECT_TRUE(statusTexts.contains("Running Sansa fix"));
    EXPECT_FALSE(statusTexts.contains("Could not fix file"))
        << test::LogMessages(core.log).join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(output).absolutePath() + "/sansa_temp.avi"));

    // A fix that is killed halfway, or that writes garbage and says it worked: the encoded
    // file comes back under its name and plays.
    const QString fuzemux = core.folders.engineFolder + "fuzemux.exe";
    const QString wholeFix = core.folders.engineFolder + "fuzemux-whole.exe";
    ASSERT_TRUE(QFile::copy(fuzemux, wholeFix));
    const QString scripts[] = {
        "#!/bin/sh\nhead -c 5000 \"$1\" > \"$2\"\nkill -9 $$\n",
        "#!/bin/sh\nhead -c 5000 \"$1\" > \"$2\"\nexit 0\n",
        // A correct output cut in half, or without its last bytes (the index at the end).
        CutOutput(wholeFix, "n / 2"),
        CutOutput(wholeFix, "n - 2000"),
    };
    for (const QString& script : scripts) {
        SCOPED_TRACE(script.toStdString());
        QFile::remove(output);
        WriteTool(fuzemux, script);
        for (int row = 1; row < core.queueControls.queue.rowCount(); ++row)
            core.queueControls.queue.setCell(row, Q::Convert, "Yes");
        statusTexts.clear();
        ASSERT_TRUE(core.run.goClick());
        EXPECT_EQ(core.run.producedFiles().value(0), output);
        EXPECT_TRUE(statusTexts.contains("Could not fix file"));
        EXPECT_NEAR(Duration(output), 4, 0.5);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(output).absolutePath() + "/sansa_temp.avi"));
    }
}

TEST_F(PostRun, AStreamingLayoutThatFailsKeepsTheEncodedFile)
{
    // An MP4 file with its index at the end, as encoders write it.
    MakeClip(clips + "/Walk.mp4", 4);
    const QString output = out + "/Walk.mp4";
    ASSERT_TRUE(QFile::copy(clips + "/Walk.mp4", output));
    ASSERT_FALSE(IndexBeforeMediaData(output));
    const QByteArray encoded = Contents(output);
    const QString faststart = core.folders.engineFolder + "faststart.exe";
    const QString wholeLayout = core.folders.engineFolder + "faststart-whole.exe";
    ASSERT_TRUE(QFile::copy(faststart, wholeLayout));
    const QString scripts[] = {
        // Cut short, index in front: the index still claims every frame.
        CutOutput(wholeLayout, "n / 2"),
        CutOutput(wholeLayout, "n - 2000"),
        // Killed halfway.
        "#!/bin/sh\nhead -c 5000 \"$1\" > \"$2\"\nkill -9 $$\n",
        // Writes nothing and says it worked.
        "#!/bin/sh\nexit 0\n",
    };
    PostProcessing post(
        {core.flags, core.log, core.options, core.folders, core.window, core.engine});
    recordStatus();
    for (const QString& script : scripts) {
        SCOPED_TRACE(script.toStdString());
        WriteTool(faststart, script);
        statusTexts.clear();
        EXPECT_FALSE(post.enableStreaming(output));
        EXPECT_TRUE(statusTexts.contains("Could not enable streaming"));
        EXPECT_TRUE(Contents(output) == encoded);
        EXPECT_EQ(FilesIn(out), QStringList{"Walk.mp4"});
    }
    // The tool itself moves the index in front and keeps every frame.
    WriteTool(faststart, "#!/bin/sh\nexec \"" + wholeLayout + "\" \"$@\"\n");
    statusTexts.clear();
    EXPECT_TRUE(post.enableStreaming(output));
    EXPECT_TRUE(statusTexts.contains("Streaming enabled"));
    EXPECT_TRUE(IndexBeforeMediaData(output));
    EXPECT_EQ(FilesIn(out), QStringList{"Walk.mp4"});
}

TEST_F(PostRun, AnAmvJobEndsAsAnAviFile)
{
    MakeClip(clips + "/Dance.mp4", 3);
    choose("Anyka", "AK3223M");
    const QString output = convertOne(clips);
    ASSERT_TRUE(output.endsWith("/Dance.avi")) << output.toStdString();
    EXPECT_GT(Duration(output), 2);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(output).absolutePath() + "/temp.amv"));
}

TEST_F(PostRun, TheRemuxMakesAnMp4OfWhatTheEncoderWrote)
{
    MakeClip(clips + "/Song.mp4", 2);
    const QString written = out + "/Song.mp4x";
    ASSERT_TRUE(QFile::copy(clips + "/Song.mp4", written));
    PostProcessing post(
        {core.flags, core.log, core.options, core.folders, core.window, core.engine});
    EXPECT_TRUE(post.mp4Remux(written, out + "/Song.mp4"));
    EXPECT_NEAR(Duration(out + "/Song.mp4"), 2, 0.3);
    EXPECT_EQ(core.window.lastCommandLine(), "\"" + core.folders.engineFolder +
                                                 "mp4box.exe\" -add \"" + written + "\" \"" + out +
                                                 "/Song.mp4\"");
}

TEST_F(PostRun, TheNameOverlayAndTheWatermarkAreBurntIn)
{
    MakeClip(clips + "/Big_Day.mp4", 27);
    choose("Generic", "AVI");
    // The text is measured on the whole picture: nothing is cropped off the one-colour clip.
    core.options.setChecked("radiobutton1", true);
    core.options.setChecked("extrasubx", true);
    const QString overlaid = convertOne(clips);
    ASSERT_FALSE(overlaid.isEmpty());
    EXPECT_GT(WhiteShare(overlaid, 2, 0, 1), 0.002);
    EXPECT_LT(WhiteShare(overlaid, 25, 0, 1), 0.0005);

    core.options.setChecked("extrasubx", false);
    core.options.setChecked("watermarkx", true);
    core.options.setText("spSkinEdit4", "MARK MARK MARK");
    for (int row = 1; row < core.queueControls.queue.rowCount(); ++row)
        core.queueControls.queue.setCell(row, Q::Convert, "Yes");
    QFile::remove(overlaid);
    ASSERT_TRUE(core.run.goClick());
    const QString marked = core.run.producedFiles().value(0);
    ASSERT_FALSE(marked.isEmpty());
    EXPECT_TRUE(test::LogMessages(core.log).contains("Generating watermark for Big_Day"));
    // In the bottom band at 2 s and in the last second; nothing in the top half.
    EXPECT_GT(WhiteShare(marked, 2, 0.6, 1), 0.002);
    EXPECT_GT(WhiteShare(marked, Duration(marked) - 0.8, 0.6, 1), 0.002);
    EXPECT_LT(WhiteShare(marked, 2, 0, 0.4), 0.0005);
}
