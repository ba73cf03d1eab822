#pragma once

#include <QObject>
#include <QString>

namespace kestrova {

class CoreHost;
class Flags;
class Options;
class SelectionQueue;
class ViewState;

// The bit rates and the time saver the estimates are made with: those of the current device.
struct EstimateRates {
    double videoKbps = 0; // `vq`
    double audioKbps = 0; // `aq`
    double speed = 0;     // `spSkinSpinEdit9` while `enableSpeed` is checked, else 0
};
EstimateRates ReadEstimateRates(const Options& options);

// The size of (videoKbps + audioKbps) x seconds in megabytes of 1,000,000 bytes, with two
// decimals and "." whatever the locale: FormatSizeMB(768, 128, 60) is "6.72 MB".
QString FormatSizeMB(qint64 videoKbps, qint64 audioKbps, qint64 seconds);

// The "Duration" and "Filesize" texts of a title of `seconds` selected length, and the size
// as the text says it. With the time saver the duration reads as played and then as
// selected, "0:54:33(1:00:00)", and the size counts the played seconds. A negative length (a
// start point after the stop point) counts as 0.
struct TitleEstimate {
    QString duration;
    QString size;
    double megabytes = 0;
};
TitleEstimate EstimateTitle(double seconds, const EstimateRates& rates);

// Writes "Duration" and "Filesize" (columns 25 and 36) of every queue row from its selected
// length (column 35); a row without one keeps both. Returns the largest estimate in
// megabytes, 0 when there is none; `changed` tells whether a cell changed.
double EstimateQueueSizes(SelectionQueue& queue, const EstimateRates& rates,
                          bool* changed = nullptr);

// Whether the largest estimate calls for the large-file warning: it passes the limit
// (strictly), the warning is on and armed, and the model is not one of the "xoom" tablets,
// which play files of any size.
bool LargeFileWarningDue(double largestMegabytes, double limitMegabytes, bool warningOn, bool armed,
                         const QString& model);
QString LargeFileWarningText(double limitMegabytes);

// `SetFilesize2`: the size estimates of the queue, recomputed whenever the selected lengths,
// the bit rates or the time saver change, and the one-time warning when the largest passes
// the limit of "Warn for filesizes over". The warning is shown at most once per chosen model
// (`sizeWarningArmed`); "OK" opens the device settings as "Modify" does.
class SizeEstimate : public QObject {
    Q_OBJECT
public:
    SizeEstimate(Flags& flags, const Options& options, ViewState& views, CoreHost& host,
                 SelectionQueue& queue, QObject* parent = nullptr);

    void refresh();
    // `ShowLargeFileWarning`.
    void showLargeFileWarning();

signals:
    // Estimates in the queue changed.
    void queueChanged();

private:
    Flags& m_flags;
    const Options& m_options;
    ViewState& m_views;
    CoreHost& m_host;
    SelectionQueue& m_queue;
};

} // namespace kestrova
