#include "convert/CropRules.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// A busy picture (no row or column is uniform) of w x h with black bands of the given
// thickness on each side. `noise` adds up to that much to every channel of the bands, as a
// lossy sample leaves them.
QImage Banded(int w, int h, const CropBox& band, int noise = 0)
{
    QImage p(w, h, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inBand =
                x < band.left || x >= w - band.right || y < band.top || y >= h - band.bottom;
            if (inBand) {
                const int n = noise > 0 ? int(random.bounded(noise + 1)) : 0;
                p.setPixel(x, y, qRgb(n, n, n));
            } else {
                p.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 13) % 256, ((x + y) * 5) % 256));
            }
        }
    return p;
}

std::ostream& operator<<(std::ostream& out, const CropBox& c)
{
    return out << c.left << ", " << c.right << ", " << c.top << ", " << c.bottom;
}

} // namespace

namespace kestrova {
void PrintTo(const CropBox& c, std::ostream* out)
{
    *out << c;
}
} // namespace kestrova

TEST(CropRules, QuantisingMakesNearColoursEqualWithoutDithering)
{
    QImage p(4, 1, QImage::Format_RGB32);
    p.setPixel(0, 0, qRgb(0, 0, 0));
    p.setPixel(1, 0, qRgb(25, 20, 12)); // nearest cube colour: black
    p.setPixel(2, 0, qRgb(26, 0, 0));   // nearest: the first red level
    p.setPixel(3, 0, qRgb(255, 255, 255));
    const QImage q = PaletteQuantised(p);
    ASSERT_EQ(q.format(), QImage::Format_Indexed8);
    EXPECT_EQ(q.pixelIndex(0, 0), q.pixelIndex(1, 0));
    EXPECT_NE(q.pixelIndex(0, 0), q.pixelIndex(2, 0));
    EXPECT_EQ(q.pixel(2, 0), qRgb(51, 0, 0));
    EXPECT_EQ(q.pixel(3, 0), qRgb(255, 255, 255));

    // A flat mid grey that a dithering conversion would break into a pattern stays one colour.
    QImage grey(64, 64, QImage::Format_RGB32);
    grey.fill(qRgb(140, 140, 140));
    const QImage g = PaletteQuantised(grey);
    for (int x = 0; x <= 64; ++x)
        ASSERT_TRUE(IsBorderColumn(g, x)) << x;

    EXPECT_TRUE(PaletteQuantised(QImage()).isNull());
}

TEST(CropRules, UniformLineTestCountsMoreThanNinetyNinePercent)
{
    // Column 0 of a 200-row picture: nearest(198) = 198 of the 201 positions must be beaten,
    // so one pixel may differ, two may not. Rows of a 100-column picture: all must match; of a
    // 400-column one, three may differ.
    struct Case {
        int w, h, differing;
        bool column, border;
    };
    const Case cases[] = {
        {10, 200, 0, true, true},   {10, 200, 1, true, true},   {10, 200, 2, true, false},
        {100, 10, 0, false, true},  {100, 10, 1, false, false}, {400, 10, 3, false, true},
        {400, 10, 4, false, false},
    };
    for (const Case& c : cases) {
        QImage p(c.w, c.h, QImage::Format_RGB32);
        p.fill(Qt::black);
        for (int i = 0; i < c.differing; ++i) {
            // Never pixel 1, the reference.
            if (c.column)
                p.setPixel(0, c.h - 1 - i, qRgb(255, 255, 255));
            else
                p.setPixel(c.w - 1 - i, 0, qRgb(255, 255, 255));
        }
        const QImage q = PaletteQuantised(p);
        EXPECT_EQ(c.column ? IsBorderColumn(q, 0) : IsBorderRow(q, 0), c.border)
            << c.w << "x" << c.h << " differing " << c.differing;
    }

    // The line beyond the picture always counts; a line further out, or a picture too small
    // to have a reference pixel, never does.
    const QImage busy = PaletteQuantised(Banded(20, 10, {}));
    EXPECT_TRUE(IsBorderColumn(busy, 20));
    EXPECT_TRUE(IsBorderRow(busy, 10));
    EXPECT_FALSE(IsBorderColumn(busy, 21));
    EXPECT_FALSE(IsBorderRow(busy, -1));
    EXPECT_FALSE(IsBorderColumn(busy, 5));
    const QImage thin = PaletteQuantised(Banded(20, 1, {}));
    EXPECT_FALSE(IsBorderColumn(thin, 0));
    EXPECT_FALSE(CanAnalyse(thin));
}

TEST(CropRules, PreviewDetectionOnHalfSizePictures)
{
    struct Case {
        const char* what;
        QImage picture;
        CropBox expected;
    };
    const Case cases[] = {
        // 720 x 576 with 72-row bands, taken at half size: rows 0..35 uniform gives top 37 ->
        // 38 -> 76; bottom edge 250 gives 38 -> 40 -> 80; no side bars gives 4 and 8.
        {"letterboxed", Banded(360, 288, {0, 0, 36, 36}), {4, 8, 76, 80}},
        {"letterboxed, noisy bands", Banded(360, 288, {0, 0, 36, 36}, 24), {4, 8, 76, 80}},
        {"no bars", Banded(360, 288, {}), {4, 8, 4, 8}},
        {"pillarboxed", Banded(360, 288, {45, 45, 0, 0}), {96, 96, 4, 8}},
        // A dark scene: more than 40 % of the width uniform is not believed.
        {"all black", Banded(360, 288, {360, 0, 0, 0}), {8, 8, 8, 8}},
        {"blank picture", QImage(), {0, 0, 0, 0}},
        {"one pixel", Banded(1, 1, {}), {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectPreviewBorders(PaletteQuantised(c.picture)), c.expected) << c.what;
}

TEST(CropRules, SampleScanKeepsTheLastBorderLineAndTheVoteAddsTwo)
{
    struct Case {
        const char* what;
        QImage picture;
        CropBox expected;
    };
    const Case cases[] = {
        {"letterboxed 720x576", Banded(720, 576, {0, 0, 72, 72}, 20), {0, 0, 71, 72}},
        {"pillarboxed 1280x720", Banded(1280, 720, {160, 160, 0, 0}), {159, 160, 0, 0}},
        {"no bars", Banded(640, 480, {}), {0, 0, 0, 0}},
        // Implausible: beyond 20 % of the width, 30 % of the height.
        {"black frame", Banded(640, 480, {640, 0, 0, 0}), {0, 0, 0, 0}},
        {"too much top", Banded(640, 480, {0, 0, 150, 0}), {0, 0, 0, 0}},
        {"blank picture", QImage(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanSampleBorders(PaletteQuantised(c.picture)), c.expected) << c.what;

    // Three samples find a top of 60, two find none: 60 wins, plus 2. A tie goes to the
    // earlier sample's value.
    const QList<CropBox> samples{
        {0, 4, 60, 10}, {0, 4, 0, 10}, {0, 6, 60, 12}, {0, 6, 0, 12}, {0, 8, 60, 14}};
    EXPECT_EQ(VoteBorders(samples), (CropBox{2, 6, 62, 12}));
    EXPECT_EQ(VoteBorders({}), (CropBox{2, 2, 2, 2}));
}

TEST(CropRules, DeviceFitWidensTheCropToTheDeviceAspect)
{
    struct Case {
        const char* what;
        CropBox crop;
        FitSizes sizes;
        FitMode mode;
        CropBox expected;
    };
    const FitSizes fourThreeOnWide{640, 480, 640, 480, 320, 180};
    const FitSizes scopeOnFourThree{1920, 800, 1920, 800, 320, 240};
    const Case cases[] = {
        // 4:3 on a 16:9 screen: 120 rows too many, 60 off top and bottom.
        {"too tall", {}, fourThreeOnWide, FitMode::Preview, {0, 0, 60, 60}},
        {"too tall, completely", {}, fourThreeOnWide, FitMode::Completely, {0, 0, 60, 60}},
        {"too tall, partial", {}, fourThreeOnWide, FitMode::Partial, {0, 0, 32, 32}},
        // 2.4:1 on a 4:3 screen: 854 columns too many.
        {"too wide", {}, scopeOnFourThree, FitMode::Preview, {427, 427, 0, 0}},
        {"too wide, completely", {}, scopeOnFourThree, FitMode::Completely, {428, 428, 0, 0}},
        {"too wide, partial", {}, scopeOnFourThree, FitMode::Partial, {212, 212, 0, 0}},
        // Anamorphic 720x576 shown 1024x576 on 4:3: the amount is in coded pixels.
        {"anamorphic", {}, {720, 576, 1024, 576, 320, 240}, FitMode::Preview, {90, 90, 0, 0}},
        {"already fitting",
         {4, 8, 4, 8},
         {648, 492, 648, 492, 320, 240},
         FitMode::Preview,
         {4, 8, 4, 8}},
        {"unknown source", {4, 4, 4, 4}, {0, 0, 0, 0, 320, 240}, FitMode::Preview, {4, 4, 4, 4}},
        {"unknown device",
         {4, 4, 4, 4},
         {640, 480, 640, 480, 0, 0},
         FitMode::Completely,
         {4, 4, 4, 4}},
        {"crop leaves nothing",
         {320, 320, 0, 0},
         fourThreeOnWide,
         FitMode::Preview,
         {320, 320, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitDeviceAspect(c.crop, c.sizes, c.mode), c.expected) << c.what;

    int w = 0;
    int h = 0;
    EXPECT_TRUE(ParseScreenSize(QStringLiteral(" 320 x  240"), &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_FALSE(ParseScreenSize(QStringLiteral("Original"), &w, &h));
}

TEST(CropRules, CropTexts)
{
    struct Case {
        const char* what;
        CropTexts texts;
        const char* filter;
        int w, h;
        const char* clip;
        const char* ffmpeg;
    };
    const Case cases[] = {
        {"720x480 without crop", PreviewCropTexts(720, 480, {}), "crop=720:480:0:0", 720, 480,
         "-v_clip 0 0 0 0", "-croptop 0 -cropbottom 0 -cropleft 0 -cropright 0"},
        {"854 wide", PreviewCropTexts(854, 480, {}), "crop=848:480:0:0", 848, 480,
         "-v_clip 0 0 0 0", "-croptop 0 -cropbottom 0 -cropleft 0 -cropright 0"},
        {"letterboxed 720x576", PreviewCropTexts(720, 576, {4, 8, 72, 76}), "crop=704:432:0:72",
         704, 432, "-v_clip 4 72 8 76", "-croptop 72 -cropbottom 76 -cropleft 4 -cropright 8"},
        // y is taken to a multiple of 8 with halves to even (9.5 -> 10), h kept inside.
        {"half steps", PreviewCropTexts(720, 576, {4, 8, 76, 80}), "crop=704:416:0:80", 704, 416,
         "-v_clip 4 76 8 80", "-croptop 76 -cropbottom 80 -cropleft 4 -cropright 8"},
        {"kept inside", PreviewCropTexts(40, 36, {0, 0, 12, 0}), "crop=32:20:0:16", 32, 20,
         "-v_clip 0 12 0 0", "-croptop 12 -cropbottom 0 -cropleft 0 -cropright 0"},
        {"unknown size", PreviewCropTexts(0, 0, {}), "", 0, 0, "", ""},
        // Jobs: display pixels to coded ones, at least 2 a side.
        {"job", JobCropTexts({2, 2, 73, 74}, 720, 576, 720, 576, 720, 576), "crop=716:429:2:73",
         716, 429, "-v_clip 2 73 2 74", "-croptop 73 -cropbottom 74 -cropleft 2 -cropright 2"},
        {"job, anamorphic", JobCropTexts({100, 100, 0, 0}, 720, 576, 1024, 576, 720, 576),
         "crop=580:572:70:2", 580, 572, "-v_clip 70 2 70 2",
         "-croptop 2 -cropbottom 2 -cropleft 70 -cropright 70"},
        {"job, unknown source size", JobCropTexts({0, 0, 0, 0}, 0, 0, 0, 0, 720, 576),
         "crop=716:572:2:2", 716, 572, "-v_clip 2 2 2 2",
         "-croptop 2 -cropbottom 2 -cropleft 2 -cropright 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.texts.filter, QString::fromLatin1(c.filter)) << c.what;
        EXPECT_EQ(c.texts.width, c.w) << c.what;
        EXPECT_EQ(c.texts.height, c.h) << c.what;
        EXPECT_EQ(c.texts.playerClip, QString::fromLatin1(c.clip)) << c.what;
        EXPECT_EQ(c.texts.ffmpegCrop, QString::fromLatin1(c.ffmpeg)) << c.what;
    }
}

TEST(CropRules, OverlayBandThickness)
{
    // 100 source pixels of 720 shown 457 wide: 63.47 -> 63, plus one.
    EXPECT_EQ(OverlayBandThickness(100, 457, 720), 64);
    EXPECT_EQ(OverlayBandThickness(0, 457, 720), 1);
    EXPECT_EQ(OverlayBandThickness(100, 457, 0), 0);
}
