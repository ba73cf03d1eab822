#include "app/gui/MainWindow.h"
#include "app/MainCore.h"
#include "app/SingleInstance.h"
#include "app/gui/GuiHost.h"
#include "app/gui/LogWindow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using namespace kestrova;

namespace {

using TestHost = test::TestGuiHost;

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<TestHost>();
        core = std::make_unique<MainCore>(*host);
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

    void creationRunsTheStartUpSequence()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Orvantis Kestrova"));
        QVERIFY(window->isVisible());
        QVERIFY(window->acceptDrops());
        auto* stack = window->findChild<QStackedWidget*>();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("addstuff"));
        for (const char* name : {"Go", "Skip", "Wait", "Stop"})
            QVERIFY(!window->findChild<QPushButton*>(name)->isVisible());
        QCOMPARE(window->findChild<QLabel*>("status")->text(), QString());
        QVERIFY(core->log.lines().last().endsWith(" *  "));
    }

    void viewsComeToTheFront()
    {
        auto* stack = window->findChild<QStackedWidget*>();
        auto* settings = window->findChild<QPushButton*>("Global settings");
        settings->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("gs"));
        QCOMPARE(settings->text(), QStringLiteral("Hide settings"));
        settings->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("addstuff"));
        QCOMPARE(settings->text(), QStringLiteral("Global settings"));

        window->findChild<QPushButton*>("Modify")->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("device"));
        // While converting, the conversion status comes back to the front.
        core->flags.conversionActive = true;
        window->findChild<QPushButton*>("Add videos")->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("conversionstatus"));
    }

    void droppedFilesReachThePendingList()
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/v/a b.mkv"), QUrl::fromLocalFile("/v/c.mp4"),
                      QUrl("https://example.org/x.mp4")});
        // As the system delivers a drop: enter first, then drop on the same widget.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QCOMPARE(core->scanner.pendingInput.entries(),
                 QStringList({"/v/a b.mkv", "/v/c.mp4", " "}));
        QCOMPARE(window->findChild<QLabel*>("status")->text(), QStringLiteral("2 items added"));
        QVERIFY(core->scanner.scanTimer.isActive());
    }

    void priorityBoxIsBoundToTheOption()
    {
        auto* box = window->findChild<QComboBox*>("prioritybox1");
        QCOMPARE(box->currentText(), QStringLiteral("NORMAL"));
        box->setCurrentIndex(3);
        QCOMPARE(core->options.index("prioritybox1"), 3);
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
        QCOMPARE(window->findChild<QComboBox*>("codec")->currentText(),
                 QStringLiteral("h264_apple"));
        QCOMPARE(window->findChild<QComboBox*>("screensize")->currentText(),
                 QStringLiteral(" 960 x  640"));
        QCOMPARE(window->findChild<QDoubleSpinBox*>("vq")->value(), 1000.0);
        QCOMPARE(window->findChild<QDoubleSpinBox*>("aq")->value(), 128.0);
        QCOMPARE(window->findChild<QComboBox*>("ac")->currentText(), QStringLiteral("Stereo"));
        QCOMPARE(window->findChild<QSlider*>("frps")->value(), 30);
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Model], QStringLiteral("iPhone 4"));
        auto* info = window->findChild<QPushButton*>("info");
        QVERIFY(!info->isVisibleTo(window.get()));
        model->setCurrentIndex(model->findText("iPhone 4 HQ"));
        QVERIFY(info->isVisibleTo(window.get()));
        QCOMPARE(window->findChild<QDoubleSpinBox*>("vq")->value(), 1100.0);

        // The search finds base models; a click on a result chooses it.
        auto* search = window->findChild<QLineEdit*>("searchbox");
        QTest::keyClicks(search, "IPOD VIDEO");
        QTest::keyClick(search, Qt::Key_Return);
        auto* results = window->findChild<QListWidget*>("searchresults");
        const auto found = results->findItems("Apple > iPod Video", Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                          results->visualItemRect(found.first()).center());
        QCOMPARE(model->currentText(), QStringLiteral("iPod Video"));
        QCOMPARE(window->findChild<QPushButton*>("searchbutton")->text(), QStringLiteral("search"));

        // The device list is built when its page is first shown.
        window->findChild<QPushButton*>("Global settings")->click();
        auto* pages = window->findChild<QTabWidget*>("gs");
        auto* list = window->findChild<QListWidget*>("devicelistbox");
        QCOMPARE(list->count(), 0);
        pages->setCurrentWidget(window->findChild<QWidget*>("devicelist"));
        QCOMPARE(list->count(), 1568);
        QCOMPARE(window->findChild<QLabel*>("devicelistcount")->text(),
                 QStringLiteral("1567 Device profiles"));
    }

    void logWindowClearsAndSaves()
    {
        auto* list = log->findChild<QAbstractItemView*>("applog");
        QCOMPARE(list->currentIndex().row(), core->log.rowCount() - 1);
        log->findChild<QPushButton*>("clear")->click();
        QCOMPARE(core->log.rowCount(), 0);
        core->log.write("fresh");
        QCOMPARE(list->currentIndex().row(), 0);
        const QString path = home->root() + "/saved log.txt";
        QVERIFY(log->saveTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith(" * fresh\r\n"));
    }

    void secondStartShowsTheRunningAlreadyMessage()
    {
        QString shown;
        QTimer::singleShot(100, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        SingleInstance nobody(home->root() + "/no-such-socket");
        QCOMPARE(RejectSecondStart(nobody, {"/v/x.mkv"}, *host), 0);
        QCOMPARE(shown, QStringLiteral("Kestrova appears to be running already!\n\n"
                                       "If you are experiencing complications,\n"
                                       "please restart your computer."));
    }

    void closingRunsTheOrderlyShutdown()
    {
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
        QVERIFY2(shown.startsWith("Unable to save the file types, "), qPrintable(shown));
        QVERIFY2(shown.contains(home->settingsFolder() + "supported_vid.txt"), qPrintable(shown));
        QCOMPARE(host->terminated, 1);
    }

private:
    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
