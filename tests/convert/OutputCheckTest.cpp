#include "convert/OutputCheck.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrova;

namespace {

DeviceRow Device(const QString& box, const QString& rate)
{
    DeviceRow d;
    d[DeviceRow::Resolution] = box;
    d[DeviceRow::FrameRate] = rate;
    return d;
}

MediaFacts Video(int w, int h, double seconds, double rate = 25)
{
    MediaFacts f;
    f.readable = true;
    f.format = "mov,mp4,m4a,3gp,3g2,mj2";
    f.duration = seconds;
    f.hasVideo = true;
    f.videoCodec = "h264";
    f.width = w;
    f.height = h;
    f.frameRate = rate;
    f.videoDuration = seconds;
    f.hasAudio = true;
    f.audioCodec = "aac";
    f.audioDuration = seconds;
    return f;
}

QStringList Wrong(const QList<CheckFact>& facts)
{
    QStringList out;
    for (const CheckFact& f : facts)
        if (!f.ok) out << f.text;
    return out;
}

} // namespace

TEST(OutputCheck, ExpectationsAreReadFromTheEngineCommand)
{
    const DeviceRow phone = Device("960x640", "30");
    const OutputExpectations mp4 = ExpectationsFromCommand(
        R"("/e/mencoder3.exe" -lavdopts threads=1 "/v/My -ss clip.mp4" -ss 12 -endpos 30 )"
        R"(-vf harddup,scale=960:544, -ovc x264 -x264encopts bitrate=1000 -oac faac -faacopts )"
        R"(br=128 -of lavf -lavfopts format=mp4 -speed 1.5 -o "/o/My clip.mp4")",
        phone);
    EXPECT_EQ(mp4.container, "mp4");
    EXPECT_EQ(mp4.videoCodec, "h264");
    EXPECT_EQ(mp4.audioCodec, "aac");
    EXPECT_TRUE(mp4.audioKept);
    EXPECT_EQ(mp4.start, 12);
    EXPECT_EQ(mp4.length.value_or(-1), 30);
    EXPECT_EQ(mp4.speed, 1.5);
    EXPECT_TRUE(mp4.keepsAspect);
    EXPECT_EQ(mp4.boxWidth, 960);
    EXPECT_EQ(mp4.boxHeight, 640);
    EXPECT_EQ(mp4.maxFrameRate, 30);

    const OutputExpectations avi = ExpectationsFromCommand(
        R"("/e/mencoder3.exe" "/v/a.mkv" -vf scale=640:480,expand=640:480, -ovc lavc -oac )"
        R"(mp3lame -lavcopts vcodec=mpeg4:vbitrate=1000 -o "/o/a.avi")",
        Device("640x480", "30"));
    EXPECT_EQ(avi.container, "avi");
    EXPECT_EQ(avi.videoCodec, "mpeg4");
    EXPECT_EQ(avi.audioCodec, "mp3");
    EXPECT_FALSE(avi.keepsAspect);
    EXPECT_FALSE(avi.length.has_value());

    const OutputExpectations psp = ExpectationsFromCommand(
        R"("/e/ffmpeg.exe" -i "/v/a.mkv" -y -f psp -vcodec h264 -level 13 -b 800k -acodec )"
        R"(aac -ac 2 -t 20 "/o/a.MP4")",
        Device("480x272", "30"));
    EXPECT_EQ(psp.container, "mp4");
    EXPECT_EQ(psp.videoCodec, "h264");
    EXPECT_EQ(psp.audioCodec, "aac");
    EXPECT_EQ(psp.length.value_or(-1), 20);

    const OutputExpectations silent = ExpectationsFromCommand(
        R"("/e/mencoder3.exe" "/v/a.mkv" -ovc lavc -nosound -lavcopts vcodec=mpeg4 -o "/o/a.avi")",
        DeviceRow{});
    EXPECT_FALSE(silent.audioKept);
    EXPECT_EQ(silent.boxWidth, 0);
    EXPECT_FALSE(silent.scenes);
    EXPECT_TRUE(ExpectationsFromCommand(R"("/e/mencoder3.exe" dvd://1 -chapter 3-7 -ovc lavc )"
                                        R"(-nosound -o "/o/a.avi")",
                                        DeviceRow{})
                    .scenes);
}

TEST(OutputCheck, EachWrongFactIsNamed)
{
    OutputExpectations e;
    e.container = "mp4";
    e.videoCodec = "h264";
    e.audioCodec = "aac";
    e.boxWidth = 960;
    e.boxHeight = 640;
    e.maxFrameRate = 30;
    const MediaFacts source = Video(1920, 1080, 30.0);
    const MotionFacts moving{true, false, false};

    struct Case {
        const char* what;
        MediaFacts output;
        QStringList wrong;
    };
    MediaFacts right = Video(960, 544, 30.04);
    MediaFacts shortOne = Video(960, 544, 9.2);
    MediaFacts squeezed = Video(640, 480, 30.0);
    MediaFacts tooLarge = Video(1280, 720, 30.0);
    MediaFacts tooFast = Video(960, 544, 30.0, 50);

    MediaFacts turned = Video(960, 544, 30.0);
    turned.rotation = 90;
    MediaFacts silent = Video(960, 544, 30.0);
    silent.hasAudio = false;
    MediaFacts shortSound = Video(960, 544, 30.0);
    shortSound.audioDuration = 0.2;
    MediaFacts wrongCodec = Video(960, 544, 30.0);
    wrongCodec.videoCodec = "mpeg4";
    wrongCodec.format = "avi";
    const Case cases[] = {
        {"right", right, {}},
        {"short",
         shortOne,
         {"video is 9.2 s, the source is 30.0 s", "audio is 9.2 s, the source is 30.0 s"}},
        {"squeezed", squeezed, {"display aspect is 1.333, the source's is 1.778"}},
        {"too large", tooLarge, {"frame is 1280x720, the device takes 960x640"}},
        {"too fast", tooFast, {"frame rate is 50, above the device's 30"}},

        {"stored turned",
         turned,
         {"display aspect is 0.567, the source's is 1.778",
          "picture is stored turned by 90 degrees, players may show it on its side"}},
        {"silent", silent, {"audio is missing, the source has audio"}},
        {"short sound", shortSound, {"audio is 0.2 s, the source is 30.0 s"}},
        {"other codec",
         wrongCodec,
         {"container is avi, the format asks mp4", "video codec is mpeg4, the format asks h264"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Wrong(CompareFacts(source, c.output, e, moving)), c.wrong);
    }

    // One frame of 33 ms in a container that counts milliseconds reads as 1000/33 frames a
    // second: below a second the rate may be a frame's duration rounded to the millisecond.
    // A rate well above the device's is still wrong, and from a second on the rate is what
    // the frames say.
    const auto rateFacts = [&e](double seconds, double rate) {
        return Wrong(CompareFacts(Video(640, 360, seconds, 30), Video(960, 540, seconds, rate), e,
                                  MotionFacts{}));
    };
    EXPECT_EQ(rateFacts(0.033, 1000.0 / 33), QStringList{});
    EXPECT_EQ(rateFacts(0.2, 359.0 / 12), QStringList{});
    EXPECT_EQ(rateFacts(0.5, 60), QStringList{"frame rate is 60, above the device's 30"});
    EXPECT_EQ(rateFacts(1.0, 1000.0 / 33),
              QStringList{"frame rate is 30.30, above the device's 30"});

    // A small frame's sides are rounded to multiples of 16: a 160x120 source cropped by 2
    // pixels a side and shown at 160x112 keeps its shape within that rounding; a squeeze or a
    // stretch beyond it is still wrong, also for a large frame.
    struct Shape {
        int cropped; // pixels cut off each side
        int width, height;
        bool right;
    };
    OutputExpectations small = e;
    small.boxWidth = 320;
    small.boxHeight = 240;
    for (const Shape& c : {Shape{2, 160, 112, true}, Shape{0, 160, 112, true},
                           Shape{2, 160, 96, false}, Shape{0, 160, 90, false}}) {
        small.cropLeft = small.cropRight = small.cropTop = small.cropBottom = c.cropped;
        const QStringList wrong = Wrong(
            CompareFacts(Video(160, 120, 30.0), Video(c.width, c.height, 30.0), small, moving));
        EXPECT_EQ(wrong.isEmpty(), c.right)
            << c.width << "x" << c.height << ": " << wrong.join("; ").toStdString();
    }
    EXPECT_EQ(Wrong(CompareFacts(source, Video(896, 544, 30.0), e, moving)),
              QStringList{"display aspect is 1.647, the source's is 1.778"});

    // Sound that ends early in the source may end as early in the output.
    MediaFacts shortSoundSource = source;
    shortSoundSource.audioDuration = 12;
    EXPECT_EQ(Wrong(CompareFacts(shortSoundSource, shortSound, e, moving)),
              QStringList{"audio is 0.2 s, the source's audio is 12.0 s"});
    MediaFacts soundTo12 = Video(960, 544, 30.0);
    soundTo12.audioDuration = 12.1;
    EXPECT_EQ(Wrong(CompareFacts(shortSoundSource, soundTo12, e, moving)), QStringList{});

    // A trimmed job is measured against its range, sped up by the time saver.
    OutputExpectations trimmed = e;
    trimmed.start = 10;
    trimmed.length = 8;
    trimmed.speed = 2;
    EXPECT_EQ(Wrong(CompareFacts(source, Video(960, 544, 4.1), trimmed, moving)), QStringList{});
    EXPECT_EQ(
        Wrong(CompareFacts(source, Video(960, 544, 8), trimmed, moving)),
        QStringList({"video is 8.0 s, the job asks 4.0 s", "audio is 8.0 s, the job asks 4.0 s"}));

    // Disc scenes are as long as the scenes are, which the command does not say.
    OutputExpectations scenes = e;
    scenes.scenes = true;
    EXPECT_EQ(Wrong(CompareFacts(source, Video(960, 544, 8), scenes, moving)), QStringList{});

    // Cropped sources keep the shape of what is left; a rotated source is shown upright.
    OutputExpectations cropped = e;
    cropped.cropTop = cropped.cropBottom = 140; // 1920x800: 2.4
    EXPECT_EQ(Wrong(CompareFacts(source, Video(960, 400, 30), cropped, moving)), QStringList{});
    MediaFacts phone = Video(1280, 720, 30);
    phone.rotation = 90;
    EXPECT_EQ(Wrong(CompareFacts(phone, Video(360, 640, 30), e, moving)), QStringList{});
    OutputExpectations upright = e; // bars at the top and bottom of the picture as shown
    upright.cropTop = upright.cropBottom = 140;
    EXPECT_EQ(Wrong(CompareFacts(phone, Video(360, 500, 30), upright, moving)), QStringList{});
    EXPECT_EQ(Wrong(CompareFacts(phone, Video(640, 360, 30), e, moving)),
              QStringList({"display aspect is 1.778, the source's is 0.563",
                           "picture is landscape, the source is shown portrait"}));

    // A picture that stands still while the source's moves.
    const MotionFacts frozen{true, true, true};
    EXPECT_EQ(Wrong(CompareFacts(source, right, e, frozen)),
              QStringList{"picture is frozen, the source's moves"});
    // A disc title: no file to read, identification's length stands in.
    EXPECT_EQ(
        Wrong(CompareFacts(MediaFacts{}, Video(720, 576, 20), OutputExpectations{}, {}, 30, 1.25)),
        QStringList(
            {"video is 20.0 s, the source is 30.0 s", "audio is 20.0 s, the source is 30.0 s"}));
}

// Pictures that repeat the one before are wrong beyond what the frame rate change explains
// (1 in 5 from 24 to 30, none from 24 to 24), or, when the source was sampled over the same
// time, beyond its own different pictures; an encoder's odd repeat is no fault.
TEST(OutputCheck, RepeatedPicturesAreWeighedAgainstTheRateChange)
{
    OutputExpectations e;
    struct Case {
        const char* what;
        double sourceRate, outputRate;
        int frames, repeats, sourceHolds;
        double speed;
        QString wrong;
    };
    const Case cases[] = {
        {"24 to 24, a third repeated", 24, 24, 288, 96, -1, 1,
         "a third of the frames repeat the one before (96 of 288 in the last 12.0 s); the "
         "frame rate change explains none"},
        {"24 to 24, an encoder's odd repeat", 24, 24, 288, 2, -1, 1, ""},
        {"24 to 30", 24, 30, 360, 72, -1, 1, ""},
        {"24 to 30, half repeated", 24, 30, 360, 180, -1, 1,
         "half of the frames repeat the one before (180 of 360 in the last 12.0 s); the frame "
         "rate change explains 1 in 5"},
        {"12 to 24 sped up twice", 12, 24, 288, 96, -1, 2,
         "a third of the frames repeat the one before (96 of 288 in the last 12.0 s); the "
         "frame rate change explains none"},
        {"a source of held pictures", 25, 25, 300, 150, 150, 1, ""},
        {"a source of different pictures", 25, 25, 300, 90, 0, 1,
         "30 % of the frames repeat the one before (90 of 300 in the last 12.0 s); the source "
         "and the frame rate change explain none"},
        {"a variable rate source", 120, 30, 360, 110, 108, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotionFacts motion{true, false, false};
        motion.frames = c.frames;
        motion.repeats = c.repeats;
        motion.seconds = 12;
        motion.sourceHolds = c.sourceHolds;
        e.speed = c.speed;
        const double seconds = 12 * c.speed;
        const QStringList wrong = Wrong(CompareFacts(Video(640, 360, seconds, c.sourceRate),
                                                     Video(640, 360, 12, c.outputRate), e, motion));
        EXPECT_EQ(wrong, c.wrong.isEmpty() ? QStringList{} : QStringList{c.wrong});
    }
    // A disc title's pictures are not sampled and its rate is not read: nothing is told.
    MotionFacts motion{true, false, false};
    motion.frames = 288;
    motion.repeats = 96;
    motion.seconds = 12;
    EXPECT_EQ(Wrong(CompareFacts(MediaFacts{}, Video(720, 480, 12, 24), OutputExpectations{},
                                 motion, 12, 1.5)),
              QStringList{});

    struct Changes {
        QList<double> changes;
        RepeatCount counted;
    };
    // The first picture has no change to count. One or two pictures that change by a fraction
    // of a grey level between moving ones repeat; a still or slowly changing picture, a cut
    // between still scenes and a longer pause hold none.
    const Changes rows[] = {
        {{0, 3.1, 0.02, 2.7, 4.5, 0.03, 2.4}, {6, 2}}, {{0, 4.0, 0, 0, 4.2, 0, 0, 4.1}, {7, 4}},
        {{0, 0.02, 0.03, 0.01, 0.02}, {4, 0}},         {{0, 0.4, 0.3, 0.35, 0.45}, {4, 0}},
        {{0, 0.05, 0.04, 30.0, 0.05, 0.04}, {5, 0}},   {{0, 3.0, 0, 0, 0, 0, 0, 3.0}, {7, 0}},
    };
    for (const Changes& row : rows) {
        const RepeatCount counted = CountRepeats(row.changes);
        EXPECT_EQ(counted.frames, row.counted.frames);
        EXPECT_EQ(counted.repeats, row.counted.repeats);
    }

    // The output's pictures against the source's new ones: pictures at `rate` a second for
    // `seconds`, from `start`, in whole milliseconds (as Matroska keeps them).
    const auto times = [](double start, double rate, double seconds) {
        QList<double> at;
        for (int k = 0; k < std::lround(rate * seconds); ++k)
            at << std::round((start + k / rate) * 1000) / 1000;
        return at;
    };
    struct Holds {
        const char* what;
        QList<double> output, source;
        int holds;
    };
    const Holds holds[] = {
        {"24 to 24, half a frame apart", times(0, 24, 3), times(0.021, 24, 3), 0},
        {"24 to 30", times(0, 30, 3), times(0.021, 24, 3), 17},
        {"12 new pictures a second at 24", times(0, 24, 3), times(0, 12, 3), 36},
        {"24 and then 60 a second to 30", times(0, 30, 2), times(0, 24, 1) + times(1, 60, 1), 6},
    };
    for (const Holds& h : holds)
        EXPECT_EQ(SourceHolds(h.output, h.source), h.holds) << h.what;
}

TEST(OutputCheck, ProbeJsonIsRead)
{
    const MediaFacts f = FactsOf(ParseProbeOutput(R"({
      "streams": [
        {"index": 0, "codec_type": "video", "codec_name": "mjpeg", "width": 300, "height": 300,
         "disposition": {"attached_pic": 1}},
        {"index": 1, "codec_type": "video", "codec_name": "h264", "width": 1280, "height": 720,
         "sample_aspect_ratio": "1:1", "r_frame_rate": "30000/1001", "duration": "12.5",
         "start_time": "0.021000",
         "side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}]},
        {"index": 2, "codec_type": "audio", "codec_name": "aac"}
      ],
      "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "12.6",
                 "start_time": "N/A"}
    })"));
    EXPECT_TRUE(f.readable);
    EXPECT_EQ(f.videoCodec, "h264");
    EXPECT_EQ(f.width, 1280);
    EXPECT_NEAR(f.frameRate, 29.97, 0.01);
    EXPECT_EQ(f.rotation, 90);
    EXPECT_TRUE(f.portrait());
    EXPECT_EQ(f.videoDuration, 12.5);
    EXPECT_EQ(f.videoStart, 0.021);
    EXPECT_EQ(f.start, 0);
    EXPECT_EQ(f.audioDuration, -1);
    EXPECT_EQ(f.duration, 12.6);
    EXPECT_FALSE(FactsOf(ParseProbeOutput("{ truncated")).readable);
    EXPECT_FALSE(FactsOf(ParseProbeOutput("")).readable);
}

// Every device shows BT.709 standard range: an output carries the tags its container or codec
// holds, each of them BT.709's (or what its codec defines itself); HDR and BT.2020 tags are
// wrong wherever they are.
TEST(OutputCheck, ColourTagsAreHeldToWhatTheFormatCarries)
{
    const auto tags = [](const QString& primaries, const QString& transfer, const QString& matrix,
                         const QString& range) {
        ColourTags t;
        t.read = true;
        t.primaries = primaries;
        t.transfer = transfer;
        t.matrix = matrix;
        t.range = range;
        return t;
    };
    const ColourTags sdr = tags("bt709", "bt709", "bt709", "tv");
    const ColourTags none = tags("", "", "", "");
    const ColourTags hlg = tags("bt2020", "arib-std-b67", "bt2020nc", "tv");
    const QString device = ", the device shows BT.709 standard range";
    struct Case {
        const char* container;
        const char* codec;
        ColourTags tags;
        QString fact; // "" when there is none, "ok" when it holds
    };
    const Case cases[] = {
        {"mp4", "h264", sdr, "ok"},
        {"mp4", "h264", none, "colour is not tagged (primaries, transfer, matrix, range missing)"},
        {"mp4", "mpeg4", tags("bt709", "bt709", "bt709", ""),
         "colour is not tagged (range missing)"},
        {"mov", "mpeg4", tags("bt709", "bt709", "bt709", ""), "ok"}, // MOV holds no range
        {"matroska", "mpeg4", none,
         "colour is not tagged (primaries, transfer, matrix, range missing)"},
        {"3gp", "h263", none, ""},
        {"3gp", "h264", none, "colour is not tagged (primaries, transfer, matrix, range missing)"},
        {"mpegts", "hevc", tags("bt709", "", "bt709", "tv"),
         "colour is not tagged (transfer missing)"},
        {"mpeg", "mpeg2video", tags("", "", "", "tv"),
         "colour is not tagged (primaries, transfer, matrix missing)"},
        {"mp4", "h264", hlg,
         "colour is tagged primaries bt2020, transfer arib-std-b67, matrix bt2020nc"},
        {"avi", "mpeg4", none, ""},
        {"flv", "flv1", none, ""},
        {"asf", "wmv2", sdr, "ok"},
        {"avi", "mpeg4", tags("", "smpte2084", "", ""), "colour is tagged transfer smpte2084"},
        {"avi", "mjpeg", tags("", "", "bt470bg", "pc"), "ok"}, // JPEG's own
        {"avi", "mpeg4", tags("", "", "bt470bg", "pc"),
         "colour is tagged matrix bt470bg, range pc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " " + c.codec);
        const QList<CheckFact> facts = CompareColour(c.container, c.codec, c.tags, ToneFacts{});
        if (c.fact.isEmpty()) {
            EXPECT_TRUE(facts.isEmpty());
            continue;
        }
        ASSERT_EQ(facts.size(), 1);
        EXPECT_EQ(facts[0].name, "colour tags");
        EXPECT_EQ(facts[0].ok, c.fact == "ok");
        EXPECT_EQ(facts[0].text, c.fact == "ok" ? facts[0].text : c.fact + device);
    }
    EXPECT_EQ(CompareColour("mp4", "h264", sdr, {})[0].text,
              "colour is tagged primaries bt709, transfer bt709, matrix bt709, range tv");

    // The ISO family splits by brand; ffprobe's answer is read, "unknown" as nothing.
    const char* const mp4 = "mov,mp4,m4a,3gp,3g2,mj2";
    EXPECT_EQ(ColourContainer(mp4, "isom"), "mp4");
    EXPECT_EQ(ColourContainer(mp4, "qt  "), "mov");
    EXPECT_EQ(ColourContainer(mp4, "3gp4"), "3gp");
    EXPECT_EQ(ColourContainer(mp4, "3g2a"), "3gp");
    EXPECT_EQ(ColourContainer(mp4, "M4V "), "m4v");
    EXPECT_EQ(ColourContainer("matroska,webm", ""), "matroska");
    const ColourTags read =
        FactsOf(ParseProbeOutput(R"({"streams": [{"index": 0, "codec_type": "video",
            "codec_name": "hevc", "width": 1920, "height": 1080, "color_range": "tv",
            "color_space": "bt2020nc", "color_transfer": "arib-std-b67",
            "color_primaries": "unknown"}],
            "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2",
                       "tags": {"major_brand": "qt  "}}})"))
            .colour;
    EXPECT_TRUE(read.read);
    EXPECT_TRUE(read.hdr());
    EXPECT_EQ(read.primaries, "");
    EXPECT_EQ(read.matrix, "bt2020nc");
    EXPECT_EQ(read.brand, "qt");
    EXPECT_FALSE(FactsOf(ParseProbeOutput("")).colour.read);
}

// An HDR source's output is tone-mapped when its means lie within the tolerance of the
// reference's; one that lies nearer the untreated picture was not converted.
TEST(OutputCheck, ToneMappingIsJudgedAgainstTheReference)
{
    const PictureMeans reference{127, 112}, untreated{101, 44};
    struct Case {
        PictureMeans output;
        const char* text; // "" when right
    };
    const Case cases[] = {
        {{127, 113}, ""},
        {{127 + kToneLumaTolerance, 112 - kToneSaturationTolerance}, ""},
        {{101, 45},
         "colours were not converted from HDR: mean luma 101, saturation 45, the source's "
         "untreated 101, 44, tone-mapped 127, 112"},
        {{110, 96},
         "colours differ from the source tone-mapped: mean luma 110, saturation 96, the source "
         "tone-mapped 127, 112"},
        {{127, 100},
         "colours differ from the source tone-mapped: mean luma 127, saturation 100, "
         "the source tone-mapped 127, 112"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QList<CheckFact> facts =
            CompareColour("avi", "mpeg4", ColourTags{}, ToneFacts{c.output, reference, untreated});
        ASSERT_EQ(facts.size(), 1);
        EXPECT_EQ(facts[0].name, "colours");
        EXPECT_EQ(facts[0].ok, !*c.text);
        EXPECT_EQ(facts[0].text, *c.text ? QString(c.text) : facts[0].text);
    }
    // Nothing is said of a picture that was not measured.
    EXPECT_TRUE(
        CompareColour("avi", "mpeg4", ColourTags{}, ToneFacts{{}, reference, untreated}).isEmpty());

    // The reference is the conversions' own way to standard range, from the source's tags;
    // untagged properties are HDR's usual ones.
    ColourTags pq;
    pq.transfer = "smpte2084";
    EXPECT_EQ(ToneReferenceFilter(pq),
              "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:p=bt709:npl=100,"
              "format=gbrpf32le,tonemap=tonemap=mobius:param=0.5:desat=0,"
              "zscale=t=bt709:m=bt709:r=tv:d=error_diffusion,format=yuv420p");
    ColourTags hlg;
    hlg.transfer = "arib-std-b67";
    hlg.primaries = "bt2020";
    hlg.matrix = "bt2020nc";
    hlg.range = "pc";
    EXPECT_TRUE(ToneReferenceFilter(hlg).startsWith(
        "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=pc:t=linear:"));
    EXPECT_TRUE(ToneReferenceFilter(ColourTags{}).isEmpty());
}

// --- Real files -----------------------------------------------------------------------------

namespace {

// What a right conversion for a device tags its picture with.
const QStringList kBt709 = {"-color_primaries", "bt709", "-color_trc",   "bt709",
                            "-colorspace",      "bt709", "-color_range", "tv"};

bool Ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The check finds what users meet: a source cut short while it converted, a squeezed picture,
// and a picture frozen on its first frame (as a demuxer that trips over an empty frame makes
// it); a right conversion passes.
TEST(OutputCheck, RealFilesThatAreWrong)
{
    test::TestHome home;
    const QString d = home.root() + "/";
    const QStringList moving = {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                                "-f", "lavfi", "-i", "sine=frequency=440",
                                "-t", "6"};
    const QStringList h264 =
        QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"} + kBt709;
    ASSERT_TRUE(Ffmpeg(moving + h264 + QStringList{d + "source.mp4"}));
    ASSERT_TRUE(Ffmpeg(QStringList{"-i", d + "source.mp4", "-vf", "scale=480:272"} + h264 +
                       QStringList{d + "right.mp4"}));
    ASSERT_TRUE(Ffmpeg(QStringList{"-i", d + "source.mp4", "-t", "2.5", "-vf", "scale=480:272"} +
                       h264 + QStringList{d + "cut.mp4"}));
    ASSERT_TRUE(Ffmpeg(QStringList{"-i", d + "source.mp4", "-vf", "scale=320:240,setsar=1"} + h264 +
                       QStringList{d + "squeezed.mp4"}));
    ASSERT_TRUE(Ffmpeg(QStringList{"-i", d + "source.mp4", "-vf",
                                   "trim=end_frame=1,tpad=stop_mode=clone:stop_duration=10,"
                                   "scale=480:272",
                                   "-shortest"} +
                       h264 + QStringList{d + "frozen.mp4"}));

    OutputExpectations e;
    e.container = "mp4";
    e.videoCodec = "h264";
    e.audioCodec = "aac";
    e.boxWidth = 480;
    e.boxHeight = 272;
    e.maxFrameRate = 30;
    const OutputChecker checker;
    struct Case {
        const char* output;
        QString wrong;
    };
    const Case cases[] = {
        {"right.mp4", ""},
        {"cut.mp4", "video is 2.5 s, the source is 6.0 s; audio is 2.5 s, the source is 6.0 s"},
        {"squeezed.mp4", "display aspect is 1.333, the source's is 1.778"},
        {"frozen.mp4", "picture is frozen, the source's moves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const CheckReport r = checker.check(d + "source.mp4", d + c.output, e);
        EXPECT_EQ(r.failures(), c.wrong);
        EXPECT_EQ(r.ok, c.wrong.isEmpty());
    }

    // An incomplete download: its header promises 6 seconds, its data holds fewer. What a
    // converter makes of it is as short as the data.
    ASSERT_TRUE(Ffmpeg(QStringList{"-i", d + "source.mp4", "-c", "copy", "-movflags", "+faststart",
                                   d + "download.mp4"}));
    QFile download(d + "download.mp4");
    ASSERT_TRUE(download.resize(download.size() * 2 / 5));
    ASSERT_TRUE(Ffmpeg(
        QStringList{"-err_detect", "ignore_err", "-i", d + "download.mp4", "-vf", "scale=480:272"} +
        h264 + QStringList{d + "from download.mp4"}));
    const QString fromDownload =
        checker.check(d + "download.mp4", d + "from download.mp4", e).failures();
    EXPECT_TRUE(fromDownload.startsWith("video is ") &&
                fromDownload.contains(", the source is 6.0 s"))
        << fromDownload.toStdString();

    // An output that is no media at all, and a source that is gone.
    QFile junk(d + "junk.mp4");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    EXPECT_EQ(checker.check(d + "source.mp4", d + "junk.mp4", e).failures(),
              "the output cannot be read");
    EXPECT_TRUE(checker.check(d + "gone.mp4", d + "right.mp4", e, 6.0, 16.0 / 9).ok);
}

// A 24 or 23.976 fps source whose picture starts half a frame late (Matroska with AAC sound
// starts it at 0.021 s), made constant at its own rate without that start, repeats up to a
// third of its pictures while it drops as many. A plain conversion, one to 30 fps (1 in 5
// repeated), a source that shows each picture for two frames itself, and one whose pictures
// come at 24 and then at 60 a second made 30 fps, are right.
TEST(OutputCheck, RealFilesWithRepeatedPictures)
{
    test::TestHome home;
    const QString d = home.root() + "/";
    const QStringList h264 =
        QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"} + kBt709;
    const auto source = [&](const QString& name, const QString& rate, const QString& filter,
                            bool variable = false) {
        QStringList args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=" + rate,
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                            "-t", "6"};
        if (!filter.isEmpty()) args << "-vf" << filter;
        if (variable)
            args << "-fps_mode"
                 << "vfr";
        return Ffmpeg(args + h264 + QStringList{d + name});
    };
    ASSERT_TRUE(source("late 24.mkv", "24", ""));
    ASSERT_TRUE(source("late 23.976.mkv", "24000/1001", ""));
    ASSERT_TRUE(source("held.mkv", "12", "fps=24"));
    // A screen recording whose pictures come at 24 and then at 60 a second.
    ASSERT_TRUE(
        source("variable.mp4", "120", "select='if(lt(t,3),not(mod(n,5)),not(mod(n,2)))'", true));

    struct Case {
        const char* source;
        const char* filter;
        bool right;
    };
    const Case cases[] = {
        {"late 24.mkv", "fps=24", false}, {"late 23.976.mkv", "fps=24000/1001", false},
        {"late 24.mkv", "", true},        {"late 24.mkv", "fps=30", true},
        {"held.mkv", "", true},           {"variable.mp4", "fps=30", true},
    };
    const QRegularExpression repeated(
        R"(^(a third|\d+ %) of the frames repeat the one before \(\d+ of \d+ in the last )"
        R"([0-9.]+ s\); the source and the frame rate change explain none$)");
    const OutputChecker checker;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.filter);
        const QString output = d + QStringLiteral("out %1.mp4").arg(++n);
        QStringList args = {"-i", d + c.source};
        if (*c.filter) args << "-vf" << c.filter;
        ASSERT_TRUE(Ffmpeg(args + h264 + QStringList{output}));
        const CheckReport r = checker.check(d + c.source, output, OutputExpectations{});
        if (c.right)
            EXPECT_TRUE(r.ok) << r.failures().toStdString();
        else
            EXPECT_TRUE(repeated.match(r.failures()).hasMatch()) << r.failures().toStdString();
    }
}

// An output cut short is as long as what of it decodes, in every container, though its header
// or index promises the whole length; whole outputs are measured right, also an MPEG-TS whose
// only key frame is its first.
TEST(OutputCheck, OutputsCutShortAreAsLongAsWhatDecodes)
{
    test::TestHome home;
    const QString d = home.root() + "/";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000", "-t", "6", "-c:v", "libx264",
                        "-preset", "ultrafast", "-c:a", "aac", d + "source.mkv"}));
    struct Format {
        const char* file;
        QStringList codecs;
    };
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    const QStringList indexFirst = {"-movflags", "+faststart"};
    const Format formats[] = {
        {"index first.mp4", h264 + indexFirst},
        {"phone.3gp",
         QStringList{"-c:v", "h263", "-c:a", "aac", "-ar", "16000", "-ac", "1"} + indexFirst},
        {"matroska.mkv", h264},
        {"xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"}},
        {"program stream.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
        {"transport stream.ts", h264},
        {"flash.flv", {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"}},
        {"windows media.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
    };
    const QRegularExpression cut(
        R"(^video is [0-9.]+ s, the source is 6\.0 s; audio is [0-9.]+ s, the source is 6\.0 s$)");
    const OutputChecker checker;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.file);
        const QString whole = d + f.file, half = d + "half " + f.file;
        ASSERT_TRUE(
            Ffmpeg(QStringList{"-i", d + "source.mkv"} + f.codecs + kBt709 + QStringList{whole}));
        const CheckReport right = checker.check(d + "source.mkv", whole, OutputExpectations{});
        EXPECT_TRUE(right.ok) << right.failures().toStdString();
        ASSERT_TRUE(QFile::copy(whole, half));
        QFile file(half);
        ASSERT_TRUE(file.resize(file.size() / 2));
        const QString wrong =
            checker.check(d + "source.mkv", half, OutputExpectations{}).failures();
        EXPECT_TRUE(cut.match(wrong).hasMatch()) << wrong.toStdString();
    }
}

TEST(OutputCheck, PictureFramesOfVeryShortSources)
{
    test::TestHome home;
    const QString d = home.root() + "/";
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"};
    const QStringList tone = {"-f", "lavfi", "-i", "sine=sample_rate=48000"};
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    ASSERT_TRUE(
        Ffmpeg(picture + QStringList{"-frames:v", "1"} + h264 + QStringList{d + "one.mp4"}));
    ASSERT_TRUE(Ffmpeg(picture + QStringList{"-t", "3"} + h264 + QStringList{d + "three.mp4"}));
    ASSERT_TRUE(Ffmpeg(picture + tone +
                       QStringList{"-filter_complex", "[0:v]trim=end_frame=0[v]", "-map", "[v]",
                                   "-map", "1:a", "-t", "0.5"} +
                       h264 + QStringList{d + "no frame.mkv"}));
    ASSERT_TRUE(Ffmpeg(tone + QStringList{"-t", "0.5", "-c:a", "aac", d + "sound.m4a"}));
    QFile junk(d + "junk.mp4");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();

    const CheckTools tools;
    struct Case {
        const char* file;
        double start;
        std::optional<bool> frame;
    };
    const Case cases[] = {
        {"one.mp4", 0, true},          {"three.mp4", 2.5, true},      {"no frame.mkv", 0, false},
        {"sound.m4a", 0, false},       {"junk.mp4", 0, std::nullopt}, // not media: unknown
        {"gone.mp4", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(HasPictureFrame(tools, d + c.file, c.start), c.frame);
    }
}

// Outputs of HDR phone video (HLG) and HDR10 (PQ) for an SDR device: tone-mapped and tagged
// they are right, also cropped; untreated, untagged or tagged HDR they are wrong. An MPEG-4
// AVI carries no tags.
TEST(OutputCheck, RealOutputsOfHdrSources)
{
    test::TestHome home;
    const QString d = home.root() + "/";
    for (const char* clip : {"hlg-1080p60.mov", "pq-2160p.mkv"}) {
        QProcess make;
        make.start("bash", {MAKE_COLOUR_CLIPS, d, "1", clip});
        ASSERT_TRUE(make.waitForFinished(240000) && make.exitCode() == 0)
            << make.readAllStandardError().toStdString();
    }
    // Tone-mapped as a conversion does it, here with Hable's curve for PQ: a tone-map need
    // not be the program's own to pass.
    const QString hlgSdr = "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                           "tonemap=tonemap=mobius:param=0.5:desat=0,zscale=t=bt709:m=bt709:r=tv";
    const QString pqSdr = "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                          "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv";
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    const QStringList xvid = {"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"};
    const QStringList hlgTags = {"-color_primaries", "bt2020",   "-color_trc",   "arib-std-b67",
                                 "-colorspace",      "bt2020nc", "-color_range", "tv"};
    const QString untagged =
        ",setparams=range=unknown:color_primaries=unknown:color_trc=unknown:colorspace=unknown";
    const QString notConverted = "^colours were not converted from HDR: mean luma [0-9]+, "
                                 "saturation [0-9]+, the source's untreated [0-9]+, [0-9]+, "
                                 "tone-mapped [0-9]+, [0-9]+";
    const QString notTagged = "colour is not tagged \\(primaries, transfer, matrix, range "
                              "missing\\), the device shows BT.709 standard range$";
    struct Case {
        const char* source;
        const char* output;
        QString filter;
        QStringList options;
        int cropTopBottom; // each, of the source's rows
        QString wrong;     // a pattern of the failures, "" when right
    };
    const Case cases[] = {
        {"hlg-1080p60.mov", "hlg.mp4", "scale=960:540," + hlgSdr, h264 + kBt709, 0, ""},
        {"hlg-1080p60.mov", "hlg cropped.mp4", "crop=1920:816," + hlgSdr + ",scale=960:408",
         h264 + kBt709, 132, ""},
        {"hlg-1080p60.mov", "hlg.avi", "scale=640:360," + hlgSdr, xvid, 0, ""},
        {"hlg-1080p60.mov", "untreated.mp4", "scale=960:540,format=yuv420p", h264 + kBt709, 0,
         notConverted + "$"},
        {"hlg-1080p60.mov", "untagged.mp4", "scale=960:540," + hlgSdr + untagged, h264, 0,
         "^" + notTagged},
        {"hlg-1080p60.mov", "tagged hlg.mp4", "scale=960:540,format=yuv420p", h264 + hlgTags, 0,
         "^colour is tagged primaries bt2020, transfer arib-std-b67, matrix bt2020nc, the "
         "device shows BT.709 standard range; " +
             notConverted.mid(1) + "$"},
        {"pq-2160p.mkv", "pq.mp4", "scale=960:540," + pqSdr, h264 + kBt709, 0, ""},
        {"pq-2160p.mkv", "pq untreated.mp4", "scale=960:540,format=yuv420p", h264 + kBt709, 0,
         notConverted + "$"},
    };
    const OutputChecker checker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_TRUE(Ffmpeg(QStringList{"-i", d + c.source, "-vf", c.filter, "-r", "30"} +
                           c.options + QStringList{d + c.output}));
        OutputExpectations e;
        e.cropTop = e.cropBottom = c.cropTopBottom;
        const CheckReport r = checker.check(d + c.source, d + c.output, e);
        const QString failures = r.failures();
        if (c.wrong.isEmpty())
            EXPECT_TRUE(r.ok) << failures.toStdString();
        else
            EXPECT_TRUE(QRegularExpression(c.wrong).match(failures).hasMatch())
                << failures.toStdString();
        // The measure was made.
        EXPECT_TRUE(std::any_of(r.facts.begin(), r.facts.end(),
                                [](const CheckFact& f) { return f.name == "colours"; }));
    }
}
