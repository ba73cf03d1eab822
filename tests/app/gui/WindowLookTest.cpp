// The main window's look: tooltips, icons and colour schemes.
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

using namespace kestrova;

namespace {

// A desktop with a dark palette, as a dark desktop theme hands it to the program.
QPalette DarkDesktop()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    return dark;
}

bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QAction* MenuAction(QMenu* menu, const QString& caption)
{
    for (QAction* action : menu->actions()) {
        if (action->text().remove('&') == caption) return action;
        if (action->menu())
            if (QAction* inner = MenuAction(action->menu(), caption)) return inner;
    }
    return nullptr;
}

} // namespace

class WindowLookTest : public QObject {
    Q_OBJECT

    struct Window {
        test::TestHome home;
        test::TestGuiHost host;
        MainCore core{host};
        LogWindow log{core.log, core.folders};
        MainWindow window{core, host, &log, QStringList{}};
    };

private slots:
    void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    // Buttons and the controls without a caption of their own say what they do.
    void controlsCarryTooltips()
    {
        Window w;
        QStringList bare;
        const QList<QWidget*> controls = w.window.findChildren<QWidget*>();
        for (QWidget* control : controls) {
            // Qt's own parts of a control (its line edit, viewport, tab bar) are named "qt_...".
            if (control->objectName().isEmpty() || control->objectName().startsWith("qt_"))
                continue;
            const bool needsTip =
                qobject_cast<QPushButton*>(control) || qobject_cast<QAbstractItemView*>(control);
            if (needsTip && control->toolTip().isEmpty()) bare << control->objectName();
        }
        // Boxes whose label is a single word or none.
        for (const char* name : {"brand", "model", "searchbox", "prioritybox1", "combobox2"})
            if (w.window.findChild<QWidget*>(name)->toolTip().isEmpty()) bare << name;
        QVERIFY2(bare.isEmpty(), qPrintable(bare.join(", ")));
        QVERIFY(w.window.findChild<QPushButton*>("Go")->toolTip().contains("Ctrl+Return"));
    }

    // With no icon theme (as here, offscreen) the style's pictures stand in.
    void runAndAddButtonsHaveIcons()
    {
        Window w;
        for (const char* name : {"Go", "Stop", "Skip", "Wait", "Add file(s)", "Add folder"})
            QVERIFY2(!w.window.findChild<QPushButton*>(name)->icon().isNull(), name);
        QMenu* file = w.window.menuBar()->findChildren<QMenu*>().first();
        QVERIFY(!MenuAction(file, "Add file(s)")->icon().isNull());
    }

    // Start-up ends on scheme 0, which keeps the desktop's palette: a dark desktop stays dark.
    // The View menu offers the three schemes and marks the one in use.
    void schemesFollowTheDesktopUnlessChosen()
    {
        QApplication::setPalette(DarkDesktop());
        Window w;
        QCOMPARE(w.core.lifecycle.theme(), 0);
        QVERIFY(IsDark(QApplication::palette()));

        QMenu* view = nullptr;
        for (QMenu* menu : w.window.menuBar()->findChildren<QMenu*>())
            if (menu->title().remove('&') == "View") view = menu;
        QVERIFY(view);
        QAction* light = MenuAction(view, "Light blue");
        QAction* dark = MenuAction(view, "Dark");
        QAction* desktop = MenuAction(view, "Desktop");
        QVERIFY(light && dark && desktop);
        QVERIFY(desktop->isChecked());

        light->trigger();
        QCOMPARE(w.core.lifecycle.theme(), 1);
        QVERIFY(!IsDark(QApplication::palette()));
        QVERIFY(light->isChecked() && !desktop->isChecked());

        desktop->trigger();
        QVERIFY(IsDark(QApplication::palette()));

        // On a light desktop the dark scheme is one click away.
        QApplication::setPalette(QApplication::style()->standardPalette());
        Window light2;
        QVERIFY(!IsDark(QApplication::palette()));
        w.core.lifecycle.setTheme(2);
        QVERIFY(IsDark(QApplication::palette()));
        QVERIFY(dark->isChecked());
    }
};

QTEST_MAIN(WindowLookTest)
#include "WindowLookTest.moc"
