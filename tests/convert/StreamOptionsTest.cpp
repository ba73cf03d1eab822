/*
 * Checks the command-line pieces the converter builds for each job: the output frame rate from the
 * source rate, device row and template, the rate of each part for disc, Matroska and WMV inputs,
 * the video bit-rate cap from the source's measured rate, the extra aspect, audio-track, subtitle,
 * caption and angle options, and the audio fixes. Each test fills a queue row of blank cells with
 * only the columns it needs and passes fresh Options, so a case differs from the defaults, pinned
 * down in the last test, only by the options it sets. Results come back as text plus log lines,
 * and both are compared.
 */
#include "convert/StreamOptions.h"

#include "base/CommandLine.h"
#include "catalogue/DeviceRow.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace kestrova;
using R = DeviceRow;

namespace {

using Cells = std::initializer_list<std::pair<int, QString>>;

QStringList QueueRowWith(Cells cells)
{
    QStringList row;
    // Every column starts as an empty string, so the functions under test find blanks rather than
    // missing cells in whatever a case leaves out.
    for (int column = 0; column < Q::ColumnCount; ++column)
        row << QString();
    // Later pairs for the same column overwrite earlier ones, which is how FileRow's callers
    // replace its defaults.
    for (const auto& [column, text] : cells)
        row[column] = text;
    return row;
}

// An empty rating leaves both rating cells unset, so the screen rating stays off and the device's
// own rate decides.
DeviceRow Device(const QString& frameRate, const QString& rating = {})
{
    DeviceRow device;
    device[R::Model] = "Ipod Video";
    device[R::FrameRate] = frameRate;
    if (!rating.isEmpty()) {
        device[R::ScreenRatingOn] = "Yes";
        device[R::ScreenRating] = rating;
    }
    return device;
}

// The template carries no -ofps or -fps of its own, so the frame-rate functions are free to add
// one.
const QString H264Template =
    "-ovc x264 -x264encopts bitrate=768:vbv_maxrate=768:vbv_bufsize=2000 -oac faac "
    "-af channels=2,volnorm=1:0.4";
const QString EngineFolder = "/home/u/.Kestrova/";
// BuiltInFontArgument(EngineFolder) must yield exactly this text, leading blank included, so that
// it can be appended straight after other options.
const QString Font = " -font \"/home/u/.Kestrova/mplayer/subfont.ttf\"";

} // namespace

// --- Frame rate ---

TEST(FrameRate, TheLowerRateWhenTheDeviceIsSlowerOrLocked)
{
    // One case per row: source rate, device rate, options switched on, template, then the expected
    // -ofps option and base text.
    struct Case {
        QString source, device;
        std::initializer_list<const char*> checked;
        QString templ, option, base;
    };
    // Worked through the four-fifths rule: 60 to a 25 device gives 60/3 = 20, which is exactly 0.8
    // × 25, so it is kept; 50 to 24 would give 25 (too fast) or 16.7 (below 19.2), so the device's
    // 24 is used; 30 to 20 would give 15, below 16, so 20 is used.
    const Case cases[] = {
        {"29.97", "25", {}, H264Template, " -ofps 25", "25"},
        // The device rate is not below the source rate: nothing, unless locked.
        {"23.976", "25", {}, H264Template, "", "23.976"},
        {"23.976", "25", {"lockfps"}, H264Template, " -ofps 23.976", "23.976"},
        {"25", "25", {}, H264Template, "", "25"},
        // No source rate: 0 is below every device rate; the base would be 5.
        {"", "25", {}, H264Template, "", "5"},
        {"59.94", "60", {}, H264Template, "", "29.97"},
        {"60", "50", {}, H264Template, " -ofps 30", "30"},
        // Below the source's rate: a whole part of it, for even motion, where that keeps at
        // least four fifths of the device's rate; else the device's rate.
        {"50", "30", {}, H264Template, " -ofps 25", "25"},
        {"59.94", "30", {}, H264Template, " -ofps 29.97", "29.97"},
        {"48", "30", {}, H264Template, " -ofps 24", "24"},
        {"100", "30", {}, H264Template, " -ofps 25", "25"},
        {"120", "60", {}, H264Template, " -ofps 30", "30"},
        {"60", "25", {}, H264Template, " -ofps 20", "20"},
        {"50", "15", {}, H264Template, " -ofps 12.5", "12.5"},
        {"23.976", "15", {}, H264Template, " -ofps 11.988", "11.988"},
        {"50", "24", {}, H264Template, " -ofps 24", "24"},
        {"30", "20", {}, H264Template, " -ofps 20", "20"},
        {"50", "60", {"lockfps"}, H264Template, " -ofps 25", "25"},
        {"29.97", "25", {"nodrop"}, H264Template, "", "25"},
        {"29.97", "25", {"nofps"}, H264Template, "", "25"},
        {"29.97", "25", {"lockfps", "nofps"}, H264Template, "", "25"},
        // A template with a rate of its own keeps it.
        {"29.97", "25", {}, "-ovc lavc -ofps 30000/1001 -lavcopts vcodec=mpeg2video", "", ""},
        {"29.97", "25", {}, "-ovc lavc -fps 25", "", "25"},
        {"29.970", "25.000", {}, H264Template, " -ofps 25", "25"},
    };
    // Fresh options for each case, so a switch checked in one case never leaks into the next.
    for (const Case& c : cases) {
        Options options;
        for (const char* name : c.checked)
            options.setChecked(name, true);
        // The output size only matters when the screen rating is on, and these devices have none.
        const FrameRate rate = ComposeFrameRate(QueueRowWith({{Q::FrameRate, c.source}}),
                                                Device(c.device), c.templ, 320, 184, options);
        SCOPED_TRACE((c.source + " " + c.device + " " + c.templ).toStdString());
        EXPECT_EQ(rate.option, c.option);
        // The FFmpeg rate is the same number after " -ofps " (seven characters), prefixed with "
        // -r "; no -ofps means no -r either.
        EXPECT_EQ(rate.ffmpegRate, c.option.isEmpty() ? QString() : " -r " + c.option.mid(7));
        EXPECT_EQ(rate.baseText, c.base);
    }
}

TEST(FrameRate, ScreenRatingSpreadsOverThePixels)
{
    struct Case {
        QString source, rating, ratingOn;
        qint64 outW, outH;
        QString option;
    };
    // The rate is the rating divided by the output's width times height, never above the source
    // rate and never below 2; 1000000 / (320 × 184 = 58880) is the 16.98 of the first case.
    const Case cases[] = {
        {"29.97", "1000000", "Yes", 320, 184, " -ofps 17"},  // 16.98 rounds to 17
        {"15", "1000000", "Yes", 320, 184, " -ofps 15"},     // not above the source
        {"14.985", "1000000", "Yes", 320, 184, " -ofps 14"}, // the source rate truncated
        {"29.97", "100", "Yes", 320, 184, " -ofps 2"},       // at least 2
        {"", "1000000", "Yes", 320, 184, " -ofps 2"},
        {"29.97", "1000000", "", 320, 184, " -ofps 25"}, // rating off: the device rate
        {"29.97", "1408", "Yes", 16, 16, " -ofps 6"},    // 5.5: halves go to the even side
        {"29.97", "1296", "Yes", 8, 36, " -ofps 4"},     // 4.5
        {"29.97", "1000000", "Yes", 0, 0, " -ofps 29"},  // no target size: the source rate
    };
    for (const Case& c : cases) {
        Options options;
        DeviceRow device = Device("25", c.rating);
        // Device() has already set "Yes" here; this overwrites it, so the rating-off case keeps
        // its rating value and only the switch is empty.
        device[R::ScreenRatingOn] = c.ratingOn;
        const FrameRate rate = ComposeFrameRate(QueueRowWith({{Q::FrameRate, c.source}}), device,
                                                H264Template, c.outW, c.outH, options);
        SCOPED_TRACE((c.source + " " + c.rating).toStdString());
        EXPECT_EQ(rate.option, c.option);
        // Every case expects an -ofps, so the -r text is built without an empty-option branch.
        EXPECT_EQ(rate.ffmpegRate, " -r " + c.option.mid(7));
    }

    // "No framedrop" and "Don't adjust framerate" keep the source rate here too.
    Options options;
    // Only "nodrop" is checked, and the screen rating is on, yet no option is made.
    options.setChecked("nodrop", true);
    EXPECT_EQ(ComposeFrameRate(QueueRowWith({{Q::FrameRate, "29.97"}}), Device("25", "1000000"),
                               H264Template, 320, 184, options)
                  .option,
              "");
}

TEST(FrameRate, InverseTelecineAndWmvRateOfAPart)
{
    const QString dvd = "dvd://1 -dvd-device \"/dev/sr0\" ";
    const QString bluray = "br://1 -bluray-device \"/media/BD\" ";
    const QString mkv = "\"/videos/Film.MKV\" ";
    const QString wmv = "\"/videos/clip.WMV\" ";
    // The input is the engine's input text, the option stands for what ComposeFrameRate left in
    // the job, and speed scales the inverse-telecine rate, with 0 leaving it unchanged.
    struct Case {
        QString input, option, source, device;
        double speed;
        std::initializer_list<std::pair<const char*, bool>> checks;
        QString expected;
    };
    // DVD titles at 29.97 get the 24000/1001 rate by default, since ivtc_dvd starts checked; 1.1 ×
    // 24000 gives 26400. A blank option counts as none, while an existing rate, a 25 source or the
    // Vtech Innotab 2 keeps it away. Blu-ray and MKV inputs need their own switches, and ivtc_dvd
    // off does not stop the MKV one.
    const Case cases[] = {
        {dvd, "", "29.97", "Ipod Video", 0, {}, "-ofps 24000/1001"},
        {dvd, "", "29.97", "Ipod Video", 1.1, {}, "-ofps 26400/1001"},
        {dvd, " ", "29.97", "Ipod Video", 0, {}, "-ofps 24000/1001"},
        {dvd, "", "29.97", "Ipod Video", 0, {{"ivtc_dvd", false}}, ""},
        {dvd, " -ofps 25", "29.97", "Ipod Video", 0, {}, " -ofps 25"},
        {dvd, "", "25", "Ipod Video", 0, {}, ""},
        {dvd, "", "29.97", "Vtech Innotab 2", 0, {}, ""},
        {bluray, "", "29.97", "Ipod Video", 0, {}, ""},
        {bluray, "", "29.97", "Ipod Video", 0, {{"ivtc_br", true}}, "-ofps 24000/1001"},
        {mkv, "", "29.97", "Ipod Video", 0, {}, ""},
        {mkv, "", "29.97", "Ipod Video", 0, {{"ivtc_mkv", true}}, "-ofps 24000/1001"},
        {mkv,
         "",
         "29.97",
         "Ipod Video",
         0,
         {{"ivtc_mkv", true}, {"ivtc_dvd", false}},
         "-ofps 24000/1001"},
        // WMV inputs always get the base rate.
        {wmv, "", "29.97", "Ipod Video", 0, {}, " -ofps 25"},
        {wmv, " -ofps 17", "29.97", "Vtech Innotab 2", 0, {}, " -ofps 25"},
    };
    for (const Case& c : cases) {
        Options options;
        for (const auto& [name, on] : c.checks)
            options.setChecked(name, on);
        // A FrameRate as ComposeFrameRate might leave it, with a base of 25 and the source rate as
        // a number.
        FrameRate rate;
        rate.option = c.option;
        rate.baseText = "25";
        rate.sourceRate = c.source.toDouble();
        SCOPED_TRACE((c.input + "|" + c.option + "|" + c.device).toStdString());
        const QString option =
            PartFrameRate(rate, c.device, c.input, H264Template, c.speed, options);
        EXPECT_EQ(option, c.expected);
        // The next part of the same job keeps the rate.
        rate.option = option;
        EXPECT_EQ(PartFrameRate(rate, c.device, c.input, H264Template, c.speed, options),
                  c.expected);
    }

    // A template that copies the video takes no rate, for every part.
    Options options;
    FrameRate rate;
    rate.option = " -ofps 25";
    rate.baseText = "25";
    rate.sourceRate = 29.97;
    // A video-copying template gets an empty rate for every kind of input, WMV included.
    for (const QString& input : {dvd, wmv, mkv})
        EXPECT_EQ(PartFrameRate(rate, "Ipod Video", input, "-ovc copy -oac faac", 0, options), "");
    // Without a base text (the template sets "-ofps ") a WMV input keeps what it has.
    rate.baseText.clear();
    EXPECT_EQ(PartFrameRate(rate, "Ipod Video", wmv, H264Template, 0, options), " -ofps 25");
}

// --- Bit rate ---

TEST(BitRateCap, ASlowerSourceLowersTheProfileRate)
{
    // Both rate values read 3000 while vbv_bufsize stays at 2000, so the cap must change the rates
    // and not every number in the template.
    const QString templ = "-x264encopts bitrate=3000:vbv_maxrate=3000:vbv_bufsize=2000";
    DeviceRow profile = Device("25");
    profile[R::VideoRate] = "3000";
    Options options;
    options.setChecked("same_bitrate", true);

    // The source rate is given in bit/s: 2000000 becomes 2000 kbit/s and replaces both template
    // rates, and the log names the profile and source rates.
    const LoggedText capped = CapVideoBitRate(templ, "2000000", {profile}, "Ipod Video", options);
    EXPECT_EQ(capped.text, "-x264encopts bitrate=2000:vbv_maxrate=2000:vbv_bufsize=2000");
    EXPECT_EQ(capped.log,
              QStringList{"Profile bitrate: 3000 Kbps,Source video bitrate: 2000 Kbps"});

    // A faster source is logged, the template stays.
    const LoggedText faster = CapVideoBitRate(templ, "4000400", {profile}, "Ipod Video", options);
    EXPECT_EQ(faster.text, templ);
    EXPECT_EQ(faster.log,
              QStringList{"Profile bitrate: 3000 Kbps,Source video bitrate: 4000 Kbps"});

    // Sources of 400 kbit/s or less, an unchecked option, another device: nothing at all.
    for (const char* slow : {"400000", "400500", "", "n/a"}) {
        const LoggedText kept = CapVideoBitRate(templ, slow, {profile}, "Ipod Video", options);
        EXPECT_EQ(kept.text, templ);
        EXPECT_TRUE(kept.log.isEmpty());
    }
    EXPECT_EQ(CapVideoBitRate(templ, "400501", {profile}, "Ipod Video", options).text,
              "-x264encopts bitrate=401:vbv_maxrate=401:vbv_bufsize=2000");
    // The profile's model is "Ipod Video", so another device name matches no profile and nothing
    // is logged.
    EXPECT_TRUE(CapVideoBitRate(templ, "2000000", {profile}, "Ipod Nano", options).log.isEmpty());
    options.setChecked("same_bitrate", false);
    EXPECT_EQ(CapVideoBitRate(templ, "2000000", {profile}, "Ipod Video", options).text, templ);
}

TEST(BitRateCap, MatchesTargetsByCleanedNameAndWholeRates)
{
    Options options;
    options.setChecked("same_bitrate", true);
    // The model with a double blank and different case still has to match "Ipod Video", and the
    // Zune row must not.
    DeviceRow first = Device("25");
    first[R::Model] = "iPod  video";
    first[R::VideoRate] = "2400";
    DeviceRow other = Device("25");
    other[R::Model] = "Zune";
    other[R::VideoRate] = "2400";
    // A copy of the first row with a lower rate: both matching rows are logged, and the cap uses
    // the source rate either way.
    DeviceRow second = first;
    second[R::VideoRate] = "1800";

    // "=2400" is the rate, not the start of the sample rate 24000.
    const QString templ =
        "-lavcopts vcodec=mpeg4:vbitrate=2400 -af channels=2,volume=5:resample=24000 "
        "-srate 24000 -x264encopts vbv_maxrate=1800";
    // Only whole "=rate" values that equal a profile rate change: vbitrate=2400 and
    // vbv_maxrate=1800 become 1500, while resample=24000 and -srate 24000 stay.
    const LoggedText capped =
        CapVideoBitRate(templ, "1500000", {first, other, second}, "Ipod Video", options);
    EXPECT_EQ(capped.text, "-lavcopts vcodec=mpeg4:vbitrate=1500 -af "
                           "channels=2,volume=5:resample=24000 -srate 24000 "
                           "-x264encopts vbv_maxrate=1500");
    EXPECT_EQ(capped.log.size(), 2);
    EXPECT_EQ(capped.log.last(), "Profile bitrate: 1800 Kbps,Source video bitrate: 1500 Kbps");

    // A profile rate that is no whole number lowers nothing.
    first[R::VideoRate] = "2400k";
    EXPECT_EQ(CapVideoBitRate(templ, "1500000", {first}, "Ipod Video", options).text, templ);
}

// --- Per-job extra options ---

namespace {

// A plain file without subtitles going to an MP4 profile.
QStringList FileRow(Cells more = {})
{
    // The input text is a quoted path with a trailing blank, the same form the engine takes, and
    // the audio choice starts with the id 1 followed by a blank.
    QStringList row = QueueRowWith({{Q::Aspect, "1.7778"},
                                    {Q::EngineInput, "\"/in/clip.mp4\" "},
                                    {Q::AudioChoice, "1 (English)engA_AAC"},
                                    {Q::SubtitlesOn, "NO"},
                                    {Q::OutputName, "clip"}});
    for (const auto& [column, text] : more)
        row[column] = text;
    return row;
}

// The second folder is the one whose Temp subfolder holds the caption file for the job; the
// caption test expects its path under it.
LoggedText Extras(const QStringList& row, const Options& options,
                  const QString& templ = H264Template, const QString& device = "Ipod Video")
{
    return ComposeExtraOptions(row, templ, device, EngineFolder, "/home/u/.local/share/Kestrova/",
                               options);
}

} // namespace

TEST(ExtraOptions, FileWithoutSubtitles)
{
    Options options;
    const LoggedText extras = Extras(FileRow(), options);
    // With subtitles off, a file gets the row's aspect, the audio id, a forced-only flag and a
    // fixed subtitle id with automatic subtitles turned off, and the log says no subtitles were
    // chosen.
    EXPECT_EQ(extras.text, " -aspect 1.7778 -aid 1  -forcedsubsonly  -sid 990 -noautosub");
    EXPECT_EQ(extras.log, QStringList{"No subtitles selected"});

    // A disc input keeps its own subtitle choice off; "Forced Subtitles only" adds its text.
    options.setChecked("forcedx", true);
    // A disc input gets the audio id 128 and no -sid, and "forcedx" appends its flag after the
    // rest.
    const QStringList disc = FileRow({{Q::EngineInput, "dvd://1 -dvd-device \"/dev/sr0\" "},
                                      {Q::AudioChoice, "128 English(5.1)"}});
    EXPECT_EQ(Extras(disc, options).text, " -aspect 1.7778 -aid 128  -forcedsubsonly  "
                                          "-noautosub -forcedsubsonly -forcedsubsonly");
    EXPECT_EQ(Extras(FileRow(), options).text,
              " -aspect 1.7778 -aid 1  -forcedsubsonly  -sid 990 -noautosub -forcedsubsonly");
}

TEST(ExtraOptions, AspectAndAudioTrack)
{
    // Only the start of the text is compared, up to the subtitle part, which every case shares
    // because the row has subtitles off.
    struct Case {
        Cells cells;
        QString templ;
        QString device;
        bool noaid;
        QString start; // what the options begin with, up to the subtitle part
    };
    const QString rawAudio = "-of rawaudio -oac mp3lame";
    // The aspect is left out when the cell is blank or "0.000", or when the template sets its own;
    // the Vtech Innotab 2 gets 1.33 in place of the row's value. The audio id is left out for FLV
    // output names, WMV inputs in any case, or with "noaid".
    const Case cases[] = {
        {{}, H264Template, "Ipod Video", false, " -aspect 1.7778 -aid 1 "},
        {{{Q::Aspect, ""}}, H264Template, "Ipod Video", false, " -aid 1 "},
        {{{Q::Aspect, "0.000"}}, H264Template, "Ipod Video", false, " -aid 1 "},
        {{}, "-ovc lavc -lavcopts aspect=4/3", "Ipod Video", false, " -aid 1 "},
        {{}, H264Template, "Vtech Innotab 2", false, " -aspect 1.33 -aid 1 "},
        {{{Q::Aspect, ""}}, H264Template, "Vtech Innotab 2", false, " -aid 1 "},
        // A three-character id is written as it stands.
        {{{Q::AudioChoice, "128"}}, H264Template, "Ipod Video", false, " -aspect 1.7778 -aid 128"},
        {{{Q::AudioChoice, "128"}, {Q::OutputName, "clip.FLV"}},
         H264Template,
         "Ipod Video",
         false,
         " -aspect 1.7778"},
        {{{Q::AudioChoice, "128"}}, H264Template, "Ipod Video", true, " -aspect 1.7778"},
        {{}, H264Template, "Ipod Video", true, " -aspect 1.7778"},
        {{{Q::EngineInput, "\"/in/clip.Wmv\" "}},
         H264Template,
         "Ipod Video",
         false,
         " -aspect 1.7778"},
        // An id that is not followed by a blank is left out.
        {{{Q::AudioChoice, "English"}}, H264Template, "Ipod Video", false, " -aspect 1.7778"},
        {{{Q::AudioChoice, ""}}, H264Template, "Ipod Video", false, " -aspect 1.7778"},
        // A double quote in a value cannot open a quoted stretch.
        {{{Q::Aspect, "1.5\""}, {Q::AudioChoice, "2\" (x)"}},
         H264Template,
         "Ipod Video",
         false,
         " -aspect 1.5 -aid 2 "},
    };
    for (const Case& c : cases) {
        Options options;
        // Set in every case, also to false, so the cases with true differ from the rest only here.
        options.setChecked("noaid", c.noaid);
        const QString text = Extras(FileRow(c.cells), options, c.templ, c.device).text;
        SCOPED_TRACE(text.toStdString());
        // What follows the start is the subtitle part that FileWithoutSubtitles spells out in
        // full.
        EXPECT_TRUE(text.startsWith(c.start + " -forcedsubsonly "));
    }

    // An audio-only template gets neither aspect nor subtitle options.
    Options options;
    // The raw-audio test ignores case, and such a template gets only the audio id.
    EXPECT_EQ(Extras(FileRow(), options, "-of RAWAUDIO -oac mp3lame").text, " -aid 1 ");
    // Not even the "No subtitles selected" line is logged for a raw-audio template.
    EXPECT_EQ(Extras(FileRow(), options, rawAudio).log, QStringList());
}

TEST(ExtraOptions, ChosenSubtitles)
{
    struct Case {
        QString subtitle;
        bool exportSubs;
        QString subtitlePart; // everything after the audio id
    };
    // Every chosen subtitle ends with this scaling and the built-in font.
    const QString scaled = " -subfont-autoscale 1 -spuaa 4" + Font;
    // A "(DVDSUB)" track is marked "*NOASS*", export_subs swaps the scaling for VobSub output, and
    // sidecar files are quoted with surrounding blanks trimmed. "SRT File:" and "SUB File:" work
    // with or without a blank after the colon.
    const Case cases[] = {
        {"0 English", false, " -sid 0 " + scaled},
        {"3 (Deutsch)(S_TEXT/UTF8)", false, " -sid 3 " + scaled},
        {"2 English(DVDSUB)", false, "*NOASS* -sid 2 " + scaled},
        {"0 English", true, " -sid 0  -vobsuboutindex 0 -vobsubout "},
        {"128", false, " -sid 128" + scaled},
        {"", false, scaled},
        {"English", false, scaled}, // no id: no " -sid "
        {"SRT File: /videos/My Clip.srt ", false,
         scaled + " -sub \"/videos/My Clip.srt\" -subfont-autoscale 1 -spuaa 4" + Font},
        {"SUB File:/videos/clip.idx", false, scaled + " -vobsub \"/videos/clip.idx\""},
    };
    for (const Case& c : cases) {
        Options options;
        options.setChecked("export_subs", c.exportSubs);
        const LoggedText extras =
            Extras(FileRow({{Q::SubtitlesOn, "YES"}, {Q::SubtitleChoice, c.subtitle}}), options);
        SCOPED_TRACE(c.subtitle.toStdString());
        EXPECT_EQ(extras.text, " -aspect 1.7778 -aid 1 " + c.subtitlePart);
        // Choosing subtitles logs nothing, unlike the subtitles-off row.
        EXPECT_TRUE(extras.log.isEmpty());
    }

    // "Forced Subtitles only" follows the subtitle options.
    Options options;
    options.setChecked("forcedx", true);
    // "forcedx" now comes last, after the font, instead of inside the subtitles-off text.
    EXPECT_EQ(
        Extras(FileRow({{Q::SubtitlesOn, "YES"}, {Q::SubtitleChoice, "0 English"}}), options).text,
        " -aspect 1.7778 -aid 1  -sid 0 " + scaled + " -forcedsubsonly");
}

TEST(ExtraOptions, SideCarPathsStayOneArgument)
{
    Options options;
    // A path holding double quotes and a backslash, the characters that could break the quoting.
    const QString path = "/videos/say \"hi\"\\.srt";
    const QString text =
        Extras(FileRow({{Q::SubtitlesOn, "YES"}, {Q::SubtitleChoice, "SRT File:" + path}}), options)
            .text;
    // Splitting the text as a command line must give the path back as one argument, followed by
    // the sidecar's scaling and, last of all, the font file.
    const QStringList args = SplitCommandLine(text);
    const qsizetype sub = args.indexOf("-sub");
    ASSERT_GE(sub, 0);
    EXPECT_EQ(args.value(sub + 1), path);
    EXPECT_EQ(args.value(sub + 2), "-subfont-autoscale");
    EXPECT_EQ(args.last(), "/home/u/.Kestrova/mplayer/subfont.ttf");
}

TEST(ExtraOptions, CaptionsWatermarkAndOverlayWhenNoSubtitles)
{
    const QString base = " -aspect 1.7778 -aid 1  -forcedsubsonly  -sid 990 -noautosub";
    const QString srt = "\"/home/u/.local/share/Kestrova/Temp/clip.srt\"";
    struct Case {
        std::initializer_list<const char*> checked;
        QString added;
        QStringList log;
    };
    // Closed captions win over the watermark and the overlay, and the watermark over the overlay:
    // each case logs only the winner, with its own scale and position.
    const Case cases[] = {
        {{"cc", "watermarkx", "extrasubx"},
         " -subcc -subfont-autoscale 3 -subfont-text-scale 2 -spuaa 4" + Font,
         {"No subtitles selected", "Closed Captions enabled"}},
        {{"watermarkx", "extrasubx"},
         " -sub " + srt + " -subfont-autoscale 3 -subfont-text-scale 2 -subpos 100 -spuaa 4" + Font,
         {"No subtitles selected", "Watermark enabled"}},
        {{"extrasubx"},
         " -sub " + srt +
             " -subfont-autoscale 3 -subfont-text-scale 7 -subpos 50 -subwidth 70 -spuaa 4" + Font,
         {"No subtitles selected", "Overlay enabled"}},
    };
    for (const Case& c : cases) {
        Options options;
        for (const char* name : c.checked)
            options.setChecked(name, true);
        const LoggedText extras = Extras(FileRow(), options);
        EXPECT_EQ(extras.text, base + c.added);
        EXPECT_EQ(extras.log, c.log);
    }
    // The caption file is the folder, "Temp/", and the job's output name with ".srt".
    EXPECT_EQ(JobSubtitleFile("/s/", "clip"), "/s/Temp/clip.srt");
    EXPECT_EQ(BuiltInFontArgument(EngineFolder), Font);
}

TEST(ExtraOptions, DvdAngleComesLast)
{
    Options options;
    const QString text =
        Extras(FileRow({{Q::AngleOn, "Yes"}, {Q::AngleNumber, "2"}, {Q::Aspect, ""}}), options)
            .text;
    // The angle option is added after the subtitle options, and the blank aspect cell leaves
    // -aspect out.
    EXPECT_EQ(text, " -aid 1  -forcedsubsonly  -sid 990 -noautosub -dvdangle 2");
    // An angle number alone adds nothing when AngleOn is "No".
    EXPECT_FALSE(Extras(FileRow({{Q::AngleOn, "No"}, {Q::AngleNumber, "2"}}), options)
                     .text.contains("dvdangle"));
}

// --- Audio ---

TEST(SampleRateFix, EightAndElevenKilohertzSources)
{
    // 8000, 11025 and 11000 Hz switch the fix on, and each logs the same line.
    for (const char* rate : {"8000", "11025", "11000"}) {
        const SampleRateFix fix = CheckSampleRateFix(QueueRowWith({{Q::AudioSampleRate, rate}}));
        EXPECT_TRUE(fix.applies) << rate;
        EXPECT_EQ(fix.log, QStringList{"audio adjustment fix enabled"});
    }
    // The cell is compared exactly as written, so " 8000", with a leading blank, does not count.
    for (const char* rate : {"48000", "44100", "22050", "", " 8000"}) {
        const SampleRateFix fix = CheckSampleRateFix(QueueRowWith({{Q::AudioSampleRate, rate}}));
        EXPECT_FALSE(fix.applies) << rate;
        EXPECT_TRUE(fix.log.isEmpty());
    }
    // A row with no columns at all gives no fix either.
    EXPECT_FALSE(CheckSampleRateFix({}).applies);
}

TEST(MultiChannelAudio, ChannelOptionFollowsTheTemplate)
{
    // The six-channel template lacks "-channels 6", which must be inserted before -af; the set
    // variant already has it and must stay unchanged.
    const QString six = "mencoder \"/in/a.mkv\" -oac faac -af channels=6,volume=5 -o \"/o.mp4\"";
    const QString sixSet = "mencoder \"/in/a.mkv\" -oac faac -channels 6 -af channels=6,volume=5 "
                           "-o \"/o.mp4\"";
    const QString two = "mencoder \"/in/a.mkv\" -oac faac -af channels=2,volume=5 -o \"/o.mp4\"";
    const QString twoSet = "mencoder \"/in/a.mkv\" -channels 6 -af channels=2 -oac copy";
    struct Case {
        QString track, line, result;
        QStringList log;
    };
    // The track's marker, such as (5.1), ADTS, TRUEHD, DTS or DCA, is logged as multi-channel
    // audio. A channels=6 template gets "-channels 6", and a channels=2 template loses any
    // "-channels 6 " it has.
    const Case cases[] = {
        {"128 English(5.1)", six, sixSet, {"Multi-channel AC3 Audio", "Multi-channel conversion"}},
        {"1 (English)engA_AAC(ADTS)",
         sixSet,
         sixSet,
         {"Multi-channel ADTS Audio", "Multi-channel conversion"}},
        {"1 (TRUEHD)", two, two, {"Multi-channel TRUEHD Audio", "Stereo selected"}},
        {"1 (English)engA_DTS(DTS)",
         twoSet,
         "mencoder \"/in/a.mkv\" -af channels=2 -oac copy",
         {"Multi-channel DTS Audio", "Stereo selected"}},
        {"129 French(DCA)", six, sixSet, {"Multi-channel DCA Audio", "Multi-channel conversion"}},
        // The first marker of the table decides.
        {"1 (DTS)(5.1)", two, two, {"Multi-channel AC3 Audio", "Stereo selected"}},
        // A stereo track.
        {"1 (English)engA_AAC", six, sixSet, {"Multi-channel conversion"}},
        {"1 (English)engA_AAC", two, two, {"Stereo selected"}},
        {"", twoSet, "mencoder \"/in/a.mkv\" -af channels=2 -oac copy", {"Stereo selected"}},
    };
    for (const Case& c : cases) {
        const LoggedText result = ApplyMultiChannelAudio(c.line, c.track);
        SCOPED_TRACE(c.track.toStdString());
        EXPECT_EQ(result.text, c.result);
        EXPECT_EQ(result.log, c.log);
    }
}

// ivtc_dvd is the only one of these switches on by default. Numbers are clamped when set: the
// trims to 300 and 600, and the limit to at least 1.
TEST(RateOptions, DefaultsAndRanges)
{
    Options options;
    EXPECT_TRUE(options.checked("ivtc_dvd"));
    for (const char* name :
         {"nofps", "lockfps", "ivtc_br", "ivtc_mkv", "noaid", "cc", "export_subs", "watermarkx",
          "extrasubx", "same_bitrate", "trimb", "trime", "spSkinCheckRadioBox4x", "useeps"})
        EXPECT_FALSE(options.checked(name)) << name;
    options.setNumber("trimbv", 1000);
    options.setNumber("trimev", 1000);
    options.setNumber("limit", 0);
    EXPECT_EQ(options.number("trimbv"), 300);
    EXPECT_EQ(options.number("trimev"), 600);
    EXPECT_EQ(options.number("limit"), 1);
}
