// The window's side of power and processor gauges under Xvfb, without a system bus: the Power
// page's options disabled with their reason (their stored values kept), the gauges of a
// 4-processor /proc/stat of the test's own on the status bar, and a picture of both
// (kestrova-power.png).
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QtTest>

using namespace kestrova;

namespace {

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

class PowerPageTest : public QObject {
    Q_OBJECT

private slots:
    void powerPageAndGauges()
    {
        test::TestHome home;
        test::TestGuiHost host;
        MainCore core{host};
        const QString stat = home.root() + "/stat";
        WriteFile(stat, "cpu  0 0 0 0\n"
                        "cpu0 100 0 100 800 0 0 0 0 0 0\ncpu1 0 0 0 1000 0 0 0 0 0 0\n"
                        "cpu2 500 0 0 500 0 0 0 0 0 0\ncpu3 0 0 0 1000 0 0 0 0 0 0\n");
        core.gauges.setCounter(ProcessorLoad(stat, {0, 1, 2, 3}));
        core.options.setChecked("showcpu", true);
        core.options.setChecked("shutdown1", true); // a stored choice stays
        LogWindow log{core.log, core.folders};
        MainWindow window{core, host, &log, QStringList{}};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Three gauges for four processors, 50 pixels, no text, with their loads.
        auto* panel = window.findChild<QWidget*>("spSkinPanel87");
        QVERIFY(panel);
        QList<QProgressBar*> gauges = panel->findChildren<QProgressBar*>();
        QCOMPARE(gauges.size(), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(gauges.at(k)->objectName(), QStringLiteral("cpu_%1").arg(k));
            QCOMPARE(gauges.at(k)->width(), 50);
            QVERIFY(!gauges.at(k)->isTextVisible());
        }
        WriteFile(stat, "cpu0 250 0 100 900 0 50 50 50 40 0\ncpu1 10 0 0 1900 90 0 0 0 0 0\n"
                        "cpu3 0 0 0 2000 0 0 0 0 0 0\n");
        core.gauges.tick();
        QCOMPARE(gauges.at(0)->value(), 75);
        QCOMPARE(gauges.at(1)->value(), 1);
        QCOMPARE(gauges.at(2)->value(), 0);
        QVERIFY(core.gauges.cputimer.isActive());

        // The Power page: no login manager, so the three options wait with their reason.
        core.views.show(View::GlobalSettings);
        auto* pages = window.findChild<QTabWidget*>("optionpages");
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == "Power") pages->setCurrentIndex(i);
        QCOMPARE(pages->tabText(pages->currentIndex()), QStringLiteral("Power"));
        QTest::qWait(100);
        const QString reason = "No login manager (logind) on the system bus";
        for (const char* name : {"powermgt", "shutdown1"}) {
            auto* box = window.findChild<QCheckBox*>(name);
            QVERIFY2(box, name);
            QVERIFY2(!box->isEnabled(), name);
            auto* why = window.findChild<QLabel*>(QLatin1String(name) + "reason");
            QVERIFY2(why && why->isVisible(), name);
            QCOMPARE(why->text(), reason);
        }
        QVERIFY(window.findChild<QCheckBox*>("shutdown1")->isChecked());
        QVERIFY(core.options.checked("shutdown1"));
        QVERIFY(!window.findChild<QLabel*>("shutdown2reason")->isVisible()); // Power User only
        QVERIFY(window.findChild<QCheckBox*>("selfexit")->isEnabled());

        const QString picture = QStringLiteral(SCREENSHOT_FOLDER "/kestrova-power.png");
        QFile::remove(picture);
        QVERIFY(window.grab().save(picture));
    }
};

QTEST_MAIN(PowerPageTest)
#include "PowerPageTest.moc"
