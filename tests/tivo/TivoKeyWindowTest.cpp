// TiVo recordings in the window: with no media access key known, "Go" asks for it once in a
// masked box (a picture of it is saved here) and opens the key-lookup page; the decoder's
// refusal brings the masked retry box; the right key converts the recording; Cancel gives up
// only the recording it was asked for. The key is in no log line, no `Edit1` text, no
// decoder command line and no file under the home folder: the secret store keeps it.
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "convert/TivoPreparation.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include "TivoEncoder.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kestrova;

namespace {

const QString GoodKey = QStringLiteral("7319468250");
const QString WrongKey = QStringLiteral("1111122222");
const QString OtherKey = QStringLiteral("5550005550"); // the second recording's

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 2-second MPEG-2 program stream with sound, and a recording of it made with `key`.
QByteArray MakeRecording(const QString& folder, const QString& name, const QString& key)
{
    const QString source = folder + QStringLiteral("/") + name + QStringLiteral(".mpg");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringLiteral("-hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc=size=720x480:rate=30000/1001 -f lavfi -i "
                                "sine=frequency=440 -t 2 -c:v mpeg2video -c:a mp2 -f vob")
                         .split(QLatin1Char(' '))
                     << source);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    const QByteArray bytes = ReadAll(source);
    tivo::testing::EncodeOptions options;
    options.accessKey = key.toStdString();
    const tivo::testing::Encoded encoded =
        tivo::testing::EncodeRecording(tivo::Bytes(bytes.begin(), bytes.end()), options);
    QFile out(folder + QStringLiteral("/") + name + QStringLiteral(".TiVo"));
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(reinterpret_cast<const char*>(encoded.recording.data()),
              qint64(encoded.recording.size()));
    return bytes;
}

// Command lines of running processes that mention the decoder.
QStringList DecoderCommandLines()
{
    QStringList lines;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QByteArray line = ReadAll(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        line.replace('\0', ' ');
        if (line.contains("tivo.exe")) lines << QString::fromUtf8(line);
    }
    return lines;
}

} // namespace

class TivoKeyTest : public QObject {
    Q_OBJECT

private slots:
    void goAsksForTheKeyOnceRetriesAndCancelGivesUpOneRecording()
    {
        test::TestHome home;
        test::TestGuiHost host;
        MainCore core(host, QStringLiteral(PACK_FOLDER));
        LogWindow log(core.log, core.folders);
        MainWindow window(core, host, &log, QStringList{});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir media;
        const QByteArray first = MakeRecording(media.path(), QStringLiteral("First show"), GoodKey);
        const QByteArray second =
            MakeRecording(media.path(), QStringLiteral("Second show"), OtherKey);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        const QString outputFolder = media.filePath(QStringLiteral("converted"));
        QVERIFY(QDir().mkpath(outputFolder));

        core.devicePanel.selectDeviceEntry(QStringLiteral("Tivo > to MPEG"));
        core.devicePanel.setOutputFolder(outputFolder);
        core.scanner.addFiles({media.filePath(QStringLiteral("First show.TiVo")),
                               media.filePath(QStringLiteral("Second show.TiVo"))});
        core.scanner.scanNow();
        auto* queue = window.findChild<QTableView*>(QStringLiteral("StringGrid1"));
        QVERIFY(queue);
        QCOMPARE(queue->model()->rowCount(), 2);

        // The boxes are answered as a person would: a wrong key first, then the right one for
        // the first recording, then Cancel for the second.
        QStringList answers{WrongKey, GoodKey, QString()};
        QStringList boxes, messages, decoderLines;
        bool allMasked = true;
        bool pictureSaved = false;
        QTimer watcher;
        watcher.setInterval(100);
        connect(&watcher, &QTimer::timeout, this, [&] {
            decoderLines << DecoderCommandLines();
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            auto* box = qobject_cast<QInputDialog*>(modal);
            if (!box) {
                messages << modal->windowTitle();
                modal->close();
                return;
            }
            boxes << box->windowTitle() + QStringLiteral("|") + box->labelText();
            auto* edit = box->findChild<QLineEdit*>();
            allMasked = allMasked && box->textEchoMode() == QLineEdit::Password && edit &&
                        edit->echoMode() == QLineEdit::Password;
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            if (answer.isEmpty()) {
                box->reject();
                return;
            }
            QTest::keyClicks(edit, answer);
            allMasked = allMasked && !edit->displayText().contains(answer);
            if (boxes.size() == 1)
                pictureSaved =
                    box->grab().save(QStringLiteral(SCREENSHOT_FOLDER "/kestrova-tivo-key.png"));
            box->accept();
        });
        watcher.start();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Go")), Qt::LeftButton);
        watcher.stop();

        const QString askBox = QStringLiteral(
            "Tivo conversion, information required|Please enter your Tivo Media Access Key");
        const QString retryBox =
            QStringLiteral("Incorrect Tivo Media Access Key (MAK)|Please try again");
        QCOMPARE(boxes, (QStringList{askBox, retryBox, retryBox}));
        QVERIFY(allMasked);
        QVERIFY(pictureSaved);
        const QList<QUrl> page{QUrl(QString::fromLatin1(kTivoKeyPage))};
        QCOMPARE(host.openedUrls, page);

        // The first recording's decoded stream is its output; the second one made nothing.
        const QString made = outputFolder + QStringLiteral("/First show.mpg");
        QCOMPARE(core.run.producedFiles(), QStringList{made});
        QVERIFY(ReadAll(made) == first);
        QVERIFY(!QFile::exists(outputFolder + QStringLiteral("/Second show.mpg")));
        const QString lines = core.log.lines().join(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Invalid TiVo Media Access Key (MAK)")));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QStringLiteral(" | "))));

        // The private keyring kept the key; the second recording's refusal forgot it again.
        QVERIFY(core.secrets.storeAvailable());
        QCOMPARE(core.secrets.value(Secrets::Key::TivoKey), QString());

        // The key: nowhere in the log, Edit1, the decoder's command lines or the home folder.
        auto* edit1 = window.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        for (const QString& key : {GoodKey, WrongKey, OtherKey}) {
            QVERIFY2(!lines.contains(key), qPrintable(key));
            QVERIFY(!edit1 || !edit1->text().contains(key));
            for (const QString& line : std::as_const(decoderLines))
                QVERIFY2(!line.contains(key), qPrintable(line));
            QDirIterator files(home.root(), QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                QVERIFY2(!ReadAll(path).contains(key.toUtf8()), qPrintable(path));
            }
        }
    }
};

QTEST_MAIN(TivoKeyTest)
#include "TivoKeyWindowTest.moc"
