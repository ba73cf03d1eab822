#pragma once

#include "convert/CropRules.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

class AppLog;
class EngineHost;
class Flags;
class JobList;
class Options;

// The automatic black-border detection of a job, just before it is converted: sample pictures
// spread over the title, each scanned for uniform edge lines, each side decided by a vote,
// widened to the device's aspect when the border mode asks, and turned into the job's crop
// texts (job columns 42 to 48, 67 and 68). The pictures and the marked copies live in the
// crop folder, SettingsFolder + "Temp/".

// SettingsFolder + "Temp/".
QString CropFolder(const QString& settingsFolder);

// The seconds of the samples: k * d for k = 1 .. count, d = nearest(length / (count * 2)),
// at most 300 (15 for a "dvr-ms" input).
QList<int> SamplePositions(double lengthSeconds, int count, bool dvrMs);

// The two engine runs of one job picture: a 2-second sample clip at the display size
// ("the*engine", for the engine selection of the stage "crop"), and its frame at second 1 as a
// JPEG picture.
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

// The two engine runs of the preview's picture of queue row `queueRow` at `second`: a 3-second
// sample clip at half the display size (columns 53 and 54, the coded size when those are
// unknown) and its frame at second 2. Empty commands when the row has no size.
JobPictureCommands ComposePreviewPictureCommands(const QStringList& queueRow, int second,
                                                 const QString& cropFolder,
                                                 const QString& engineFolder);

// Where the pictures come from: the engines in the program, given pictures in tests.
class CropPictureSource {
public:
    virtual ~CropPictureSource() = default;
    // The picture of job row `row` at `second`. A null picture, with the reason in `why`, when
    // no new picture was made: the previous one is never analysed again.
    virtual QImage jobPicture(JobList& jobs, int row, const QStringList& queueRow, int second,
                              QString* why) = 0;
};

// What AutoCrop reads and reports to besides the job list.
struct AutoCropEnvironment {
    const Options& options; // croppoints, radiobutton3, RADIOBUTTON15
    CropPictureSource& pictures;
    QString cropFolder;
    std::function<bool()> stopRequested;
    std::function<void(const QString&)> log;    // the application log
    std::function<void(const QString&)> status; // the status line
};

enum class AutoCropOutcome {
    UserCrop,   // the user's own crop stays
    CopiedPart, // a later part of a split title took the crop of the part above
    Cropped,    // the vote gave the crop texts
    Uncropped,  // no picture (a "VIDEO*" source, an engine that failed): no crop, logged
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

// The job pictures made by the engines: the sample clip by the crop-stage engine, the frame by
// "ffmpeg2.exe", each run with the crop timer. The timer ticks every `tickMilliseconds` (1000);
// after more than `failsafe` ticks it ends the engine this source started, never another
// one.
class EngineCropPictures : public CropPictureSource {
public:
    EngineCropPictures(EngineHost& engine, Flags& flags, AppLog& log, const Options& options,
                       QString cropFolder, QString engineFolder);
    QImage jobPicture(JobList& jobs, int row, const QStringList& queueRow, int second,
                      QString* why) override;

    // The preview's half-size picture of a queue row (DetectBorders); null with the reason
    // when no new picture was made.
    QImage previewPicture(const QStringList& queueRow, int second, QString* why);

    int tickMilliseconds = 1000;
    // Whether the last picture's engine was ended by the crop timer.
    bool timedOut() const { return m_timedOut; }

private:
    // Runs a command line with the crop timer; false when it could not start or was ended.
    bool runTimed(const QString& commandLine);
    QImage runPictureCommands(const JobPictureCommands& c, const QString& kind, QString* why);

    EngineHost& m_engine;
    Flags& m_flags;
    AppLog& m_log;
    const Options& m_options;
    QString m_cropFolder;
    QString m_engineFolder;
    bool m_timedOut = false;
};

} // namespace kestrova
