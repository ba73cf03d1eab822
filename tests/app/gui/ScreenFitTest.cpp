// The main window on a small screen, as a person sees it on a real display: every view in turn,
// with the controls that come and go shown, and every control that is not inside a scrolled
// area lies on the screen and inside its parent. Runs under Xvfb at 1024x600, and at 1920x1080
// with QT_SCALE_FACTOR=2 (960x540 logical pixels). A picture of each view, and of the history
// window, is saved here, named after the screen ("kestrova-fit-1024x600-queue.png").
#include "app/MainCore.h"
#include "app/gui/HistoryWindow.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "app/gui/OptionPages.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace kestrova;

namespace {

QString PicturePath(const QString& name)
{
    return QStringLiteral(SCREENSHOT_FOLDER "/") + name;
}

// True when `widget` sits in the viewport of a scroll area: the user scrolls to reach it.
bool Scrolled(const QWidget* widget, const QWidget* top)
{
    for (const QWidget* w = widget->parentWidget(); w && w != top; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()))
            if (area->viewport() == w) return true;
    return false;
}

QString Describe(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) text += QLatin1Char(' ') + widget->objectName();
    const QString caption = widget->property("text").toString();
    if (!caption.isEmpty()) text += QStringLiteral(" \"%1\"").arg(caption);
    return text;
}

// The visible controls of `window` that are not on the screen or are cut by their parent.
QStringList ControlsOutside(QWidget* window)
{
    const QRect screen = window->screen()->availableGeometry();
    QStringList outside;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->isWindow() || Scrolled(widget, window)) continue;
        const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        QStringList faults;
        if (!screen.contains(global))
            faults << QStringLiteral("at %1,%2 %3x%4 beyond the screen %5x%6")
                          .arg(global.x())
                          .arg(global.y())
                          .arg(global.width())
                          .arg(global.height())
                          .arg(screen.width())
                          .arg(screen.height());
        const QWidget* parent = widget->parentWidget();
        if (parent && !parent->rect().contains(widget->geometry()))
            faults << QStringLiteral("cut by its parent %1").arg(Describe(parent));
        if (widget->width() <= 0 || widget->height() <= 0) faults << QStringLiteral("empty");
        if (!faults.isEmpty())
            outside << Describe(widget) + QStringLiteral(": ") + faults.join(", ");
    }
    return outside;
}

// The screen a window is on, as pictures are named after it ("1024x600", "960x540@2").
QString ScreenName(const QWidget* window)
{
    const QRect screen = window->screen()->availableGeometry();
    return QStringLiteral("%1x%2%3")
        .arg(screen.width())
        .arg(screen.height())
        .arg(window->devicePixelRatio() > 1 ? "@2" : "");
}

} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<test::TestGuiHost>();
        core = std::make_unique<MainCore>(*host);
        log = std::make_unique<LogWindow>(core->log, core->folders);
        // Every control shown: "Power User" on, the custom page offered.
        core->options.setChecked("PowerUser", true);
        core->views.setCustomPageShown(true);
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

    void everyViewFitsTheScreen_data()
    {
        QTest::addColumn<int>("viewNumber");
        QTest::addColumn<QString>("tab");       // the page of "Global settings", by its title
        QTest::addColumn<bool>("running");      // the run buttons of a conversion instead of "Go"
        QTest::addColumn<QStringList>("shown"); // controls that come and go, shown
        QTest::newRow("add-videos")
            << int(View::AddVideos) << QString() << false << QStringList{"history"};
        QTest::newRow("queue") << int(View::Queue) << QString() << false
                               << QStringList{"combobox2", "checkbox6", "combobox3"};
        QTest::newRow("device") << int(View::Device) << QString() << false
                                << QStringList{"info", "panel11", "spSkinCheckRadioBox9", "rating"};
        QTest::newRow("status") << int(View::Status) << QString() << true << QStringList{};
        // The option pages, each with a picture ("kestrova-fit-1024x600-language-settings.png").
        for (const OptionPageDef& page : OptionPageDefinitions()) {
            const QString title = QLatin1String(page.title);
            QTest::newRow(qPrintable(title.toLower().replace(' ', '-')))
                << int(View::GlobalSettings) << title << false << QStringList{};
        }
        QTest::newRow("device-list")
            << int(View::GlobalSettings) << QStringLiteral("Device list") << false << QStringList{};
    }

    void everyViewFitsTheScreen()
    {
        QFETCH(int, viewNumber);
        const auto view = View(viewNumber);
        QFETCH(QString, tab);
        QFETCH(bool, running);
        QFETCH(QStringList, shown);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        RunButtons buttons;
        buttons.go = !running;
        buttons.skip = buttons.wait = buttons.stop = running;
        buttons.queueBar = true;
        core->window.setRunButtons(buttons);
        if (running) core->window.setWaitCaption(QStringLiteral("Waiting"));
        core->views.show(view);
        QWidget* panel = window->viewPanel(view);
        for (const QString& name : shown) {
            auto* widget = panel->findChild<QWidget*>(name);
            QVERIFY2(widget, qPrintable(name));
            widget->show();
        }
        if (!tab.isEmpty()) {
            auto* pages = window->findChild<QTabWidget*>("optionpages");
            for (int i = 0; i < pages->count(); ++i)
                if (pages->tabText(i) == tab) pages->setCurrentIndex(i);
            QCOMPARE(pages->tabText(pages->currentIndex()), tab);
        }
        QTest::qWait(50); // the layouts settle
        QApplication::processEvents();

        const QRect screen = window->screen()->availableGeometry();
        const QString size = ScreenName(window.get());
        const QString picture = PicturePath(
            QStringLiteral("kestrova-fit-%1-%2.png").arg(size, QTest::currentDataTag()));
        QFile::remove(picture);
        QVERIFY(window->grab().save(picture));

        QVERIFY2(screen.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("the window %1x%2 on a screen of %3")
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(size)));
        const QStringList outside = ControlsOutside(window.get());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join('\n')));
    }

    // The history window with rows and watched folders, as a person meets it: on the screen,
    // every control inside it ("kestrova-fit-1024x600-history.png").
    void historyWindowFitsTheScreen()
    {
        HistoryWindow history(*core, *host);
        const struct {
            const char* device;
            const char* name;
        } rows[] = {{"Apple Iphone 4", "Holiday 2019.mp4"},
                    {"Apple Iphone 4", "Concert (live).mkv"},
                    {"Samsung Galaxy S", "Holiday 2019.mp4"},
                    {"*ALL*", "A film with a rather long name, recorded from television.ts"}};
        for (const auto& row : rows)
            core->history.add2FileList(QLatin1String(row.device), QLatin1String(row.name));
        for (const char* folder : {"Downloads", "Videos/From the camera", "Videos/Recordings"}) {
            QVERIFY(QDir().mkpath(home->home() + '/' + folder));
            core->history.addWatchedFolder(home->home() + '/' + folder);
        }
        history.show();
        QVERIFY(QTest::qWaitForWindowExposed(&history));
        QTest::qWait(50); // the layouts settle
        QApplication::processEvents();

        const QRect screen = history.screen()->availableGeometry();
        const QString picture =
            PicturePath(QStringLiteral("kestrova-fit-%1-history.png").arg(ScreenName(&history)));
        QFile::remove(picture);
        QVERIFY(history.grab().save(picture));
        QVERIFY2(screen.contains(history.frameGeometry()),
                 qPrintable(QStringLiteral("the window %1x%2 on a screen of %3")
                                .arg(history.frameGeometry().width())
                                .arg(history.frameGeometry().height())
                                .arg(ScreenName(&history))));
        const QStringList outside = ControlsOutside(&history);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join('\n')));
        QCOMPARE(history.findChild<QTableView*>("database")->model()->rowCount(), 4);
        QCOMPARE(history.findChild<QListWidget*>("track")->count(), 3);
    }

private:
    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::TestGuiHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
