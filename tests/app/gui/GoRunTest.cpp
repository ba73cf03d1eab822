// The conversion run as a person sees it: the windowed program with a generated clip in the
// queue and a device chosen; "Go" is pressed, the conversion status shows the job's progress
// while the engine runs and then its finished row with its output, which opens from there.
// Pictures of the window are saved before, during and after the run.
#include "app/MainCore.h"
#include "app/gui/GuiHost.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kestrova;

namespace {

using TestHost = test::TestGuiHost;

// A text of a row of a table view, found by its column title.
QString CellText(const QTableView* table, int row, const QString& columnTitle)
{
    const QAbstractItemModel* model = table->model();
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == columnTitle)
            return model->index(row, column).data().toString();
    return QStringLiteral("<no column %1>").arg(columnTitle);
}

QString PicturePath(const QString& name)
{
    return QStringLiteral(SCREENSHOT_FOLDER "/") + name;
}

} // namespace

class GoRunTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<TestHost>();
        core = std::make_unique<MainCore>(*host, QStringLiteral(PACK_FOLDER));
        log = std::make_unique<LogWindow>(core->log, core->folders);
        window = std::make_unique<MainWindow>(*core, *host, log.get(), QStringList{});
    }
    void cleanup()
    {
        window.reset();
        log.reset();
        core.reset();
        host.reset();
        home.reset();
    }

    void goConvertsTheQueueWhileTheStatusViewShowsProgress()
    {
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (const char* name : {"before", "running", "after"})
            QFile::remove(PicturePath(QStringLiteral("kestrova-go-%1.png").arg(name)));
        QTemporaryDir media;
        QVERIFY(media.isValid());
        const QString clip = media.filePath(QStringLiteral("Holiday clip.mp4"));
        const QString outputFolder = media.filePath(QStringLiteral("converted"));
        QVERIFY(QDir().mkpath(outputFolder));
        makeClip(clip);
        if (QTest::currentTestFailed()) return;

        // The device and the output folder are chosen; the clip is added and scanned.
        core->devicePanel.selectDeviceEntry(QStringLiteral("Apple > iPhone 4"));
        core->devicePanel.setOutputFolder(outputFolder);
        core->scanner.addFiles({clip});
        core->scanner.scanNow();
        auto* stack = window->findChild<QStackedWidget*>();
        auto* queue = window->findChild<QTableView*>(QStringLiteral("StringGrid1"));
        auto* jobs = window->findChild<QTableView*>(QStringLiteral("g2"));
        auto* statusLine = window->findChild<QLabel*>(QStringLiteral("status"));
        auto* go = window->findChild<QPushButton*>(QStringLiteral("Go"));
        QVERIFY(queue && jobs && statusLine && go);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("g1"));
        QCOMPARE(queue->model()->rowCount(), 1);
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("model"))->currentText(),
                 QStringLiteral("iPhone 4"));
        QVERIFY(go->isVisible());
        QTest::qWait(200);
        QVERIFY(window->grab().save(PicturePath(QStringLiteral("kestrova-go-before.png"))));

        // The run happens inside the click: a timer watches the window meanwhile. A message
        // box would wait for a person, so it is noted and closed.
        const QRegularExpression progress(
            QStringLiteral(R"(^\d+:\d\d:\d\d of \d+:\d\d:\d\d, \d+\.\d\dx, \d+\.\d\d%, )"));
        QStringList messages;
        QStringList seenStatuses;
        QString progressText;
        bool statusInFront = false;
        bool stopShown = false;
        bool controlsOff = false;
        auto* addVideos = window->findChild<QPushButton*>(QStringLiteral("Add videos"));
        bool barMoved = false;
        bool runningSaved = false;
        QTimer watcher;
        watcher.setInterval(200);
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                messages << (box ? box->text() : modal->objectName());
                modal->close();
                return;
            }
            if (jobs->model()->rowCount() < 1) return;
            const QString status = CellText(jobs, 0, QStringLiteral("Status"));
            if (seenStatuses.isEmpty() || seenStatuses.last() != status) seenStatuses << status;
            if (!progressText.isEmpty() || status != QLatin1String("Converting")) return;
            if (!progress.match(statusLine->text()).hasMatch()) return;
            progressText = statusLine->text();
            statusInFront =
                stack->currentWidget() == window->viewPanel(View::Status) && jobs->isVisible();
            auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressbar1"));
            barMoved = bar && bar->isVisible() && bar->value() > 0;
            stopShown = window->findChild<QPushButton*>(QStringLiteral("Stop"))->isVisible() &&
                        !go->isVisible();
            // What the run converts cannot be changed while it runs.
            controlsOff = !addVideos->isEnabled() && !window->viewPanel(View::Device)->isEnabled();
            runningSaved =
                window->grab().save(PicturePath(QStringLiteral("kestrova-go-running.png")));
        });
        // The user is busy in another window meanwhile.
        QWidget elsewhere;
        elsewhere.setWindowTitle(QStringLiteral("Another program"));
        elsewhere.resize(200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(!window->isActiveWindow());
        watcher.start();
        QTest::mouseClick(go, Qt::LeftButton);
        watcher.stop();

        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QStringLiteral(" | "))));
        QVERIFY2(!progressText.isEmpty(),
                 qPrintable(QStringLiteral("no progress seen; statuses: ") +
                            seenStatuses.join(QStringLiteral(" | "))));
        QVERIFY(statusInFront);
        QVERIFY(stopShown);
        QVERIFY(controlsOff);
        QVERIFY(addVideos->isEnabled());
        QVERIFY(window->viewPanel(View::Device)->isEnabled());
        QVERIFY(barMoved);
        QVERIFY(runningSaved);
        QVERIFY(!core->flags.conversionActive);

        // The end of the run says how many files were made, where, and how many failed; the
        // bar is full; the user in the other window gets a notification that says the same.
        const QStringList produced = core->run.producedFiles();
        QCOMPARE(produced.size(), 1);
        const QString made = QStringLiteral("Conversions completed: 1 file(s) made in %1, 0 failed")
                                 .arg(QDir(outputFolder).absolutePath());
        QCOMPARE(statusLine->text(), made);
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressbar1"));
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(host->notifications, QStringList{QStringLiteral("Kestrova: ") + made});
        QVERIFY(
            core->log.lines().join('\n').contains(QStringLiteral("Output: ") + produced.first()));

        // The run brings the queue back; "Status" shows the finished job again.
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("g1"));
        QVERIFY(go->isVisible());
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Status")),
                          Qt::LeftButton);
        QCOMPARE(stack->currentWidget(), window->viewPanel(View::Status));
        QVERIFY(jobs->isVisible());
        QCOMPARE(jobs->model()->rowCount(), 1);
        const QString finished = CellText(jobs, 0, QStringLiteral("Status"));
        QVERIFY2(finished.startsWith(QLatin1String("Finished (")) &&
                     finished.endsWith(QLatin1String("x)")),
                 qPrintable(finished));
        QCOMPARE(CellText(jobs, 0, QStringLiteral("Filename")), QStringLiteral("Holiday clip.mp4"));

        const QFileInfo output(produced.first());
        QCOMPARE(output.absolutePath(), QDir(outputFolder).absolutePath());
        QCOMPARE(output.suffix(), QStringLiteral("mp4"));
        QVERIFY(output.size() > 0);
        QCOMPARE(CellText(jobs, 0, QStringLiteral("Output")), produced.first());

        // "Open folder" and "Play" wait for a finished row to be selected; then they open the
        // output's folder and the output through the desktop.
        auto* openFolder = window->findChild<QPushButton*>(QStringLiteral("Open folder"));
        auto* play = window->findChild<QPushButton*>(QStringLiteral("Play"));
        QVERIFY(openFolder && play);
        QVERIFY(openFolder->isVisible() && play->isVisible());
        QVERIFY(!openFolder->isEnabled() && !play->isEnabled());
        jobs->selectRow(0);
        QVERIFY(openFolder->isEnabled() && play->isEnabled());
        const QUrl folderUrl = QUrl::fromLocalFile(QDir(outputFolder).absolutePath());
        const QUrl fileUrl = QUrl::fromLocalFile(produced.first());
        QTest::mouseClick(openFolder, Qt::LeftButton);
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(host->openedUrls, QList<QUrl>({folderUrl, fileUrl}));
        // A double click on the row plays it; its context menu offers both.
        const QRect cell = jobs->visualRect(jobs->model()->index(0, 0));
        emit jobs->doubleClicked(jobs->model()->index(0, 0));
        QCOMPARE(host->openedUrls.size(), 3);
        QCOMPARE(host->openedUrls.last(), fileUrl);
        QStringList menuItems;
        QTimer::singleShot(200, this, [&menuItems] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions())
                menuItems << action->text() + (action->isEnabled() ? "" : " (off)");
            menu->actions().first()->trigger();
            menu->close();
        });
        emit jobs->customContextMenuRequested(cell.center());
        QCOMPARE(menuItems, QStringList({QStringLiteral("Open fol&der"), QStringLiteral("P&lay")}));
        QCOMPARE(host->openedUrls.size(), 4);
        QCOMPARE(host->openedUrls.last(), folderUrl);

        QTest::qWait(200);
        QVERIFY(window->grab().save(PicturePath(QStringLiteral("kestrova-go-after.png"))));

        // An output deleted since opens nothing, and the buttons go off.
        QVERIFY(QFile::remove(produced.first()));
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(host->openedUrls.size(), 4);
        QVERIFY(!play->isEnabled() && !openFolder->isEnabled());

        // The end of a run while the window is active sends no notification.
        elsewhere.close();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        emit core->run.runFinished(true);
        QCOMPARE(host->notifications.size(), 1);
    }

    // A first run by keyboard alone: files added, "Go" asks for the device and shows the
    // device page, a device is found and chosen, and "Go" converts for it.
    void firstRunByKeyboardAsksForTheDeviceThenConverts()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        host->quietMessages = true;
        QTemporaryDir media;
        QVERIFY(media.isValid());
        const QString clip = media.filePath(QStringLiteral("First clip.mp4"));
        makeClip(clip, QStringLiteral("320x240"), 3);
        if (QTest::currentTestFailed()) return;
        auto* stack = window->findChild<QStackedWidget*>();
        auto* queue = window->findChild<QTableView*>(QStringLiteral("StringGrid1"));
        auto* jobs = window->findChild<QTableView*>(QStringLiteral("g2"));
        auto* targets = window->findChild<QLabel*>(QStringLiteral("targetdevices"));
        QVERIFY(stack && queue && jobs && targets);
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };

        // Ctrl+O: the file dialog (the test host) answers with the clip; the scan fills the
        // queue.
        host->files = {clip};
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(host->filesAsked, 1);
        QTRY_COMPARE_WITH_TIMEOUT(queue->model()->rowCount(), 1, 30000);
        QTRY_VERIFY(core->window.runButtons().go);
        QCOMPARE(targets->text(), QStringLiteral("no device chosen yet: choose one before Go"));

        // Ctrl+Return: no run; the question, and the device page with the search in focus.
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(host->informed,
                 QStringList{QStringLiteral("Choose the device to convert for first.")});
        QCOMPARE(stack->currentWidget(), window->viewPanel(View::Device));
        QCOMPARE(jobs->model()->rowCount(), 0);
        QVERIFY(!core->flags.runInProgress);
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchbox"));
        auto* results = window->findChild<QListWidget*>(QStringLiteral("searchresults"));
        QVERIFY(search && results);
        QTRY_COMPARE(QApplication::focusWidget(), search);

        // The device is typed, found, reached with Tab and the arrow keys and chosen with Enter.
        QTest::keyClicks(search, QStringLiteral("iphone 4"));
        press(Qt::Key_Return);
        const QString wanted = QStringLiteral("Apple > iPhone 4");
        QCOMPARE(results->findItems(wanted, Qt::MatchExactly).size(), 1);
        for (int step = 0; step < 5 && QApplication::focusWidget() != results; ++step)
            press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), results);
        for (int step = 0; step <= results->count(); ++step) {
            if (results->currentItem() && results->currentItem()->text() == wanted) break;
            press(Qt::Key_Down);
        }
        QCOMPARE(results->currentItem()->text(), wanted);
        press(Qt::Key_Return);
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Model], QStringLiteral("iPhone 4"));
        QCOMPARE(targets->text(), wanted);

        // Ctrl+Return again: the run converts for the chosen device and ends.
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!core->flags.runInProgress && !core->flags.conversionActive,
                                 120000);
        QCOMPARE(host->informed.size(), 1);
        QCOMPARE(jobs->model()->rowCount(), 1);
        const QString status = CellText(jobs, 0, QStringLiteral("Status"));
        QVERIFY2(status.startsWith(QLatin1String("Finished (")), qPrintable(status));
        QCOMPARE(CellText(jobs, 0, QStringLiteral("Device")), QStringLiteral("IPHONE 4"));
        const QStringList produced = core->run.producedFiles();
        QCOMPARE(produced.size(), 1);
        QVERIFY(QFileInfo(produced.first()).size() > 0);
        QCOMPARE(QFileInfo(produced.first()).absolutePath(),
                 QDir(core->folders.outputFolder).absolutePath());

        // The status view (Alt+S) shows where the file went; the row reached by keyboard offers
        // "Open folder" (Alt+D), which opens the output's folder.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier); // buttons click after a beat
        QTRY_COMPARE(stack->currentWidget(), window->viewPanel(View::Status));
        QCOMPARE(CellText(jobs, 0, QStringLiteral("Output")), produced.first());
        for (int step = 0; step < 20 && QApplication::focusWidget() != jobs; ++step)
            press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), jobs);
        press(Qt::Key_Space); // selects the row that has the cursor
        auto* openFolder = window->findChild<QPushButton*>(QStringLiteral("Open folder"));
        QVERIFY(openFolder);
        QTRY_VERIFY(openFolder->isEnabled());
        host->openedUrls.clear();
        QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(host->openedUrls,
                     QList<QUrl>{QUrl::fromLocalFile(QFileInfo(produced.first()).absolutePath())});
    }

private:
    // A clip with a picture and a tone. The first progress text comes with the conversion
    // timer's second tick, about two seconds in: the clip keeps even a fast machine busy for
    // several seconds.
    static void makeClip(const QString& path, const QString& size = QStringLiteral("640x480"),
                         int seconds = 40)
    {
        QStringList arguments =
            QStringLiteral("-hide_banner -loglevel error -f lavfi -i testsrc2=size=%1:rate=30 "
                           "-f lavfi -i sine=frequency=440:sample_rate=48000 -t %2 "
                           "-c:v libx264 -preset ultrafast -c:a aac -y")
                .arg(size)
                .arg(seconds)
                .split(QLatin1Char(' '));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), arguments << path);
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
    }

    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(GoRunTest)
#include "GoRunTest.moc"
