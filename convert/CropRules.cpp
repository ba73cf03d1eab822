/*
 * Finds dark borders on luma pictures, agrees on bars across several pictures, widens a crop to a
 * device's aspect ratio, and turns a crop into filter and player texts. LumaPicture produces the
 * grey picture that ScanDarkBorders reads. ScanDarkBorders classifies lines with RowLight and
 * ColumnLight and yields one BorderScan per picture, which AgreedBorders combines into bars.
 * WithMargin or FitDeviceAspect can then widen the bars, and PreviewCropTexts or JobCropTexts
 * format the result. DetectPreviewBorders runs the scan and the agreement on a single half-size
 * picture and scales the result to source pixels.
 */
#include "convert/CropRules.h"

#include "base/NumberText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

int Nearest(double v)
{
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return int(RoundHalfEven(v));
}

int Trunc(double v)
{
    // A NaN or infinite quotient, as from a zero size, gives 0; other values are clamped to ±1e9
    // so the int conversion stays in range.
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

// The even step of the preview: 1 -> 2, 2 -> 4, 3 -> 4, 5 -> 6, 6 -> 8, 8 -> 8.
int EvenStep(int v)
{
    // The double modulo keeps negative v in 0..3; for example, -1 gives 3, so -1 becomes 0.
    switch (((v % 4) + 4) % 4) {
    case 1:
    case 3:
        return v + 1;
    case 2:
        return v + 2;
    default:
        return v;
    }
}

int AtLeastZero(int v)
{
    return std::max(0, v);
}

// The light of a line of `count` pixels starting at `first`, `step` bytes apart.
LineLight Light(const uchar* first, int count, qsizetype step)
{
    int bright = 0;
    qint64 sum = 0;
    int litQuarters = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Quarter bounds use integer division: for count 10 the bounds are 0, 2, 5, 7 and 10, so
        // the quarters hold 2, 3, 2 and 3 pixels.
        const int from = count * quarter / 4;
        const int to = count * (quarter + 1) / 4;
        int lit = 0;
        for (int i = from; i < to; ++i) {
            const int v = first[i * step];
            sum += v;
            bright += v > kDarkPixel;
            lit += v >= kLitPixel;
        }
        // A quarter counts as lit when at least a quarter of its pixels reach kLitPixel; when
        // count is under 4, some quarters are empty and never count.
        litQuarters += to > from && lit * 4 >= to - from;
    }
    // A dark line needs both tests: at most count/100 bright pixels, which is 0 for lines under
    // 100 pixels, and a sum no greater than kDarkLineMean times count, which tests the mean
    // without dividing.
    if (bright <= count / 100 && sum <= qint64(kDarkLineMean) * count) return LineLight::Dark;
    return litQuarters >= 3 ? LineLight::Lit : LineLight::Dim;
}

bool IsLuma(const QImage& p)
{
    return p.format() == QImage::Format_Grayscale8 && p.width() >= 2 && p.height() >= 2;
}

// One side: `light(i)` is the light of the i-th line from the edge; `reach` lines are scanned.
template <typename LineOf> SideScan ScanSide(int reach, int lines, LineOf light)
{
    SideScan s;
    for (int i = 0; i < reach; ++i) {
        const LineLight here = light(i);
        if (here == LineLight::Dark) continue;
        s.dark = i;
        s.bounded = true;
        // The edge test looks one line further, so a single Dim line between the bar and the
        // picture still counts as an edge.
        s.edge = here == LineLight::Lit || (i + 1 < lines && light(i + 1) == LineLight::Lit);
        return s;
    }
    // When every scanned line is dark, dark is reach and bounded stays false, so AgreedSide
    // ignores this picture for this side.
    s.dark = reach;
    return s;
}

// The bar of one side over all pictures (see AgreedBorders).
int AgreedSide(const QList<BorderScan>& scans, SideScan BorderScan::*side, int limit)
{
    // Takes the smallest dark count among the bounded scans.
    int fewest = -1;
    for (const BorderScan& s : scans)
        if ((s.*side).bounded && (fewest < 0 || (s.*side).dark < fewest)) fewest = (s.*side).dark;
    // There is no bar when no scan is bounded, when the fewest count is 0, or when the count
    // exceeds the limit.
    if (fewest <= 0 || fewest > limit) return 0;
    // A single scan needs one agreeing picture; two or more scans need two.
    const int needed = std::min<int>(2, int(scans.size()));
    const auto agreeing = std::count_if(scans.begin(), scans.end(), [&](const BorderScan& s) {
        const SideScan& one = s.*side;
        // A scan agrees when it is bounded, ends at an edge and has at most one line more than the
        // fewest; with fewest 10, counts 10 and 11 agree.
        return one.bounded && one.edge && one.dark - fewest <= 1;
    });
    return agreeing >= needed ? fewest : 0;
}

QString NumberText(int v)
{
    return QString::number(v);
}

CropTexts Texts(int x, int y, int w, int h, const CropBox& c)
{
    CropTexts t;
    t.width = w;
    t.height = h;
    // The texts stay empty when w, h, x and y are all zero or negative; width and height are set
    // in every case.
    if (w > 0 || h > 0 || x > 0 || y > 0) {
        t.filter = QStringLiteral("crop=%1:%2:%3:%4").arg(w).arg(h).arg(x).arg(y);
        t.playerClip = QStringLiteral("-v_clip ") + NumberText(c.left) + QLatin1Char(' ') +
                       NumberText(c.top) + QLatin1Char(' ') + NumberText(c.right) +
                       QLatin1Char(' ') + NumberText(c.bottom);
        t.ffmpegCrop = QStringLiteral("-croptop ") + NumberText(c.top) +
                       QStringLiteral(" -cropbottom ") + NumberText(c.bottom) +
                       QStringLiteral(" -cropleft ") + NumberText(c.left) +
                       QStringLiteral(" -cropright ") + NumberText(c.right);
    }
    return t;
}

} // namespace

QImage LumaPicture(const QImage& picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_Grayscale8) return picture;
    return picture.convertToFormat(QImage::Format_Grayscale8);
}

bool CanAnalyse(const QImage& picture)
{
    return !picture.isNull() && picture.width() >= 2 && picture.height() >= 2;
}

LineLight ColumnLight(const QImage& p, int x)
{
    // A line outside the picture, or any line of a non-grey picture, reads as Lit, which ends a
    // side scan at once.
    if (x < 0 || x >= p.width() || p.format() != QImage::Format_Grayscale8) return LineLight::Lit;
    // A column starts at byte x of the first scan line and advances by bytesPerLine, which can
    // exceed the width because of row padding.
    return Light(p.constBits() + x, p.height(), p.bytesPerLine());
}

LineLight RowLight(const QImage& p, int y)
{
    if (y < 0 || y >= p.height() || p.format() != QImage::Format_Grayscale8) return LineLight::Lit;
    return Light(p.constScanLine(y), p.width(), 1);
}

BorderScan ScanDarkBorders(const QImage& p)
{
    if (!IsLuma(p)) return {};
    const int w = p.width();
    const int h = p.height();
    BorderScan s;
    // Each side scans a third of its dimension inward from its edge; a width of 720 scans 240
    // columns from the left and 240 from the right.
    s.left = ScanSide(w / 3, w, [&](int i) { return ColumnLight(p, i); });
    s.right = ScanSide(w / 3, w, [&](int i) { return ColumnLight(p, w - 1 - i); });
    s.top = ScanSide(h / 3, h, [&](int i) { return RowLight(p, i); });
    s.bottom = ScanSide(h / 3, h, [&](int i) { return RowLight(p, h - 1 - i); });
    return s;
}

CropBox AgreedBorders(const QList<BorderScan>& scans, int width, int height)
{
    // For 720 x 480, both limits are 144: 20 % of 720 and 30 % of 480.
    const int sideLimit = Nearest(width * 20 / 100.0);
    const int topLimit = Nearest(height * 30 / 100.0);
    return CropBox{AgreedSide(scans, &BorderScan::left, sideLimit),
                   AgreedSide(scans, &BorderScan::right, sideLimit),
                   AgreedSide(scans, &BorderScan::top, topLimit),
                   AgreedSide(scans, &BorderScan::bottom, topLimit)};
}

CropBox WithMargin(const CropBox& bars)
{
    CropBox c = bars;
    for (int* v : {&c.left, &c.right, &c.top, &c.bottom})
        if (*v > 0) *v += 2;
    return c;
}

CropBox DetectPreviewBorders(const QImage& p)
{
    if (!IsLuma(p)) return {};
    CropBox c = AgreedBorders({ScanDarkBorders(p)}, p.width(), p.height());
    // A bar of n becomes EvenStep(n + extra), doubled: a left bar of 5 gives EvenStep(6) = 8, and
    // a right bar of 5 gives EvenStep(7) = 8, so both sides crop 16 source pixels.
    const auto step = [](int bar, int extra) { return bar > 0 ? EvenStep(bar + extra) * 2 : 0; };
    c.left = step(c.left, 1);
    c.top = step(c.top, 1);
    c.right = step(c.right, 2);
    c.bottom = step(c.bottom, 2);
    return c;
}

CropBox FitDeviceAspect(const CropBox& crop, const FitSizes& s, FitMode mode)
{
    CropBox c = crop;
    const double dw = s.deviceWidth;
    const double dh = s.deviceHeight;
    if (s.codedWidth <= 0 || s.codedHeight <= 0 || s.displayWidth <= 0 || s.displayHeight <= 0 ||
        dw <= 0 || dh <= 0)
        return c;
    // The coded-to-display scale per axis; wc and hc are the cropped picture's size in display
    // pixels.
    const double sx = s.displayWidth / s.codedWidth;
    const double sy = s.displayHeight / s.codedHeight;
    const int wc = Nearest((s.codedWidth - c.left - c.right) * sx);
    const int hc = Nearest((s.codedHeight - c.top - c.bottom) * sy);
    if (wc <= 0 || hc <= 0) return c;
    double wf = dw;
    // The fit first fills the device width and derives the height from the picture's aspect; if
    // that height exceeds the device's, it fills the height instead. A 720x360 picture on a
    // 320x240 device gives 320x160.
    double hf = Nearest(Trunc(dw / wc * hc));
    if (dh < hf) {
        wf = Nearest(Trunc(dh / hc * wc));
        hf = dh;
    }
    const bool preview = mode == FitMode::Preview;
    auto up16 = [](double v) { return std::ceil(v / 16) * 16; };
    // Preview rounds the fitted size up to a multiple of 16 first, so a shortfall that rounds up
    // to the device size widens nothing.
    const double wTest = preview ? up16(wf) : wf;
    const double hTest = preview ? up16(hf) : hf;
    auto amount = [mode](int e) {
        switch (mode) {
        case FitMode::Completely:
            // With e 30, Completely gives 7.5 -> 8, times 4 = 32, and Partial gives 3.75 -> 4,
            // times 4 = 16.
            return Nearest(e / 4.0) * 4;
        case FitMode::Partial:
            return Nearest(e / 8.0) * 4;
        case FitMode::Preview:
            break;
        }
        return e;
    };
    // The picture is narrower than the device: k is the height the cropped width would have at the
    // device aspect, and half of hc - k, converted to coded rows by sy, is added to top and
    // bottom.
    if (wTest < dw) {
        const int k = Nearest(Trunc(wc / dw * dh));
        const int e = amount(Nearest((hc - k) / (sy * 2)));
        c.top += e;
        c.bottom += e;
    }
    // Continuing the 720x360 example at scale 1: k = 360 / 240 * 320 = 480, so e = (720 - 480) / 2
    // = 120 coded pixels are added to both left and right in Preview.
    if (hTest < dh) {
        const int k = Nearest(Trunc(hc / dh * dw));
        const int e = amount(Nearest((wc - k) / (sx * 2)));
        c.left += e;
        c.right += e;
    }
    for (int* v : {&c.left, &c.right, &c.top, &c.bottom})
        *v = AtLeastZero(*v);
    return c;
}

bool ParseScreenSize(const QString& text, int* width, int* height)
{
    // Only the first match in the text is used. Digits too large for an int make toInt fail, so
    // the function returns false, yet width and height are still written.
    static const QRegularExpression pattern(QStringLiteral("(\\d+)\\s*[xX]\\s*(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return false;
    bool okW = false;
    bool okH = false;
    *width = m.captured(1).toInt(&okW);
    *height = m.captured(2).toInt(&okH);
    return okW && okH;
}

CropTexts PreviewCropTexts(int codedWidth, int codedHeight, const CropBox& c)
{
    // Offsets snap to multiples of 8 and sizes to multiples of 16 with half-even rounding; a left
    // crop of 12 gives 1.5 -> 2, so x is 16.
    const int x = Nearest(c.left / 8.0) * 8;
    const int y = Nearest(c.top / 8.0) * 8;
    int w = Nearest((codedWidth - c.left - c.right) / 16.0) * 16;
    int h = Nearest((codedHeight - c.top - c.bottom) / 16.0) * 16;
    // Rounding up can reach past the picture's edge; the size is then cut to what remains after
    // the offset.
    if (codedWidth < w + x) w = codedWidth - x;
    if (codedHeight < h + y) h = codedHeight - y;
    return Texts(x, y, w, h, c);
}

CropTexts JobCropTexts(const CropBox& d, double codedWidth, double codedHeight, double displayWidth,
                       double displayHeight, int width, int height)
{
    // A source whose size is not known has the scale 1 and the job's size as its coded size.
    if (codedWidth <= 0 || codedHeight <= 0 || displayWidth <= 0 || displayHeight <= 0) {
        codedWidth = displayWidth = width;
        codedHeight = displayHeight = height;
    }
    // When the job's size is unknown as well, there is no crop.
    if (codedWidth <= 0 || codedHeight <= 0) return {};
    const double sx = displayWidth / codedWidth;
    const double sy = displayHeight / codedHeight;
    // Dividing by the scale turns display pixels into coded pixels: with display 853 over coded
    // 720, a 100-pixel crop becomes 84.
    const CropBox c{AtLeastZero(Nearest(d.left / sx)), AtLeastZero(Nearest(d.right / sx)),
                    AtLeastZero(Nearest(d.top / sy)), AtLeastZero(Nearest(d.bottom / sy))};
    // When every side rounds to 0, the texts are empty, including width and height.
    if (c == CropBox{}) return {};
    const int cw = int(codedWidth);
    const int ch = int(codedHeight);
    const int x = std::min(c.left, cw);
    const int y = std::min(c.top, ch);
    // The clamps keep the box inside the coded picture even when the crops add up to more than its
    // size.
    const int w = std::clamp(cw - c.left - c.right, 0, cw - x);
    const int h = std::clamp(ch - c.top - c.bottom, 0, ch - y);
    CropTexts t = Texts(x, y, w, h, c);
    // The cropped size in the job's units: the coded size where the job's size is it, else
    // the display size (a picture shown narrower than it is stored).
    t.width = width > 0 && width < cw ? Nearest(double(w) * width / cw) : w;
    t.height = height > 0 && height < ch ? Nearest(double(h) * height / ch) : h;
    return t;
}

int OverlayBandThickness(int crop, int previewSize, int sourceSize)
{
    if (sourceSize <= 0) return 0;
    // A crop of 16 on a 720-wide source shown 360 wide gives 360 / 720 * 16 = 8, so the band is 9.
    return Nearest(double(previewSize) / sourceSize * crop) + 1;
}

} // namespace kestrova
