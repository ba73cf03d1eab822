#include "catalogue/DeviceListCheck.h"
#include "base/Grid.h"
#include "base/GridFiles.h"
#include "catalogue/FormatTable.h"
#include "catalogue/MultiDeviceList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

// A target as the device panel writes it.
DeviceRow Target(const QString& model)
{
    DeviceRow row;
    row[R::Model] = model;
    row[R::Resolution] = " 480 x  320";
    row[R::VideoRate] = "800";
    row[R::AudioRate] = "128";
    row[R::Format] = "h264_ipod";
    row[R::Brand] = "Apple";
    row[R::FrameRate] = "30";
    row[R::Brightness] = "-15";
    row[R::Contrast] = "0";
    row[R::Channels] = "2";
    row[R::Volume] = "5";
    row[R::Passes] = "1";
    row[R::Output] = "/home/u/Videos/";
    row[R::ScreenRatingOn] = "";
    row[R::ScreenRating] = "100";
    row[R::FullUpscaling] = "Yes";
    row[R::ConstantQuality] = "";
    row[R::QualityValue] = "24";
    return row;
}

MultiDeviceList TwoTargets()
{
    MultiDeviceList list;
    list.current() = Target("iPhone 4");
    list.addDevice();
    list.current() = Target("iPod touch");
    return list;
}

QList<DeviceRow> Rows(const MultiDeviceList& list)
{
    QList<DeviceRow> rows;
    for (int i = 0; i < list.rowCount(); ++i)
        rows << list.row(i);
    return rows;
}

// The profile's bytes with the cell of target `target`, `column` replaced.
QByteArray WithCell(int target, int column, const QString& value)
{
    MultiDeviceList list = TwoTargets();
    list.row(target)[column] = value;
    Grid grid = list.toGrid();
    grid.setCell(target, column, value); // as it stands, line breaks aside
    return CellListBytes(grid);
}

class DeviceListCheck : public ::testing::Test {
protected:
    void SetUp() override { formats.load(); }
    FormatTable formats;
};

} // namespace

TEST_F(DeviceListCheck, WhatThePanelWritesIsTakenWhole)
{
    MultiDeviceList list;
    const MultiDeviceList saved = TwoTargets();
    QString error;
    ASSERT_TRUE(ReadDeviceList(list, CellListBytes(saved.toGrid()), formats, "a.prf", &error))
        << error.toStdString();
    EXPECT_EQ(Rows(list), Rows(saved));

    // Lone CR line ends, as an old editor may leave them.
    QByteArray cr = CellListBytes(saved.toGrid());
    cr.replace("\r\n", "\r");
    MultiDeviceList fromCr;
    ASSERT_TRUE(ReadDeviceList(fromCr, cr, formats, "a.prf", &error)) << error.toStdString();
    EXPECT_EQ(Rows(fromCr), Rows(saved));

    // A target waiting for its device, and the cleared list, have empty cells.
    MultiDeviceList cleared;
    cleared.clearAll();
    cleared.current()[R::Output] = "/media/usb/";
    EXPECT_TRUE(ReadDeviceList(list, CellListBytes(cleared.toGrid()), formats, "a.prf", &error));
}

// Each hostile file is refused with a message that names the file, the line, the column and
// the value, and the list stays as it was.
TEST_F(DeviceListCheck, HostileFilesAreRefusedAndTheListStays)
{
    const int second = 2;
    const auto line = [](int row, int column) { return QString::number(3 + row * 24 + column); };
    QByteArray millionRows = "24\r\n1000001\r\n";
    millionRows += QByteArray(24 * 1000001, '\n');
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList expected; // parts of the message
    } cases[] = {
        {"an option in the video rate",
         WithCell(second, R::VideoRate, "800 -o /any/file"),
         {"p.prf, line " + line(second, R::VideoRate), "column 2 (Video)",
          "\"800 -o /any/file\" is not a whole number from 100 to 9999"}},
        {"a rate out of range", WithCell(1, R::AudioRate, "9000"), {"column 3 (Audio)", "9000"}},
        {"an unknown format",
         WithCell(1, R::Format, "h264_ipod -ovc copy"),
         {"column 4 (Format)", "is not a conversion format"}},
        {"a frame size with more",
         WithCell(1, R::Resolution, "320x240 -vf x"),
         {"column 1 (Screen)", "\"W x H\""}},
        {"channels beyond 5.1", WithCell(1, R::Channels, "4"), {"from 1 to 3"}},
        {"three passes", WithCell(1, R::Passes, "3"), {"column 11", "from 1 to 2"}},
        {"a relative output folder",
         WithCell(second, R::Output, "out/"),
         {"column 12", "not an absolute folder"}},
        {"a flag other than Yes", WithCell(1, R::FullUpscaling, "yes -x"), {"\"Yes\""}},
        {"a control character in the model",
         WithCell(1, R::Model, QString("a\x1b[2Jb")),
         {"column 0 (Model)", "a\\x1b[2Jb", "control character"}},
        {"a constant quality out of range", WithCell(1, R::QualityValue, "51"), {"from 16 to 35"}},
        {"brightness beyond the bar", WithCell(1, R::Brightness, "105"), {"from -100 to 100"}},
        {"an empty file", "", {"p.prf", "empty"}},
        {"cut after the counts", "24\r\n3\r\n", {"p.prf", "ends after"}},
        {"a count that is no number", "24\r\nmany\r\n", {"p.prf", "row count"}},
        {"too many columns", "25\r\n2\r\n" + QByteArray(50, '\n'), {"24 columns, not 25"}},
        {"only the title row", "24\r\n1\r\n" + QByteArray(24, '\n'), {"no device"}},
        {"binary bytes",
         QByteArray("24\r\n2\r\n") + QByteArray(24, '\n') + QByteArray("\0\1\2", 3) +
             QByteArray(24, '\n'),
         {"column 0", "control character"}},
        {"a million rows", millionRows, {"p.prf", "too many rows"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MultiDeviceList list = TwoTargets();
        list.row(1)[R::Model] = "before";
        const QList<DeviceRow> before = Rows(list);
        QString error;
        EXPECT_FALSE(ReadDeviceList(list, c.bytes, formats, "p.prf", &error));
        for (const QString& part : c.expected)
            EXPECT_TRUE(error.contains(part))
                << error.toStdString() << " lacks " << part.toStdString();
        EXPECT_EQ(Rows(list), before);
    }
}

TEST_F(DeviceListCheck, FilesThatCannotBeReadLeaveTheList)
{
    QTemporaryDir dir;
    MultiDeviceList list = TwoTargets();
    const QList<DeviceRow> before = Rows(list);
    QString error;
    EXPECT_EQ(LoadDeviceList(list, dir.filePath("none.prf"), formats, &error), GridLoad::Missing);
    EXPECT_EQ(LoadDeviceList(list, dir.path(), formats, &error), GridLoad::Failed); // a folder
    EXPECT_TRUE(error.startsWith(dir.path())) << error.toStdString();
    EXPECT_EQ(Rows(list), before);
}
