/*
 * Finds the dark bars around a job's picture and writes the crop into the job's row. AutoCrop
 * keeps a user's crop, copies the part above for a later split part, or else samples pictures over
 * the title's first half, drops repeats, scans each for dark lines and turns the agreed borders
 * into crop values. EngineCropPictures supplies the pictures: one FFmpeg run seeking every
 * position for a single input file, a sample clip per position for a disc title. RunWithCropTimer
 * runs each engine under swapped flags and a fail-safe timer. Temporary files in the crop folder
 * are removed before and after use.
 */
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

// A plain, case-sensitive substring test on the whole input text.
bool IsDvrMs(const QString& input)
{
    return input.contains(QLatin1String("dvr-ms"));
}

// Lines across the picture at the crop: column left, column W - right, row top, row H - bottom.
QImage Marked(const QImage& picture, const CropBox& c, QColor colour)
{
    // Converted so that the red and green lines keep their colour on grey pictures.
    QImage marked = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&marked);
    painter.setPen(colour);
    const int w = marked.width();
    const int h = marked.height();
    painter.drawLine(0, c.top, w - 1, c.top);
    // A side of 0 puts its line at row h or column w, outside the picture, so nothing shows for
    // it.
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
    // The folder is made again on every save; a failed save is only logged, at JPEG quality 50.
    if (!QDir().mkpath(env.cropFolder) || !Marked(picture, c, colour).save(path, "JPEG", 50))
        env.log(S("Crop detection: could not write ") + path);
}

void SetCrop(JobList& jobs, int row, const CropBox& c)
{
    // Negative sides are written as 0.
    jobs.setCell(row, J::CropLeft, QString::number(std::max(0, c.left)));
    jobs.setCell(row, J::CropRight, QString::number(std::max(0, c.right)));
    jobs.setCell(row, J::CropTop, QString::number(std::max(0, c.top)));
    jobs.setCell(row, J::CropBottom, QString::number(std::max(0, c.bottom)));
}

void SetTexts(JobList& jobs, int row, const CropTexts& t)
{
    // No crop: no filter, and the cropped size is the picture's.
    const bool none = t.filter.isEmpty();
    jobs.setCell(row, J::CropFilter, t.filter);
    jobs.setCell(row, J::CroppedWidth, none ? QString() : QString::number(t.width));
    jobs.setCell(row, J::CroppedHeight, none ? QString() : QString::number(t.height));
    jobs.setCell(row, J::PlayerClip, t.playerClip);
    jobs.setCell(row, J::FfmpegCrop, t.ffmpegCrop);
}

// The dark lines of one side for the log: "12" at a lit edge, "12 (faint)" where the picture
// beyond them is dim, "dark throughout" where it was dark to a third of the picture.
QString DarkText(const SideScan& side)
{
    // E.g. dark 12 at a dim edge gives "12 (faint)"; a dark count of 0 is never marked faint.
    if (!side.bounded) return S("dark throughout");
    return QString::number(side.dark) + (side.edge || side.dark == 0 ? QString() : S(" (faint)"));
}

// No crop: the job is converted with its whole picture.
void ClearCrop(JobList& jobs, int row)
{
    // Writes the sides of a default CropBox, then empties the five derived cells.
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
    // Appended without a separator, so settingsFolder must already end in one.
    return settingsFolder + S("Temp/");
}

QList<int> SamplePositions(double lengthSeconds, int count, bool dvrMs)
{
    QList<int> positions;
    if (count < 1) return positions;
    // The spacing d is length / (2 × count), rounded half to even: 3600 s with 4 positions gives
    // 450, capped to 300, so 300, 600, 900 and 1200; 100 s with 5 gives 10 to 50. The last
    // position lands at half the length unless capped.
    qint64 d = RoundHalfEven(lengthSeconds / (count * 2.0));
    if (d >= 301) d = 300;
    if (dvrMs && d >= 16) d = 15;
    // A negative or unknown length gives d 0, so every position is second 0.
    d = std::max<qint64>(0, d);
    for (int k = 1; k <= count; ++k)
        positions << int(k * d);
    return positions;
}

// Returns the one argument that is an absolute path to an existing file; options and relative
// paths are skipped.
QString SingleFileInput(const QString& engineInput)
{
    QString file;
    for (const QString& argument : SplitCommandLine(engineInput)) {
        // Any stream address, or a second file below, means no single file: the disc path is used
        // instead.
        if (argument.contains(QLatin1String("://"))) return {};
        if (argument.startsWith(QLatin1Char('-')) || !QDir::isAbsolutePath(argument) ||
            !QFileInfo(argument).isFile())
            continue;
        if (!file.isEmpty()) return {};
        file = argument;
    }
    return file;
}

QSize AnalysisSize(int displayWidth, int displayHeight)
{
    // An unknown display size gives an invalid QSize, which sends jobPictures to the disc path.
    if (displayWidth < 2 || displayHeight < 2) return {};
    // The longer side is brought down to 960 and never scaled up: 1920x1080 gives 960x540, 720x576
    // stays as it is.
    const double f = std::min(1.0, 960.0 / std::max(displayWidth, displayHeight));
    return {std::max(2, int(std::lround(displayWidth * f))),
            std::max(2, int(std::lround(displayHeight * f)))};
}

QString SampleFramePath(const QString& cropFolder, int position, int frame)
{
    // Matches the "crop-N-%d.pgm" outputs, where image2 numbers the frames from 1.
    return cropFolder + QStringLiteral("crop-%1-%2.pgm").arg(position).arg(frame);
}

QString ComposeSampleFramesCommand(const QString& file, const QList<int>& seconds, QSize size,
                                   int frames, bool exact, const QString& cropFolder,
                                   const QString& engineFolder)
{
    // Each position is an input of its own, seeked before it is read, so that nothing before
    // it is decoded: from the key frame at or before it, whose pictures are timed from 0 so
    // that none is dropped as lying before the position. One decoding thread an input: more
    // would decode pictures ahead that are never used. "V" leaves out cover pictures. FFmpeg
    // turns the picture upright itself.
    QString line = QuoteArgument(engineFolder + S("ffmpeg2.exe")) +
                   S(" -hide_banner -nostdin -nostats -loglevel error -y");
    QStringList graph;
    QString outputs;
    for (qsizetype k = 0; k < seconds.size(); ++k) {
        const QString number = QString::number(k + 1);
        // With exact (the preview), accurate seeking stays and no setpts is added, so the picture
        // is the one at that second rather than at the key frame before it.
        line += exact ? S(" -threads 1") : S(" -threads 1 -noaccurate_seek");
        // Negative positions seek to 0.
        line += S(" -ss ") + QString::number(std::max(0, seconds.at(k))) + S(" -i ") +
                QuoteArgument(file);
        // E.g. two positions give "[0:V:0]...[p1];[1:V:0]...[p2]", written to crop-1-%d.pgm and
        // crop-2-%d.pgm.
        graph << S("[") + QString::number(k) + S(":V:0]") +
                     (exact ? QString() : S("setpts=PTS-STARTPTS,")) + S("scale=") +
                     QString::number(size.width()) + S(":") + QString::number(size.height()) +
                     S(":flags=area,format=gray[p") + number + S("]");
        outputs += S(" -map [p") + number + S("] -frames:v ") + QString::number(frames) +
                   S(" -f image2 ") +
                   QuoteArgument(cropFolder + S("crop-") + number + S("-%d.pgm"));
    }
    return line + S(" -filter_complex ") + QuoteArgument(graph.join(QLatin1Char(';'))) + outputs;
}

JobPictureCommands ComposeJobPictureCommands(const QStringList& jobRow, int second,
                                             const QString& cropFolder, const QString& engineFolder)
{
    const QString input = jobRow.value(J::Input);
    // DVR-MS inputs seek no further than second 200.
    if (IsDvrMs(input) && second > 200) second = 200;
    JobPictureCommands c;
    c.clipPath = cropFolder + S("temp.avi");
    c.picturePath = cropFolder + S("temp.jpg");
    // The input cell is appended as it stands, since it may hold several engine arguments; the
    // clip is 2 seconds without sound.
    c.sampleClip = S("the*engine -vc mpeg12, -vf scale=") + jobRow.value(J::DisplayWidth) + S(":") +
                   jobRow.value(J::DisplayHeight) + S(" ") +
                   S(" -endpos 2 -nosound -ovc lavc -lavcopts vcodec=mpeg4 ") + input + S(" -o ") +
                   QuoteArgument(c.clipPath) + S(" -ss ") + QString::number(second);
    const QString aspect = jobRow.value(Q::Aspect);
    // An empty aspect, or one starting with '0' such as "0", adds no aspect option.
    if (!aspect.isEmpty() && !aspect.startsWith(QLatin1Char('0')))
        c.sampleClip += S(" -aspect ") + aspect;
    // The frame is taken 1 second into the sample clip.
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
    // For the preview DVR-MS inputs seek no further than second 20; the clip runs 3 seconds at
    // half the display size, the frame taken at 2 seconds.
    if (IsDvrMs(input) && second > 20) second = 20;
    int width = int(Number(queueRow.value(Q::DisplayWidth)));
    int height = int(Number(queueRow.value(Q::DisplayHeight)));
    if (width < 2 || height < 2) {
        width = int(Number(queueRow.value(Q::Width)));
        height = int(Number(queueRow.value(Q::Height)));
    }
    JobPictureCommands c;
    // Empty commands tell previewPicture that the size or the input is unknown.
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
        // Only a Number cell containing "p2)" matches, and row 1 never copies from above.
        for (int column :
             {int(J::CropFilter), int(J::CroppedWidth), int(J::CroppedHeight), int(J::DisplayWidth),
              int(J::DisplayHeight), int(J::PlayerClip), int(J::FfmpegCrop)})
            jobs.setCell(row, column, jobs.cell(row - 1, column));
        return AutoCropOutcome::CopiedPart;
    }

    jobs.setCell(row, J::StatusCopy, S("Cropdetection"));
    // An empty display size falls back to the queue row's width and height.
    if (jobs.cell(row, J::DisplayWidth).trimmed().isEmpty())
        jobs.setCell(row, J::DisplayWidth, queueRow.value(Q::Width));
    if (jobs.cell(row, J::DisplayHeight).trimmed().isEmpty())
        jobs.setCell(row, J::DisplayHeight, queueRow.value(Q::Height));

    // The croppoints option is clamped to 1 to 15 positions.
    const int count = std::clamp(env.options.integer(S("croppoints")), 1, 15);
    CropSampling sampling;
    sampling.seconds = SamplePositions(Number(jobs.cell(row, J::Seconds)), count,
                                       IsDvrMs(jobs.cell(row, J::Input)));
    sampling.stopRequested = env.stopRequested;
    sampling.status = [&env](const QString& text) {
        env.status(text);
        env.log(text);
    };
    QString why;
    const QList<CropSample> taken = env.pictures.jobPictures(jobs, row, queueRow, sampling, &why);
    // On a stop the job's crop cells are left as they were.
    if (env.stopRequested()) {
        env.status(QString());
        return AutoCropOutcome::Stopped;
    }

    // Positions that gave the same picture (a key frame before both) count once.
    QList<CropSample> samples;
    for (const CropSample& sample : taken) {
        const QImage luma = LumaPicture(sample.picture);
        // Pictures of another size than the first kept one are dropped, so every sample shares its
        // width and height.
        if (!CanAnalyse(luma) || (!samples.isEmpty() && luma.size() != samples[0].picture.size()))
            continue;
        if (std::none_of(samples.begin(), samples.end(),
                         [&](const CropSample& s) { return s.picture == luma; }))
            samples.append({sample.second, luma});
    }
    // Without a usable picture the job is converted uncropped; the reason comes from the picture
    // source, or a general text when it gave none.
    if (samples.isEmpty()) {
        ClearCrop(jobs, row);
        env.log(S("Crop detection: no picture of ") + jobs.cell(row, J::FileName) + S(" (") +
                (why.isEmpty() ? S("the pictures are empty or unreadable") : why) +
                S("); it is converted without cropping"));
        env.status(QString());
        return AutoCropOutcome::Uncropped;
    }

    // Each picture's dark lines, marked in red; the bars they agree on.
    const int w = samples[0].picture.width();
    const int h = samples[0].picture.height();
    QList<BorderScan> scans;
    for (qsizetype k = 0; k < samples.size(); ++k) {
        const BorderScan scan = ScanDarkBorders(samples[k].picture);
        scans << scan;
        const CropBox dark{scan.left.dark, scan.right.dark, scan.top.dark, scan.bottom.dark};
        // Each position's marked picture is saved under its ordinal, "1.jpg", "2.jpg" and so on.
        SaveMarked(env, samples[k].picture, dark, Qt::red, QString::number(k + 1));
        env.log(QStringLiteral("Crop detection: dark lines at second %1: left %2, right %3, "
                               "top %4, bottom %5")
                    .arg(samples[k].second)
                    .arg(DarkText(scan.left), DarkText(scan.right), DarkText(scan.top),
                         DarkText(scan.bottom)));
    }
    const CropBox bars = AgreedBorders(scans, w, h);

    // From the pictures' pixels to display pixels, never beyond the dark lines.
    const double displayWidth = Number(jobs.cell(row, J::DisplayWidth));
    const double displayHeight = Number(jobs.cell(row, J::DisplayHeight));
    // From picture to display pixels: display width 1920 over a 960-pixel picture gives fx 2, so a
    // bar of 20 becomes 40; an unknown display size keeps factor 1.
    const double fx = displayWidth > 0 ? displayWidth / w : 1.0;
    const double fy = displayHeight > 0 ? displayHeight / h : 1.0;
    // The small epsilon keeps a product such as 29.9999999 from flooring to 29.
    const auto toDisplay = [](int v, double f) { return int(std::floor(v * f + 1e-9)); };
    CropBox crop = WithMargin({toDisplay(bars.left, fx), toDisplay(bars.right, fx),
                               toDisplay(bars.top, fy), toDisplay(bars.bottom, fy)});
    SetCrop(jobs, row, crop);
    const bool completely = env.options.checked(S("radiobutton3"));
    const bool partial = env.options.checked(S("RADIOBUTTON15"));
    // When both options are checked, the complete fit wins; an unreadable screen size keeps the
    // crop as it is.
    if (completely || partial) {
        int dw = 0;
        int dh = 0;
        if (ParseScreenSize(jobs.cell(row, J::ScreenSize), &dw, &dh)) {
            const FitSizes sizes{Number(jobs.cell(row, J::SourceWidth)),
                                 Number(jobs.cell(row, J::SourceHeight)),
                                 displayWidth,
                                 displayHeight,
                                 double(dw),
                                 double(dh)};
            crop =
                FitDeviceAspect(crop, sizes, completely ? FitMode::Completely : FitMode::Partial);
            SetCrop(jobs, row, crop);
        }
    }
    // Back to picture pixels for the green marking: a crop of 40 at fx 2 marks 20; it is drawn on
    // the last sample and saved under the file name.
    const CropBox shown{int(std::lround(crop.left / fx)), int(std::lround(crop.right / fx)),
                        int(std::lround(crop.top / fy)), int(std::lround(crop.bottom / fy))};
    SaveMarked(env, samples.last().picture, shown, Qt::green, jobs.cell(row, J::FileName));
    env.status(QString());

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
    // The three flags are saved above and restored after the run, whatever its outcome.
    flags.conversionActive = false;
    flags.previewActive = true;
    flags.pendingScanBusy = true;
    int ticks = 0;
    bool endedHere = false;
    // The fail-safe is clamped to 10 to 60 ticks; with 30, the 31st tick while this command runs
    // ends the engine.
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
    // Stopped right after runEngine returns, so only ticks of this run count.
    timer.stop();
    flags.conversionActive = conversionWas;
    flags.previewActive = previewWas;
    flags.pendingScanBusy = scanWas;
    if (timedOut) *timedOut = endedHere;
    // True only when the engine started and was not ended by the fail-safe.
    return started && !endedHere;
}

bool EngineCropPictures::runTimed(const QString& commandLine)
{
    bool ended = false;
    m_lastEngineLine.clear();
    // Collects the engine's last non-empty output line for the failure text; disconnected once the
    // run is over.
    const auto output = QObject::connect(&m_engine, &EngineHost::engineOutput, &m_engine,
                                         [this](const QString& line, bool) {
                                             if (!line.trimmed().isEmpty())
                                                 m_lastEngineLine = line.trimmed();
                                         });
    const bool ran = RunWithCropTimer(
        m_engine, m_flags, m_options, commandLine, tickMilliseconds,
        [this](int failsafe) {
            m_log.write(QStringLiteral("Crop detection: the engine gave no picture within %1 "
                                       "seconds and was ended")
                            .arg(failsafe));
        },
        &ended);
    QObject::disconnect(output);
    // Sticky across the runs of one jobPictures or previewPicture call, which reset it when they
    // start.
    m_timedOut = m_timedOut || ended;
    return ran;
}

QList<CropSample> EngineCropPictures::fileFrames(const QString& file, const QList<int>& seconds,
                                                 QSize size, int frames, bool exact, QString* why)
{
    QList<CropSample> samples;
    // Deletes every crop-k-n frame the command can write, for all positions and frames.
    const auto removeFrames = [&] {
        for (qsizetype k = 1; k <= seconds.size(); ++k)
            for (int n = 1; n <= frames; ++n)
                QFile::remove(SampleFramePath(m_cropFolder, int(k), n));
    };
    // Never the pictures of an earlier title.
    removeFrames();
    const QString line = ComposeSampleFramesCommand(file, seconds, size, frames, exact,
                                                    m_cropFolder, m_engineFolder);
    m_log.write(S("Crop detection: ") + line);
    // Waits for a running engine before the working directory changes.
    m_engine.waitForEngine();
    m_engine.runner.setWorkingDirectory(m_engineFolder);
    const bool ran = runTimed(line);
    for (qsizetype k = 0; k < seconds.size(); ++k) {
        // The brightest of each pixel over the position's pictures: a line is dark only where
        // it is dark in all of them.
        QImage combined;
        for (int n = 1; n <= frames; ++n) {
            const QImage frame(SampleFramePath(m_cropFolder, int(k + 1), n));
            // Only grey PGM frames count; the first valid frame seeds the combination and frames
            // of another size are skipped.
            if (frame.isNull() || frame.format() != QImage::Format_Grayscale8) continue;
            if (combined.isNull()) {
                combined = frame;
                continue;
            }
            if (frame.size() != combined.size()) continue;
            for (int y = 0; y < frame.height(); ++y) {
                uchar* to = combined.scanLine(y);
                const uchar* from = frame.constScanLine(y);
                // E.g. a pixel of 12 in one frame and 80 in the next keeps 80.
                for (int x = 0; x < frame.width(); ++x)
                    to[x] = std::max(to[x], from[x]);
            }
        }
        if (!combined.isNull()) samples.append({seconds.at(k), combined});
    }
    removeFrames();
    // The reason is chosen in order: ended by the fail-safe, not started, or no picture with the
    // engine's last line appended.
    if (samples.isEmpty()) {
        *why = m_timedOut ? S("FFmpeg was ended by the fail-safe")
               : !ran     ? S("FFmpeg could not be started")
                          : S("FFmpeg made no picture") +
                            (m_lastEngineLine.isEmpty() ? QString() : S(": ") + m_lastEngineLine);
    }
    return samples;
}

QList<CropSample> EngineCropPictures::jobPictures(JobList& jobs, int row,
                                                  const QStringList& queueRow,
                                                  const CropSampling& sampling, QString* why)
{
    m_timedOut = false;
    if (!QDir().mkpath(m_cropFolder)) {
        *why = S("the folder ") + m_cropFolder + S(" cannot be made");
        return {};
    }
    const int count = int(sampling.seconds.size());
    const QString file = SingleFileInput(jobs.cell(row, J::Input));
    const QSize size = AnalysisSize(int(Number(jobs.cell(row, J::DisplayWidth))),
                                    int(Number(jobs.cell(row, J::DisplayHeight))));
    // A single file with a known display size takes one FFmpeg run for all positions; anything
    // else goes the disc way, one position at a time.
    if (!file.isEmpty() && size.isValid()) {
        sampling.status(QStringLiteral("Crop detection : scanning %1 position%2")
                            .arg(count)
                            .arg(count == 1 ? QString() : S("s")));
        return fileFrames(file, sampling.seconds, size, kFramesPerPosition, false, why);
    }

    // A disc title: the encoder reads it, one sample clip a position.
    QList<CropSample> samples;
    for (int k = 1; k <= count; ++k) {
        // A stop is checked only before each position, never during an engine run.
        if (sampling.stopRequested()) break;
        sampling.status(
            QStringLiteral("Crop detection : scanning position %1 of %2").arg(k).arg(count));
        const int second = sampling.seconds.at(k - 1);
        QString failure;
        const QImage picture = runPictureCommands(
            ComposeJobPictureCommands(jobs.grid.row(row), second, m_cropFolder, m_engineFolder),
            queueRow.value(Q::Kind).toLower(), &failure);
        if (!picture.isNull()) {
            samples.append({second, picture});
        } else {
            *why = failure;
            // An engine that hangs at one position hangs at every other.
            if (m_timedOut) break;
        }
    }
    QFile::remove(m_cropFolder + S("temp.avi"));
    return samples;
}

QImage EngineCropPictures::previewPicture(const QStringList& queueRow, int second, QString* why)
{
    m_timedOut = false;
    if (IsDvrMs(queueRow.value(Q::EngineInput)) && second > 20) second = 20;
    const QString file = SingleFileInput(queueRow.value(Q::EngineInput));
    int width = int(Number(queueRow.value(Q::DisplayWidth)));
    int height = int(Number(queueRow.value(Q::DisplayHeight)));
    if (width < 2 || height < 2) {
        width = int(Number(queueRow.value(Q::Width)));
        height = int(Number(queueRow.value(Q::Height)));
    }
    // At least 4 pixels, so that half the size is still at least 2.
    if (!file.isEmpty() && width >= 4 && height >= 4) {
        if (!QDir().mkpath(m_cropFolder)) {
            *why = S("the folder ") + m_cropFolder + S(" cannot be made");
            return {};
        }
        // The picture the user looks at, at half the display size.
        const QList<CropSample> samples =
            fileFrames(file, {std::max(0, second)}, QSize(width / 2, height / 2), 1, true, why);
        return samples.isEmpty() ? QImage() : samples.first().picture;
    }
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
    // Never the picture of an earlier sample or title.
    QFile::remove(c.clipPath);
    QFile::remove(c.picturePath);
    if (!QDir().mkpath(m_cropFolder)) {
        *why = S("the folder ") + m_cropFolder + S(" cannot be made");
        return {};
    }
    m_engine.waitForEngine();
    // The runner holds the clip line while selectEngine runs, and the line actually run is
    // whatever it holds afterwards.
    m_engine.runner.setCommandLine(c.sampleClip);
    m_engine.selectEngine(kind, S("crop"));
    const QString clipLine = m_engine.runner.commandLine();
    // A missing or empty clip counts as failure.
    if (!runTimed(clipLine) || !QFileInfo(c.clipPath).size()) {
        *why = m_timedOut ? S("the sample clip's engine was ended by the fail-safe")
                          : S("the engine made no sample clip");
        QFile::remove(c.clipPath);
        return {};
    }
    // The working directory is set only for the frame command.
    m_engine.runner.setWorkingDirectory(m_engineFolder);
    if (!runTimed(c.frame) || !QFileInfo::exists(c.picturePath)) {
        *why = m_timedOut ? S("the frame's engine was ended by the fail-safe")
                          : S("no frame could be taken from the sample clip");
        QFile::remove(c.clipPath);
        QFile::remove(c.picturePath);
        return {};
    }
    QImage picture(c.picturePath);
    // Both files are deleted once the picture is in memory, whether or not it could be read.
    QFile::remove(c.clipPath);
    QFile::remove(c.picturePath);
    if (picture.isNull()) *why = S("the picture could not be read");
    return picture;
}

} // namespace kestrova
