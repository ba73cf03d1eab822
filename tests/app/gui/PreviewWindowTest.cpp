// The preview window on a real display with the real player: a two-colour clip drawn inside the
// panel (read back from the screen, before and after a resize and a brightness change, and
// saved as a picture), no player left after closing; points on a transport stream that starts at
// second 606; a chapter jump on a Matroska file; the border detection on a letterboxed clip.
#include "app/gui/PreviewWindow.h"
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "app/gui/VideoSurface.h"
#include "base/NumberText.h"
#include "detect/QueueRow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace kestrova;

namespace {

QString PicturePath(const QString& name)
{
    return QStringLiteral(SCREENSHOT_FOLDER "/") + name;
}

// What the display shows in a widget's place (the player's picture is not in Qt's drawing).
QImage ScreenImage(const QWidget* widget)
{
    // Grabbing window 0 reads the whole screen, so the widget's corner has to be given in global
    // coordinates.
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// True when each channel lies within `tolerance` of the expected value; for example (230, 20, 10)
// against red (255, 0, 0) passes at the default 60, since the largest difference is 25.
bool Near(QColor colour, int r, int g, int b, int tolerance = 60)
{
    return std::abs(colour.red() - r) <= tolerance && std::abs(colour.green() - g) <= tolerance &&
           std::abs(colour.blue() - b) <= tolerance;
}

// Formats a colour as "(r, g, b)" for the failure messages.
QString Describe(QColor colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// Runs ffmpeg with errors-only output and -y so that an existing file is overwritten; it succeeds
// only if ffmpeg finishes within 60 seconds and exits with 0, so a missing ffmpeg or a failed
// encode returns false.
bool MakeMedia(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

} // namespace

// Each test gets fresh objects from init and loses them in cleanup, while the temporary directory
// `media` lives as long as the test object and holds the clips that each test generates with
// ffmpeg.
class PreviewWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Builds the objects in dependency order: home, host, core with the pack folder, log window,
    // main window, then the preview, which is built on the core.
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<test::TestGuiHost>();
        host->quietMessages = true;
        core = std::make_unique<MainCore>(*host, QStringLiteral(PACK_FOLDER));
        log = std::make_unique<LogWindow>(core->log, core->folders);
        window = std::make_unique<MainWindow>(*core, *host, log.get(), QStringList{});
        preview = std::make_unique<PreviewWindow>(*core);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The automatic scan timer is stopped, so files are scanned only when a test calls
        // scanNow.
        core->scanner.scanTimer.stop();
        // Writes ao=null into the player's config in the engine folder, so the player runs without
        // an audio device.
        QFile config(home->engineFolder() + "mplayer/config");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("ao=null\n");
        QVERIFY(media.isValid());
    }
    void cleanup()
    {
        // Tears down in the reverse of init's order, because each later object was built on the
        // earlier ones.
        preview.reset();
        window.reset();
        log.reset();
        core.reset();
        host.reset();
        home.reset();
    }

    void drawsTheClipInsideThePanelAndClosingEndsThePlayer()
    {
        // Red on the left, blue on the right; long enough to look at it twice.
        const QString clip = media.filePath(QStringLiteral("Two colours.avi"));
        // Two 160x240 colour fields side by side give a 320x240 clip, red on the left and blue on
        // the right, 12 seconds at 25 frames per second with a keyframe every second.
        QVERIFY(MakeMedia({"-f", "lavfi", "-i",
                           "color=c=red:s=160x240:d=12[l];color=c=blue:s=160x240:d=12[r];"
                           "[l][r]hstack,format=yuv420p",
                           "-r", "25", "-g", "25", "-c:v", "mpeg4", "-q:v", "2", clip}));
        queueAndOpen(clip, Opening::QueueDoubleClick);
        PreviewControls& controls = core->preview;
        QVERIFY(controls.playing());
        // The player must be handed a window id, so that it draws into the panel and not into a
        // window of its own.
        QVERIFY(controls.lastCommandLine().contains(QStringLiteral(" -wid ")));
        // The title is the file name without its extension.
        QCOMPARE(preview->windowTitle(), QStringLiteral("Two colours"));
        VideoSurface* panel = preview->videoSurface();
        QCOMPARE(panel->objectName(), QStringLiteral("preview2"));

        // The old picture is removed first, so a failed save cannot leave an earlier picture in
        // its place.
        QFile::remove(PicturePath(QStringLiteral("kestrova-preview.png")));
        checkColours(panel, QColor(255, 0, 0), QColor(0, 0, 255));
        QVERIFY(
            ScreenImage(preview.get()).save(PicturePath(QStringLiteral("kestrova-preview.png"))));

        // A larger window: the panel grows, and the picture fills it to its far corner.
        const QSize before = panel->size();
        // Grows the window by 260x180; the panel has to gain more than 100 pixels of width before
        // the colours are checked again.
        preview->resize(preview->width() + 260, preview->height() + 180);
        QTRY_VERIFY(panel->width() > before.width() + 100);
        checkColours(panel, QColor(255, 0, 0), QColor(0, 0, 255));

        // "Brightness:" lightens both halves.
        auto* brightness = preview->findChild<QSlider*>(QStringLiteral("jvtrackbar2"));
        QVERIFY(brightness);
        // A slider value of 16 is stored as 80 in the device row's brightness cell.
        brightness->setValue(16);
        QCOMPARE(core->devicePanel.dq.current()[DeviceRow::Brightness], QStringLiteral("80"));
        // Waits up to 5 seconds for the left quarter's green to rise above 90, which pure red
        // lacks, as the sign that the brighter picture is on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(
            ScreenImage(panel).pixelColor(panel->width() / 4, panel->height() / 2).green() > 90,
            5000);
        const QImage lighter = ScreenImage(panel);
        const QColor left = lighter.pixelColor(panel->width() / 4, panel->height() / 2);
        const QColor right = lighter.pixelColor(panel->width() * 3 / 4, panel->height() / 2);
        // Lightened red keeps its red high and gains blue; lightened blue gains red.
        QVERIFY2(left.red() > 200 && left.blue() > 90, qPrintable(Describe(left)));
        QVERIFY2(right.blue() > 200 && right.red() > 90, qPrintable(Describe(right)));

        // The settings come with "Power User"; a crop slider lays its band over the picture.
        auto* settings = preview->findChild<QWidget*>(QStringLiteral("settingspanel"));
        QVERIFY(settings && !settings->isVisible());
        core->options.setChecked(QStringLiteral("PowerUser"), true);
        QTRY_VERIFY(settings->isVisible());
        // The 18 ratios, and the row's own ratio after them when it is none of them.
        auto* aspect = preview->findChild<QComboBox*>(QStringLiteral("aspectbox"));
        QCOMPARE(aspect->count(), 19);
        for (int i = 0; i < 18; ++i)
            QCOMPARE(aspect->itemText(i), PreviewControls::aspectEntries().at(i));
        // The clip is 320x240, so its own ratio shows as 1.3333:1, the entry after the fixed ones.
        QCOMPARE(aspect->currentText(), QStringLiteral("1.3333:1"));
        auto* cropLeft = preview->findChild<QSlider*>(QStringLiteral("lt"));
        // 160 is half of the clip's 320-pixel width.
        QCOMPARE(cropLeft->maximum(), 160);
        cropLeft->setValue(80);
        // The slider value goes into the queue row's crop-left cell unchanged.
        QCOMPARE(cell(Q::CropLeft), QStringLiteral("80"));
        auto* band = preview->findChild<QWidget*>(QStringLiteral("left"));
        QTRY_VERIFY(band->isVisible());
        QCOMPARE(band->geometry().topLeft(), panel->geometry().topLeft());
        // The band scales the 80 cropped source pixels to the panel's width: for a 440-pixel
        // panel, 80*440/320 = 110, so the band must be 111 pixels wide.
        QCOMPARE(band->width(), int(RoundHalfEven(80.0 * panel->width() / 320)) + 1);

        // Closing the window ends the player.
        const pid_t player = core->engine.runner.processId();
        QVERIFY(player > 0);
        preview->close();
        QVERIFY(!controls.playing());
        QVERIFY(!core->flags.engineBusy());
        // kill with signal 0 only tests whether the process exists, and it fails once the player
        // has exited.
        QTRY_VERIFY(::kill(player, 0) != 0);
    }

    void pointsOnAStreamThatStartsAtSecond606()
    {
        const QString clip = media.filePath(QStringLiteral("Late start.ts"));
        // -output_ts_offset 606, with zero mux delay and preload, makes the timestamps of this
        // 8-second stream begin at second 606.
        QVERIFY(MakeMedia({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=8", "-c:v", "mpeg2video",
                           "-g", "25", "-muxdelay", "0", "-muxpreload", "0", "-output_ts_offset",
                           "606", clip}));
        queueAndOpen(clip);
        PreviewControls& controls = core->preview;
        // Positions follow the stream's timestamps, so 607 means one second into the clip.
        QTRY_VERIFY_WITH_TIMEOUT(controls.position() >= 607, 15000);
        QCOMPARE(controls.streamStart(), 600.0);

        controls.setStartPoint(); // pauses the player
        // The row's points count from the stream start of 600, so a position of 607 gives a start
        // of 7.
        const qint64 start = controls.position() - 600;
        QCOMPARE(cell(Q::RangeStart), QString::number(start));
        QTest::qWait(300); // the queue view shows the row's new values; the player goes on
        QVERIFY(controls.playing());
        controls.videoClick(); // plays on
        // Waits until the position is 2 seconds past the start point (start + 600 + 2) before
        // setting the stop point.
        QTRY_VERIFY_WITH_TIMEOUT(controls.position() >= start + 602, 10000);
        controls.setStopPoint();
        const qint64 stop = controls.position() - 600;
        QCOMPARE(cell(Q::RangeEnd), QString::number(stop));
        QCOMPARE(cell(Q::RangeSeconds), QString::number(stop - start));
        QCOMPARE(cell(Q::Duration), FormatClock(double(stop - start)));
        // %2 is used twice because the current position equals the stop point that was just set.
        QCOMPARE(controls.statusText(),
                 QStringLiteral("Current: %2, Start: %1 (%3s), Stop: %2 (%4s), Total: %5, Real: %6")
                     .arg(FormatClock(double(start)), FormatClock(double(stop)),
                          QString::number(start), QString::number(stop),
                          FormatClock(double(stop - start)),
                          FormatClock(ParseNumber(cell(Q::Length)))));
        // button1 shows the start point as a clock.
        QCOMPARE(preview->findChild<QPushButton*>(QStringLiteral("button1"))->text(),
                 FormatClock(double(start)));
        preview->close();
    }

    void sceneTwoMovesTheSliderToTheSecondChapter()
    {
        const QString chapters = media.filePath(QStringLiteral("chapters.txt"));
        QFile text(chapters);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // Two chapters timed in milliseconds: One from 0 to 5 s, and Two from 5 to 9 s.
        text.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5000\ntitle=One\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=5000\nEND=9000\ntitle=Two\n");
        text.close();
        const QString clip = media.filePath(QStringLiteral("Scenes.mkv"));
        // -map_metadata 1 and -map_chapters 1 take the chapters from the second input, the text
        // file.
        QVERIFY(MakeMedia({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=9", "-i", chapters,
                           "-map_metadata", "1", "-map_chapters", "1", "-c:v", "mpeg4", "-g", "25",
                           clip}));
        queueAndOpen(clip);
        PreviewControls& controls = core->preview;
        auto* slider = preview->findChild<QSlider*>(QStringLiteral("trackbar2"));
        QVERIFY(slider);
        // Waits until the scanner's identify has reported a playback position, so the player is
        // known to be answering.
        QTRY_VERIFY_WITH_TIMEOUT(core->scanner.identify.lastPlaybackPosition >= 0, 15000);
        QVERIFY(controls.position() <= 2);
        // Scene 2 starts at 5 seconds, so within 1.5 s the position has to land within one second
        // of 5, and the slider has to show the same value.
        controls.setScene(2);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(controls.position() - 5) <= 1, 1500);
        QCOMPARE(slider->value(), controls.position());
        preview->close();
    }

    void detectBordersOnALetterboxedClip()
    {
        const QString clip = media.filePath(QStringLiteral("Letterboxed.mpg"));
        // A 720x432 picture padded to 720x576, with 72 black rows above it and 72 below.
        QVERIFY(
            MakeMedia({"-f", "lavfi", "-i", "testsrc2=s=720x432:r=25:d=6", "-vf",
                       "pad=720:576:0:72", "-c:v", "mpeg2video", "-q:v", "2", "-g", "25", clip}));
        queueAndOpen(clip);
        PreviewControls& controls = core->preview;
        QTRY_VERIFY_WITH_TIMEOUT(controls.position() >= 1, 15000);
        // Clicking spSkinSpeedButton3 runs the detection, which writes the crop filter into the
        // row.
        preview->findChild<QPushButton*>(QStringLiteral("spSkinSpeedButton3"))->click();
        // The crop keeps 416 rows from row 80, which ends at row 496; the picture itself spans
        // rows 72 to 504, so the crop lies 8 rows inside it on each edge.
        QCOMPARE(cell(Q::CropFilter), QStringLiteral("crop=720:416:0:80"));
        // The preview plays again afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(controls.playing(), 10000);
        preview->close();
        QVERIFY(!controls.playing());
    }

private:
    // Reads column `column` of queue row 1, the row that queueAndOpen selects for the test's only
    // clip.
    QString cell(int column) const { return core->queueControls.queue.cell(1, column); }

    // Directly calls openPreview; QueueDoubleClick instead emits the queue view's doubleClicked
    // signal on its first index.
    enum class Opening { Directly, QueueDoubleClick };
    // Queues the clip, makes it the current row and opens the preview on it.
    void queueAndOpen(const QString& clip, Opening opening = Opening::Directly)
    {
        core->scanner.addFiles({clip});
        core->scanner.scanNow();
        // Scanning counts as done once the row's length cell is filled, which is allowed up to 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!core->queueControls.queue.cell(1, Q::Length).isEmpty(), 30000);
        core->queueControls.queue.selectRow(1);
        core->queueControls.queueRowClick();
        // A fixed 480x420 size gives every test the same starting geometry for the panel.
        preview->resize(480, 420);
        if (opening == Opening::QueueDoubleClick) {
            auto* queue = window->findChild<QTableView*>(QStringLiteral("StringGrid1"));
            QVERIFY(queue);
            // Emits the view's doubleClicked signal on model index (0, 0) instead of clicking with
            // the mouse.
            emit queue->doubleClicked(queue->model()->index(0, 0));
        } else {
            preview->openPreview();
        }
        QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
        // If playback did not start, the failure message shows the player's command line.
        QVERIFY2(core->preview.playing(), qPrintable(core->preview.lastCommandLine()));
    }

    // Both halves of the panel, and the pixels next to its far corner, show the clip's colours.
    void checkColours(const QWidget* panel, QColor left, QColor right)
    {
        // Samples the centres of both halves and the pixels 3 in from the top-left and 4 in from
        // the bottom-right, so a picture that stops short of the panel's far edges fails.
        const auto matches = [&] {
            const QImage image = ScreenImage(panel);
            const int w = image.width();
            const int h = image.height();
            return Near(image.pixelColor(w / 4, h / 2), left.red(), left.green(), left.blue()) &&
                   Near(image.pixelColor(w * 3 / 4, h / 2), right.red(), right.green(),
                        right.blue()) &&
                   Near(image.pixelColor(3, 3), left.red(), left.green(), left.blue()) &&
                   Near(image.pixelColor(w - 4, h - 4), right.red(), right.green(), right.blue());
        };
        // Retries for up to 15 seconds while the player draws; after that the failure reports the
        // colours that were actually seen.
        if (QTest::qWaitFor(matches, 15000)) return;
        const QImage image = ScreenImage(panel);
        QFAIL(qPrintable(
            QStringLiteral("the panel shows %1 and %2, %3 at its far corner")
                .arg(Describe(image.pixelColor(image.width() / 4, image.height() / 2)),
                     Describe(image.pixelColor(image.width() * 3 / 4, image.height() / 2)),
                     Describe(image.pixelColor(image.width() - 4, image.height() - 4)))));
    }

    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::TestGuiHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<PreviewWindow> preview;
    // Made once with the test object, so all tests share it and its clips, and it is removed
    // together with the test object.
    QTemporaryDir media;
};

QTEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
