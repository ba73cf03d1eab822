// The history window ("Conversion History") and the main window's "Automation" page, offscreen:
// the buttons act on the rows and folders the user selected, the dialogs and the drop question
// go through the host, and the page's clock follows the monitor interval.
#include "app/gui/HistoryWindow.h"
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace kestrova;

namespace {

// The history as the window shows it: "device|name" per row, top to bottom.
QStringList Shown(QTableView* table)
{
    QStringList rows;
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, HistoryColumn::Device).data().toString() + "|" +
                    model->index(row, HistoryColumn::Name).data().toString();
    return rows;
}

QStringList Items(QListWidget* list)
{
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row)->text();
    return items;
}

void SelectRows(QTableView* table, const QList<int>& viewRows)
{
    table->clearSelection();
    for (const int row : viewRows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Drops `paths` onto `target` as the desktop's file manager does.
void Drop(QWidget* target, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QApplication::processEvents(); // the question follows the released drop
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<test::TestGuiHost>();
        host->quietMessages = true;
        core = std::make_unique<MainCore>(*host);
        // The settings folder, as the program's start-up leaves it.
        core->folders.settingsFolder = home->settingsFolder();
        QVERIFY(QDir().mkpath(home->settingsFolder()));
        window = std::make_unique<HistoryWindow>(*core, *host);
        table = window->findChild<QTableView*>("database");
        track = window->findChild<QListWidget*>("track");
        QVERIFY(table && track);
    }
    void cleanup()
    {
        window.reset();
        core.reset();
        host.reset();
        home.reset();
    }

    // Remove, Ignore profile and Clear act on the selected rows, and the table follows.
    void editsActOnTheSelection()
    {
        for (const char* name : {"one.mp4", "two.mkv", "three.avi", "four.mp4"})
            core->history.add2FileList("Apple Iphone 4", name);
        QCOMPARE(Shown(table),
                 QStringList({"Apple Iphone 4|one.mp4", "Apple Iphone 4|two.mkv",
                              "Apple Iphone 4|three.avi", "Apple Iphone 4|four.mp4"}));
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);

        // Nothing selected: nothing changes.
        window->findChild<QPushButton*>("button1")->click();
        window->findChild<QPushButton*>("spSkinSpeedButton1")->click();
        QCOMPARE(Shown(table).size(), 4);

        SelectRows(table, {0, 2});
        window->findChild<QPushButton*>("spSkinSpeedButton1")->click();
        QCOMPARE(Shown(table), QStringList({"*ALL*|one.mp4", "Apple Iphone 4|two.mkv",
                                            "*ALL*|three.avi", "Apple Iphone 4|four.mp4"}));

        SelectRows(table, {1, 2}); // a range
        window->findChild<QPushButton*>("button1")->click();
        QCOMPARE(Shown(table), QStringList({"*ALL*|one.mp4", "Apple Iphone 4|four.mp4"}));

        window->findChild<QPushButton*>("spSkinSpeedButton3")->click();
        QCOMPARE(Shown(table), QStringList());
        QCOMPARE(core->history.database().rowCount(), 2);
    }

    void searchFindsTheNextRowWithoutWrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("current"); // the view row current before, -1 for none
        QTest::addColumn<int>("found");   // the view row current after, -1 for none
        QTest::newRow("first match") << "alpha" << -1 << 0;
        QTest::newRow("the next one") << "alpha" << 0 << 2;
        QTest::newRow("none after it: no wrap") << "alpha" << 2 << 2;
        QTest::newRow("from the last row: from the top") << "alpha" << 3 << 0;
        QTest::newRow("letter case ignored") << "BETA" << -1 << 1;
        QTest::newRow("any column") << "ipad" << -1 << 3;
        QTest::newRow("empty text finds nothing") << "" << 1 << 1;
        QTest::newRow("empty text, nothing current") << "" << -1 << -1;
        QTest::newRow("no such text") << "zeta" << 0 << 0;
    }
    void searchFindsTheNextRowWithoutWrapping()
    {
        QFETCH(QString, text);
        QFETCH(int, current);
        QFETCH(int, found);
        core->history.add2FileList("Apple Iphone 4", "alpha.mp4");
        core->history.add2FileList("Apple Iphone 4", "beta.mkv");
        core->history.add2FileList("Apple Iphone 4", "alphabet.avi");
        core->history.add2FileList("Apple Ipad", "gamma.mp4");
        if (current >= 0) table->setCurrentIndex(table->model()->index(current, 0));
        window->findChild<QLineEdit*>("search_text")->setText(text);
        window->findChild<QPushButton*>("search1")->click();
        QCOMPARE(table->currentIndex().isValid() ? table->currentIndex().row() : -1, found);
        if (found >= 0 && found != current)
            QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    }

    // "Add" asks through the host's file chooser; the chosen videos count as converted for
    // every device, and the dialog opens where the start folder rules say.
    void importGoesThroughTheFileChooser()
    {
        const QString clips = home->videos() + "clips";
        QVERIFY(QDir().mkpath(clips));
        core->scanner.fileOpenFilter = "Video files|*.mp4;*.mkv|All files|*.*";
        host->files = {clips + "/holiday.mp4", clips + "/notes.txt", clips + "/concert.mkv"};
        auto* add = window->findChild<QPushButton*>("spSkinSpeedButton2");
        add->click();
        QCOMPARE(host->dialogCaption, QStringLiteral("Select File(s) to ignore"));
        QCOMPARE(host->dialogFilter, QStringLiteral("Video files (*.mp4 *.mkv);;All files (*)"));
        QCOMPARE(Shown(table), QStringList({"*ALL*|holiday.mp4", "*ALL*|concert.mkv"}));

        // The next dialog opens in the folder of the first file chosen, or in the start
        // folder while "Start Directory" is checked; a cancelled dialog adds nothing.
        host->files.clear();
        add->click();
        QCOMPARE(host->dialogFolder, clips);
        core->options.setText("spSkinLabel4", home->documents());
        core->options.setChecked("startdir", true);
        add->click();
        QCOMPARE(host->dialogFolder, home->documents());
        QCOMPARE(host->filesAsked, 3);
        QCOMPARE(Shown(table).size(), 2);
    }

    void dropAsksAndImportsOrWatches_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("dropped"); // relative to the videos folder
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("watched"); // relative to the videos folder
        QTest::newRow("yes: the files are converted")
            << true << QStringList{"shows/pilot.mp4", "shows/finale.mkv"}
            << QStringList{"*ALL*|pilot.mp4", "*ALL*|finale.mkv"} << QStringList{};
        QTest::newRow("yes: a folder's videos are converted")
            << true << QStringList{"shows"} << QStringList{"*ALL*|finale.mkv", "*ALL*|pilot.mp4"}
            << QStringList{};
        // The dropped folder itself is watched, not its parent with every sibling folder.
        QTest::newRow("no: the folder is watched")
            << false << QStringList{"shows"} << QStringList{} << QStringList{"shows/"};
        QTest::newRow("no: a file's folder is watched")
            << false << QStringList{"shows/pilot.mp4", "films"} << QStringList{}
            << QStringList{"shows/", "films/"};
    }
    void dropAsksAndImportsOrWatches()
    {
        QFETCH(bool, yes);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, watched);
        home->writeFile("home/Videos/shows/pilot.mp4", "x");
        home->writeFile("home/Videos/shows/finale.mkv", "x");
        QVERIFY(QDir().mkpath(home->videos() + "films"));
        host->answer = yes;
        QStringList paths;
        for (const QString& name : dropped)
            paths << home->videos() + name;
        Drop(window.get(), paths);
        QCOMPARE(host->questions,
                 QStringList{HistoryWindow::dropTitle() + "|" + HistoryWindow::dropQuestion()});
        QStringList shown = Shown(table);
        shown.sort(); // a folder's files come in any order
        rows.sort();
        QCOMPARE(shown, rows);
        QStringList expected;
        for (const QString& folder : watched)
            expected << home->videos() + folder;
        QCOMPARE(Items(track), expected);
    }

    // A new window (the next start) shows what the last one left, and arms the scan timer.
    void creationReadsBothFiles()
    {
        core->history.add2FileList("Apple Iphone 4", "kept.mp4");
        core->history.addWatchedFolder(home->videos());
        window.reset();
        core = std::make_unique<MainCore>(*host);
        core->folders.settingsFolder = home->settingsFolder();
        QVERIFY(!core->scanner.scanTimer.isActive());
        window = std::make_unique<HistoryWindow>(*core, *host);
        table = window->findChild<QTableView*>("database");
        track = window->findChild<QListWidget*>("track");
        QCOMPARE(Shown(table), QStringList{"Apple Iphone 4|kept.mp4"});
        QCOMPARE(Items(track), QStringList{home->videos()});
        QVERIFY(core->scanner.scanTimer.isActive());
    }

    // "Add", "Remove" and "Clear" of the watched folders, and closing: the window hides and
    // both files are on disk.
    void watchedFoldersAndClosing()
    {
        QVERIFY(QDir().mkpath(home->videos() + "a"));
        QVERIFY(QDir().mkpath(home->videos() + "b"));
        auto* add = window->findChild<QPushButton*>("spSkinSpeedButton4");
        for (const char* folder : {"a", "b"}) {
            host->folder = home->videos() + folder;
            add->click();
        }
        QCOMPARE(host->dialogCaption, QStringLiteral("Select folder to monitor"));
        QCOMPARE(Items(track), QStringList({home->videos() + "a/", home->videos() + "b/"}));
        host->folder.clear(); // cancelled
        add->click();
        QCOMPARE(track->count(), 2);

        track->setCurrentRow(0);
        window->findChild<QPushButton*>("JvSpeedButton3")->click();
        QCOMPARE(Items(track), QStringList({home->videos() + "b/"}));

        core->history.add2FileList("Apple Iphone 4", "kept.mp4");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QFile::remove(home->settingsFolder() + "filelist.db");
        QFile::remove(home->settingsFolder() + "folders.db");
        QVERIFY(window->close());
        QVERIFY(window->isHidden());
        QFile folders(home->settingsFolder() + "folders.db");
        QVERIFY(folders.open(QIODevice::ReadOnly));
        QCOMPARE(folders.readAll(), (home->videos() + "b/\r\n").toUtf8());
        QFile list(home->settingsFolder() + "filelist.db");
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(list.readAll().contains("kept.mp4"));

        window->findChild<QPushButton*>("Button2")->click();
        QCOMPARE(track->count(), 0);
    }

    // "Name" fills what the other columns leave, whatever the window's width.
    void nameColumnFillsTheGrid()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // "#", "Date" and "Device" keep their widths (wider where the font needs it).
        QCOMPARE(table->columnWidth(0), 50);
        QVERIFY(table->columnWidth(1) >= 70);
        QVERIFY(table->columnWidth(1) > table->fontMetrics().horizontalAdvance("12/31/2026"));
        QCOMPARE(table->columnWidth(2), 150);
        const int others = table->columnWidth(0) + table->columnWidth(1) + 150;
        for (const int width : {500, 900, 640}) {
            window->resize(width, 420);
            QTRY_COMPARE(table->columnWidth(3), table->viewport()->width() - others);
        }
        // A wider "Device" leaves less for "Name".
        table->setColumnWidth(2, 200);
        QCOMPARE(table->columnWidth(3), table->viewport()->width() - others - 50);
    }

    // Each control says what it does, each button has its own access key.
    void controlsCarryTooltipsAndAccessKeys()
    {
        QStringList bare;
        QStringList keys;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (control->objectName().isEmpty() || control->objectName().startsWith("qt_"))
                continue;
            auto* button = qobject_cast<QPushButton*>(control);
            if ((button || qobject_cast<QAbstractItemView*>(control) ||
                 qobject_cast<QLineEdit*>(control)) &&
                control->toolTip().isEmpty())
                bare << control->objectName();
            if (!button) continue;
            const QString key = QKeySequence::mnemonic(button->text()).toString();
            QVERIFY2(!key.isEmpty() && !keys.contains(key), qPrintable(button->text()));
            keys << key;
        }
        QVERIFY2(bare.isEmpty(), qPrintable(bare.join(", ")));
    }

    // The Automation page: its options, the clock of the monitor interval, "File History".
    void automationPageShowsTheIntervalAndTheWindow()
    {
        LogWindow log(core->log, core->folders);
        MainWindow main(*core, *host, &log, QStringList{});
        main.setSecondaryWindows(window.get(), nullptr);
        QWidget* page = main.viewPanel(View::GlobalSettings)->findChild<QWidget*>("Automation");
        QVERIFY(page);
        for (const char* name :
             {"checkbox2", "checkbox12", "checkbox13", "monitorvalue", "tofront", "checkbox9x"})
            QVERIFY2(page->findChild<QWidget*>(name), name);
        QStringList texts;
        for (const QLabel* label : page->findChildren<QLabel*>())
            texts << label->text();
        for (const char* text :
             {"(Automatically start conversions when new content (DVD / Video files) are found "
              "or added)",
              "(Remember folders added to Kestrova and check for new files in these folders when "
              "Kestrova starts)",
              "(If a file has already been converted, do not convert it again)",
              "(Show the remembered folders and previously converted video files)",
              "(Check for new files in remembered folders at the selected time-interval)"})
            QVERIFY2(texts.contains(text), text);

        auto* interval = page->findChild<QDoubleSpinBox*>("monitorvalue");
        QVERIFY(interval->isEnabled());
        QCOMPARE(interval->singleStep(), 5.0);
        QCOMPARE(interval->minimum(), 1.0);
        QCOMPARE(interval->maximum(), 1440.0);
        auto* clock = page->findChild<QLabel*>("spSkinStdLabel14");
        QVERIFY(clock);
        const struct {
            double minutes;
            const char* shown;
        } cases[] = {{100, "(1:40:00)"}, {1440, "(24:00:00)"}, {1, "(0:01:00)"}, {6, "(0:06:00)"}};
        for (const auto& c : cases) {
            interval->setValue(c.minutes);
            QCOMPARE(clock->text(), QLatin1String(c.shown));
        }
        interval->stepUp();
        QCOMPARE(clock->text(), QStringLiteral("(0:11:00)"));

        // The hidden "Activate Timer" is a monitor tick: a Stop ends, the watched folders are
        // due for a scan.
        auto* activate = page->findChild<QPushButton*>("spSkinSpeedButton16");
        QVERIFY(!activate->isVisible());
        core->options.setChecked("checkbox12", true);
        core->scanner.scanTimer.stop();
        core->flags.stopRequested = true;
        activate->click();
        QVERIFY(!core->flags.stopRequested);
        QVERIFY(core->scanner.scanTimer.isActive());

        QVERIFY(window->isHidden());
        page->findChild<QPushButton*>("speedbutton2")->click();
        QVERIFY(window->isVisible());
    }

private:
    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::TestGuiHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<HistoryWindow> window;
    QTableView* table = nullptr;
    QListWidget* track = nullptr;
};

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
