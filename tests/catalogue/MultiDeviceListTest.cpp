/*
 * Exercises MultiDeviceList, whose row 0 is a title row and whose rows from 1 on are device
 * targets, one of them current. The helpers build a list by filling the current row and calling
 * addDevice for each further model, so the last model ends current, and Models reads the model
 * column of every target row. Tests cover adding, deleting and clearing targets, the numbered
 * selector entries, and round trips through a Grid and a cell-list file, including grids with more
 * or fewer than 24 columns.
 */
#include "catalogue/MultiDeviceList.h"
#include "base/Grid.h"
#include "base/GridFiles.h"
#include "support/TestHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

// Only the model, brand, output and quality cells are filled, so rows compared later differ in
// these alone.
DeviceRow Device(const QString& model, const QString& output = {})
{
    DeviceRow row;
    row[R::Model] = model;
    row[R::Brand] = "Brand of " + model;
    row[R::Output] = output;
    row[R::QualityValue] = "24";
    return row;
}

// A list of the given targets, the last one current.
MultiDeviceList List(const QStringList& models)
{
    MultiDeviceList list;
    // For an empty models list, value(0) gives an empty string, so the list still holds one
    // target, with an empty model.
    list.current() = Device(models.value(0));
    for (qsizetype index = 1; index < models.size(); ++index) {
        list.addDevice();
        list.current() = Device(models[index]);
    }
    return list;
}

QStringList Models(const MultiDeviceList& list)
{
    QStringList models;
    // Starts at 1 to skip the title row.
    for (int index = 1; index < list.rowCount(); ++index)
        models << list.row(index)[R::Model];
    return models;
}

} // namespace

TEST(MultiDeviceList, AddingMakesAnEmptyCurrentTargetWithTheCurrentFolder)
{
    MultiDeviceList list = List({"A", "B", "C"});
    list.row(2) = Device("B", "/media/b/");
    list.setCurrentIndex(2);
    // addDevice returns the new row's index: with a title and three targets the new one is row 4,
    // and it becomes current.
    EXPECT_EQ(list.addDevice(), 4);
    EXPECT_EQ(list.currentIndex(), 4);
    DeviceRow waiting;
    waiting[R::Output] = "/media/b/";
    EXPECT_EQ(list.current(), waiting); // no device: it waits for the user's choice
    EXPECT_EQ(Models(list), (QStringList{"A", "B", "C", ""}));
    EXPECT_EQ(list.row(0), MultiDeviceList::titleRow());
    EXPECT_FALSE(list.isChosen(4));
    EXPECT_TRUE(list.isChosen(2));
    EXPECT_FALSE(list.isChosen(0)); // the title row is no target
    // With row 4 left empty, only 3 of the 4 targets count as chosen.
    EXPECT_EQ(list.chosenCount(), 3);

    // With the title row current, target 1's folder is taken.
    list.row(1)[R::Output] = "/media/a/";
    list.setCurrentIndex(0);
    // This second empty target adds nothing to chosenCount either, so it stays 3.
    list.addDevice();
    EXPECT_EQ(list.current()[R::Output], "/media/a/");
    EXPECT_EQ(list.chosenCount(), 3);
}

TEST(MultiDeviceList, DeletingMovesTheRowsBelowUpAndKeepsACurrentTarget)
{
    struct Case {
        int current;
        QStringList models;
        int currentAfter;
    };
    // After row N is deleted, the row below moves into N and stays current; deleting the last row
    // makes the new last row current.
    const Case cases[] = {
        {1, {"B", "C", "D"}, 1},
        {2, {"A", "C", "D"}, 2},
        {4, {"A", "B", "C"}, 3}, // the last row: the new last one becomes current
    };
    for (const Case& c : cases) {
        MultiDeviceList list = List({"A", "B", "C", "D"});
        list.setCurrentIndex(c.current);
        EXPECT_TRUE(list.deleteDevice());
        EXPECT_EQ(Models(list), c.models) << "current " << c.current;
        EXPECT_EQ(list.currentIndex(), c.currentAfter);
    }

    // With two targets and the last one current, deleting leaves one target, and current drops
    // from 2 to 1.
    MultiDeviceList list = List({"A", "B"});
    EXPECT_TRUE(list.deleteDevice());
    EXPECT_EQ(list.deviceCount(), 1);
    EXPECT_EQ(list.currentIndex(), 1);
}

TEST(MultiDeviceList, TheOnlyTargetAndTheTitleRowAreNeverDeleted)
{
    MultiDeviceList single = List({"A"});
    // With a single target, deleteDevice refuses and returns false, leaving the list unchanged.
    EXPECT_FALSE(single.deleteDevice());
    EXPECT_EQ(Models(single), QStringList{"A"});
    EXPECT_EQ(single.currentIndex(), 1);

    MultiDeviceList two = List({"A", "B"});
    two.setCurrentIndex(0);
    // A current title row is refused as well.
    EXPECT_FALSE(two.deleteDevice());
    EXPECT_EQ(two.row(0), MultiDeviceList::titleRow());
    EXPECT_EQ(Models(two), (QStringList{"A", "B"}));
}

TEST(MultiDeviceList, ClearingLeavesOneEmptyTargetCurrent)
{
    MultiDeviceList list = List({"A", "B", "C"});
    list.setCurrentIndex(2);
    // clearAll empties the title row too, leaving an empty DeviceRow rather than titleRow().
    list.clearAll();
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_EQ(list.row(0), DeviceRow{});
    EXPECT_EQ(list.row(1), DeviceRow{});
    // One empty target gives the number "01", a space and an empty model.
    EXPECT_EQ(list.selectorEntries(), QStringList{"01 "});
}

TEST(MultiDeviceList, SelectorEntriesNumberTheTargets)
{
    QStringList models;
    // Ten targets show the numbers padded to two digits, from "01" up to "10".
    for (int index = 1; index <= 10; ++index)
        models << QStringLiteral("Model %1").arg(index);
    models[1] = "iPhone 4";
    models[2] = "";
    const QStringList entries = List(models).selectorEntries();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries[0], "01 Model 1");
    EXPECT_EQ(entries[1], "02 iPhone 4");
    EXPECT_EQ(entries[2], "03 ");
    EXPECT_EQ(entries[9], "10 Model 10");
}

TEST(MultiDeviceList, SavedAndLoadedThroughACellListFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("laststate_devices_state.txt");
    MultiDeviceList list = List({"A", QStringLiteral("Téléphone"), "C"});
    // Column 20 has no name here; setting it shows the grid carries all 24 columns, not only the
    // named ones.
    list.row(2)[20] = "col 20";
    const Grid grid = list.toGrid();
    EXPECT_EQ(grid.columnCount(), 24);
    // The title row plus three targets makes 4 grid rows.
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.cell(0, 0), "Model");
    EXPECT_EQ(grid.cell(2, 20), "col 20");
    ASSERT_TRUE(SaveCellList(grid, path));

    MultiDeviceList loaded;
    Grid read;
    ASSERT_EQ(LoadCellList(read, path), GridLoad::Loaded);
    loaded.fromGrid(read);
    EXPECT_EQ(loaded.rowCount(), 4);
    // The accented model checks that saving and loading the file keep non-ASCII text intact.
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(loaded.row(index), list.row(index)) << "row " << index;
}

TEST(MultiDeviceList, FromAGridOfOtherShape)
{
    // More columns: the ones beyond 24 are dropped.
    Grid wide(30, 3);
    wide.setCell(1, 0, "A");
    // Column 23 is the last one kept; column 29 lies beyond the 24 and must be lost.
    wide.setCell(1, 23, "23");
    wide.setCell(1, 29, "29");
    MultiDeviceList list = List({"X", "Y", "Z", "W"});
    // Three grid rows give a title and two targets in place of the four targets, so the current
    // index, 4 before, falls back to the new last row, 2.
    list.fromGrid(wide);
    EXPECT_EQ(Models(list), (QStringList{"A", ""}));
    EXPECT_EQ(list.row(1)[23], "23");
    EXPECT_EQ(list.toGrid().columnCount(), 24);
    EXPECT_EQ(list.currentIndex(), 2); // the current row was beyond the new last one

    // Fewer columns come out empty; a title row alone still gives one target.
    Grid narrow(2, 1);
    narrow.setRow(0, {"Model", "Screen"});
    // A one-row grid holds only the title; fromGrid still adds one empty target, and the grid's
    // two columns fill the first two title cells while the rest stay empty.
    list.fromGrid(narrow);
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.row(0)[R::Resolution], "Screen");
    EXPECT_EQ(list.row(0)[R::VideoRate], "");
    EXPECT_EQ(list.row(1), DeviceRow{});
    EXPECT_EQ(list.currentIndex(), 1);
}
