// The user's choice of a disc's titles through a started core, without a window: OK with
// chosen titles, Cancel and the window's close keep the rest of the queue as it was, and the
// preview of a title the engine cannot play ends with a log line.
#include "detect/TrackSelection.h"
#include "app/MainCore.h"
#include "detect/QueueRow.h"
#include "support/DvdFixture.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Every test starts a real core inside a temporary home and talks to the title selection only
// through its ask hook, so no window is shown.
class TrackChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine pack has to be present; without it the test stops before the core starts.
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(PACK_FOLDER) + "/libkx401.so"));
        ASSERT_TRUE(core.lifecycle.startUp({}));
        // The scan timer is stopped so that scans run only when a test calls them.
        core.scanner.scanTimer.stop();
        QFile config(home.engineFolder() + "mplayer/config");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // ao=null gives the engine's previews a null audio output.
        config.write("ao=null\n");
        core.options.setChecked(QStringLiteral("askscanx"), true);
    }

    // A row of another source, queued before the disc.
    int queueOtherSource()
    {
        SelectionQueue& queue = core.queueControls.queue;
        queue.grid.setRowCount(1);
        queue.ensureRows();
        const int row = queue.identifyRow();
        // The row's index, zero-padded to five digits (row 1 gives "00001"), fills Number; a
        // non-empty Number is what queuedTitles counts as queued.
        queue.setCell(row, Q::Number, QStringLiteral("%1").arg(row, 5, 10, QLatin1Char('0')));
        queue.setCell(row, Q::Kind, QStringLiteral("VIDEO"));
        queue.setCell(row, Q::Title, QStringLiteral("Other source"));
        queue.setCell(row, Q::Convert, QStringLiteral("Yes"));
        return row;
    }

    // The titles of the queue's rows, in order.
    QStringList queuedTitles() const
    {
        QStringList titles;
        const SelectionQueue& queue = core.queueControls.queue;
        // Row 0 is skipped, and rows with an empty Number are not counted.
        for (int row = 1; row < queue.rowCount(); ++row)
            if (!queue.cell(row, Q::Number).isEmpty()) titles << queue.cell(row, Q::Title);
        return titles;
    }

    QStringList log() const { return test::LogMessages(core.log); }

    test::TestHome home;
    test::FakeHost host;
    // Members are initialised in declaration order, so home and host exist before core is built
    // from host.
    MainCore core{host, QStringLiteral(PACK_FOLDER)};
};

TEST_F(TrackChoice, TheAnswerDecidesWhatOfTheDiscIsQueued)
{
    const test::DvdFixture& dvd = test::GeneratedDvd();
    // The DVD image is generated at run time; if that fails the test is skipped with the fixture's
    // error.
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    TrackSelection& selection = core.scanner.discs.selection;
    // OkWithNothingChecked presses OK after unchecking every entry.
    enum class Answer { Ok, OkWithNothingChecked, Cancel, Close };
    struct Case {
        const char* name;
        QList<int> checked; // title numbers; empty: as pre-checked
        Answer answer;
        QStringList queued; // after the other source
        const char* logLine;
    } cases[] = {
        {"OK as offered", {}, Answer::Ok, {"Dvd_01"}, nullptr},
        {"OK with the short title", {2}, Answer::Ok, {"Dvd_02"}, nullptr},
        {"OK with both", {1, 2}, Answer::Ok, {"Dvd_01", "Dvd_02"}, nullptr},
        {"OK with nothing checked",
         {},
         Answer::OkWithNothingChecked,
         {},
         "No title was chosen: nothing of Dvd is queued"},
        {"Cancel", {2}, Answer::Cancel, {}, "Track selection cancelled: nothing of Dvd is queued"},
        {"closed by the window manager",
         {},
         Answer::Close,
         {},
         "Track selection window closed: nothing of Dvd is queued"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another source is queued first, so each case can check that the disc's answer leaves
        // that row exactly as it was.
        const int other = queueOtherSource();
        const QStringList before = core.queueControls.queue.grid.row(other);
        QStringList offered;
        int longest = -1;
        // The hook runs while the scan waits; it records each offered entry, with " [x]" if
        // pre-checked, and the index of the longest entry.
        selection.ask = [&](TrackSelection& s) {
            for (const TrackSelection::Entry& entry : s.entries())
                offered << entry.text + (entry.checked ? " [x]" : "");
            longest = s.longestEntry();
            if (!c.checked.isEmpty()) {
                // checkTitles takes title numbers rather than entry indexes: title 2 is entry 1.
                EXPECT_TRUE(s.checkTitles(c.checked));
            }
            if (c.answer == Answer::OkWithNothingChecked)
                for (int entry = 0; entry < s.entries().size(); ++entry)
                    s.setChecked(entry, false);
            EXPECT_TRUE(s.isOpen());
            // The window answers later, from the event loop the scan waits in.
            QTimer::singleShot(0, &s, [&s, answer = c.answer] {
                if (answer == Answer::Ok || answer == Answer::OkWithNothingChecked) s.ok();
                if (answer == Answer::Cancel) s.cancel();
                if (answer == Answer::Close) s.windowClosed();
            });
        };
        // The scan returns only after the answer, so the window must be closed again by then.
        core.scanner.scanDiscTitles(dvd.image);
        EXPECT_FALSE(selection.isOpen());
        // Only the longer title, 0:00:13, is pre-checked, and it is entry 0, the longestEntry
        // expected below.
        EXPECT_EQ(offered, (QStringList{"DVD - Dvd_01 - 0:00:13 [x]", "DVD - Dvd_02 - 0:00:07"}));
        EXPECT_EQ(longest, 0);
        EXPECT_EQ(queuedTitles(), QStringList{"Other source"} + c.queued);
        EXPECT_EQ(core.queueControls.queue.grid.row(other), before);
        if (c.logLine) {
            EXPECT_TRUE(log().contains(c.logLine)) << log().join('\n').toStdString();
        }
        // A disc whose titles were offered was read.
        EXPECT_TRUE(log().filter("No title could be read").isEmpty());
    }
    // The hook captures this test's locals, so it is cleared so it never runs after the test.
    selection.ask = nullptr;
}

TEST_F(TrackChoice, CheckingATitleTheDiscLacksChangesNothing)
{
    TrackSelection& selection = core.scanner.discs.selection;
    DiscGrid grid(2, QStringList(DiscGridColumns));
    for (int r = 0; r < 2; ++r) {
        grid[r][TitleNumberColumn] = QString::number(r + 1);
        grid[r][Q::Kind] = "DVD";
        grid[r][Q::Title] = QStringLiteral("Disc_0%1").arg(r + 1);
        grid[r][Q::Length] = r == 0 ? "100" : "300";
    }
    bool lacking = true;
    selection.ask = [&lacking](TrackSelection& s) {
        // Title 3 is not on the disc, so checkTitles returns false and leaves checked the
        // pre-checked title 2, whose length of 300 is the longer one.
        lacking = s.checkTitles({2, 3});
        s.ok();
    };
    // choose returns true when answered with OK.
    ASSERT_TRUE(selection.choose(grid, "Disc"));
    EXPECT_FALSE(lacking);
    // The longest title stays the one checked; the other row is emptied but keeps its number.
    EXPECT_EQ(grid[1][Q::VideoFormat], "xx");
    EXPECT_TRUE(grid[0][Q::Title].isEmpty());
    EXPECT_EQ(grid[0][TitleNumberColumn], "1");
    selection.ask = nullptr;
}

TEST_F(TrackChoice, PreviewCommandReadsTheTitleByNumberInTheGivenWindow)
{
    TrackSelection& selection = core.scanner.discs.selection;
    DiscGrid grid(1, QStringList(DiscGridColumns));
    grid[0][TitleNumberColumn] = "1";
    grid[0][Q::Length] = "10";
    // A disc path may itself hold "dvdnav://".
    grid[0][Q::EngineInput] = R"(-dvd-device "/media/a dvdnav://b" dvdnav://1 )";
    QString command;
    selection.ask = [&command](TrackSelection& s) {
        command = s.previewCommand(0, 4242);
        s.cancel();
    };
    // Cancel makes choose return false.
    EXPECT_FALSE(selection.choose(grid, "Disc"));
    EXPECT_EQ(command, "\"" + home.engineFolder() +
                           R"(mplayer3.exe" -vo xv,x11 -zoom -slave -nokeepaspect )"
                           R"(-dvd-device "/media/a dvdnav://b" dvd://1 -wid 4242)");
    selection.ask = nullptr;
}

// A title the engine cannot read: the preview ends by itself, says so in the log, and the
// choice stays open for another answer.
TEST_F(TrackChoice, PreviewOfAnUnplayableTitleEndsWithALogLine)
{
    // DISPLAY is removed so the preview runs without an X display.
    qunsetenv("DISPLAY");
    const QString broken = home.root() + "/Broken disc";
    ASSERT_TRUE(QDir().mkpath(broken + "/VIDEO_TS"));
    QFile ifo(broken + "/VIDEO_TS/VIDEO_TS.IFO");
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    // 4096 filler bytes give the disc layout an IFO file that holds no readable title data.
    ifo.write(QByteArray(4096, 'x'));
    ifo.close();
    TrackSelection& selection = core.scanner.discs.selection;
    DiscGrid grid(1, QStringList(DiscGridColumns));
    grid[0][TitleNumberColumn] = "1";
    grid[0][Q::Kind] = "DVD";
    grid[0][Q::Title] = "Broken_01";
    grid[0][Q::Duration] = "0:00:10";
    grid[0][Q::Length] = "10";
    grid[0][Q::EngineInput] = "-dvd-device \"" + broken + "\" dvdnav://1 ";
    bool stillOpen = false;
    selection.ask = [&](TrackSelection& s) {
        QSignalSpy ended(&s, &TrackSelection::previewEnded);
        // Entry 0 is previewed into window 0; previewEnded is awaited for up to 30 seconds.
        ASSERT_TRUE(s.startPreview(0, 0));
        EXPECT_TRUE(ended.wait(30000));
        EXPECT_FALSE(s.previewPlaying());
        // The failed preview must not close the choice; OK is pressed afterwards to end it.
        stillOpen = s.isOpen();
        s.ok();
    };
    EXPECT_TRUE(selection.choose(grid, "Broken"));
    EXPECT_TRUE(stillOpen);
    const QStringList lines = log();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        // The log line opens with the entry text, made from the row's Kind, Title and Duration
        // cells.
        return line.startsWith("The preview could not play DVD - Broken_01 - 0:00:10");
    })) << lines.join('\n').toStdString();
    selection.ask = nullptr;
}

} // namespace
