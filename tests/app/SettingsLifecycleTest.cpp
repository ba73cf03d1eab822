// The settings file at start-up and closing: what closing writes comes back at the next start,
// a failed save is shown and the program still ends.
#include "app/MainCore.h"
#include "base/Grid.h"
#include "base/GridFiles.h"
#include "support/FakeHost.h"
#include "support/ReadOnlyMount.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;

TEST(SettingsLifecycle, ClosingWritesWhatTheNextStartReads)
{
    TestHome home;
    QString settingsFolder;
    {
        FakeHost host;
        MainCore core(host);
        core.lifecycle.startUp({});
        settingsFolder = core.folders.settingsFolder;
        core.options.setChecked("PowerUser", true);
        core.options.setNumber("crf_value", 31);
        core.options.setText("spSkinEdit4", "mine");
        core.lifecycle.setWindowSize({900, 700});
        core.lifecycle.exitApp();
        EXPECT_EQ(host.terminated, 1);
    }
    QFile file(QDir(settingsFolder).filePath("vsettings.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\r\nPowerUser\r\n"));
    Grid devices;
    EXPECT_EQ(LoadCellList(devices, QDir(settingsFolder).filePath("Profiles/lastprofile.prf")),
              GridLoad::Loaded);

    FakeHost host;
    MainCore core(host);
    QSignalSpy resized(&core.lifecycle, &Lifecycle::windowSizeRestored);
    core.lifecycle.startUp({});
    EXPECT_TRUE(core.options.checked("PowerUser"));
    EXPECT_EQ(core.options.number("crf_value"), 31);
    EXPECT_EQ(core.options.text("spSkinEdit4"), "mine");
    ASSERT_FALSE(resized.isEmpty());
    EXPECT_EQ(resized.last().first().toSize(), QSize(900, 700));
}

TEST(SettingsLifecycle, AFailedSaveIsShownAndTheProgramStillEnds)
{
    TestHome home;
    FakeHost host;
    MainCore core(host);
    core.lifecycle.startUp({});
    const QString folder = QDir(core.folders.settingsFolder).filePath("locked");
    test::ReadOnlyMount readOnly(folder);
    if (!readOnly.mounted()) GTEST_SKIP() << "mounting a read-only folder is not permitted";
    core.folders.settingsFolder = folder + "/";
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    core.lifecycle.exitApp();
    EXPECT_EQ(host.terminated, 1);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.first().first().toString().contains("vsettings.txt"));
}
