/*
 * Exercises SelectionQueue directly: a grid of queued titles with a header at row 0 and, when
 * empty, one blank data row at row 1. AddTitle fills rows the way identification leaves them, and
 * Select sets the selection and the current row before each operation. The tests cover moving,
 * joining, splitting, duplicating, removing, renaming, the per-row settings edits, the
 * SelectionView of the current row, and the aspect, custom-subtitle and source-facts helpers.
 * Lengths and ranges are stored as text, so many cases check how leniently they are read and that
 * half seconds round to even.
 */
#include "detect/SelectionQueue.h"

#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kestrova {
namespace {

// A title's defaults: 100 seconds, kind VIDEO, extension avi, 720 by 400. An empty source stands
// for "/videos/<name>.<extension>".
struct Title {
    Title(const QString& title, const QString& seconds = QStringLiteral("100"))
        : name(title)
        , length(seconds)
    {}
    QString name;
    QString length;
    QString kind = QStringLiteral("VIDEO");
    QString extension = QStringLiteral("avi");
    QString width = QStringLiteral("720");
    QString height = QStringLiteral("400");
    QString source; // the file by default; the disc for "DVD" titles
};

// Adds a title as identification leaves it and returns its row.
int AddTitle(SelectionQueue& queue, const Title& title)
{
    // identifyRow gives the row the next title fills; for an empty queue that is the blank row 1,
    // as EmptyingLeavesTwoRows shows.
    const int row = queue.identifyRow();
    const QString file = title.name + QLatin1Char('.') + title.extension;
    const QString source =
        title.source.isEmpty() ? QStringLiteral("/videos/") + file : title.source;
    // The number is padded to five digits, so row 3 gets "00003".
    queue.setCell(row, Q::Number, QString::asprintf("%5.5d", row));
    queue.setCell(row, Q::Kind, title.kind);
    queue.setCell(row, Q::Title, title.name);
    queue.setCell(row, Q::Length, title.length);
    queue.setCell(row, Q::SourcePath, source);
    // A DVD title's input addresses title number row on the disc folder; any other title quotes
    // its source. Both end in a blank, which is why a join shows two blanks between inputs.
    queue.setCell(row, Q::EngineInput,
                  title.kind == QLatin1String("DVD")
                      ? QStringLiteral("dvd://%1 -dvd-device \"%2\" ").arg(row).arg(source)
                      : QStringLiteral("\"%1\" ").arg(source));
    // The range covers the whole title, from 0 to the length, and its seconds equal the length.
    queue.setCell(row, Q::RangeStart, QStringLiteral("0"));
    queue.setCell(row, Q::RangeEnd, title.length);
    queue.setCell(row, Q::RangeSeconds, title.length);
    queue.setCell(row, Q::Convert, QStringLiteral("Yes"));
    queue.setCell(row, Q::OutputName, title.name);
    queue.setCell(row, Q::DisplayWidth, title.width);
    queue.setCell(row, Q::DisplayHeight, title.height);
    queue.setCell(row, Q::FileName, file);
    return row;
}

// Builds a queue with one default row per name, in order.
SelectionQueue QueueOf(const QStringList& names)
{
    SelectionQueue queue;
    for (const QString& name : names)
        AddTitle(queue, {name});
    return queue;
}

void Select(SelectionQueue& queue, int top, int bottom)
{
    queue.selectionTop = top;
    queue.selectionBottom = bottom;
    // The current row follows the top of the selection, as after a click.
    queue.currentRow = top;
}

// Collects a column from row 1 to the last row, including the blank row of an emptied queue.
QStringList Column(const SelectionQueue& queue, int column)
{
    QStringList cells;
    for (int row = 1; row < queue.rowCount(); ++row)
        cells.append(queue.cell(row, column));
    return cells;
}

const QStringList abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

// A fresh queue has only its blank row. Every operation must report that nothing happened (false,
// 0, an empty command or -1) and leave the grid exactly as built, even with a selection that takes
// in the header row.
TEST(SelectionQueueTest, OperationsOnAnEmptyQueueChangeNothing)
{
    SelectionQueue queue;
    const Grid fresh = queue.grid;
    EXPECT_FALSE(queue.canMoveUp());
    EXPECT_FALSE(queue.canMoveDown());
    EXPECT_FALSE(queue.moveUp());
    EXPECT_FALSE(queue.moveDown());
    Select(queue, 0, 1); // even a selection that reaches the title row
    EXPECT_FALSE(queue.canJoin(true));
    EXPECT_FALSE(queue.join());
    EXPECT_FALSE(queue.split());
    EXPECT_FALSE(queue.duplicate());
    EXPECT_FALSE(queue.remove());
    EXPECT_EQ(queue.rename(QStringLiteral("x"), QStringLiteral("01"), {}, false), 0);
    queue.setOutputName(QStringLiteral("x"));
    queue.setConvert(false);
    EXPECT_TRUE(queue.chooseAudio(0, QStringLiteral("1 eng")).isEmpty());
    EXPECT_TRUE(queue.setSubtitlesOn(true, 0, QStringLiteral("1 eng")).isEmpty());
    queue.setFirstScene(2);
    queue.setAngleNumber(2);
    EXPECT_EQ(queue.appendCustomSubtitle(QStringLiteral("/s/a.srt")), -1);
    EXPECT_FALSE(queue.selectionView().valid);
    EXPECT_EQ(queue.grid, fresh);
    EXPECT_TRUE(queue.isEmpty());
}

// A move happens only when exactly one row is selected and it is not already at the end it moves
// toward. The current row follows the moved row, and a selection of two rows moves nothing.
TEST(SelectionQueueTest, MovesOnlyASingleRowWithinTheQueue)
{
    struct Case {
        int top, bottom;
        bool up; // else down
        QStringList order;
        int current;
    };
    const Case cases[] = {
        {1, 1, true, abc, 1},              // row 1 up
        {3, 3, false, abc, 3},             // last row down
        {2, 2, true, {"b", "a", "c"}, 1},  //
        {2, 2, false, {"a", "c", "b"}, 3}, //
        {1, 1, false, {"b", "a", "c"}, 2}, //
        {3, 3, true, {"a", "c", "b"}, 2},  //
        {1, 2, false, abc, 1},             // two rows selected
        {2, 3, true, abc, 2},              //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << "-" << c.bottom << (c.up ? " up" : " down"));
        SelectionQueue queue = QueueOf(abc);
        Select(queue, c.top, c.bottom);
        // Whether a move is offered must agree with whether it happens, and both must match
        // whether the expected order differs from the original one.
        EXPECT_EQ(c.up ? queue.canMoveUp() : queue.canMoveDown(), c.order != abc);
        EXPECT_EQ(c.up ? queue.moveUp() : queue.moveDown(), c.order != abc);
        EXPECT_EQ(Column(queue, Q::Title), c.order);
        EXPECT_EQ(queue.currentRow, c.current);
        // Every cell travels with its row, the number too.
        EXPECT_EQ(queue.cell(queue.currentRow, Q::Title), c.order.at(queue.currentRow - 1));
    }
}

// The lengths add up to 75 + 30.5 + 3803 = 3908.5 seconds. The three inputs are chained onto row 1
// and the other rows are removed, leaving the header and one row. The output name comes from the
// first row, and the header is unchanged.
TEST(SelectionQueueTest, JoinsThreeAviRowsIntoOne)
{
    SelectionQueue queue;
    AddTitle(queue, {"a", "75"});
    AddTitle(queue, {"b", "30.5"});
    AddTitle(queue, {"c", "3803"});
    Select(queue, 1, 3);
    ASSERT_TRUE(queue.canJoin(false));
    ASSERT_TRUE(queue.join());

    EXPECT_EQ(queue.rowCount(), 2);
    EXPECT_EQ(queue.currentRow, 1);
    EXPECT_EQ(queue.cell(1, Q::EngineInput),
              "\"/videos/a.avi\"  \"/videos/b.avi\"  \"/videos/c.avi\" ");
    // 3908.5 ties to the even 3908, which is 1 hour, 5 minutes and 8 seconds.
    EXPECT_EQ(queue.cell(1, Q::RangeSeconds), "3908.5");
    EXPECT_EQ(queue.cell(1, Q::Duration), "1:05:08"); // 3908.5 rounds to the even 3908
    EXPECT_EQ(queue.cell(1, Q::OutputName), "a");
    EXPECT_EQ(queue.cell(0, Q::Number), "#");
}

// Joining rows 2 to 4 replaces them with one row that keeps row 2's title and sums three
// 100-second lengths. The rows around the selection stay, and the selection and current row
// collapse onto the joined row.
TEST(SelectionQueueTest, JoinKeepsTheRowsAroundTheSelection)
{
    SelectionQueue queue = QueueOf({"a", "b", "c", "d", "e"});
    Select(queue, 2, 4);
    ASSERT_TRUE(queue.join());
    EXPECT_EQ(Column(queue, Q::Title), QStringList({"a", "b", "e"}));
    EXPECT_EQ(queue.cell(2, Q::RangeSeconds), "300");
    EXPECT_EQ(queue.cell(2, Q::Duration), "0:05:00");
    EXPECT_EQ(queue.currentRow, 2);
    EXPECT_EQ(queue.selectionTop, 2);
    EXPECT_EQ(queue.selectionBottom, 2);
}

TEST(SelectionQueueTest, JoinReadsLengthsLeniently)
{
    struct Case {
        QString first, second, sum, clock;
    };
    // A comma is read as a decimal point. Text that is not a number, and text longer than 11
    // characters, count as 0, and so does "inf". "1e3" is read as 1000. The clock has no day
    // limit, so 12345678901 seconds show as 3429355 hours.
    const Case cases[] = {
        {"12,5", "1", "13.5", "0:00:14"},        // "," is a decimal point; ties to even
        {"", "abc", "0", "0:00:00"},             // not numbers
        {"123456789012", "10", "10", "0:00:10"}, // longer than 11 characters
        {"12345678901", "0", "12345678901", "3429355:15:01"},
        {"inf", "1e3", "1000", "0:16:40"},
        {"-20", "5", "-15", "0:00:00"}, // a negative length shows as no time
        {"0.25", "0.5", "0.75", "0:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.first + " + " + c.second).toStdString());
        SelectionQueue queue;
        AddTitle(queue, {"a", c.first});
        AddTitle(queue, {"b", c.second});
        Select(queue, 1, 2);
        ASSERT_TRUE(queue.join());
        EXPECT_EQ(queue.cell(1, Q::RangeSeconds), c.sum);
        EXPECT_EQ(queue.cell(1, Q::Duration), c.clock);
    }
}

// A join is offered only for two or more rows of the same width and height; every row is compared,
// not only the last. The first row's input must end in an avi file, in any case, unless non-avi
// joins are enabled; later rows' extensions are not checked. DVD titles join only with titles of
// the same disc, and never with a plain video.
TEST(SelectionQueueTest, JoinIsOfferedForMatchingRowsOnly)
{
    const Title avi{"a"};
    Title mp4{"m"};
    mp4.extension = QStringLiteral("mp4");
    Title upper{"u"};
    upper.extension = QStringLiteral("AVI");
    Title taller{"t"};
    taller.height = QStringLiteral("480");
    Title wider{"w"};
    wider.width = QStringLiteral("704");
    Title disc1{"d1"};
    disc1.kind = QStringLiteral("DVD");
    disc1.source = QStringLiteral("/media/DISC_ONE");
    Title disc1b = disc1;
    disc1b.name = QStringLiteral("d1b");
    Title disc2 = disc1;
    disc2.source = QStringLiteral("/media/DISC_TWO");

    struct Case {
        const char* what;
        QList<Title> rows;
        bool joinNonAvi;
        bool offered;
    };
    const Case cases[] = {
        {"three avi rows", {avi, avi, avi}, false, true},
        {"second row taller, third matches", {avi, taller, avi}, true, false},
        {"third row wider", {avi, avi, wider}, true, false},
        {"avi in capitals", {upper, avi}, false, true},
        {"first row not avi", {mp4, avi}, false, false},
        {"first row not avi, non-avi enabled", {mp4, avi}, true, true},
        {"only a later row not avi", {avi, mp4}, false, true},
        {"dvd titles of one disc", {disc1, disc1b}, true, true},
        {"dvd title of another disc", {disc1, disc1b, disc2}, true, false},
        {"video after a dvd title", {disc1, avi}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionQueue queue;
        for (const Title& title : c.rows)
            AddTitle(queue, title);
        // The whole queue is selected, whatever the number of rows in the case.
        Select(queue, 1, queue.rowCount() - 1);
        EXPECT_EQ(queue.canJoin(c.joinNonAvi), c.offered);
        Select(queue, 1, 1);
        EXPECT_FALSE(queue.canJoin(true)) << "a single row";
    }
}

// Only the last quoted path of the first row's input decides. "y.AvI" passes despite an mkv before
// it, while "dir.avi/clip" fails because its own last part has no extension.
TEST(SelectionQueueTest, JoinLooksAtTheLastInputOfTheFirstRow)
{
    SelectionQueue queue = QueueOf({"a", "b"});
    queue.setCell(1, Q::EngineInput, "-demuxer lavf \"/v/x.mkv\"  \"/v/y.AvI\" ");
    Select(queue, 1, 2);
    EXPECT_TRUE(queue.canJoin(false));
    queue.setCell(1, Q::EngineInput, "\"/v/dir.avi/clip\" ");
    EXPECT_FALSE(queue.canJoin(false));
}

// A 100-second row becomes two halves of 50 seconds, each stretched by one second past the middle,
// so they overlap from 49 to 51. The halves get ".1" and ".2" names and keep the same input.
TEST(SelectionQueueTest, SplitsAHundredSecondRowIntoOverlappingHalves)
{
    SelectionQueue queue = QueueOf({"show"});
    Select(queue, 1, 1);
    ASSERT_TRUE(queue.split());
    ASSERT_EQ(queue.rowCount(), 3);
    const QStringList columns[] = {
        {"show.1", "0", "51", "0:00:51", "51"},
        {"show.2", "49", "100", "0:00:51", "51"},
    };
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(QStringList({queue.cell(row, Q::OutputName), queue.cell(row, Q::RangeStart),
                               queue.cell(row, Q::RangeEnd), queue.cell(row, Q::Duration),
                               queue.cell(row, Q::RangeSeconds)}),
                  columns[row - 1]);
        EXPECT_EQ(queue.cell(row, Q::EngineInput), "\"/videos/show.avi\" ");
    }
}

TEST(SelectionQueueTest, SplitRoundsHalfSecondsToEven)
{
    struct Case {
        QString start, end, length;
        QString firstEnd, secondStart, seconds, clock;
    };
    // Every case fits these rules: the first half ends at start + length/2 + 1, the second starts
    // at end − length/2 − 1, and each part lasts length/2 + 1, all rounded half to even. In the
    // last case, 0.5 + 3.5 + 1 = 5 and 0 − 3.5 − 1 = −4.5, which rounds to −4.
    const Case cases[] = {
        {"0", "101", "101", "52", "50", "52", "0:00:52"}, // 51.5 and 49.5
        {"0", "99", "99", "50", "48", "50", "0:00:50"},   // 50.5 and 48.5
        {"0", "3", "3", "2", "0", "2", "0:00:02"},        // 2.5 and 0.5
        {"10", "110", "100", "61", "59", "51", "0:00:51"},
        {"0,5", "abc", "7,0", "5", "-4", "4", "0:00:04"}, // unreadable end: 0; -4.5 to -4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.start + ".." + c.end + " length " + c.length).toStdString());
        SelectionQueue queue = QueueOf({"x"});
        queue.setCell(1, Q::RangeStart, c.start);
        queue.setCell(1, Q::RangeEnd, c.end);
        queue.setCell(1, Q::RangeSeconds, c.length);
        ASSERT_TRUE(queue.split());
        EXPECT_EQ(queue.cell(1, Q::RangeEnd), c.firstEnd);
        EXPECT_EQ(queue.cell(2, Q::RangeStart), c.secondStart);
        EXPECT_EQ(queue.cell(1, Q::RangeSeconds), c.seconds);
        EXPECT_EQ(queue.cell(2, Q::RangeSeconds), c.seconds);
        EXPECT_EQ(queue.cell(1, Q::Duration), c.clock);
        EXPECT_EQ(queue.cell(2, Q::Duration), c.clock);
    }
}

// Each split row keeps its first half in place, and all the second halves are appended at the end
// in selection order. A duplicate likewise appends full copies of the selected rows, number
// included, while the current row stays where it was.
TEST(SelectionQueueTest, SplitAndDuplicateAppendInSelectionOrder)
{
    SelectionQueue queue = QueueOf(abc);
    Select(queue, 2, 3);
    ASSERT_TRUE(queue.split());
    EXPECT_EQ(Column(queue, Q::OutputName), QStringList({"a", "b.1", "c.1", "b.2", "c.2"}));

    queue = QueueOf(abc);
    Select(queue, 1, 2);
    ASSERT_TRUE(queue.duplicate());
    EXPECT_EQ(Column(queue, Q::Title), QStringList({"a", "b", "c", "a", "b"}));
    EXPECT_EQ(queue.grid.row(4), queue.grid.row(1));
    EXPECT_EQ(queue.currentRow, 1);
}

TEST(SelectionQueueTest, RemovesTheSelectedRows)
{
    struct Case {
        int top, bottom;
        QStringList left;
        int current;
    };
    // After removal, the current row is the selection's top if that row still exists and the new
    // last row otherwise. A selection that takes in row 0 removes from row 1, and removing every
    // row leaves the blank row.
    const Case cases[] = {
        {2, 2, {"a", "c", "d"}, 2},
        {2, 3, {"a", "d"}, 2},
        {4, 4, {"a", "b", "c"}, 3},
        {0, 1, {"b", "c", "d"}, 1}, // the title row is never touched
        {1, 4, {""}, 1},            // all: one empty data row is left
        {3, 9, {"a", "b"}, 2},      // a selection beyond the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << "-" << c.bottom);
        SelectionQueue queue = QueueOf({"a", "b", "c", "d"});
        Select(queue, c.top, c.bottom);
        EXPECT_TRUE(queue.remove());
        EXPECT_EQ(Column(queue, Q::Title), c.left);
        EXPECT_EQ(queue.currentRow, c.current);
        // The header row is the same as in a fresh queue after each case.
        EXPECT_EQ(queue.grid.row(0), SelectionQueue().grid.row(0));
    }

    // Removing every row leaves a grid equal to a fresh queue's.
    SelectionQueue queue = QueueOf(abc);
    Select(queue, 1, 3);
    queue.remove();
    EXPECT_EQ(queue.rowCount(), 2);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.grid, SelectionQueue().grid);
}

// Emptying resets the grid to the header and blank row, moves the current row and selection to row
// 1, and makes row 1 the next row to identify.
TEST(SelectionQueueTest, EmptyingLeavesTwoRows)
{
    SelectionQueue queue = QueueOf({"a", "b", "c", "d"});
    Select(queue, 3, 4);
    queue.emptyQueue();
    EXPECT_EQ(queue.grid, SelectionQueue().grid);
    EXPECT_EQ(queue.currentRow, 1);
    EXPECT_EQ(queue.selectionBottom, 1);
    EXPECT_EQ(queue.identifyRow(), 1);
}

// A name is prefix + number + suffix, and the number keeps the width typed: "08" gives 08, 09, 10,
// and "007" gives 007, 008, 009. With enabledOnly, rows whose Convert cell is not "yes" in some
// letter case keep their names and use no number. An empty number, or one longer than 8
// characters, counts from 0 at the typed width.
TEST(SelectionQueueTest, RenamesWithCountingNumbers)
{
    struct Case {
        const char* what;
        QString number;
        bool enabledOnly;
        int top, bottom;
        QStringList convert; // column 34 of rows 1 to 5
        QStringList names;
    };
    const QStringList allYes = {"Yes", "Yes", "Yes", "Yes", "Yes"};
    const Case cases[] = {
        {"08 over three rows", "08", true, 1, 3, allYes, {"s08e", "s09e", "s10e", "d", "e"}},
        {"one row selected: every row from row 1",
         "1",
         false,
         4,
         4,
         {"No", "Done", "Yes", "No", ""},
         {"s1e", "s2e", "s3e", "s4e", "s5e"}},
        {"two rows selected: every row",
         "1",
         true,
         2,
         3,
         allYes,
         {"s1e", "s2e", "s3e", "s4e", "s5e"}},
        {"enabled only, any case",
         "007",
         true,
         1,
         5,
         {"yes", "No", "YES", "Done", "Yes"},
         {"s007e", "b", "s008e", "d", "s009e"}},
        {"selected rows only", "99", false, 2, 4, allYes, {"a", "s99e", "s100e", "s101e", "e"}},
        {"empty number field", "", false, 1, 1, allYes, {"s0e", "s1e", "s2e", "s3e", "s4e"}},
        {"longer than 8 characters counts as 0",
         "123456789",
         false,
         1,
         3,
         allYes,
         {"s000000000e", "s000000001e", "s000000002e", "d", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionQueue queue = QueueOf({"a", "b", "c", "d", "e"});
        for (int row = 1; row <= 5; ++row)
            queue.setCell(row, Q::Convert, c.convert.at(row - 1));
        Select(queue, c.top, c.bottom);
        // The prefix "s" and suffix "e" make each new name read s<number>e.
        queue.rename(QStringLiteral("s"), c.number, QStringLiteral("e"), c.enabledOnly);
        EXPECT_EQ(Column(queue, Q::OutputName), c.names);
    }
}

// The output name, the Convert flag and the split switch are written to every selected row, stored
// as "Yes" and "No", while row 3 outside the selection keeps its values.
TEST(SelectionQueueTest, SettingsEditsWriteTheirRows)
{
    SelectionQueue queue = QueueOf(abc);
    Select(queue, 1, 2);
    queue.setOutputName(QStringLiteral("new"));
    queue.setConvert(false);
    queue.setSplitOn(true);
    EXPECT_EQ(Column(queue, Q::OutputName), QStringList({"new", "new", "c"}));
    EXPECT_EQ(Column(queue, Q::Convert), QStringList({"No", "No", "Yes"}));
    EXPECT_EQ(Column(queue, Q::SplitOn), QStringList({"Yes", "Yes", ""}));

    // The rest write the current row only.
    queue.currentRow = 2;
    // Choosing an audio entry stores its text and index and returns the engine command with the
    // text up to its first blank.
    EXPECT_EQ(queue.chooseAudio(1, QStringLiteral("2 eng (ac3)")), "switch_audio 2");
    EXPECT_EQ(queue.cell(2, Q::AudioChoice), "2 eng (ac3)");
    EXPECT_EQ(queue.cell(2, Q::AudioIndex), "1");
    // Here the command is cut at the first blank of the choice text, after "SRT".
    EXPECT_EQ(queue.chooseSubtitle(0, QStringLiteral("SRT File:/s/a.srt")),
              "sub_select SRT"); // up to the first blank
    // Turning subtitles off stores "NO" in capitals but still stores the choice and returns its
    // command.
    EXPECT_EQ(queue.setSubtitlesOn(false, 3, QStringLiteral("4 fre")), "sub_select 4");
    EXPECT_EQ(queue.cell(2, Q::SubtitlesOn), "NO");
    EXPECT_EQ(queue.cell(2, Q::SubtitleChoice), "4 fre");
    EXPECT_EQ(queue.cell(2, Q::SubtitleIndex), "3");
    // Index −1 means no entry chosen: no command is returned and the stored index stays "1".
    EXPECT_TRUE(queue.chooseAudio(-1, {}).isEmpty()) << "no entry chosen";
    EXPECT_EQ(queue.cell(2, Q::AudioIndex), "1");

    // Setting the last scene, the scenes per part or the angle number switches its feature back to
    // "Yes", even right after it was turned off.
    queue.setSceneRangeOn(false);
    queue.setLastScene(7);
    EXPECT_EQ(queue.cell(2, Q::LastScene), "7");
    EXPECT_EQ(queue.cell(2, Q::SceneRangeOn), "Yes");
    queue.setSplitOn(false);
    queue.setScenesPerPart(3);
    EXPECT_EQ(queue.cell(2, Q::ScenesPerPart), "3");
    EXPECT_EQ(queue.cell(2, Q::SplitOn), "Yes");
    queue.setAngleOn(false);
    EXPECT_EQ(queue.cell(2, Q::AngleOn), "No");
    queue.setAngleNumber(2);
    EXPECT_EQ(queue.cell(2, Q::AngleNumber), "2");
    EXPECT_EQ(queue.cell(2, Q::AngleOn), "Yes");
    for (const int column : {Q::AudioChoice, Q::SubtitlesOn, Q::LastScene, Q::AngleOn})
        EXPECT_EQ(queue.cell(1, column), "") << column;
}

// The view shows the current row. The maximum is 3909.5 rounded to the even 3910, and the start is
// 60.5 rounded to the even 60. The texts are clocks: the end 3700 is 1:01:40, and the length 3700
// − 60 = 3640 is 1:00:40. The aspect "1,5" is read with a comma as the decimal point.
TEST(SelectionQueueTest, ViewOfTheCurrentRow)
{
    SelectionQueue queue = QueueOf({"a", "b"});
    queue.currentRow = 2;
    queue.setCell(2, Q::OutputName, QStringLiteral("out"));
    queue.setCell(2, Q::Length, QStringLiteral("3909.5"));
    queue.setCell(2, Q::RangeStart, QStringLiteral("60.5"));
    queue.setCell(2, Q::RangeEnd, QStringLiteral("3700"));
    // Audio lines are split on CRLF and shown with the language spelled out, and the repeated
    // "1_LANG=eng" line gives only one entry. The stored index 1 picks "2 French".
    queue.setCell(2, Q::AudioTracks, QStringLiteral("1_LANG=eng\r\n2_LANG=fre\r\n1_LANG=eng\r\n"));
    queue.setCell(2, Q::AudioIndex, QStringLiteral("1"));
    queue.setCell(2, Q::SubtitleTracks, QStringLiteral("subtitle ( sid ): 0 language: en"));
    queue.setCell(2, Q::SubtitlesOn, QStringLiteral("YES"));
    queue.setCell(2, Q::Aspect, QStringLiteral("1,5"));

    const SelectionView view = queue.selectionView();
    ASSERT_TRUE(view.valid);
    EXPECT_EQ(view.name, "out");
    EXPECT_TRUE(view.convert);
    EXPECT_TRUE(view.hasAspect);
    EXPECT_EQ(view.aspect, 1.5);
    // The entries are the distinct choice texts; a chosen text selects its entry.
    EXPECT_EQ(view.audioEntries, QStringList({"1 English", "2 French"}));
    EXPECT_EQ(view.audioIndex, 1);
    EXPECT_TRUE(view.audioVisible);
    EXPECT_EQ(view.subtitleEntries, QStringList({"0 English"}));
    EXPECT_EQ(view.subtitleIndex, 0);
    EXPECT_TRUE(view.subtitleVisible);
    EXPECT_TRUE(view.subtitlesOn);
    EXPECT_EQ(view.maximum, 3910);
    EXPECT_EQ(view.rangeStart, 60);
    EXPECT_EQ(view.rangeEnd, 3700);
    EXPECT_EQ(view.startText, "0:01:00");
    EXPECT_EQ(view.endText, "1:01:40");
    EXPECT_EQ(view.lengthText, "1:00:40");
    EXPECT_EQ(view.maximumText, "1:05:10");
    // The hint is the clock of the given value, followed by the range length and the maximum in
    // parentheses.
    EXPECT_EQ(view.rangeHint(3909), "1:05:09 (1:00:40 1:05:10)");
    EXPECT_FALSE(view.scenesVisible);
    EXPECT_FALSE(view.anglesVisible);

    // Engine stream lines become entries of the -aid number, the name or language in parentheses
    // and the codec in capitals. A stored choice text selects its entry even when the stored index
    // points elsewhere.
    queue.setCell(2, Q::AudioTracks,
                  QStringLiteral("[lavf] stream 1: audio (aac), -aid 0, -alang ger\r\n"
                                 "[lavf] stream 2: audio (aac), -aid 1, -alang eng, English"));
    queue.setCell(2, Q::AudioChoice, QStringLiteral("1 (English)engAAC"));
    queue.setCell(2, Q::AudioIndex, QStringLiteral("0"));
    EXPECT_EQ(queue.selectionView().audioEntries, QStringList({"0 (ger)AAC", "1 (English)engAAC"}));
    EXPECT_EQ(queue.selectionView().audioIndex, 1) << "the chosen text, not the stale index";

    // Row 1 has no tracks or aspect, so its lists are empty, no entry is selected (−1) and both
    // track pickers are hidden.
    queue.currentRow = 1;
    const SelectionView plain = queue.selectionView();
    ASSERT_TRUE(plain.valid);
    EXPECT_FALSE(plain.hasAspect);
    EXPECT_TRUE(plain.audioEntries.isEmpty());
    EXPECT_EQ(plain.audioIndex, -1);
    EXPECT_FALSE(plain.audioVisible);
    EXPECT_FALSE(plain.subtitleVisible);

    // Row 3 lies past the last row, so no view can be built.
    queue.currentRow = 3;
    EXPECT_FALSE(queue.selectionView().valid);
}

TEST(SelectionQueueTest, ViewTrackIndexesFallBackToTheFirstEntry)
{
    // An index that is empty, past the list, negative, not a number or longer than 8 characters
    // falls back to entry 0. Subtitle lines may end in a bare LF, and "NO" turns subtitles off.
    for (const QString index : {"", "2", "-1", "x", "123456789"}) {
        SCOPED_TRACE(index.toStdString());
        SelectionQueue queue = QueueOf({"a"});
        queue.setCell(1, Q::AudioTracks, QStringLiteral("1 eng\r\n2 fre"));
        queue.setCell(1, Q::AudioIndex, index);
        queue.setCell(1, Q::SubtitleTracks, QStringLiteral("1 eng\n2 fre"));
        queue.setCell(1, Q::SubtitleIndex, index);
        queue.setCell(1, Q::SubtitlesOn, QStringLiteral("NO"));
        const SelectionView view = queue.selectionView();
        EXPECT_EQ(view.audioIndex, 0);
        EXPECT_EQ(view.subtitleIndex, 0);
        EXPECT_EQ(view.subtitleEntries.size(), 2);
        EXPECT_FALSE(view.subtitlesOn);
    }
}

TEST(SelectionQueueTest, ViewShowsScenesAndAnglesOfDiscTitles)
{
    struct Case {
        QString count;
        bool visible;
        int maximum;
    };
    // Scenes and angles show only for a whole count of at least 2 after trimming blanks; the count
    // then becomes the spin boxes' maximum, and otherwise the maximum is 0.
    const Case cases[] = {
        {"12", true, 12},  {" 2 ", true, 2}, {"1", false, 0},         {"", false, 0},
        {"2.5", false, 0}, {"x", false, 0},  {"123456789", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count.toStdString());
        SelectionQueue queue = QueueOf({"a"});
        queue.setCell(1, Q::Scenes, c.count);
        queue.setCell(1, Q::Angles, c.count);
        queue.setCell(1, Q::FirstScene, QStringLiteral("3"));
        queue.setCell(1, Q::ScenesPerPart, QStringLiteral("4"));
        queue.setCell(1, Q::SceneRangeOn, QStringLiteral("Yes"));
        queue.setCell(1, Q::SplitOn, QStringLiteral("No"));
        queue.setCell(1, Q::AngleNumber, QStringLiteral("2"));
        queue.setCell(1, Q::AngleOn, QStringLiteral("Yes"));
        const SelectionView view = queue.selectionView();
        EXPECT_EQ(view.scenesVisible, c.visible);
        EXPECT_EQ(view.sceneMaximum, c.maximum);
        EXPECT_EQ(view.anglesVisible, c.visible);
        EXPECT_EQ(view.angleMaximum, c.maximum);
        if (!c.visible) continue;
        EXPECT_EQ(view.firstScene, 3);
        EXPECT_FALSE(view.lastScene.has_value()); // the spin box keeps its value
        EXPECT_EQ(view.scenesPerPart, 4);
        EXPECT_TRUE(view.sceneRangeOn);
        EXPECT_FALSE(view.splitOn);
        EXPECT_EQ(view.angleNumber, 2);
        EXPECT_TRUE(view.angleOn);
    }
}

TEST(SelectionQueueTest, AspectEntryForARatio)
{
    const QStringList entries = {"4:3 (1.333333)", "16:9 (1.777778)", "2.35:1"};
    struct Case {
        double ratio;
        int index;
        QString append;
    };
    // A ratio matches an entry by its six-decimal value in parentheses or by an "<ratio>:1" entry.
    // With no match, the index is the entry count, where the appended "<ratio>:1" will stand, and
    // the ratio is written in its shortest form. So 1.7777777 matches 16:9, while 1.7777 does not.
    const Case cases[] = {
        {1.7777777, 1, {}},     // six decimals, rounded
        {4.0 / 3.0, 0, {}},     //
        {2.35, 2, {}},          // appended before
        {1.85, 3, "1.85:1"},    //
        {1.7777, 3, "1.7777:1"} // 1.777700 is no entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const AspectChoice choice = SelectionQueue::aspectChoice(entries, c.ratio);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.append, c.append);
    }
    // With no entries, 2 is appended as "2:1" at index 0.
    EXPECT_EQ(SelectionQueue::aspectChoice({}, 2).append, "2:1");
}

TEST(SelectionQueueTest, CustomSubtitleJoinsTheListAndIsSelected)
{
    SelectionQueue queue = QueueOf({"a", "b"});
    queue.currentRow = 2;
    // The caption names the current row's source file, and the folder is that file's folder with
    // its trailing slash.
    EXPECT_EQ(queue.customSubtitleCaption(), "Select sub for: b.avi");
    EXPECT_EQ(queue.customSubtitleFolder(), "/videos/");

    // A first subtitle becomes the only track line, with no line end. It turns subtitles on as
    // "YES", is chosen, and its index 0 is returned.
    EXPECT_EQ(queue.appendCustomSubtitle(QStringLiteral("/s/b.srt")), 0);
    EXPECT_EQ(queue.cell(2, Q::SubtitleTracks), "SRT File:/s/b.srt"); // one line, no line end
    EXPECT_EQ(queue.cell(2, Q::SubtitlesOn), "YES");
    EXPECT_EQ(queue.cell(2, Q::SubtitleChoice), "SRT File:/s/b.srt");
    EXPECT_EQ(queue.cell(2, Q::SubtitleIndex), "0");

    queue.setCell(2, Q::SubtitleTracks, QStringLiteral("0 eng\r\n0 eng\r\nSRT File:/s/b.srt"));
    // The returned index counts distinct entries, since the view removes duplicates: "0 eng",
    // b.srt and c d.srt give index 2.
    EXPECT_EQ(queue.appendCustomSubtitle(QStringLiteral("/s/c d.srt")), 2);
    EXPECT_EQ(queue.cell(2, Q::SubtitleTracks),
              "0 eng\r\n0 eng\r\nSRT File:/s/b.srt\r\nSRT File:/s/c d.srt");
    // A file already in the list is chosen again at its index 1, not appended a second time.
    EXPECT_EQ(queue.appendCustomSubtitle(QStringLiteral("/s/b.srt")), 1) << "chosen again";
    EXPECT_EQ(queue.cell(2, Q::SubtitleTracks).count(QStringLiteral("b.srt")), 1);

    const SelectionView view = queue.selectionView();
    EXPECT_EQ(view.subtitleEntries.at(view.subtitleIndex), "SRT File:/s/b.srt");
    EXPECT_TRUE(view.subtitlesOn);

    const QStringList before = queue.grid.row(2);
    // A path containing a line break, or an empty path, is refused with −1 and leaves the row
    // unchanged.
    EXPECT_EQ(queue.appendCustomSubtitle(QStringLiteral("/s/x.srt\r\n1 eng")), -1);
    EXPECT_EQ(queue.appendCustomSubtitle(QString()), -1);
    EXPECT_EQ(queue.grid.row(2), before);

    // A DVD title's caption no longer names a file.
    queue.setCell(2, Q::Kind, QStringLiteral("DVD"));
    EXPECT_EQ(queue.customSubtitleCaption(), "Select Custom SRT");
}

// The queue's tip: file name, shown size and rate, and the notes of identification.
TEST(SelectionQueueTest, SourceFactsForTheTip)
{
    // The tip lists the file name, then "<width>x<height>, <rate> frames/s", then the
    // identification notes. Row 2 has neither size nor rate, so only its name is shown, and the
    // header row and a row past the end give empty text.
    SelectionQueue queue = QueueOf({QStringLiteral("phone"), QStringLiteral("broken")});
    queue.setCell(1, Q::FrameRate, QStringLiteral("59.940"));
    queue.setCell(1, Q::SourceNotes,
                  QStringLiteral("rotated 90, 10-bit, Dolby Vision 8.4, HDR (HLG)"));
    EXPECT_EQ(
        queue.sourceFacts(1),
        "phone.avi\n720x400, 59.940 frames/s\nrotated 90, 10-bit, Dolby Vision 8.4, HDR (HLG)");
    for (const int column : {Q::DisplayWidth, Q::DisplayHeight})
        queue.setCell(2, column, QString());
    EXPECT_EQ(queue.sourceFacts(2), "broken.avi");
    EXPECT_EQ(queue.sourceFacts(3), "");
    EXPECT_EQ(queue.sourceFacts(0), "");
}

} // namespace
} // namespace kestrova
