#include "convert/PictureGeometry.h"

#include "catalogue/DeviceRow.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// The H.264 template of an iPod-class device with "Enable Full upscaling" off.
const char* const kIpodTemplate =
    "noscale-ovc x264 -x264encopts "
    "profile=baseline:turbo=2:threads=auto:bitrate=768:vbv_maxrate=768:vbv_bufsize=2000:"
    "nocabac:level_idc=13:global_header:subq=4:subme=4:bframes=0:frameref=1:me=dia -oac faac "
    "-faacopts br=128:mpeg=4:object=2:raw -of lavf -lavfopts format=mp4 -af "
    "channels=2,volnorm=1:0.4";

class PictureGeometryTest : public testing::Test {
protected:
    PictureGeometryTest()
    {
        queue[Q::EngineInput] = "\"/in/clip.mp4\" ";
        queue[Q::FrameRate] = "29.97";
        device[DeviceRow::Model] = "iPod Classic";
        device[DeviceRow::Resolution] = " 320 x  240";
        job.input = queue[Q::EngineInput];
        job.templateText = "-ovc x264";
    }

    // A source without crop whose display size is also its coded size.
    void Source(const char* w, const char* h)
    {
        job.displayWidth = job.effectiveWidth = w;
        job.displayHeight = job.effectiveHeight = h;
    }

    PictureGeometry Compute() const { return ComputePictureGeometry(queue, device, options, job); }

    QStringList queue = QStringList(Q::ColumnCount);
    DeviceRow device;
    Options options;
    PictureJob job;
};

TEST_F(PictureGeometryTest, ComposedWalkThroughs)
{
    // 1280x720 to a 320 x 240 H.264 device.
    queue[Q::Aspect] = queue[Q::IdentifiedAspect] = "1.7778";
    Source("1280", "720");
    job.templateText = kIpodTemplate;
    PictureGeometry g = Compute();
    EXPECT_EQ(g.outW, 320);
    EXPECT_EQ(g.outH, 184);
    EXPECT_FALSE(g.keepSize);
    EXPECT_EQ(g.filterChain, "scale=320:184,");
    EXPECT_EQ(FinishFilterChain(g.filterChain, queue, job.input, options, false),
              "harddup,scale=320:184,");
    EXPECT_EQ(g.templateText, QString(kIpodTemplate).mid(7));
    EXPECT_EQ(g.resolution, "320 x 184");
    EXPECT_EQ(g.ffmpegSize, " -s 320x184");
    EXPECT_EQ(g.log, QStringList({"Minimal Upscale enabled", "Scale:320x184"}));

    // The same file to a 640 x 480 Xvid device.
    device[DeviceRow::Resolution] = " 640 x  480";
    job.templateText = "noscale-ovc lavc -oac mp3lame";
    g = Compute();
    EXPECT_EQ(g.filterChain, "scale=640:360,");
    EXPECT_EQ(FinishFilterChain(g.filterChain, queue, job.input, options, false),
              "harddup,scale=640:360,");
    EXPECT_EQ(g.templateText, "-ovc lavc -oac mp3lame");
}

TEST_F(PictureGeometryTest, SourceAndTargetSizes)
{
    const struct {
        const char* what;
        const char* screen;
        const char* display[2];
        const char* effective[2];
        const char* cropped[2];
        bool minimal;
        qint64 src[2];
        qint64 out[2];
    } cases[] = {
        // Height 180 becomes the multiple of 8 above it either way.
        {"16:9 on 4:3",
         "320 x 240",
         {"1280", "720"},
         {"1280", "720"},
         {"", ""},
         true,
         {320, 240},
         {320, 184}},
        {"16:9 on 4:3, minimal off",
         "320x240",
         {"1280", "720"},
         {"1280", "720"},
         {"", ""},
         false,
         {1280, 720},
         {320, 184}},
        {"anamorphic DVD on its own screen",
         "854x480",
         {"854", "480"},
         {"720", "480"},
         {"", ""},
         true,
         {854, 480},
         {854, 480}},
        {"anamorphic DVD, minimal off",
         "854x480",
         {"854", "480"},
         {"720", "480"},
         {"", ""},
         false,
         {854, 480},
         {854, 480}},
        // 704/720 > 0.92: 720 wide, height Ceil8(400 / 0.978) = 416.
        {"close to the screen",
         "720x480",
         {"704", "400"},
         {"704", "400"},
         {"", ""},
         true,
         {720, 416},
         {720, 416}},
        // The source height rule gives width Ceil8(848.67) = 856, one block too wide.
        {"848 screen",
         "848x480",
         {"1273", "720"},
         {"1273", "720"},
         {"", ""},
         true,
         {848, 480},
         {848, 480}},
        {"580 screen",
         "720x580",
         {"720", "578"},
         {"720", "578"},
         {"", ""},
         false,
         {720, 578},
         {720, 580}},
        // A crop of 704x464 coded pixels is 832x464 display pixels.
        {"crop mapped to display pixels",
         "640x480",
         {"854", "480"},
         {"720", "480"},
         {"704", "464"},
         false,
         {832, 464},
         {640, 360}},
        // 84 / 8 = 10.5 goes to 10, 92 / 8 = 11.5 to 12.
        {"crop rounding halves to even",
         "9999x9999",
         {"100", "100"},
         {"100", "100"},
         {"84", "92"},
         false,
         {80, 96},
         {8336, 9999}},
        {"blank crop cells",
         "640x480",
         {"640", "480"},
         {"640", "480"},
         {" ", "  "},
         false,
         {640, 480},
         {640, 480}},
        {"unknown effective size: no mapping",
         "640x480",
         {"854", "480"},
         {"", ""},
         {"704", "464"},
         false,
         {704, 464},
         {640, 424}},
        {"very wide",
         "320x240",
         {"1920", "200"},
         {"1920", "200"},
         {"", ""},
         true,
         {320, 40},
         {320, 40}},
        {"very tall",
         "320x240",
         {"200", "1920"},
         {"200", "1920"},
         {"", ""},
         true,
         {32, 240},
         {32, 240}},
        {"small source is fitted up",
         "640x480",
         {"320", "240"},
         {"320", "240"},
         {"", ""},
         true,
         {320, 240},
         {640, 480}},
        {"nothing known", "", {"", ""}, {"", ""}, {"", ""}, true, {0, 0}, {0, 0}},
        {"width of nine digits counts as 0",
         "320x240",
         {"123456789", "480"},
         {"", ""},
         {"", ""},
         false,
         {1, 480},
         {0, 240}},
        {"screen without x",
         "320X240",
         {"1280", "720"},
         {"1280", "720"},
         {"", ""},
         false,
         {1280, 720},
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device[DeviceRow::Resolution] = c.screen;
        job.displayWidth = c.display[0];
        job.displayHeight = c.display[1];
        job.effectiveWidth = c.effective[0];
        job.effectiveHeight = c.effective[1];
        job.croppedWidth = c.cropped[0];
        job.croppedHeight = c.cropped[1];
        options.setChecked("smallscale", c.minimal);
        const PictureGeometry g = Compute();
        EXPECT_EQ(g.srcW, c.src[0]);
        EXPECT_EQ(g.srcH, c.src[1]);
        EXPECT_EQ(g.outW, c.out[0]);
        EXPECT_EQ(g.outH, c.out[1]);
        EXPECT_EQ(g.log.first(),
                  c.minimal ? "Minimal Upscale enabled" : "Minimal Upscale not enabled");
    }
}

TEST_F(PictureGeometryTest, ChangedAspectWidensTheSource)
{
    const struct {
        const char* display;
        const char* aspect;
        const char* identified;
        qint64 srcW;
    } cases[] = {
        {"640", "1.7778", "1.3333", 853}, // 640 / 1.3333 x 1.7778
        {"640", "1.7778", "1.777800", 640},
        {"640", "1,7778", "1.7778", 640},
        {"640", " 1.7778      ", "1.3333", 853}, // blanks do not count against the length
        {"640", "", "1.0", 640},
        {"640", "", "", 640},
        {"640", "", "2", 320},
        {"101", "1", "2", 50}, // 50.5 goes to the even neighbour
        {"103", "1", "2", 52}, // 51.5 likewise
        // An aspect that cannot be read changes nothing.
        {"640", "1.7778", "0.0000", 640},
        {"640", "abc", "1.3333", 640},
        {"640", "123456789.123", "1.3333", 640},
    };
    device[DeviceRow::Resolution] = "9999x9999";
    options.setChecked("smallscale", false);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.aspect) + " / " + c.identified);
        Source(c.display, "480");
        queue[Q::Aspect] = c.aspect;
        queue[Q::IdentifiedAspect] = c.identified;
        EXPECT_EQ(Compute().srcW, c.srcW);
    }

    // Wider source, flatter picture on the same screen.
    device[DeviceRow::Resolution] = "320x240";
    Source("640", "480");
    queue[Q::Aspect] = "1.7778";
    queue[Q::IdentifiedAspect] = "1.3333";
    const PictureGeometry g = Compute();
    EXPECT_EQ(g.outW, 320);
    EXPECT_EQ(g.outH, 184);
}

TEST_F(PictureGeometryTest, KeepSizeOnlyWithoutUpscalingAndNeverForLargerSources)
{
    const struct {
        const char* screen;
        const char* display[2];
        const char* effective[2];
        const char* templateText;
        bool keep;
        const char* chain;
        const char* resolution;
        const char* ffmpegSize;
    } cases[] = {
        {"640x480",
         {"320", "240"},
         {"320", "240"},
         "noscale-ovc x264",
         true,
         "scale=320:240,",
         "320 x 240",
         " -s 640x480"},
        {"640x480",
         {"320", "240"},
         {"320", "240"},
         "-ovc x264",
         false,
         "scale=640:480,",
         "640 x 480",
         " -s 640x480"},
        {"854x480",
         {"854", "480"},
         {"720", "480"},
         "noscale-ovc x264",
         true,
         "scale=854:480,",
         "854 x 480",
         " -s 854x480"},
        {"320x240",
         {"1280", "720"},
         {"1280", "720"},
         "noscale-ovc x264",
         false,
         "scale=320:184,",
         "320 x 184",
         " -s 320x184"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.templateText);
        device[DeviceRow::Resolution] = c.screen;
        job.displayWidth = c.display[0];
        job.displayHeight = c.display[1];
        job.effectiveWidth = c.effective[0];
        job.effectiveHeight = c.effective[1];
        job.templateText = c.templateText;
        const PictureGeometry g = Compute();
        EXPECT_EQ(g.keepSize, c.keep);
        EXPECT_EQ(g.filterChain, c.chain);
        EXPECT_EQ(g.resolution, c.resolution);
        EXPECT_EQ(g.ffmpegSize, c.ffmpegSize);
        EXPECT_EQ(g.templateText, "-ovc x264");
    }
}

TEST_F(PictureGeometryTest, BorderAndStretchModes)
{
    const char* const mpeg2 = "noscale-ovc lavc -lavcopts vcodec=mpeg2video";
    const struct {
        const char* what;
        const char* option; // checked besides the defaults, or empty
        bool minimal;
        const char* model;
        const char* input;
        const char* templateText;
        const char* screen;
        const char* display[2];
        const char* chain;
        const char* scaleLog; // empty: no "Scale:" line
    } cases[] = {
        {"black bars, scaled",
         "radiobutton12",
         true,
         "iPod",
         "\"/v/a.mp4\" ",
         "-ovc x264",
         "320x240",
         {"1280", "720"},
         "scale=320:184,expand=320:240,",
         "Scale:320x184 adding borders to match 320:240"},
        {"black bars, kept",
         "radiobutton12",
         true,
         "iPod",
         "\"/v/a.mp4\" ",
         "noscale-ovc x264",
         "320x240",
         {"320", "240"},
         "scale=320:240,expand=320:240,",
         "Scale:320x240 adding borders to match 320:240"},
        {"stretch",
         "radiobutton4x",
         false,
         "iPod",
         "\"/v/a.mp4\" ",
         "-ovc x264",
         "320x240",
         {"1280", "720"},
         "scale=320:240,",
         "Scale:1280x720"},
        {"MPEG-2 device, kept",
         "",
         true,
         "to MPEG",
         "\"/v/a.mp4\" ",
         mpeg2,
         "720x480",
         {"720", "480"},
         "scale=720:480,expand=720:480,",
         "Scale:720x480 adding borders to match 720:480"},
        {"MPEG-2 device, scaled",
         "",
         true,
         "to MPEG",
         "\"/v/a.mp4\" ",
         mpeg2,
         "720x480",
         {"1280", "720"},
         "scale=720:408,expand=720:480,",
         "Scale:720x480"},
        {"MPEG-2 device with another format",
         "",
         true,
         "to MPEG",
         "\"/v/a.mp4\" ",
         "-ovc x264",
         "720x480",
         {"1280", "720"},
         "scale=720:408,",
         "Scale:720x408"},
        {"MP3 input fills the screen",
         "radiobutton12",
         true,
         "iPod",
         "\"/music/song.MP3\" ",
         "-ovc x264",
         "320x240",
         {"720", "480"},
         "scale=320:240,",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.resetToDefaults();
        if (*c.option) options.setChecked(c.option, true);
        options.setChecked("smallscale", c.minimal);
        device[DeviceRow::Model] = c.model;
        device[DeviceRow::Resolution] = c.screen;
        job.input = c.input;
        job.templateText = c.templateText;
        Source(c.display[0], c.display[1]);
        const PictureGeometry g = Compute();
        EXPECT_EQ(g.filterChain, c.chain);
        QStringList expectedLog = {c.minimal ? "Minimal Upscale enabled"
                                             : "Minimal Upscale not enabled"};
        if (*c.scaleLog) expectedLog << c.scaleLog;
        EXPECT_EQ(g.log, expectedLog);
    }
}

TEST_F(PictureGeometryTest, InnotabAlwaysGetsItsOwnSizeOnce)
{
    device[DeviceRow::Model] = "Innotab 2";
    device[DeviceRow::Resolution] = "320x240"; // whatever the row says
    for (const char* option : {"", "radiobutton12", "radiobutton4x"})
        for (const char* templateText : {"noscale-ovc lavc", "-ovc lavc"})
            for (const char* width : {"1280", "320"}) {
                SCOPED_TRACE(std::string(option) + " " + templateText + " " + width);
                options.resetToDefaults();
                if (*option) options.setChecked(option, true);
                job.templateText = templateText;
                Source(width, "240");
                const PictureGeometry g = Compute();
                EXPECT_EQ(g.outW, 480);
                EXPECT_EQ(g.outH, 272);
                EXPECT_EQ(g.filterChain, "scale=480:272,");
                EXPECT_EQ(g.ffmpegSize, " -s 480x272");
            }

    device[DeviceRow::Brightness] = "5";
    job.templateText = "noscale-ovc lavc";
    EXPECT_EQ(Compute().filterChain, "scale=480:272,eq=5:0,");
    job.input = "\"/music/song.mp3\" ";
    EXPECT_EQ(Compute().filterChain, "scale=480:272,eq=5:0,");
}

TEST_F(PictureGeometryTest, AdjustmentsRotationAndDenoiseFollowTheScaling)
{
    const struct {
        const char* brightness;
        const char* contrast;
        QStringList options;
        const char* chain;
    } cases[] = {
        {"10", "0", {}, "scale=320:184,eq=10:0,"},
        {"0", "0", {}, "scale=320:184,"},
        {"", "", {}, "scale=320:184,"},
        {"", "-5", {}, "scale=320:184,eq=0:-5,"},
        {"0", "0", {"rotate1"}, "scale=320:184,rotate=1,"},
        {"0", "0", {"rotate2"}, "scale=320:184,flip,mirror,"},
        {"0", "0", {"rotate3"}, "scale=320:184,rotate=2,"},
        {"3", "4", {"rotate1", "vf_enhance"}, "scale=320:184,eq=3:4,rotate=1,hqdn3d=2:1.5:3,"},
    };
    Source("1280", "720");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        options.resetToDefaults();
        for (const QString& name : c.options)
            options.setChecked(name, true);
        device[DeviceRow::Brightness] = c.brightness;
        device[DeviceRow::Contrast] = c.contrast;
        const PictureGeometry g = Compute();
        EXPECT_EQ(g.filterChain, c.chain);
        if (c.options.contains("vf_enhance"))
            EXPECT_EQ(g.log.mid(g.log.size() - 3), QStringList({"", " \"Enhance\" enabled", ""}));
        else
            EXPECT_FALSE(g.log.contains(" \"Enhance\" enabled"));
    }
}

TEST_F(PictureGeometryTest, FilterAdditionsAfterTheFrameRate)
{
    const QString dvd = "-dvd-device /dev/sr0 dvdnav://1 ";
    const QString file = "\"/v/clip.mp4\" ";
    const QString phone = "\"/v/clip.3gp\" ";
    const struct {
        QString input;
        const char* frameRate;
        QStringList checked;
        double swsdvd, swsother;
        bool sampleRateFix;
        const char* result;
    } cases[] = {
        {file, "29.97", {}, 10, 10, false, "harddup,scale=320:184,"},
        {file, "29.97", {"nodrop"}, 10, 10, false, "scale=320:184,"},
        {phone, "59.94", {}, 10, 10, false, "harddup,scale=320:184, -fps 30 "},
        {phone, "30", {}, 10, 10, false, "harddup,scale=320:184,"},
        {file, "59.94", {}, 10, 10, false, "harddup,scale=320:184,"},
        {file, "25", {}, 10, 10, true, "harddup,scale=320:184, -srate 48000 "},
        {dvd, "29.97", {"enableSWSDVDx"}, 10, 10, false, "harddup,scale=320:184, -sws 0"},
        {dvd, "29.97", {"enableSWSDVDx"}, 1, 10, false, "harddup,scale=320:184, -sws 9"},
        {dvd, "29.97", {"enableSWSother"}, 10, 4, false, "harddup,scale=320:184,"},
        {file, "29.97", {"enableSWSother"}, 10, 4, false, "harddup,scale=320:184, -sws 6"},
        {file, "29.97", {"enableSWSother"}, 10, 2.5, false, "harddup,scale=320:184, -sws 8"},
        {file, "29.97", {"enableSWSDVDx"}, 1, 10, false, "harddup,scale=320:184,"},
        {phone,
         "60",
         {"enableSWSother"},
         10,
         10,
         true,
         "harddup,scale=320:184, -fps 30  -srate 48000  -sws 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        options.resetToDefaults();
        for (const QString& name : c.checked)
            options.setChecked(name, true);
        options.setNumber("swsdvd", c.swsdvd);
        options.setNumber("swsother", c.swsother);
        queue[Q::EngineInput] = c.input;
        queue[Q::FrameRate] = c.frameRate;
        EXPECT_EQ(FinishFilterChain("scale=320:184,", queue, c.input, options, c.sampleRateFix),
                  c.result);
    }
}

TEST(PictureJob, ReadsItsCellsFromTheJobRow)
{
    QStringList row(79);
    row[2] = "noscale-ovc x264";
    row[6] = "\"/v/a.mp4\" ";
    row[27] = "720";
    row[28] = "480";
    row[47] = "704";
    row[48] = "464";
    row[53] = "854";
    row[54] = "480";
    const PictureJob job = PictureJob::FromJobRow(row);
    EXPECT_EQ(job.templateText, "noscale-ovc x264");
    EXPECT_EQ(job.input, "\"/v/a.mp4\" ");
    EXPECT_EQ(QStringList({job.effectiveWidth, job.effectiveHeight, job.croppedWidth,
                           job.croppedHeight, job.displayWidth, job.displayHeight}),
              QStringList({"720", "480", "704", "464", "854", "480"}));

    const PictureJob shortRow = PictureJob::FromJobRow(QStringList({"00001", "mencoder"}));
    EXPECT_TRUE(shortRow.templateText.isEmpty());
    EXPECT_TRUE(shortRow.displayHeight.isEmpty());
}

} // namespace
