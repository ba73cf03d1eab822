// The title table of a disc from the engine's lines, and the choice of titles for the queue.
#include "detect/DiscTitles.h"
#include "detect/QueueRow.h"
#include "engine/EncoderInput.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// What the player printed for a two-title DVD folder (the disc-wide probe), cut to the lines
// that reach the identify log.
const QStringList DvdProbe{
    " ID_DVD_TITLES=2",
    " ID_DVD_TITLE_1_CHAPTERS=2",
    " ID_DVD_TITLE_1_ANGLES=1",
    " ID_DVD_TITLE_2_CHAPTERS=3",
    " ID_DVD_TITLE_2_ANGLES=1",
    " ID_DVD_TITLE_1_LENGTH=6.000",
    " ID_DVD_TITLE_2_LENGTH=12.000",
    " ID_DVD_CURRENT_TITLE=1",
    " audio stream: 0 format: ac3 (stereo) language: en aid: 128.",
    " ID_AID_128_LANG=en",
    " CHAPTERS: 00:00:00.000,00:00:04.800,",
    " ID_VIDEO_WIDTH=720",
    " ID_VIDEO_HEIGHT=480",
    " ID_VIDEO_FPS=29.970",
    " ID_VIDEO_ASPECT=0.0000",
    " ID_LENGTH=6.00",
};

DiscTitleSettings Dvd(const QString& path = "/films/My Disc")
{
    DiscTitleSettings settings;
    settings.label = "My Disc";
    settings.path = path;
    return settings;
}

// A title row with a length and, when `scanned`, the video facts of its detail scan.
QStringList Row(double length, bool scanned = true)
{
    QStringList row(DiscGridColumns);
    row[Q::Length] = QString::number(length);
    if (scanned) row[Q::VideoFormat] = "0x10000002";
    return row;
}

DiscGrid Grid(const QList<double>& lengths, bool scanned = true)
{
    DiscGrid grid;
    for (double length : lengths)
        grid << Row(length, scanned);
    return grid;
}

} // namespace

TEST(DiscTitles, ProbeGivesOneNamedRowPerTitle)
{
    const DiscGrid grid = BuildTitleGrid(DvdProbe, Dvd(), {}, {}, {"audio: -aid 128, -alang en"});
    ASSERT_EQ(grid.size(), 2);
    const QStringList& first = grid[0];
    const QStringList& second = grid[1];
    EXPECT_EQ(first[Q::Kind], "DVD");
    EXPECT_EQ(first[Q::Title], "My Disc_01");
    EXPECT_EQ(second[Q::OutputName], "My Disc_02");
    EXPECT_EQ(second[Q::FileName], "My Disc");
    EXPECT_EQ(second[Q::Length], "12.000");
    EXPECT_EQ(second[Q::Duration], "0:00:12");
    EXPECT_EQ(second[Q::RangeSeconds], "12");
    EXPECT_EQ(second[Q::RangeStart], "0");
    EXPECT_EQ(second[Q::Scenes], "3");
    EXPECT_EQ(second[Q::LastScene], "3");
    EXPECT_EQ(second[Q::Angles], "1");
    EXPECT_EQ(second[Q::Convert], "Yes");
    EXPECT_EQ(second[TitleNumberColumn], "2");
    EXPECT_EQ(second[Q::EngineInput], "-dvd-device \"/films/My Disc\" dvdnav://2 ");
    // The probe's current title has the facts it printed: picture, streams, chapters (the
    // zero aspect of the probe is no aspect).
    EXPECT_EQ(first[Q::Width], "720");
    EXPECT_EQ(first[Q::FrameRate], "29.970");
    EXPECT_EQ(first[Q::Aspect], "");
    EXPECT_EQ(first[Q::AudioTracks], "audio: -aid 128, -alang en");
    EXPECT_EQ(first[Q::Chapters], "Chapters: 0:00:00.000,0:00:04.800,");
    EXPECT_EQ(second[Q::Width], "");
}

TEST(DiscTitles, NamesPathsAndCountsFollowTheDisc)
{
    DiscTitleSettings bluray = Dvd("/d/Blu $(rm -rf x) \"q\" Ünïcode");
    bluray.bluray = true;
    const QStringList probe{" ID_BLURAY_TITLES=1", " ID_BLURAY_TITLE_1_CHAPTERS=4",
                            " ID_BLURAY_TITLE_1_ANGLE=1", " ID_BLURAY_TITLE_1_LENGTH=20.980",
                            " ID_BLURAY_CURRENT_TITLE=1"};
    const DiscGrid grid = BuildTitleGrid(probe, bluray);
    ASSERT_EQ(grid.size(), 1);
    EXPECT_EQ(grid[0][Q::Kind], "BLURAY");
    EXPECT_EQ(grid[0][Q::Title], "My Disc_001");
    EXPECT_EQ(grid[0][Q::Angles], "1"); // the singular spelling of libbluray's builds
    EXPECT_EQ(grid[0][Q::Scenes], "4");
    EXPECT_EQ(grid[0][Q::EngineInput],
              "-demuxer lavf -bluray-device \"/d/Blu $(rm -rf x) \\\"q\\\" Ünïcode\" bluray://1 ");

    DiscTitleSettings plain = Dvd();
    plain.noNumber = true;
    EXPECT_EQ(BuildTitleGrid(DvdProbe, plain)[1][Q::Title], "My Disc");

    // A count read from the engine is bounded before the table is sized; a disc with no
    // title gives one empty, numbered row.
    struct Case {
        const char* line;
        bool bluray;
        int count;
    } cases[] = {
        {" ID_DVD_TITLES=5000", false, 99}, {" ID_DVD_TITLES=-3", false, 0},
        {" ID_DVD_TITLES=x", false, 0},     {" ID_BLURAY_TITLES=123456", true, 999},
        {" ID_BLURAY_TITLES=7", true, 7},   {" ID_DVD_TITLES=7", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiscTitleCount({c.line}, c.bluray), c.count) << c.line;
    const DiscGrid huge =
        BuildTitleGrid({" ID_DVD_TITLES=5000", " ID_DVD_TITLE_120_LENGTH=9"}, Dvd());
    EXPECT_EQ(huge.size(), 99);
    const DiscGrid none = BuildTitleGrid({"garbage"}, Dvd());
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0][Q::Kind], "");
    EXPECT_EQ(none[0][TitleNumberColumn], "1");
}

TEST(DiscTitles, CurrentTitleComesFromEitherLine)
{
    EXPECT_EQ(DiscCurrentTitle({" ID_DVD_CURRENT_TITLE=3"}, false), 2);
    EXPECT_EQ(DiscCurrentTitle({" ID_DVD_CURRENT_TITLE=0", "DVDNAV, switched to title: 4"}, false),
              3);
    EXPECT_EQ(DiscCurrentTitle({" ID_BLURAY_CURRENT_TITLE=2"}, true), 1);
    EXPECT_EQ(DiscCurrentTitle({" ID_DVD_CURRENT_TITLE=400"}, false), -1);
    EXPECT_EQ(DiscCurrentTitle({}, false), -1);
}

TEST(DiscTitles, DetailScanFillsTheTitleRow)
{
    QStringList row(DiscGridColumns);
    row[TitleNumberColumn] = "2";
    row[Q::Length] = "12.000";
    ReadIdentifyFields({" ID_LENGTH=12.01", " ID_VIDEO_FORMAT=0x10000002", " ID_VIDEO_WIDTH=720",
                        " ID_VIDEO_ASPECT=0.0000", " ID_VIDEO_ASPECT=1.3333",
                        " ID_AUDIO_CODEC=ffac3", " ID_AUDIO_NCH=2", "MPEG-PS seems to be: 29.970",
                        " CHAPTERS: 00:00:00.000,00:00:04.800,00:00:09.776,"},
                       row);
    EXPECT_EQ(row[Q::Length], "12.01");
    EXPECT_EQ(row[Q::RangeEnd], "12.01");
    EXPECT_EQ(row[Q::VideoFormat], "0x10000002");
    EXPECT_EQ(row[Q::Aspect], "1.3333");
    EXPECT_EQ(row[Q::DiscAspect], "1.3333");
    EXPECT_EQ(row[Q::IdentifiedAspect], "1.3333");
    EXPECT_EQ(row[Q::AudioCodec], "ffac3");
    EXPECT_EQ(row[Q::FrameRate], "29.970");
    EXPECT_EQ(row[Q::Chapters], "Chapters: 0:00:00.000,0:00:04.800,0:00:09.776,");

    // A read error names the title whose length it voids; another title's error does not.
    QStringList failing = row;
    ReadIdentifyFields({"DVDNAV stream read error! 12"}, failing);
    EXPECT_EQ(failing[Q::Length], "12.01");
    ReadIdentifyFields({"DVDNAV stream read error! 2"}, failing);
    EXPECT_EQ(failing[Q::Length], "0");

    SetStreamColumns(row, {"a1", "a2"}, {"s1"}, {}, {"-sid 0, -slang de"});
    EXPECT_EQ(row[Q::AudioTracks], "a1\r\na2");
    EXPECT_EQ(row[Q::SubtitleTracks], "-sid 0, -slang de");
}

TEST(DiscTitles, ThresholdFallsBackForShortDiscs)
{
    struct Case {
        QList<double> lengths;
        double minimum;
        double threshold;
    } cases[] = {
        {{7200, 300, 45}, 600, 600},
        {{30, 30, 30}, 600, 6},
        {{50, 70}, 600, 60},
        {{5, 4}, 600, 6},
        {{}, 600, 6},
        {{30}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TitleThreshold(Grid(c.lengths), c.minimum), c.threshold) << c.lengths.size();

    EXPECT_TRUE(NeedsDetailScan(Row(7200, false), 600));
    EXPECT_FALSE(NeedsDetailScan(Row(300, false), 600));
    EXPECT_FALSE(NeedsDetailScan(Row(7200, true), 600));
    QStringList picked = Row(5, false);
    picked[Q::VideoFormat] = "xx";
    EXPECT_TRUE(NeedsDetailScan(picked, 600));
    EXPECT_FALSE(NeedsDetailScan(QStringList(DiscGridColumns), 0));
}

TEST(DiscTitles, TitlesAreChosenByLengthOrByContent)
{
    using Chosen = QList<ChosenTitle>;
    // By length: the detail-scanned titles above the threshold.
    EXPECT_EQ(TitlesByLength(Grid({7200, 300, 45}), 600), Chosen({{0, true}}));
    EXPECT_EQ(TitlesByLength(Grid({30, 30}), 600), Chosen({{0, true}, {1, true}}));
    DiscGrid unscanned = Grid({7200, 7000});
    unscanned[1][Q::VideoFormat].clear();
    EXPECT_EQ(TitlesByLength(unscanned, 600), Chosen({{0, true}}));

    struct Case {
        QList<double> lengths;
        Chosen chosen;
    } cases[] = {
        // A play-all title and three episodes: the episodes are converted.
        {{2700, 2650, 2600, 7950}, {{0, true}, {1, true}, {2, true}, {3, false}}},
        // A movie and its near-copy: the first is converted.
        {{6000, 5990}, {{0, true}, {1, false}}},
        // A movie and an extra.
        {{7200, 900}, {{0, true}, {1, false}}},
        // Episodes of similar length, the longest first.
        {{1500, 1400}, {{0, true}, {1, true}}},
        // A short disc still gives its titles (the same fallback as by length).
        {{30, 8}, {{0, true}, {1, false}}},
        // Nothing to choose from: no row at all.
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecognizeTitles(Grid(c.lengths), 600), c.chosen) << c.lengths.size();
    EXPECT_TRUE(RecognizeTitles(Grid({7200, 900}, false), 600).isEmpty());
}

TEST(DiscTitles, CommandsOfTheDetailScanAndItsRetry)
{
    QStringList row(DiscGridColumns);
    row[Q::SourcePath] = "/d/a dvd://9 b";
    row[TitleNumberColumn] = "3";
    const QString command = DetailScanCommand(row, false, 42);
    EXPECT_EQ(command, "the*engine -af volume=-200 -vo null -ao null -frames 1 -identify "
                       "-dvd-device \"/d/a dvd://9 b\" dvd://3 -wid 42");
    // The retry reads the title through navigation; the path stays as it is.
    EXPECT_EQ(DetailRetryCommand(command),
              "the*engine -af volume=-200 -vo null -ao null -frames 1 -identify "
              "-dvd-device \"/d/a dvd://9 b\" dvdnav://3 -wid 42");
    EXPECT_EQ(DetailScanCommand(row, true, 7),
              "the*engine -demuxer lavf -af volume=-200 -vo null -ao null -frames 1 -identify "
              "-bluray-device \"/d/a dvd://9 b\" bluray://3 -wid 7");
}

// What a dry run shows: the encoder's DVD title by number, as the encoder reads it; other
// engines, quoted paths and lines already bounded stay as they are.
TEST(DiscTitles, EncoderLinesShowTheTitleAsTheEncoderReadsIt)
{
    const struct {
        const char* composed;
        const char* shown;
    } cases[] = {
        {R"("/e/mencoder.exe" -dvd-device "/d/My Disc" dvdnav://2 -ovc x264 -o "/o/a.mp4")",
         R"("/e/mencoder.exe" -dvd-device "/d/My Disc" dvd://2 -ovc x264 -o "/o/a.mp4")"},
        {R"("/e/MENCODER3.EXE" -dvd-device "/d/x dvdnav://1 y" dvdnav://12 -o "/o/dvdnav://3")",
         R"("/e/MENCODER3.EXE" -dvd-device "/d/x dvdnav://1 y" dvd://12 -o "/o/dvdnav://3")"},
        {R"("/e/mencoder2.exe" -dvd-device "/d/D" dvd://4 -o "/o/a.mp4")",
         R"("/e/mencoder2.exe" -dvd-device "/d/D" dvd://4 -o "/o/a.mp4")"},
        {R"("/e/mplayer.exe" -dvd-device "/d/D" dvdnav://2 -dumpstream)",
         R"("/e/mplayer.exe" -dvd-device "/d/D" dvdnav://2 -dumpstream)"},
        {R"("/e/mencoder.exe" "/v/clip.mp4" -o "/o/a.mp4")",
         R"("/e/mencoder.exe" "/v/clip.mp4" -o "/o/a.mp4")"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsTheEncoderRunsIt(QString::fromUtf8(c.composed)), QString::fromUtf8(c.shown))
            << c.composed;
}

TEST(DiscTitles, BlurayStreamsMissingFromTheProbeSwitchToStreamFiles)
{
    const QStringList four{"[lavf] stream 0: video (h264), -vid 0",
                           "[lavf] stream 1: audio (ac3), -aid 0, -alang eng",
                           "[lavf] stream 2: audio (ac3), -aid 1, -alang fra",
                           "[lavf] stream 5: subtitle (pgssub), -sid 0, -slang eng"};
    EXPECT_TRUE(BlurayAccessSwitch(four, true));
    EXPECT_FALSE(BlurayAccessSwitch(four, false));
    EXPECT_FALSE(BlurayAccessSwitch(four.mid(0, 3), true));
    EXPECT_FALSE(BlurayAccessSwitch({}, true));
    EXPECT_FALSE(BlurayAccessSwitch({"[lavf] stream x: nonsense"}, true));
}

TEST(DiscTitles, KnownProblemDiscsAreMatchedCleaned)
{
    const QStringList list = DefaultKnownProblemDiscs();
    EXPECT_TRUE(OnKnownProblemList("Old Dogs Usa X3 Des", list));
    EXPECT_TRUE(OnKnownProblemList("old dogs usa x3 des", list));
    EXPECT_FALSE(OnKnownProblemList("Old Dogs", list));
    EXPECT_FALSE(OnKnownProblemList("", {""}));
}
