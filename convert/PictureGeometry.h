#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kestrova {

class Options;
struct DeviceRow;

// Picture geometry of one conversion job: the source size after cropping, the size the
// device gets, and the encoder's video filter chain.
//
// Sizes are kept on multiples of 8, small differences between source and screen are
// absorbed instead of scaled ("Enable Minimal Upscaling"), and a few screen sizes common on
// small players get exact corrections (856 wide on 854 and 848 screens, 584 high on 580).

// The values of the job row that the geometry reads. A job row starts as a copy of its
// queue row; these are the cells that may differ from the queue row by the time the job is
// composed. `FromJobRow` reads them from the job row's columns.
struct PictureJob {
    QString templateText;    // job column 2: the filled template, "noscale" marker included
    QString input;           // job column 6: the engine input (a TiVo step may have replaced it)
    QString effectiveWidth;  // job column 27: display width, capped by the coded width
    QString effectiveHeight; // job column 28
    QString croppedWidth;    // job column 47, written by crop detection; blank: display width
    QString croppedHeight;   // job column 48; blank: display height
    QString displayWidth;    // job column 53
    QString displayHeight;   // job column 54

    // Cells missing from a short row count as empty.
    static PictureJob FromJobRow(const QStringList& jobRow);
};

// What the geometry step works out for one job.
struct PictureGeometry {
    qint64 srcW = 0; // source size after cropping, aspect change and minimal upscaling
    qint64 srcH = 0;
    qint64 outW = 0; // target size
    qint64 outH = 0;
    qint64 screenW = 0; // the device's screen, from its "W x H" text
    qint64 screenH = 0;
    bool keepSize = false; // the keep-size decision: true "keep", false "scale"

    // Comma-terminated encoder video filters: scaling, picture adjustment, rotation,
    // denoise ("scale=320:184," for the common case). FinishFilterChain completes it after
    // the frame-rate step.
    QString filterChain;
    // The job's template with the "noscale" marker taken out (job column 2).
    QString templateText;
    // The ffmpeg size option, " -s " + outW + "x" + outH, added to the ffmpeg extra options.
    QString ffmpegSize;
    // The resulting picture size shown in the job list, "320 x 184" (job columns 10 and 72).
    QString resolution;
    // Lines for the conversion log, in order.
    QStringList log;
};

// The geometry step of a job: sizes, keep-size decision and filter chain up to the frame-rate
// step.
//   queueRow: the job's queue row (job column 58 names it); reads its aspect (column 10) and
//             identified aspect (column 72).
//   device:   the job's device row; reads its name (column 0, cleaned as the job list shows
//             it), screen size (column 1) and brightness and contrast (columns 7 and 8).
//   options:  `smallscale`, `radiobutton12`, `radiobutton4x`, `rotate1` to `rotate3`,
//             `vf_enhance`.
//   job:      the job row's own values (see PictureJob).
// Device names are matched in any letter case ("innotab", "to mpeg").
PictureGeometry ComputePictureGeometry(const QStringList& queueRow, const DeviceRow& device,
                                       const Options& options, const PictureJob& job);

// The filter additions after the frame-rate step: "harddup," in front unless `nodrop` (an
// engine option) is checked, " -fps 30 " for 3GP sources above 30 frames per second, " -srate 48000
// " when the audio sample-rate fix applies, and the scaler speed " -sws N" for DVD or other inputs.
//   chain:         PictureGeometry::filterChain.
//   queueRow:      the job's queue row; reads the engine input (column 22) and the frame
//                  rate (column 9).
//   input:         the job's engine input (job column 6); decides DVD or other scaler speed.
//   sampleRateFix: whether the frame-rate and audio step asked for " -srate 48000 ".
QString FinishFilterChain(const QString& chain, const QStringList& queueRow, const QString& input,
                          const Options& options, bool sampleRateFix);

} // namespace kestrova
