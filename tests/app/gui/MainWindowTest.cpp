/*
 * Drives the main window through its widgets and the core it is built on, and checks what a user
 * would see: the page in front, the run buttons, drops, shortcuts, access keys and Tab order, the
 * device panel, the option pages and the closing sequence. Each test gets a fresh temporary home,
 * a recording host, a core, a log window and a window from init, and cleanup destroys them in
 * reverse order. Widgets are found by object name. Message boxes are answered by timers started
 * before the call that opens them, because that call does not return until the box is closed. The
 * host keeps the URLs opened, the dialogs asked for and the terminations, so tests read its
 * counters instead of watching the system.
 */
#include "app/gui/MainWindow.h"
#include "app/MainCore.h"
#include "app/SingleInstance.h"
#include "app/TindleMenu.h"
#include "app/gui/AboutBox.h"
#include "app/gui/GuiHost.h"
#include "app/gui/LogWindow.h"
#include "app/gui/OptionPages.h"
#include "base/Version.h"
#include "base/WorkingFolders.h"
#include "detect/QueueRow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

using namespace kestrova;

namespace {

using TestHost = test::TestGuiHost;

// Answers every message box that opens for a while (a run without devices reports that); the
// texts answered collect in the property "answered" of `context`.
void AnswerMessageBoxes(QObject* context)
{
    // The timer is a child of `context`, so it lives as long as that object does and keeps
    // answering every box that comes up, not just the first one.
    auto* timer = new QTimer(context);
    // The timer is the receiver of the connection, so the connection ends when the timer is
    // deleted along with `context`.
    QObject::connect(timer, &QTimer::timeout, timer, [context] {
        // Between boxes the active modal widget is null or some other dialog; the cast then gives
        // null and that tick does nothing.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // On the first answer the property does not exist yet, and toStringList gives an empty
            // list, so the first text becomes the list's only entry.
            context->setProperty("answered", context->property("answered").toStringList()
                                                 << box->text());
            // done closes the box with Ok as its result without looking for a particular button.
            box->done(QMessageBox::Ok);
        }
    });
    // Polls every 50 ms; a test that waits with QTRY_COMPARE sees the answered texts within its
    // timeout.
    timer->start(50);
}

// Answers the next message box with the button whose text is `button`; its text goes to `shown`.
void AnswerNextBox(const QString& button, QString* shown)
{
    // Fires once, 100 ms from now; if no box is open by then nothing happens and `*shown` keeps
    // its old value, which callers detect as an empty text. `shown` must still be alive when the
    // timer fires, so callers pass a local that outlives the blocking call.
    QTimer::singleShot(100, [button, shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        *shown = box->text();
        // Ampersands are removed so "&Yes" matches "Yes". Every button with that caption is
        // clicked; if none matches, the box stays open.
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text().remove('&') == button) candidate->click();
    });
}

// The access key of a caption, empty without one.
QString AccessKey(const QString& text)
{
    // For example "&File" gives "Alt+F", while a caption with no marker, or only a doubled "&&",
    // gives an empty string.
    return QKeySequence::mnemonic(text).toString();
}

// The controls Tab reaches from `start` until it comes back, in the order it reaches them.
QWidgetList TabWalk(QWidget* start)
{
    QWidgetList walk;
    // Focusing `start` with a Tab reason first makes the first Tab press leave from `start`, as it
    // would for a user.
    start->setFocus(Qt::TabFocusReason);
    // The 200-step cap ends the walk even when the focus chain neither returns to `start` nor
    // repeats.
    for (int step = 0; step < 200; ++step) {
        // The key goes to whichever widget has focus, which is how Qt delivers Tab and moves focus
        // along the chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // The walk stops when focus is lost, comes back to `start`, or loops to a widget already
        // seen without passing `start`; `start` itself is never in the list.
        if (!now || now == start || walk.contains(now)) break;
        walk << now;
    }
    return walk;
}

// True unless `widget` or a panel around it was hidden; the pages that a stack (the views, the
// option pages) keeps behind the one in front count as shown.
bool ShownInItsPage(QWidget* widget)
{
    // Climbs the parents up to the top-level window; the window itself is not tested.
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget())) return false;
    return true;
}

} // namespace

// QtTest runs each private slot as one test, calling init before it and cleanup after it, so no
// state carries over from one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The home comes first: later checks compare the core's folders with its paths.
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<TestHost>();
        // The core is built on the host, so everything the core asks of the system goes through
        // the recording test host.
        core = std::make_unique<MainCore>(*host);
        // The log window takes the core's log and folders, so the core must exist before it.
        log = std::make_unique<LogWindow>(core->log, core->folders);
        // The whole window: "Power User" shows every control (powerUserHidesTheFinerControls
        // looks at the other state).
        core->options.setChecked("PowerUser", true);
        // Built last, from the core, the host and the log window, with no files passed at start;
        // building it also shows it.
        window = std::make_unique<MainWindow>(*core, *host, log.get(), QStringList{});
    }
    // Destroys in reverse order of creation, so the window goes before the log window, core and
    // host it was built from.
    void cleanup()
    {
        window.reset();
        log.reset();
        core.reset();
        host.reset();
        home.reset();
    }

    void creationRunsTheStartUpSequence()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Orvantis Kestrova"));
        QVERIFY(window->isVisible());
        QVERIFY(window->acceptDrops());
        auto* stack = window->findChild<QStackedWidget*>();
        // With no run and no files, start-up brings the add-videos page ("addstuff") to the front.
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("addstuff"));
        // None of the four run buttons shows until the core asks for one through its run-button
        // state.
        for (const char* name : {"Go", "Skip", "Wait", "Stop"})
            QVERIFY(!window->findChild<QPushButton*>(name)->isVisible());
        QCOMPARE(window->findChild<QLabel*>("status")->text(), QString());
        // Start-up ends by writing a log line; its text must end in this marker.
        QVERIFY(core->log.lines().last().endsWith(" *  "));
    }

    void viewsComeToTheFront()
    {
        auto* stack = window->findChild<QStackedWidget*>();
        // One button toggles between the settings page and the page before it, and its caption
        // changes to match.
        auto* settings = window->findChild<QPushButton*>("Global settings");
        settings->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("gs"));
        // While the settings page is in front the same button reads "Hide settings"; a second
        // click goes back.
        QCOMPARE(settings->text().remove('&'), QStringLiteral("Hide settings"));
        settings->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("addstuff"));
        QCOMPARE(settings->text().remove('&'), QStringLiteral("Global settings"));

        // "Modify" brings the device page ("device") to the front.
        window->findChild<QPushButton*>("Modify")->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("device"));
        // While converting, the conversion status comes back to the front.
        core->flags.conversionActive = true;
        window->findChild<QPushButton*>("Add videos")->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("conversionstatus"));
    }

    void pageButtonsMarkThePageInFront()
    {
        auto* stack = window->findChild<QStackedWidget*>();
        const QStringList pages = {"Add videos", "Queue", "Modify", "Status", "Global settings"};
        // The page buttons that are down; exactly the one of the page in front.
        const auto down = [&] {
            QStringList names;
            for (const QString& name : pages) {
                auto* button = window->findChild<QPushButton*>(name);
                if (!button->isCheckable()) return QStringList{name + " cannot stay down"};
                if (button->isChecked()) names << name;
            }
            return names;
        };
        QCOMPARE(down(), QStringList{"Add videos"});
        // Each step either clicks a page button or has the core show a view directly, then names
        // the panel that must be in front and the one button that must be pressed.
        const struct {
            const char* click; // a page button, or empty for the core showing `view`
            View view;
            const char* panel;
            const char* marked;
        } steps[] = {
            {"Queue", View::Queue, "g1", "Queue"},
            {"Modify", View::Device, "device", "Modify"},
            {"", View::Selection, "g1", "Queue"},
            {"Global settings", View::GlobalSettings, "gs", "Global settings"},
            // "Hide settings" goes back to the page before, and so does the marker.
            {"Global settings", View::Selection, "g1", "Queue"},
            {"Status", View::Status, "conversionstatus", "Status"},
            {"", View::AddVideos, "addstuff", "Add videos"},
        };
        for (const auto& step : steps) {
            // An empty `click` string means the step goes through the core: the first character is
            // the terminator.
            if (*step.click)
                window->findChild<QPushButton*>(step.click)->click();
            else
                core->views.show(step.view);
            QCOMPARE(stack->currentWidget()->objectName(), QLatin1String(step.panel));
            QCOMPARE(down(), QStringList{step.marked});
        }
        // While converting the status stays in front, and its button stays down.
        core->flags.conversionActive = true;
        core->views.show(View::Status);
        // While converting, the status page stays in front and its button stays pressed, even
        // though "Queue" was clicked.
        window->findChild<QPushButton*>("Queue")->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("conversionstatus"));
        QCOMPARE(down(), QStringList{"Status"});
        core->flags.conversionActive = false;
    }

    void queueIsOneClickFromEveryPage()
    {
        auto* stack = window->findChild<QStackedWidget*>();
        // The run button bar is the parent of "Go"; the Queue buttons are looked for there, not on
        // the pages.
        QWidget* bar = window->findChild<QPushButton*>("Go")->parentWidget();
        for (const View view :
             {View::AddVideos, View::Device, View::Status, View::GlobalSettings, View::Queue}) {
            core->views.show(view);
            QPushButton* toQueue = nullptr;
            // Found by caption, not by object name; if several match, the last one found is used.
            for (QPushButton* button : bar->findChildren<QPushButton*>())
                if (button->text().remove('&') == "Queue") toQueue = button;
            QVERIFY(toQueue);
            // isVisibleTo is checked against the window, so a button counts as shown even when the
            // window is covered.
            QVERIFY(toQueue->isVisibleTo(window.get()) && toQueue->isEnabled());
            toQueue->click();
            QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("g1"));
        }
    }

    void helpShowsTheLocalPagesThatExist()
    {
        // Help is the last menu on the bar.
        QMenu* help = window->menuBar()->actions().last()->menu();
        const auto shownItems = [help] {
            QStringList shown;
            // The menu is popped up for each look, so whatever runs as it opens can recheck the
            // files; qWait(0) lets the pending events run before the actions are read.
            help->popup(QPoint(0, 0));
            QTest::qWait(0);
            for (QAction* action : help->actions())
                if (action->isVisible() && action->text().endsWith(" info"))
                    shown << action->text();
            help->hide();
            return shown;
        };
        // The program folder ends in "/" because page file names are appended to it directly.
        core->folders.programFolder = home->root() + "/program/";
        QVERIFY(QDir().mkpath(core->folders.programFolder));
        // An empty program folder offers no local page.
        QCOMPARE(shownItems(), QStringList());
        // A folder of the page's name is no page.
        QVERIFY(QDir().mkpath(core->folders.programFolder + "wme.html"));
        QCOMPARE(shownItems(), QStringList());
        home->writeFile("program/tcpmp.html");
        // The item shows only once the file exists, with its access key in the caption.
        QCOMPARE(shownItems(), QStringList{"&TCPMP info"});
        for (QAction* action : help->actions())
            if (action->text() == "&TCPMP info") action->trigger();
        // Triggering the item asks the host to open the local file as a file URL, and only that
        // one.
        QCOMPARE(host->openedUrls,
                 QList<QUrl>{QUrl::fromLocalFile(core->folders.programFolder + "tcpmp.html")});
    }

    void droppedFilesReachThePendingList()
    {
        QMimeData data;
        // Two local files, one with a space in its name, and one web URL.
        data.setUrls({QUrl::fromLocalFile("/v/a b.mkv"), QUrl::fromLocalFile("/v/c.mp4"),
                      QUrl("https://example.org/x.mp4")});
        // As the system delivers a drop: enter first, then drop on the same widget.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // sendEvent delivers synchronously, so the checks that follow see the result of the enter
        // and the drop.
        QApplication::sendEvent(window.get(), &enter);
        // The enter must be accepted, or the system would never deliver the drop.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        // The pending list gets the local paths in drop order, followed by a one-space entry.
        QCOMPARE(core->scanner.pendingInput.entries(),
                 QStringList({"/v/a b.mkv", "/v/c.mp4", " "}));
        // Only the two local files are counted on the status line, so the web URL adds no item.
        QCOMPARE(window->findChild<QLabel*>("status")->text(), QStringLiteral("2 items added"));
        // The drop only queues input and starts the scan timer; the scan itself runs later.
        QVERIFY(core->scanner.scanTimer.isActive());
    }

    void droppedFilesThatAreRefusedAreNamedOnTheStatusLine()
    {
        home->writeFile("notes.txt");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(home->root() + "/notes.txt")});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        // The dropped file goes in with the same trailing one-space entry, making two entries.
        QCOMPARE(core->scanner.pendingInput.entries().size(), 2);
        // Runs the scan at once instead of waiting for the timer, so the refusal reaches the
        // status line before the check.
        core->scanner.scanNow();
        // The refusal names the file and quotes its extension; the count comes first.
        QCOMPARE(window->findChild<QLabel*>("status")->text(),
                 QStringLiteral("1 file(s) refused: notes.txt: \".txt\" is not in the list of "
                                "video extensions"));
    }

    void shortcutsTriggerTheirActions()
    {
        // Window shortcuts fire only in the active window, so the test waits for activation before
        // pressing keys.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const QString clip = home->root() + "/clip.mkv";
        // Opening for writing creates an empty file, so the path exists when it is added.
        QFile file(clip);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The host hands this list back when the file dialog is asked for.
        host->files = {clip};
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        // Ctrl+O asks for files exactly once and never for a folder.
        QCOMPARE(host->filesAsked, 1);
        QCOMPARE(host->foldersAsked, 0);
        QVERIFY(core->scanner.pendingInput.entries().contains(clip));
        // Ctrl+Shift+O asks for a folder and leaves the file count at one.
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(host->foldersAsked, 1);
        QCOMPARE(host->filesAsked, 1);

        // The menus show the shortcuts beside their items.
        QStringList shown;
        // The first menu on the bar; only items with a shortcut are listed, each as caption plus
        // shortcut text.
        for (QAction* action : window->menuBar()->actions()[0]->menu()->actions())
            if (!action->shortcut().isEmpty())
                shown << action->text() + " " + action->shortcut().toString();
        QCOMPARE(shown, QStringList({"Add f&ile(s) Ctrl+O", "Add folde&r Ctrl+Shift+O",
                                     "&Go Ctrl+Return", "E&xit Ctrl+Q"}));

        // "Go" with an empty queue says so, on the status line and in a message; no run starts.
        RunButtons buttons = core->window.runButtons();
        buttons.go = true;
        core->window.setRunButtons(buttons);
        const QString empty = QStringLiteral("The queue is empty: add videos first.");
        // Starts the answerer before the key, because the message box blocks the key press until
        // it is closed.
        AnswerMessageBoxes(window.get());
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        // QTRY_COMPARE polls until the answered texts show up or the default timeout runs out.
        QTRY_COMPARE(window->property("answered").toStringList(), QStringList{empty});
        QCOMPARE(window->findChild<QLabel*>("status")->text(), empty);
        // Nothing may log the start of a conversion when the queue is empty.
        QVERIFY(!core->log.lines().join('\n').contains("Conversion process started"));

        // Waits until the attempted run has cleared its flag before asking to quit.
        QTRY_VERIFY(!core->flags.runInProgress);
        // The message box took the activation, so the window is activated again before the next
        // shortcut.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Ctrl+Q requests a stop and ends the program through the host exactly once.
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(core->flags.stopRequested);
        QCOMPARE(host->terminated, 1);
    }

    // The Skip button serves the disc scan while a disc's titles are read, and the run
    // while files are converted.
    void skipEndsTheTitleScanOfADiscOrTheFileOfARun()
    {
        auto* skip = window->findChild<QPushButton*>("Skip");
        // Turns "checkbox2" on so the test can see whether a Skip turns it off.
        core->options.setChecked("checkbox2", true);
        RunButtons buttons = core->window.runButtons();
        // The disc flag alone makes Skip show.
        buttons.discSkip = true;
        core->window.setRunButtons(buttons);
        QVERIFY(skip->isVisible());
        skip->click();
        // A click during the disc scan marks the disc's title scan as skipped.
        QVERIFY(core->scanner.discs.skipped());
        // Not the run's Skip: "Convert automatically" stays on and nothing is logged.
        QVERIFY(core->options.checked("checkbox2"));
        QVERIFY(!core->log.lines().join('\n').contains("Skipped"));
        // Clearing the disc flag hides Skip again.
        buttons.discSkip = false;
        core->window.setRunButtons(buttons);
        QVERIFY(!skip->isVisible());

        // The run's skip flag shows the same button with the run's meaning.
        buttons.skip = true;
        core->window.setRunButtons(buttons);
        QVERIFY(skip->isVisible());
        skip->click();
        // During a run, Skip turns "checkbox2" off and writes "Skipped" to the log.
        QVERIFY(!core->options.checked("checkbox2"));
        QVERIFY(core->log.lines().join('\n').contains("Skipped"));
    }

    void deleteRemovesTheSelectedQueueRows()
    {
        SelectionQueue& queue = core->queueControls.queue;
        for (const char* name : {"one", "two", "three"}) {
            // identifyRow hands out the next row, counting from 1; "%5.5d" pads the row to five
            // digits, so row 1 becomes "00001".
            const int row = queue.identifyRow();
            queue.setCell(row, Q::Number, QString::asprintf("%5.5d", row));
            queue.setCell(row, Q::Kind, "FILE");
            // The engine input ends in a space, unlike the file name.
            queue.setCell(row, Q::EngineInput, QLatin1String(name) + ".mkv ");
            queue.setCell(row, Q::FileName, QLatin1String(name) + ".mkv");
        }
        // Enables clicks on the grid before the test clicks it.
        core->flags.gridClicksEnabled = true;
        RunButtons buttons = core->window.runButtons();
        // Turns on the queue bar in the run-button state.
        buttons.queueBar = true;
        core->window.setRunButtons(buttons);
        // Signals the change so the view reloads the three rows from the queue.
        emit core->queueControls.queueChanged();
        core->views.show(View::Queue);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        auto* table = window->findChild<QTableView*>("StringGrid1");
        // Clicks the second line of the view: model row 1 counts from 0 while the queue counts
        // from 1, so selectionTop reads 2.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(1, 0)).center());
        QCOMPARE(queue.selectionTop, 2);
        table->setFocus();
        // Delete on the grid removes the selected title; "three" moves up to row 2 and row 3
        // becomes empty.
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(queue.cell(1, Q::FileName), QStringLiteral("one.mkv"));
        QCOMPARE(queue.cell(2, Q::FileName), QStringLiteral("three.mkv"));
        QVERIFY(queue.cell(3, Q::FileName).isEmpty());

        // In the name field Delete edits the text.
        auto* name = window->findChild<QLineEdit*>("edit2");
        name->setText("abc");
        name->setFocus();
        // The cursor at 0 makes Delete remove the first character, turning "abc" into "bc".
        name->setCursorPosition(0);
        QTest::keyClick(name, Qt::Key_Delete);
        QCOMPARE(name->text(), QStringLiteral("bc"));
        QCOMPARE(queue.cell(2, Q::FileName), QStringLiteral("three.mkv"));

        // Another page in front: the key does nothing to the queue.
        core->views.show(View::AddVideos);
        // With another page in front, Delete sent to the window leaves the queue as it is.
        QTest::keyClick(window.get(), Qt::Key_Delete);
        QCOMPARE(queue.cell(2, Q::FileName), QStringLiteral("three.mkv"));
    }

    void accessKeysAreUniqueInEachMenuAndPage()
    {
        // Collects the menu titles' keys, which count as taken on every page.
        QStringList titles;
        for (QAction* title : window->menuBar()->actions()) {
            // "Edit": every letter of it is taken on the device page.
            if (title->text() != "Edit") titles << AccessKey(title->text());
            QStringList keys;
            for (QAction* item : title->menu()->actions()) {
                // Separators have no caption and are skipped.
                if (item->isSeparator()) continue;
                const QString key = AccessKey(item->text());
                // Every menu item must have a key, and no two items in the same menu may share
                // one.
                QVERIFY2(!key.isEmpty(), qPrintable(item->text()));
                QVERIFY2(!keys.contains(key), qPrintable(item->text()));
                keys << key;
            }
        }
        // The four menu titles in bar order with their keys.
        QCOMPARE(titles, QStringList({"Alt+F", "Alt+V", "Alt+N", "Alt+H"}));
        // Every letter of "Tindle" is taken on the queue page: its key is shared with these
        // two, which show only some of the time.
        const QStringList sharedWithTindle = {"Move selection dow&n", "I&nfo"};
        // Captions of which every letter is taken on their page go without a key.
        const QStringList noFreeLetter = {"Save profile", "Reset", "Generate", "Save"};

        // Each page shares the window with the run button bar and the menu titles.
        QWidget* bar = window->findChild<QPushButton*>("Go")->parentWidget();
        // The option pages are tabs: each tab is a page of its own, with the buttons under
        // the tabs.
        auto* tabs = window->findChild<QTabWidget*>("optionpages");
        QWidgetList pages;
        // The four main pages, followed by each option tab as a page of its own.
        for (const View view : {View::AddVideos, View::Queue, View::Device, View::Status})
            pages << window->viewPanel(view);
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->widget(i);
        for (QWidget* page : pages) {
            // Every page starts with the menu titles' keys already taken.
            QStringList keys = titles;
            QList<QWidget*> controls;
            // Direct children only: the buttons of the run bar, which shares the window with every
            // page.
            for (QPushButton* button : bar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                controls << button;
            // The two buttons under the tabs count on every option tab.
            if (tabs->isAncestorOf(page))
                for (const char* under : {"Start over", "Reset to defaults"})
                    controls << window->findChild<QPushButton*>(under);
            // All buttons of the page are included, even ones that show only some of the time, so
            // their keys must differ too.
            for (QPushButton* button : page->findChildren<QPushButton*>())
                controls << button;
            // Bar labels count only when they have a buddy; page labels count when their caption
            // has a key.
            for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (label->buddy()) controls << label;
            for (QLabel* label : page->findChildren<QLabel*>())
                if (!AccessKey(label->text()).isEmpty()) controls << label;
            for (QWidget* control : controls) {
                // Buttons and labels both have a "text" property, so one read covers both kinds.
                const QString text = control->property("text").toString();
                // A caption listed as having no free letter may go without a key; a key on it
                // still gets checked.
                if (AccessKey(text).isEmpty() && noFreeLetter.contains(text)) continue;
                // A button whose letters are all taken has a key of its own.
                auto* button = qobject_cast<QAbstractButton*>(control);
                // A button without an access key falls back to its own shortcut, which must then
                // be set.
                const QString key = AccessKey(text).isEmpty() && button
                                        ? button->shortcut().toString()
                                        : AccessKey(text);
                QVERIFY2(!key.isEmpty(), qPrintable(text));
                QStringList taken = keys;
                // The shared captions may reuse the key of the menu title with "Alt+N"; the copy
                // leaves `keys` intact for later controls.
                if (sharedWithTindle.contains(text)) taken.removeOne("Alt+N");
                QVERIFY2(!taken.contains(key), qPrintable(text + " " + key));
                // Each key found is taken for the rest of the page.
                keys << key;
            }
        }
        // The captions the core sets keep their keys.
        window->findChild<QPushButton*>("Global settings")->click();
        // The caption the core sets while settings are shown keeps an access key.
        QCOMPARE(window->findChild<QPushButton*>("Global settings")->text(),
                 QStringLiteral("Hide se&ttings"));
    }

    void tabLeavesTheQueueAndWalksThePage()
    {
        RunButtons buttons = core->window.runButtons();
        // Turns on the queue bar so the buttons under the grid are part of the walk.
        buttons.queueBar = true;
        core->window.setRunButtons(buttons);
        core->views.show(View::Queue);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* table = window->findChild<QTableView*>("StringGrid1");
        // With tab navigation off, Tab leaves the grid instead of moving from cell to cell.
        QVERIFY(!table->tabKeyNavigation());
        const QWidgetList walk = TabWalk(table);
        QVERIFY(!walk.isEmpty());
        QStringList inPage;
        // Keeps only the widgets of the queue page; the walk also passes through the run bar and
        // other parts of the window.
        for (QWidget* widget : walk)
            if (window->viewPanel(View::Queue)->isAncestorOf(widget))
                inPage << widget->objectName();
        // Reading order: the buttons under the grid, then the settings from top to bottom.
        // The way to the device page, above the grid, comes round last.
        QCOMPARE(inPage,
                 QStringList({"Split", "Duplicate", "Remove selection", "Empty Queue", "edit2",
                              "IMG", "checkbox3", "Custom subs", "spSkinEdit1", "spSkinEdit2",
                              "spSkinEdit3", "renameenabled", "Rename", "choosedevice"}));
        // Every control of the page that takes focus is on the way.
        for (QWidget* widget : window->viewPanel(View::Queue)->findChildren<QWidget*>())
            if (widget != table && widget->isVisibleTo(window.get()) && widget->isEnabled() &&
                (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() &&
                !qobject_cast<QAbstractItemView*>(widget->parentWidget()))
                QVERIFY2(walk.contains(widget), qPrintable(widget->objectName()));
    }

    void queuePageShowsTheTargetsAndLeadsToTheDevicePage()
    {
        core->views.show(View::Queue);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* targets = window->findChild<QLabel*>("targetdevices");
        auto* folder = window->findChild<QLabel*>("targetfolder");
        auto* choose = window->findChild<QToolButton*>("choosedevice");
        // All three are looked up by object name and must exist before their state is read.
        QVERIFY(targets && folder && choose);
        QVERIFY(targets->isVisible() && folder->isVisible() && choose->isVisible());
        // The default device is not offered as a choice.
        QCOMPARE(targets->text(), QStringLiteral("no device chosen yet: choose one before Go"));
        // The target folder starts as the home's video folder.
        QCOMPARE(folder->text(), home->videos());
        QVERIFY(!choose->toolTip().isEmpty());

        // The texts follow the device panel as it changes.
        core->devicePanel.selectDeviceEntry("Apple > iPhone 4");
        QCOMPARE(targets->text(), QStringLiteral("Apple > iPhone 4"));
        QString asked;
        // Adding a device asks a question first; the answerer clicks "Yes" and records that a
        // question was asked.
        AnswerNextBox("Yes", &asked);
        core->devicePanel.addDeviceClick();
        QVERIFY(!asked.isEmpty());
        core->devicePanel.selectDeviceEntry("Sony > PSP");
        // With two targets the label gives the count and then the entries joined by ", ".
        QCOMPARE(targets->text(), QStringLiteral("2 devices: Apple > iPhone 4, Sony > PSP"));
        const QString films = home->root() + "/films/";
        QVERIFY(QDir().mkpath(films));
        // The folder set here belongs to the second target; the label joins both folders with ";
        // ".
        core->devicePanel.setOutputFolder(films); // the second target's folder
        QCOMPARE(folder->text(), home->videos() + "; " + films);
        // The tooltip repeats the full text.
        QCOMPARE(folder->toolTip(), folder->text());

        // It brings the device page to the front, as "Modify" (Alt+M) does.
        choose->click();
        QCOMPARE(window->findChild<QStackedWidget*>()->currentWidget(),
                 window->viewPanel(View::Device));
        core->views.show(View::Queue);
        // The question box took the activation, so the window must be active again before Alt+M.
        window->activateWindow(); // the question box had the focus
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_M, Qt::AltModifier);
        // QTRY_COMPARE allows the mnemonic to take effect after the key event returns.
        QTRY_COMPARE(window->findChild<QStackedWidget*>()->currentWidget(),
                     window->viewPanel(View::Device));
    }

    void enterClosesTheAboutBoxWithoutOpeningTheWebSite()
    {
        // The box is a child of the window, so it closes with the test even if a check fails.
        AboutBox about(*host, window.get());
        about.show();
        about.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        // Enter goes to whichever widget has focus; it must close the box without opening any URL.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!about.isVisible());
        QVERIFY(host->openedUrls.isEmpty());
        // The picture still opens the site when pressed.
        about.show();
        // Pressing the picture opens one URL through the host.
        about.findChild<QPushButton*>("picture")->click();
        QCOMPARE(host->openedUrls.size(), 1);
    }

    void imgSearchesAlbumArtForTheNameOnTheWeb()
    {
        core->views.show(View::Queue);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* search = window->findChild<QPushButton*>("IMG");
        QVERIFY(search && search->isVisible());
        // The text before the first "_"; "&", "#", "?" and "%" stay part of the search.
        const QByteArray site = "https://www.albumartexchange.com/index.php?searchkey=";
        const QByteArray tail = "&itempage=1&newsearch=1&searchindex=DVD";
        const struct {
            QString name;
            QByteArray key;
        } cases[] = {
            {"Rock & Roll #1? 100%_Disc 2", "Rock+%26+Roll+%231%3F+100%25"},
            {"Plain  Name", "Plain++Name"},
            {"The_Movie-(2010)", "The"},
        };
        for (const auto& c : cases) {
            // The name comes from the "edit2" option, so each case sets the option and the field
            // follows it.
            core->options.setText("edit2", c.name);
            search->click();
            QCOMPARE(host->openedUrls.last().toEncoded(), site + c.key + tail);
        }
        // Its key works from anywhere on the page.
        window->findChild<QLineEdit*>("edit2")->setFocus();
        // Alt+X works with focus in the name field; QTRY waits for the fourth URL (three cases
        // plus this one) to be opened.
        QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
        QTRY_COMPARE(host->openedUrls.size(), 4);
        // The key repeats the search for the last name set.
        QCOMPARE(host->openedUrls.last().toEncoded(), site + "The" + tail);
    }

    void priorityAndAudioHaveLabelsAndTheNameFieldIsWide()
    {
        core->views.show(View::Queue);
        QTest::qWait(0);
        for (const char* name : {"prioritybox1", "combobox2"}) {
            auto* box = window->findChild<QComboBox*>(name);
            QLabel* label = nullptr;
            // The label is the one whose buddy is the box; if several match, the last one found is
            // used.
            for (QLabel* candidate : window->findChildren<QLabel*>())
                if (candidate->buddy() == box) label = candidate;
            QVERIFY2(label, name);
            // The label carries the access key that moves focus to its box.
            QVERIFY2(!AccessKey(label->text()).isEmpty(), qPrintable(label->text()));
            // The label shows exactly when its box does.
            QCOMPARE(label->isVisibleTo(window.get()), box->isVisibleTo(window.get()));
        }
        // Even in the smallest window the name field has room for a real name.
        window->resize(1, 1);
        QTest::qWait(0);
        auto* name = window->findChild<QLineEdit*>("edit2");
        // The field must be at least 25 average characters wide in that window.
        QVERIFY2(name->width() >= 25 * name->fontMetrics().averageCharWidth(),
                 qPrintable(QString::number(name->width())));
    }

    void priorityBoxIsBoundToTheOption()
    {
        auto* box = window->findChild<QComboBox*>("prioritybox1");
        // The default priority shows as "NORMAL".
        QCOMPARE(box->currentText(), QStringLiteral("NORMAL"));
        // A change in the box reaches the option: index 3 in the box becomes index 3 in the
        // option.
        box->setCurrentIndex(3);
        QCOMPARE(core->options.index("prioritybox1"), 3);
        // A change in the option reaches the box: index 0 shows "LOW".
        core->options.setIndex("prioritybox1", 0);
        QCOMPARE(box->currentText(), QStringLiteral("LOW"));
    }

    void devicePanelShowsTheChosenDevice()
    {
        window->findChild<QPushButton*>("Modify")->click();
        auto* brand = window->findChild<QComboBox*>("brand");
        auto* model = window->findChild<QComboBox*>("model");
        brand->setCurrentIndex(brand->findText("Apple"));
        model->setCurrentIndex(model->findText("iPhone 4"));
        // Choosing a model fills the codec, screen size, quality, audio and frame-rate controls
        // from its profile.
        QCOMPARE(window->findChild<QComboBox*>("codec")->currentText(),
                 QStringLiteral("h264_apple"));
        QCOMPARE(window->findChild<QComboBox*>("screensize")->currentText(),
                 QStringLiteral(" 960 x  640"));
        QCOMPARE(window->findChild<QDoubleSpinBox*>("vq")->value(), 1000.0);
        QCOMPARE(window->findChild<QDoubleSpinBox*>("aq")->value(), 128.0);
        QCOMPARE(window->findChild<QComboBox*>("ac")->currentText(), QStringLiteral("Stereo"));
        QCOMPARE(window->findChild<QSlider*>("frps")->value(), 30);
        // The chosen target's row in the device list holds the model.
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Model], QStringLiteral("iPhone 4"));
        auto* info = window->findChild<QPushButton*>("info");
        // The info button stays hidden for a base model and shows for its HQ variant.
        QVERIFY(!info->isVisibleTo(window.get()));
        model->setCurrentIndex(model->findText("iPhone 4 HQ"));
        QVERIFY(info->isVisibleTo(window.get()));
        // The variant raises the video quality from 1000 to 1100.
        QCOMPARE(window->findChild<QDoubleSpinBox*>("vq")->value(), 1100.0);

        // The search finds base models; a click on a result shows it, a double click chooses it.
        auto* search = window->findChild<QLineEdit*>("searchbox");
        // The search ignores case: upper-case text finds a mixed-case entry.
        QTest::keyClicks(search, "IPOD VIDEO");
        QTest::keyClick(search, Qt::Key_Return);
        auto* results = window->findChild<QListWidget*>("searchresults");
        const auto found = results->findItems("Apple > iPod Video", Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        const QPoint at = results->visualItemRect(found.first()).center();
        // A single click only shows an entry; the chosen model stays as it was.
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(model->currentText(), QStringLiteral("iPhone 4 HQ"));
        // A double click on the same entry chooses it.
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(model->currentText(), QStringLiteral("iPod Video"));
        QCOMPARE(window->findChild<QPushButton*>("searchbutton")->text().remove('&'),
                 QStringLiteral("search"));

        // The device list is built when its page is first shown.
        window->findChild<QPushButton*>("Global settings")->click();
        auto* pages = window->findChild<QTabWidget*>("optionpages");
        auto* list = window->findChild<QListWidget*>("devicelistbox");
        QCOMPARE(list->count(), 0);
        pages->setCurrentWidget(window->findChild<QWidget*>("devicelist"));
        // The list holds 1568 rows while the count label reads 1567 profiles.
        QCOMPARE(list->count(), 1568);
        QCOMPARE(window->findChild<QLabel*>("devicelistcount")->text(),
                 QStringLiteral("1567 Device profiles"));

        // The same there: a click shows the entry, Enter chooses it.
        auto* page = window->findChild<QWidget*>("devicelist");
        const auto psp = list->findItems("Sony > PSP", Qt::MatchExactly);
        QCOMPARE(psp.size(), 1);
        // Scrolls first, since the click only lands when the item's rect is inside the viewport.
        list->scrollToItem(psp.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(psp.first()).center());
        QVERIFY(page->findChild<QLabel*>("devicedetail")->text().startsWith("Sony > PSP: avc_psp"));
        // The click only shows the entry; the chosen model stays the one picked by the double
        // click above.
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Model], QStringLiteral("iPod Video"));
        // Enter chooses the current entry.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Model], QStringLiteral("PSP"));
    }

    void devicePanelSearchesAsTheUserTypes()
    {
        window->findChild<QPushButton*>("Modify")->click();
        auto* device = window->findChild<QWidget*>("device");
        auto* search = device->findChild<QLineEdit*>("searchbox");
        auto* results = device->findChild<QListWidget*>("searchresults");
        auto* detail = device->findChild<QLabel*>("devicedetail");
        auto* select = device->findChild<QPushButton*>("Select");
        // "Select" has its own access key, Alt+L.
        QCOMPARE(AccessKey(select->text()), QStringLiteral("Alt+L"));
        // The model before any search, to check that browsing results does not choose.
        const QString before = core->devicePanel.dq.current()[DeviceRow::Model];

        // No Enter: the results come after a short pause.
        QTest::keyClicks(search, "zzqq");
        QTRY_COMPARE(results->count(), 1);
        QCOMPARE(results->item(0)->text(), QStringLiteral("no results..."));
        // A changed text takes "no results..." away at once.
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(results->count(), 0);
        search->clear();
        QTest::keyClicks(search, "psp 30");
        // A text of two words finds an entry that contains both.
        QTRY_VERIFY(!results->findItems("Sony > PSP 3000", Qt::MatchExactly).isEmpty());
        QVERIFY(results->findItems("no results...", Qt::MatchExactly).isEmpty());

        // The arrow keys look at entries; "Select" and Enter choose.
        QVERIFY(!select->isEnabled());
        // Down in the search field moves focus to the result list and makes its first entry
        // current.
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), results);
        const QString first = results->currentItem()->text();
        // The detail line starts with the entry's text before the first ":" and gives rates in
        // "kbit/s".
        QCOMPARE(detail->text().section(':', 0, 0), first);
        QVERIFY(detail->text().contains("kbit/s"));
        // Looking at an entry does not choose it.
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Model], before);
        QVERIFY(select->isEnabled());
        select->click();
        // Choosing sets the model to the part of the entry after " > ".
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Model], first.section(" > ", 1));
    }

    void devicePanelExplainsVariantsAndGroupsBrands()
    {
        window->findChild<QPushButton*>("Modify")->click();
        auto* brand = window->findChild<QComboBox*>("brand");
        auto* model = window->findChild<QComboBox*>("model");
        auto* note = window->findChild<QLabel*>("variantnote");
        // The note explaining the variant suffixes and codecs shows from the start.
        QVERIFY(note->isVisible());
        for (const char* mark : {"FAST", "HQ", "HQXT", "MPEG-4 Part 2", "H.264"})
            QVERIFY2(note->text().contains(mark), mark);

        brand->setCurrentIndex(brand->findText("Apple"));
        // Each model's tooltip is stored on its combo item under the tooltip role.
        const auto tip = [model](const char* name) {
            return model->itemData(model->findText(name), Qt::ToolTipRole).toString();
        };
        // The base model has no tooltip; each variant's tooltip names its codec or level.
        QVERIFY(tip("iPhone 4").isEmpty());
        QVERIFY(tip("iPhone 4 FAST").contains("MPEG-4 Part 2"));
        QVERIFY(tip("iPhone 4 HQ").contains("H.264"));
        QVERIFY(tip("iPhone 4 HQXT").contains("level 4.1"));
        QVERIFY(model->toolTip().contains("HQXT"));
        brand->setCurrentIndex(brand->findText("VTech"));
        // A model whose name ends in "HQ" but that is a device of its own gets no variant tooltip.
        QVERIFY(tip("Innotab 2 HQ").isEmpty()); // a device of its own

        // The makers first, then the categories under a heading that cannot be chosen.
        const int heading = brand->findText("Categories");
        QVERIFY(heading > brand->findText("ZTE"));
        QVERIFY(heading > brand->findText("Apple"));
        QVERIFY(brand->findText("Audio Only") > heading);
        QVERIFY(brand->findText("AVI") > heading);
        QVERIFY(brand->findText("Backup") > heading);
        const auto* items = qobject_cast<QStandardItemModel*>(brand->model());
        // The heading cannot be selected.
        QVERIFY(!(items->item(heading)->flags() & Qt::ItemIsSelectable));
        // The option keeps the catalogue's order: a stored choice points at the same brand.
        brand->setCurrentIndex(brand->findText("Audio Only"));
        // The stored index is the brand's place in the catalogue, independent of where the combo
        // shows it; choosing this brand also picks its first model.
        QCOMPARE(core->options.index("brand"), 14);
        QCOMPARE(model->currentText(), QStringLiteral("Movie to MP3"));
        // indexOf turns a brand name into the stored index, and setting it moves the combo to that
        // brand.
        core->options.setIndex("brand", core->options.indexOf("brand", "Sony"));
        QCOMPARE(brand->currentText(), QStringLiteral("Sony"));
    }

    void addDeviceStartsAnEmptyTargetOnTheBrandSelector()
    {
        window->findChild<QPushButton*>("Modify")->click();
        auto* brand = window->findChild<QComboBox*>("brand");
        auto* model = window->findChild<QComboBox*>("model");
        brand->setCurrentIndex(brand->findText("Apple"));
        model->setCurrentIndex(model->findText("iPhone 4"));
        QString asked;
        // The answerer clicks "Yes" on the question the button asks and records its text.
        AnswerNextBox("Yes", &asked);
        window->findChild<QPushButton*>("Add device")->click();
        QVERIFY(asked.contains("another"));
        // Adding makes a second target with no model yet.
        QCOMPARE(core->devicePanel.dq.deviceCount(), 2);
        QVERIFY(core->devicePanel.dq.current()[DeviceRow::Model].isEmpty());
        // The brand combo is cleared to no choice and the model combo is emptied.
        QCOMPARE(brand->currentIndex(), -1);
        QCOMPARE(model->count(), 0);
        // QTRY because focus moves to the brand combo after the click returns.
        QTRY_COMPARE(window->focusWidget(), brand);
        brand->setCurrentIndex(brand->findText("Sony"));
        model->setCurrentIndex(model->findText("PSP"));
        // Target rows count from 1: the first keeps its model while the new one gets the one
        // chosen now.
        QCOMPARE(core->devicePanel.dq.row(1)[DeviceRow::Model], QStringLiteral("iPhone 4"));
        QCOMPARE(core->devicePanel.dq.row(2)[DeviceRow::Model], QStringLiteral("PSP"));
    }

    void logWindowClearsAndSaves()
    {
        auto* list = log->findChild<QAbstractItemView*>("applog");
        // The view keeps the newest line current.
        QCOMPARE(list->currentIndex().row(), core->log.rowCount() - 1);
        log->findChild<QPushButton*>("clear")->click();
        // "clear" empties the log model itself, not just the view.
        QCOMPARE(core->log.rowCount(), 0);
        core->log.write("fresh");
        // After clearing, the first new line is row 0 and becomes current.
        QCOMPARE(list->currentIndex().row(), 0);
        // The file name has a space in it.
        const QString path = home->root() + "/saved log.txt";
        QVERIFY(log->saveTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each saved line ends in CR LF, with the text after " * ".
        QVERIFY(file.readAll().endsWith(" * fresh\r\n"));
    }

    void secondStartShowsTheRunningAlreadyMessage()
    {
        QString shown;
        // The box opens inside RejectSecondStart, so the answer is set up first.
        QTimer::singleShot(100, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        // Nothing listens at this socket name.
        SingleInstance nobody(home->root() + "/no-such-socket");
        // With no running instance reached, the function shows the message and returns 0.
        QCOMPARE(RejectSecondStart(nobody, {"/v/x.mkv"}, *host), 0);
        QCOMPARE(shown, QStringLiteral("Kestrova appears to be running already!\n\n"
                                       "If you are experiencing complications,\n"
                                       "please restart your computer."));
    }

    void closingDuringARunAsksFirst()
    {
        // Marks a run in progress without starting one, so closing has to ask.
        core->flags.runInProgress = true; // as while "Go" runs
        QString shown;
        // "Keep converting" cancels the close: the window stays, no stop is requested and nothing
        // terminates.
        AnswerNextBox("Keep converting", &shown);
        window->close();
        QCOMPARE(shown, QStringLiteral("A conversion is running. Stop it and close?"));
        QVERIFY(window->isVisible());
        QVERIFY(!core->flags.stopRequested);
        QCOMPARE(host->terminated, 0);

        // Exit asks too.
        shown.clear();
        AnswerNextBox("Keep converting", &shown);
        // "Exit" in the first menu asks the same question; the same answer keeps the program
        // running.
        for (QAction* action : window->menuBar()->actions()[0]->menu()->actions())
            if (action->text() == "E&xit") action->trigger();
        QCOMPARE(shown, QStringLiteral("A conversion is running. Stop it and close?"));
        QCOMPARE(host->terminated, 0);

        shown.clear();
        // "Stop and close" requests the stop and terminates once.
        AnswerNextBox("Stop and close", &shown);
        window->close();
        QVERIFY(!shown.isEmpty());
        QVERIFY(core->flags.stopRequested);
        QCOMPARE(host->terminated, 1);
        // Clears the flag once the close has been checked.
        core->flags.runInProgress = false;
    }

    void emptyQueueAsksFirst()
    {
        SelectionQueue& queue = core->queueControls.queue;
        // A single title, enough for the queue to be non-empty.
        const int row = queue.identifyRow();
        queue.setCell(row, Q::Number, "00001");
        queue.setCell(row, Q::FileName, "one.mkv");
        RunButtons buttons = core->window.runButtons();
        // Turns on the queue bar, where "Empty Queue" sits.
        buttons.queueBar = true;
        core->window.setRunButtons(buttons);
        core->views.show(View::Queue);
        auto* empty = window->findChild<QPushButton*>("Empty Queue");
        QString shown;
        // "No" leaves the title in place.
        AnswerNextBox("No", &shown);
        empty->click();
        QCOMPARE(shown, QStringLiteral("Remove every title from the queue?"));
        QCOMPARE(queue.cell(1, Q::FileName), QStringLiteral("one.mkv"));
        shown.clear();
        // "Yes" removes every title.
        AnswerNextBox("Yes", &shown);
        empty->click();
        QVERIFY(!shown.isEmpty());
        QVERIFY(queue.isEmpty());
    }

    void closingRunsTheOrderlyShutdown()
    {
        // A close with no run in progress asks nothing: it requests a stop and terminates once.
        window->close();
        QVERIFY(core->flags.stopRequested);
        QCOMPARE(host->terminated, 1);
    }

    void closingShowsASaveThatFailed()
    {
        // A folder in the place of the list: the file cannot be written.
        QVERIFY(QDir().mkpath(home->settingsFolder() + "supported_vid.txt"));
        QString shown;
        QTimer::singleShot(100, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        window->close();
        // The message starts with a fixed text and names the full path of the file.
        QVERIFY2(shown.startsWith("Unable to save the file types, "), qPrintable(shown));
        QVERIFY2(shown.contains(home->settingsFolder() + "supported_vid.txt"), qPrintable(shown));
        // A failed save still ends the program.
        QCOMPARE(host->terminated, 1);
    }

    // "Apply" on the Language settings gives every queued title the streams of the chosen
    // languages again.
    void applyChoosesTheStreamsOfEveryTitleAgain()
    {
        SelectionQueue& queue = core->queueControls.queue;
        // Two titles, each with two audio tracks and the first one chosen.
        for (const char* name : {"one", "two"}) {
            const int row = queue.identifyRow();
            queue.setCell(row, Q::Number, QString::asprintf("%5.5d", row));
            queue.setCell(row, Q::Kind, "FILE");
            queue.setCell(row, Q::EngineInput, QLatin1String(name) + ".mp4 ");
            queue.setCell(row, Q::FileName, QLatin1String(name) + ".mp4");
            // The tracks are stored as CR LF separated "index_LANG=code" lines.
            queue.setCell(row, Q::AudioTracks, "0_LANG=est\r\n1_LANG=spa");
            queue.setCell(row, Q::AudioChoice, "0 Estonian");
            queue.setCell(row, Q::AudioIndex, "0");
        }
        // Turns "checkbox4" on and picks Spanish in "combobox4" before applying.
        core->options.setChecked("checkbox4", true);
        core->options.setIndex("combobox4", core->options.indexOf("combobox4", "ES (Spanish)"));
        auto* apply = window->findChild<QPushButton*>("spSkinSpeedButton12");
        QVERIFY(apply);
        QVERIFY(!apply->toolTip().isEmpty());
        // Each title's choice moves to track 1, the Spanish one.
        apply->click();
        for (int row = 1; row <= 2; ++row) {
            QCOMPARE(queue.cell(row, Q::AudioChoice), QStringLiteral("1 Spanish"));
            QCOMPARE(queue.cell(row, Q::AudioIndex), QStringLiteral("1"));
        }
    }

    void everyOptionSitsOnExactlyOnePage()
    {
        QWidget* pages = window->viewPanel(View::GlobalSettings);
        // In the table, each option once.
        QStringList listed;
        // Gathers every option name from every row of every group on every option page.
        for (const OptionPageDef& page : OptionPageDefinitions())
            for (const OptionGroup& group : page.groups)
                for (const QString& row : group.rows)
                    listed << RowNames(row);
        // Misplaced options are collected first so one failure lists all of them.
        QStringList wrong; // every misplaced option at once
        for (const OptionDef& def : Options::definitions()) {
            const QString name = QLatin1String(def.name);
            const qsizetype controls = pages->findChildren<QWidget*>(name).size();
            // Options of the other panels, and "prioritybox1", which sits on the queue page, must
            // have no control on the option pages.
            if (def.panel != OptionPanel::Global || name == "prioritybox1") {
                // The device, selection and preview panels and the button bar have these.
                if (controls != 0) wrong << name + " (on a page)";
                continue;
            }
            // A Global option must appear once in the table and have exactly one control with its
            // name.
            if (listed.count(name) != 1 || controls != 1) wrong << name;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
        auto* tabs = window->findChild<QTabWidget*>("optionpages");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        // The tab captions in order.
        QCOMPARE(titles, QStringList({"General", "Automation", "Language settings", "Video Files",
                                      "Engines", "Thumbs", "Power", "Updates and proxy",
                                      "Custom Mencoder Settings", "Device list"}));
        // The custom page only while the settings file asks for it, in the tabs and in Help.
        QMenu* settings = nullptr;
        for (QAction* action : window->menuBar()->actions().last()->menu()->actions())
            if (action->menu() && action->text() == "&Settings") settings = action->menu();
        QVERIFY(settings);
        // The tab and its Help item show together: "both", "neither" or "differ".
        const auto customShown = [&] {
            const bool tab = tabs->isTabVisible(titles.indexOf("Custom Mencoder Settings"));
            bool item = false;
            for (QAction* action : settings->actions())
                if (action->text().remove('&') == "Custom Mencoder Settings")
                    item = action->isVisible();
            return QString(tab != item ? "differ" : tab ? "both" : "neither");
        };
        // Hidden in both places at start; the core shows the tab and the Help item together.
        QCOMPARE(customShown(), QStringLiteral("neither"));
        core->views.setCustomPageShown(true);
        QCOMPARE(customShown(), QStringLiteral("both"));
    }

    void thumbnailFolderBrowseAndClear()
    {
        QWidget* pages = window->viewPanel(View::GlobalSettings);
        auto* browse = pages->findChild<QPushButton*>("thbrowse");
        auto* clear = pages->findChild<QPushButton*>("spSkinSpeedButton31");
        QVERIFY(browse && clear && browse->isEnabled() && clear->isEnabled());
        // WithTrailingSlash gives the documents folder ending in "/", the form the browse and
        // clear buttons show.
        const QString documents = WithTrailingSlash(core->folders.documentsFolder);
        QVERIFY(!documents.isEmpty());
        const QString films = home->root() + "/films";
        QVERIFY(QDir().mkpath(films));

        // Browse starts at the folder shown, or at the documents while that is no folder;
        // the folder chosen is shown with a trailing "/", and a cancel keeps what was shown.
        const struct {
            QString shown, chosen, start, after;
        } cases[] = {
            {"", films, documents, films + "/"},
            {films + "/", "", films + "/", films + "/"},
            {films, "", films, films + "/"},
            {home->root() + "/gone/", home->root(), documents, home->root() + "/"},
        };
        for (const auto& c : cases) {
            core->options.setText("spSkinLabel5", c.shown);
            host->folder = c.chosen;
            // The count before the click, so each click is checked to ask exactly once.
            const int asked = host->foldersAsked;
            browse->click();
            QCOMPARE(host->foldersAsked, asked + 1);
            // Every browse gives the dialog this caption.
            QCOMPARE(host->dialogCaption, QStringLiteral("Select Thumbnail folder"));
            QCOMPARE(host->dialogFolder, c.start);
            QCOMPARE(core->options.text("spSkinLabel5"), c.after);
        }
        // Clear shows the documents folder, asking nothing.
        const int asked = host->foldersAsked;
        // Clear puts the documents folder back without opening a dialog.
        clear->click();
        QCOMPARE(core->options.text("spSkinLabel5"), documents);
        QCOMPARE(host->foldersAsked, asked);
    }

    void minimumPlaytimeShowsItsClock()
    {
        QWidget* pages = window->viewPanel(View::GlobalSettings);
        auto* clock = pages->findChild<QLabel*>("spSkinStdLabel25");
        QVERIFY(clock);
        // The default of 600 seconds shows as 0:10:00.
        QCOMPARE(clock->text(), QStringLiteral(" (0:10:00) "));
        auto* minimum = pages->findChild<QDoubleSpinBox*>("spSkinSpinEdit5");
        QVERIFY(minimum && minimum->isEnabled());
        // 3909 seconds is 3600 + 5 × 60 + 9, so the clock reads 1:05:09.
        minimum->setValue(3909);
        QCOMPARE(clock->text(), QStringLiteral(" (1:05:09) "));
        // Puts the default back through the option.
        core->options.setNumber("spSkinSpinEdit5", 600);
    }

    void laterControlsAreShownButDisabled()
    {
        QWidget* pages = window->viewPanel(View::GlobalSettings);
        int later = 0;
        for (const QString& name : LaterOptions()) {
            // Names with no option definition are skipped; the rest must have a control.
            if (!Options::definition(name)) continue; // not defined yet
            auto* control = pages->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            // Each such control is disabled and carries the shared tooltip.
            QVERIFY2(!control->isEnabled(), qPrintable(name));
            QCOMPARE(control->toolTip(), LaterOptionToolTip());
            ++later;
        }
        // Their options still take values (as a settings file gives them) and show them.
        if (Options::definition("croppoints")) {
            // The option still takes a value and its disabled control shows it.
            core->options.setNumber("croppoints", 9);
            QCOMPARE(pages->findChild<QDoubleSpinBox*>("croppoints")->value(), 9.0);
        }
        // Controls that work now are enabled; fractional steps show their decimals.
        for (const char* name : {"savestatus", "checkbox2", "checkbox13", "watermarkx",
                                 "checkbox9x", "checkbox10", "checkbox11"})
            QVERIFY2(pages->findChild<QWidget*>(name)->isEnabled(), name);
        auto* speed = pages->findChild<QDoubleSpinBox*>("spSkinSpinEdit9");
        // A spin box with fractional steps shows two decimals and holds 1.1.
        QCOMPARE(speed->decimals(), 2);
        QCOMPARE(speed->value(), 1.1);
        // Prints how many controls were checked, for the test log.
        qInfo() << later << "controls wait for a later version";
    }

    void secretFieldsEditTheSecretsAndHideThem()
    {
        QWidget* pages = window->viewPanel(View::GlobalSettings);
        const struct {
            const char* field;
            Secrets::Key key;
        } fields[] = {{"proxypassword", Secrets::Key::ProxyPassword},
                      {"tivokey", Secrets::Key::TivoKey}};
        for (const auto& f : fields) {
            auto* edit = pages->findChild<QLineEdit*>(f.field);
            QVERIFY2(edit, f.field);
            // Both fields hide what is typed.
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            edit->setText("s3cr~t");
            // setText does not emit editingFinished, so the test emits it by hand to make the
            // field store the secret.
            emit edit->editingFinished();
            QCOMPARE(core->secrets.value(f.key), QStringLiteral("s3cr~t"));
            // A change in the store shows in the field.
            core->secrets.setValue(f.key, "other");
            QCOMPARE(edit->text(), QStringLiteral("other"));
            auto* problem = pages->findChild<QLabel*>(QLatin1String(f.field) + "problem");
            QVERIFY(problem);
            // The problem label shows only when the secret store is unavailable, and then gives
            // the store's reason.
            QCOMPARE(ShownInItsPage(problem), !core->secrets.storeAvailable());
            if (!core->secrets.storeAvailable())
                QCOMPARE(problem->text(), core->secrets.storeProblem());
        }
        // No option holds a secret.
        for (const OptionDef& def : Options::definitions())
            QVERIFY(QLatin1String(def.name) != "proxypassword");
    }

    void tindleItemsMirrorTheirOptions()
    {
        QMenu* menu = window->findChild<QMenu*>("tindle");
        QVERIFY(menu);
        // The menu object is found under the menu by type, and its signal is watched.
        auto* tindle = menu->findChild<TindleMenu*>();
        QSignalSpy estimates(tindle, &TindleMenu::sizeEstimatesDue);
        const QList<QAction*> actions = menu->actions();
        // Menu actions follow the order of TindleMenu::items, item for item.
        for (int item = 0; item < TindleMenu::items().size(); ++item) {
            QAction* action = actions.at(item);
            const QString option = QLatin1String(TindleMenu::items().at(item).option);
            QCOMPARE(action->text().remove('&'),
                     QLatin1String(TindleMenu::items().at(item).caption));
            // Option to item, both ways round.
            for (const bool on : {true, false, true}) {
                core->options.setChecked(option, on);
                QCOMPARE(action->isChecked(), on);
            }
            // Item to option.
            action->trigger();
            QVERIFY2(!core->options.checked(option), qPrintable(option));
            action->trigger();
            QVERIFY2(core->options.checked(option), qPrintable(option));
        }
        // Only "Time Saver" clicks ask for new estimates (two clicks above).
        QCOMPARE(estimates.count(), 2);
        // Unchecking "Full Screen" goes back to removing the file's bars; checking it clears
        // the other crop modes.
        core->options.setChecked("radiobutton1", true);
        QAction* fullScreen = actions.at(1);
        fullScreen->setChecked(false);
        // Triggering checks the item: "radiobutton3" is set and "radiobutton1" is cleared.
        fullScreen->trigger();
        QVERIFY(core->options.checked("radiobutton3"));
        QVERIFY(!core->options.checked("radiobutton1"));
        // A second trigger unchecks it: "radiobutton3" is cleared and "radiobutton2" is set.
        fullScreen->trigger();
        QVERIFY(!core->options.checked("radiobutton3"));
        QVERIFY(core->options.checked("radiobutton2"));
        QVERIFY(!fullScreen->isChecked());

        // The last item opens the site's page for the menu through the host.
        actions.last()->trigger();
        QCOMPARE(actions.last()->text(), QStringLiteral("Tindle &Help"));
        QCOMPARE(host->openedUrls.last(), QUrl(WebSite + "/tindle/"));
    }

    void powerUserHidesTheFinerControls()
    {
        RunButtons buttons = core->window.runButtons();
        // Turns on the queue bar so the finer controls on the bar exist to be checked.
        buttons.queueBar = true;
        core->window.setRunButtons(buttons);
        const QStringList finer = {"Global settings", "Custom subs",       "Add device",
                                   "Split",           "Move selection up", "shutdown2"};
        // True when any widget with that name counts as shown in its page.
        const auto shown = [&](const QString& name) {
            for (QWidget* widget : window->findChildren<QWidget*>(name))
                if (ShownInItsPage(widget)) return true;
            return false;
        };
        auto* codec = window->findChild<QComboBox*>("codec");
        // Off first, then on: each finer control follows the "PowerUser" option both ways.
        for (const bool on : {false, true}) {
            core->options.setChecked("PowerUser", on);
            for (const QString& name : finer)
                if (!window->findChildren<QWidget*>(name).isEmpty())
                    QVERIFY2(shown(name) == on, qPrintable(name));
            QCOMPARE(ShownInItsPage(codec), on);
            // The info button stays hidden either way, because no variant device is chosen.
            QVERIFY(!ShownInItsPage(window->findChild<QPushButton*>("info"))); // no device yet
            QCOMPARE(ShownInItsPage(window->findChild<QComboBox*>("ac")), on);
        }
        // The option pages stay reachable from Help with the button hidden.
        core->options.setChecked("PowerUser", false);
        QMenu* settings = nullptr;
        // The submenu of Help is taken as the settings menu; if several have one, the last one
        // found is used.
        for (QAction* action : window->menuBar()->actions().last()->menu()->actions())
            if (action->menu()) settings = action->menu();
        QVERIFY(settings);
        auto* tabs = window->findChild<QTabWidget*>("optionpages");
        for (const char* title : {"Automation", "Language settings", "Power", "Device list"}) {
            // Starts from the queue each time, so every item has to bring the settings page
            // forward itself.
            core->views.show(View::Queue);
            for (QAction* action : settings->actions())
                if (action->text().remove('&') == QLatin1String(title)) action->trigger();
            QCOMPARE(core->views.current(), View::GlobalSettings);
            // The item also selects its tab.
            QCOMPARE(tabs->tabText(tabs->currentIndex()), QLatin1String(title));
        }
        // And "Power User" can be switched back on there.
        auto* power = window->viewPanel(View::GlobalSettings)->findChild<QCheckBox*>("PowerUser");
        // The checkbox on the settings page sets the option again, and the hidden settings button
        // shows.
        power->click();
        QVERIFY(core->options.checked("PowerUser"));
        QVERIFY(shown("Global settings"));
    }

private:
    // The objects of one test, reset by cleanup in the reverse of the order init made them.
    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
};

// Provides main, which creates the application object and runs every test slot; the .moc include
// is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
