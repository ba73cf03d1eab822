#include "convert/CropRules.h"

#include "base/NumberText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The palette index of the cube level nearest to a channel value (levels 0, 51, ..., 255).
int CubeLevel(int value)
{
    return (value + 25) / 51;
}

int Nearest(double v)
{
    return int(RoundHalfEven(v));
}

int Trunc(double v)
{
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

// The even step of the preview: 1 -> 2, 2 -> 4, 3 -> 4, 5 -> 6, 6 -> 8, 8 -> 8.
int EvenStep(int v)
{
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

// The four edges of a scan: left and top as positions from the start, right and bottom as
// edges counted from the start.
struct Edges {
    int left = 0;
    int rightEdge = 0;
    int top = 0;
    int bottomEdge = 0;
};

// Scans from each side as long as the lines are border lines, up to `limitW` and `limitH`
// (inclusive), and records the last border line's position plus `offset` (the right and
// bottom edge minus it).
Edges Scan(const QImage& p, int limitW, int limitH, int offset)
{
    const int w = p.width();
    const int h = p.height();
    Edges e{0, w, 0, h};
    for (int x = 0; x <= limitW && IsBorderColumn(p, x); ++x)
        e.left = x + offset;
    for (int x = w; x >= limitW && IsBorderColumn(p, x); --x)
        e.rightEdge = x - offset;
    for (int y = 0; y <= limitH && IsBorderRow(p, y); ++y)
        e.top = y + offset;
    for (int y = h; y >= limitH && IsBorderRow(p, y); --y)
        e.bottomEdge = y - offset;
    return e;
}

// The value of a side with the most votes; the earlier sample wins a tie.
int Vote(const QList<CropBox>& samples, int CropBox::*side)
{
    int best = 0;
    int bestVotes = 0;
    for (const CropBox& s : samples) {
        const int votes = int(std::count_if(samples.begin(), samples.end(),
                                            [&](const CropBox& o) { return o.*side == s.*side; }));
        if (votes > bestVotes) {
            best = s.*side;
            bestVotes = votes;
        }
    }
    return best;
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

QImage PaletteQuantised(const QImage& picture)
{
    if (picture.isNull()) return {};
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage out(rgb.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    table.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table << qRgb(r * 51, g * 51, b * 51);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            line[x] = uchar(CubeLevel(qRed(in[x])) * 36 + CubeLevel(qGreen(in[x])) * 6 +
                            CubeLevel(qBlue(in[x])));
    }
    return out;
}

bool CanAnalyse(const QImage& picture)
{
    return !picture.isNull() && picture.width() >= 2 && picture.height() >= 2;
}

bool IsBorderColumn(const QImage& p, int x)
{
    const int w = p.width();
    const int h = p.height();
    if (x == w) return true;
    if (x < 0 || x > w || h < 2 || p.format() != QImage::Format_Indexed8) return false;
    const uchar reference = p.constScanLine(1)[x];
    int equal = 0;
    for (int y = 0; y < h; ++y)
        equal += p.constScanLine(y)[x] == reference;
    return equal > Nearest(h / 100.0 * 99);
}

bool IsBorderRow(const QImage& p, int y)
{
    const int w = p.width();
    const int h = p.height();
    if (y == h) return true;
    if (y < 0 || y > h || w < 2 || p.format() != QImage::Format_Indexed8) return false;
    const uchar* line = p.constScanLine(y);
    const uchar reference = line[1];
    const int equal = int(std::count(line, line + w, reference));
    return equal > Nearest(w / 100.0 * 99);
}

CropBox DetectPreviewBorders(const QImage& p)
{
    if (!CanAnalyse(p)) return {};
    const int w = p.width();
    const int h = p.height();
    Edges e = Scan(p, w / 2, h / 2, 2);
    if (e.left > Nearest(w * 40 / 100.0)) e.left = 2;
    if (e.rightEdge < Nearest(w * 60 / 100.0)) e.rightEdge = w - 2;
    if (e.top > Nearest(h * 40 / 100.0)) e.top = 2;
    if (e.bottomEdge < Nearest(h * 60 / 100.0)) e.bottomEdge = h - 2;
    CropBox c{e.left, w - e.rightEdge, e.top, h - e.bottomEdge};
    for (int* v : {&c.left, &c.right, &c.top, &c.bottom})
        *v = EvenStep(std::max(1, *v)) * 2;
    return c;
}

CropBox ScanSampleBorders(const QImage& p)
{
    if (!CanAnalyse(p)) return {};
    const int w = p.width();
    const int h = p.height();
    Edges e = Scan(p, w / 3, h / 3, 0);
    if (e.left > Nearest(w * 20 / 100.0)) e.left = 0;
    if (e.rightEdge < Nearest(w * 80 / 100.0)) e.rightEdge = w;
    if (e.top > Nearest(h * 30 / 100.0)) e.top = 0;
    if (e.bottomEdge < Nearest(h * 70 / 100.0)) e.bottomEdge = h;
    return CropBox{e.left, w - e.rightEdge, e.top, h - e.bottomEdge};
}

CropBox VoteBorders(const QList<CropBox>& samples)
{
    return CropBox{Vote(samples, &CropBox::left) + 2, Vote(samples, &CropBox::right) + 2,
                   Vote(samples, &CropBox::top) + 2, Vote(samples, &CropBox::bottom) + 2};
}

CropBox FitDeviceAspect(const CropBox& crop, const FitSizes& s, FitMode mode)
{
    CropBox c = crop;
    const double dw = s.deviceWidth;
    const double dh = s.deviceHeight;
    if (s.codedWidth <= 0 || s.codedHeight <= 0 || s.displayWidth <= 0 || s.displayHeight <= 0 ||
        dw <= 0 || dh <= 0)
        return c;
    const double sx = s.displayWidth / s.codedWidth;
    const double sy = s.displayHeight / s.codedHeight;
    const int wc = Nearest((s.codedWidth - c.left - c.right) * sx);
    const int hc = Nearest((s.codedHeight - c.top - c.bottom) * sy);
    if (wc <= 0 || hc <= 0) return c;
    double wf = dw;
    double hf = Nearest(Trunc(dw / wc * hc));
    if (dh < hf) {
        wf = Nearest(Trunc(dh / hc * wc));
        hf = dh;
    }
    const bool preview = mode == FitMode::Preview;
    auto up16 = [](double v) { return std::ceil(v / 16) * 16; };
    const double wTest = preview ? up16(wf) : wf;
    const double hTest = preview ? up16(hf) : hf;
    auto amount = [mode](int e) {
        switch (mode) {
        case FitMode::Completely:
            return Nearest(e / 4.0) * 4;
        case FitMode::Partial:
            return Nearest(e / 8.0) * 4;
        case FitMode::Preview:
            break;
        }
        return e;
    };
    if (wTest < dw) {
        const int k = Nearest(Trunc(wc / dw * dh));
        const int e = amount(Nearest((hc - k) / (sy * 2)));
        c.top += e;
        c.bottom += e;
    }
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
    const int x = Nearest(c.left / 8.0) * 8;
    const int y = Nearest(c.top / 8.0) * 8;
    int w = Nearest((codedWidth - c.left - c.right) / 16.0) * 16;
    int h = Nearest((codedHeight - c.top - c.bottom) / 16.0) * 16;
    if (codedWidth < w + x) w = codedWidth - x;
    if (codedHeight < h + y) h = codedHeight - y;
    return Texts(x, y, w, h, c);
}

CropTexts JobCropTexts(const CropBox& d, double codedWidth, double codedHeight, double displayWidth,
                       double displayHeight, int width, int height)
{
    // A source whose size is not known has the scale 1.
    if (codedWidth <= 0 || codedHeight <= 0 || displayWidth <= 0 || displayHeight <= 0)
        codedWidth = codedHeight = displayWidth = displayHeight = 1;
    const double sx = displayWidth / codedWidth;
    const double sy = displayHeight / codedHeight;
    const CropBox c{std::max(2, Nearest(d.left / sx)), std::max(2, Nearest(d.right / sx)),
                    std::max(2, Nearest(d.top / sy)), std::max(2, Nearest(d.bottom / sy))};
    const int x = c.left;
    const int y = c.top;
    int w = width - c.left - c.right;
    int h = height - c.top - c.bottom;
    if (width < w + x) w = width - x;
    if (height < h + y) h = height - y;
    return Texts(x, y, w, h, c);
}

int OverlayBandThickness(int crop, int previewSize, int sourceSize)
{
    if (sourceSize <= 0) return 0;
    return Nearest(double(previewSize) / sourceSize * crop) + 1;
}

} // namespace kestrova
