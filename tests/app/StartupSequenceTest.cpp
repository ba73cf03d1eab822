#include "app/MainCore.h"
#include "base/Version.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::LogMessages;
using kestrova::test::TestHome;

namespace {} // namespace

TEST(StartupSequence, FirstRunLogsItsStepsInOrder)
{
    TestHome home;
    FakeHost host;
    MainCore core(host, "/opt/kestrova");
    QStringList statuses;
    QObject::connect(&core.window, &WindowState::statusTextChanged,
                     [&](const QString& s) { statuses << s; });
    core.lifecycle.startUp({});

    const QStringList expected{
        "Kestrova Build 4.6.1.0 starting:",
        " ",
        "Install location:",
        "/opt/kestrova/",
        " ",
        "Loading conversion formats:",
        "135 formats loaded",
        " ",
        "Loading device profiles:",
        QString::number(core.devicePanel.devices.size() - 1) + " device profiles loaded",
        " ",
        " ",
        "First Run !",
        " ",
        "Engine location:",
        home.engineFolder(),
        " ",
        "Checking engine files:",
        "done.",
        " ",
        "Settings location:",
        home.settingsFolder(),
        " ",
        "Loading settings:",
        "done.",
        " ",
        "Default video file location:",
        home.videos(),
        " ",
        "Amazon Kindle Fire 1 profile selected",
        "Kestrova loaded.",
        " ",
    };
    EXPECT_EQ(LogMessages(core.log), expected);
    EXPECT_TRUE(core.flags.firstRun);
    EXPECT_EQ(statuses.first(),
              "There was an issue loading Kestrova. Please restart your computer.");
    EXPECT_EQ(core.window.statusText(), "");
    EXPECT_EQ(core.window.caption(), "Orvantis Kestrova");

    EXPECT_EQ(core.folders.programFolder, "/opt/kestrova/");
    EXPECT_EQ(core.folders.settingsFolder, home.settingsFolder());
    EXPECT_EQ(core.folders.engineFolder, home.engineFolder());
    EXPECT_EQ(core.folders.outputFolder, home.videos());
    EXPECT_EQ(core.folders.documentsFolder, home.documents());
    EXPECT_EQ(core.folders.fontsFolder, "/usr/share/fonts/");
    EXPECT_EQ(core.engine.runner.workingDirectory(), home.engineFolder());
    for (const char* sub : {"Profiles", "Temp"})
        EXPECT_TRUE(QDir(home.settingsFolder() + sub).exists()) << sub;
    EXPECT_TRUE(QDir(home.videos()).exists());
    EXPECT_TRUE(QDir(home.engineFolder())
                    .entryList({"_kestrova_access_test*"}, QDir::AllEntries)
                    .isEmpty());

    EXPECT_EQ(core.views.current(), View::AddVideos);
    EXPECT_TRUE(core.lifecycle.acceptsDrops());
    EXPECT_TRUE(core.flags.gridClicksEnabled);
    EXPECT_EQ(core.lifecycle.previewSize(), "320x240");
    EXPECT_EQ(core.devicePanel.codecgrid.size(), 135);
    EXPECT_EQ(core.options.items("codec"), core.devicePanel.codecgrid.codes());
    EXPECT_GE(core.options.number("corecount"), 1);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(host.shown, 1);
}

TEST(StartupSequence, ExistingSettingsFileIsNoFirstRun)
{
    TestHome home;
    home.writeFile("home/.local/share/Kestrova/vsettings.txt", "Prio:1\r\n");
    FakeHost host;
    MainCore core(host);
    core.lifecycle.startUp({});
    EXPECT_FALSE(core.flags.firstRun);
    EXPECT_FALSE(LogMessages(core.log).contains("First Run !"));
}

TEST(StartupSequence, UnwritableProfileFolderMakesEnginesUseTheSettingsFolder)
{
    TestHome home;
    // A file where the engine folder should be: it can be neither created nor written,
    // whoever runs the test.
    home.writeFile("home/.Kestrova", "not a folder");
    FakeHost host;
    MainCore core(host);
    core.lifecycle.startUp({});
    EXPECT_EQ(core.folders.engineFolder, home.settingsFolder());
    EXPECT_EQ(core.engine.runner.workingDirectory(), home.settingsFolder());
}

TEST(StartupSequence, CommandLinePathsWaitOnThePendingList)
{
    TestHome home;
    FakeHost host;
    MainCore core(host);
    QStringList statuses;
    QObject::connect(&core.window, &WindowState::statusTextChanged,
                     [&](const QString& s) { statuses << s; });
    core.flags.stopRequested = true;
    core.lifecycle.startUp({"/v/a.mkv", "  ", "/v/b c.mp4"});
    EXPECT_EQ(core.scanner.pendingInput.entries(), QStringList({"/v/a.mkv", "/v/b c.mp4", " "}));
    EXPECT_TRUE(statuses.contains("2 items added"));
    EXPECT_EQ(core.window.statusText(), ""); // cleared at the end of start-up
    EXPECT_FALSE(core.flags.stopRequested);
}

TEST(StartupSequence, UnusableOutputFolderIsReported)
{
    TestHome home;
    home.writeFile("home/Videos", "a file where the videos folder should be");
    FakeHost host;
    MainCore core(host);
    core.lifecycle.startUp({});
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.first(),
              "Kestrova|Can not use " + home.videos() +
                  " for your conversions !\r\rThe location is inaccessible for the conversion.\r"
                  "Please use a different location (or the default Videos location),\r"
                  "and transfer the videos over after the conversion is completed.");
    EXPECT_EQ(core.folders.outputFolder, home.videos());
}

TEST(StartupSequence, SubtitleFontSelectionLastMatchWins)
{
    TestHome home;
    for (const char* f : {"a/Arial.ttf", "b/tahoma.ttf", "c/zz.ttf", "d/Georgia.TTF", "e/x.otf"})
        home.writeFile(QString("fonts/") + f);
    SubtitleFonts fonts;
    fonts.fill(home.root() + "/fonts/");
    // Listed by file name, in folder order; the pattern ignores case as on the desktop.
    EXPECT_EQ(fonts.files(), QStringList({"Arial.ttf", "tahoma.ttf", "zz.ttf", "Georgia.TTF"}));
    fonts.select({}, SubtitleFonts::initialDefaults());
    EXPECT_EQ(fonts.selectedFile(), "Georgia.TTF");
    fonts.select("tahoma.ttf", SubtitleFonts::laterDefaults());
    EXPECT_EQ(fonts.selectedFile(), "tahoma.ttf");
    fonts.select("ZZ", SubtitleFonts::laterDefaults());
    EXPECT_EQ(fonts.selectedFile(), "zz.ttf");
    EXPECT_EQ(fonts.pathOf("zz.ttf"), home.root() + "/fonts/c/zz.ttf");
}
