#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace kestrova {

// The rules of black-border (crop) detection on still pictures, and the crop texts the
// command composer puts into engine commands. Everything here is pure: the pictures come in
// as QImage (Qt Gui, no widgets), so the preview, the conversion run and kestrova-cli share
// it. nearest() below is rounding to the nearest integer with halves to the even neighbour
// (RoundHalfEven); trunc() drops the fraction.

// Crop values in whole pixels.
struct CropBox {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const CropBox&) const = default;
};

// --- The picture ----------------------------------------------------------------------------

// The picture as the border scan reads it: its luma, 8 bits, full range (black 0, white 255),
// as Format_Grayscale8. A grey picture is taken as it is; a null picture stays null.
QImage LumaPicture(const QImage& picture);

// Whether a picture can be analysed at all: at least 2 x 2 pixels.
bool CanAnalyse(const QImage& picture);

// The levels of the line test, in full-range luma. Measured on letterboxed material through
// the sample chain (area scaling, luma): the black bars of interlaced MPEG-2 with a lifted
// black (limited-range 25) and strong noise stay at or below 23 with line means of at most
// 12; clean black is 0. A pixel up to kDarkPixel (limited-range 44, 12 % of white) is dark.
inline constexpr int kDarkPixel = 32;
// A dark line: at most one pixel in a hundred brighter than kDarkPixel (dust, noise) and a
// mean of at most kDarkLineMean.
inline constexpr int kDarkLineMean = 24;
// A lit line: in at least three of its four quarters, a quarter of the pixels or more at
// kLitPixel (19 % of white) or above; picture across the line, not a logo in its middle.
inline constexpr int kLitPixel = 48;

enum class LineLight {
    Dark, // may be a border line
    Dim,  // neither: a faint glow, a dark scene
    Lit,  // picture
};
// The light of column x (row y) of a luma picture; Lit for a line outside the picture.
LineLight ColumnLight(const QImage& luma, int x);
LineLight RowLight(const QImage& luma, int y);

// --- Detection ------------------------------------------------------------------------------

// What one side of one picture shows: `dark` lines from the edge are dark; `bounded` when a
// line that is not dark follows them within the scanned third of the picture; `edge` when the
// picture beyond them is lit at once (the line after the dark ones or the next one), as at
// the edge of a black bar and not at a glow fading into a dark background.
struct SideScan {
    int dark = 0;
    bool bounded = false;
    bool edge = false;
    bool operator==(const SideScan&) const = default;
};
struct BorderScan {
    SideScan left, right, top, bottom;
    bool operator==(const BorderScan&) const = default;
};

// Scans a luma picture from each side up to a third of it.
BorderScan ScanDarkBorders(const QImage& luma);

// The bars the pictures agree on, in picture lines, without margin. A side's bar is the
// fewest dark lines any picture has there (a line that is not dark in one picture is no
// border), taken only when at least two pictures (one, when there is only one) end their
// dark lines at a lit edge within a line of it. Pictures dark up to a third of the side (a
// dark scene) do not decide it. A bar wider than 20 % of the width or higher than 30 % of the
// height is no bar.
CropBox AgreedBorders(const QList<BorderScan>& scans, int width, int height);

// The margin of two pixels beyond each bar; a side without a bar stays 0.
CropBox WithMargin(const CropBox& bars);

// The preview's detection on its half-size picture (a luma picture): the crop in source
// pixels. A side with a bar of n lines gets n + 1 (left, top) or n + 2 (right, bottom), taken
// up to even (v mod 4 of 1 adds 1, of 2 adds 2, of 3 adds 1) and doubled; a side without a
// bar gets 0.
CropBox DetectPreviewBorders(const QImage& luma);

// --- Fitting the device aspect ----------------------------------------------------------------

// The sizes a fit reads. `codedWidth` x `codedHeight` is the size the crop applies to (queue
// columns 7 and 8 in the preview, job columns 27 and 28 in a job), `displayWidth` x
// `displayHeight` its display size (columns 53 and 54), `deviceWidth` x `deviceHeight` the
// device's screen.
struct FitSizes {
    double codedWidth = 0;
    double codedHeight = 0;
    double displayWidth = 0;
    double displayHeight = 0;
    double deviceWidth = 0;
    double deviceHeight = 0;
};

// How much of the bars a fit removes.
enum class FitMode {
    Preview,    // the preview's fit: sizes rounded up to multiples of 16, the whole amount
    Completely, // "Completely Remove black bars from device": nearest(e / 4) * 4 per side
    Partial,    // "Partial remove black bars from device": nearest(e / 8) * 4 per side
};

// The crop widened so that the picture fills the device's aspect ratio. A size of 0 (unknown
// source, unknown device, a crop that leaves nothing) leaves the crop as it is. Negative
// values become 0.
CropBox FitDeviceAspect(const CropBox& crop, const FitSizes& sizes, FitMode mode);

// The numbers before and after the "x" of a screen-size text (" 320 x  240"). False when
// there are none.
bool ParseScreenSize(const QString& text, int* width, int* height);

// --- Crop texts -------------------------------------------------------------------------------

// Columns 46 to 48, 67 and 68 of a queue or job row.
struct CropTexts {
    QString filter;     // column 46: "crop=w:h:x:y", or empty
    int width = 0;      // column 47
    int height = 0;     // column 48
    QString playerClip; // column 67: "-v_clip L T R B", or empty
    QString ffmpegCrop; // column 68: "-croptop T -cropbottom B -cropleft L -cropright R"
};

// UpdateCropTexts for a coded size and a crop: x and y on multiples of 8, w and h on multiples
// of 16 (kept inside the picture). A 720 x 480 title without crop gives crop=720:480:0:0.
CropTexts PreviewCropTexts(int codedWidth, int codedHeight, const CropBox& crop);

// The crop texts of a job: the crop is in display pixels of the upright picture and is taken
// to coded pixels by the source's scale (display size / coded size; a scale of 1 when either
// size is unknown). The filter crops the coded picture; the cropped size (columns 47 and 48)
// is in the units of the job's effective size `width` x `height` (job columns 27 and 28, the
// display size capped by the coded size), which the picture geometry reads. No crop at all
// gives empty texts.
CropTexts JobCropTexts(const CropBox& displayCrop, double codedWidth, double codedHeight,
                       double displayWidth, double displayHeight, int width, int height);

// --- The preview's overlay ------------------------------------------------------------------

// The thickness of an overlay band: the crop scaled from source to preview pixels, taken to
// the nearest pixel, plus one. 0 for an unknown source size.
int OverlayBandThickness(int crop, int previewSize, int sourceSize);

} // namespace kestrova
