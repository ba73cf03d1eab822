#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kestrova {

class Options;
struct DeviceRow;

// The options of a conversion job that concern time, sound and text: the output frame rate,
// the inverse-telecine rate, the video bit-rate cap, the per-job extra options (aspect, audio
// track, subtitles, DVD angle; job column 4), the audio sample-rate fix and the multi-channel
// audio handling. Pure functions over the queue row, the device row and the options; log
// lines are handed back in order for the caller to write.
//
// Queue rows are the 73 cells of a selection-queue row (columns in convert/QueueRow.h);
// cells missing from a short row count as empty.

// A text plus the lines it asks the conversion log for, in order.
struct LoggedText {
    QString text;
    QStringList log;
};

// " -forcedsubsonly" while "Forced Subtitles only" (`forcedx`) is checked, else empty.
QString ForcedSubtitleText(const Options& options);

// The built-in subtitle font argument, " -font \"" + engineFolder + "mplayer/subfont.ttf\"".
// The engine selection later swaps exactly this text for the user's font.
//   engineFolder: EngineFolder, ending in "/".
QString BuiltInFontArgument(const QString& engineFolder);

// The subtitle file of the name overlay and the watermark of a job:
// settingsFolder + "temp/" + outputName + ".srt". The writer of those files uses this path.
QString JobSubtitleFile(const QString& settingsFolder, const QString& outputName);

// --- Frame rate ---

// The frame rate of one job, worked out after the picture geometry.
struct FrameRate {
    // The frame-rate option of the composed line: empty or " -ofps " + rate.
    QString option;
    // What the job's ffmpeg extra options get: empty or " -r " + rate.
    QString ffmpegRate;
    // The base-rate text: the smaller of the device and source rates, kept within 5 to 30,
    // as its shortest decimal text; empty when the template sets "-ofps " itself. Below the
    // source's rate it is a whole part of the source's rate where one keeps at least four
    // fifths of that (50 becomes 25, not 30; 59.94 becomes 29.97), so motion stays even.
    QString baseText;
    // The source frame rate (queue column 9), 0 when empty or not a number.
    double sourceRate = 0;
};

// The frame rate of a job.
//   queueRow:    the job's queue row; reads the source frame rate (column 9).
//   device:      the job's device row; reads its frame rate (column 6) and the screen rating
//                (column 14 when column 13 is "Yes").
//   jobTemplate: the job's template (job column 2) as it stands after the geometry step.
//   outW, outH:  the target size of the geometry step (PictureGeometry::outW, outH).
//   options:     `nofps`, `lockfps`, `nodrop`.
FrameRate ComposeFrameRate(const QStringList& queueRow, const DeviceRow& device,
                           const QString& jobTemplate, qint64 outW, qint64 outH,
                           const Options& options);

// The frame-rate option of one part, when the part is about to be composed: the inverse
// telecine rate ("-ofps 24000/1001", no blank in front) for DVD, Blu-ray and MKV inputs above
// 26 frames per second when no rate is set, the base rate for WMV inputs, and nothing for
// templates that copy the video ("-ovc copy"). The result may be kept as the job's frame-rate
// option: applying this again to it gives the same text.
//   rate:           the job's frame rate; `rate.option` is the current frame-rate option.
//   deviceName:     the job's device name (job column 9); "innotab" devices get no telecine.
//   input:          the job's engine input (job column 6).
//   jobTemplate:    the job's template (job column 2).
//   timeSaverSpeed: the speed factor of "Timesaver video speed:" (`spSkinSpinEdit9`) while
//                   `enableSpeed` is checked, else 0.
//   options:        `ivtc_dvd`, `ivtc_br`, `ivtc_mkv`.
QString PartFrameRate(const FrameRate& rate, const QString& deviceName, const QString& input,
                      const QString& jobTemplate, double timeSaverSpeed, const Options& options);

// --- Bit rate ---

// "don't increase bitrate for avi files" (`same_bitrate`), for each part: a source whose
// video bit rate is below the profile's rate (and above 400 kbit/s) lowers every "=" + the
// profile rate in the template to the source rate. Returns the template and the log lines.
//   jobTemplate:   the job's template (job column 2).
//   sourceBitRate: queue column 6, bits per second.
//   targets:       the target rows of the multi-device list (its title row left out);
//                  every row whose model (column 0), cleaned as the job list shows it, equals
//                  `deviceName` applies, in order.
//   deviceName:    the job's device name (job column 9).
LoggedText CapVideoBitRate(const QString& jobTemplate, const QString& sourceBitRate,
                           const QList<DeviceRow>& targets, const QString& deviceName,
                           const Options& options);

// --- Per-job extra options ---

// The per-job extra options (job column 4), built when the job row is made: aspect, audio
// track, subtitles and DVD angle, in this order. Returns the text and the log lines.
//   queueRow:       the job's queue row, its output name (column 52) already cleaned; reads
//                   the aspect (10), the engine input (22), the audio choice (26), the
//                   subtitle switch and choice (29, 30), the output name (52) and the angle
//                   (64, 65).
//   jobTemplate:    the job's filled template (job column 2).
//   deviceName:     the job's device name (job column 9).
//   engineFolder:   EngineFolder, ending in "/" (the built-in subtitle font).
//   settingsFolder: SettingsFolder, ending in "/" (the overlay and watermark files).
//   options:        `noaid`, `forcedx`, `export_subs`, `cc`, `watermarkx`, `extrasubx`.
LoggedText ComposeExtraOptions(const QStringList& queueRow, const QString& jobTemplate,
                               const QString& deviceName, const QString& engineFolder,
                               const QString& settingsFolder, const Options& options);

// --- Audio ---

// The audio sample-rate fix for 8000 Hz and 11025 Hz sources (the sample-rate text, queue
// column 14, starts with "8" or "11").
struct SampleRateFix {
    bool applies = false; // the filter chain gets " -srate 48000 " (FinishFilterChain)
    QStringList log;      // "audio adjustment fix enabled" when it applies
};
SampleRateFix CheckSampleRateFix(const QStringList& queueRow);

// Multi-channel audio, on the finished command line after the engine selection: keeps or
// takes out "-channels 6 " to match the template's "channels=6", by the markers of the
// chosen audio track ("(5.1)", "(ADTS)", "(TRUEHD)", "(DTS)", "(DCA)"). Returns the command
// line and the log lines.
//   commandLine: the stored command line.
//   audioTrack:  the chosen audio track text (queue column 26).
LoggedText ApplyMultiChannelAudio(const QString& commandLine, const QString& audioTrack);

} // namespace kestrova
