// The custom engine page and the saved profiles in the main window.
#include "app/MainCore.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "base/Grid.h"
#include "base/GridFiles.h"
#include "catalogue/DeviceListCheck.h"
#include "settings/CustomEngineSettings.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace kestrova;

namespace {

// Answers the next input box with `text`; the text it proposed goes to `proposed`.
void AnswerInputBox(const QString& text, QString* proposed = nullptr)
{
    // After 50 ms, when the click that opens the dialog is inside its modal loop, the timer fills
    // in the active input dialog; if no input dialog is the active modal widget at that moment,
    // nothing is answered.
    QTimer::singleShot(50, [text, proposed] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        if (proposed) *proposed = box->textValue();
        box->setTextValue(text);
        box->accept();
    });
}

// Answers the next file dialog with `path`; its caption and filter go to `seen`.
void AnswerFileDialog(const QString& path, QStringList* seen)
{
    // Records the caption and the filters before typing the path; if the dialog has no field named
    // fileNameEdit, it is left open.
    QTimer::singleShot(50, [path, seen] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        *seen << dialog->windowTitle() << dialog->nameFilters().join(";;");
        // Typed into the name field, as a user does.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return;
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Closes the error boxes that open; their texts collect in `texts`.
void CloseMessageBoxes(QObject* context, QStringList* texts)
{
    // The timer belongs to `context`, so it keeps polling every 30 ms for as long as that object
    // lives, and it records and closes with Ok each modal message box it finds.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *texts << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    timer->start(30);
}

} // namespace

// init builds a fresh home, host, core and main window for each test, with PowerUser and customtab
// checked before the window exists; cleanup destroys them in reverse order.
class ProfileWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home = std::make_unique<test::TestHome>();
        host = std::make_unique<test::TestGuiHost>();
        core = std::make_unique<MainCore>(*host);
        log = std::make_unique<LogWindow>(core->log, core->folders);
        core->options.setChecked("PowerUser", true);
        core->options.setChecked("customtab", true);
        window = std::make_unique<MainWindow>(*core, *host, log.get(), QStringList{});
        window->resize(1000, 700);
    }
    void cleanup()
    {
        window.reset();
        log.reset();
        core.reset();
        host.reset();
        home.reset();
    }

    void generateBuildsTheSampleAndSaveWritesAShellScript()
    {
        showCustomPage();
        auto* sample = window->findChild<QPlainTextEdit*>("samplecmd");
        QVERIFY(sample);
        // In the expected line, vq 1500 and aq 128 appear as bitrate=1500 and br=128, ac index 1
        // gives channels=2, and jvtrackbar1 at 5 gives volume=5.
        core->options.setNumber("vq", 1500);
        core->options.setNumber("aq", 128);
        core->options.setIndex("ac", 1);
        core->options.setNumber("jvtrackbar1", 5);
        click("generatecmd");
        QCOMPARE(sample->toPlainText(),
                 "\"" + core->folders.engineFolder +
                     "mencoder2.exe\" -vf unsharp=l3x3:0.5c3x3:0.5 -oac mp3lame -lameopts "
                     "cbr:br=128:mode=0 -ovc x264 -x264encopts bitrate=1500:frameref=3:trellis=1:"
                     "partitions=all:8x8dct:bframes=3:b_pyramid:weight_b:me=umh:subq=6::threads="
                     "auto  -ffourcc h264 -af channels=2,volume=5 \"source_video.avi\" -o "
                     "\"converted_video.avi\"");
        // Index 0 gives channels=1, and index 2 gives channels=6.
        core->options.setIndex("ac", 0);
        click("generatecmd");
        QVERIFY(sample->toPlainText().contains("channels=1,"));
        core->options.setNumber("aq", 384);
        core->options.setIndex("ac", 2);
        click("generatecmd");
        QVERIFY(sample->toPlainText().contains("channels=6,"));

        // Typing goes into the live settings; a blank cannot be typed into the filters.
        auto* filters = window->findChild<QLineEdit*>("customvf");
        filters->clear();
        QTest::keyClicks(filters, "hqdn3d -o");
        QCOMPARE(core->options.text("customvf"), QString("hqdn3d-o"));
        auto* code = window->findChild<QLineEdit*>("customcode");
        code->clear();
        QTest::keyClicks(code, "-ovc lavc");
        QCOMPARE(core->options.text("customcode"), QString("-ovc lavc"));
        click("generatecmd");
        // The filters follow -vf, and the custom code comes after them, before the source file.
        QVERIFY(sample->toPlainText().contains("-vf hqdn3d-o -ovc lavc \"source_video.avi\""));

        const QString script = home->root() + "/sample.sh";
        QStringList seen;
        // The answer is set up before the click, because the dialog's modal loop keeps click from
        // returning until the dialog closes.
        AnswerFileDialog(script, &seen);
        click("save_custom");
        QCOMPARE(seen, (QStringList{"Save log file", "Shell scripts (*.sh)"}));
        QFile saved(script);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file holds the sample text plus one trailing newline, and no execute bit is set on
        // it.
        QCOMPARE(saved.readAll(), sample->toPlainText().toUtf8() + "\n");
        QVERIFY(!(saved.permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)));

        // Reset restores the stored custom code and both line edits to the defaults.
        click("reset_custom");
        QCOMPARE(core->options.text("customcode"), DefaultCustomCode());
        QCOMPARE(filters->text(), QString(kDefaultCustomFilters));
        QCOMPARE(code->text(), DefaultCustomCode());
    }

    // A picture of the page, for a look (under Xvfb the test saves it).
    void customPagePicture()
    {
        showCustomPage();
        click("generatecmd");
        QApplication::processEvents();
        const QString out = qEnvironmentVariable("KESTROVA_PICTURE");
        // The test is skipped unless the environment variable names an output file.
        if (out.isEmpty()) QSKIP("KESTROVA_PICTURE names no file");
        QVERIFY(window->grab().save(out));
    }

    void savingRenamingAndDeletingInTheWindow()
    {
        choose("Android > Galaxy 5");
        // As the settings save writes it.
        QVERIFY(SaveCellList(core->devicePanel.dq.toGrid(), profile("lastprofile")));
        core->profiles.loadProfileList();
        auto* box = window->findChild<QComboBox*>("profilebox");
        QWidget* panel = window->findChild<QWidget*>("panel6");
        QVERIFY(box && panel);
        QCOMPARE(box->currentText(), QString("lastprofile"));
        // panel6 stays hidden while lastprofile is current and is shown once a profile saved under
        // a name is selected.
        QVERIFY(panel->isHidden());

        // "Save profile" proposes the model's name.
        QString proposed;
        AnswerInputBox("my_profile", &proposed);
        click("Save profile");
        // The proposed name is the current model's name with _profile appended.
        QCOMPARE(proposed, QString("Galaxy 5_profile"));
        QCOMPARE(box->currentText(), QString("my_profile"));
        QVERIFY(!panel->isHidden());
        QCOMPARE(models(profile("my_profile")), QStringList{"Galaxy 5"});

        // The same name again, "Yes": the named file changes and no other appears.
        choose("Apple > iPhone 4");
        // Setting host->answer to true makes the overwrite question come back Yes.
        host->answer = true;
        AnswerInputBox("my_profile");
        click("Save profile");
        QCOMPARE(models(profile("my_profile")), QStringList{"iPhone 4"});
        // Exactly two files remain, so saving under the same name replaced the file instead of
        // adding one.
        QCOMPARE(QDir(folder()).entryList(QDir::Files),
                 (QStringList{"lastprofile.prf", "my_profile.prf"}));

        // Rename from the pop-up menu: the changed list goes under the new name.
        choose("Android > Galaxy 5");
        AnswerInputBox("renamed");
        // RenameProfile1 is looked up among the menus that are children of the combo box.
        action(box, "RenameProfile1")->trigger();
        QVERIFY(!QFileInfo::exists(profile("my_profile")));
        QCOMPARE(models(profile("renamed")), QStringList{"Galaxy 5"});
        QCOMPARE(box->currentText(), QString("renamed"));

        // Edit > Profile > "Reload selected profile": one target from the controls.
        core->devicePanel.addDeviceClick();
        choose("Apple > iPhone 4");
        QCOMPARE(core->devicePanel.dq.deviceCount(), 2);
        menuAction("Reload selected profile")->trigger();
        QCOMPARE(core->devicePanel.dq.deviceCount(), 1);
        QCOMPARE(models(profile("renamed")), QStringList{"Galaxy 5"});

        menuAction("Delete selected profile")->trigger();
        QVERIFY(!QFileInfo::exists(profile("renamed")));
        // Only lastprofile is left in the box.
        QCOMPARE(box->count(), 1);
        QVERIFY(panel->isHidden());

        // The selector is off while a conversion runs.
        emit core->run.runStateChanged(true);
        QVERIFY(!box->isEnabled());
        emit core->run.runStateChanged(false);
        QVERIFY(box->isEnabled());
    }

    void aHostileProfileIsRefusedInTheWindow()
    {
        choose("Apple > iPhone 4");
        Grid grid = core->devicePanel.dq.toGrid();
        QVERIFY(SaveCellList(grid, profile("good")));
        // Row 1's output cell gets a value containing a space and an option, which the window
        // refuses to load.
        grid.setCell(1, DeviceRow::Output, "relative -o x");
        QVERIFY(SaveCellList(grid, profile("bad")));
        choose("Sony > PSP");

        QStringList shown;
        CloseMessageBoxes(this, &shown);
        core->profiles.loadProfileList(); // entry 0 is "bad"
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(profile("bad") + ", line 39, column 12"),
                 qPrintable(shown.first()));
        QVERIFY(shown.first().contains("\"relative -o x\""));
        QCOMPARE(core->devicePanel.dq.row(1)[DeviceRow::Model], QString("PSP"));

        // The user picks "good", then "bad": the list stays the good one.
        auto* box = window->findChild<QComboBox*>("profilebox");
        // setCurrentIndex alone does not load a profile; emitting activated does, as a user's
        // choice would.
        box->setCurrentIndex(1);
        emit box->activated(1);
        QCOMPARE(core->devicePanel.dq.row(1)[DeviceRow::Model], QString("iPhone 4"));
        box->setCurrentIndex(0);
        emit box->activated(0);
        // Choosing bad again adds a second message and keeps iPhone 4.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(core->devicePanel.dq.row(1)[DeviceRow::Model], QString("iPhone 4"));
    }

private:
    // Makes the Custom Mencoder Settings tab current, checking that it is visible, and then shows
    // the Global settings view.
    void showCustomPage()
    {
        auto* pages = window->findChild<QTabWidget*>("optionpages");
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == "Custom Mencoder Settings") {
                QVERIFY(pages->isTabVisible(i));
                pages->setCurrentIndex(i);
            }
        core->views.show(View::GlobalSettings);
    }
    void click(const char* name)
    {
        auto* button = window->findChild<QPushButton*>(name);
        QVERIFY2(button, name);
        button->click();
    }
    void choose(const QString& entry) { core->devicePanel.selectDeviceEntry(entry); }
    QString folder() const { return home->settingsFolder() + "Profiles/"; }
    QString profile(const QString& name) const { return folder() + name + ".prf"; }
    // Loads the profile at `path` with the panel's codec grid and returns the model of each target
    // from row 1 on, or "(not loaded)" when loading fails, so that the comparison shows the
    // failure.
    QStringList models(const QString& path) const
    {
        MultiDeviceList list;
        if (LoadDeviceList(list, path, core->devicePanel.codecgrid, nullptr) != GridLoad::Loaded)
            return {"(not loaded)"};
        QStringList names;
        for (int i = 1; i < list.rowCount(); ++i)
            names << list.row(i)[DeviceRow::Model];
        return names;
    }
    // Searches the menus that `owner` has as children for an action with this object name, and
    // returns null when there is none.
    static QAction* action(QWidget* owner, const char* name)
    {
        for (QMenu* menu : owner->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // Matches the menu bar's actions by their text with the & shortcut markers removed.
    QAction* menuAction(const QString& text) const
    {
        for (QAction* a : window->menuBar()->findChildren<QAction*>())
            if (a->text().remove('&') == text) return a;
        return nullptr;
    }

    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::TestGuiHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(ProfileWindowTest)
#include "ProfileWindowTest.moc"
