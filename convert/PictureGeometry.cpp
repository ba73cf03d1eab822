#include "convert/PictureGeometry.h"

#include "base/NumberText.h"
#include "catalogue/DeviceRow.h"
#include "detect/QueueRow.h"
#include "detect/TitleText.h"
#include "settings/Options.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

// Sizes are worked out in extended precision: truncation and rounding points (180.0 against
// 179.999...) decide the multiple of 8 a size lands on.
using Real = long double;

// Job row columns read by PictureJob::FromJobRow.
enum JobColumn {
    JobTemplate = 2,
    JobInput = 6,
    JobEffectiveWidth = 27,
    JobEffectiveHeight = 28,
    JobCroppedWidth = 47,
    JobCroppedHeight = 48,
    JobDisplayWidth = 53,
    JobDisplayHeight = 54,
};

// A size from a quotient that may be infinite or undefined (a screen size of 0): undefined
// counts as 0 and everything stays within +-1e15, so that the whole-number results are
// always defined.
Real Finite(Real value)
{
    constexpr Real limit = 1e15L;
    if (std::isnan(value)) return 0;
    return std::clamp(value, -limit, limit);
}

// a / b; a zero divisor gives what the floating-point division would (an infinity, or
// undefined for 0 / 0) without dividing by zero.
Real Quotient(Real a, Real b)
{
    if (b != 0) return a / b;
    if (a == 0) return std::numeric_limits<Real>::quiet_NaN();
    return a > 0 ? std::numeric_limits<Real>::infinity() : -std::numeric_limits<Real>::infinity();
}

qint64 Truncate(Real value)
{
    return qint64(std::trunc(Finite(value)));
}

// Halves go to the even neighbour (the default rounding mode).
qint64 Round(Real value)
{
    return qint64(std::nearbyint(Finite(value)));
}

// The smallest multiple of 8 that is not below `value`.
qint64 Ceil8(Real value)
{
    return qint64(std::ceil(Finite(value) / 8)) * 8;
}

// Decimal numbers: "," taken as ".", "ID_LENGTH" removed, trimmed; 1 to 11 characters that
// form a finite number, else 0.
double ReadDecimal(const QString& text)
{
    QString number = text;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    number.remove(QLatin1String("ID_LENGTH"));
    number = number.trimmed();
    if (number.isEmpty() || number.size() > 11) return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    return ok && std::isfinite(value) ? value : 0;
}

// An aspect cell: 1.0 when empty.
double ReadAspect(const QString& text)
{
    return text.trimmed().isEmpty() ? 1.0 : ReadDecimal(text);
}

// Whole numbers: "ID_VIDEO_HEIGHT" removed, trimmed, 1 to 8 characters, else 0.
qint64 ReadWhole(const QString& text)
{
    return ParseInteger(text);
}

// Brightness and contrast of the device, "0" when empty.
QString AdjustmentText(const QString& cell)
{
    const QString value = cell.trimmed();
    return value.isEmpty() ? QStringLiteral("0") : value;
}

QString Size(qint64 w, qint64 h, const char* between)
{
    return QString::number(w) + QLatin1String(between) + QString::number(h);
}

// Rule 2 and 3 of minimal upscaling (and 6 and 7, with their own threshold): when the width
// (or height) is close to the screen's, it becomes the screen's and the other side follows
// on a multiple of 8, unless that would leave the screen.
void AbsorbNearSize(qint64 w, qint64 h, qint64 screenW, qint64 screenH, Real threshold,
                    qint64* newW, qint64* newH)
{
    if (Quotient(w, screenW) > threshold) {
        const Real r = Quotient(w, screenW);
        *newW = screenW;
        const Real q = Quotient(h, r);
        if (q < screenH + 1) *newH = Ceil8(q);
    }
    if (Quotient(h, screenH) > threshold) {
        const Real r = Quotient(h, screenH);
        *newH = screenH;
        const Real q = Quotient(w, r);
        if (q < screenW + 1) *newW = Ceil8(q);
    }
}

struct Sizes {
    qint64 srcW, srcH, outW, outH, screenW, screenH;
};

Sizes ComputeSizes(const QStringList& queueRow, const QString& screen, bool innotab,
                   bool minimalUpscaling, const PictureJob& job, QStringList* log)
{
    Sizes s{};
    // Source size after cropping; a crop column left blank means no crop on that side.
    s.srcW = ReadWhole(job.croppedWidth.trimmed().isEmpty() ? job.displayWidth : job.croppedWidth);
    s.srcH =
        ReadWhole(job.croppedHeight.trimmed().isEmpty() ? job.displayHeight : job.croppedHeight);

    // The crop is found on the coded picture; map it to display pixels, on a multiple of 8.
    // Without a known effective size there is nothing to map by.
    const qint64 displayW = ReadWhole(job.displayWidth);
    const qint64 displayH = ReadWhole(job.displayHeight);
    const qint64 effectiveW = ReadWhole(job.effectiveWidth);
    const qint64 effectiveH = ReadWhole(job.effectiveHeight);
    if (displayW > s.srcW && effectiveW > 0)
        s.srcW = Round(Real(displayW) / effectiveW * s.srcW / 8) * 8;
    if (displayH > s.srcH && effectiveH > 0)
        s.srcH = Round(Real(displayH) / effectiveH * s.srcH / 8) * 8;

    const qsizetype x = screen.indexOf(QLatin1Char('x'));
    s.screenW = x >= 0 ? ReadWhole(screen.left(x)) : 0;
    s.screenH = x >= 0 ? ReadWhole(screen.mid(x + 1)) : 0;

    // An aspect the user changed in the preview widens or narrows the source. An aspect that
    // cannot be read (0) changes nothing.
    const double aspect = ReadAspect(queueRow.value(Q::Aspect));
    const double identified = ReadAspect(queueRow.value(Q::IdentifiedAspect));
    if (QString::number(aspect, 'f', 6) != QString::number(identified, 'f', 6) && aspect > 0 &&
        identified > 0)
        s.srcW = Round(Real(s.srcW) / identified * aspect);

    if (s.srcW == 0) s.srcW = 1;
    if (s.srcH == 0) s.srcH = 1;

    // Fit into the screen.
    s.outH = Truncate(Real(s.screenW) / s.srcW * s.srcH);
    s.outW = s.screenW;
    if (s.outH > s.screenH) {
        s.outW = Truncate(Real(s.screenH) / s.srcH * s.srcW);
        s.outH = s.screenH;
    }

    if (!minimalUpscaling) {
        s.outW = Ceil8(s.outW);
        s.outH = Ceil8(s.outH);
        log->append(QStringLiteral("Minimal Upscale not enabled"));
    } else {
        qint64 nW = s.srcW, nH = s.srcH;
        AbsorbNearSize(s.srcW, s.srcH, s.screenW, s.screenH, 0.92L, &nW, &nH);
        s.srcW = nW;
        s.srcH = nH;

        qint64 tW = s.outW, tH = s.outH;
        AbsorbNearSize(s.outW, s.outH, s.screenW, s.screenH, 0.94L, &tW, &tH);
        s.outW = tW;
        s.outH = tH;

        // Wide screens of 854 and 848 pixels: the multiple of 8 above them is one block too
        // wide.
        if (s.srcW == 856 && s.screenW == 854) s.srcW = 854;
        if (s.outW == 856 && s.screenW == 854) s.outW = 854;
        if (s.srcW == 856 && s.screenW == 848) s.srcW = 848;
        if (s.outW == 856 && s.screenW == 848) s.outW = 848;
        if (s.outH == 584 && s.screenH == 580) s.outH = 580;
        log->append(QStringLiteral("Minimal Upscale enabled"));
    }
    if (s.outH == 584 && s.screenH == 580) s.outH = 580;

    s.outW = std::min(s.outW, s.screenW);
    s.outH = std::min(s.outH, s.screenH);

    if (innotab) {
        s.outW = 480;
        s.outH = 272;
    }
    return s;
}

} // namespace

PictureJob PictureJob::FromJobRow(const QStringList& jobRow)
{
    PictureJob job;
    job.templateText = jobRow.value(JobTemplate);
    job.input = jobRow.value(JobInput);
    job.effectiveWidth = jobRow.value(JobEffectiveWidth);
    job.effectiveHeight = jobRow.value(JobEffectiveHeight);
    job.croppedWidth = jobRow.value(JobCroppedWidth);
    job.croppedHeight = jobRow.value(JobCroppedHeight);
    job.displayWidth = jobRow.value(JobDisplayWidth);
    job.displayHeight = jobRow.value(JobDisplayHeight);
    return job;
}

PictureGeometry ComputePictureGeometry(const QStringList& queueRow, const DeviceRow& device,
                                       const Options& options, const PictureJob& job)
{
    PictureGeometry g;
    const QString deviceName = CleanDeviceName(device[DeviceRow::Model]).toLower();
    const bool innotab = (QLatin1Char(' ') + deviceName).contains(QLatin1String("innotab"));

    const Sizes s = ComputeSizes(queueRow, device[DeviceRow::Resolution], innotab,
                                 options.checked(QStringLiteral("smallscale")), job, &g.log);
    g.srcW = s.srcW;
    g.srcH = s.srcH;
    g.outW = s.outW;
    g.outH = s.outH;
    g.screenW = s.screenW;
    g.screenH = s.screenH;

    const QString src = Size(s.srcW, s.srcH, ":");
    const QString out = Size(s.outW, s.outH, ":");
    const QString screen = Size(s.screenW, s.screenH, ":");
    const QString srcLog = Size(s.srcW, s.srcH, "x");
    const QString outLog = Size(s.outW, s.outH, "x");
    const QString screenLog = Size(s.screenW, s.screenH, "x");

    // Picture adjustments.
    QString chain;
    const QString brightness = AdjustmentText(device[DeviceRow::Brightness]);
    const QString contrast = AdjustmentText(device[DeviceRow::Contrast]);
    if (brightness != QLatin1String("0") || contrast != QLatin1String("0"))
        chain = QLatin1String("eq=") + brightness + QLatin1Char(':') + contrast + QLatin1Char(',');

    const bool mp3 = job.input.contains(QLatin1String(".mp3"), Qt::CaseInsensitive);
    const QString innotabScale = QStringLiteral("scale=480:272,");

    // Keep the source size when the device asks for no upscaling ("noscale" marker); a
    // source larger than the target is always scaled down.
    QString tmpl = job.templateText;
    bool keep = false;
    if (tmpl.contains(QLatin1String("noscale"))) {
        tmpl.remove(QLatin1String("noscale"));
        if (innotab && !(QLatin1Char(' ') + chain).contains(QLatin1String("scale")))
            chain.prepend(innotabScale);
        keep = true;
    }
    if (s.outW < s.srcW || s.outH < s.srcH) keep = false;

    // The scaling filter goes in front of the chain; an Innotab device always gets its own
    // size, once.
    const auto prefix = [&](const QString& filter) {
        if (!innotab)
            chain.prepend(filter);
        else if (!chain.contains(QLatin1String("scale")))
            chain.prepend(innotabScale);
    };
    const QString expand = QLatin1String(",expand=") + screen + QLatin1Char(',');
    const QString borders = QLatin1String(" adding borders to match ") + screen;
    if (mp3) {
        prefix(QLatin1String("scale=") + screen + QLatin1Char(','));
    } else if (deviceName.contains(QLatin1String("to mpeg")) &&
               tmpl.contains(QLatin1String("mpeg2video"))) {
        prefix(QLatin1String("scale=") + (keep ? src : out) + expand);
        g.log.append(QLatin1String("Scale:") + screenLog + (keep ? borders : QString()));
    } else if (options.checked(QStringLiteral("radiobutton12"))) {
        prefix(QLatin1String("scale=") + (keep ? src : out) + expand);
        g.log.append(QLatin1String("Scale:") + (keep ? srcLog : outLog) + borders);
    } else if (options.checked(QStringLiteral("radiobutton4x"))) {
        prefix(QLatin1String("scale=") + screen + QLatin1Char(','));
        g.log.append(QLatin1String("Scale:") + srcLog);
    } else {
        prefix(QLatin1String("scale=") + (keep ? src : out) + QLatin1Char(','));
        g.log.append(QLatin1String("Scale:") + (keep ? srcLog : outLog));
    }

    if (options.checked(QStringLiteral("rotate1"))) chain += QLatin1String("rotate=1,");
    if (options.checked(QStringLiteral("rotate2"))) chain += QLatin1String("flip,mirror,");
    if (options.checked(QStringLiteral("rotate3"))) chain += QLatin1String("rotate=2,");

    if (options.checked(QStringLiteral("vf_enhance"))) {
        chain += QLatin1String("hqdn3d=2:1.5:3,");
        g.log << QString() << QStringLiteral(" \"Enhance\" enabled") << QString();
    }

    g.keepSize = keep;
    g.filterChain = chain;
    g.templateText = tmpl;
    g.ffmpegSize = QLatin1String(" -s ") + outLog;
    g.resolution = keep ? Size(s.srcW, s.srcH, " x ") : Size(s.outW, s.outH, " x ");
    return g;
}

QString FinishFilterChain(const QString& chain, const QStringList& queueRow, const QString& input,
                          const Options& options, bool sampleRateFix)
{
    QString result = chain;
    if (!options.checked(QStringLiteral("nodrop"))) result.prepend(QLatin1String("harddup,"));

    if (queueRow.value(Q::EngineInput).contains(QLatin1String(".3gp\"")) &&
        ReadDecimal(queueRow.value(Q::FrameRate)) > 30)
        result += QLatin1String(" -fps 30 ");

    if (sampleRateFix) result += QLatin1String(" -srate 48000 ");

    // Scaler speed: the option's 10 (slowest, best) is the scaler's 0.
    const auto scalerSpeed = [&](const char* value) {
        return QLatin1String(" -sws ") +
               QString::number(10 - RoundHalfEven(options.number(QLatin1String(value))));
    };
    if (input.contains(QLatin1String("-dvd-device"))) {
        if (options.checked(QStringLiteral("enableSWSDVDx"))) result += scalerSpeed("swsdvd");
    } else if (options.checked(QStringLiteral("enableSWSother"))) {
        result += scalerSpeed("swsother");
    }
    return result;
}

} // namespace kestrova
