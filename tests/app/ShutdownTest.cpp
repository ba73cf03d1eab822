#include "app/MainCore.h"
#include "app/SingleInstance.h"
#include "base/CommandLine.h"
#include "base/DesktopShortcuts.h"
#include "base/ShutdownWatchdog.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;

namespace {

class Shutdown : public ::testing::Test {
protected:
    void SetUp() override
    {
        core.lifecycle.startUp({});
        QFile::link("/bin/sleep", core.folders.engineFolder + "ffmpeg.exe");
    }
    // Starts a long engine without waiting for it.
    void startEngine()
    {
        core.engine.runner.setCommandLine(QuoteArgument(core.folders.engineFolder + "ffmpeg.exe") +
                                          " 60");
        core.flags.setEngineBusy(true);
        ASSERT_TRUE(core.engine.runner.run(nullptr));
    }

    TestHome home;
    FakeHost host;
    MainCore core{host};
};

} // namespace

TEST_F(Shutdown, ExitAppEndsEnginesAndTerminatesOnce)
{
    startEngine();
    core.lifecycle.exitApp();
    EXPECT_TRUE(core.flags.stopRequested);
    EXPECT_EQ(host.terminated, 1);
    core.engine.waitForEngine(); // the engine was ended
    core.lifecycle.exitApp();    // a second close request changes nothing
    EXPECT_EQ(host.terminated, 1);
}

TEST_F(Shutdown, FileExitWaitsForEnginesThenClosesTheWindow)
{
    startEngine();
    core.lifecycle.exitClick();
    EXPECT_FALSE(core.flags.engineBusy());
    EXPECT_EQ(host.closed, 1);
}

TEST_F(Shutdown, ResetToDefaultsMovesSettingsToTheTrashAndRestarts)
{
    home.writeFile("home/.local/share/Kestrova/vsettings.txt", "Prio:2\r\n");
    const QString sendTo = home.dataHome() + "/applications";
    const QString startup = home.configHome() + "/autostart";
    for (const QString& folder : {sendTo, startup})
        for (const char* name : {"Kestrova", "Plumora 4", "Other"})
            ASSERT_TRUE(CreateShortcut(folder, name, "/opt/k/kestrova", "/opt/k/", false, nullptr));

    host.answer = false;
    core.lifecycle.resetToDefaults();
    EXPECT_EQ(host.questions,
              QStringList("Kestrova|Are you sure you want to reset Kestrova to default settings?"));
    EXPECT_TRUE(QFile::exists(home.settingsFolder() + "vsettings.txt"));
    EXPECT_EQ(host.restarted, 0);

    host.answer = true;
    core.lifecycle.resetToDefaults();
    EXPECT_TRUE(QDir(home.settingsFolder()).exists());
    EXPECT_TRUE(QDir(home.settingsFolder()).isEmpty());
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/Trash/files/Kestrova/vsettings.txt"));
    for (const QString& folder : {sendTo, startup}) {
        EXPECT_FALSE(QFile::exists(ShortcutPath(folder, "Kestrova")));
        EXPECT_FALSE(QFile::exists(ShortcutPath(folder, "Plumora 4")));
        EXPECT_TRUE(QFile::exists(ShortcutPath(folder, "Other")));
    }
    EXPECT_EQ(host.restarted, 1);
    EXPECT_EQ(host.terminated, 1);
}

TEST_F(Shutdown, StartOverAsksThenRestartsAsTheOnlyInstance)
{
    SingleInstance guard;
    ASSERT_TRUE(guard.listen(nullptr));
    core.lifecycle.setSingleInstance(&guard);
    host.answer = false;
    core.lifecycle.startOver();
    EXPECT_EQ(host.restarted, 0);
    host.answer = true;
    core.lifecycle.startOver();
    EXPECT_EQ(host.questions.last(), "Kestrova|Are you sure you want to start over?");
    EXPECT_EQ(host.restarted, 1);
    EXPECT_EQ(host.terminated, 1);
    // The new process must not find this one answering.
    EXPECT_FALSE(SingleInstance().otherInstanceRunning());
}

TEST(ShutdownWatchdog, EndsAHungProcessWithExitCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartShutdownWatchdog(std::chrono::milliseconds(100));
            for (;;)
                QThread::sleep(1);
        },
        ::testing::ExitedWithCode(0), "");
}
