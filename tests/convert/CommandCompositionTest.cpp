/*
 * Tests how title and device data become engine command lines. The fixture loads the format table
 * and fills the options, a selection queue of titles and a multi-device list of targets.
 * BuildJobList turns these into JobList rows, and JobComposer or ComposeJob turns one row into
 * part commands. Both reach that state through the CompositionContext `c`, so a test sets up
 * devices and titles first, builds the list, then composes. RecordingHooks gives fixed answers for
 * the clock, crop, decoding and input preparation, and records each call. Separate suites check
 * ApplyFinishingRules on raw lines and the output-folder checks on real folders.
 */
#include "convert/CommandComposition.h"

#include "base/CommandLine.h"
#include "catalogue/FormatTable.h"
#include "catalogue/MultiDeviceList.h"
#include "convert/EngineSelection.h"
#include "convert/OutputNames.h"
#include "detect/SelectionQueue.h"
#include "settings/Options.h"
#include "support/ReadOnlyMount.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// The steps of other parts, recorded.
class RecordingHooks : public CompositionHooks {
public:
    // A fixed clock, so the Started and Finished cells and the "Started:" log line can be compared
    // exactly as "12:34:56  " with its two trailing spaces.
    QTime now() const override { return QTime(12, 34, 56); }
    // Each of these hooks appends its argument to a list, so a test can check which calls were
    // made and in what order.
    void log(const QString& line) override { logLines << line; }
    void showMessage(const QString& text) override { messages << text; }
    void writeOverlay(const QString& name) override { overlays << name; }
    // The decode hook does nothing to the jobs and reports tivoRuns; the two decoding tests set it
    // true and then expect either a finished job or a normal conversion.
    bool decodeTivo(JobList&, int) override { return tivoRuns; }
    // Counts the calls and writes `crop` into the row's CropFilter cell. The two-pass test relies
    // on that cell to show the second pass reusing the first pass's crop with no second call.
    void detectCrop(JobList& jobs, int row) override
    {
        ++crops;
        jobs.setCell(row, J::CropFilter, crop);
    }
    QString inbetweenInput(const PreparationRequest& request) override
    {
        // Records the input and part suffix. It hands the input back unchanged unless `inbetween`
        // is set, and then that text replaces the ffmpeg -i input.
        requests << "inbetween|" + request.input + "|" + request.partSuffix;
        return inbetween.isEmpty() ? request.input : inbetween;
    }
    QString preparedInput(const PreparationRequest& request) override
    {
        // Records the input and part argument and returns `prepared`. It is empty by default, and
        // in the first test the command keeps the original input after this call, which the test
        // reads as no preparatory step applying.
        requests << "prepare|" + request.input + "|" + request.partArgument;
        return prepared;
    }

    QStringList logLines, messages, overlays, requests;
    // False by default, so the decode step reports failure and the job goes on to a normal
    // conversion.
    bool tivoRuns = false;
    int crops = 0;
    // Empty by default, so composed commands carry no crop filter before "harddup,".
    QString crop;
    QString inbetween, prepared;
};

// The H.264 template of an iPod-class device as its profile fills it.
const QString kIpodTemplate =
    "-ovc x264 -x264encopts profile=baseline:turbo=2:threads=auto:bitrate=768:vbv_maxrate=768:"
    "vbv_bufsize=2000:nocabac:level_idc=13:global_header:subq=4:subme=4:bframes=0:frameref=1:"
    "me=dia -oac faac -faacopts br=128:mpeg=4:object=2:raw -of lavf -lavfopts format=mp4 -af "
    "channels=2,volnorm=1:0.4";
// The ExtraOptions text the job list builds for the default title; it is compared exactly, double
// spaces included. Commands put one space between the template and this text, and the text begins
// with a space, so two spaces separate them.
const QString kExtras = " -aspect 1.7778 -aid 1  -forcedsubsonly  -sid 990 -noautosub";

// Each test gets a fresh temporary folder, a loaded format table and target 1 as set below.
class CommandComposition : public testing::Test {
public: // the table cases set the fixture up through it
    CommandComposition()
    {
        // Loaded before any profile is filled, since LoadDeviceRow and FillProfile look the
        // device's format code up in this table.
        codecgrid.load();
        // With this value the finished commands carry threads=3 in -lavcopts and -lavdopts
        // threads=2 for decoding.
        options.setNumber("corecount", 3); // four processors
        settings.engineFolder = tmp.path() + "/engines/";
        settings.settingsFolder = tmp.path() + "/settings/";
        videos = tmp.path() + "/Video/";
        QDir().mkpath(settings.settingsFolder + "Temp");
        // Target 1 is the default device (320 x 240, 768 kbit/s, format h264_ipod); a test changes
        // it by calling Device(1, ...) again, which replaces the whole row.
        Device(1, "iPod Classic", "320 x 240", "768", "h264_ipod");
    }

    // A target of the multi-device list.
    DeviceRow& Device(int d, const char* model, const char* screen, const char* video,
                      const char* format)
    {
        // Grows the list so that row d exists; targets are numbered from 1.
        if (dq.rowCount() <= d) dq.setRowCount(d + 1);
        DeviceRow& row = dq.row(d);
        // Clears the row first, so no cell from an earlier call to Device with the same d is left
        // over.
        row = DeviceRow{};
        row[DeviceRow::Model] = model;
        row[DeviceRow::Resolution] = screen;
        row[DeviceRow::VideoRate] = video;
        // Fixed values the expected templates show: br=128 from the audio rate, channels=2, -ofps
        // 25 from the frame rate, and one pass.
        row[DeviceRow::AudioRate] = "128";
        row[DeviceRow::Format] = format;
        row[DeviceRow::FrameRate] = "25";
        row[DeviceRow::Channels] = "2";
        row[DeviceRow::Volume] = "5";
        row[DeviceRow::Passes] = "1";
        // Every target writes under `videos`; with more than one real device, BuildJobList adds a
        // folder per device.
        row[DeviceRow::Output] = videos;
        return row;
    }

    // A 1280x720 29.97 frames/s file of 60 seconds, marked for conversion.
    int Title(const QString& name, const QString& path = {})
    {
        // The first title of an empty queue takes row 1, and each later one appends a row; the row
        // is returned so tests can change its cells.
        const int q = queue.isEmpty() ? 1 : queue.grid.appendRow();
        // Without a path the source is "/in/<name>.mp4", which is why expected commands read
        // "/in/clip.mp4".
        const QString source = path.isEmpty() ? "/in/" + name + ".mp4" : path;
        // Writes into row q. The cells below describe a 60 s title, 0 to 60, marked "Yes". The
        // number is formatted "%5.5d", so row 1 shows "00001". EngineInput is the quoted path plus
        // a trailing space, and that space reappears in the composed command's spacing.
        const auto set = [&](int column, const QString& text) { queue.setCell(q, column, text); };
        set(Q::Number, QString::asprintf("%5.5d", q));
        set(Q::Kind, "VIDEO");
        set(Q::Title, name);
        set(Q::Length, "60");
        set(Q::VideoCodec, "h264");
        set(Q::VideoBitRate, "2000000");
        set(Q::Width, "1280");
        set(Q::Height, "720");
        set(Q::FrameRate, "29.97");
        set(Q::Aspect, "1.7778");
        set(Q::IdentifiedAspect, "1.7778");
        set(Q::AudioChoice, "1 English (aac)");
        set(Q::SubtitlesOn, "NO");
        set(Q::SourcePath, source);
        set(Q::EngineInput, QuoteArgument(source) + " ");
        set(Q::RangeStart, "0");
        set(Q::RangeEnd, "60");
        set(Q::Convert, "Yes");
        set(Q::RangeSeconds, "60");
        set(Q::OutputName, name);
        set(Q::DisplayWidth, "1280");
        set(Q::DisplayHeight, "720");
        return q;
    }

    // Finished command lines begin with the engine's full path in quotes, built this way.
    QString Exe(const char* name) const { return QuoteArgument(settings.engineFolder + name); }
    QString Job(int row, int column) const { return jobs.cell(row, column); }
    // The job rows' values of one column.
    QStringList Column(int column) const
    {
        QStringList values;
        // Row 0 of the job list holds the column titles (see BuildingTheListEmptiesItFirst), so
        // job rows start at 1.
        for (int r = 1; r < jobs.rowCount(); ++r)
            values << jobs.cell(r, column);
        return values;
    }

    QTemporaryDir tmp;
    QString videos;
    Options options;
    FormatTable codecgrid;
    SelectionQueue queue;
    MultiDeviceList dq;
    JobList jobs;
    RecordingHooks hooks;
    CompositionSettings settings;
    // Built from the members declared above, which are constructed before it. Tests change those
    // members later (options, hooks, settings) and expect ComposeJob to see the changes through
    // `c`.
    CompositionContext c{jobs, queue, dq, codecgrid, options, settings, hooks};
};

// --- Whole jobs ------------------------------------------------------------------------------

TEST_F(CommandComposition, VideoFileToH264Mp4)
{
    // With no other setup: target 1 with one pass and the 1280x720 title, so exactly one job.
    Title("clip");

    // The filled template begins with the "noscale" marker, which begin() removes from the job's
    // Code cell further down.
    const ActiveProfile profile = LoadDeviceRow(c, 1);
    EXPECT_EQ(profile.templ, "noscale" + kIpodTemplate);
    EXPECT_EQ(profile.extension, "mp4");
    EXPECT_EQ(profile.engine, "mencoder");

    BuildJobList(c);
    ASSERT_EQ(jobs.jobCount(), 1);
    EXPECT_EQ(Job(1, J::Number), "00001");
    EXPECT_EQ(Job(1, J::ExtraOptions), kExtras);
    EXPECT_EQ(Job(1, J::OutFolder), videos); // one device: straight into the folder
    EXPECT_EQ(Job(1, J::FileName), "clip.mp4");
    // 60 seconds shown as H:MM:SS.
    EXPECT_EQ(Job(1, J::Length), "0:01:00");
    EXPECT_EQ(Job(1, J::DeviceCaps), "IPOD CLASSIC");

    // begin() plans row 1: it runs crop detection once, works out the filter chain and frame rate
    // option, and writes the output resolution back into the job.
    JobComposer composer(c);
    const JobPlan plan = composer.begin(1);
    ASSERT_EQ(plan.outcome, JobPlan::Outcome::Run);
    EXPECT_EQ(hooks.crops, 1);
    // Scaling 1280x720 to width 320 gives 320*720/1280 = 180, expected here as 184, a multiple of
    // 8. The 640-wide case further down keeps 360, and the 960-wide case gives 544 from 540.
    EXPECT_EQ(composer.filterChain(), "harddup,scale=320:184,");
    // The device's 25 frames/s replaces the source's 29.97.
    EXPECT_EQ(composer.frameRateOption(), " -ofps 25");
    // One part whose argument is a single space when no trimming or splitting applies.
    EXPECT_EQ(plan.parts, QStringList{" "});
    EXPECT_EQ(Job(1, J::Resolution), "320 x 184");
    EXPECT_EQ(Job(1, J::Code), kIpodTemplate); // the marker is gone

    // `composed` is the line before the finishing rules, starting with the "the*engine" marker.
    // `commandLine` has had the engine replaced by the quoted mencoder3.exe path with its decoder
    // options, and partitions=none inserted before me=dia.
    const PartCommand part = composer.composePart(0);
    ASSERT_TRUE(part.ok()) << part.error.toStdString();
    const QString output = " -o \"" + videos + "clip.mp4\"";
    EXPECT_EQ(part.composed,
              "the*engine \"/in/clip.mp4\"    -ofps 25  -vf harddup,scale=320:184, " +
                  kIpodTemplate + " " + kExtras + output);
    QString finalTemplate = kIpodTemplate;
    finalTemplate.replace(":me=dia", ":partitions=none:me=dia");
    EXPECT_EQ(part.commandLine, Exe("mencoder3.exe") +
                                    " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 "
                                    "\"/in/clip.mp4\"    -ofps 25  -vf harddup,scale=320:184, " +
                                    finalTemplate + " " + kExtras + output);
    EXPECT_EQ(part.outputPath, videos + "clip.mp4");
    // The preparation hook is asked once with the quoted input and the one-space part argument;
    // its empty answer leaves the input unchanged.
    EXPECT_EQ(hooks.requests, QStringList{"prepare|\"/in/clip.mp4\" | "}); // no step applies
    EXPECT_TRUE(hooks.logLines.contains("Stereo selected"));
    EXPECT_TRUE(hooks.logLines.contains("Started:12:34:56  "));
    EXPECT_EQ(Job(1, J::Started), "12:34:56  ");
}

TEST_F(CommandComposition, VideoFileToXvidMp3Avi)
{
    // Replaces target 1 with a 640 x 480 device using the xvid_mp3 format, so the output becomes
    // .avi.
    Device(1, "Archos", "640 x 480", "1200", "xvid_mp3");
    Title("clip");
    const ActiveProfile profile = LoadDeviceRow(c, 1);
    EXPECT_EQ(profile.templ, "noscale-ovc lavc -oac mp3lame -lameopts vbr=0:cbr:aq=9:fast:br=128 "
                             "-lavcopts vcodec=mpeg4:vbitrate=1200 -ffourcc XVID -af "
                             "channels=2,volnorm=1:0.4");

    BuildJobList(c);
    // ComposeJob runs begin and composes every part in one call.
    const ComposedJob job = ComposeJob(c, 1);
    ASSERT_EQ(job.parts.size(), 1);
    // The finishing rules insert threads=3 at the start of -lavcopts; 1280x720 at width 640 scales
    // to exactly 640:360.
    EXPECT_EQ(job.parts[0].commandLine,
              Exe("mencoder3.exe") +
                  " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 \"/in/clip.mp4\"    -ofps 25  "
                  "-vf harddup,scale=640:360, -ovc lavc -oac mp3lame -lameopts "
                  "vbr=0:cbr:aq=9:fast:br=128 -lavcopts threads=3:vcodec=mpeg4:vbitrate=1200 "
                  "-ffourcc XVID -af channels=2,volnorm=1:0.4 " +
                  kExtras + " -o \"" + videos + "clip.avi\"");
    EXPECT_EQ(Job(1, J::FileName), "clip.avi");
}

// --- The job list -------------------------------------------------------------------------------

TEST_F(CommandComposition, JobsAreGroupedByDeviceOrByTitle)
{
    // A second device makes every title produce two jobs and gives each device its own output
    // folder.
    Device(2, "PSP", "480 x 272", "768", "h264_ipod");
    Title("a");
    Title("b");
    Title("c");

    // 2 devices × 3 titles = 6 jobs, grouped by device, numbered 00001 to 00006 across both
    // devices.
    BuildJobList(c); // "Convert per device" when neither choice is set
    EXPECT_EQ(jobs.jobCount(), 6);
    EXPECT_EQ(Column(J::Device),
              QStringList({"iPod Classic", "iPod Classic", "iPod Classic", "PSP", "PSP", "PSP"}));
    EXPECT_EQ(Column(J::QueueRow), QStringList({"1", "2", "3", "1", "2", "3"}));
    EXPECT_EQ(Column(J::Number),
              QStringList({"00001", "00002", "00003", "00004", "00005", "00006"}));
    // Two devices: a folder of its own for each, created.
    EXPECT_EQ(Job(1, J::OutFolder), videos + "iPod Classic/");
    EXPECT_EQ(Job(4, J::OutFolder), videos + "PSP/");
    // BuildJobList creates the per-device folders itself.
    EXPECT_TRUE(QFileInfo(videos + "PSP").isDir());
    EXPECT_TRUE(hooks.messages.isEmpty());

    // The per-title order is checked only when the options define RadioButton5; otherwise
    // JobOrderOf must report PerDevice.
    if (Options::definition("RadioButton5")) {
        options.setChecked("RadioButton5", true);
        if (Options::definition("radiobutton4")) options.setChecked("radiobutton4", false);
        BuildJobList(c);
        // Grouped by title: each queue row appears once for each device before the next row.
        EXPECT_EQ(Column(J::QueueRow), QStringList({"1", "1", "2", "2", "3", "3"}));
    }
    EXPECT_EQ(JobOrderOf(options),
              Options::definition("RadioButton5") ? JobOrder::PerSelection : JobOrder::PerDevice);
}

TEST_F(CommandComposition, TargetsWaitingForADeviceMakeNoJobs)
{
    // Rows 1 to 3 exist; row 2 is left without a model, as an unfilled target.
    dq.setRowCount(4); // target 2 waits for a device, as "Add device" leaves it
    // Row 2 has only an output folder, so the only thing it lacks is a device.
    dq.row(2)[DeviceRow::Output] = videos;
    Device(3, "PSP", "480 x 272", "768", "h264_ipod");
    Title("a");
    BuildJobList(c);
    EXPECT_EQ(Column(J::Device), QStringList({"iPod Classic", "PSP"}));
    // The waiting target is logged with its two-digit number and makes no job.
    EXPECT_TRUE(hooks.logLines.contains("Device 02: no device chosen, passed over"));
    // Only real devices count: two of them mean a folder each, even with three target rows.
    EXPECT_EQ(Job(2, J::OutFolder), videos + "PSP/"); // two devices: a folder each

    // One device and a waiting target: the files go to the folder itself, as for one device.
    dq.setRowCount(3);
    // After shrinking to three rows, only target 1 and the waiting row 2 remain, so the single
    // device writes straight into `videos`.
    BuildJobList(c);
    EXPECT_EQ(Column(J::Device), QStringList({"iPod Classic"}));
    EXPECT_EQ(Job(1, J::OutFolder), videos);
}

TEST_F(CommandComposition, DeviceNamesKeepTheCatalogueSpelling)
{
    // The model as the catalogue spells it: the job's device (what the status line shows),
    // its capitals, and the folder of a multi-device run.
    const struct {
        const char* model;
        const char* shown;
    } cases[] = {
        {"iPhone 4", "iPhone 4"},
        {"PS3", "PS3"},
        {"PSP 3000", "PSP 3000"},
        {"Kindle Fire HD 7", "Kindle Fire HD 7"},
        {"iPhone  128 Kbps", "iPhone 128 Kbps"}, // still cleaned
        {"Apple_TV [HD]", "Apple TV HD"},
    };
    // Targets are numbered from 1, so case i is target i+1.
    int d = 1;
    for (const auto& k : cases)
        Device(d++, k.model, "480 x 272", "768", "h264_ipod");
    Title("clip");
    BuildJobList(c);
    // One title on six devices gives six jobs in target order, so job row r belongs to case r-1.
    ASSERT_EQ(jobs.jobCount(), int(std::size(cases)));
    for (int row = 1; row <= int(std::size(cases)); ++row) {
        const QString shown = cases[row - 1].shown;
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(Job(row, J::Device), shown);
        EXPECT_EQ(Job(row, J::DeviceCaps), shown.toUpper());
        // The folder uses the cleaned name: as the cases show, a doubled space becomes one, '_'
        // becomes a space and '[' ']' are dropped.
        EXPECT_EQ(Job(row, J::OutFolder), videos + shown + "/");
        // The job finds its target again, and its command writes into that folder.
        EXPECT_EQ(DeviceRowOf(dq, Job(row, J::Device)), row);
        const ComposedJob job = ComposeJob(c, row);
        ASSERT_EQ(job.parts.size(), 1);
        EXPECT_EQ(job.parts[0].outputPath, videos + shown + "/clip.mp4");
        EXPECT_TRUE(job.parts[0].commandLine.endsWith(" -o \"" + videos + shown + "/clip.mp4\""));
    }
    // A device name in another letter case finds the same target.
    EXPECT_EQ(DeviceRowOf(dq, "IPHONE 4"), 1);
    EXPECT_EQ(DeviceRowOf(dq, "iPhone 5"), -1);
}

TEST_F(CommandComposition, OnlyMarkedTitlesWithAPictureOrMp3InputMakeJobs)
{
    // Not marked for conversion: no job.
    const int skipped = Title("no");
    queue.setCell(skipped, Q::Convert, "No");
    // No width means no picture, so this title is skipped.
    const int noPicture = Title("nopicture");
    queue.setCell(noPicture, Q::Width, "");
    // Also without a width, but an input ending in ".MP3" is still kept, which is why row 3 makes
    // a job.
    const int music = Title("song", "/in/song.MP3");
    queue.setCell(music, Q::Width, "");
    const int named = Title("x");
    // Colon kept, brackets dropped by the cleaning checked below.
    queue.setCell(named, Q::OutputName, "Movie: Part [1]");

    BuildJobList(c);
    // Rows 1 and 2 are skipped, and the music row and the named row make jobs 1 and 2.
    EXPECT_EQ(Column(J::QueueRow), QStringList({"3", "4"}));
    EXPECT_EQ(queue.cell(named, Q::OutputName), "Movie: Part 1"); // cleaned and stored back
    EXPECT_EQ(Job(2, J::OutName), "Movie: Part 1");
    // Time and status columns start empty.
    EXPECT_EQ(Job(1, J::Resolution), "");
    EXPECT_EQ(Job(1, J::Status), "");
}

TEST_F(CommandComposition, BuildingTheListEmptiesItFirst)
{
    Title("a");
    BuildJobList(c);
    // A second build starts from an empty list, so the title is not counted twice.
    BuildJobList(c);
    EXPECT_EQ(jobs.jobCount(), 1);
    // The title row plus one job.
    EXPECT_EQ(jobs.rowCount(), 2);
    EXPECT_EQ(jobs.cell(0, J::Status), "Status");
}

TEST_F(CommandComposition, TwoPassJobsShareTheirLogAndOutputName)
{
    // Two passes turn the one title into the jobs Pass1 and Pass2.
    dq.row(1)[DeviceRow::Passes] = "2";
    Title("clip");
    // An earlier output: both passes write the same numbered file.
    QDir().mkpath(videos);
    // An existing clip.mp4 makes the output name "clip(1).mp4", and both passes must use that same
    // name.
    QFile existing(videos + "clip.mp4");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    hooks.crop = "crop=1264:704:8:8";

    BuildJobList(c);
    ASSERT_EQ(jobs.jobCount(), 2);
    // Two-pass jobs are numbered by pass instead of the five-digit number.
    EXPECT_EQ(Column(J::Number), QStringList({"Pass1", "Pass2"}));
    const QString pass1 = Job(1, J::Code);
    const QString pass2 = Job(2, J::Code);
    // Pass 1 gets pass=1:turbo=2 before bitrate=768; SecondPassTemplate turns that into pass=2 for
    // pass 2, with no turbo.
    EXPECT_TRUE(pass1.contains("threads=auto:pass=1:turbo=2:bitrate=768"));
    EXPECT_TRUE(pass2.contains("threads=auto:pass=2:bitrate=768"));
    EXPECT_FALSE(pass2.contains("pass=1"));
    // Both passes share one log file in the engine folder's Temp folder, named after the output
    // base, "clip.txt".
    const QString logFile =
        " -passlogfile " + QuoteArgument(settings.engineFolder + "Temp/clip.txt");
    EXPECT_TRUE(pass1.endsWith(logFile));
    EXPECT_TRUE(pass2.endsWith(logFile));
    EXPECT_TRUE(QFileInfo(settings.engineFolder + "Temp").isDir());

    const ComposedJob first = ComposeJob(c, 1);
    const ComposedJob second = ComposeJob(c, 2);
    ASSERT_EQ(first.parts.size(), 1);
    ASSERT_EQ(second.parts.size(), 1);
    // Crop detection runs once; pass 2 reads the CropFilter cell pass 1 left.
    EXPECT_EQ(hooks.crops, 1); // the second pass takes the first pass's crop
    EXPECT_EQ(Job(2, J::CropFilter), "crop=1264:704:8:8");
    EXPECT_EQ(first.parts[0].outputPath, videos + "clip(1).mp4");
    EXPECT_EQ(second.parts[0].outputPath, videos + "clip(1).mp4");
    // The first pass writes no audio stream options of the raw AAC kind.
    EXPECT_FALSE(first.parts[0].commandLine.contains(":mpeg=4:object=2:raw"));
    EXPECT_TRUE(second.parts[0].commandLine.contains(":mpeg=4:object=2:raw"));
    // The detected crop comes before harddup in the -vf chain.
    EXPECT_TRUE(first.parts[0].commandLine.contains("-vf crop=1264:704:8:8,harddup,"));
}

TEST_F(CommandComposition, SecondPassTemplates)
{
    // "pass=1:turbo=2" is replaced by "pass=2"; the turbo=2 in front of it is not part of that
    // pair and stays.
    EXPECT_EQ(SecondPassTemplate("-x264encopts turbo=2:pass=1:turbo=2:bitrate=768"),
              "-x264encopts turbo=2:pass=2:bitrate=768");
    EXPECT_EQ(SecondPassTemplate("-lavcopts vcodec=mpeg4:vpass=1:turbo:vbitrate=1200"),
              "-lavcopts vcodec=mpeg4:vpass=2:vbitrate=1200");
    // Without a turbo after it, pass=1 just becomes pass=2.
    EXPECT_EQ(SecondPassTemplate("-xvidencopts pass=1:bitrate=700"),
              "-xvidencopts pass=2:bitrate=700");
    // The ffmpeg form "-pass 1" becomes "-pass 2".
    EXPECT_EQ(SecondPassTemplate("-vcodec h264 -pass 1 -b 768"), "-vcodec h264 -pass 2 -b 768");

    // Through the profile: Xvid over libavcodec gets the "vpass" marker.
    DeviceRow device = dq.row(1);
    // A copy of target 1 is changed, so the fixture's row stays as it was.
    device[DeviceRow::Format] = "xvid_mp3";
    device[DeviceRow::Passes] = "2";
    const ActiveProfile p = FillProfile(device, codecgrid, options, settings);
    // The libavcodec template is marked with vpass=1:turbo for the first pass.
    EXPECT_TRUE(p.templ.contains("vcodec=mpeg4:vpass=1:turbo:vbitrate=768"));
}

// --- The profile of a target ----------------------------------------------------------------

TEST_F(CommandComposition, ProfileValues)
{
    // For each case the template must contain `contains` and must not contain `absent`. An empty
    // `contains` matches any template, so the unknown-format case only checks that "$vbr" is gone,
    // and "$" as `absent` means no '$' marker is left.
    struct Case {
        const char* what;
        std::function<void(DeviceRow&, Options&)> change;
        const char* contains;
        const char* absent;
    };
    const std::vector<Case> cases{
        {"5.1 gives six channels", [](DeviceRow& d, Options&) { d[DeviceRow::Channels] = "3"; },
         "-af channels=6,volnorm=1:0.4", "$ac"},
        {"volume without normalising",
         [](DeviceRow& d, Options& o) {
             d[DeviceRow::Volume] = "7";
             o.setChecked("normalize", false);
         },
         "channels=2,volume=7", "volnorm"},
        {"normalise level", [](DeviceRow&, Options& o) { o.setNumber("volnormvalue", 75); },
         "volnorm=1:0.75", "volume="},
        {"constant quality with an empty value",
         [](DeviceRow& d, Options&) { d[DeviceRow::ConstantQuality] = "Yes"; },
         "threads=auto:crf=23:nocabac", "vbv_"},
        {"constant quality value",
         [](DeviceRow& d, Options&) {
             d[DeviceRow::ConstantQuality] = "Yes";
             d[DeviceRow::QualityValue] = "28";
         },
         "threads=auto:crf=28:nocabac", "bitrate="},
        {"full upscaling", [](DeviceRow& d, Options&) { d[DeviceRow::FullUpscaling] = "Yes"; },
         "-ovc x264", "noscale"},
        {"unknown format: row 0", [](DeviceRow& d, Options&) { d[DeviceRow::Format] = "nothing"; },
         "", "$vbr"},
        {"catalogue alias", [](DeviceRow& d, Options&) { d[DeviceRow::Format] = "avc_psp"; },
         "format=psp", "$"},
        {"custom format", [](DeviceRow& d, Options&) { d[DeviceRow::Format] = "mencoder_custom"; },
         "-x264encopts bitrate=768:frameref=3", "$"},
    };
    // Each case runs on fresh Options and a fresh copy of target 1, so no change made by one case
    // reaches the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Options o;
        DeviceRow device = dq.row(1);
        k.change(device, o);
        // Kept to show that FillProfile leaves the Channels cell alone, even when "3" turns into
        // six channels in the template.
        const DeviceRow before = device;
        // FillProfile can write back into the row it is given; the custom-format check below shows
        // QualityValue set to 23.
        const ActiveProfile p = FillProfile(device, codecgrid, o, settings);
        EXPECT_TRUE(p.templ.contains(k.contains)) << p.templ.toStdString();
        EXPECT_FALSE(p.templ.contains(k.absent)) << p.templ.toStdString();
        EXPECT_EQ(device[DeviceRow::Channels], before[DeviceRow::Channels]);
    }

    // The format row of a code not in the table is row 0.
    DeviceRow unknown = dq.row(1);
    unknown[DeviceRow::Format] = "nothing";
    // A format code missing from the table falls back to the table's row 0 and takes its
    // extension.
    EXPECT_EQ(FillProfile(unknown, codecgrid, options, settings).extension,
              codecgrid.rows().at(0).extension);
    // An empty CRF value is stored back as 23; the custom extension is filled.
    DeviceRow custom = dq.row(1);
    custom[DeviceRow::Format] = "mencoder_custom";
    // The custom extension is trimmed, so " mkv " gives "mkv".
    settings.customExtension = " mkv ";
    EXPECT_EQ(FillProfile(custom, codecgrid, options, settings).extension, "mkv");
    // After filling with the custom format, this copy's quality value reads 23.
    EXPECT_EQ(custom[DeviceRow::QualityValue], "23");
}

TEST_F(CommandComposition, AnOutputFolderThatCannotBeMadeIsReported)
{
    // A file where a folder is needed makes the output path impossible to create.
    QFile blocker(tmp.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dq.row(1)[DeviceRow::Output] = tmp.path() + "/file/sub";
    Title("clip");
    BuildJobList(c);
    const QString message = "Cannot create create output folder " + tmp.path() +
                            "/file/sub: " + tmp.path() + "/file is a file, not a folder";
    // The problem is shown once as a message and also logged with the same text.
    EXPECT_EQ(hooks.messages, QStringList{message});
    EXPECT_TRUE(hooks.logLines.contains("Can not access " + tmp.path() + "/file/sub/"));
    EXPECT_TRUE(hooks.logLines.contains(message));
    // The target's output folder is stored back with a trailing slash.
    EXPECT_EQ(dq.row(1)[DeviceRow::Output], tmp.path() + "/file/sub/");
    // Building the list does not stop at a bad folder.
    EXPECT_EQ(jobs.jobCount(), 1); // the jobs are still made

    // The job itself fails with the same words, before any engine runs.
    JobComposer composer(c);
    // begin() checks the folder again and fails with the same text as plan.error.
    const JobPlan plan = composer.begin(1);
    EXPECT_EQ(plan.outcome, JobPlan::Outcome::Failed);
    EXPECT_EQ(plan.error, message);
}

TEST(OutputFolders, EachProblemNamesTheFolderAndTheReason)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QFile blocker(root + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Tries to mount a read-only folder at root/ro. Cases that need it are skipped when the mount
    // failed, and the test reports the skip only at the end, after the other cases have run.
    const test::ReadOnlyMount readOnly(root + "/ro");
    // A probe folder of another program testing the folder at the same time.
    QDir().mkpath(root + "/kept/_kestrova_access_test.abcdef");
    struct Case {
        // An empty message marks a folder that must end up usable and created.
        QString folder, message; // message "" : usable
        bool needsMount = false;
    };
    // Messages name the folder without its trailing slash. The first case creates nested folders.
    // An empty folder and a relative one fail before the file system is touched.
    const Case cases[] = {
        {root + "/new/a/b/", ""},
        {root + "/kept", ""},
        {root + "/file",
         "Cannot create create output folder " + root + "/file: a file of that name exists"},
        {root + "/file/sub/deeper/", "Cannot create create output folder " + root +
                                         "/file/sub/deeper: " + root +
                                         "/file is a file, not a folder"},
        {root + "/ro/Iphone 4/",
         "Cannot create create output folder " + root + "/ro/Iphone 4: Read-only file system",
         true},
        {root + "/ro", "Cannot write to the output folder " + root + "/ro: Read-only file system",
         true},
        {"", "Cannot create create output folder: the device has no output folder"},
        {"out/", "Cannot create create output folder out: not a full path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        if (c.needsMount && !readOnly.mounted()) continue;
        // Both functions must agree: the problem text, and true from EnsureOutputFolder exactly
        // when there is none.
        EXPECT_EQ(OutputFolderProblem(c.folder), c.message);
        EXPECT_EQ(EnsureOutputFolder(c.folder), c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.folder).isDir());
            // Nothing of the test's own is left behind.
            EXPECT_TRUE(QDir(c.folder)
                            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                            .filter(QRegularExpression("^_kestrova_access_test\\.(?!abcdef)"))
                            .isEmpty());
        }
    }
    // The blocking file is left as a file.
    EXPECT_TRUE(QFileInfo(root + "/file").isFile());
    if (!readOnly.mounted()) GTEST_SKIP() << "mounting a read-only tmpfs is not permitted here";
}

TEST_F(CommandComposition, TimeSaverLength)
{
    // With the speed factor 1.1, the 60 s title is timed at 60/1.1 = 54.5, shown as 55.
    options.setChecked("enableSpeed", true); // 1.1
    Title("clip");
    BuildJobList(c);
    EXPECT_EQ(Job(1, J::Seconds), "55");
    // The shortened time comes first, with the original length in brackets.
    EXPECT_EQ(Job(1, J::Length), "0:00:55(0:01:00)");
}

TEST_F(CommandComposition, OverlayFileIsAskedForTheCleanedName)
{
    options.setChecked("extrasubx", true);
    const int q = Title("x");
    queue.setCell(q, Q::OutputName, "[Kids] Movie");
    BuildJobList(c);
    // The overlay hook gets the cleaned output name, with the brackets dropped.
    EXPECT_EQ(hooks.overlays, QStringList{"Kids Movie"});
    EXPECT_TRUE(hooks.logLines.contains("Generating overlay for Kids Movie"));
}

// --- Composing jobs --------------------------------------------------------------------------

TEST_F(CommandComposition, JobsWithoutVideoCodecAreSkippedUnlessMp3)
{
    const int q = Title("clip");
    // An empty video codec on a title that is not MP3 makes the job skip at begin().
    queue.setCell(q, Q::VideoCodec, "");
    BuildJobList(c);
    JobComposer composer(c);
    // A skipped job gets no start time and no crop detection.
    EXPECT_EQ(composer.begin(1).outcome, JobPlan::Outcome::Skipped);
    EXPECT_EQ(Job(1, J::Started), "");
    EXPECT_EQ(hooks.crops, 0);
    // A row past the end of the list is also Skipped rather than an error.
    EXPECT_EQ(composer.begin(7).outcome, JobPlan::Outcome::Skipped); // no such row
    // After a skipped begin() no part can be composed.
    EXPECT_FALSE(composer.composePart(0).ok());
}

TEST_F(CommandComposition, DecodedTivoRecordingCanBeTheResult)
{
    // A device with the mpeg2_mp2 format, which gives an .mpg output.
    Device(1, "to MPEG", "720 x 480", "6000", "mpeg2_mp2"); // the catalogue's "Tivo > to MPEG"
    Title("show", "/in/show.TiVo");
    // The decode hook reports success, so the decoded copy is taken as the finished result.
    hooks.tivoRuns = true;
    BuildJobList(c);
    ASSERT_TRUE(Job(1, J::Code).contains("mpeg2video"));
    const ComposedJob job = ComposeJob(c, 1);
    // Finished with no parts: the status, the finish time and the queue's "Done" mark are set
    // without any engine command, and no crop runs.
    EXPECT_EQ(job.plan.outcome, JobPlan::Outcome::Finished);
    EXPECT_TRUE(job.parts.isEmpty());
    EXPECT_EQ(Job(1, J::Status), "Finished Conversion");
    EXPECT_EQ(Job(1, J::Finished), "12:34:56  ");
    EXPECT_EQ(queue.cell(1, Q::Convert), "Done");
    EXPECT_EQ(hooks.crops, 0);
    // The decoded copy (here the input as the hook left it) is put at the output path.
    EXPECT_EQ(job.plan.readyFile, "/in/show.TiVo");
    EXPECT_EQ(job.plan.outputPath, videos + "show.mpg");
}

TEST_F(CommandComposition, DecodedTivoTransportStreamIsConverted)
{
    // A recording whose header says it holds a transport stream: its copy is no program
    // stream, so the "to MPEG" device converts it.
    QByteArray header("TiVo\0\x04\0\x20\0\0\0\0\0\0\0\0", 16);
    const QString recording = tmp.path() + "/ts show.TiVo";
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header + QByteArray(100, '\0'));
    file.close();
    Device(1, "to MPEG", "720 x 480", "6000", "mpeg2_mp2");
    Title("show", recording);
    hooks.tivoRuns = true;
    BuildJobList(c);
    const ComposedJob job = ComposeJob(c, 1);
    // Although decoding succeeds, this recording is converted as a normal one-part job.
    EXPECT_EQ(job.plan.outcome, JobPlan::Outcome::Run);
    EXPECT_EQ(job.parts.size(), 1);
    EXPECT_NE(Job(1, J::Status), "Finished Conversion");
}

TEST_F(CommandComposition, SceneSplitParts)
{
    const int q = Title("movie");
    // A disc title read through dvdnav, with scenes 1 to 4 split two per part, giving chapters 1-2
    // and 3-4.
    queue.setCell(q, Q::Kind, "DVD");
    queue.setCell(q, Q::EngineInput, "dvdnav://1 -dvd-device \"/media/DISC/VIDEO_TS\" ");
    queue.setCell(q, Q::SceneRangeOn, "Yes");
    queue.setCell(q, Q::FirstScene, "1");
    queue.setCell(q, Q::LastScene, "4");
    queue.setCell(q, Q::SplitOn, "Yes");
    queue.setCell(q, Q::ScenesPerPart, "2");
    // With frame rate 30 on this disc title the output rate is 24000/1001, as the -ofps in the
    // expected command shows.
    dq.row(1)[DeviceRow::FrameRate] = "30"; // no rate of its own: back to film speed
    BuildJobList(c);
    const ComposedJob job = ComposeJob(c, 1);
    ASSERT_EQ(job.parts.size(), 2);
    EXPECT_EQ(job.parts[0].label, "part 1 of 2");
    // Split parts get a two-digit number after the output base.
    EXPECT_EQ(job.parts[1].outputPath, videos + "movie02.mp4");
    // A scene part reads the disc without menus; the disc's access rules decide last.
    EXPECT_TRUE(job.parts[1].composed.startsWith(
        "the*engine dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\"  -chapter 3-4  -ofps 24000/1001  "
        "-vf harddup,"))
        << job.parts[1].composed.toStdString();
    const QString line = job.parts[1].commandLine;
    EXPECT_TRUE(line.startsWith(Exe("mencoder2.exe") +
                                " -vc mpeg12, -lavdopts threads=2 dvdnav://1 -dvd-device "
                                "\"/media/DISC/VIDEO_TS\"  -chapter 3-4  -ofps 24000/1001  -vf"))
        << line.toStdString();

    // Episode numbers.
    options.setChecked("useeps", true);
    // With "useeps" on, part numbers start at this value, 07 and 08, and the value is advanced
    // past the last part to "09", keeping two digits.
    options.setText("spSkinEdit2", "07");
    const ComposedJob episodes = ComposeJob(c, 1);
    ASSERT_EQ(episodes.parts.size(), 2);
    EXPECT_EQ(episodes.parts[0].outputPath, videos + "movie07.mp4");
    EXPECT_EQ(episodes.parts[1].outputPath, videos + "movie08.mp4");
    EXPECT_EQ(options.text("spSkinEdit2"), "09");
}

TEST_F(CommandComposition, CommandShapes)
{
    struct Case {
        const char* what;
        const char* format;
        std::function<void(CommandComposition&)> setUp;
        // How `expected` is matched: a leading '@' means the line must contain the rest, a closing
        // '"' means the whole line must match, and anything else must be a prefix of the line.
        QString expected; // "EF" stands for the engine folder, "OUT" for the output folder
    };
    const QString x264 = kIpodTemplate;
    // The finishing rules add partitions=none before me=dia, so full x264 lines are compared
    // against this form.
    QString x264Final = x264;
    x264Final.replace(":me=dia", ":partitions=none:me=dia");
    const std::vector<Case> cases{
        {"audio only: no frame rate, crop or filters",
         "audio_mp3",
         {},
         "\"EF/mencoder3.exe\" -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 \"/in/clip.mp4\"   "
         "-ovc copy -oac mp3lame -lameopts vbr=0:cbr:aq=9:fast:br=128 -af "
         "channels=2,volnorm=1:0.4 -of rawaudio  -aid 1  -o \"OUT/clip.mp3\""},
        {"AMV in AVI writes the temporary file", "amv_mp2_avi", {}, "@\"OUT/temp.amv\""},
        {"ffmpeg family",
         "h264_ipod2",
         {},
         "\"EF/ffmpeg.exe\" -i \"/in/clip.mp4\"  -y -f ipod -vcodec h264 -b 768 -bt 768k "
         "-maxrate 768k -g 250 -coder 1 -acodec aac -ac 2 -ab 128k -vol 256   -s 320x184 -r 25 "
         "\"OUT/clip.mp4\""},
        {"ffmpeg family, in-between file", "h264_ipod2",
         [](CommandComposition& t) { t.hooks.inbetween = "\"/tmp/clip.avi\""; },
         "\"EF/ffmpeg.exe\" -i \"/tmp/clip.avi\" -y -f ipod"},
        {"a preparatory step rebuilds without the part argument", "h264_ipod",
         [](CommandComposition& t) {
             // The preparation hook returns a prepared file, and the expected line then shows that
             // file as input with no " -ss 10".
             t.hooks.prepared = "\"/tmp/clip_tmp.avi\"";
             t.options.setChecked("trimb", true); // the part argument gets " -ss 10"
         },
         "\"EF/mencoder3.exe\" -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 "
         "\"/tmp/clip_tmp.avi\"  -ofps 25  -vf harddup,scale=320:184, " +
             x264Final + " " + kExtras + " -o \"OUT/clip.mp4\""},
        {"time range in the part argument", "h264_ipod",
         [](CommandComposition& t) {
             // On the 60 s title, starting 10 s in and ending 10 s early gives -ss 10 and -endpos
             // 60-10-10 = 40.
             t.options.setChecked("trimb", true);
             t.options.setNumber("trimbv", 10);
             t.options.setChecked("trime", true);
             t.options.setNumber("trimev", 10);
         },
         "\"EF/mencoder3.exe\" -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 \"/in/clip.mp4\"   "
         "-ss 10 -endpos 40  -ofps 25  -vf harddup,scale=320:184, " +
             x264Final + " " + kExtras + " -o \"OUT/clip.mp4\""},
        {"custom format gets its filters", "mencoder_custom",
         [](CommandComposition& t) { t.settings.customFilters = "unsharp=l3x3:0.5c3x3:0.5"; },
         "@-vf harddup,scale=320:184,unsharp=l3x3:0.5c3x3:0.5 -oac mp3lame"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The hooks, options, settings and queue are reset to the constructor's state, so `c` sees
        // the same objects fresh for each case.
        hooks = RecordingHooks{};
        options.resetToDefaults();
        options.setNumber("corecount", 3);
        settings = CompositionSettings{};
        settings.engineFolder = tmp.path() + "/engines/";
        settings.settingsFolder = tmp.path() + "/settings/";
        // An empty queue makes Title put the clip in row 1 again, so job 1 is always this case's.
        queue.emptyQueue();
        Device(1, "iPod Classic", "320 x 240", "768", k.format);
        Title("clip");
        // Runs after the device and title exist but before the list is built, so a case can change
        // hooks, options or settings that the build reads.
        if (k.setUp) k.setUp(*this);
        BuildJobList(c);
        const ComposedJob job = ComposeJob(c, 1);
        ASSERT_EQ(job.plan.outcome, JobPlan::Outcome::Run) << job.plan.error.toStdString();
        ASSERT_EQ(job.parts.size(), 1);
        QString expected = k.expected;
        // Both placeholders end in a slash, and the folders they stand for do too, so the paths
        // join with a single slash.
        expected.replace("EF/", settings.engineFolder).replace("OUT/", videos);
        const QString line = job.parts[0].commandLine;
        if (expected.startsWith('@'))
            EXPECT_TRUE(line.contains(expected.mid(1))) << line.toStdString();
        else if (expected.endsWith('"'))
            EXPECT_EQ(line, expected);
        else
            EXPECT_TRUE(line.startsWith(expected)) << line.toStdString();
    }
}

// --- Finishing rules ---------------------------------------------------------------------------

class FinishingRules : public testing::Test {
protected:
    FinishingRules()
    {
        options.setNumber("corecount", 3);
        // Finished engine paths become "/e/mencoder3.exe" and similar.
        settings.engineFolder = "/e/";
        in.queueKind = "VIDEO";
        in.jobNumber = "00001";
        in.startTime = "01:02:03  ";
        // The base that the -vobsubout rule writes after the option.
        in.outputBase = "/out/My Movie";
    }
    FinishedCommand Finish(const QString& line) const
    {
        return ApplyFinishingRules(line, in, options, settings);
    }

    Options options;
    CompositionSettings settings;
    FinishingInput in;
};

TEST_F(FinishingRules, RulesInTheirOrder)
{
    struct Case {
        const char* what;
        std::function<void(Options&, FinishingInput&)> setUp;
        QString line;
        QString expected;
    };
    const QString exe = "\"/e/mencoder3.exe\" -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2";
    // Rules checked in order. Threads=3 goes at the front of -lavcopts or -xvidencopts, but not
    // for msmpeg4v2, and quoted paths are never changed. ffmpeg.exe becomes ffmpeg2.exe unless the
    // codec is h264. Deinterlace puts mj=ox at the front of -vf. Speed presets rewrite subq, subme
    // and me. A delay of 0.25 is appended. A 5.1 track removes -channels 6. *NOASS* and -ass go,
    // and -spugauss 0.6 follows -spuaa.
    const std::vector<Case> cases{
        {"first pass drops the raw AAC options",
         [](Options&, FinishingInput& i) { i.jobNumber = "Pass1"; },
         "the*engine \"/in/a.mp4\" -faacopts br=128:mpeg=4:object=2:raw -o \"/o/a.mp4\"",
         exe + " \"/in/a.mp4\" -faacopts br=128 -o \"/o/a.mp4\""},
        {"encoder threads before the engine build, which leaves them",
         {},
         "the*engine \"/in/a.mp4\" -lavcopts vcodec=mpeg4 -o \"/o/a.avi\"",
         exe + " \"/in/a.mp4\" -lavcopts threads=3:vcodec=mpeg4 -o \"/o/a.avi\""},
        {"no threads for codecs that cannot use them",
         {},
         "the*engine \"/in/a.mp4\" -lavcopts vcodec=msmpeg4v2 -o \"/o/a.avi\"",
         exe + " \"/in/a.mp4\" -lavcopts vcodec=msmpeg4v2 -o \"/o/a.avi\""},
        {"a file name is never patched",
         {},
         "the*engine \"/in/my -lavcopts a.mp4\" -lavcopts vcodec=mpeg4 -o \"/o/me=dia.avi\"",
         exe + " \"/in/my -lavcopts a.mp4\" -lavcopts threads=3:vcodec=mpeg4 -o \"/o/me=dia.avi\""},
        {"Xvid threads",
         {},
         "the*engine \"/in/a.mp4\" -xvidencopts bitrate=700 -o \"/o/a.avi\"",
         exe + " \"/in/a.mp4\" -xvidencopts threads=3:bitrate=700 -o \"/o/a.avi\""},
        {"second ffmpeg build for other codecs",
         {},
         "\"/e/ffmpeg.exe\" -i \"/in/a.mp4\" -vcodec mpeg4 \"/o/a.mp4\"",
         "\"/e/ffmpeg2.exe\" -i \"/in/a.mp4\" -vcodec mpeg4 \"/o/a.mp4\""},
        {"ffmpeg keeps its build for H.264",
         {},
         "\"/e/ffmpeg.exe\" -i \"/in/a.mp4\" -vcodec h264 \"/o/a.mp4\"",
         "\"/e/ffmpeg.exe\" -i \"/in/a.mp4\" -vcodec h264 \"/o/a.mp4\""},
        {"deinterlace goes first in the filters, once",
         [](Options& o, FinishingInput&) { o.setChecked("deint", true); },
         "the*engine \"/in/a.mp4\" -vf harddup, -o \"/o/a.avi\"",
         exe + " \"/in/a.mp4\" -vf mj=ox,harddup, -o \"/o/a.avi\""},
        {"exported subtitles beside the output",
         {},
         "the*engine \"/in/a.mp4\" -vobsuboutindex 0 -vobsubout  -o \"/o/a.avi\"",
         exe + " \"/in/a.mp4\" -vobsuboutindex 0 -vobsubout \"/out/My Movie\" -o \"/o/a.avi\""},
        {"speed presets: this stage, then the engine selection's",
         [](Options& o, FinishingInput&) { CheckRadioOption(o, "speed0"); },
         "the*engine \"/in/a.mp4\" -x264encopts subq=5:subme=5:me=umh -o \"/o/a.mp4\"",
         exe + " \"/in/a.mp4\" -x264encopts subq=1:subme=1:me=dia -o \"/o/a.mp4\""},
        {"slower preset", [](Options& o, FinishingInput&) { CheckRadioOption(o, "speed2"); },
         "the*engine \"/in/a.mp4\" -x264encopts subq=5:subme=5:me=dia -o \"/o/a.mp4\"",
         exe + " \"/in/a.mp4\" -x264encopts subq=9:subme=9:me=umh -o \"/o/a.mp4\""},
        {"audio delay once",
         [](Options& o, FinishingInput&) { o.setChecked("spSkinCheckRadioBox15", true); },
         "the*engine \"/in/a.mp4\" -o \"/o/a.mp4\"",
         exe + " \"/in/a.mp4\" -o \"/o/a.mp4\" -delay 0.25"},
        {"multi-channel after the engine selection",
         [](Options&, FinishingInput& i) { i.audioTrack = "1 English (5.1)"; },
         "the*engine \"/in/a.mp4\" -channels 6 -af channels=2 -o \"/o/a.mp4\"",
         exe + " \"/in/a.mp4\" -af channels=2 -o \"/o/a.mp4\""},
        {"subtitle rendering options",
         {},
         "the*engine \"/in/a.mp4\" *NOASS* -sid 1 -ass -spuaa 4 -o \"/o/a.mp4\"",
         exe + " \"/in/a.mp4\"  -sid 1 -spuaa 4 -spugauss 0.6 -o \"/o/a.mp4\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case starts from defaults with no start time, so only its setUp differs.
        options.resetToDefaults();
        options.setNumber("corecount", 3);
        in = FinishingInput{};
        in.queueKind = "VIDEO";
        in.jobNumber = "00001";
        in.outputBase = "/out/My Movie";
        if (k.setUp) k.setUp(options, in);
        EXPECT_EQ(Finish(k.line).commandLine, k.expected);
    }
}

TEST_F(FinishingRules, DiscAccess)
{
    const QString dvd =
        "the*engine dvdnav://1 -dvd-device \"/media/DISC/VIDEO_TS\"  -o \"/o/a.mp4\"";
    // A disc job in its first pass; nextRowInput is the second pass's input, and the rules rewrite
    // it the same way as this line.
    in.queueKind = "DVD";
    in.jobNumber = "Pass1";
    in.nextRowInput = "dvdnav://1 -dvd-device \"/media/DISC/VIDEO_TS\" ";

    // Fast access (default): the VIDEO_TS folder with menu navigation.
    FinishedCommand f = Finish(dvd);
    EXPECT_EQ(f.commandLine, "\"/e/mencoder2.exe\" -vc mpeg12, -lavdopts threads=2 dvdnav://1 "
                             "-dvd-device \"/media/DISC/VIDEO_TS\"  -o \"/o/a.mp4\"");
    EXPECT_EQ(f.nextRowInput, in.nextRowInput);

    // Safe access reads the drive root, in this row and the second pass's.
    options.setChecked("fast", false);
    // With fast access off, VIDEO_TS is removed and the drive root is read.
    f = Finish(dvd);
    EXPECT_TRUE(f.commandLine.contains("dvdnav://1 -dvd-device \"/media/DISC\"  -o"))
        << f.commandLine.toStdString();
    EXPECT_EQ(f.nextRowInput, "dvdnav://1 -dvd-device \"/media/DISC\" ");

    // Standard access without menus.
    options.setChecked("fast", true);
    options.setChecked("dvdnav", true);
    f = Finish(dvd);
    EXPECT_TRUE(f.commandLine.contains(" dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\""));
    EXPECT_EQ(f.nextRowInput, "dvd://1 -dvd-device \"/media/DISC/VIDEO_TS\" ");

    // A disc of the root-access list.
    options.setChecked("dvdnav", false);
    // This disc label makes the drive root be used even with fast access on.
    in.discLabel = "THE_BOURNE_ULTIMATUM";
    f = Finish(dvd);
    EXPECT_TRUE(f.commandLine.contains("-dvd-device \"/media/DISC\""))
        << f.commandLine.toStdString();
}

TEST_F(FinishingRules, LogLines)
{
    options.setChecked("spSkinCheckRadioBox15", true);
    in.audioTrack = "1 English (aac)";
    const FinishedCommand f = Finish("the*engine \"/in/a.mp4\" -vobsubout  -o \"/o/a.mp4\"");
    // The export line is logged first and the start line second.
    EXPECT_EQ(f.log.indexOf("Export Subs enabled"), 0);
    EXPECT_EQ(f.log.indexOf("Started:01:02:03  "), 1);
    EXPECT_LT(f.log.indexOf(" Audio Delay enabled"), f.log.indexOf("Stereo selected"));
    // The audio delay is logged once, as " Audio Delay enabled", before the stereo line.
    EXPECT_FALSE(f.log.contains("delay enabled")); // the engine selection added it already
}

} // namespace

TEST_F(CommandComposition, TheH264LevelHoldsTheOutput)
{
    // An iPhone-4-like device: its format's level 1.3 holds 352x288 at most; a 720p source
    // comes out at 960x544 and 29.97 frames/s, which needs level 3.1.
    DeviceRow& phone = Device(1, "iPhone 4", "960 x 640", "1000", "h264_apple");
    // The device's 30 frames/s leaves the source's 29.97 unchanged, so the expected command has no
    // -ofps and the log line names 29.97.
    phone[DeviceRow::FrameRate] = "30";
    Title("clip");
    BuildJobList(c);
    const ComposedJob job = ComposeJob(c, 1);
    ASSERT_EQ(job.parts.size(), 1);
    // level_idc=13 from the format becomes 31 for 960x544 at 29.97 frames/s and 1000 kbit/s, as
    // the log line states.
    EXPECT_EQ(job.parts[0].commandLine,
              Exe("mencoder3.exe") +
                  " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 \"/in/clip.mp4\"     -vf "
                  "harddup,scale=960:544, -ovc x264 -x264encopts "
                  "profile=baseline:turbo=2:threads=auto:bitrate=1000:nocabac:level_idc=31:"
                  "global_header:subq=4:subme=4:bframes=0:frameref=1:partitions=none:me=dia -oac "
                  "faac -faacopts br=128:mpeg=4:object=2:raw -of lavf -lavfopts format=mp4 -af "
                  "channels=2,volnorm=1:0.4 " +
                  kExtras + " -o \"" + videos + "clip.mp4\"");
    EXPECT_TRUE(hooks.logLines.contains("H.264 level 3.1 for 960x544 at 29.97 frames/s, 1000 "
                                        "kbit/s (the format's level 1.3 is too low)"));
    // The format table keeps its own level.
    const auto apple = std::find_if(codecgrid.rows().begin(), codecgrid.rows().end(),
                                    [](const FormatRow& row) { return row.code == "h264_apple"; });
    // Raising the level changes only this job's command; the format table's row still holds
    // level_idc=13.
    ASSERT_NE(apple, codecgrid.rows().end());
    EXPECT_TRUE(apple->templ.contains("level_idc=13"));
}
