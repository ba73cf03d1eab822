// Everyday sources, as users own them, converted for an H.264/MP4 phone and an MPEG-4/AVI
// player: every job finishes (its output passed the check), and, measured here on their own,
// the outputs last as long as their sources, keep their shape, stand upright, move as their
// sources do and repeat no more frames than the change of rate explains.
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/RunProgram.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kestrova;
using test::RunProgram;

namespace {

struct Source {
    const char* file;
    QStringList make;    // ffmpeg arguments after the common ones, the output name last
    QStringList restamp; // a second step on the first one's output ("in" stands for it)
};

const QStringList Tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};

QStringList Picture(const char* size, const char* rate)
{
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=%2").arg(size, rate)};
}

// The matrix: each source a few seconds long.
QList<Source> Sources()
{
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    return {
        // A TV recording: interlaced MPEG-2 (fields from 50 moving pictures) with AC-3 5.1.
        {"tv recording.ts",
         Picture("720x576", "50") + Tone +
             QStringList{"-t", "4", "-vf", "tinterlace=interleave_top,setfield=tff,setdar=4/3",
                         "-c:v", "mpeg2video", "-b:v", "5M", "-flags", "+ilme+ildct", "-top", "1",
                         "-c:a", "ac3", "-ac", "6", "-f", "mpegts"},
         {}},
        // An HD broadcast: 1080i MPEG-2 in MPEG-TS, top field first, with stereo AC-3; the
        // picture pans fast, so that fields woven together show double edges at any size.
        {"tv 1080i.ts",
         Picture("1920x1080", "50") + Tone +
             QStringList{"-t", "3", "-vf",
                         "scroll=horizontal=0.004,tinterlace=interleave_top,setfield=tff", "-c:v",
                         "mpeg2video", "-b:v", "8M", "-flags", "+ilme+ildct", "-top", "1", "-c:a",
                         "ac3", "-ac", "2", "-f", "mpegts"},
         {}},
        // A DVD copy: anamorphic 16:9 MPEG-2 in MPEG-PS with AC-3.
        {"dvd copy.vob",
         Picture("720x576", "25") + Tone +
             QStringList{"-t", "4", "-c:v", "mpeg2video", "-b:v", "4M", "-aspect", "16:9", "-c:a",
                         "ac3", "-b:a", "192k", "-f", "vob"},
         {}},
        {"camera 25p.ts",
         Picture("1280x720", "25") + Tone + QStringList{"-t", "4"} + h264 +
             QStringList{"-f", "mpegts"},
         {}},
        {"camera 2997p.mts",
         Picture("1280x720", "30000/1001") + Tone + QStringList{"-t", "4"} + h264 +
             QStringList{"-f", "mpegts"},
         {}},
        // A phone video held upright: stored 1280x720 with a rotation of 90 degrees.
        {"phone.mov",
         Picture("1280x720", "30") + Tone + QStringList{"-t", "4"} + h264,
         {"-i", "in", "-c", "copy", "-metadata:s:v:0", "rotate=90"}},
        // A screen or phone recording whose frames come at 24 and then at 60 per second.
        {"variable rate.mp4",
         Picture("640x360", "120") + Tone +
             QStringList{"-t", "4", "-vf", "select='if(lt(t,2),not(mod(n,5)),not(mod(n,2)))'",
                         "-fps_mode", "vfr"} +
             h264,
         {}},
        // An Xvid AVI with an empty ("dropped") frame chunk.
        {"xvid.avi",
         Picture("640x480", "25") + Tone +
             QStringList{"-t", "4", "-vf", "select='not(eq(n,10))'", "-fps_mode", "passthrough",
                         "-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "4", "-c:a", "libmp3lame"},
         {}},
        {"hevc 10 bit.mkv",
         Picture("1280x720", "24") + Tone +
             QStringList{"-t", "4", "-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt",
                         "yuv420p10le", "-x265-params", "log-level=error", "-c:a", "libvorbis"},
         {}},
        {"clip.webm",
         Picture("854x480", "30") + Tone +
             QStringList{"-t", "4", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                         "-b:v", "1M", "-c:a", "libopus"},
         {}},
        {"song.mp3", Tone + QStringList{"-t", "4", "-c:a", "libmp3lame"}, {}},
    };
}

struct Facts {
    double duration = 0, videoDuration = -1, audioDuration = -1;
    int width = 0, height = 0, rotation = 0, frames = 0;
    double sar = 1;
    QString videoCodec, audioCodec;
    double displayAspect() const
    {
        const double a = width * sar / std::max(height, 1);
        return rotation % 180 ? 1 / a : a;
    }
};

Facts Probe(const QString& path)
{
    QByteArray json;
    RunProgram(
        "ffprobe",
        {"-v", "error", "-count_packets", "-show_format", "-show_streams", "-of", "json", path},
        &json);
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    Facts f;
    f.duration = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue& v : root["streams"].toArray()) {
        const QJsonObject s = v.toObject();
        const bool picture =
            s["codec_type"] == "video" && s["disposition"].toObject()["attached_pic"].toInt() == 0;
        if (picture && f.videoCodec.isEmpty()) {
            f.videoCodec = s["codec_name"].toString();
            f.width = s["width"].toInt();
            f.height = s["height"].toInt();
            f.frames = s["nb_read_packets"].toString().toInt();
            const QStringList sar = s["sample_aspect_ratio"].toString().split(':');
            if (sar.size() == 2 && sar[0].toDouble() > 0 && sar[1].toDouble() > 0)
                f.sar = sar[0].toDouble() / sar[1].toDouble();
            if (s.contains("duration")) f.videoDuration = s["duration"].toString().toDouble();
            for (const QJsonValue& side : s["side_data_list"].toArray())
                if (side.toObject().contains("rotation"))
                    f.rotation = (360 - side.toObject()["rotation"].toInt()) % 360;
        } else if (s["codec_type"] == "audio" && f.audioCodec.isEmpty()) {
            f.audioCodec = s["codec_name"].toString();
            if (s.contains("duration")) f.audioDuration = s["duration"].toString().toDouble();
        }
    }
    return f;
}

// Frames of the output that repeat the one before (FFmpeg's mpdecimate drops them).
int RepeatedFrames(const QString& path, int frames)
{
    QByteArray kept;
    RunProgram("ffprobe",
               {"-v", "error", "-f", "lavfi", "-i",
                "movie='" + QString(path).replace("'", "\\'") + "',mpdecimate", "-count_frames",
                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0"},
               &kept);
    return frames - kept.trimmed().toInt();
}

// The repeats a change to a constant rate must make: output frames that show the same source
// frame as the one before them.
int RepeatsOfTheRate(const QString& source, int frames, double seconds)
{
    QByteArray text;
    RunProgram("ffprobe",
               {"-v", "error", "-select_streams", "V:0", "-show_entries", "packet=pts_time", "-of",
                "csv=p=0", source},
               &text);
    std::vector<double> times;
    for (const QByteArray& line : text.split('\n'))
        if (!line.trimmed().isEmpty()) times.push_back(line.trimmed().toDouble());
    std::sort(times.begin(), times.end());
    if (times.empty() || frames < 2) return 0;
    const double rate = frames / seconds;
    int repeats = 0;
    std::size_t shown = 0, before = std::size_t(-1);
    for (int i = 0; i < frames; ++i) {
        const double t = times.front() + i / rate + 1e-6;
        while (shown + 1 < times.size() && times[shown + 1] <= t)
            ++shown;
        if (shown == before) ++repeats;
        before = shown;
    }
    return repeats;
}

// The combs of interlaced fields woven into one picture: how far each odd line is from the
// mean of its neighbours, over three frames from the first second, at the output's size.
double Combing(const QString& path, const QString& filters, int width, int height)
{
    QByteArray raw;
    RunProgram("ffmpeg",
               {"-hide_banner", "-loglevel", "error", "-ss", "1", "-i", path, "-frames:v", "3",
                "-vf", filters + QStringLiteral("scale=%1:%2,format=gray").arg(width).arg(height),
                "-f", "rawvideo", "-"},
               &raw);
    const qsizetype size = qsizetype(width) * height;
    double sum = 0;
    qint64 count = 0;
    for (qsizetype frame = 0; frame + size <= raw.size(); frame += size)
        for (int y = 1; y + 1 < height; y += 2)
            for (int x = 0; x < width; ++x) {
                const auto at = [&](int row) { return int(quint8(raw[frame + row * width + x])); };
                sum += std::abs(at(y) - (at(y - 1) + at(y + 1)) / 2.0);
                ++count;
            }
    return count ? sum / double(count) : 0;
}

// How alike the output's picture is to the source's, frame by frame (SSIM, 1 is the same):
// both shown upright at one size (small unless told), the source through `sourceFilters`.
double Likeness(const QString& output, const QString& source, const QString& sourceFilters = {},
                const QString& size = QStringLiteral("160:160"))
{
    QByteArray out;
    RunProgram("ffmpeg",
               {"-hide_banner", "-nostats", "-i", output, "-i", source, "-filter_complex",
                "[0:v]setpts=PTS-STARTPTS,scale=" + size + ",setsar=1,format=gray[a];[1:v]" +
                    sourceFilters + "setpts=PTS-STARTPTS,scale=" + size +
                    ",setsar=1,format=gray[b];[a][b]ssim=stats_file=-",
                "-f", "null", "-"},
               &out);
    double sum = 0;
    int n = 0;
    static const QRegularExpression all(QStringLiteral("All:([0-9.]+)"));
    for (auto it = all.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
        sum += it.next().captured(1).toDouble();
        ++n;
    }
    return n ? sum / n : 0;
}

} // namespace

TEST(SourceMatrix, EverydaySourcesComeOutRightForBothDevices)
{
    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
    ASSERT_TRUE(core.lifecycle.startUp({}));

    const QString folder = home.root() + "/sources/";
    QDir().mkpath(folder);
    for (const Source& s : Sources()) {
        const QStringList common = {"-hide_banner", "-loglevel", "error", "-y"};
        const QString path = folder + s.file;
        if (s.restamp.isEmpty()) {
            ASSERT_TRUE(RunProgram("ffmpeg", common + s.make + QStringList{path})) << s.file;
        } else {
            const QString first = folder + "first-" + s.file;
            ASSERT_TRUE(RunProgram("ffmpeg", common + s.make + QStringList{first})) << s.file;
            QStringList step = s.restamp;
            step.replaceInStrings(QRegularExpression("^in$"), first);
            ASSERT_TRUE(RunProgram("ffmpeg", common + step + QStringList{path})) << s.file;
            QFile::remove(first);
        }
    }

    core.options.setChecked("doMP3", true);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    const auto choose = [&core](const QString& brand, const QString& model) {
        core.options.setIndex("brand", core.options.indexOf("brand", brand));
        core.options.setIndex("model", core.options.indexOf("model", model));
        ASSERT_EQ(core.options.choiceText("model"), model);
    };
    choose("Apple", "iPhone 4"); // 960x640, H.264/AAC in MP4, 30 frames/s
    core.devicePanel.addDeviceClick();
    choose("Generic", "AVI"); // 640x480, MPEG-4/MP3 in AVI, 30 frames/s
    const QString out = home.root() + "/out";
    core.devicePanel.setOutputFolder(out);
    QStringList ended;
    QObject::connect(&core.run, &ConversionRun::jobEnded,
                     [&](int row, const QString& status, const QString& message) {
                         ended << core.run.convertgrid.cell(row, J::OutName) + " (" +
                                      core.run.convertgrid.cell(row, J::Device) + "): " + status +
                                      " " + message;
                     });
    EXPECT_TRUE(core.run.goClick()) << ended.join("\n").toStdString();

    const int count = int(Sources().size());
    EXPECT_EQ(core.run.producedFiles().size(), 2 * count) << ended.join("\n").toStdString();
    for (const QString& output : core.run.producedFiles()) {
        const QString name = QFileInfo(output).completeBaseName();
        SCOPED_TRACE(output.toStdString());
        QString sourcePath;
        for (const Source& s : Sources())
            if (QFileInfo(s.file).completeBaseName() == name) sourcePath = folder + s.file;
        ASSERT_FALSE(sourcePath.isEmpty());
        const Facts src = Probe(sourcePath), o = Probe(output);
        const bool mp4 = output.endsWith(".mp4");
        EXPECT_EQ(o.videoCodec, mp4 ? "h264" : "mpeg4");
        EXPECT_EQ(o.audioCodec, mp4 ? "aac" : "mp3");
        EXPECT_LE(std::max(o.width, o.height), mp4 ? 960 : 640);

        // As long as the source, picture and sound.
        const double length = src.duration;
        EXPECT_NEAR(o.videoDuration >= 0 ? o.videoDuration : o.duration, length, 0.5);
        if (o.audioDuration >= 0) {
            EXPECT_NEAR(o.audioDuration, length, 0.5);
        }
        if (src.videoCodec.isEmpty()) continue; // music with a still picture

        // Upright, with the source's shape: within 2 %, and the rounding of the frame's sides
        // to multiples of 16 after the few pixels the border detection cuts off (640x368 for a
        // 1276x716 crop), as the output check allows it.
        EXPECT_EQ(o.rotation, 0);
        const double rounding = std::min(0.08, 8.0 / o.width + 8.0 / o.height);
        EXPECT_NEAR(o.displayAspect() / src.displayAspect(), 1.0, 0.02 + rounding)
            << o.displayAspect() << " against " << src.displayAspect();
        // No frozen or repeated frames beyond what the change of rate explains (and one or two
        // at the ends).
        const double seconds = o.videoDuration > 0 ? o.videoDuration : o.duration;
        const int allowed = RepeatsOfTheRate(sourcePath, o.frames, seconds) + 2;
        EXPECT_LE(RepeatedFrames(output, o.frames), allowed) << o.frames << " frames";
        // The same picture as the source's, not a garbled or turned one.
        EXPECT_GT(Likeness(output, sourcePath), 0.8);
        // Interlaced fields are deinterlaced: the picture is nearer the source deinterlaced
        // than the source's fields woven together.
        if (name == "tv recording") {
            const double combs = Combing(output, QString(), o.width, o.height);
            const double clean = Combing(sourcePath, "yadif,", o.width, o.height);
            const double woven = Combing(sourcePath, QString(), o.width, o.height);
            EXPECT_LT(combs, (clean + woven) / 2)
                << clean << " deinterlaced, " << woven << " woven";
        }
        // An HD broadcast made small for the phone before the pipe: the device's frame size.
        // A 1080i picture made half as high or less hides its combs from the measure above: its
        // fields woven together show as double edges, which a deinterlaced picture does not
        // (measured on the phone's H.264, whose frames pair with the source's one to one).
        if (name == "tv 1080i" && mp4) {
            EXPECT_EQ(o.width, 960);
            EXPECT_EQ(o.height, 544);
            const QString size = QStringLiteral("%1:%2").arg(o.width).arg(o.height);
            const double clean = Likeness(output, sourcePath, "yadif,", size);
            const double woven = Likeness(output, sourcePath, QString(), size);
            EXPECT_GT(clean, woven + 0.03)
                << clean << " to the deinterlaced source, " << woven << " to the woven one";
        }
    }
}
