/*
 * Tests how a command line holding the "the*engine" placeholder becomes the call of one numbered
 * engine build. SelectEngineCommand picks the build from the kind, the stage, the radio-group
 * options and the picky flag. It swaps the placeholder for the quoted executable under the engines
 * folder, patches the line and writes notes to a log. The fixture passes its options, font path
 * and picky flag into each call and clears the log first, and runTable resets the options to
 * defaults before each row so that rows never see each other's choices. Further tests cover the
 * helpers: decoder thread counts, decimal text, disc-label quirks, the first-run choice and the
 * core's runner wiring.
 */
#include "convert/EngineSelection.h"

#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "settings/Options.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <variant>

using namespace kestrova;

namespace {

// The folder ends in a slash, so Exe only concatenates the build name; the expected executables
// and the built-in font path under "mplayer/" depend on that.
const QString kEngines = QStringLiteral("/home/u/.Kestrova/");

// The quoted executable as the selection writes it.
QString Exe(const char* name)
{
    // Exe("mencoder3.exe") gives "\"/home/u/.Kestrova/mencoder3.exe\"", one quoted token, which is
    // what replaces the placeholder in every expected line.
    return "\"" + kEngines + name + "\"";
}

// One option setting of a table row. A `true` for a radio option checks it in its group.
struct Set {
    const char* name;
    // The alternative that is held decides which Options setter Apply uses: a bool goes to the
    // checked state, a double to a number and text to a text option.
    std::variant<bool, double, const char*> value;
};

// Settings are applied in vector order, so a later entry for the same name overrides an earlier
// one.
void Apply(Options& options, const std::vector<Set>& settings)
{
    for (const Set& s : settings) {
        const QString name = QString::fromLatin1(s.name);
        if (const bool* on = std::get_if<bool>(&s.value)) {
            // A true value first tries CheckRadioOption, which returns true only for a group
            // member and then unchecks its siblings; a plain switch makes it return false and
            // falls through to setChecked. A false value always goes straight to setChecked, which
            // can leave a group with nothing checked.
            if (!(*on && CheckRadioOption(options, name))) options.setChecked(name, *on);
        } else if (const double* number = std::get_if<double>(&s.value)) {
            options.setNumber(name, *number);
        } else {
            options.setText(name, QString::fromLatin1(std::get<const char*>(s.value)));
        }
    }
}

// One table case: the settings applied on top of the defaults, the kind and stage passed through,
// the input line, and the line SelectEngineCommand must return.
struct Row {
    std::vector<Set> settings;
    const char* kind;
    const char* stage;
    QString line;
    QString expected;
};

class EngineSelection : public ::testing::Test {
protected:
    // The input is built from the fixture's current fields on every call, so a test can change
    // picky, fontPath or options between calls. Clearing the log first leaves only this call's
    // notes in it.
    QString select(const QString& line, const QString& kind, const QString& stage)
    {
        const EngineSelectionInput in{options, kEngines, fontPath, picky};
        log.clear();
        return SelectEngineCommand(line, kind, stage, in, &log);
    }

    void runTable(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            // Without the reset, one row's radio choice or switch would change the build or
            // patches of every later row.
            options.resetToDefaults();
            Apply(options, row.settings);
            // The message names kind, stage and line because many rows share the same expected
            // text.
            EXPECT_EQ(select(row.line, row.kind, row.stage), row.expected)
                << row.kind << "/" << row.stage << ": " << row.line.toStdString();
        }
    }

    Options options;
    QString fontPath;
    // Fed to the selection as the picky-disc flag; only the picky-scan test turns it on.
    bool picky = false;
    QStringList log;
};

// Enough to tell the builds apart: no thread options in the way.
const std::vector<Set> kNoThreads{{"enable_corecount", false}};

// The thread switch goes first, so a row's own settings are applied after it and can still change
// it; `more` is taken by value and the extended copy is returned.
std::vector<Set> NoThreadsAnd(std::vector<Set> more)
{
    more.insert(more.begin(), kNoThreads.begin(), kNoThreads.end());
    return more;
}

} // namespace

TEST(DecoderThreads, HalfTheProcessorsHalvesToEvenAtLeastOne)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2},  {4, 2},
                                         {5, 2}, {6, 3}, {7, 4}, {32, 16}};
    for (const auto& [cores, threads] : cases)
        EXPECT_EQ(DecoderThreadCount(cores), threads) << cores;
}

// 0.1 + 0.2 is not exactly 0.3 in binary, yet the text must read "0.3"; -0.0 must print as "0"
// with no sign, and 0.00001 must stay decimal instead of switching to exponent form.
TEST(ShortestDecimalTextTest, ShortestDecimalWithoutExponentOrNoise)
{
    const std::pair<double, const char*> cases[] = {
        {0.4, "0.4"},       {0.04, "0.04"},   {1.1, "1.1"}, {250, "250"}, {-0.25, "-0.25"},
        {0.1 + 0.2, "0.3"}, {0.001, "0.001"}, {0, "0"},     {-0.0, "0"},  {0.00001, "0.00001"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ShortestDecimalText(value), text) << value;
}

TEST(EngineChoices, DefaultsOfTheOptionsAgreeWithTheGroupsAndStayExclusive)
{
    Options options;
    for (const EngineChoiceGroup& g : EngineChoiceGroups())
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(options.checked(g.options[i]), i + 1 == g.defaultChoice) << g.options[i];
    EXPECT_TRUE(options.checked("speed1"));

    // The call returns true when it checked a group member, and it unchecks only the other members
    // of that same group.
    EXPECT_TRUE(CheckRadioOption(options, "dvd_convert_3"));
    EXPECT_FALSE(options.checked("dvd_convert_2"));
    EXPECT_TRUE(options.checked("dvd_convert_3"));
    EXPECT_TRUE(options.checked("dvd_preview_2")); // another group is left alone
    EXPECT_TRUE(CheckRadioOption(options, "speed0"));
    EXPECT_FALSE(options.checked("speed1"));
    // deint belongs to no group: the call returns false and leaves the option unchecked.
    EXPECT_FALSE(CheckRadioOption(options, "deint"));
    EXPECT_FALSE(options.checked("deint"));

    // The Matroska subtitle fonts: checking one unchecks the other; both may be off.
    EXPECT_TRUE(options.checked("mkvembeddedx"));
    // This pair is exclusive like a group but may have both members off: unchecking one by hand
    // does not check the other.
    EXPECT_TRUE(CheckRadioOption(options, "enablefonta"));
    EXPECT_FALSE(options.checked("mkvembeddedx"));
    EXPECT_TRUE(CheckRadioOption(options, "mkvembeddedx"));
    EXPECT_FALSE(options.checked("enablefonta"));
    options.setChecked("mkvembeddedx", false);
    EXPECT_FALSE(options.checked("enablefonta"));
}

TEST_F(EngineSelection, TheBuildFollowsKindStageAndChoice)
{
    // Each row expects the placeholder swapped for its build's quoted executable while " -x" stays
    // untouched; the thread switch is off so no thread options enter the expected text.
    const QString plain = "the*engine -x";
    const QString mkv = "the*engine -of lavf -lavfopts format=mkv";
    runTable({
        // The defaults: files with build 3, DVDs scanned with 1 and converted with 2.
        {kNoThreads, "video", "convert", plain, Exe("mencoder3.exe") + " -x"},
        {kNoThreads, "video*", "convert", plain, Exe("mencoder3.exe") + " -x"},
        {kNoThreads, "video", "scan", plain, Exe("mplayer3.exe") + " -x"},
        {kNoThreads, "video", "preview", plain, Exe("mplayer3.exe") + " -x"},
        {kNoThreads, "dvd", "scan", plain, Exe("mplayer.exe") + " -x"},
        {kNoThreads, "dvd", "preview", plain, Exe("mplayer2.exe") + " -x"},
        {kNoThreads, "dvd", "convert", plain, Exe("mencoder2.exe") + " -x"},
        {kNoThreads, "bluray", "scan", plain, Exe("mplayer3.exe") + " -x"},
        {kNoThreads, "bluray", "convert", plain, Exe("mencoder3.exe") + " -x"},
        // Crop follows the conversion choice of its kind.
        {kNoThreads, "dvd", "crop", plain, Exe("mencoder2.exe") + " -x"},
        {NoThreadsAnd({{"bluray_convert_1", true}}), "bluray", "crop", plain,
         Exe("mencoder.exe") + " -x"},
        {NoThreadsAnd({{"video_scan_2", true}}), "video", "scan", plain,
         Exe("mplayer2.exe") + " -x"},
        // A group left without a checked choice falls back to its default.
        {NoThreadsAnd({{"video_convert_3", false}}), "video", "convert", plain,
         Exe("mencoder3.exe") + " -x"},
        // Matroska output always needs build 3.
        {NoThreadsAnd({{"dvd_convert_1", true}}), "dvd", "convert", mkv,
         Exe("mencoder3.exe") + " -of lavf -lavfopts format=mkv"},
        // Fix M4V scans ".m4v" files with build 1.
        {NoThreadsAnd({{"fixm4v", true}}), "video", "scan", "the*engine \"/in/A.M4V\"",
         Exe("mplayer.exe") + " \"/in/A.M4V\""},
        {kNoThreads, "video", "scan", "the*engine \"/in/A.M4V\"",
         Exe("mplayer3.exe") + " \"/in/A.M4V\""},
        // Unknown kind or stage: no build, the placeholder stays.
        {kNoThreads, "audio", "convert", plain, plain},
        {kNoThreads, "video", "play", plain, plain},
    });
}

TEST_F(EngineSelection, PickyDiscsAreScannedWithBuild2InsteadOf1)
{
    // With picky set, a DVD scan whose choice is build 1 runs build 2, a build-3 scan choice is
    // kept, and clearing picky with the build-1 choice gives build 1 back. The options are changed
    // directly here, so each choice carries over into the next call.
    picky = true;
    EXPECT_EQ(select("the*engine -x", "dvd", "scan"), Exe("mplayer2.exe") + " -x");
    CheckRadioOption(options, "dvd_scan_3x");
    EXPECT_EQ(select("the*engine -x", "dvd", "scan"), Exe("mplayer3.exe") + " -x");
    picky = false;
    CheckRadioOption(options, "dvd_scan_1x");
    EXPECT_EQ(select("the*engine -x", "dvd", "scan"), Exe("mplayer.exe") + " -x");
}

TEST_F(EngineSelection, LinePatchesBeforeTheConversionPatches)
{
    // The same drive line is used twice: a DVD preview drops the lavf demuxer and the trailing
    // /VIDEO_TS, while a DVD scan keeps both.
    const QString dvdDrive = "the*engine -demuxer lavf -dvd-device /media/DISC/VIDEO_TS dvd://1";
    // Removed options leave their surrounding blanks behind, which is why several expected lines
    // hold double spaces. The Blu-ray volume rows expect a tenth of the line's level: 0.4 becomes
    // 0.04 and 0.25 becomes 0.025, while a plain video file keeps 0.4.
    runTable({
        // An unresolved audio track disappears, every time.
        {kNoThreads, "video", "scan", "the*engine \"/in/a.avi\" -aid ? -x -aid ?",
         Exe("mplayer3.exe") + " \"/in/a.avi\"  -x "},
        // Blu-ray volume levelling is ten times lower than that of files.
        {kNoThreads, "bluray", "convert", "the*engine -af channels=2,volnorm=1:0.4 -o x",
         Exe("mencoder3.exe") + " -af channels=2,volnorm=1:0.04 -o x"},
        {NoThreadsAnd({{"volnormvalue", 25.0}}), "bluray", "convert",
         "the*engine -af volnorm=1:0.25", Exe("mencoder3.exe") + " -af volnorm=1:0.025"},
        {kNoThreads, "video", "convert", "the*engine -af volnorm=1:0.4",
         Exe("mencoder3.exe") + " -af volnorm=1:0.4"},
        // Blu-ray crop runs without the lavf demuxer.
        {kNoThreads, "bluray", "crop", "the*engine -demuxer lavf a -demuxer lavf b",
         Exe("mencoder3.exe") + "  a  b"},
        {kNoThreads, "video", "crop", "the*engine -demuxer lavf a",
         Exe("mencoder3.exe") + " -demuxer lavf a"},
        // AC3 encoding of build 3 uses the fixed-point encoder.
        {kNoThreads, "video", "convert", "the*engine -lavcopts acodec=ac3:abitrate=448",
         Exe("mencoder3.exe") + " -lavcopts acodec=ac3_fixed:abitrate=448"},
        {kNoThreads, "dvd", "convert", "the*engine -lavcopts acodec=ac3:abitrate=448",
         Exe("mencoder2.exe") + " -lavcopts acodec=ac3:abitrate=448"},
        // Six-channel output asks the decoder for six channels.
        {kNoThreads, "video", "convert", "the*engine -lavcopts channels=6: -af x",
         Exe("mencoder3.exe") + " -lavcopts channels=6: -channels 6 -af x"},
        {kNoThreads, "video", "convert", "the*engine -channels 6 -lavcopts channels=6: -af x",
         Exe("mencoder3.exe") + " -channels 6 -lavcopts channels=6: -af x"},
        // Empty filter-chain entries close up; a file name keeps its commas.
        {kNoThreads, "video", "scan", "the*engine \"/in/a,,b.mp4\" -vf harddup,,scale",
         Exe("mplayer3.exe") + " \"/in/a,,b.mp4\" -vf harddup,scale"},
        // A DVD preview reads the drive root and never the lavf demuxer.
        {kNoThreads, "dvd", "preview", dvdDrive,
         Exe("mplayer2.exe") + " -dvd-device /media/DISC dvd://1"},
        {kNoThreads, "dvd", "preview", "the*engine -dvd-device \"/media/My Disc/VIDEO_TS\" dvd://1",
         Exe("mplayer2.exe") + " -dvd-device \"/media/My Disc\" dvd://1"},
        {kNoThreads, "dvd", "scan", dvdDrive,
         Exe("mplayer.exe") + " -demuxer lavf -dvd-device /media/DISC/VIDEO_TS dvd://1"},
        // AVI files are scanned without the lavf demuxer.
        {kNoThreads, "video", "scan", "the*engine -demuxer lavf \"/in/A.AVI\"",
         Exe("mplayer3.exe") + "  \"/in/A.AVI\""},
        {kNoThreads, "video", "scan", "the*engine -demuxer lavf \"/in/a.mp4\"",
         Exe("mplayer3.exe") + " -demuxer lavf \"/in/a.mp4\""},
        // Camera fix, at any stage.
        {NoThreadsAnd({{"audiorate", true}}), "video", "scan", "the*engine \"/in/a.MTS\" -oac x",
         Exe("mplayer3.exe") + " \"/in/a.MTS\" -demuxer lavf -oac x"},
        {NoThreadsAnd({{"audiorate", true}}), "video", "convert", "the*engine \"/in/a.mp4\" -oac x",
         Exe("mencoder3.exe") + " \"/in/a.mp4\" -srate 48000 -oac x"},
        // Without a placeholder the executable stays; the patches still apply.
        {NoThreadsAnd({{"audiorate", true}}), "video", "convert",
         "\"/opt/mencoder.exe\" \"/in/a.mp4\" -oac x",
         "\"/opt/mencoder.exe\" \"/in/a.mp4\" -srate 48000 -oac x"},
    });
}

TEST_F(EngineSelection, ConversionPatchesInTheirOrder)
{
    // A file name with " - " in it: the options go in after it, never into it.
    const QString in = " \"/in/a - b.mp4\"";
    // The tail carries one instance of each option the patches touch (-vf, -lavcopts, -af, -o).
    // Most inserted options must land right after the quoted input, and x3 is the executable plus
    // that input.
    const QString tail = " -vf scale=320:240, -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame "
                         "-af volume=5 -o \"/out/a.avi\"";
    const QString line = "the*engine" + in + tail;
    const QString x3 = Exe("mencoder3.exe") + in;
    // The lambda edits a copy, so tail stays the same for every row.
    auto tailWith = [&](const char* from, const char* to) {
        QString t = tail;
        t.replace(from, to);
        return t;
    };
    // Only corecount is set and enable_corecount keeps its default, so thread options appear. With
    // 4 processors the decoder list and "-lavdopts threads=2" go between the executable and the
    // input. The encoder gets "threads=4:" at the front of -lavcopts or -xvidencopts.
    const std::vector<Set> threads{{"corecount", 4.0}};
    // Worked values from the rows: a delay of -1500 becomes "-delay -1.5", the number over 1000 in
    // shortest decimal text, and a line that already has -delay keeps its own. speed0 lowers subq
    // and subme to 1 and moves me one step down (hex to dia, umh to hex). speed2 raises them to 9
    // and moves me one step up. The default speed1 adds partitions=none before me=dia.
    runTable({
        {kNoThreads, "video", "convert", line, x3 + tail},
        {NoThreadsAnd({{"enabledrc", true}, {"spSkinSpinEdit10", 0.7}}), "video", "convert", line,
         x3 + " -a52drc 0.7" + tail},
        {NoThreadsAnd({{"enableSpeed", true}}), "video", "convert", line,
         x3 + " -speed 1.1 -srate 48000" + tailWith("-af ", "-af scaletempo,")},
        // Decoder threads (4 processors: 2), encoder threads (4), the decoder list.
        {threads, "video", "convert", line,
         Exe("mencoder3.exe") + " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2" + in +
             tailWith("-lavcopts ", "-lavcopts threads=4:")},
        {{{"corecount", 4.0}, {"video_convert_2", true}},
         "video",
         "convert",
         line,
         Exe("mencoder2.exe") + " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2" + in +
             tailWith("-lavcopts ", "-lavcopts threads=4:")},
        // Build 1 gets no thread options at all.
        {{{"corecount", 4.0}, {"video_convert_1", true}},
         "video",
         "convert",
         line,
         Exe("mencoder.exe") + in + tail},
        // Codecs without threads keep their options; a DVD gets the MPEG-2 decoder only.
        {threads, "video", "convert", "the*engine x -lavcopts vcodec=wmv2",
         Exe("mencoder3.exe") + " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 x -lavcopts "
                                "vcodec=wmv2"},
        {threads, "dvd", "convert", "the*engine -dvd-device /media/DISC/VIDEO_TS dvdnav://1 -o y",
         Exe("mencoder2.exe") + " -vc mpeg12, -lavdopts threads=2 -dvd-device "
                                "/media/DISC/VIDEO_TS dvdnav://1 -o y"},
        {threads, "video", "convert", "\"/e/ffmpeg.exe\" -i x -vcodec h264 y",
         "\"/e/ffmpeg.exe\" -i x -vcodec h264 y"},
        {threads, "video", "convert", "the*engine x -xvidencopts bitrate=800",
         Exe("mencoder3.exe") + " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 x -xvidencopts "
                                "threads=4:bitrate=800"},
        {NoThreadsAnd({{"spSkinCheckRadioBox14", true}, {"spSkinSpinEdit6", 5.0}}), "video",
         "convert", "the*engine x -subfont-text-scale 2 y",
         Exe("mencoder3.exe") + " x -subfont-text-scale 5 y"},
        // Build 3 only: UTF-8 subtitles, the decoder fix.
        {NoThreadsAnd({{"utf_subs", true}}), "video", "convert", line, x3 + " -utf8" + tail},
        {NoThreadsAnd({{"utf_subs", true}}), "dvd", "convert", "the*engine x -y",
         Exe("mencoder2.exe") + " x -y"},
        {NoThreadsAnd({{"decoder_fix", true}}), "video", "convert", line,
         x3 + " -demuxer lavf" + tail},
        {NoThreadsAnd({{"decoder_fix", true}}), "video", "convert",
         "the*engine -demuxer mov x -vf y", Exe("mencoder3.exe") + " -demuxer mov x -vf y"},
        {kNoThreads, "video", "convert", "the*engine \"/in/a.DVR-MS\" -o y",
         Exe("mencoder3.exe") + " \"/in/a.DVR-MS\" -o y -demuxer lavf"},
        {NoThreadsAnd({{"spSkinCheckRadioBox15", true}}), "video", "convert", "the*engine x",
         Exe("mencoder3.exe") + " x -delay 0.25"},
        {NoThreadsAnd({{"spSkinCheckRadioBox15", true}, {"spSkinSpinEdit7", -1500.0}}), "video",
         "convert", "the*engine x", Exe("mencoder3.exe") + " x -delay -1.5"},
        {NoThreadsAnd({{"spSkinCheckRadioBox15", true}}), "video", "convert",
         "the*engine x -delay 1", Exe("mencoder3.exe") + " x -delay 1"},
        {NoThreadsAnd({{"nodrop", true}}), "video", "convert", "the*engine x",
         Exe("mencoder3.exe") + " x -mc 0 -noskip "},
        {NoThreadsAnd({{"dvdnav", true}}), "dvd", "convert", "the*engine dvdnav://1",
         Exe("mencoder2.exe") + " dvd://1"},
        {NoThreadsAnd({{"cache", true}}), "video", "convert", "the*engine x",
         Exe("mencoder3.exe") + " x -cache 16348"},
        // Build 3 alone keeps the baseline profile.
        {kNoThreads, "dvd", "convert", "the*engine -x264encopts profile=baseline:bitrate=1",
         Exe("mencoder2.exe") + " -x264encopts bitrate=1"},
        {kNoThreads, "video", "convert", "the*engine -x264encopts profile=baseline:bitrate=1",
         Exe("mencoder3.exe") + " -x264encopts profile=baseline:bitrate=1"},
        // Encoder speed presets.
        {NoThreadsAnd({{"speed0", true}}), "video", "convert", "the*engine subq=4:subme=4:me=hex",
         Exe("mencoder3.exe") + " subq=1:subme=1:me=dia"},
        {NoThreadsAnd({{"speed0", true}}), "video", "convert", "the*engine a:me=umh",
         Exe("mencoder3.exe") + " a:me=hex"},
        {kNoThreads, "video", "convert", "the*engine a:me=dia",
         Exe("mencoder3.exe") + " a:partitions=none:me=dia"},
        {NoThreadsAnd({{"speed2", true}}), "video", "convert", "the*engine subq=4:subme=4:me=dia",
         Exe("mencoder3.exe") + " subq=9:subme=9:me=hex"},
        {NoThreadsAnd({{"speed2", true}}), "video", "convert", "the*engine a:me=hex",
         Exe("mencoder3.exe") + " a:me=umh"},
    });
}

TEST_F(EngineSelection, DeinterlacingIsAddedOnceAndNotForAudioCopies)
{
    // The default deinterlace text "mj=ox" goes at the front of an existing -vf chain, or as a new
    // -vf right after the executable when the line has none; deintcmd replaces that text.
    const std::vector<Set> deint = NoThreadsAnd({{"deint", true}});
    runTable({
        {deint, "video", "convert", "the*engine x -vf scale -o y",
         Exe("mencoder3.exe") + " x -vf mj=ox,scale -o y"},
        {deint, "video", "convert", "the*engine x -o y",
         Exe("mencoder3.exe") + " -vf mj=ox x -o y"},
        {NoThreadsAnd({{"deint", true}, {"deintcmd", "yadif"}}), "video", "convert",
         "the*engine x -vf scale", Exe("mencoder3.exe") + " x -vf yadif,scale"},
        // Already there (the finishing rules put it in), a post-processing filter, no frame
        // drops, or a video copy of an MP3 file: nothing.
        {deint, "video", "convert", "the*engine x -vf mj=ox,scale",
         Exe("mencoder3.exe") + " x -vf mj=ox,scale"},
        {deint, "video", "convert", "the*engine x -vf pp=lb,scale",
         Exe("mencoder3.exe") + " x -vf pp=lb,scale"},
        {NoThreadsAnd({{"deint", true}, {"nodrop", true}}), "video", "convert",
         "the*engine x -vf scale", Exe("mencoder3.exe") + " x -vf scale -mc 0 -noskip "},
        {deint, "video", "convert", "the*engine \"/in/a.mp3\" -ovc copy -vf scale",
         Exe("mencoder3.exe") + " \"/in/a.mp3\" -ovc copy -vf scale"},
    });
}

TEST_F(EngineSelection, TheConversionLogsWhatItSwitchedOn)
{
    // Every switched-on feature writes its name between two blank entries, so three features give
    // nine entries in the order DRC, speed, delay. The options themselves sit in the line in a
    // different order.
    Apply(options,
          NoThreadsAnd(
              {{"enabledrc", true}, {"enableSpeed", true}, {"spSkinCheckRadioBox15", true}}));
    const QString result = select("the*engine x -af y", "video", "convert");
    EXPECT_EQ(result, Exe("mencoder3.exe") +
                          " x -speed 1.1 -srate 48000 -a52drc 0.5 -af scaletempo,y -delay 0.25");
    EXPECT_EQ(log, QStringList({" ", " Dynamic Range Control enabled", " ", " ",
                                " Time Saver enabled", " ", " ", " Audio Delay enabled", " "}));

    // A restarted conversion comes through again: nothing is doubled.
    EXPECT_EQ(select(result, "video", "convert"), result);
}

TEST_F(EngineSelection, SubtitleFontsSwapTheBuiltInFontForTheUsersChoice)
{
    // The path contains a blank, so the chosen font is written inside quotes.
    fontPath = "/usr/share/fonts/truetype/dejavu/DejaVu Serif.ttf";
    // The built-in font lives under the engines folder; outside build 3's conversion, its presence
    // in the line is what triggers the swap to the chosen font.
    const QString builtIn = " -font \"" + kEngines + "mplayer/subfont.ttf\"";
    const QString chosen = " -font \"" + fontPath + "\"";
    const QString cc = " -subcc -subfont-autoscale 3 -spuaa 4";
    // In build 3's conversion "-subcc" becomes "-subcc 1" and the built-in font is replaced unless
    // enablefontb is off; the other builds keep "-subcc" bare.
    const QString ccLine = "the*engine \"/in/a.mpg\" -forcedsubsonly " + cc + builtIn;
    // For this line, build 3 replaces the built-in font with -embeddedfonts by default, and the
    // chosen font takes its place only when embedded fonts are off and enablefonta is on.
    const QString mkvLine = "the*engine \"/in/a.mkv\" -sid 1  -spuaa 4" + builtIn + " -o y";
    runTable({
        // Closed captions: build 3 needs the caption channel, and the user's font.
        {kNoThreads, "video", "convert", ccLine,
         Exe("mencoder3.exe") +
             " \"/in/a.mpg\" -forcedsubsonly  -subcc 1 -subfont-autoscale 3 "
             "-spuaa 4" +
             chosen},
        {NoThreadsAnd({{"enablefontb", false}}), "video", "convert", ccLine,
         Exe("mencoder3.exe") +
             " \"/in/a.mpg\" -forcedsubsonly  -subcc 1 -subfont-autoscale 3 "
             "-spuaa 4" +
             builtIn},
        // Other builds and stages get the font through the built-in font's presence.
        {kNoThreads, "dvd", "convert", ccLine,
         Exe("mencoder2.exe") + " \"/in/a.mpg\" -forcedsubsonly " + cc + chosen},
        {kNoThreads, "video", "preview", ccLine,
         Exe("mplayer3.exe") + " \"/in/a.mpg\" -forcedsubsonly " + cc + chosen},
        // Matroska: embedded fonts first, else the MKV font choice.
        {kNoThreads, "video", "convert", mkvLine,
         Exe("mencoder3.exe") + " \"/in/a.mkv\" -sid 1  -spuaa 4 -embeddedfonts  -o y"},
        {NoThreadsAnd({{"mkvembeddedx", false}, {"enablefonta", true}}), "video", "convert",
         mkvLine, Exe("mencoder3.exe") + " \"/in/a.mkv\" -sid 1  -spuaa 4" + chosen + " -o y"},
        {NoThreadsAnd({{"mkvembeddedx", false}}), "video", "convert", mkvLine,
         Exe("mencoder3.exe") + " \"/in/a.mkv\" -sid 1  -spuaa 4" + builtIn + " -o y"},
        // "-sid 990" means no subtitles: outside build 3's conversion nothing changes.
        {kNoThreads, "video", "preview", ccLine + " -sid 990",
         Exe("mplayer3.exe") + " \"/in/a.mpg\" -forcedsubsonly " + cc + builtIn + " -sid 990"},
    });

    // No font chosen: the built-in font stays. A quote in a font's name stays inside it.
    fontPath.clear();
    EXPECT_EQ(select(ccLine, "dvd", "convert"),
              Exe("mencoder2.exe") + " \"/in/a.mpg\" -forcedsubsonly " + cc + builtIn);
    // A quote inside the font name: splitting the result must give back -font and the exact path
    // as the last two arguments, so the quote cannot end the token.
    fontPath = "/fonts/odd\"name.ttf";
    const QStringList args = SplitCommandLine(select(ccLine, "dvd", "convert"));
    EXPECT_EQ(args.mid(args.size() - 2), QStringList({"-font", "/fonts/odd\"name.ttf"}));
}

// The two worked examples of a conversion: what the composed line looks like when it
// reaches the engine selection, and what leaves it (defaults, 4 processors).
TEST_F(EngineSelection, ComposedConversionsGetTheirFinalShape)
{
    // With a count of 3 the decoder gets threads=2, 1.5 rounded to even. Thread entries already in
    // the encoder options (threads=auto, threads=3) stay as they are, and no second one is added.
    options.setNumber("corecount", 3);
    const QString extras = " -aspect 1.7778 -aid 1  -forcedsubsonly  -sid 990 -noautosub";
    const QString h264 =
        "-ovc x264 -x264encopts profile=baseline:turbo=2:threads=auto:bitrate=768:vbv_maxrate="
        "768:vbv_bufsize=2000:nocabac:level_idc=13:global_header:subq=4:subme=4:bframes=0:"
        "frameref=1:me=dia -oac faac -faacopts br=128:mpeg=4:object=2:raw -of lavf -lavfopts "
        "format=mp4 -af channels=2,volnorm=1:0.4";
    const QString mp4 = "the*engine \"/in/clip.mp4\"    -ofps 25  -vf harddup,scale=320:184, " +
                        h264 + " " + extras + " -o \"/Video/clip.mp4\"";
    QString h264Out = h264;
    // The default speed1 preset inserts partitions=none before me=dia; this is the only change to
    // the x264 options.
    h264Out.replace(":me=dia", ":partitions=none:me=dia");
    EXPECT_EQ(select(mp4, "video", "convert"),
              Exe("mencoder3.exe") +
                  " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 \"/in/clip.mp4\"    -ofps 25  "
                  "-vf harddup,scale=320:184, " +
                  h264Out + " " + extras + " -o \"/Video/clip.mp4\"");

    const QString xvid = "-ovc lavc -oac mp3lame -lameopts vbr=0:cbr:aq=9:fast:br=128 -lavcopts "
                         "threads=3:vcodec=mpeg4:vbitrate=1200 -ffourcc XVID -af "
                         "channels=2,volnorm=1:0.4";
    const QString avi = "the*engine \"/in/clip.mp4\"    -ofps 25  -vf harddup,scale=640:360, " +
                        xvid + " " + extras + " -o \"/Video/clip.avi\"";
    EXPECT_EQ(select(avi, "video", "convert"),
              Exe("mencoder3.exe") +
                  " -vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 \"/in/clip.mp4\"    -ofps 25  "
                  "-vf harddup,scale=640:360, " +
                  xvid + " " + extras + " -o \"/Video/clip.avi\"");
    // The defaults switch on no logged feature, so neither conversion writes a note.
    EXPECT_TRUE(log.isEmpty());
}

TEST(DiscQuirks, ATableRowOverridesTheUsersAccessChoices)
{
    // Labels match after normalising, so "Some_Disc title" matches "SOME DISC TITLE" and "FORCE
    // TWO" matches "force_two".
    const QList<DiscQuirk> table{{"Some_Disc title", 1, 0, 1}, {"FORCE TWO", 0, 1, 2}};
    Options options;
    QStringList log;
    const QString tail = " -lavdopts threads=2 -dvd-device /media/DISC/VIDEO_TS ";
    auto apply = [&](const QString& line, const QString& label) {
        log.clear();
        // The table is passed in explicitly, and each check starts from an empty log so it sees
        // only its own note.
        return ApplyDiscQuirksTo(line, label, options, &log, table);
    };

    // Labelled in capitals, with blanks: build 1, "dvd:" and the drive root.
    Apply(options, {{"dvd_convert_3", true}});
    EXPECT_EQ(apply(Exe("mencoder3.exe") + tail + "dvdnav://1 -o x", "SOME DISC TITLE"),
              Exe("mencoder.exe") + " -lavdopts threads=2 -dvd-device /media/DISC dvd://1 -o x");
    // The note names the disc by its normalised, lower-case label.
    EXPECT_EQ(log, QStringList(
                       {" ", "*** - some disc title is very picky. please be patient - ***", " "}));
    EXPECT_EQ(apply(Exe("mplayer3.exe") + tail + "dvd://1", "force_two"),
              Exe("mplayer2.exe") + tail + "dvd://1"); // a player: no access change

    // Without a row: navigation unless "Standard DVD access", the root without fast access.
    EXPECT_EQ(apply(Exe("mencoder2.exe") + tail + "dvd://1", "Other"),
              Exe("mencoder2.exe") + tail + "dvdnav://1");
    EXPECT_TRUE(log.isEmpty());
    Apply(options, {{"dvdnav", true}, {"fast", false}});
    EXPECT_EQ(apply(Exe("mencoder2.exe") + tail + "dvdnav://1", "Other"),
              Exe("mencoder2.exe") + " -lavdopts threads=2 -dvd-device /media/DISC dvd://1");
    EXPECT_EQ(
        apply(Exe("mencoder2.exe") + " -dvd-device \"/media/A B/VIDEO_TS\" dvdnav://1", "Other"),
        Exe("mencoder2.exe") + " -dvd-device \"/media/A B\" dvd://1");

    // Not a disc input: the line stays, the note is still logged.
    EXPECT_EQ(apply(Exe("mencoder3.exe") + " \"/in/a.vob\"", "Some Disc Title"),
              Exe("mencoder3.exe") + " \"/in/a.vob\"");
    // Three entries (blank, note, blank) are written even though the line had no disc input to
    // change.
    EXPECT_EQ(log.size(), 3);
}

TEST(DiscQuirks, ShippedLabelTablesAreWellFormed)
{
    QStringList labels;
    for (const DiscQuirk& q : DiscQuirkTable()) {
        // Comparing normalised labels means two rows that differ only in case, underscores or
        // spacing count as duplicates.
        const QString label = NormalizedDiscLabel(q.label);
        EXPECT_FALSE(label.isEmpty());
        EXPECT_FALSE(labels.contains(label)) << q.label;
        labels << label;
        EXPECT_TRUE(q.stripVideoTs == 0 || q.stripVideoTs == 1) << q.label;
        EXPECT_TRUE(q.useDvdnav == 0 || q.useDvdnav == 1) << q.label;
        EXPECT_TRUE(q.engine >= 0 && q.engine <= 2) << q.label;
    }
    ASSERT_FALSE(DiscQuirkTable().isEmpty());
    // Normalising turns underscores into blanks, collapses runs of blanks and lowers the case.
    EXPECT_EQ(NormalizedDiscLabel("STAR_WARS  ep4"), "star wars ep4");
    EXPECT_FALSE(IsPickyDiscLabel(""));
    EXPECT_FALSE(NeedsDriveRootAccess("NO_NAME"));
}

TEST(FirstRun, AnAthlonLineOutsideAConversionMakesDvdsUseBuild3Once)
{
    Options options;
    bool firstRun = true;
    // A processor line without the matching text changes nothing.
    EXPECT_FALSE(ApplyFirstRunEngineChoice("CPU: Intel Core", false, firstRun, options));
    // The second argument true marks a running conversion: the match is ignored and firstRun stays
    // set.
    EXPECT_FALSE(ApplyFirstRunEngineChoice("CPU: AMD Athlon 64", true, firstRun, options));
    EXPECT_TRUE(firstRun);
    // Surrounding blanks are tolerated; the call clears firstRun and moves the DVD conversion
    // choice from build 2 to build 3.
    EXPECT_TRUE(ApplyFirstRunEngineChoice("  CPU: AMD Athlon 64  ", false, firstRun, options));
    EXPECT_FALSE(firstRun);
    EXPECT_TRUE(options.checked("dvd_convert_3"));
    EXPECT_FALSE(options.checked("dvd_convert_2"));

    CheckRadioOption(options, "dvd_convert_2"); // the user's later choice stands
    // Once firstRun is cleared, a matching line no longer overrides the user's choice.
    EXPECT_FALSE(ApplyFirstRunEngineChoice("AMD Athlon", false, firstRun, options));
    EXPECT_TRUE(options.checked("dvd_convert_2"));
}

TEST(SelectEngineInCore, TheRunnerGetsTheLineFolderAndFontAndTheLogItsLines)
{
    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
    const QString fonts = home.root() + "/fonts/";
    ASSERT_TRUE(QDir().mkpath(fonts + "sub"));
    QFile font(fonts + "sub/Serif.ttf");
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.close();
    core.subtitleFonts.fill(fonts);
    core.subtitleFonts.select({}, {"serif."});
    core.folders.engineFolder = kEngines;
    core.options.setChecked("enabledrc", true);
    core.options.setChecked("enable_corecount", false);

    core.engine.runner.setCommandLine("the*engine x -subcc -spuaa 4 -font \"" + kEngines +
                                      "mplayer/subfont.ttf\"");
    // After the call, the runner's line, the window's last line and the runner's working folder
    // all reflect the selection; the engine folder set above becomes the working directory.
    core.engine.selectEngine("dvd", "convert");
    const QString expected = Exe("mencoder2.exe") + " x -a52drc 0.5 -subcc -spuaa 4 -font \"" +
                             fonts + "sub/Serif.ttf\"";
    EXPECT_EQ(core.engine.runner.commandLine(), expected);
    EXPECT_EQ(core.window.lastCommandLine(), expected);
    EXPECT_EQ(core.engine.runner.workingDirectory(), kEngines);
    // The note is the second-to-last log line and carries a prefix ending in "*"; a blank entry
    // follows it.
    ASSERT_GE(core.log.lines().size(), 3);
    EXPECT_TRUE(core.log.lines()
                    .at(core.log.lines().size() - 2)
                    .endsWith("*  Dynamic Range Control enabled"));

    core.engine.runner.setCommandLine(Exe("mencoder2.exe") + " -dvd-device /m/VIDEO_TS dvd://1");
    ApplyDiscQuirks(core.engine.runner, core.options, core.log, "Other");
    EXPECT_EQ(core.engine.runner.commandLine(),
              Exe("mencoder2.exe") + " -dvd-device /m/VIDEO_TS dvdnav://1");
}
