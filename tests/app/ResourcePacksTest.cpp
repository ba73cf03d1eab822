#include "app/MainCore.h"
#include "base/CommandLine.h"
#include "respack/PackTables.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <utility>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::LogMessages;
using kestrova::test::TestHome;

namespace {

// The log of start-up from "Engine location:" to the "done." of the packs.
QStringList packLog(const AppLog& log)
{
    const QStringList all = LogMessages(log);
    const qsizetype from = all.indexOf("Engine location:");
    const qsizetype to = all.indexOf("done.", from);
    return from < 0 || to < 0 ? QStringList{} : all.mid(from, to - from + 1);
}

QStringList allTargets()
{
    QStringList targets;
    for (const auto& e : packs::Kx401)
        targets << e.target;
    for (const auto& e : packs::Kx402)
        targets << e.target;
    for (const auto& e : packs::Kx403)
        targets << e.target;
    return targets;
}

struct Start {
    FakeHost host;
    MainCore core;
    bool ok;
    explicit Start(const QString& programFolder = PACK_FOLDER)
        : core(host, programFolder)
        , ok(core.lifecycle.startUp({}))
    {}
};

} // namespace

TEST(ResourcePacks, FirstStartWritesEveryFileAndLaterStartsLoadNoPack)
{
    TestHome home;
    {
        Start first;
        ASSERT_TRUE(first.ok);
        EXPECT_EQ(packLog(first.core.log),
                  QStringList({"Engine location:", home.engineFolder(), " ",
                               "Checking engine files:", "kx401.dll v4.6.0.1", "kx402.dll v4.6.0.1",
                               "kx403.dll v4.6.0.1", "done."}));
    }
    for (const QString& target : allTargets()) {
        const QFileInfo file(home.engineFolder() + target);
        EXPECT_TRUE(file.isFile()) << target.toStdString();
        EXPECT_GT(file.size(), 0) << target.toStdString();
        EXPECT_EQ(file.isExecutable(), target.endsWith(".exe")) << target.toStdString();
    }
    // Nothing half-written stays behind.
    QDirIterator parts(home.engineFolder(), {"*.part"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(parts.hasNext());

    // The unpacked player really runs the distribution's engine.
    QProcess player;
    player.start(home.engineFolder() + "mplayer.exe",
                 {"-really-quiet", "-vo", "null", "-ao", "null", "-frames", "0", "-identify",
                  "/nonexistent.mkv"});
    ASSERT_TRUE(player.waitForFinished(20000));
    EXPECT_TRUE(player.readAll().contains("ID_") || player.exitCode() != 127);

    const QDateTime written = QFileInfo(home.engineFolder() + "mencoder.exe").lastModified();
    Start second;
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(packLog(second.core.log), QStringList({"Engine location:", home.engineFolder(), " ",
                                                     "Checking engine files:", "done."}));

    // One engine deleted: only kx401 is loaded, only that file is written again.
    ASSERT_TRUE(QFile::remove(home.engineFolder() + "mplayer2.exe"));
    Start third;
    ASSERT_TRUE(third.ok);
    EXPECT_TRUE(QFileInfo::exists(home.engineFolder() + "mplayer2.exe"));
    EXPECT_EQ(QFileInfo(home.engineFolder() + "mencoder.exe").lastModified(), written);
    const QStringList log = packLog(third.core.log);
    EXPECT_TRUE(log.contains("kx401.dll v4.6.0.1"));
    EXPECT_FALSE(log.contains("kx402.dll v4.6.0.1"));
    EXPECT_FALSE(log.contains("kx403.dll v4.6.0.1"));
}

TEST(ResourcePacks, OlderLayoutInTheSettingsFolderIsCleared)
{
    TestHome home;
    const QString settings = "home/.local/share/Kestrova/";
    for (const char* file : {"old.exe", "deep/down/codec.DLL", "black.jpg", "toipod.js",
                             "Codecs/x.ax", "Mplayer/subfont.ttf", "Temp/part.avi",
                             "Profiles/mine.prf", "vsettings.txt", "notes.txt"})
        home.writeFile(settings + file, "x");
    Start start;
    ASSERT_TRUE(start.ok);
    const QString folder = home.settingsFolder();
    for (const char* gone : {"old.exe", "deep/down/codec.DLL", "black.jpg", "toipod.js", "Codecs",
                             "Mplayer", "Temp/part.avi"})
        EXPECT_FALSE(QFileInfo::exists(folder + gone)) << gone;
    for (const char* kept :
         {"Profiles/mine.prf", "vsettings.txt", "notes.txt", "deep/down", "codecs", "mplayer"})
        EXPECT_TRUE(QFileInfo::exists(folder + kept)) << kept;
}

TEST(ResourcePacks, EnginesInTheSettingsFolderAreKeptWhenItIsTheEngineFolder)
{
    TestHome home;
    home.writeFile("home/.Kestrova", "a file: the profile folder cannot hold the engines");
    home.writeFile("home/.local/share/Kestrova/mine.exe", "x");
    Start start;
    ASSERT_TRUE(start.ok);
    EXPECT_EQ(start.core.folders.engineFolder, home.settingsFolder());
    EXPECT_TRUE(QFileInfo::exists(home.settingsFolder() + "mine.exe"));
    EXPECT_TRUE(QFileInfo::exists(home.settingsFolder() + "mencoder3.exe"));
    EXPECT_TRUE(QFileInfo::exists(home.settingsFolder() + "mplayer/subfont.ttf"));
}

TEST(ResourcePacks, PacksWithoutTheirExportOrWithoutAFileAreReported)
{
    TestHome home;
    Start fakes(FAKE_PACK_FOLDER);
    ASSERT_TRUE(fakes.ok);
    EXPECT_EQ(packLog(fakes.core.log),
              QStringList({"Engine location:", home.engineFolder(), " ",
                           "Checking engine files:", " - Unable to find kx401.dll !!!", " ",
                           " - Unable to find kx402.dll !!!", " ", " ",
                           " - Unable to find kx403.dll !!!", " ", "done."}));

    // No pack at all: nothing is logged, start-up goes on.
    Start none(home.root());
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(packLog(none.core.log).size(), 5);
}

TEST(ResourcePacks, UnwritableTargetStopsStartUpWithTheReason)
{
    TestHome home;
    home.writeFile("home/.Kestrova/mplayer", "a file where the font folder should be");
    FakeHost host;
    MainCore core(host, PACK_FOLDER);
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    EXPECT_FALSE(core.lifecycle.startUp({}));
    ASSERT_EQ(errors.size(), 1);
    const QString error = errors.first().first().toString();
    EXPECT_TRUE(error.startsWith("Unable to write the engine files into " + home.engineFolder()))
        << error.toStdString();
    EXPECT_EQ(core.window.statusText(),
              "There was an issue loading Kestrova. Please restart your computer.");
    EXPECT_FALSE(core.lifecycle.started());
    // What could be written was written; nothing half-written stays.
    EXPECT_TRUE(QFileInfo::exists(home.engineFolder() + "mencoder.exe"));
    EXPECT_FALSE(QFileInfo::exists(home.engineFolder() + "mplayer/subfont.ttf.part"));
}

TEST(ResourcePacks, StopDuringAConversionThroughTheUnpackedEncoderLeavesAPlayableFile)
{
    TestHome home;
    FakeHost host;
    MainCore core(host, PACK_FOLDER);
    ASSERT_TRUE(core.lifecycle.startUp({}));
    const QString clip = home.root() + "/source clip.mp4";
    QProcess make;
    make.start("ffmpeg", {"-hide_banner",
                          "-loglevel",
                          "error",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc=size=640x360:rate=25",
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=frequency=440:sample_rate=48000",
                          "-t",
                          "30",
                          "-c:v",
                          "libx264",
                          "-preset",
                          "ultrafast",
                          "-c:a",
                          "aac",
                          "-y",
                          clip});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0);

    // An AAC row: the encoder runs MEncoder and FFmpeg together.
    const QString out = core.folders.outputFolder + "stopped \"clip\".mp4";
    const QString command =
        QuoteArgument(core.folders.engineFolder + "mencoder3.exe") + " " + QuoteArgument(clip) +
        " -vf scale=320:240 -ovc x264 -x264encopts profile=baseline:turbo=2:threads=auto:"
        "bitrate=800:vbv_maxrate=800:vbv_bufsize=2000:nocabac:level_idc=13:global_header:subq=4:"
        "subme=4:bframes=0:frameref=1:me=dia -oac faac -faacopts br=128:mpeg=4:object=2:raw "
        "-of lavf -lavfopts format=mp4 -af channels=2,volume=5 -o " +
        QuoteArgument(out);
    QStringList progress;
    // Stop once the output holds pictures (its header and some data), however busy the
    // machine is.
    bool stopped = false;
    const auto stopWhenWritten = [&] {
        if (!stopped && QFileInfo(out).size() >= 64 * 1024) {
            stopped = true;
            core.run.stopClick();
        }
    };
    QObject::connect(&core.engine, &EngineHost::engineOutput, [&](const QString& line, bool) {
        if (line.startsWith("Pos:") && line.contains("Trem:")) progress << line;
        stopWhenWritten();
    });
    core.flags.conversionActive = true; // as during a run: progress lines are no identify output
    QTimer::singleShot(30000, &core, [&] {
        if (!std::exchange(stopped, true)) core.run.stopClick();
    });
    pid_t group = 0;
    QTimer::singleShot(500, &core, [&] { group = core.engine.runner.processId(); });
    ASSERT_TRUE(core.engine.runEngine(command, {}, true));

    EXPECT_FALSE(progress.isEmpty()); // the progress lines of the encoder arrive
    ASSERT_GT(group, 0);
    EXPECT_NE(::kill(-group, 0), 0); // nothing of the engine's process group is left
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                            "default=nw=1:nk=1", out});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0);
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble();
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 29);
    // Only the output is in the output folder: no intermediates.
    EXPECT_EQ(QDir(core.folders.outputFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList({"stopped \"clip\".mp4"}));
}
