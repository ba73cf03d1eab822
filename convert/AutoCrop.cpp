#include "convert/AutoCrop.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "convert/JobList.h"
#include "convert/JobRow.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace kestrova {

namespace {

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

bool IsDvrMs(const QString& input)
{
    return input.contains(QLatin1String("dvr-ms"));
}

// Lines across the picture at the crop: column left, column W - right, row top, row H - bottom.
QImage Marked(const QImage& picture, const CropBox& c, QColor colour)
{
    QImage marked = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&marked);
    painter.setPen(colour);
    const int w = marked.width();
    const int h = marked.height();
    painter.drawLine(0, c.top, w - 1, c.top);
    painter.drawLine(0, h - c.bottom, w - 1, h - c.bottom);
    painter.drawLine(c.left, 0, c.left, h - 1);
    painter.drawLine(w - c.right, 0, w - c.right, h - 1);
    return marked;
}

void SaveMarked(AutoCropEnvironment& env, const QImage& picture, const CropBox& c, QColor colour,
                const QString& name)
{
    if (picture.isNull()) return;
    const QString path = env.cropFolder + name + S(".jpg");
    if (!QDir().mkpath(env.cropFolder) || !Marked(picture, c, colour).save(path, "JPEG", 50))
        env.log(S("Crop detection: could not write ") + path);
}

void SetCrop(JobList& jobs, int row, const CropBox& c)
{
    jobs.setCell(row, J::CropLeft, QString::number(std::max(0, c.left)));
    jobs.setCell(row, J::CropRight, QString::number(std::max(0, c.right)));
    jobs.setCell(row, J::CropTop, QString::number(std::max(0, c.top)));
    jobs.setCell(row, J::CropBottom, QString::number(std::max(0, c.bottom)));
}

void SetTexts(JobList& jobs, int row, const CropTexts& t)
{
    jobs.setCell(row, J::CropFilter, t.filter);
    jobs.setCell(row, J::CroppedWidth, QString::number(t.width));
    jobs.setCell(row, J::CroppedHeight, QString::number(t.height));
    jobs.setCell(row, J::PlayerClip, t.playerClip);
    jobs.setCell(row, J::FfmpegCrop, t.ffmpegCrop);
}

// No crop: the job is converted with its whole picture.
void ClearCrop(JobList& jobs, int row)
{
    SetCrop(jobs, row, {});
    for (int column : {int(J::CropFilter), int(J::CroppedWidth), int(J::CroppedHeight),
                       int(J::PlayerClip), int(J::FfmpegCrop)})
        jobs.setCell(row, column, QString());
}

double Number(const QString& text)
{
    return ParseNumber(text);
}

} // namespace

QString CropFolder(const QString& settingsFolder)
{
    return settingsFolder + S("Temp/");
}

QList<int> SamplePositions(double lengthSeconds, int count, bool dvrMs)
{
    QList<int> positions;
    if (count < 1) return positions;
    qint64 d = RoundHalfEven(lengthSeconds / (count * 2.0));
    if (d >= 301) d = 300;
    if (dvrMs && d >= 16) d = 15;
    d = std::max<qint64>(0, d);
    for (int k = 1; k <= count; ++k)
        positions << int(k * d);
    return positions;
}

JobPictureCommands ComposeJobPictureCommands(const QStringList& jobRow, int second,
                                             const QString& cropFolder, const QString& engineFolder)
{
    const QString input = jobRow.value(J::Input);
    if (IsDvrMs(input) && second > 200) second = 200;
    JobPictureCommands c;
    c.clipPath = cropFolder + S("temp.avi");
    c.picturePath = cropFolder + S("temp.jpg");
    c.sampleClip = S("the*engine -vc mpeg12, -vf scale=") + jobRow.value(J::DisplayWidth) + S(":") +
                   jobRow.value(J::DisplayHeight) + S(" ") +
                   S(" -endpos 2 -nosound -ovc lavc -lavcopts vcodec=mpeg4 ") + input + S(" -o ") +
                   QuoteArgument(c.clipPath) + S(" -ss ") + QString::number(second);
    const QString aspect = jobRow.value(Q::Aspect);
    if (!aspect.isEmpty() && !aspect.startsWith(QLatin1Char('0')))
        c.sampleClip += S(" -aspect ") + aspect;
    c.frame = QuoteArgument(engineFolder + S("ffmpeg2.exe")) + S(" -y -ss 1 -i ") +
              QuoteArgument(c.clipPath) + S(" -f image2 -vframes 1 -an ") +
              QuoteArgument(c.picturePath);
    return c;
}

JobPictureCommands ComposePreviewPictureCommands(const QStringList& queueRow, int second,
                                                 const QString& cropFolder,
                                                 const QString& engineFolder)
{
    const QString input = queueRow.value(Q::EngineInput);
    if (IsDvrMs(input) && second > 20) second = 20;
    int width = int(Number(queueRow.value(Q::DisplayWidth)));
    int height = int(Number(queueRow.value(Q::DisplayHeight)));
    if (width < 2 || height < 2) {
        width = int(Number(queueRow.value(Q::Width)));
        height = int(Number(queueRow.value(Q::Height)));
    }
    JobPictureCommands c;
    if (width < 2 || height < 2 || input.trimmed().isEmpty()) return c;
    c.clipPath = cropFolder + S("temp.avi");
    c.picturePath = cropFolder + S("temp.jpg");
    const QString aspect = queueRow.value(Q::Aspect);
    const QString a = !aspect.isEmpty() && !aspect.startsWith(QLatin1Char('0'))
                          ? S(" -aspect ") + aspect
                          : QString();
    c.sampleClip = S("the*engine -vc mpeg12, -vf scale=") + QString::number(width / 2) + S(":") +
                   QString::number(height / 2) + S(" ") + a + S(" -endpos 3 -ss ") +
                   QString::number(std::max(0, second)) +
                   S(" -nosound -ovc lavc -lavcopts vcodec=mpeg4 ") + input + S(" -o ") +
                   QuoteArgument(c.clipPath);
    c.frame = QuoteArgument(engineFolder + S("ffmpeg2.exe")) + S(" -y -ss 2 -i ") +
              QuoteArgument(c.clipPath) + S(" -f image2 -vframes 1 -an ") +
              QuoteArgument(c.picturePath);
    return c;
}

AutoCropOutcome AutoCrop(JobList& jobs, int row, const QStringList& queueRow,
                         AutoCropEnvironment& env)
{
    // 1. A crop the user set stays.
    for (int column : {int(J::CropLeft), int(J::CropRight), int(J::CropTop), int(J::CropBottom)})
        if (Number(jobs.cell(row, column)) >= 1) return AutoCropOutcome::UserCrop;

    // 2. A later part of a split title takes the crop of the part above.
    if (jobs.cell(row, J::Number).contains(QLatin1String("p2)")) && row > 1) {
        for (int column :
             {int(J::CropFilter), int(J::CroppedWidth), int(J::CroppedHeight), int(J::DisplayWidth),
              int(J::DisplayHeight), int(J::PlayerClip), int(J::FfmpegCrop)})
            jobs.setCell(row, column, jobs.cell(row - 1, column));
        return AutoCropOutcome::CopiedPart;
    }

    jobs.setCell(row, J::StatusCopy, S("Cropdetection"));
    if (jobs.cell(row, J::DisplayWidth).trimmed().isEmpty())
        jobs.setCell(row, J::DisplayWidth, queueRow.value(Q::Width));
    if (jobs.cell(row, J::DisplayHeight).trimmed().isEmpty())
        jobs.setCell(row, J::DisplayHeight, queueRow.value(Q::Height));

    // A "VIDEO*" source gives no sample clip, so there is no picture of this title.
    if (queueRow.value(Q::Kind) == QLatin1String("VIDEO*")) {
        ClearCrop(jobs, row);
        env.log(S("Crop detection: no sample pictures are taken of a VIDEO* source; ") +
                jobs.cell(row, J::FileName) + S(" is converted without cropping"));
        return AutoCropOutcome::Uncropped;
    }

    const int count = std::clamp(env.options.integer(S("croppoints")), 1, 15);
    const QList<int> positions = SamplePositions(Number(jobs.cell(row, J::Seconds)), count,
                                                 IsDvrMs(jobs.cell(row, J::Input)));
    QList<CropBox> samples(count);
    QImage last;
    bool stopped = false;
    for (int k = 1; k <= count; ++k) {
        if (env.stopRequested()) {
            stopped = true;
            break;
        }
        const QString scanning =
            QStringLiteral("Crop detection : scanning position %1 of %2").arg(k).arg(count);
        env.status(scanning);
        env.log(scanning);
        QString why;
        const QImage picture =
            env.pictures.jobPicture(jobs, row, queueRow, positions.at(k - 1), &why);
        if (env.stopRequested()) {
            stopped = true;
            break;
        }
        if (!CanAnalyse(picture)) {
            ClearCrop(jobs, row);
            env.log(S("Crop detection: no picture at position ") + QString::number(k) + S(" of ") +
                    QString::number(count) + S(" (") +
                    (why.isEmpty() ? S("the picture is empty or unreadable") : why) + S("); ") +
                    jobs.cell(row, J::FileName) + S(" is converted without cropping"));
            env.status(QString());
            return AutoCropOutcome::Uncropped;
        }
        const CropBox found = ScanSampleBorders(PaletteQuantised(picture));
        samples[k - 1] = found;
        last = picture;
        SaveMarked(env, picture, found, Qt::red, QString::number(k));
    }

    // The rows not sampled keep 0 and take part in the vote.
    CropBox crop = VoteBorders(samples);
    SetCrop(jobs, row, crop);
    const bool completely = env.options.checked(S("radiobutton3"));
    const bool partial = env.options.checked(S("RADIOBUTTON15"));
    if (completely || partial) {
        int dw = 0;
        int dh = 0;
        if (ParseScreenSize(jobs.cell(row, J::ScreenSize), &dw, &dh)) {
            const FitSizes sizes{Number(jobs.cell(row, J::SourceWidth)),
                                 Number(jobs.cell(row, J::SourceHeight)),
                                 Number(jobs.cell(row, J::DisplayWidth)),
                                 Number(jobs.cell(row, J::DisplayHeight)),
                                 double(dw),
                                 double(dh)};
            crop =
                FitDeviceAspect(crop, sizes, completely ? FitMode::Completely : FitMode::Partial);
            SetCrop(jobs, row, crop);
        }
    }
    SaveMarked(env, last, crop, Qt::green, jobs.cell(row, J::FileName));
    QFile::remove(env.cropFolder + S("temp.avi"));
    env.status(QString());
    if (stopped) return AutoCropOutcome::Stopped;

    // The crop in display pixels becomes the coded-pixel crop texts. No queue row is touched.
    SetTexts(jobs, row,
             JobCropTexts(crop, Number(queueRow.value(Q::Width)), Number(queueRow.value(Q::Height)),
                          Number(queueRow.value(Q::DisplayWidth)),
                          Number(queueRow.value(Q::DisplayHeight)),
                          int(Number(jobs.cell(row, J::SourceWidth))),
                          int(Number(jobs.cell(row, J::SourceHeight)))));
    return AutoCropOutcome::Cropped;
}

// --- The engines ----------------------------------------------------------------------------

EngineCropPictures::EngineCropPictures(EngineHost& engine, Flags& flags, AppLog& log,
                                       const Options& options, QString cropFolder,
                                       QString engineFolder)
    : m_engine(engine)
    , m_flags(flags)
    , m_log(log)
    , m_options(options)
    , m_cropFolder(std::move(cropFolder))
    , m_engineFolder(std::move(engineFolder))
{}

bool RunWithCropTimer(EngineHost& engine, Flags& flags, const Options& options,
                      const QString& commandLine, int tickMilliseconds,
                      const std::function<void(int failsafe)>& ended, bool* timedOut)
{
    // The crop engines' status lines are no conversion progress (the run does not read them
    // while they run), and they neither end the engine as an identify run's would nor move a
    // preview's slider.
    const bool conversionWas = flags.conversionActive;
    const bool previewWas = flags.previewActive;
    const bool scanWas = flags.pendingScanBusy;
    flags.conversionActive = false;
    flags.previewActive = true;
    flags.pendingScanBusy = true;
    int ticks = 0;
    bool endedHere = false;
    const int failsafe = std::clamp(options.integer(S("failsafe")), 10, 60);
    QTimer timer;
    timer.setInterval(tickMilliseconds);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Only the engine started here counts and is ended: the runner runs one engine at a
        // time, and this command line.
        if (!engine.runner.isRunning() || engine.runner.commandLine() != commandLine) return;
        if (++ticks <= failsafe) return;
        timer.stop();
        endedHere = true;
        if (ended) ended(failsafe);
        engine.runner.terminate();
    });
    timer.start();
    const bool started = engine.runEngine(commandLine);
    timer.stop();
    flags.conversionActive = conversionWas;
    flags.previewActive = previewWas;
    flags.pendingScanBusy = scanWas;
    if (timedOut) *timedOut = endedHere;
    return started && !endedHere;
}

bool EngineCropPictures::runTimed(const QString& commandLine)
{
    bool ended = false;
    const bool ran = RunWithCropTimer(
        m_engine, m_flags, m_options, commandLine, tickMilliseconds,
        [this](int failsafe) {
            m_log.write(QStringLiteral("Crop detection: the engine gave no picture within %1 "
                                       "seconds and was ended")
                            .arg(failsafe));
        },
        &ended);
    m_timedOut = m_timedOut || ended;
    return ran;
}

QImage EngineCropPictures::jobPicture(JobList& jobs, int row, const QStringList& queueRow,
                                      int second, QString* why)
{
    return runPictureCommands(
        ComposeJobPictureCommands(jobs.grid.row(row), second, m_cropFolder, m_engineFolder),
        queueRow.value(Q::Kind).toLower(), why);
}

QImage EngineCropPictures::previewPicture(const QStringList& queueRow, int second, QString* why)
{
    const JobPictureCommands c =
        ComposePreviewPictureCommands(queueRow, second, m_cropFolder, m_engineFolder);
    if (c.sampleClip.isEmpty()) {
        *why = S("the title's picture size is not known");
        return {};
    }
    return runPictureCommands(c, queueRow.value(Q::Kind).toLower(), why);
}

QImage EngineCropPictures::runPictureCommands(const JobPictureCommands& c, const QString& kind,
                                              QString* why)
{
    m_timedOut = false;
    // Never the picture of an earlier sample or title.
    QFile::remove(c.clipPath);
    QFile::remove(c.picturePath);
    if (!QDir().mkpath(m_cropFolder)) {
        *why = S("the folder ") + m_cropFolder + S(" cannot be made");
        return {};
    }
    m_engine.waitForEngine();
    m_engine.runner.setCommandLine(c.sampleClip);
    m_engine.selectEngine(kind, S("crop"));
    const QString clipLine = m_engine.runner.commandLine();
    if (!runTimed(clipLine) || !QFileInfo(c.clipPath).size()) {
        *why = m_timedOut ? S("the sample clip's engine was ended by the fail-safe")
                          : S("the engine made no sample clip");
        QFile::remove(c.clipPath);
        return {};
    }
    m_engine.runner.setWorkingDirectory(m_engineFolder);
    if (!runTimed(c.frame) || !QFileInfo::exists(c.picturePath)) {
        *why = m_timedOut ? S("the frame's engine was ended by the fail-safe")
                          : S("no frame could be taken from the sample clip");
        QFile::remove(c.clipPath);
        QFile::remove(c.picturePath);
        return {};
    }
    QImage picture(c.picturePath);
    QFile::remove(c.clipPath);
    QFile::remove(c.picturePath);
    if (picture.isNull()) *why = S("the picture could not be read");
    return picture;
}

} // namespace kestrova
