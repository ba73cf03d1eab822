#include "convert/TimeRange.h"

#include "detect/QueueRow.h"
#include "settings/Options.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace kestrova;

namespace {

using Cells = std::initializer_list<std::pair<int, QString>>;

// A 600-second title converted whole, with the given cells changed.
QStringList Row(Cells cells)
{
    QStringList row;
    for (int column = 0; column < Q::ColumnCount; ++column)
        row << QString();
    row[Q::Length] = "600";
    row[Q::RangeStart] = "0";
    row[Q::RangeEnd] = "600";
    for (const auto& [column, text] : cells)
        row[column] = text;
    return row;
}

// The scene choice: "Start scene:" with its range, "Split in parts of" with its size.
QStringList Scenes(const QString& rangeOn, const QString& first, const QString& last,
                   const QString& splitOn, const QString& perPart, const QString& scenes = "")
{
    return Row({{Q::SceneRangeOn, rangeOn},
                {Q::FirstScene, first},
                {Q::LastScene, last},
                {Q::SplitOn, splitOn},
                {Q::ScenesPerPart, perPart},
                {Q::Scenes, scenes}});
}

} // namespace

TEST(PartList, ScenesAndSplits)
{
    struct Case {
        QStringList row;
        QStringList entries;
    };
    const Case cases[] = {
        {Scenes("Yes", "3", "7", "No", "4"), {" -chapter 3-7 "}},
        {Scenes("Yes", "1", "10", "Yes", "4"),
         {" -chapter 1-4 ", " -chapter 5-8 ", " -chapter 9-10 "}},
        {Scenes("Yes", "2", "9", "Yes", "99"), {" -chapter 2-9 "}},
        {Scenes("Yes", "4", "4", "Yes", "1"), {" -chapter 4-4 "}},
        {Scenes("No", "1", "10", "Yes", "2", "5"),
         {" -chapter 1-2 ", " -chapter 3-4 ", " -chapter 5-5 "}},
        // Values are read as whole numbers; an empty cell counts as 0.
        {Scenes("Yes", "03", " 7 ", "", "4"), {" -chapter 3-7 "}},
        {Scenes("Yes", "", "", "No", ""), {" -chapter 0-0 "}},
        {Scenes("Yes", "7", "3", "Yes", "2"), {" -chapter 7-3 "}},
        // Less than one scene per part counts as one (the split would never end).
        {Scenes("Yes", "1", "3", "Yes", ""),
         {" -chapter 1-1 ", " -chapter 2-2 ", " -chapter 3-3 "}},
        {Scenes("No", "", "", "Yes", "-4", "2"), {" -chapter 1-1 ", " -chapter 2-2 "}},
        // No stop scene, or no scenes to split: the whole title.
        {Scenes("Yes", "1", "0", "Yes", "4"), {" "}},
        {Scenes("No", "1", "10", "Yes", "4", ""), {" "}},
        {Scenes("No", "1", "10", "Yes", "4", "4.0"), {" "}},
        {Scenes("No", "3", "7", "No", "4", "12"), {" "}},
        {Scenes("yes", "3", "7", "No", "4"), {" "}},
    };
    Options options;
    for (const Case& c : cases) {
        const PartList parts = BuildPartList(c.row, options);
        SCOPED_TRACE(c.entries.join('|').toStdString());
        EXPECT_EQ(parts.entries, c.entries);
        EXPECT_EQ(parts.ffmpegOptions, "");
    }
}

TEST(PartList, TestLimitCutsEachPartOfASplit)
{
    Options options;
    options.setChecked("spSkinCheckRadioBox4x", true);
    options.setNumber("limit", 2);
    EXPECT_EQ(BuildPartList(Scenes("Yes", "1", "10", "Yes", "4"), options).entries,
              (QStringList{" -chapter 1-4 -ss 0 -endpos 120", " -chapter 5-8 -ss 0 -endpos 120",
                           " -chapter 9-10 -ss 0 -endpos 120"}));
    EXPECT_EQ(BuildPartList(Scenes("No", "", "", "Yes", "3", "4"), options).entries,
              (QStringList{" -chapter 1-3 -ss 0 -endpos 120", " -chapter 4-4 -ss 0 -endpos 120"}));
    // A scene range that is not split is converted as it is.
    EXPECT_EQ(BuildPartList(Scenes("Yes", "3", "7", "No", "4"), options).entries,
              QStringList{" -chapter 3-7 "});
}

TEST(PartList, HugeSceneNumbersStayBounded)
{
    Options options;
    const PartList parts = BuildPartList(Scenes("Yes", "1", "99999999", "Yes", "1"), options);
    ASSERT_EQ(parts.entries.size(), MaxSceneParts);
    EXPECT_EQ(parts.entries.first(), " -chapter 1-1 ");
    EXPECT_EQ(parts.entries.last(), " -chapter 999-999 ");
    EXPECT_EQ(BuildPartList(Scenes("Yes", "1", "99999999", "Yes", "99999999"), options).entries,
              QStringList{" -chapter 1-99999999 "});
}

TEST(PartList, TimeRange)
{
    struct Case {
        Cells cells;
        double trimBegin, trimEnd; // 0: unchecked
        QString entry, ffmpeg;
    };
    const Case cases[] = {
        {{}, 0, 0, " ", ""},
        {{}, 10, 10, "  -ss 10 -endpos 580", " -ss 10 -t 580"},
        {{}, 10, 0, "  -ss 10", " -ss 10"},
        {{}, 0, 10, "  -endpos 590", " -t 590"},
        {{{Q::RangeStart, "12.5"}}, 0, 0, "  -ss 12.5", " -ss 12.5"},
        // Sums are written without floating-point noise (1.1400000000000001).
        {{{Q::RangeStart, "0.14"}}, 1, 0, "  -ss 1.14", " -ss 1.14"},
        {{{Q::RangeEnd, "300"}}, 0, 0, "  -endpos 300", " -t 300"},
        {{{Q::RangeStart, "12.5"}, {Q::RangeEnd, "300.7"}},
         0,
         0,
         "  -ss 12.5 -endpos 288",
         " -ss 12.5 -t 288"},
        // The length rounds halves to the even side.
        {{{Q::RangeStart, "10.5"}, {Q::RangeEnd, "13"}},
         0,
         0,
         "  -ss 10.5 -endpos 2",
         " -ss 10.5 -t 2"},
        {{{Q::RangeStart, "11.5"}, {Q::RangeEnd, "15"}},
         0,
         0,
         "  -ss 11.5 -endpos 4",
         " -ss 11.5 -t 4"},
        // The end is compared with the length as text.
        {{{Q::Length, "600.48"}, {Q::RangeEnd, "600.48"}}, 0, 0, " ", ""},
        {{{Q::Length, "600.48"}, {Q::RangeEnd, "590"}}, 0, 0, "  -endpos 590", " -t 590"},
        {{{Q::Length, "600"}, {Q::RangeEnd, "610"}}, 0, 10, " ", ""},
        // An unset start is the beginning, an unset end the end of the title.
        {{{Q::RangeStart, ""}, {Q::RangeEnd, ""}}, 0, 0, " ", ""},
        {{{Q::RangeEnd, ""}}, 5, 5, "  -ss 5 -endpos 590", " -ss 5 -t 590"},
        // Only numbers reach the command line.
        {{{Q::RangeStart, "12,5"}}, 0, 0, "  -ss 12.5", " -ss 12.5"},
        {{{Q::RangeStart, "5 -o /x"}}, 0, 0, " ", ""},
        {{{Q::RangeStart, "\"7\""}}, 0, 0, " ", ""},
    };
    for (const Case& c : cases) {
        Options options;
        options.setChecked("trimb", c.trimBegin > 0);
        options.setNumber("trimbv", c.trimBegin);
        options.setChecked("trime", c.trimEnd > 0);
        options.setNumber("trimev", c.trimEnd);
        const PartList parts = BuildPartList(Row(c.cells), options);
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(parts.entries, QStringList{c.entry});
        EXPECT_EQ(parts.ffmpegOptions, c.ffmpeg);
    }
}

TEST(PartList, TestLimitIgnoresTheRangeAndTrims)
{
    Options options;
    options.setChecked("spSkinCheckRadioBox4x", true);
    options.setNumber("limit", 2);
    options.setChecked("trimb", true);
    options.setNumber("trimbv", 10);
    options.setChecked("trime", true);
    options.setNumber("trimev", 10);
    for (const QStringList& row : {Row({}), Row({{Q::RangeStart, "12.5"}, {Q::RangeEnd, "300"}})}) {
        const PartList parts = BuildPartList(row, options);
        EXPECT_EQ(parts.entries, QStringList{"  -ss 0 -endpos 120"});
        EXPECT_EQ(parts.ffmpegOptions, " -ss 0 -t 120");
    }
    options.setNumber("limit", 30);
    EXPECT_EQ(BuildPartList(Row({}), options).entries, QStringList{"  -ss 0 -endpos 1800"});
}

TEST(PartNames, PositionOrEpisodeNumber)
{
    Options options;
    const QStringList entries{" -chapter 1-4 ", " -chapter 5-8 ", " -chapter 9-10 "};
    QStringList suffixes;
    for (int i = 0; i < entries.size(); ++i) {
        const PartName name = ScenePartName(entries[i], i + 1, "07", options);
        suffixes << name.suffix;
        EXPECT_EQ(name.numberField, "07");
    }
    EXPECT_EQ(suffixes, (QStringList{"01", "02", "03"}));
    EXPECT_EQ(ScenePartName(" -chapter 1-1 ", 123, "01", options).suffix, "123");

    // Episode numbers count on in the "Number(Auto)" field, keeping its width.
    options.setChecked("useeps", true);
    QString field = "01";
    suffixes.clear();
    for (int i = 0; i < entries.size(); ++i) {
        const PartName name = ScenePartName(entries[i], i + 1, field, options);
        suffixes << name.suffix;
        field = name.numberField;
    }
    EXPECT_EQ(suffixes, (QStringList{"01", "02", "03"}));
    EXPECT_EQ(field, "04");

    struct Case {
        QString field, suffix, next;
    };
    const Case cases[] = {
        {"9", "9", "10"},   {"099", "099", "100"}, {"", "0", "1"},
        {"x1", "00", "01"}, {" 5", "05", "06"},
    };
    for (const Case& c : cases) {
        const PartName name = ScenePartName(" -chapter 1-2 ", 1, c.field, options);
        EXPECT_EQ(name.suffix, c.suffix) << c.field.toStdString();
        EXPECT_EQ(name.numberField, c.next) << c.field.toStdString();
    }

    // Entries of a time range are no scene parts: no suffix, the field stays.
    const PartName whole = ScenePartName("  -ss 10 -endpos 580", 1, "01", options);
    EXPECT_EQ(whole.suffix, "");
    EXPECT_EQ(whole.numberField, "01");

    EXPECT_EQ(PartLabel(2, 3), "part 2 of 3");
}
