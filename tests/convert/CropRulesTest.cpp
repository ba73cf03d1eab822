#include "convert/CropRules.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// A luma picture of w x h: picture everywhere (levels 60 to 239, no line alike), black bands of
// the given thickness on each side whose pixels reach up to `noise` above black.
QImage Banded(int w, int h, const CropBox& band, int noise = 0)
{
    QImage p(w, h, QImage::Format_Grayscale8);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        uchar* line = p.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool inBand =
                x < band.left || x >= w - band.right || y < band.top || y >= h - band.bottom;
            line[x] = inBand ? uchar(noise > 0 ? random.bounded(noise + 1) : 0)
                             : uchar(60 + (x * 7 + y * 13) % 180);
        }
    }
    return p;
}

// A dark background (levels 0 to 12) with a bright logo in the middle whose glow fades into
// the background over some 30 pixels, as a title card or a game's intro shows it.
QImage GlowingLogo(int w, int h)
{
    QImage p(w, h, QImage::Format_Grayscale8);
    QRandomGenerator random(3);
    const QRect logo(w / 5, h / 4, w * 3 / 5, h / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = std::max({logo.left() - x, x - logo.right(), 0});
            const int dy = std::max({logo.top() - y, y - logo.bottom(), 0});
            const double glow = 220 * std::exp(-std::hypot(dx, dy) / 12.0);
            p.scanLine(y)[x] = uchar(std::min(255.0, glow + random.bounded(13)));
        }
    return p;
}

// A colour picture: a band of `colour` over the top `rows`, picture below.
QImage ColourBand(int w, int h, int rows, QColor colour)
{
    QImage p(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixelColor(x, y, y < rows ? colour : QColor::fromHsv((x + y) % 360, 200, 220));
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

TEST(CropRules, ALineIsDarkLitOrDim)
{
    // Row 0 of a 400-pixel-wide picture filled with `level`, `specks` of its pixels at
    // `speckLevel`, and its left `litPart` (in hundredths) at 200.
    struct Case {
        const char* what;
        int level, specks, speckLevel, litPart;
        LineLight expected;
    };
    const Case cases[] = {
        {"black", 0, 0, 0, 0, LineLight::Dark},
        {"limited-range black with noise", 20, 0, 0, 0, LineLight::Dark},
        {"black with four specks of dust", 0, 4, 255, 0, LineLight::Dark},
        {"black with five specks", 0, 5, 255, 0, LineLight::Dim},
        {"a dark grey above the line mean", 26, 0, 0, 0, LineLight::Dim},
        {"a faint glow", 0, 80, 40, 0, LineLight::Dim},
        {"a logo in the middle half", 0, 0, 0, -50, LineLight::Dim},
        {"picture over three quarters", 0, 0, 0, 75, LineLight::Lit},
        {"red (luma 76)", 76, 0, 0, 0, LineLight::Lit},
    };
    for (const Case& c : cases) {
        QImage p(400, 8, QImage::Format_Grayscale8);
        p.fill(uchar(c.level));
        uchar* row = p.scanLine(0);
        for (int i = 0; i < c.specks; ++i)
            row[i * 400 / std::max(1, c.specks)] = uchar(c.speckLevel);
        if (c.litPart > 0) std::fill(row, row + c.litPart * 4, uchar(200));
        if (c.litPart < 0) std::fill(row + 100, row + 300, uchar(200));
        EXPECT_EQ(RowLight(p, 0), c.expected) << c.what;
        // The same as a column of a turned picture.
        const QImage turned = p.transformed(QTransform().rotate(90));
        EXPECT_EQ(ColumnLight(turned.convertToFormat(QImage::Format_Grayscale8), 7), c.expected)
            << c.what;
    }
    EXPECT_EQ(RowLight(Banded(20, 10, {}), 10), LineLight::Lit); // beyond the picture

    // Colour pictures are read by their luma.
    const QImage red = LumaPicture(ColourBand(64, 48, 10, Qt::red));
    ASSERT_EQ(red.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(RowLight(red, 0), LineLight::Lit);
    EXPECT_EQ(RowLight(LumaPicture(ColourBand(64, 48, 10, QColor(12, 12, 12))), 0),
              LineLight::Dark);
    EXPECT_TRUE(LumaPicture(QImage()).isNull());
    EXPECT_FALSE(CanAnalyse(Banded(20, 1, {})));
}

TEST(CropRules, OnePictureScannedFromEachSide)
{
    struct Case {
        const char* what;
        QImage picture;
        BorderScan expected;
    };
    const Case cases[] = {
        {"letterboxed, noisy bands",
         Banded(640, 480, {0, 0, 60, 60}, 23),
         {{0, true, true}, {0, true, true}, {60, true, true}, {60, true, true}}},
        {"pillarboxed",
         Banded(640, 360, {80, 80, 0, 0}),
         {{80, true, true}, {80, true, true}, {0, true, true}, {0, true, true}}},
        // Dark to a third of the picture: a dark scene, no bound.
        {"black",
         Banded(90, 60, {90, 0, 0, 0}),
         {{30, false, false}, {30, false, false}, {20, false, false}, {20, false, false}}},
        {"a red band",
         LumaPicture(ColourBand(320, 240, 40, Qt::red)),
         {{0, true, true}, {0, true, true}, {0, true, true}, {0, true, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanDarkBorders(c.picture), c.expected) << c.what;

    // Around a glowing logo the dark lines end at a dim line, not at picture.
    const BorderScan glow = ScanDarkBorders(GlowingLogo(320, 240));
    for (const SideScan* side : {&glow.left, &glow.right, &glow.top, &glow.bottom}) {
        EXPECT_TRUE(side->bounded);
        EXPECT_GT(side->dark, 20);
        EXPECT_FALSE(side->edge);
    }
    EXPECT_EQ(ScanDarkBorders(QImage()), BorderScan{});
}

TEST(CropRules, ThePicturesMustAgreeOnABar)
{
    const QImage bars = Banded(640, 480, {0, 0, 60, 60}, 20);
    const QImage none = Banded(640, 480, {});
    const QImage dark = Banded(640, 480, {640, 0, 0, 0});
    struct Case {
        const char* what;
        QList<QImage> pictures;
        CropBox expected;
    };
    const Case cases[] = {
        {"all letterboxed", {bars, bars, bars}, {0, 0, 60, 60}},
        {"one picture decides alone", {bars}, {0, 0, 60, 60}},
        // The fewest dark lines: row 60 shows picture in one of them.
        {"edges a line apart", {bars, Banded(640, 480, {0, 0, 61, 62}), bars}, {0, 0, 60, 60}},
        {"a dark scene among lit ones does not decide", {bars, dark, bars, bars}, {0, 0, 60, 60}},
        {"dark scenes alone", {dark, dark, dark}, {}},
        {"picture where three of five show a bar", {bars, none, bars, none, bars}, {}},
        {"a bar in one picture only", {bars, dark, dark, dark, dark}, {}},
        {"a dark scene deeper than the bars",
         {bars, Banded(640, 480, {0, 0, 150, 60}), bars},
         {0, 0, 60, 60}},
        {"a glowing logo everywhere", {GlowingLogo(640, 480), GlowingLogo(640, 480)}, {}},
        // Wider than 20 % of the width, higher than 30 % of the height: no bar.
        {"too wide", {Banded(640, 480, {140, 140, 0, 0}), Banded(640, 480, {140, 140, 0, 0})}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        QList<BorderScan> scans;
        for (const QImage& p : c.pictures)
            scans << ScanDarkBorders(p);
        EXPECT_EQ(AgreedBorders(scans, 640, 480), c.expected) << c.what;
    }
    EXPECT_EQ(WithMargin({0, 3, 60, 0}), (CropBox{0, 5, 62, 0}));
}

TEST(CropRules, PreviewDetectionOnHalfSizePictures)
{
    struct Case {
        const char* what;
        QImage picture;
        CropBox expected;
    };
    const Case cases[] = {
        // 720 x 576 with 72-row bands, taken at half size: 36 dark rows give top 37 -> 38 ->
        // 76 and bottom 38 -> 40 -> 80; the sides without bars stay 0.
        {"letterboxed", Banded(360, 288, {0, 0, 36, 36}), {0, 0, 76, 80}},
        {"letterboxed, noisy bands", Banded(360, 288, {0, 0, 36, 36}, 24), {0, 0, 76, 80}},
        {"no bars", Banded(360, 288, {}), {}},
        {"pillarboxed", Banded(360, 288, {45, 45, 0, 0}), {96, 96, 0, 0}},
        {"all black", Banded(360, 288, {360, 0, 0, 0}), {}},
        {"a glowing logo", GlowingLogo(360, 288), {}},
        {"a red band", LumaPicture(ColourBand(360, 288, 30, Qt::red)), {}},
        {"blank picture", QImage(), {}},
        {"one pixel", Banded(1, 1, {}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectPreviewBorders(c.picture), c.expected) << c.what;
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
        // Jobs: display pixels to coded ones; a side without a bar stays 0.
        {"job", JobCropTexts({2, 2, 73, 74}, 720, 576, 720, 576, 720, 576), "crop=716:429:2:73",
         716, 429, "-v_clip 2 73 2 74", "-croptop 73 -cropbottom 74 -cropleft 2 -cropright 2"},
        {"job, anamorphic", JobCropTexts({100, 100, 0, 0}, 720, 576, 1024, 576, 720, 576),
         "crop=580:576:70:0", 580, 576, "-v_clip 70 0 70 0",
         "-croptop 0 -cropbottom 0 -cropleft 70 -cropright 70"},
        // Shown narrower than stored (720 x 480 as 640 x 480): the filter crops all 720
        // columns, the cropped size is in the job's display units.
        {"job, narrow pixels", JobCropTexts({0, 0, 62, 62}, 720, 480, 640, 480, 640, 480),
         "crop=720:356:0:62", 640, 356, "-v_clip 0 62 0 62",
         "-croptop 62 -cropbottom 62 -cropleft 0 -cropright 0"},
        {"job, unknown source size", JobCropTexts({0, 0, 4, 4}, 0, 0, 0, 0, 720, 576),
         "crop=720:568:0:4", 720, 568, "-v_clip 0 4 0 4",
         "-croptop 4 -cropbottom 4 -cropleft 0 -cropright 0"},
        {"job, no bars", JobCropTexts({}, 720, 576, 720, 576, 720, 576), "", 0, 0, "", ""},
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
