#include "base/GridFiles.h"
#include "base/Grid.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace Qt::StringLiterals;

// Failed comparisons show bytes and grids readably.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toPercentEncoding(" ").toStdString() << '"';
}

namespace kestrova {
inline void PrintTo(const Grid& grid, std::ostream* out)
{
    *out << grid.columnCount() << " columns:";
    for (int row = 0; row < grid.rowCount(); ++row)
        *out << " [" << grid.row(row).join(u'|').toStdString() << ']';
}
} // namespace kestrova

namespace {

Grid FromRows(int columns, const QList<QStringList>& rows)
{
    Grid grid(columns, int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        grid.setRow(row, rows[row]);
    return grid;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QString NonAscii = u"Café 日本 ñ"_s;

} // namespace

TEST(GridFiles, SavedBytes)
{
    struct Case {
        const char* name;
        Grid grid;
        QByteArray stream;
        QByteArray cellList;
    };
    const Case cases[] = {
        {"titles and a row with an empty cell",
         FromRows(2, {{"Model", "Screen"}, {"iPhone 4", ""}}), "Model\0Screen\x01iPhone 4\0\x01"_ba,
         "2\r\n2\r\nModel\r\nScreen\r\niPhone 4\r\n\r\n"_ba},
        {"an empty grid still writes its row", Grid(3, 1), "\0\0\x01"_ba,
         "3\r\n1\r\n\r\n\r\n\r\n"_ba},
        {"separator bytes inside cells",
         FromRows(2, {{"a\x01"
                       "b",
                       u"c\0d"_s}}),
         "a b\0c d\x01"_ba,
         "2\r\n1\r\na\x01"
         "b\r\nc\0d\r\n"_ba},
        {"line breaks inside cells", FromRows(2, {{"one\r\ntwo", "x\ny\r"}}),
         "one\r\ntwo\0x\ny\r\x01"_ba, "2\r\n1\r\none  two\r\nx y \r\n"_ba},
        {"UTF-8", FromRows(1, {{NonAscii}}), NonAscii.toUtf8() + '\x01',
         "1\r\n1\r\n" + NonAscii.toUtf8() + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GridStreamBytes(c.grid), c.stream);
        EXPECT_EQ(CellListBytes(c.grid), c.cellList);
    }
}

TEST(GridFiles, ASeparatorByteInACellKeepsTheRowsIntact)
{
    const Grid grid = FromRows(2, {{"a\x01"
                                    "b",
                                    "c"},
                                   {"d", u"e\0"_s}});
    Grid loaded(2);
    ASSERT_TRUE(ReadGridStream(loaded, GridStreamBytes(grid)));
    EXPECT_EQ(loaded, FromRows(2, {{"a b", "c"}, {"d", "e "}}));
}

TEST(GridFiles, FilesRoundTripThroughBothFormats)
{
    QTemporaryDir dir;
    const Grid grid = FromRows(3, {{"Model", "Output", ""},
                                   {NonAscii, dir.path() + "/Ü/", "Yes"},
                                   {u"\uFEFFstarts with a mark"_s, "", ""}});
    const QString stream = dir.filePath("laststate_queue_state.txt");
    const QString cellList = dir.filePath("laststate_devices_state.txt");
    QString error;
    ASSERT_TRUE(SaveGridStream(grid, stream, &error)) << error.toStdString();
    ASSERT_TRUE(SaveCellList(grid, cellList, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(stream), GridStreamBytes(grid));
    EXPECT_EQ(ReadAll(cellList), CellListBytes(grid));

    Grid fromStream(3, 7);
    EXPECT_EQ(LoadGridStream(fromStream, stream, &error), GridLoad::Loaded);
    EXPECT_EQ(fromStream, grid);
    Grid fromCellList(24, 7);
    EXPECT_EQ(LoadCellList(fromCellList, cellList, &error), GridLoad::Loaded);
    EXPECT_EQ(fromCellList, grid);

    // Saving again replaces a longer file whole.
    ASSERT_TRUE(SaveGridStream(Grid(1, 1), stream));
    ASSERT_TRUE(SaveCellList(Grid(1, 1), cellList));
    EXPECT_EQ(ReadAll(stream), "\x01"_ba);
    EXPECT_EQ(ReadAll(cellList), "1\r\n1\r\n\r\n"_ba);
}

TEST(GridFiles, AStreamKeepsTheColumnCountOfTheGrid)
{
    const QByteArray bytes = "a\0b\0c\x01"
                             "d\x01"
                             "e\0f\0g\0h\x01"_ba;
    struct Case {
        int columns;
        Grid expected;
    };
    const Case cases[] = {
        {1, FromRows(1, {{"a"}, {"d"}, {"e"}})},
        {3, FromRows(3, {{"a", "b", "c"}, {"d"}, {"e", "f", "g"}})},
        {5, FromRows(5, {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h"}})},
    };
    for (const Case& c : cases) {
        Grid grid(c.columns, 9); // the row count comes from the stream
        grid.setCell(8, 0, "old");
        EXPECT_TRUE(ReadGridStream(grid, bytes));
        EXPECT_EQ(grid, c.expected);
    }
}

TEST(GridFiles, StreamsThatEndEarlyOrHoldGarbage)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
        Grid expected;
    };
    const Case cases[] = {
        {"empty", "", true, Grid(2, 1)},
        {"empty rows", "\x01\x01\x01", true, Grid(2, 3)},
        {"ends inside a row",
         "a\0b\x01"
         "c\0d"_ba,
         false, FromRows(2, {{"a", "b"}})},
        {"no row end at all", "garbage\0\0\0\xff\xfe"_ba, false, Grid(2, 1)},
        {"invalid UTF-8", "\xff\0\xc3\x01"_ba, true, FromRows(2, {{u"\uFFFD"_s, u"\uFFFD"_s}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid = FromRows(2, {{"old", "old"}, {"old"}});
        QString error;
        EXPECT_EQ(ReadGridStream(grid, c.bytes, &error), c.complete);
        EXPECT_EQ(error.isEmpty(), c.complete);
        EXPECT_EQ(grid, c.expected);
    }
}

TEST(GridFiles, AStreamOfMoreRowsThanAGridCanHoldStopsAfterTheRowsThatFit)
{
    // A million row ends would make a queue grid of 73 million cells.
    Grid grid(73, 1);
    QString error;
    EXPECT_FALSE(ReadGridStream(grid, QByteArray(1 << 20, '\x01'), &error));
    EXPECT_GE(grid.rowCount(), 50000); // far more than any real queue
    EXPECT_LE(grid.rowCount(), 60000);
    EXPECT_EQ(error, QString("too many rows; only the first %1 were read").arg(grid.rowCount()));
}

TEST(GridFiles, ACellListSetsTheCountsOfTheGrid)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        Grid expected;
    };
    const Case cases[] = {
        {"LF line ends", "2\n1\na\nb\n", FromRows(2, {{"a", "b"}})},
        {"lone CR line ends", "2\r1\ra\r\r", FromRows(2, {{"a", ""}})},
        {"no line end after the last cell", "1\r\n2\r\na\r\nb", FromRows(1, {{"a"}, {"b"}})},
        {"byte-order mark, blanks around counts", "\xEF\xBB\xBF 1 \r\n+1\r\nx\r\n",
         FromRows(1, {{"x"}})},
        {"lines after the last cell", "1\r\n1\r\nx\r\ny\r\nz\r\n", FromRows(1, {{"x"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(24, 5);
        QString error;
        EXPECT_TRUE(ReadCellList(grid, c.bytes, &error)) << error.toStdString();
        EXPECT_EQ(grid, c.expected);
    }
}

TEST(GridFiles, MalformedCellListCountsLeaveTheGridAsItWas)
{
    const QByteArray cases[] = {
        "",
        "\r\n\r\n",
        "x\r\n1\r\n",
        "2\r\n",
        "2\r\n-1\r\n",
        "-2\r\n1\r\n",
        "0\r\n1\r\na\r\n",
        "2\r\n0\r\n",
        "2\r\n1.5\r\n",
        "1e3\r\n1\r\n",
        "99999999\r\n1\r\n",
        "99999999999999999999999\r\n1\r\na\r\n",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        Grid grid = FromRows(24, {{"Model"}, {"iPhone 4"}});
        const Grid before = grid;
        QString error;
        EXPECT_FALSE(ReadCellList(grid, bytes, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(grid, before);
    }
}

TEST(GridFiles, ATruncatedCellListFillsTheRowsItHolds)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        Grid expected;
        QString error;
    };
    QByteArray thirtyCells = "24\r\n2147483648\r\n";
    for (int cell = 0; cell < 30; ++cell)
        thirtyCells += QByteArray::number(cell) + "\r\n";
    Grid thirty(24, 2);
    for (int cell = 0; cell < 30; ++cell)
        thirty.setCell(cell / 24, cell % 24, QString::number(cell));

    const Case cases[] = {
        {"half a row missing", "2\r\n3\r\na\r\nb\r\nc\r\n", FromRows(2, {{"a", "b"}, {"c"}}),
         "the file ends after 3 of its 6 cells"},
        {"counts only", "3\r\n4\r\n", Grid(3, 1), "the file ends after 0 of its 12 cells"},
        {"2^31 rows", thirtyCells, thirty, "the file ends after 30 of its 51539607552 cells"},
        {"a row count beyond any number", "1\r\n999999999999999999999999\r\na\r\n",
         FromRows(1, {{"a"}}), "the file ends after 1 of its 1099511627776 cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(5, 5);
        QString error;
        EXPECT_FALSE(ReadCellList(grid, c.bytes, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(grid, c.expected);
    }
}

TEST(GridFiles, AMissingFileLeavesTheGridAsItWas)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("laststatus_state.txt");
    const Grid before = FromRows(2, {{"a", "b"}, {"c", "d"}});
    Grid grid = before;
    QString error;
    EXPECT_EQ(LoadGridStream(grid, missing, &error), GridLoad::Missing);
    EXPECT_EQ(LoadCellList(grid, missing, &error), GridLoad::Missing);
    EXPECT_EQ(grid, before);
    EXPECT_TRUE(error.isEmpty());

    // A folder in the file's place cannot be read.
    EXPECT_EQ(LoadCellList(grid, dir.path(), &error), GridLoad::Failed);
    EXPECT_TRUE(error.startsWith(dir.path())) << error.toStdString();
    EXPECT_EQ(grid, before);
}

TEST(GridFiles, AFailedLoadNamesTheFileAndKeepsWhatWasRead)
{
    QTemporaryDir dir;
    const QString stream = dir.filePath("laststate_queue_state.txt");
    const QString cellList = dir.filePath("laststate_devices_state.txt");
    ASSERT_TRUE(WriteAll(stream, "a\0b\x01"
                                 "c"_ba));
    ASSERT_TRUE(WriteAll(cellList, "2\r\nmany\r\n"_ba));

    Grid grid(2, 3);
    QString error;
    EXPECT_EQ(LoadGridStream(grid, stream, &error), GridLoad::Failed);
    EXPECT_EQ(error, stream + ": the last row is incomplete and was not read");
    EXPECT_EQ(grid, FromRows(2, {{"a", "b"}}));

    EXPECT_EQ(LoadCellList(grid, cellList, &error), GridLoad::Failed);
    EXPECT_EQ(error, cellList + ": the row count is not a whole number of at least 1");
    EXPECT_EQ(grid, FromRows(2, {{"a", "b"}}));
}

TEST(GridFiles, AFailedSaveReportsItAndLeavesNoFile)
{
    QTemporaryDir dir;
    // A regular file where the folder should be: no one can write below it, not even root.
    const QString notAFolder = dir.filePath("settings");
    ASSERT_TRUE(WriteAll(notAFolder, "x"));
    const QString target = notAFolder + "/laststate_devices_state.txt";
    const Grid grid = FromRows(1, {{"a"}});
    for (const bool cellList : {false, true}) {
        QString error;
        EXPECT_FALSE(cellList ? SaveCellList(grid, target, &error)
                              : SaveGridStream(grid, target, &error));
        EXPECT_TRUE(error.startsWith(target + ": ")) << error.toStdString();
        EXPECT_GT(error.size(), target.size() + 2);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings"});
    EXPECT_EQ(ReadAll(notAFolder), "x");
}
