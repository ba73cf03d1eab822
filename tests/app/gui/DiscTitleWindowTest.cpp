// The track selection window on a real display: a scan of the generated DVD with "Ask for DVD
// track selection." opens it; Preview plays the chosen title inside the window (its colours are
// read back from the screen, and a picture is saved), Stop and the ending of all engines end
// it; OK with only the short title queues only that one; Cancel and the window manager's close
// queue nothing of the disc and leave another queued file as it was.
#include "app/gui/DiscTitleWindow.h"
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "detect/QueueRow.h"
#include "detect/TrackSelection.h"
#include "support/DvdFixture.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kestrova;

namespace {

QString PicturePath(const QString& name)
{
    return QStringLiteral(SCREENSHOT_FOLDER "/") + name;
}

// What the display shows in a widget's place (the engine's picture is not in Qt's drawing).
QImage ScreenImage(const QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// The test picture's colour bars: how many of red, green, blue, yellow, cyan and magenta each
// cover at least 2 % of the image.
int BarColours(const QImage& image)
{
    if (image.isNull()) return 0;
    int counts[6] = {};
    int pixels = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            ++pixels;
            const QColor colour = image.pixelColor(x, y);
            if (colour.hsvSaturation() < 150 || colour.value() < 120) continue;
            const int hue = colour.hsvHue();
            counts[((hue + 30) % 360) / 60]++;
        }
    int colours = 0;
    for (const int count : counts)
        if (count * 50 >= pixels) ++colours;
    return colours;
}

} // namespace

class DiscTitleWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<test::TestGuiHost>();
        host->quietMessages = true;
        core = std::make_unique<MainCore>(*host, QStringLiteral(PACK_FOLDER));
        log = std::make_unique<LogWindow>(core->log, core->folders);
        window = std::make_unique<MainWindow>(*core, *host, log.get(), QStringList{});
        titles =
            std::make_unique<DiscTitleWindow>(core->scanner.discs.selection, *host, window.get());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        core->scanner.scanTimer.stop();
        QFile config(home->engineFolder() + "mplayer/config");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("ao=null\n");
        core->options.setChecked(QStringLiteral("askscanx"), true);
        const test::DvdFixture& dvd = test::GeneratedDvd();
        if (!dvd.ok) QSKIP(qPrintable(dvd.error));
        disc = home->root() + "/Summer Holiday";
        QVERIFY(QProcess::execute("cp", {"-r", dvd.folder, disc}) == 0);
    }
    void cleanup()
    {
        titles.reset();
        window.reset();
        log.reset();
        core.reset();
        host.reset();
        home.reset();
    }

    void previewPlaysInTheWindowAndOkQueuesTheChosenTitle()
    {
        TrackSelection& selection = core->scanner.discs.selection;
        auto* list = titles->findChild<QListWidget*>("spSkinCheckListBox1");
        auto* ok = titles->findChild<QPushButton*>("spSkinButton1");
        auto* preview = titles->findChild<QPushButton*>("spSkinButton2");
        auto* video = titles->findChild<QWidget*>("videowindow1");
        auto* stutter = titles->findChild<QLabel*>("stutterlabel");
        QVERIFY(list && ok && preview && video && stutter);
        QFile::remove(PicturePath("kestrova-disc-preview.png"));
        int colours = 0;
        scanAnswering([&] {
            QTRY_VERIFY(titles->isVisible());
            QCOMPARE(titles->windowTitle(), QStringLiteral("Kestrova"));
            QVERIFY(window->frameGeometry().contains(titles->geometry().center()));
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->item(0)->text(), QStringLiteral("DVD - Summer Holiday_01 - 0:00:13"));
            QCOMPARE(list->item(1)->text(), QStringLiteral("DVD - Summer Holiday_02 - 0:00:07"));
            QCOMPARE(list->item(0)->checkState(), Qt::Checked);
            QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
            QCOMPARE(list->currentRow(), 0);
            QVERIFY(!video->isVisible());

            // The preview draws the title's colour bars inside the panel.
            preview->click();
            QTRY_VERIFY_WITH_TIMEOUT(video->isVisible(), 20000);
            QCOMPARE(preview->text(), QStringLiteral("Stop"));
            QCOMPARE(stutter->text(), QStringLiteral("The preview might stutter. This is normal."));
            QTRY_VERIFY_WITH_TIMEOUT(
                (colours = BarColours(ScreenImage(titles->videoSurface()))) >= 4, 20000);
            QVERIFY(ScreenImage(titles.get()).save(PicturePath("kestrova-disc-preview.png")));
            // Stop ends it.
            preview->click();
            QTRY_VERIFY_WITH_TIMEOUT(!selection.previewPlaying(), 10000);
            QTRY_VERIFY(!video->isVisible());
            QCOMPARE(preview->text(), QStringLiteral("Preview"));
            // Ending every engine ends it too.
            preview->click();
            QTRY_VERIFY_WITH_TIMEOUT(video->isVisible(), 20000);
            core->engine.killAllEngines();
            QTRY_VERIFY_WITH_TIMEOUT(!selection.previewPlaying(), 10000);
            QTRY_VERIFY(!video->isVisible());

            list->item(0)->setCheckState(Qt::Unchecked);
            list->item(1)->setCheckState(Qt::Checked);
            ok->click();
        });
        QVERIFY(colours >= 4);
        QVERIFY(!titles->isVisible());
        QVERIFY(!selection.isOpen());
        QCOMPARE(queuedTitles(), QStringList{"Summer Holiday_02"});
    }

    void cancelAndCloseQueueNothingOfTheDisc_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("Cancel") << false
                                << "Track selection cancelled: nothing of Summer Holiday is queued";
        QTest::newRow("window manager's close")
            << true << "Track selection window closed: nothing of Summer Holiday is queued";
    }
    void cancelAndCloseQueueNothingOfTheDisc()
    {
        QFETCH(bool, closeWindow);
        QFETCH(QString, logLine);
        QTemporaryDir media;
        const QString clip = media.filePath("Beach.mp4");
        QCOMPARE(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                              "testsrc=size=320x240:rate=25:duration=2", clip}),
                 0);
        core->scanner.addFiles({clip});
        core->scanner.scanNow();
        QCOMPARE(queuedTitles(), QStringList{"Beach"});
        const QStringList before = core->queueControls.queue.grid.row(1);

        auto* cancel = titles->findChild<QPushButton*>("spSkinButton3");
        auto* preview = titles->findChild<QPushButton*>("spSkinButton2");
        QVERIFY(cancel && preview);
        scanAnswering([&] {
            QTRY_VERIFY(titles->isVisible());
            // A playing preview ends with the window.
            preview->click();
            QTRY_VERIFY_WITH_TIMEOUT(core->scanner.discs.selection.previewPlaying(), 20000);
            if (closeWindow)
                titles->close();
            else
                cancel->click();
        });
        QVERIFY(!titles->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!core->scanner.discs.selection.previewPlaying(), 10000);
        QCOMPARE(queuedTitles(), QStringList{"Beach"});
        QCOMPARE(core->queueControls.queue.grid.row(1), before);
        QVERIFY2(test::LogMessages(core->log).contains(logLine),
                 qPrintable(test::LogMessages(core->log).join('\n')));
    }

private:
    // Scans the disc while `steps` answer the window from the event loop the scan waits in
    // once the choice is open. A step that fails leaves the window open: it is cancelled, so
    // the scan never hangs.
    void scanAnswering(const std::function<void()>& steps)
    {
        TrackSelection& selection = core->scanner.discs.selection;
        const QMetaObject::Connection opened = connect(
            &selection, &TrackSelection::opened, this,
            [&selection, steps] {
                steps();
                selection.cancel();
            },
            Qt::QueuedConnection);
        core->scanner.addFolder(disc);
        core->scanner.scanNow();
        disconnect(opened);
    }

    QStringList queuedTitles() const
    {
        QStringList result;
        const SelectionQueue& queue = core->queueControls.queue;
        for (int row = 1; row < queue.rowCount(); ++row)
            if (!queue.cell(row, Q::Number).isEmpty()) result << queue.cell(row, Q::Title);
        return result;
    }

    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::TestGuiHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<DiscTitleWindow> titles;
    QString disc;
};

QTEST_MAIN(DiscTitleWindowTest)
#include "DiscTitleWindowTest.moc"
