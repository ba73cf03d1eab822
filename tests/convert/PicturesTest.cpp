// Thumbnails, the gallery picture, album art and the screenshot sequence: the rules, and the
// pictures the real engines make of generated clips. The clips' left half is a grey whose level
// says the second (20 + 15 per second), so a picture tells where it was taken; the right half
// has coloured bands, so no picture of it is of one colour.
#include "convert/Pictures.h"
#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "base/WindowState.h"
#include "convert/AutoCrop.h"
#include "convert/JobRow.h"
#include "support/FakeHost.h"
#include "support/SmallFileSystem.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kestrova;

namespace {

bool Ffmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// The clip of `seconds` at `size` and `rate`, with sound.
void MakeSecondsClip(const QString& path, int seconds, const QString& size = "320x240",
                     int rate = 25)
{
    const QString picture =
        "color=c=black:s=" + size + ":r=" + QString::number(rate) +
        ":d=" + QString::number(seconds) +
        ",format=rgb24,geq=r='if(lt(X,W/2),20+15*floor(T),if(mod(floor(Y*4/H),2),230,30))'"
        ":g='if(lt(X,W/2),20+15*floor(T),40)'"
        ":b='if(lt(X,W/2),20+15*floor(T),if(mod(floor(Y*4/H),2),30,230))'";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=" + QString::number(seconds),
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                        "aac", "-shortest", path}))
        << path.toStdString();
}

// The second a picture of the clip was taken at, read from the middle of its left half (the
// picture may be padded above and below or left and right).
int SecondOf(const QImage& picture, QRect content = {})
{
    if (content.isNull()) content = picture.rect();
    const QPoint at(content.left() + content.width() / 4, content.top() + content.height() / 2);
    return int(std::lround((qGray(picture.pixel(at)) - 20) / 15.0));
}

bool OneColour(const QImage& picture)
{
    std::set<int> greys;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            greys.insert(qGray(picture.pixel(x, y)) / 16);
    return greys.size() < 2;
}

QJsonObject ProbeJson(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    probe.waitForFinished(30000);
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

void WriteExecutable(const QString& path, const QByteArray& script)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// --- Rules ----------------------------------------------------------------------------------

TEST(PictureRules, CaptionsSizesAndFits)
{
    EXPECT_EQ(CaptionText("The_Movie-(2010)"), "The Movie 2010 ");
    EXPECT_EQ(CaptionText("a,b.c"), "a b c");

    struct Size {
        QString entry;
        bool ok;
        int w, h;
    };
    for (const Size& s :
         {Size{"  64 x   24", true, 64, 24}, Size{"2048 x 1536", true, 2048, 1536},
          Size{"NORMAL", false, 0, 0}, Size{"", false, 0, 0}, Size{" 0 x 10", false, 0, 0}}) {
        int w = 0, h = 0;
        EXPECT_EQ(ParseThumbnailSize(s.entry, &w, &h), s.ok) << s.entry.toStdString();
        if (s.ok) {
            EXPECT_EQ(QSize(w, h), QSize(s.w, s.h));
        }
    }
    // A 720 x 576 picture: too tall for 64 x 24 (fit the height), too wide for 160 x 160.
    EXPECT_EQ(ThumbnailFitFilter(64, 24, 720, 576), " -vf dsize=64:24:0,scale=-2:24,expand=64:24");
    EXPECT_EQ(ThumbnailFitFilter(160, 160, 720, 576),
              " -vf dsize=160:160:0,scale=160:-2,expand=160:160");
    // An unknown size fits the width rather than dividing by nothing.
    EXPECT_EQ(ThumbnailFitFilter(64, 24, 0, 0), " -vf dsize=64:24:0,scale=64:-2,expand=64:24");
}

TEST(PictureRules, GalleryBoxAndSecond)
{
    const GalleryCrop box = GalleryCropBox(1920, 1080, "", "");
    EXPECT_EQ(box.width, 900);
    EXPECT_EQ(box.height, 600);
    EXPECT_EQ(box.x, 510);
    EXPECT_EQ(box.y, 240);
    // The crop's own size is used when the source is cropped, and kept to 3 : 2.
    const GalleryCrop cropped = GalleryCropBox(720, 576, "704", "400");
    EXPECT_EQ(QRect(cropped.x, cropped.y, cropped.width, cropped.height), QRect(60, 88, 600, 400));

    // 20 seconds: a random whole number below 2, plus 0.4 rounded.
    for (int r : {0, 1}) {
        int asked = -1;
        EXPECT_EQ(GallerySecond(20,
                                [&](int limit) {
                                    asked = limit;
                                    return r;
                                }),
                  r);
        EXPECT_EQ(asked, 2);
    }
    EXPECT_EQ(GallerySecond(3, [](int) -> int { throw 1; }), 0);
}

TEST(PictureRules, NamesThatFfmpegAndTheSearchSiteTakeLiterally)
{
    EXPECT_EQ(ScreenshotPattern("/o/50%/", "100% Love"), "/o/50%%/100%% Love %d.jpg");
    EXPECT_EQ(ScreenshotPath("/o/", "100% Love", 3), "/o/100% Love 3.jpg");

    const QUrl url = AlbumArtSearchUrl("Tom & Jerry #1? 100%_extra");
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.path(), "/index.php");
    const QString query = url.query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.startsWith("searchkey=Tom+%26+Jerry+%231%3F+100%25&itempage=1"))
        << query.toStdString();
    EXPECT_TRUE(query.endsWith("&newsearch=1&searchindex=DVD"));
}

TEST(PictureRules, APictureTheUserPutThereIsNumberedAround)
{
    test::TestHome home;
    const QString folder = home.root() + "/out/";
    QDir().mkpath(folder);
    QImage blank(16, 16, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    blank.save(folder + "Movie.jpg", "JPEG");
    QFile poster(folder + "Movie.jpg");
    ASSERT_TRUE(poster.open(QIODevice::ReadOnly));
    const QByteArray posterBytes = poster.readAll();
    poster.close();
    EXPECT_FALSE(HasPictureMark(posterBytes));

    QString error;
    const QString first = PlacePicture(posterBytes, folder, "Movie", &error);
    EXPECT_EQ(first, folder + "Movie(1).jpg") << error.toStdString();
    // Ours is written over the next time; the user's stays as it was.
    EXPECT_EQ(PlacePicture(posterBytes, folder, "Movie", &error), first);
    ASSERT_TRUE(poster.open(QIODevice::ReadOnly));
    EXPECT_EQ(poster.readAll(), posterBytes);
    QFile ours(first);
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    const QByteArray oursBytes = ours.readAll();
    EXPECT_TRUE(HasPictureMark(oursBytes));
    EXPECT_EQ(QImage::fromData(oursBytes).size(), QSize(16, 16));
    // A folder of that name is passed over too; a folder that cannot be written says why.
    QDir().mkpath(folder + "Clip.jpg");
    EXPECT_EQ(PicturePath(folder, "Clip"), folder + "Clip(1).jpg");
    EXPECT_TRUE(PlacePicture(posterBytes, folder + "missing/", "Movie", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PictureRules, TheCaptionIsWhiteOutlinedInBlackAroundTheMiddle)
{
    QImage picture(900, 600, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 200));
    ASSERT_TRUE(DrawCaption(picture, CaptionText("The_Movie-(2010)")));
    int white = 0, black = 0, rowsWithText = 0, top = 600, bottom = 0;
    for (int y = 0; y < picture.height(); ++y) {
        bool any = false;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230) ++white, any = true;
            if (qRed(p) < 25 && qGreen(p) < 25 && qBlue(p) < 25) ++black, any = true;
        }
        if (any) {
            ++rowsWithText;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_GT(white, 1000);
    EXPECT_GT(black, 500);
    // One line of 40-pixel letters, centred within a few pixels.
    EXPECT_LT(bottom - top, 60);
    EXPECT_NEAR((top + bottom) / 2.0, 300, 12);

    // A word too long for the picture ends in an ellipsis inside it; long text wraps.
    QImage narrow(200, 300, QImage::Format_RGB32);
    narrow.fill(Qt::darkGreen);
    ASSERT_TRUE(DrawCaption(narrow, "Supercalifragilisticexpialidocious and more words here"));
    for (int y = 0; y < narrow.height(); ++y)
        for (int x : {0, 1, 2, 197, 198, 199})
            EXPECT_EQ(narrow.pixel(x, y), QColor(Qt::darkGreen).rgb()) << x << "," << y;
}

// --- The engines ----------------------------------------------------------------------------

class PictureEngines : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.lifecycle.startUp({}));
        clips = home.root() + "/clips/";
        out = home.root() + "/out/";
        QDir().mkpath(clips);
        QDir().mkpath(out);
        pictures.tickMilliseconds = 100;
    }
    Pictures::Services services()
    {
        return {core.flags, core.log, core.options, core.folders, core.window, core.engine};
    }
    // A job part of `clip` (320 x 240) named "Movie" into `out`.
    ThumbnailPart part(const QString& clip, const QString& entry = " ", int index = 0)
    {
        ThumbnailPart p;
        p.jobRow = QList<QString>(J::ColumnCount);
        p.jobRow[J::Input] = QuoteArgument(clip) + " ";
        p.jobRow[J::OutFolder] = out;
        p.jobRow[J::OutName] = "Movie";
        p.jobRow[J::Ext] = "avi";
        p.jobRow[J::DisplayWidth] = "320";
        p.jobRow[J::DisplayHeight] = "240";
        p.sourceKind = "VIDEO";
        p.entry = entry;
        p.index = index;
        p.createdFile = clip;
        p.outputPath = out + "Movie.avi";
        return p;
    }
    QStringList queueRow(const QString& clip, int w, int h, double seconds, const QString& name)
    {
        QStringList row(Q::ColumnCount);
        row[Q::Kind] = "VIDEO";
        row[Q::Width] = QString::number(w);
        row[Q::Height] = QString::number(h);
        row[Q::EngineInput] = QuoteArgument(clip) + " ";
        row[Q::RangeEnd] = QString::number(seconds);
        row[Q::OutputName] = name;
        return row;
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
    Pictures pictures{services()};
    QString clips, out;
};

TEST_F(PictureEngines, ThumbnailsFitTheBoxAndComeFromTheSetSecond)
{
    const QString clip = clips + "seconds.mp4";
    MakeSecondsClip(clip, 12);
    core.options.setChecked("crthumb", true);

    // The defaults: the frame 5 seconds in, at the picture's own size, beside the output.
    QString made = pictures.makeThumbnail(part(clip));
    ASSERT_EQ(made, out + "Movie.jpg");
    QImage picture(made);
    EXPECT_EQ(picture.size(), QSize(320, 240));
    EXPECT_EQ(SecondOf(picture), 5);
    EXPECT_FALSE(OneColour(picture));

    // Fitted into 64 x 24 and a square (the list has no 160 x 160; the rules above show its
    // filter), renamed, in the sub-folder, at second 8.
    core.options.setChecked("resthumb", true);
    core.options.setChecked("timethumb", true);
    core.options.setNumber("thumbtime", 8);
    core.options.setChecked("renthumb", true);
    core.options.setChecked("subfolthumb", true);
    struct Box {
        QString entry;
        QSize size;
        QRect content; // the picture without its padding
    };
    for (const Box& box : {Box{"  64 x   24", {64, 24}, {20, 0, 32, 24}},
                           Box{" 128 x  128", {128, 128}, {0, 16, 128, 96}}}) {
        SCOPED_TRACE(box.entry.toStdString());
        core.options.setIndex("thumbres", core.options.indexOf("thumbres", box.entry));
        ASSERT_EQ(core.options.choiceText("thumbres"), box.entry);
        made = pictures.makeThumbnail(part(clip));
        ASSERT_EQ(made, out + "Thumbs/th_Movie.jpg");
        picture.load(made);
        EXPECT_EQ(picture.size(), box.size);
        EXPECT_FALSE(OneColour(picture));
        if (box.size.width() > 64) {
            EXPECT_EQ(SecondOf(picture, box.content), 8);
        }
        // The padding is black.
        EXPECT_LT(qGray(picture.pixel(0, 0)), 32);
    }
    // "Resize Thumbnail:" without a size keeps the size and says so.
    core.options.setIndex("thumbres", -1);
    made = pictures.makeThumbnail(part(clip));
    EXPECT_EQ(QImage(made).size(), QSize(320, 240));
    EXPECT_TRUE(test::LogMessages(core.log).contains(
        "Resize Thumbnail: no size chosen; the thumbnail keeps the picture's size"));
    // Nothing is left in the crop folder.
    EXPECT_EQ(QDir(CropFolder(core.folders.settingsFolder)).entryList(QDir::Files), QStringList{});
}

TEST_F(PictureEngines, TheDevicesOwnPictureIs160x120FromTheConvertedFile)
{
    const QString clip = clips + "seconds.mp4";
    MakeSecondsClip(clip, 8);
    ThumbnailPart p = part(clip);
    p.quick = true;
    p.outputPath = out + "Phone clip.mp4";
    const QString made = pictures.makeThumbnail(p);
    ASSERT_EQ(made, out + "Phone clip.jpg");
    const QImage picture(made);
    EXPECT_EQ(picture.size(), QSize(160, 120));
    EXPECT_EQ(SecondOf(picture), 5);
}

TEST_F(PictureEngines, ScenePartsAreNumbered)
{
    // An MKV with three chapters of 6 seconds: the later parts' pictures are 4 seconds in.
    const QString source = clips + "seconds.mp4";
    MakeSecondsClip(source, 18, "320x240", 10);
    const QString meta =
        home.writeFile("chapters.txt", ";FFMETADATA1\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=6000\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=6000\nEND=12000\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=12000\nEND=18000\n");
    const QString mkv = clips + "three scenes.mkv";
    ASSERT_TRUE(Ffmpeg({"-i", source, "-i", meta, "-map_metadata", "1", "-c", "copy", mkv}));
    core.options.setChecked("crthumb", true);
    for (int i = 0; i < 3; ++i) {
        const QString entry = QString(" -chapter %1-%1 ").arg(i + 1);
        const QString made = pictures.makeThumbnail(part(mkv, entry, i));
        EXPECT_EQ(made, out + QString("Movie%1.jpg").arg(i + 1, 2, 10, QChar('0')));
        EXPECT_FALSE(OneColour(QImage(made)));
        // Each picture lies within its own scene.
        const int second = SecondOf(QImage(made));
        EXPECT_GE(second, 6 * i);
        EXPECT_LT(second, 6 * i + 6);
    }
}

TEST_F(PictureEngines, NoPictureOfWhatHasNone)
{
    // No video, shorter than the offset, and a picture engine that hangs: no picture, no
    // message, and the call returns.
    const QString sound = clips + "sound.m4a";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=duration=8", "-c:a", "aac", sound}));
    const QString clip = clips + "seconds.mp4";
    MakeSecondsClip(clip, 3);
    core.options.setChecked("crthumb", true);
    EXPECT_EQ(pictures.makeThumbnail(part(sound)), "");
    EXPECT_EQ(pictures.makeGalleryImage(part(sound).jobRow, queueRow(sound, 0, 0, 8, "Movie")), "");
    EXPECT_EQ(pictures.makeThumbnail(part(clip)), "");
    ThumbnailPart quick = part(clip);
    quick.quick = true;
    EXPECT_EQ(pictures.makeThumbnail(quick), "");
    EXPECT_FALSE(pictures.albumArt(clip, queueRow(clip, 320, 240, 3, "Movie")));

    core.options.setNumber("failsafe", 10);
    WriteExecutable(core.folders.engineFolder + "ffmpeg2.exe", "#!/bin/sh\nexec sleep 60\n");
    const QString longer = clips + "longer.mp4";
    MakeSecondsClip(longer, 8);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(pictures.makeThumbnail(part(longer)), "");
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(core.flags.engineBusy());
    EXPECT_TRUE(test::LogMessages(core.log).contains(
        "Pictures: the engine gave no picture within 10 seconds and was ended"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{});
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("\n").toStdString();
}

TEST_F(PictureEngines, TheGalleryPictureIsTheCaptionedMiddleOfTheSource)
{
    const QString clip = clips + "wide.mp4";
    MakeSecondsClip(clip, 6, "1920x1080", 10);
    QStringList job(J::ColumnCount);
    job[J::OutFolder] = out;
    job[J::OutName] = "The_Movie-(2010)";
    const QString made =
        pictures.makeGalleryImage(job, queueRow(clip, 1920, 1080, 6, "The_Movie-(2010)"));
    ASSERT_EQ(made, out + "The_Movie-(2010).jpg");
    const QImage picture(made);
    EXPECT_EQ(picture.size(), QSize(900, 600));
    // The caption's white letters and black outline lie across the middle rows only.
    const auto count = [&](int y0, int y1) {
        int white = 0, black = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (qGray(p) > 235 && qRed(p) > 225 && qBlue(p) > 225) ++white;
                if (qGray(p) < 12) ++black;
            }
        return QPair<int, int>(white, black);
    };
    const auto middle = count(280, 320);
    EXPECT_GT(middle.first, 300);
    EXPECT_GT(middle.second, 300);
    const auto top = count(0, 200);
    EXPECT_EQ(top.first, 0);
    EXPECT_EQ(top.second, 0);
}

TEST_F(PictureEngines, AlbumArtAndTitleGoIntoTheMp4)
{
    const QString clip = out + "Film.mp4";
    MakeSecondsClip(clip, 20, "320x240", 10);
    ASSERT_TRUE(pictures.albumArt(clip, queueRow(clip, 320, 240, 20, "The_Movie-(2010)")));
    const QJsonObject probe = ProbeJson(clip);
    bool attached = false;
    for (const QJsonValue& stream : probe["streams"].toArray())
        attached = attached || stream["disposition"]["attached_pic"].toInt() == 1;
    EXPECT_TRUE(attached);
    EXPECT_EQ(probe["format"]["tags"]["title"].toString(), "The Movie 2010 ");
    EXPECT_NEAR(probe["format"]["duration"].toString().toDouble(), 20, 0.5);
}

TEST_F(PictureEngines, TheScreenshotSequenceHoldsEveryFrameOfThreeSeconds)
{
    const QString clip = clips + "seconds.mp4";
    MakeSecondsClip(clip, 8);
    for (const QString name : {"Clip", "100% Love %d"}) {
        SCOPED_TRACE(name.toStdString());
        const QStringList written =
            pictures.screenshotSequence(queueRow(clip, 320, 240, 8, name), 2, out);
        EXPECT_NEAR(written.size(), 75, 1);
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(written.first(), out + name + " 1.jpg");
        EXPECT_EQ(SecondOf(QImage(written.first())), 2);
        EXPECT_EQ(SecondOf(QImage(written.last())), 4);
    }
}

TEST_F(PictureEngines, OnAFullDiskNoPictureIsLeftAndTheFailureIsShown)
{
    const QString clip = clips + "seconds.mp4";
    MakeSecondsClip(clip, 8);
    test::SmallFileSystem fs(out);
    MOUNT_OR_SKIP(fs);
    ASSERT_TRUE(fs.fill());
    const QStringList before = fs.names();
    QSignalSpy raised(&core.window, &WindowState::errorRaised);

    core.options.setChecked("crthumb", true);
    EXPECT_EQ(pictures.makeThumbnail(part(clip)), "");
    ThumbnailPart quick = part(clip);
    quick.quick = true;
    EXPECT_EQ(pictures.makeThumbnail(quick), "");
    QStringList job(J::ColumnCount);
    job[J::OutFolder] = out;
    job[J::OutName] = "Movie";
    EXPECT_EQ(pictures.makeGalleryImage(job, queueRow(clip, 320, 240, 8, "Movie")), "");
    QString problem;
    EXPECT_EQ(pictures.screenshotSequence(queueRow(clip, 320, 240, 8, "Movie"), 2, out, &problem),
              QStringList{});
    EXPECT_EQ(problem, "cannot write " + out + "Movie 1.jpg: No space left on device");

    // No picture of no bytes, no temporary file.
    EXPECT_EQ(fs.names(), before);
    // Each failure is logged and shown.
    QStringList shown;
    for (const QList<QVariant>& call : raised)
        shown << call.at(0).toString();
    EXPECT_EQ(
        shown,
        QStringList({"Thumbnail: cannot write " + out + "Movie.jpg: No space left on device",
                     "Thumbnail: cannot write " + out + "Movie.jpg: No space left on device",
                     "Gallery picture: cannot write " + out + "Movie.jpg: No space left on device",
                     "Screenshots: " + problem + "; 0 picture(s) were written"}));
    for (const QString& message : shown)
        EXPECT_TRUE(test::LogMessages(core.log).contains(message)) << message.toStdString();
    // Nothing is left in the crop folder either.
    EXPECT_EQ(QDir(CropFolder(core.folders.settingsFolder))
                  .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{});
}

// --- Through a conversion run -----------------------------------------------------------

class PictureRun : public PictureEngines {
protected:
    void SetUp() override
    {
        PictureEngines::SetUp();
        core.devicePanel.setDeviceChosen(true);
        core.options.setIndex("brand", core.options.indexOf("brand", "Android"));
        core.options.setIndex("model", core.options.indexOf("model", "Playstation Phone"));
        ASSERT_EQ(core.options.choiceText("model"), "Playstation Phone");
        // A source that makes a job which its engine then fails, and two that convert.
        home.writeFile("clips/a broken.mp4", QByteArray(4000, 'x'));
        MakeSecondsClip(clips + "b one.mp4", 7, "320x240", 10);
        MakeSecondsClip(clips + "c two.mp4", 7, "320x240", 10);
        core.scanner.addFolder(clips);
        core.scanner.scanNow();
        ASSERT_EQ(core.queueControls.queue.cell(3, Q::Title), "c two");
        core.queueControls.queue.setCell(1, Q::Width, "320");
        core.queueControls.queue.setCell(1, Q::VideoCodec, "ffh264");
    }
    QStringList filesIn(const QString& folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(folder.size());
        files.sort();
        return files;
    }
};

TEST_F(PictureRun, ThePhonesPictureAndTheConfiguredThumbnailsLieBesideTheOutputs)
{
    // The device's own picture: 160 x 120, 5 seconds into each output, under its name; the
    // job that failed has none.
    core.devicePanel.setOutputFolder(out);
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(core.run.convertgrid.cell(1, J::Status), "FAILED ");
    ASSERT_EQ(core.run.producedFiles(), QStringList({out + "b one.mp4", out + "c two.mp4"}));
    EXPECT_EQ(filesIn(out), QStringList({"b one.jpg", "b one.mp4", "c two.jpg", "c two.mp4"}));
    for (const QString name : {"b one.jpg", "c two.jpg"}) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(out + name);
        EXPECT_EQ(picture.size(), QSize(160, 120));
        EXPECT_EQ(SecondOf(picture), 5);
        EXPECT_FALSE(OneColour(picture));
        EXPECT_TRUE(test::LogMessages(core.log).contains("Thumbnail: " + out + name));
    }

    // "Generate Thumbnail image" with its options: that picture instead, fitted, renamed, in
    // the sub-folder, from the set second of the source.
    core.options.setChecked("crthumb", true);
    core.options.setChecked("resthumb", true);
    core.options.setIndex("thumbres", core.options.indexOf("thumbres", " 128 x  128"));
    ASSERT_EQ(core.options.choiceText("thumbres"), " 128 x  128");
    core.options.setChecked("timethumb", true);
    core.options.setNumber("thumbtime", 3);
    core.options.setChecked("renthumb", true);
    core.options.setChecked("subfolthumb", true);
    const QString second = home.root() + "/second/";
    core.devicePanel.setOutputFolder(second);
    for (int row = 1; row <= 3; ++row)
        core.queueControls.queue.setCell(row, Q::Convert, "Yes");
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(filesIn(second), QStringList({"Thumbs/th_b one.jpg", "Thumbs/th_c two.jpg",
                                            "b one.mp4", "c two.mp4"}));
    for (const QString name : {"th_b one.jpg", "th_c two.jpg"}) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(second + "Thumbs/" + name);
        EXPECT_EQ(picture.size(), QSize(128, 128));
        // The frame at the very start of second 3 (the default would be second 5); the
        // engine's seek may land on the last frame of second 2.
        const int taken = SecondOf(picture, {0, 16, 128, 96});
        EXPECT_TRUE(taken == 2 || taken == 3) << taken;
        EXPECT_FALSE(OneColour(picture));
        EXPECT_LT(qGray(picture.pixel(0, 0)), 32); // the padding
    }
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("\n").toStdString();
}

int main(int argc, char** argv)
{
    // The captions need fonts, and so an application of a window system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    kestrova::test::TestHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
