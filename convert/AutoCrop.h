#pragma once

#include "convert/CropRules.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

class AppLog;
class EngineHost;
class Flags;
class JobList;
class Options;

// The automatic black-border detection of a job, just before it is converted: pictures taken
// at positions spread over the title, each scanned for dark lines at its edges, the bars the
// pictures agree on widened to the device's aspect when the border mode asks, and turned into
// the job's crop texts (job columns 42 to 48, 67 and 68). The pictures and their marked copies
// live in the crop folder, SettingsFolder + "Temp/".

// SettingsFolder + "Temp/".
QString CropFolder(const QString& settingsFolder);

// The seconds of the samples: k * d for k = 1 .. count, d = nearest(length / (count * 2)),
// at most 300 (15 for a "dvr-ms" input).
QList<int> SamplePositions(double lengthSeconds, int count, bool dvrMs);

// The file FFmpeg reads for an engine input (job column 6, queue column 22): its one quoted
// absolute path of a regular file, with the encoder's input options around it. Empty for
// what only the encoder reads (a disc title "dvd://", "dvdnav://", "br://"; several files
// joined) and for a path that names no file.
QString SingleFileInput(const QString& engineInput);

// The size the pictures are analysed at: the display size, made smaller so that its longer
// side is at most 960 pixels. Empty for an unknown display size.
QSize AnalysisSize(int displayWidth, int displayHeight);

// The one FFmpeg run that takes the pictures of a file ("ffmpeg2.exe" of the engine folder):
// an input for each position, seeked there before it is opened (to the key frame at or
// before it, or exactly when `exact`), of which the first `frames` pictures are turned
// upright, scaled to `size` and written as luma, as SampleFramePath(k, n) for the k-th
// position (from 1) and its n-th picture (from 1).
QString ComposeSampleFramesCommand(const QString& file, const QList<int>& seconds, QSize size,
                                   int frames, bool exact, const QString& cropFolder,
                                   const QString& engineFolder);
QString SampleFramePath(const QString& cropFolder, int position, int frame);

// The pictures read at each position of a file.
inline constexpr int kFramesPerPosition = 3;

// The two engine runs of one job picture where only the encoder reads the source (a disc
// title): a 2-second sample clip at the display size ("the*engine", for the engine selection
// of the stage "crop"), and its frame at second 1 as a JPEG picture.
struct JobPictureCommands {
    QString sampleClip;
    QString frame;
    QString clipPath;
    QString picturePath;
};
// For job row `jobRow` at `second`; a "dvr-ms" input takes at most second 200. Paths are
// quoted as single arguments.
JobPictureCommands ComposeJobPictureCommands(const QStringList& jobRow, int second,
                                             const QString& cropFolder,
                                             const QString& engineFolder);

// The two engine runs of the preview's picture of queue row `queueRow` at `second` where only
// the encoder reads the source: a 3-second sample clip at half the display size (columns 53
// and 54, the coded size when those are unknown) and its frame at second 2. Empty commands
// when the row has no size.
JobPictureCommands ComposePreviewPictureCommands(const QStringList& queueRow, int second,
                                                 const QString& cropFolder,
                                                 const QString& engineFolder);

// One position's picture: the title as shown (upright, at its display aspect), at any size;
// where several pictures were read at the position, the brightest of each pixel.
struct CropSample {
    int second = 0;
    QImage picture;
};

// What the picture source is asked for.
struct CropSampling {
    QList<int> seconds;
    std::function<bool()> stopRequested;
    std::function<void(const QString&)> status; // shown and logged
};

// Where the pictures come from: the engines in the program, given pictures in tests.
class CropPictureSource {
public:
    virtual ~CropPictureSource() = default;
    // The pictures of job row `row` at the seconds asked for, in their order; a position
    // without a picture is left out. When none was made, the reason is in `why`. A stop ends
    // the taking.
    virtual QList<CropSample> jobPictures(JobList& jobs, int row, const QStringList& queueRow,
                                          const CropSampling& sampling, QString* why) = 0;
};

// What AutoCrop reads and reports to besides the job list.
struct AutoCropEnvironment {
    const Options& options; // croppoints, radiobutton3, RADIOBUTTON15
    CropPictureSource& pictures;
    QString cropFolder;
    std::function<bool()> stopRequested;        // Stop, and Skip in a conversion run
    std::function<void(const QString&)> log;    // the application log
    std::function<void(const QString&)> status; // the status line
};

enum class AutoCropOutcome {
    UserCrop,   // the user's own crop stays
    CopiedPart, // a later part of a split title took the crop of the part above
    Cropped,    // the pictures gave the crop texts (none where they agreed on no bar)
    Uncropped,  // no picture (an engine that failed or was ended): no crop, logged
    Stopped,    // a stop came during the sampling: the crop texts were not made
};

// AutoCrop for job row `row`, made from queue row `queueRow` (which it only reads).
AutoCropOutcome AutoCrop(JobList& jobs, int row, const QStringList& queueRow,
                         AutoCropEnvironment& environment);

// The crop timer around one engine run: `engineBusy` and the preview and scan flags say that a
// sample engine runs (its status lines are neither conversion progress nor an identify run's),
// the timer ticks every `tickMilliseconds`, and after more than `failsafe` ticks (10 to 60
// seconds) it ends the engine of this command line, never another one, and calls `ended` with
// the limit. The flags are as before afterwards. False when the engine could not start or was
// ended; `timedOut` says whether it was ended.
bool RunWithCropTimer(EngineHost& engine, Flags& flags, const Options& options,
                      const QString& commandLine, int tickMilliseconds,
                      const std::function<void(int failsafe)>& ended, bool* timedOut);

// The job pictures made by the engines, each run with the crop timer: for a file, one FFmpeg
// run for all positions; for a disc title, per position a sample clip by the crop-stage engine
// and its frame by "ffmpeg2.exe". The timer ticks every `tickMilliseconds` (1000); after more
// than `failsafe` ticks it ends the engine this source started, never another one.
class EngineCropPictures : public CropPictureSource {
public:
    EngineCropPictures(EngineHost& engine, Flags& flags, AppLog& log, const Options& options,
                       QString cropFolder, QString engineFolder);
    QList<CropSample> jobPictures(JobList& jobs, int row, const QStringList& queueRow,
                                  const CropSampling& sampling, QString* why) override;

    // The preview's half-size picture of a queue row (DetectBorders) at `second`; null with
    // the reason when no new picture was made.
    QImage previewPicture(const QStringList& queueRow, int second, QString* why);

    int tickMilliseconds = 1000;
    // Whether the last picture's engine was ended by the crop timer.
    bool timedOut() const { return m_timedOut; }

private:
    // Runs a command line with the crop timer; false when it could not start or was ended.
    bool runTimed(const QString& commandLine);
    // The pictures of a file by one FFmpeg run; `frames` a position.
    QList<CropSample> fileFrames(const QString& file, const QList<int>& seconds, QSize size,
                                 int frames, bool exact, QString* why);
    QImage runPictureCommands(const JobPictureCommands& c, const QString& kind, QString* why);

    EngineHost& m_engine;
    Flags& m_flags;
    AppLog& m_log;
    const Options& m_options;
    QString m_cropFolder;
    QString m_engineFolder;
    bool m_timedOut = false;
    QString m_lastEngineLine; // the last line the engine printed
};

} // namespace kestrova
