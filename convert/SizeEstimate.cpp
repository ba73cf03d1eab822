/*
 * Turns each queue row's selected length and the device's bit rates into "Duration" and "Filesize"
 * texts, writes them into the queue, and decides on the large-file warning. SizeEstimate::refresh
 * chains the free functions: it reads the rates, estimates every row, emits queueChanged only if a
 * cell changed, then tests the largest size against the limit. It clears the shared
 * sizeWarningArmed flag before showing the warning.
 */
#include "convert/SizeEstimate.h"

#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/Version.h"
#include "base/Views.h"
#include "detect/SelectionQueue.h"
#include "settings/Options.h"

#include <algorithm>

namespace kestrova {

EstimateRates ReadEstimateRates(const Options& options)
{
    EstimateRates rates;
    rates.videoKbps = options.number(QStringLiteral("vq"));
    rates.audioKbps = options.number(QStringLiteral("aq"));
    // When unchecked, speed stays 0 and EstimateTitle treats the selected length as the played
    // length.
    if (options.checked(QStringLiteral("enableSpeed")))
        rates.speed = options.number(QStringLiteral("spSkinSpinEdit9"));
    return rates;
}

// kbps times seconds over 8 gives kilobytes, and over 1000 more gives megabytes. For example,
// (1000 + 128) × 3600 / 8000 = 507.6, shown as "507.60 MB".
QString FormatSizeMB(qint64 videoKbps, qint64 audioKbps, qint64 seconds)
{
    // asprintf prints "." whatever the locale.
    return QString::asprintf("%3.2f", double(videoKbps + audioKbps) * double(seconds) / 8000) +
           QStringLiteral(" MB");
}

TitleEstimate EstimateTitle(double seconds, const EstimateRates& rates)
{
    // A negative length, for example -5, becomes 0, giving "0.00 MB".
    const double selected = std::max(seconds, 0.0);
    double played = selected;
    TitleEstimate estimate;
    if (rates.speed > 0) {
        // With speed 1.5, a 3600 s selection plays 2400 s, and the size is taken from the 2400.
        played = double(RoundHalfEven(selected / rates.speed));
        estimate.duration =
            FormatClock(played) + QLatin1Char('(') + FormatClock(selected) + QLatin1Char(')');
    } else {
        estimate.duration = FormatClock(selected);
    }
    // The rates are rounded to whole kbps before the size is formatted. Removing the last three
    // characters, " MB", leaves the number read back into megabytes.
    estimate.size = FormatSizeMB(RoundHalfEven(rates.videoKbps), RoundHalfEven(rates.audioKbps),
                                 RoundHalfEven(played));
    // The size as its text says it, to two decimals.
    estimate.megabytes = estimate.size.chopped(3).toDouble();
    return estimate;
}

double EstimateQueueSizes(SelectionQueue& queue, const EstimateRates& rates, bool* changed)
{
    double largest = 0;
    bool anyChange = false;
    for (int row = 1; row < queue.rowCount(); ++row) {
        const QString& length = queue.cell(row, Q::RangeSeconds);
        if (length.isEmpty()) continue;
        const TitleEstimate estimate = EstimateTitle(ParseNumber(length), rates);
        // Compared before the cells are overwritten below; swapping the order would always report
        // no change.
        anyChange = anyChange || queue.cell(row, Q::Duration) != estimate.duration ||
                    queue.cell(row, Q::FileSize) != estimate.size;
        queue.setCell(row, Q::Duration, estimate.duration);
        queue.setCell(row, Q::FileSize, estimate.size);
        largest = std::max(largest, estimate.megabytes);
    }
    if (changed) *changed = anyChange;
    return largest;
}

bool LargeFileWarningDue(double largestMegabytes, double limitMegabytes, bool warningOn, bool armed,
                         const QString& model)
{
    // Written as a negated greater-than, so a NaN size or limit gives no warning.
    if (!(largestMegabytes > limitMegabytes) || !warningOn || !armed) return false;
    // The model is compared case-insensitively, and "xoom" anywhere in it suppresses the warning.
    return !(QLatin1Char(' ') + model.toLower()).contains(QLatin1String("xoom"));
}

QString LargeFileWarningText(double limitMegabytes)
{
    return QStringLiteral("The quality settings of your selected profile will create video files "
                          "larger than ") +
           QString::number(RoundHalfEven(limitMegabytes)) +
           QStringLiteral(" MB, which might result in playback issues for your selected "
                          "device.\r\rTo avoid complications, it is recommended to select a "
                          "different device profile or lower your video quality settings in "
                          "\"Modify\"");
}

SizeEstimate::SizeEstimate(Flags& flags, const Options& options, ViewState& views, CoreHost& host,
                           SelectionQueue& queue, QObject* parent)
    : QObject(parent)
    , m_flags(flags)
    , m_options(options)
    , m_views(views)
    , m_host(host)
    , m_queue(queue)
{}

void SizeEstimate::refresh()
{
    bool changed = false;
    const double largest = EstimateQueueSizes(m_queue, ReadEstimateRates(m_options), &changed);
    if (changed) emit queueChanged();
    if (!LargeFileWarningDue(largest, m_options.number(QStringLiteral("spSkinSpinEdit8")),
                             m_options.checked(QStringLiteral("warning")), m_flags.sizeWarningArmed,
                             m_options.choiceText(QStringLiteral("model"))))
        return;
    // Cleared before the box opens: a change made while it is open shows no second one.
    m_flags.sizeWarningArmed = false;
    showLargeFileWarning();
}

void SizeEstimate::showLargeFileWarning()
{
    const QString text = LargeFileWarningText(m_options.number(QStringLiteral("spSkinSpinEdit8")));
    // The device view opens only when warn returns true.
    if (m_host.warn(ProductName, text)) m_views.show(View::Device);
}

} // namespace kestrova
