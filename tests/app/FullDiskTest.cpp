// Saves on a full file system: every file the program writes stays as it was, and the failure
// is logged and raised. The settings folder is a small tmpfs the test mounts (skipped where
// mounting is not permitted) and fills.
#include "app/MainCore.h"
#include "base/AppLog.h"
#include "base/DesktopShortcuts.h"
#include "base/Flags.h"
#include "base/Grid.h"
#include "base/GridFiles.h"
#include "convert/ConversionProgress.h"
#include "detect/ExtensionLists.h"
#include "support/FakeHost.h"
#include "support/SmallFileSystem.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrova;
using test::SmallFileSystem;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool AnyContains(const QStringList& texts, const QString& part)
{
    for (const QString& text : texts)
        if (text.contains(part)) return true;
    return false;
}

QStringList Raised(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& call : spy)
        out << call.at(0).toString();
    return out;
}

} // namespace

// The closing sequence and File > "Save state" with the settings folder on a full disk.
TEST(FullDisk, SavedStateAndListsStayAndTheFailureIsLoggedAndShown)
{
    test::TestHome home;
    SmallFileSystem fs(home.settingsFolder());
    MOUNT_OR_SKIP(fs);
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
    ASSERT_TRUE(core.lifecycle.startUp({}));

    const int row = core.queueControls.queue.identifyRow();
    core.queueControls.queue.setCell(row, Q::Number, "00001");
    core.queueControls.queue.setCell(row, Q::Kind, "VIDEO");
    core.queueControls.queue.setCell(row, Q::Title, "first");
    core.devicePanel.addDeviceClick();
    core.queueControls.saveState();
    QString error;
    ASSERT_TRUE(core.scanner.extensions.save(home.settingsFolder(), &error)) << error.toStdString();
    const QStringList files{"laststate_queue_state.txt", "laststate_devices_state.txt",
                            "supported_vid.txt", "supported_iso.txt"};
    QMap<QString, QByteArray> before;
    for (const QString& name : files) {
        before[name] = Bytes(home.settingsFolder() + name);
        ASSERT_FALSE(before[name].isEmpty()) << name.toStdString();
    }

    ASSERT_TRUE(fs.fill());
    const QStringList namesWhenFull = fs.names();
    // Every file changes.
    const int second = core.queueControls.queue.identifyRow();
    core.queueControls.queue.setCell(second, Q::Title,
                                     "second, a much longer title than the first");
    core.devicePanel.addDeviceClick();
    core.scanner.extensions.subVid << "zzz";
    core.scanner.extensions.subISO = QStringList{"nrg"};

    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    core.queueControls.saveState();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(Raised(errors)[0].contains("laststate_queue_state.txt"))
        << Raised(errors)[0].toStdString();
    EXPECT_TRUE(AnyContains(test::LogMessages(core.log), "Unable to save the state"));

    // Closing saves the state and both lists; the log line comes although the stop is pending.
    core.options.setChecked("spSkinCheckRadioBox12x", true);
    core.lifecycle.exitApp();
    EXPECT_TRUE(core.flags.stopRequested);
    const QStringList raised = Raised(errors);
    EXPECT_TRUE(AnyContains(raised, "Unable to save the file types"));
    EXPECT_TRUE(AnyContains(raised, "supported_vid.txt"));
    EXPECT_TRUE(AnyContains(raised, "supported_iso.txt"));
    EXPECT_TRUE(AnyContains(test::LogMessages(core.log), "Unable to save the file types"));
    EXPECT_EQ(host.terminated, 1);

    for (const QString& name : files)
        EXPECT_EQ(Bytes(home.settingsFolder() + name), before[name]) << name.toStdString();
    // Closing also writes the conversion history's files: the empty list of watched folders
    // fits on a full disk, as does the history's lock file; nothing else is new.
    QStringList names = fs.names();
    names.removeAll("history.lock");
    if (names.removeAll("folders.db") > 0) {
        EXPECT_TRUE(Bytes(home.settingsFolder() + "folders.db").isEmpty());
    }
    EXPECT_EQ(names, namesWhenFull);
}

// Each writer of the program's own files, on a full disk: false with a reason, the old file
// as it was, no temporary file left.
TEST(FullDisk, EveryWriterLeavesTheOldFile)
{
    test::TestHome home;
    const QString folder = home.root() + "/small";
    SmallFileSystem fs(folder);
    MOUNT_OR_SKIP(fs);

    Flags flags;
    AppLog log(flags);
    Grid grid(3, 2);
    ExtensionLists lists;
    // Each writes its file in `folder`; the second call writes more than the first.
    const struct {
        const char* what;
        QString file;
        std::function<bool(int, QString*)> write;
    } writers[] = {
        {"the log", "log.txt",
         [&](int, QString* error) {
             log.write("a line");
             return log.saveTo(folder + "/log.txt", error);
         }},
        {"a grid stream", "queue.txt",
         [&](int n, QString* error) {
             grid.setCell(1, 2, QString(n * 100, 'q'));
             return SaveGridStream(grid, folder + "/queue.txt", error);
         }},
        {"a cell list", "devices.txt",
         [&](int n, QString* error) {
             grid.setCell(1, 1, QString(n * 100, 'd'));
             return SaveCellList(grid, folder + "/devices.txt", error);
         }},
        {"the file type lists", "supported_vid.txt",
         [&](int n, QString* error) {
             lists.subVid << QString("x%1").arg(n);
             return lists.save(folder + "/", error);
         }},
        {"a shortcut", "Kestrova.desktop",
         [&](int n, QString* error) {
             return CreateShortcut(folder, "Kestrova", QString("/opt/k%1/kestrova").arg(n),
                                   "/opt/k/", n > 1, error);
         }},
        {"the playlist", "playlist.m3u",
         [&](int n, QString* error) {
             UpdatePlaylist(folder, QString("/v/out%1.mp4").arg(n), true, error);
             return error->isEmpty();
         }},
    };
    QMap<QString, QByteArray> before;
    for (const auto& w : writers) {
        QString error;
        ASSERT_TRUE(w.write(1, &error)) << w.what << ": " << error.toStdString();
        before[w.file] = Bytes(folder + "/" + w.file);
    }
    ASSERT_TRUE(fs.fill());
    const QStringList namesWhenFull = fs.names();
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        QString error;
        EXPECT_FALSE(w.write(2, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Bytes(folder + "/" + w.file), before[w.file]);
    }
    EXPECT_EQ(fs.names(), namesWhenFull);
}
