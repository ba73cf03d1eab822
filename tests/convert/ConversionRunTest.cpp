/*
 * End-to-end tests of the conversion run, each with a MainCore built on a TestHome and a FakeHost.
 * A test makes source clips with FFmpeg, scans them into the selection queue, chooses target
 * devices through the options and presses Go, then reads results as soon as goClick returns.
 * Results come from the job grid, the queue's Convert cells, the produced files checked with
 * FFprobe through Probe, the window's status text, the log and the run's signals. Faults are made
 * by writing shell scripts over the engine builds in the engine folder. Skip, Stop and Wait are
 * pressed from timers or signal handlers that fire while goClick is still running. The RunRules
 * tests call the run's plain functions with no core at all.
 */
#include "app/MainCore.h"
#include "base/Version.h"
#include "convert/CommandComposition.h"
#include "support/DvdFixture.h"
#include "support/FakeHost.h"
#include "support/ReadOnlyMount.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// What FFprobe says of a file's first video and audio streams.
struct Streams {
    // Empty until Probe meets a stream of that kind; Probe also tests these for emptiness to keep
    // only the first stream of each kind.
    QString videoCodec, audioCodec;
    // Zero when there is no video stream or ffprobe gave no output.
    int width = 0, height = 0;
    // frameRate comes from the video stream's avg_frame_rate fraction and duration from the
    // container's format section; both stay zero when absent.
    double frameRate = 0, duration = 0;
};

// Runs ffprobe with JSON output and reads the first video and first audio stream; if ffprobe
// fails, the empty output parses to an empty object and every field keeps its default.
Streams Probe(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    // Waits up to 30 seconds and does not check the result, so a failed probe shows up as empty or
    // zero fields in the callers' assertions.
    probe.waitForFinished(30000);
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    Streams s;
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        // Once videoCodec is set, later video streams fall through to the audio test, fail it, and
        // are ignored.
        if (stream["codec_type"] == "video" && s.videoCodec.isEmpty()) {
            s.videoCodec = stream["codec_name"].toString();
            s.width = stream["width"].toInt();
            s.height = stream["height"].toInt();
            // avg_frame_rate is a fraction: 50/1 gives 50.0, 30000/1001 about 29.97, and one with
            // a zero denominator such as 0/0 leaves the rate at zero.
            const QStringList rate = stream["avg_frame_rate"].toString().split('/');
            if (rate.size() == 2 && rate[1].toDouble() > 0)
                s.frameRate = rate[0].toDouble() / rate[1].toDouble();
        } else if (stream["codec_type"] == "audio" && s.audioCodec.isEmpty()) {
            s.audioCodec = stream["codec_name"].toString();
        }
    }
    s.duration = root["format"].toObject()["duration"].toString().toDouble();
    return s;
}

// Makes a clip of the given size, seconds and frame rate from a moving test pattern and a 440 Hz
// tone, encoded as H.264 and AAC with the fastest preset; -y overwrites any file at path.
void MakeClip(const QString& path, const QString& size, int seconds, int rate = 30)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=" + size + ":rate=" + QString::number(rate),
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440:sample_rate=48000",
                            "-t",
                            QString::number(seconds),
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-c:a",
                            "aac",
                            "-y",
                            path});
    // These fail the test if FFmpeg runs past a minute or exits with an error, returning from this
    // helper.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
}

// The black-border detection's engine runs write into the crop folder: "Temp/crop-*" by
// FFmpeg, "Temp/temp.*" by the encoder (discs).
bool IsCropDetection(const QString& commandLine)
{
    // A plain substring test on the whole command line: any command whose paths contain either
    // folder part counts as detection.
    return commandLine.contains("/Temp/crop-") || commandLine.contains("/Temp/temp.");
}

// Lists every file below folder, subfolders included, so leftovers written deeper down are seen
// too; folders themselves are not listed.
QStringList FilesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

class GoRun : public ::testing::Test {
protected:
    // A user who has chosen the targets: the default device, unless a test chooses another.
    void SetUp() override
    {
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.devicePanel.setDeviceChosen(true);
    }
    // Selects by the texts shown in the brand and model lists; indexOf turns each text into its
    // list position, and the assertion ends the test if the model did not take.
    void choose(const QString& brand, const QString& model)
    {
        core.options.setIndex("brand", core.options.indexOf("brand", brand));
        core.options.setIndex("model", core.options.indexOf("model", model));
        ASSERT_EQ(core.options.choiceText("model"), model);
    }

    // Members are built in declaration order, so home and host exist before core is constructed
    // with host, and are destroyed after it.
    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
};

} // namespace

// Three clips for two targets in one run give 3 × 2 = 6 files, each probed against the limits in
// the device comments.
TEST_F(GoRun, ThreeSourcesForTwoDevicesGiveSixFilesAtTheDevicesLimits)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    // 1280x720 at 50 frames/s is above both targets in size and rate, so this clip tests both
    // scaling and frame dropping.
    MakeClip(folder + "/Holiday clip.mp4", "1280x720", 3, 50);
    MakeClip(folder + "/second.mp4", "640x360", 2);
    MakeClip(folder + "/third.mkv", "320x240", 2, 25);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    // The scan puts the third file in row 3, titled by its name without the extension.
    ASSERT_EQ(core.queueControls.queue.cell(3, Q::Title), "third");

    choose("Apple", "iPhone 4"); // 960x640, H.264/AAC in MP4, 30 frames/s
    // addDeviceClick keeps the current choice as a target; the last choice counts as a target
    // without it, as the count of six files shows.
    core.devicePanel.addDeviceClick();
    choose("Generic", "AVI"); // 640x480, Xvid/MP3 in AVI, 30 frames/s
    EXPECT_TRUE(core.run.goClick());

    const QStringList produced = core.run.producedFiles();
    ASSERT_EQ(produced.size(), 6) << produced.join(", ").toStdString();
    for (const QString& path : produced) {
        SCOPED_TRACE(path.toStdString());
        const Streams s = Probe(path);
        const bool mp4 = path.endsWith(".mp4");
        EXPECT_TRUE(mp4 || path.endsWith(".avi"));
        // ffprobe names the AVI target's video codec mpeg4.
        EXPECT_EQ(s.videoCodec, mp4 ? "h264" : "mpeg4");
        EXPECT_EQ(s.audioCodec, mp4 ? "aac" : "mp3");
        const int maxWidth = mp4 ? 960 : 640, maxHeight = mp4 ? 640 : 480;
        EXPECT_GT(s.width, 0);
        EXPECT_LE(s.width, maxWidth);
        EXPECT_LE(s.height, maxHeight);
        // 30.01 leaves room for rounding in the measured average rate.
        EXPECT_LE(s.frameRate, 30.01);
        // Every clip lasts at least 2 seconds, so 1.5 allows for container rounding but catches an
        // output cut short.
        EXPECT_GT(s.duration, 1.5);
        if (path.contains("Holiday clip")) {
            // Larger and faster than the device: brought down to its width, and from 50 to
            // every second frame, the even rate below the device's 30.
            EXPECT_EQ(s.width, maxWidth);
            EXPECT_NEAR(s.frameRate, 25, 0.01);
        }
    }
    // Rows 1 to 3 hold the three titles; each ends Done after its jobs for both targets.
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(core.queueControls.queue.cell(row, Q::Convert), "Done");
    // Each finished job keeps the path of its output.
    QStringList outputs;
    // Job rows are numbered from 1, one per source and target.
    for (int row = 1; row <= core.run.convertgrid.jobCount(); ++row) {
        EXPECT_TRUE(core.run.convertgrid.cell(row, J::Status).startsWith("Finished ("));
        outputs << core.run.convertgrid.cell(row, J::OutputPath);
    }
    // The grid's output paths in row order must equal producedFiles, so that list follows job
    // order.
    EXPECT_EQ(outputs, produced);
    for (const QString& path : produced)
        EXPECT_TRUE(test::LogMessages(core.log).contains("Output: " + path)) << path.toStdString();
    EXPECT_FALSE(core.flags.conversionActive);
}

// Sources of a frame or a few, through the real engines for an MEncoder phone, an MEncoder
// AVI player and an FFmpeg row: each converts, and its output passes the check; a picture
// stream without a frame fails with that reason and leaves nothing.
TEST_F(GoRun, VeryShortSourcesConvertOrSayWhyNot)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    // Pictures at 25 and 30 frames/s, a tone, and H.264/AAC settings, joined below into each
    // source's FFmpeg arguments.
    const QStringList picture25 = {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25"};
    const QStringList picture30 = {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30"};
    const QStringList tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    struct Source {
        const char* file;
        QStringList make;
        bool converts;
    };
    // Names start with a to e so the checks below can pick out the frameless source by its prefix;
    // b's 0.04 s at 25 frames/s is one frame, c is 0.2 s of both streams, d is two MPEG-2 frames
    // in a VOB container, e keeps the sound but trims the video stream to zero frames.
    const Source sources[] = {
        {"a one frame.mp4", picture30 + QStringList{"-frames:v", "1"} + h264, true},
        {"b one frame with sound.mp4", picture25 + tone + QStringList{"-t", "0.04"} + h264, true},
        {"c a fifth of a second.mp4", picture30 + tone + QStringList{"-t", "0.2"} + h264, true},
        {"d still.mpg",
         {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-frames:v", "2", "-c:v",
          "mpeg2video", "-f", "vob"},
         true},
        {"e no frame.mkv",
         picture25 + tone +
             QStringList{"-filter_complex", "[0:v]trim=end_frame=0[v]", "-map", "[v]", "-map",
                         "1:a", "-t", "0.5"} +
             h264,
         false},
    };
    for (const Source& s : sources) {
        QProcess ffmpeg;
        // Each source is written by its own FFmpeg call with its path last; -y overwrites.
        ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + s.make +
                                   QStringList{folder + "/" + s.file});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << s.file;
    }
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    // The queue has one row more than its titles, so five sources give rowCount() 6.
    ASSERT_EQ(core.queueControls.queue.rowCount() - 1, int(std::size(sources)));

    choose("Apple", "iPhone 4"); // H.264/AAC in MP4 by MEncoder
    core.devicePanel.addDeviceClick();
    choose("Generic", "AVI"); // MPEG-4/MP3 in AVI by MEncoder
    core.devicePanel.addDeviceClick();
    choose("Apple", "iPod Video");
    // The third target takes the h264_ipod2 format, an FFmpeg one per the comment; the assertion
    // checks the device row took it.
    core.options.setIndex("codec", core.options.indexOf("codec", "h264_ipod2")); // FFmpeg
    ASSERT_EQ(core.devicePanel.dq.current()[DeviceRow::Format], "h264_ipod2");
    const QString output = home.root() + "/out";
    core.devicePanel.setOutputFolder(output);

    QMap<QString, QString> ended; // "file (device)": status and message
    // Keys join the job's output name and device, so each of the 15 jobs has its own entry holding
    // status|message.
    QObject::connect(&core.run, &kestrova::ConversionRun::jobEnded,
                     [&](int row, const QString& status, const QString& message) {
                         ended[core.run.convertgrid.cell(row, J::OutName) + " (" +
                               core.run.convertgrid.cell(row, J::Device) + ")"] =
                             status + "|" + message;
                     });
    EXPECT_FALSE(core.run.goClick()); // the frameless source fails
    const QString all =
        QStringList(ended.keys()).join("\n") + "\n" + QStringList(ended.values()).join("\n");
    // Three targets times five sources: 15 jobs, the frameless source's included.
    ASSERT_EQ(ended.size(), 3 * int(std::size(sources))) << all.toStdString();
    for (auto it = ended.cbegin(); it != ended.cend(); ++it) {
        SCOPED_TRACE((it.key() + ": " + it.value()).toStdString());
        const bool converts = !it.key().startsWith("e no frame");
        if (converts) {
            EXPECT_TRUE(it.value().startsWith("Finished ("));
        } else {
            EXPECT_TRUE(it.value().startsWith("FAILED |"));
            // The status is "FAILED " with its trailing space, so the joined value shows the space
            // before the separator.
            EXPECT_EQ(it.value(), "FAILED |The source has no picture frame to convert");
        }
    }
    // Four sources that convert, for three targets: 12 files.
    EXPECT_EQ(core.run.producedFiles().size(), 3 * (int(std::size(sources)) - 1));
    for (const QString& path : core.run.producedFiles()) {
        SCOPED_TRACE(path.toStdString());
        const Streams s = Probe(path);
        EXPECT_FALSE(s.videoCodec.isEmpty());
        EXPECT_GT(s.width, 0);
        // No source lasts more than half a second, so 0.6 s bounds every output.
        EXPECT_LT(s.duration, 0.6);
        // Only b and c were made with sound, so only their outputs must carry audio.
        if (path.contains("with sound") || path.contains("a fifth")) {
            EXPECT_FALSE(s.audioCodec.isEmpty());
        }
    }
    // Nothing of the frameless source may be left in the output tree, partial files included.
    for (const QString& file : FilesIn(output))
        EXPECT_FALSE(file.contains("no frame")) << file.toStdString();
}

// A two-pass AVI conversion of seconds 1 to 3 of a five-second clip.
TEST_F(GoRun, TwoPassesAndATrimmedRange)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    MakeClip(folder + "/clip.mp4", "320x240", 5);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    choose("Generic", "AVI");
    // Index 1 of the pass list is two passes; the device row's Passes cell confirms it.
    core.options.setIndex("pass", 1); // "2 Passes"
    ASSERT_EQ(core.devicePanel.dq.current()[DeviceRow::Passes], "2");
    // The range the preview window marks: seconds 1 to 3.
    core.queueControls.queue.setCell(1, Q::RangeStart, "1");
    // Range cells are in seconds, so the output should last about 3 − 1 = 2 seconds.
    core.queueControls.queue.setCell(1, Q::RangeEnd, "3");

    QStringList commands;
    // The conversion commands, not the black-border detection's.
    QObject::connect(&core.window, &WindowState::lastCommandLineChanged,
                     [&commands](const QString& line) {
                         if (!IsCropDetection(line)) commands << line;
                     });
    EXPECT_TRUE(core.run.goClick());
    // Two passes make two job rows for the one title, numbered Pass1 and Pass2.
    ASSERT_EQ(core.run.convertgrid.jobCount(), 2);
    EXPECT_EQ(core.run.convertgrid.cell(1, J::Number), "Pass1");
    EXPECT_EQ(core.run.convertgrid.cell(2, J::Number), "Pass2");
    ASSERT_EQ(commands.size(), 2);
    // The first engine command carries vpass=1 and the second vpass=2, in that order.
    EXPECT_TRUE(commands[0].contains("vpass=1")) << commands[0].toStdString();
    EXPECT_TRUE(commands[1].contains("vpass=2")) << commands[1].toStdString();
    for (int row = 1; row <= 2; ++row)
        EXPECT_TRUE(core.run.convertgrid.cell(row, J::Status).startsWith("Finished ("));
    ASSERT_FALSE(core.run.producedFiles().isEmpty());
    // The last produced file is that of the second pass.
    const Streams s = Probe(core.run.producedFiles().last());
    EXPECT_EQ(s.videoCodec, "mpeg4");
    // 2 ± 0.5 s: the trimmed range, not the clip's 5 seconds.
    EXPECT_NEAR(s.duration, 2, 0.5);
}

// Wait pressed during a job lets that job finish but holds the next one until Wait is pressed
// again.
TEST_F(GoRun, WaitHoldsTheNextJobUntilItIsTurnedOff)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    MakeClip(folder + "/a.mp4", "320x240", 2);
    MakeClip(folder + "/b.mp4", "320x240", 2);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    choose("Generic", "AVI");

    QStringList secondStatusWhileWaiting;
    // "Wait" pressed while the first job's engine runs.
    // (Not the black-border detection's engine before it.)
    QObject::connect(
        &core.window, &WindowState::lastCommandLineChanged, &core, [&](const QString& line) {
            if (IsCropDetection(line)) return;
            // The handler acts once: it returns while already waiting or after the snapshot was
            // taken, so later command lines, the second job's included, pass through.
            if (core.window.waitCaption() == "Waiting" || !secondStatusWhileWaiting.isEmpty())
                return;
            core.run.waitClick();
            EXPECT_EQ(core.window.waitCaption(), "Waiting");
            // Well after the first job's end, the second has not started yet.
            QTimer::singleShot(6000, &core, [&] {
                secondStatusWhileWaiting << core.run.convertgrid.cell(1, J::Status)
                                         << core.run.convertgrid.cell(2, J::Status);
                core.run.waitClick();
            });
        });
    EXPECT_TRUE(core.run.goClick());
    ASSERT_EQ(secondStatusWhileWaiting.size(), 2);
    EXPECT_TRUE(secondStatusWhileWaiting[0].startsWith("Finished ("));
    // An empty status means the second job had not started.
    EXPECT_EQ(secondStatusWhileWaiting[1], "");
    EXPECT_TRUE(core.run.convertgrid.cell(2, J::Status).startsWith("Finished ("));
}

// Two unreadable files and one good clip: one fails as a source, one fails in the engine, and the
// run still converts the third.
TEST_F(GoRun, BrokenSourcesFailAndTheRunGoesOn)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    // 4000 bytes of one repeated letter hold no video.
    home.writeFile("clips/a broken.mp4", QByteArray(4000, 'x'));
    home.writeFile("clips/b unreadable.mp4", QByteArray(4000, 'y'));
    MakeClip(folder + "/c good.mp4", "320x240", 2);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    ASSERT_EQ(core.queueControls.queue.cell(3, Q::Title), "c good");
    choose("Apple", "iPhone 4");
    // Identification found nothing in the first broken file; as if it had, it makes a job
    // that the engine then fails on. The second makes no job and is reported as it is.
    core.queueControls.queue.setCell(1, Q::Width, "320");
    core.queueControls.queue.setCell(1, Q::VideoCodec, "ffh264");
    QStringList failedSources, jobMessages;
    QObject::connect(&core.run, &kestrova::ConversionRun::sourceFailed,
                     [&](const QString& path, const QString&) { failedSources << path; });
    QObject::connect(&core.run, &kestrova::ConversionRun::jobEnded,
                     [&](int, const QString&, const QString& message) { jobMessages << message; });
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(core.run.producedFiles().size(), 1);
    // Only the second file is reported through sourceFailed; the first failed as a job instead.
    EXPECT_EQ(failedSources, QStringList{folder + "/b unreadable.mp4"});
    // Jobs exist for queue rows 1 and 3 only, as grid rows 1 and 2.
    ASSERT_EQ(core.run.convertgrid.jobCount(), 2);
    EXPECT_EQ(core.run.convertgrid.cell(1, J::Status), "FAILED ");
    EXPECT_EQ(core.run.convertgrid.cell(1, J::OutputPath), "");
    EXPECT_FALSE(jobMessages.value(0).isEmpty()); // the engine's own words
    EXPECT_TRUE(core.run.convertgrid.cell(2, J::Status).startsWith("Finished ("));
    EXPECT_EQ(core.run.convertgrid.cell(2, J::OutputPath), core.run.producedFiles().value(0));
    // Both failed rows end No, the state of a title not enabled; the good one is Done.
    EXPECT_EQ(core.queueControls.queue.cell(1, Q::Convert), "No");
    EXPECT_EQ(core.queueControls.queue.cell(2, Q::Convert), "No");
    EXPECT_EQ(core.queueControls.queue.cell(3, Q::Convert), "Done");
    // The run's end counts what it made, where, and what failed.
    EXPECT_EQ(core.window.statusText(),
              "Conversions completed: 1 file(s) made in " +
                  QFileInfo(core.run.producedFiles().value(0)).absolutePath() + ", 2 failed");
    // runSummary holds the same text as the status line.
    EXPECT_EQ(core.run.runSummary(), core.window.statusText());
}

// When every title fails, the run ends with the nothingMade message and a log line giving the
// reason.
TEST_F(GoRun, ARunThatMakesNothingSaysSo)
{
    home.writeFile("clips/broken.mp4", QByteArray(4000, 'x'));
    core.scanner.addFiles({home.root() + "/clips/broken.mp4"});
    core.scanner.scanNow();
    // The scan still marks the broken file Yes, so Go has a title to try.
    ASSERT_EQ(core.queueControls.queue.cell(1, Q::Convert), "Yes"); // accepted by the scan
    choose("Apple", "iPhone 4");
    QStringList nothingMade;
    QObject::connect(&core.run, &ConversionRun::nothingMade,
                     [&](const QString& message) { nothingMade << message; });
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(core.window.statusText(), "Conversions completed: 0 file(s) made, 1 failed");
    // The expected message has a carriage return between its two sentences.
    EXPECT_EQ(nothingMade, QStringList{"No file was made: 1 failed.\rHelp > View LOG says why."});
    EXPECT_TRUE(test::LogMessages(core.log).contains(
        home.root() + "/clips/broken.mp4: " + QLatin1String(kNoVideoMessage)));
}

TEST_F(GoRun, StopEndsTheRunAndSkipGoesOnWithTheNextJob)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    // A 20-second 720p clip keeps the first job running when the presses come at 1.5 s; a short
    // clip follows it.
    MakeClip(folder + "/a long one.mp4", "1280x720", 20);
    MakeClip(folder + "/b short.mp4", "320x240", 2);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    choose("Apple", "iPhone 4");
    const QString output = home.root() + "/out";
    core.devicePanel.setOutputFolder(output);

    // Skip during the first job: it ends "Skipped (", the second is converted.
    QTimer::singleShot(1500, &core, [this] { core.run.skipClick(); });
    core.run.goClick(); // a skipped job is no failure
    EXPECT_TRUE(core.run.convertgrid.cell(1, J::Status).startsWith("Skipped ("))
        << core.run.convertgrid.cell(1, J::Status).toStdString();
    EXPECT_TRUE(core.run.convertgrid.cell(2, J::Status).startsWith("Finished ("));
    // The skipped title is not Done, so it can be converted again.
    EXPECT_NE(core.queueControls.queue.cell(1, Q::Convert), "Done");
    EXPECT_EQ(core.queueControls.queue.cell(2, Q::Convert), "Done");
    // The skipped job's part file is gone.
    EXPECT_EQ(FilesIn(output), QStringList{output + "/b short.mp4"});
    EXPECT_EQ(core.window.statusText(),
              "Conversions completed: 1 file(s) made in " + output + ", 0 failed");

    // Stop during the first job: both end "Stopped (", nothing more is converted.
    core.queueControls.queue.setCell(1, Q::Convert, "Yes");
    core.queueControls.queue.setCell(2, Q::Convert, "Yes");
    QTimer::singleShot(1500, &core, [this] { core.run.stopClick(); });
    EXPECT_FALSE(core.run.goClick());
    EXPECT_TRUE(core.run.convertgrid.cell(1, J::Status).startsWith("Stopped ("));
    // Stop also marks the job that had not started as Stopped.
    EXPECT_TRUE(core.run.convertgrid.cell(2, J::Status).startsWith("Stopped ("))
        << core.run.convertgrid.cell(2, J::Status).toStdString();
    EXPECT_TRUE(core.run.producedFiles().isEmpty());
    // The stopped title keeps Yes.
    EXPECT_EQ(core.queueControls.queue.cell(1, Q::Convert), "Yes");
    EXPECT_EQ(core.window.statusText(), "Stopped");
    EXPECT_EQ(core.run.runSummary(), ""); // a stopped run has no closing counts
    EXPECT_FALSE(core.flags.conversionActive);
    // The first run's file is still the only one: the stopped run neither removed it nor added to
    // it.
    EXPECT_EQ(FilesIn(output), QStringList{output + "/b short.mp4"});
}

// Stop and Skip are offered while the crop detection runs, and end it at once: its FFmpeg
// here never ends by itself (the fail-safe would end it after a minute).
TEST_F(GoRun, StopAndSkipEndTheCropDetection)
{
    const QString folder = home.root() + "/clips";
    QDir().mkpath(folder);
    MakeClip(folder + "/a.mp4", "320x240", 2);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    choose("Apple", "iPhone 4");
    // With the fail-safe at 60 s, the 30-second bound below can be met only by the press, not by
    // the fail-safe.
    core.options.setNumber("failsafe", 60);
    // The crop detection's FFmpeg build in the engine folder is replaced by a shell script that
    // sleeps for 600 seconds.
    const QString ffmpeg = core.folders.engineFolder + "ffmpeg2.exe";
    QFile::remove(ffmpeg); // a new file: the old one may be a link of another engine
    QFile hang(ffmpeg);
    ASSERT_TRUE(hang.open(QIODevice::WriteOnly));
    hang.write("#!/bin/sh\nexec sleep 600\n");
    hang.close();
    // Owner read, write and execute; without execute the script could not be started.
    hang.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        const char* what;
        // A member-function pointer to the button to press, so one loop body serves Skip and Stop.
        void (ConversionRun::*press)();
        const char* status;
    };
    for (const Case& c : {Case{"Skip", &ConversionRun::skipClick, "Skipped ("},
                          Case{"Stop", &ConversionRun::stopClick, "Stopped ("}}) {
        core.queueControls.queue.setCell(1, Q::Convert, "Yes");
        RunButtons shown;
        bool detecting = false;
        // The handle is kept so this handler, which refers to this iteration's locals, is removed
        // before they go out of scope.
        const auto watch = QObject::connect(&core.window, &WindowState::statusTextChanged, &core,
                                            [&](const QString& text) {
                                                // Reacts once per run, to the first status text
                                                // beginning with "Crop detection".
                                                if (detecting || !text.startsWith("Crop detection"))
                                                    return;
                                                detecting = true;
                                                // After half a second it records the offered buttons
                                                // and then presses; the reference captures stay
                                                // valid as goClick has not returned.
                                                QTimer::singleShot(500, &core, [&] {
                                                    shown = core.window.runButtons();
                                                    (core.run.*c.press)();
                                                });
                                            });
        // Cleared so the log check below sees only this run.
        core.log.clear();
        QElapsedTimer clock;
        clock.start();
        core.run.goClick();
        QObject::disconnect(watch);
        EXPECT_FALSE(test::LogMessages(core.log).contains("Conversion started")) << c.what;
        ASSERT_TRUE(detecting) << c.what;
        EXPECT_LT(clock.elapsed(), 30000) << c.what;
        EXPECT_FALSE(shown.go) << c.what;
        EXPECT_TRUE(shown.skip && shown.stop) << c.what;
        EXPECT_TRUE(core.run.convertgrid.cell(1, J::Status).startsWith(c.status))
            << c.what << ": " << core.run.convertgrid.cell(1, J::Status).toStdString();
        EXPECT_TRUE(core.run.producedFiles().isEmpty()) << c.what;
        // engineBusy false shows the sleeping script was ended, not left running.
        EXPECT_FALSE(core.flags.engineBusy()) << c.what;
        // Go is offered again once the run is over.
        EXPECT_TRUE(core.window.runButtons().go) << c.what;
    }
}

// --- Engines that fail --------------------------------------------------------------------

namespace {

// Puts `script` in place of every encoder build of the engine folder.
void ReplaceEncoders(const QString& engineFolder, const QByteArray& script, bool executable = true)
{
    // All three encoder builds are overwritten, so whichever one a job uses runs the script.
    for (const char* name : {"mencoder.exe", "mencoder2.exe", "mencoder3.exe"}) {
        QFile file(engineFolder + name);
        // Truncate empties any existing build before the script is written; a failed open fails
        // the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script);
        file.close();
        // With executable false the files get no execute permission.
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace

// Each test starts with one 2-second 320x240 clip queued for the generic AVI target and an output
// folder under the test home; the jobEnded handler records every job's status and message.
class ConversionFaults : public GoRun {
protected:
    void SetUp() override
    {
        GoRun::SetUp();
        const QString folder = home.root() + "/clips";
        QDir().mkpath(folder);
        MakeClip(folder + "/clip.mp4", "320x240", 2);
        core.scanner.addFolder(folder);
        core.scanner.scanNow();
        choose("Generic", "AVI");
        // output is set once the GoRun base, and so home, has been built.
        core.devicePanel.setOutputFolder(output);
        QObject::connect(&core.run, &kestrova::ConversionRun::jobEnded,
                         [this](int, const QString& status, const QString& message) {
                             statuses << status;
                             messages << message;
                         });
    }

    // Initialized when the fixture object is built, after the base class's home exists.
    const QString output = home.root() + "/out";
    QStringList statuses, messages;
};

TEST_F(ConversionFaults, AnEngineThatStopsWithAnErrorLeavesNoOutput)
{
    // It writes part of the file and prints progress, then the disk is full.
    ReplaceEncoders(core.folders.engineFolder, R"(#!/bin/sh
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
head -c 50000 /dev/zero > "$out"
echo "Pos:   1.0s     30f ( 50%) 30.00fps Trem:   0min   0mb  A-V:0.000 [1000:128]"
sleep 0.5
echo "Error writing file: No space left on device"
exit 1
)");
    // The script takes the argument after -o as the output path, writes 50000 zero bytes there,
    // prints a progress line and a disk-full error, and exits with 1; the run must report the
    // write error and remove the partial file.
    EXPECT_FALSE(core.run.goClick());
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0], "FAILED ");
    EXPECT_EQ(messages[0],
              "The output cannot be written: Error writing file: No space left on device");
    // The failed title is marked No.
    EXPECT_EQ(core.queueControls.queue.cell(1, Q::Convert), "No");
    EXPECT_TRUE(core.run.producedFiles().isEmpty());
    // The 50000-byte partial output is gone.
    EXPECT_EQ(FilesIn(output), QStringList{});
}

TEST_F(ConversionFaults, AMissingEngineFailsTheJobWithAClearMessage)
{
    // Files that hold no program and lack execute permission cannot be started at all.
    ReplaceEncoders(core.folders.engineFolder, "not a program", false);
    QStringList errors;
    QObject::connect(&core.window, &WindowState::errorRaised,
                     [&errors](const QString& message) { errors << message; });
    EXPECT_FALSE(core.run.goClick());
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0], "FAILED ");
    // The message begins with a fixed phrase and names the engine; the rest is not checked.
    EXPECT_TRUE(messages[0].startsWith("The engine could not be started: "))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("mencoder")) << messages[0].toStdString();
    // The failure is also raised as an error in the window.
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(FilesIn(output), QStringList{});
}

TEST_F(ConversionFaults, AHangingEngineIsEndedByTheWatchdog)
{
    ReplaceEncoders(core.folders.engineFolder, R"(#!/bin/sh
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
head -c 1000 /dev/zero > "$out"
while :; do sleep 1; done
)");
    // The fail-safe is set to 10 and the script, after writing 1000 bytes, sleeps forever without
    // printing.
    core.options.setNumber("failsafe", 10);
    core.options.setChecked("fast", false);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(core.run.goClick());
    // Under 40 s: the run was ended by the watchdog, not by the script.
    EXPECT_LT(clock.elapsed(), 40000);
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0], "FAILED ");
    EXPECT_EQ(messages[0], "The engine printed nothing for 12 seconds and was ended");
    EXPECT_EQ(FilesIn(output), QStringList{});
    EXPECT_FALSE(core.flags.engineBusy());
}

TEST_F(ConversionFaults, AnUnusableOutputFolderFailsTheJobWithThePathAndTheReason)
{
    // No engine runs (one would leave its mark), nothing is written, and the reason is said in
    // the window, in the log and as the job's message.
    ReplaceEncoders(core.folders.engineFolder, "#!/bin/sh\ntouch \"$HOME/engine ran\"\n");
    // A plain file named file, used below as an output folder and as the parent of one.
    home.writeFile("file", "a file, not a folder");
    // The read-only mount under ro; the cases that need it are skipped when it could not be made.
    const test::ReadOnlyMount readOnly(home.root() + "/ro");
    const QString root = home.root();
    struct Case {
        QString folder, message;
        bool needsMount = false;
    };
    // Four failures: a file in place of the folder, a file in place of a parent, a folder that
    // cannot be made on the read-only mount, and the read-only mount itself as the folder.
    const Case cases[] = {
        {root + "/file",
         "Cannot create create output folder " + root + "/file: a file of that name exists"},
        {root + "/file/below", "Cannot create create output folder " + root +
                                   "/file/below: " + root + "/file is a file, not a folder"},
        {root + "/ro/new",
         "Cannot create create output folder " + root + "/ro/new: Read-only file system", true},
        {root + "/ro", "Cannot write to the output folder " + root + "/ro: Read-only file system",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        if (c.needsMount && !readOnly.mounted()) continue;
        core.devicePanel.setOutputFolder(c.folder);
        // Each case enables the title again, as a failed job sets it to No.
        core.queueControls.queue.setCell(1, Q::Convert, "Yes");
        statuses.clear();
        messages.clear();
        // host.messages collects the dialogs, each as the product name, a bar and the message.
        host.messages.clear();
        EXPECT_FALSE(core.run.goClick());
        ASSERT_EQ(statuses.size(), 1);
        EXPECT_EQ(statuses[0], "FAILED ");
        EXPECT_EQ(messages[0], c.message);
        EXPECT_TRUE(host.messages.contains(QString(ProductName) + "|" + c.message))
            << host.messages.join("\n").toStdString();
        EXPECT_TRUE(test::LogMessages(core.log).contains(c.message));
        EXPECT_EQ(core.queueControls.queue.cell(1, Q::Convert), "No");
        EXPECT_TRUE(core.run.producedFiles().isEmpty());
        // The script would have created this file had any engine run.
        EXPECT_FALSE(QFileInfo::exists(home.home() + "/engine ran"));
    }
    // The file used as a folder is still a file afterwards.
    EXPECT_TRUE(QFileInfo(root + "/file").isFile());
    // The skip comes after the other cases have run, so their results still count when no mount
    // could be made.
    if (!readOnly.mounted()) GTEST_SKIP() << "mounting a read-only tmpfs is not permitted here";
}

TEST_F(ConversionFaults, AFailedOverwriteKeepsTheFileTheEngineNeverTouched)
{
    // The engine fails before it writes: a file of the same name that was there stays.
    core.options.setChecked("frename", false);
    ReplaceEncoders(core.folders.engineFolder, "#!/bin/sh\necho 'Cannot open file/device.'\n"
                                               "exit 1\n");
    QDir().mkpath(output);
    home.writeFile("out/clip.avi", "an older conversion");
    EXPECT_FALSE(core.run.goClick());
    // The engine's "Cannot open file/device." line is reported as a source that cannot be read.
    EXPECT_EQ(messages.value(0), "The source cannot be read: Cannot open file/device.");
    // The older file is untouched and nothing was added.
    EXPECT_EQ(FilesIn(output), QStringList{output + "/clip.avi"});
}

TEST_F(ConversionFaults, AnOutputThatFailsItsCheckIsNoFinishedJob)
{
    // The engine ends well and its file plays, but it holds half a second of a two-second
    // source (as when the source is cut short while it converts).
    ReplaceEncoders(core.folders.engineFolder, R"(#!/bin/sh
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
echo "Pos:   0.5s     15f (100%) 30.00fps Trem:   0min   0mb  A-V:0.000 [1000:128]"
exec ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=30 \
  -f lavfi -i sine -t 0.5 -c:v mpeg4 -c:a libmp3lame "$out"
)");
    // The script prints a 100% progress line and then runs FFmpeg to write a valid 0.5-second AVI,
    // so the engine succeeds and only the length check against the 2-second source can fail the
    // job.
    EXPECT_FALSE(core.run.goClick());
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0], "FAILED ");
    // Both streams are given with one decimal: 0.5 against 2.0.
    EXPECT_EQ(messages[0], "video is 0.5 s, the source is 2.0 s; audio is 0.5 s, the source is "
                           "2.0 s");
    EXPECT_EQ(core.queueControls.queue.cell(1, Q::Convert), "No");
    EXPECT_TRUE(core.run.producedFiles().isEmpty());
    EXPECT_EQ(FilesIn(output), QStringList{});

    // Kept for a look when the user asks for it; still no finished job.
    core.options.setChecked("keepfailed", true);
    core.queueControls.queue.setCell(1, Q::Convert, "Yes");
    statuses.clear();
    messages.clear();
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(statuses.value(0), "FAILED ");
    EXPECT_EQ(FilesIn(output), QStringList{output + "/clip.avi"});
}

// The output is checked against the source as it was when its job started, not as it is when
// the engine is done: a recording cut to a third while the engine writes the job's output (the
// stand-in engine leaves it whole while crop detection runs it), and a disc whose
// title is as long as its title set file says but whose picture data was cut (a folder with
// its title file cut, an image cut short), make short files that are no finished conversions.
TEST_F(GoRun, ASourceCutShortWhileItConvertsFailsItsCheck)
{
    const QString folder = home.root() + "/clips", output = home.root() + "/out";
    const QString source = folder + "/recording.ts";
    QDir().mkpath(folder);
    MakeClip(source, "320x240", 6);
    core.scanner.addFolder(folder);
    core.scanner.scanNow();
    ASSERT_EQ(core.queueControls.queue.cell(1, Q::Title), "recording");
    choose("Generic", "AVI");
    core.devicePanel.setOutputFolder(output);
    // The script truncates the source to a third of its size only when the output goes under
    // /out/, that is during the job's conversion and not during crop detection; arg fills %1 with
    // that size and %2 with the source path.
    ReplaceEncoders(core.folders.engineFolder, QStringLiteral(R"(#!/bin/sh
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
case $out in */out/*) truncate -s %1 '%2' ;; esac
echo "Pos:   2.0s     60f (100%) 30.00fps Trem:   0min   0mb  A-V:0.000 [1000:128]"
exec ffmpeg -hide_banner -loglevel error -y -i '%2' -c:v mpeg4 -c:a libmp3lame "$out"
)")
                                                   .arg(QFileInfo(source).size() / 3)
                                                   .arg(source)
                                                   .toUtf8());
    // Local lists, as this test uses the GoRun fixture rather than ConversionFaults.
    QStringList statuses, messages;
    QObject::connect(&core.run, &ConversionRun::jobEnded,
                     [&](int, const QString& status, const QString& message) {
                         statuses << status;
                         messages << message;
                     });
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(statuses, QStringList{"FAILED "});
    // Any shorter measured length matches; the source must still read 6.0 s, its length when the
    // job started.
    EXPECT_TRUE(QRegularExpression(R"(^video is [0-9.]+ s, the source is 6\.0 s; audio is )"
                                   R"([0-9.]+ s, the source is 6\.0 s$)")
                    .match(messages.value(0))
                    .hasMatch())
        << messages.value(0).toStdString();
    EXPECT_EQ(FilesIn(output), QStringList{});
}

TEST_F(GoRun, ADiscTitleWhosePictureDataWasCutFailsItsCheck)
{
    // GeneratedDvd gives a disc folder and an image; the test is skipped with its error when they
    // could not be made.
    const test::DvdFixture& dvd = test::GeneratedDvd();
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    const QString folder = home.root() + "/Cut DVD", image = home.root() + "/cut.iso";
    // Copies, so the fixture's own disc stays whole.
    ASSERT_EQ(QProcess::execute("cp", {"-r", dvd.folder, folder}), 0);
    ASSERT_TRUE(QFile::copy(dvd.image, image));
    // Title 1 (12.95 s) comes first in the title file: 40 % of it or of the image leaves
    // about 8 to 10 seconds of it.
    for (const QString& file : {folder + "/VIDEO_TS/VTS_01_1.VOB", image}) {
        QFile cut(file);
        // Each file is cut to two fifths of its size: 1000 bytes would become 400.
        ASSERT_TRUE(cut.resize(cut.size() * 2 / 5));
    }
    choose("Apple", "iPhone 4");
    core.devicePanel.setOutputFolder(home.root() + "/out");
    QStringList messages;
    QObject::connect(&core.run, &ConversionRun::jobEnded,
                     [&](int, const QString&, const QString& message) { messages << message; });
    for (const QString& disc : {folder, image}) {
        SCOPED_TRACE(disc.toStdString());
        // scanDiscTitles queues the disc's titles and queuedRows lists their queue rows.
        ASSERT_TRUE(core.scanner.scanDiscTitles(disc));
        const QList<int> titles = core.scanner.discs.queuedRows;
        ASSERT_FALSE(titles.isEmpty());
        // Only the first queued title is enabled; every other row, rows left from the previous
        // disc included, is set to No.
        for (int row = 1; row < core.queueControls.queue.rowCount(); ++row)
            core.queueControls.queue.setCell(row, Q::Convert, row == titles[0] ? "Yes" : "No");
        messages.clear();
        EXPECT_FALSE(core.run.goClick());
        // 13.0 s is the title's 12.95 s rounded to one decimal; the output must be shorter.
        EXPECT_TRUE(QRegularExpression(R"(^video is [0-9.]+ s, the source is 13\.0 s; audio )"
                                       R"(is [0-9.]+ s, the source is 13\.0 s$)")
                        .match(messages.value(0))
                        .hasMatch())
            << messages.value(0).toStdString();
        EXPECT_TRUE(core.run.producedFiles().isEmpty());
    }
}

// --- "Go" with nothing to convert, and Stop right after "Go" ---------------------------------

namespace {

// A title in the queue as identification leaves it, with its "Convert" cell.
void AddTitle(SelectionQueue& queue, const QString& name, const QString& convert)
{
    // identifyRow gives the row the title goes into; Number is that row zero-padded to five
    // digits, so row 3 gives 00003.
    const int row = queue.identifyRow();
    queue.setCell(row, Q::Number, QString::asprintf("%5.5d", row));
    queue.setCell(row, Q::Kind, "FILE");
    queue.setCell(row, Q::FileName, name + ".mkv");
    queue.setCell(row, Q::Convert, convert);
}

} // namespace

// NothingToConvert gives the refusal text, or an empty string when at least one title is Yes.
TEST(RunRules, NothingToConvertNamesWhyGoHasNothingToDo)
{
    const struct {
        QStringList convert; // the "Convert" cells of the titles
        const char* message;
    } cases[] = {
        {{}, "The queue is empty: add videos first."},
        {{"Done", "No"}, "Nothing to convert: every title is done or not enabled."},
        {{"Done", "Yes"}, ""},
    };
    for (const auto& c : cases) {
        // A new queue per case, so titles do not carry over.
        SelectionQueue queue;
        for (const QString& convert : c.convert)
            AddTitle(queue, "t" + convert, convert);
        EXPECT_EQ(NothingToConvert(queue), c.message) << c.convert.join(',').toStdString();
    }
}

TEST(RunRules, TheRunsEndCountsTheFilesWhereTheyWentAndTheFailures)
{
    const QStringList one{"/home/u/Videos"}, three{"/a", "/b", "/c"};
    struct Case {
        int made, failed;
        QStringList folders;
        const char* text;
    } cases[] = {
        {2, 0, one, "Conversions completed: 2 file(s) made in /home/u/Videos, 0 failed"},
        {1, 2, one, "Conversions completed: 1 file(s) made in /home/u/Videos, 2 failed"},
        {4, 1, three, "Conversions completed: 4 file(s) made in 3 folders, 1 failed"},
        {1, 0, {"/v/%3 100%2"}, "Conversions completed: 1 file(s) made in /v/%3 100%2, 0 failed"},
        {0, 1, {}, "Conversions completed: 0 file(s) made, 1 failed"},
        {0, 0, {}, "Conversions completed: 0 file(s) made, 0 failed"},
    };
    // RunCountsText names the folder when there is one, counts them when there are several, and
    // gives no place when no folder is passed; the percent signs in a folder's path appear as
    // given. OutputFolders keeps folders in first-seen order, /out before /other.
    for (const Case& c : cases)
        EXPECT_EQ(RunCountsText(c.made, c.failed, c.folders), c.text);
    // The files of one folder count it once, whatever the spelling of the path.
    EXPECT_EQ(OutputFolders({"/out/a.mp4", "/out//b.mp4", "/other/c.avi", "/out/./d.mp4"}),
              QStringList({"/out", "/other"}));
}

TEST(RunRules, StopWithinASecondOfGoIsTooSoon)
{
    // Arguments are the Go and press times in milliseconds: a press 0 to 999 ms after Go is too
    // soon, one at 1000 ms is not.
    EXPECT_TRUE(StopPressTooSoon(5000, 5000));
    EXPECT_TRUE(StopPressTooSoon(5000, 5999));
    EXPECT_FALSE(StopPressTooSoon(5000, 6000));
    EXPECT_FALSE(StopPressTooSoon(5000, 4000)); // a clock that went back does not hold Stop
}

// An empty queue, then a queue of only Done and No titles: both presses are refused with their
// reason and no run starts.
TEST_F(GoRun, GoWithNothingToConvertSaysSoAndStartsNoRun)
{
    QStringList refused;
    QObject::connect(&core.run, &ConversionRun::goRefused,
                     [&](const QString& message) { refused << message; });
    QSignalSpy runState(&core.run, &ConversionRun::runStateChanged);
    EXPECT_FALSE(core.run.goClick());
    AddTitle(core.queueControls.queue, "done", "Done");
    AddTitle(core.queueControls.queue, "off", "No");
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(refused, QStringList({"The queue is empty: add videos first.",
                                    "Nothing to convert: every title is done or not enabled."}));
    EXPECT_EQ(core.window.statusText(), refused.last());
    // runStateChanged never fires for a refused Go.
    EXPECT_EQ(runState.count(), 0);
    EXPECT_FALSE(test::LogMessages(core.log).contains("Conversion process started"));
    EXPECT_FALSE(core.flags.runInProgress || core.flags.conversionActive);
    EXPECT_TRUE(host.messages.isEmpty()); // the windows show the message; the core does not ask
}

TEST_F(GoRun, StopPressedWithinASecondOfGoIsIgnored)
{
    AddTitle(core.queueControls.queue, "one", "Yes");
    qint64 now = 100000;
    // The run reads time from now, which only the handler below advances.
    core.run.setClock([&now] { return now; });
    bool early = true, late = false, stoppedEarly = true;
    // The job list is built inside the run: Stop is pressed there, by the run's clock.
    QObject::connect(&core.run, &ConversionRun::jobsChanged, &core, [&] {
        // Acts only inside the run and before a stop is accepted, so later jobsChanged calls do
        // nothing.
        if (!core.flags.runInProgress || core.flags.stopRequested) return;
        // The clock reads 100000 at Go, so this press comes at 100400, 400 ms after Go: too soon,
        // and stopRequested must stay false.
        now += 400;
        early = core.run.stopPress();
        stoppedEarly = core.flags.stopRequested;
        // This press comes at 101100, 1100 ms after Go, and is accepted.
        now += 700;
        late = core.run.stopPress();
    });
    core.run.goClick();
    EXPECT_FALSE(early);
    EXPECT_FALSE(stoppedEarly);
    EXPECT_TRUE(late);
    EXPECT_TRUE(
        test::LogMessages(core.log).contains("Stop ignored: pressed within a second of Go"));
    EXPECT_TRUE(test::LogMessages(core.log).contains("Stopped"));
}

// A first run: the default device fills the first target, but "Go" converts nothing for it
// until the user has chosen a device; then it converts for that one.
TEST(FirstRun, GoWaitsForTheUsersDeviceAndThenConvertsForIt)
{
    // Built without the GoRun fixture, whose SetUp marks a device as chosen; here startUp alone
    // leaves the default device in place without that mark.
    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
    ASSERT_TRUE(core.lifecycle.startUp({}));
    ASSERT_EQ(core.devicePanel.dq.current()[DeviceRow::Model], "Kindle Fire 1");
    const QString clip = home.root() + "/clip.mp4";
    MakeClip(clip, "320x240", 2);
    core.scanner.addFiles({clip});
    core.scanner.scanNow();
    ASSERT_EQ(core.queueControls.queue.cell(1, Q::Convert), "Yes");

    QStringList needed;
    QObject::connect(&core.run, &ConversionRun::deviceNeeded,
                     [&](const QString& message) { needed << message; });
    QSignalSpy runState(&core.run, &ConversionRun::runStateChanged);
    // Go is refused: the status shows the request, the device view comes up, and no job or run
    // state is made.
    EXPECT_FALSE(core.run.goClick());
    EXPECT_EQ(needed, QStringList{"Choose the device to convert for first."});
    EXPECT_EQ(core.window.statusText(), needed.value(0));
    EXPECT_EQ(core.views.current(), View::Device);
    EXPECT_EQ(runState.count(), 0);
    EXPECT_EQ(core.run.convertgrid.jobCount(), 0);
    EXPECT_FALSE(test::LogMessages(core.log).contains("Conversion process started"));
    EXPECT_TRUE(host.messages.isEmpty()); // the windows ask; the core does not
    // The title keeps Yes, ready for the next Go.
    EXPECT_EQ(core.queueControls.queue.cell(1, Q::Convert), "Yes");

    // Selecting a device entry counts as the user's choice, so Go now converts for it.
    core.devicePanel.selectDeviceEntry("Apple > iPhone 4");
    EXPECT_TRUE(core.run.goClick());
    // No second device request.
    EXPECT_EQ(needed.size(), 1);
    ASSERT_EQ(core.run.convertgrid.jobCount(), 1);
    // DeviceCaps holds the model name in capitals.
    EXPECT_EQ(core.run.convertgrid.cell(1, J::DeviceCaps), "IPHONE 4");
    ASSERT_EQ(core.run.producedFiles().size(), 1);
    EXPECT_EQ(Probe(core.run.producedFiles().first()).videoCodec, "h264");
}
