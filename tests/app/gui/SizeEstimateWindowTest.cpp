// The size estimates and the free space as a person sees them, in the windowed program on a
// real display: the queue of scanned clips shows each one's duration and estimated size, the
// status bar the free space where the files go (a picture is saved), and the large-file
// warning comes once per chosen model.
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kestrova;

namespace {

// The texts of a column of a table view, found by its title.
QStringList ColumnTexts(const QTableView* table, const QString& title)
{
    const QAbstractItemModel* model = table->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->headerData(column, Qt::Horizontal).toString() != title) continue;
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    return {QStringLiteral("<no column %1>").arg(title)};
}

} // namespace

class SizeEstimateWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<test::TestGuiHost>();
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

    void scannedClipsShowDurationSizeAndTheFreeSpace()
    {
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString picture = QStringLiteral(SCREENSHOT_FOLDER "/kestrova-size-estimate.png");
        QFile::remove(picture);
        QTemporaryDir media;
        QVERIFY(media.isValid());
        makeClip(media.filePath(QStringLiteral("Short clip.mp4")), 3);
        makeClip(media.filePath(QStringLiteral("Longer clip.mp4")), 5);
        if (QTest::currentTestFailed()) return;

        // "Apple > iPhone 4": 1000 + 128 kbit/s. The output folder is not made yet.
        core->devicePanel.selectDeviceEntry(QStringLiteral("Apple > iPhone 4"));
        core->devicePanel.setOutputFolder(media.filePath(QStringLiteral("converted")));
        core->scanner.addFolder(media.path());
        core->scanner.scanNow();
        auto* queue = window->findChild<QTableView*>(QStringLiteral("StringGrid1"));
        QVERIFY(queue && queue->isVisible());
        QCOMPARE(queue->model()->rowCount(), 2);
        QStringList rows;
        const QStringList titles = ColumnTexts(queue, QStringLiteral("Filename"));
        const QStringList durations = ColumnTexts(queue, QStringLiteral("Duration"));
        const QStringList sizes = ColumnTexts(queue, QStringLiteral("Filesize"));
        for (int row = 0; row < 2; ++row)
            rows << titles.value(row) + QLatin1Char('|') + durations.value(row) + QLatin1Char('|') +
                        sizes.value(row);
        rows.sort();
        QCOMPARE(rows, QStringList({QStringLiteral("Longer clip|0:00:05|0.70 MB"),
                                    QStringLiteral("Short clip|0:00:03|0.42 MB")}));

        // The status bar shows the free space of the file system the folder will be made on.
        auto* spaceLeft = window->statusBar()->findChild<QLabel*>(QStringLiteral("spaceleft"));
        QVERIFY(spaceLeft && spaceLeft->isVisible());
        const QString mount = QStorageInfo(media.path()).rootPath();
        QVERIFY2(spaceLeft->text().startsWith(QStringLiteral("Drive ") + mount + ": ") &&
                     spaceLeft->text().endsWith(QLatin1String(" MB Available")),
                 qPrintable(spaceLeft->text()));
        QTest::qWait(200);
        QVERIFY(window->grab().save(picture));

        // A faster time saver shortens what is played and what is written.
        core->options.setChecked(QStringLiteral("enableSpeed"), true);
        core->options.setNumber(QStringLiteral("spSkinSpinEdit9"), 1.5);
        QVERIFY(ColumnTexts(queue, QStringLiteral("Duration"))
                    .contains(QStringLiteral("0:00:02(0:00:03)")));
    }

    void theWarningComesOncePerChosenModel()
    {
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        core->devicePanel.selectDeviceEntry(QStringLiteral("Apple > iPhone 4"));
        core->views.show(View::Queue);
        SelectionQueue& queue = core->queueControls.queue;
        queue.setCell(1, Q::Number, QStringLiteral("00001"));
        queue.setCell(1, Q::Kind, QStringLiteral("VIDEO"));
        queue.setCell(1, Q::Title, QStringLiteral("Two hours"));
        queue.setCell(1, Q::RangeSeconds, QStringLiteral("7200"));
        core->options.setChecked(QStringLiteral("warning"), true);
        core->options.setNumber(QStringLiteral("spSkinSpinEdit8"), 2000);

        // The box is answered by a timer, as the user would: first "OK", then Escape.
        QStringList seen;
        bool pressOk = true;
        QTimer answer;
        answer.setInterval(100);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen << box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            if (pressOk)
                box->button(QMessageBox::Ok)->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        answer.start();
        for (const int video : {2500, 2600, 3000})
            core->options.setNumber(QStringLiteral("vq"), video);
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.first().startsWith(
            QLatin1String("The quality settings of your selected profile will create video "
                          "files larger than 2000 MB")));
        QVERIFY(seen.first().contains(QLatin1String("device.\n\nTo avoid")));
        QCOMPARE(core->views.current(), View::Device); // "OK" opens "Modify"

        core->views.show(View::Queue);
        pressOk = false;
        core->devicePanel.selectDeviceEntry(QStringLiteral("Apple > iPhone 4"));
        core->views.show(View::Queue);
        core->options.setNumber(QStringLiteral("vq"), 2500);
        answer.stop();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(core->views.current(), View::Queue); // closed: nothing more
    }

private:
    static void makeClip(const QString& path, int seconds)
    {
        const QStringList arguments =
            QStringLiteral("-hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 "
                           "-f lavfi -i sine=frequency=440 -t %1 -c:v libx264 -preset ultrafast "
                           "-c:a aac -shortest -y")
                .arg(seconds)
                .split(QLatin1Char(' '));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList(arguments) << path);
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
    }

    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::TestGuiHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(SizeEstimateWindowTest)
#include "SizeEstimateWindowTest.moc"
