/*
 * Tests the H.264 level helpers. The table of level limits must be complete and ordered.
 * FittingH264Level picks the lowest level that holds a stream's frame size, macroblock rate, bit
 * rate and reference frames, but never drops below the template's level. Level texts are parsed
 * and named. WithFittingH264Level reads the output size and frame rate from an encoder command
 * line, raises each level value when the written level is too low, and logs why.
 */
#include "convert/H264Level.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(H264Level, TheTableIsCompleteAndAscending)
{
    const QList<H264LevelLimits>& levels = H264Levels();
    ASSERT_EQ(levels.size(), 17);
    EXPECT_EQ(levels.first().name, "1");
    // Index 1 holds level 1b, idc 9, between level 1 and level 1.1.
    EXPECT_EQ(levels.at(1).idc, 9); // 1b
    EXPECT_EQ(levels.last().idc, 52);
    // Each neighbouring pair is compared, so no limit may fall from one level to the next.
    for (qsizetype i = 1; i < levels.size(); ++i) {
        const H264LevelLimits& a = levels.at(i - 1);
        const H264LevelLimits& b = levels.at(i);
        SCOPED_TRACE(b.name.toStdString());
        EXPECT_LE(a.maxMbps, b.maxMbps);
        EXPECT_LE(a.maxFs, b.maxFs);
        EXPECT_LE(a.maxDpbMbs, b.maxDpbMbs);
        EXPECT_LE(a.maxBr, b.maxBr);
    }
    // Level 3.1 sits at index 9 in the ordered table.
    const H264LevelLimits& l31 = levels.at(9);
    EXPECT_EQ(l31.name, "3.1");
    EXPECT_EQ(l31.maxMbps, 108000);
    EXPECT_EQ(l31.maxFs, 3600);
    EXPECT_EQ(l31.maxDpbMbs, 18000);
    EXPECT_EQ(l31.maxBr, 14000);
}

TEST(H264Level, TheLowestLevelThatHoldsTheStream)
{
    struct Case {
        qint64 width, height;
        double fps, kbps;
        int templateIdc;
        int expected;
        bool high = false;
        // The defaults describe a non-High stream with one reference frame; only the last rows
        // override them.
        int refs = 1;
    };
    // Sizes are counted in 16-pixel macroblocks rounded up. A template idc of 0 leaves the choice
    // to the stream alone, and there 1.1 is written where 1b would hold.
    const Case cases[] = {
        {1920, 1080, 30, 10000, 13, 40},    // 8160 macroblocks (1088 lines) at 30: level 4
        {1920, 1080, 29.97, 10000, 41, 41}, // a higher template level is kept
        {1280, 720, 30, 2000, 13, 31},      // 3600 macroblocks at 30: exactly level 3.1
        {1280, 720, 30.5, 2000, 13, 32},    // a little faster: 3.2
        {1280, 720, 60, 4000, 31, 32},      // the template level 3.1 is too slow
        {320, 240, 15, 300, 13, 13},        // 1.2 would hold too: the template's 1.3 stays
        {320, 240, 30, 300, 13, 13},        // 9000 macroblocks/s
        {720, 480, 30, 2000, 13, 30},
        {800, 480, 30, 1000, 13, 31}, // 45000 macroblocks/s: above level 3's 40500
        {880, 480, 10, 1000, 13, 31}, // 1650 macroblocks: above level 3's 1620
        {960, 544, 30, 1000, 13, 31}, // an iPhone-4-sized output
        {640, 360, 30, 1000, 13, 30}, // 920 macroblocks at 30: 27600/s, above 2.2
        {352, 288, 30, 1500, 13, 20}, // the bit rate is above 1.3's 768
        {2048, 128, 10, 500, 13, 31}, // 128 macroblocks wide: more than sqrt(8 x 1620)
        {176, 144, 15, 100, 0, 11},   // 1b holds, but 1.1 is written instead
        {176, 144, 15, 60, 0, 10},
        {1920, 1080, 30, 24000, 40, 41},           // above Baseline's 20000 kbit/s
        {1920, 1080, 30, 24000, 40, 40, true},     // High allows 25000
        {1920, 1080, 30, 10000, 13, 50, false, 5}, // five reference frames of 1080p
        {1920, 1080, 60, 10000, 13, 42},
        {7680, 4320, 60, 50000, 13, 52}, // nothing holds: the highest level
        {1280, 720, 0, 0, 13, 31},       // rate and bit rate unknown: the size alone
    };
    for (const Case& c : cases) {
        H264Stream s;
        s.width = c.width;
        s.height = c.height;
        s.frameRate = c.fps;
        s.kbps = c.kbps;
        s.highProfile = c.high;
        s.referenceFrames = c.refs;
        EXPECT_EQ(FittingH264Level(s, c.templateIdc), c.expected)
            << c.width << "x" << c.height << "@" << c.fps << ", " << c.kbps << " kbit/s";
    }
}

// "13" and "1.3" both parse to 13; "1b", "1B" and "9" all give 9; idcs outside the table, such as
// 14 or 6, and unreadable text give 0.
TEST(H264Level, LevelTexts)
{
    const struct {
        const char* text;
        int idc;
    } cases[] = {{"13", 13}, {"1.3", 13}, {"3.1", 31}, {"1b", 9}, {"1B", 9}, {"9", 9},
                 {"52", 52}, {"14", 0},   {"6", 0},    {"", 0},   {"x", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseH264Level(c.text), c.idc) << c.text;
    // Naming maps back: 40 is "4" without ".0", and an idc outside the table gives an empty
    // string.
    EXPECT_EQ(H264LevelName(31), "3.1");
    EXPECT_EQ(H264LevelName(9), "1b");
    EXPECT_EQ(H264LevelName(40), "4");
    EXPECT_EQ(H264LevelName(14), "");
}

TEST(H264Level, CommandLines)
{
    const QString x264 = "-ovc x264 -x264encopts profile=baseline:bitrate=700:vbv_maxrate=700:"
                         "vbv_bufsize=2000:nocabac:level_idc=13:global_header:frameref=1:me=dia";
    // The quoted input name contains "level_idc=13 -s 9x9", and no row expects it to change, so
    // the rewrite must leave quoted text alone.
    const QString engine = "\"/e/mencoder3.exe\" \"/in/level_idc=13 -s 9x9.mp4\"";
    const QString out = " -o \"/out/a.mp4\"";
    // In this style the level is "-level", and the size and rate come from the -s and -r options
    // that follow.
    const QString ffmpeg = "\"/e/ffmpeg.exe\" -i \"/in/a.mp4\"  -y -f psp -vcodec h264 -level 13 "
                           "-b 768 -bt 768k -maxrate 768k -g 250";
    struct Case {
        const char* what;
        QString line;
        H264Source source;
        QString expected; // empty: unchanged
        QString log;
    };
    // The source gives width, height and rate as text; "29.970" is logged as "29.97".
    const H264Source hd{"1280", "720", "29.970"};
    const std::vector<Case> cases{
        {"scaled to 720p at 30",
         engine + " -ofps 30 -vf harddup,scale=1280:720, " + x264 + out,
         {"1920", "1080", "25"},
         engine + " -ofps 30 -vf harddup,scale=1280:720, " +
             QString(x264).replace("level_idc=13", "level_idc=31") + out,
         "H.264 level 3.1 for 1280x720 at 30 frames/s, 700 kbit/s (the format's level 1.3 is "
         "too low)"},
        {"no scale: the source size at the source's rate", engine + " " + x264 + out, hd,
         engine + " " + QString(x264).replace("level_idc=13", "level_idc=31") + out,
         "H.264 level 3.1 for 1280x720 at 29.97 frames/s, 700 kbit/s (the format's level 1.3 "
         "is too low)"},
        {"a fraction as output rate",
         engine + " -ofps 60000/1001 " + x264 + out,
         hd,
         engine + " -ofps 60000/1001 " + QString(x264).replace("level_idc=13", "level_idc=32") +
             out,
         {}},
        {"the cropped size",
         engine + " -vf crop=640:360:320:180,harddup, " + x264 + out,
         hd,
         engine + " -vf crop=640:360:320:180,harddup, " +
             QString(x264).replace("level_idc=13", "level_idc=30") + out,
         {}},
        {"crop, then scale",
         engine + " -vf crop=1264:704:8:8,scale=320:184, " + x264 + out,
         hd,
         {},
         {}},
        {"borders up to the screen size",
         engine + " -vf scale=1280:320,expand=1280:720, " + x264 + out,
         {"1920", "480", "25"},
         engine + " -vf scale=1280:320,expand=1280:720, " +
             QString(x264).replace("level_idc=13", "level_idc=31") + out,
         {}},
        {"every level value of the options",
         engine + " -vf scale=1280:720 -x264encopts level_idc=13:bitrate=500:level_idc=1.3" + out,
         hd,
         engine + " -vf scale=1280:720 -x264encopts level_idc=31:bitrate=500:level_idc=31" + out,
         {}},
        {"a level that holds stays", engine + " -vf scale=320:240, " + x264 + out, hd, {}, {}},
        {"no level in the template",
         engine + " -vf scale=1280:720, -x264encopts bitrate=2000" + out,
         hd,
         {},
         {}},
        {"not H.264",
         engine + " -vf scale=1280:720, -lavcopts vcodec=mpeg4:level_idc=13" + out,
         hd,
         {},
         {}},
        {"no size known", engine + " " + x264 + out, {"", "", "25"}, {}, {}},
        {"FFmpeg's level option", ffmpeg + "   -s 480x272 -r 30 \"/out/a.mp4\"", hd,
         QString(ffmpeg).replace("-level 13", "-level 21") + "   -s 480x272 -r 30 \"/out/a.mp4\"",
         "H.264 level 2.1 for 480x272 at 30 frames/s, 768 kbit/s (the format's level 1.3 is too "
         "low)"},
        {"FFmpeg's level that holds", ffmpeg + "   -s 320x240 -r 25 \"/out/a.mp4\"", hd, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoggedText result = WithFittingH264Level(c.line, c.source);
        // An empty expectation means the line comes back unchanged, and then the log must be empty
        // too; a log text is checked only where a row gives one.
        EXPECT_EQ(result.text, c.expected.isEmpty() ? c.line : c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(result.log.isEmpty());
        } else if (!c.log.isEmpty()) {
            EXPECT_EQ(result.log, QStringList{c.log});
        }
    }
}
