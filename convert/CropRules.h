#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace kestrova {

// The rules of black-border (crop) detection on a still picture, and the crop texts the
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

// The picture as the line test reads it: an 8-bit palette picture over the 6x6x6 colour cube,
// each pixel the nearest colour of the cube, without dithering (Qt's own conversion dithers,
// and then equal colours of the source no longer compare equal). A null picture stays null.
QImage PaletteQuantised(const QImage& picture);

// The uniform line test on a PaletteQuantised picture of width W and height H: column x is a
// border line when, among the H + 1 positions (x, 0) .. (x, H), more than nearest(H * 0.99)
// equal the pixel (x, 1); the position beyond the picture never matches. Rows likewise with W.
// A line wholly beyond the picture (x == W, y == H) always counts. A picture less than two
// pixels high (for columns) or wide (for rows) has no border lines.
bool IsBorderColumn(const QImage& quantised, int x);
bool IsBorderRow(const QImage& quantised, int y);

// Whether a picture can be analysed at all: at least 2 x 2 pixels.
bool CanAnalyse(const QImage& picture);

// --- Detection ------------------------------------------------------------------------------

// DetectBorders on the half-size preview picture (already quantised): the crop in source
// pixels (doubled), each value at least 2 before doubling and stepped to even (v mod 4 of 1
// adds 1, of 2 adds 2, of 3 adds 1). A picture without bars gives 4, 8, 4, 8.
CropBox DetectPreviewBorders(const QImage& quantised);

// One sample of the automatic detection (already quantised): the scan reaches a third of the
// picture from each side and keeps the last border line itself; implausible edges (left over
// 20 %, right edge under 80 %, top over 30 %, bottom edge under 70 %) count as no border.
CropBox ScanSampleBorders(const QImage& quantised);

// The crop the samples vote for: per side, the value that most samples share (on a tie the
// earlier sample's), plus 2 pixels. No samples give 2 on each side.
CropBox VoteBorders(const QList<CropBox>& samples);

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

// The crop texts of a job: the crop is in display pixels and is taken to coded pixels by
// the source's scale (display size / coded size; a scale of 1 when either size is unknown),
// each side at least 2; `width` x `height` is the job's effective size (job columns 27, 28).
CropTexts JobCropTexts(const CropBox& displayCrop, double codedWidth, double codedHeight,
                       double displayWidth, double displayHeight, int width, int height);

// --- The preview's overlay ------------------------------------------------------------------

// The thickness of an overlay band: the crop scaled from source to preview pixels, taken to
// the nearest pixel, plus one. 0 for an unknown source size.
int OverlayBandThickness(int crop, int previewSize, int sourceSize);

} // namespace kestrova
