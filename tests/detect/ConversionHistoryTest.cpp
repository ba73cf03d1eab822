#include "detect/ConversionHistory.h"
#include "base/AppLog.h"
#include "base/Flags.h"
#include "base/GridFiles.h"
#include "base/WorkingFolders.h"
#include "settings/Options.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrova;
namespace H = HistoryColumn;

namespace {

// A history with its own settings folder, device list and date.
struct HistoryFixture {
    explicit HistoryFixture(const QString& settingsFolder)
    {
        folders.settingsFolder = WithTrailingSlash(settingsFolder);
        QDir().mkpath(settingsFolder);
    }
    ConversionHistory::Services services()
    {
        ConversionHistory::Services s{log, options, folders, [this] { return models; },
                                      [](const QString& path) { return path.endsWith(".xyz"); }};
        s.today = [] { return QDate(2024, 3, 7); };
        return s;
    }
    Flags flags;
    AppLog log{flags};
    Options options;
    WorkingFolders folders;
    QStringList models{QStringLiteral("iPhone 4")};
};

class History : public ::testing::Test {
protected:
    QStringList row(int r) const { return history.database().row(r).mid(0, 4); }
    int rows() const { return history.database().rowCount(); }
    Grid onDisk() const
    {
        Grid grid;
        EXPECT_EQ(LoadCellList(grid, history.historyFile()), GridLoad::Loaded);
        return grid;
    }

    test::TestHome home;
    HistoryFixture f{home.settingsFolder()};
    ConversionHistory history{f.services()};
};

} // namespace

TEST_F(History, EmptyTableHasTitlesAndOneEmptyRow)
{
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(row(0), (QStringList{"#", "Date", "Device", "Name"}));
    EXPECT_EQ(row(1), (QStringList{"", "", "", ""}));
    EXPECT_EQ(history.database().columnCount(), 60);
}

TEST_F(History, Add2FileListNumbersDatesAndSkipsExactRepeats)
{
    history.add2FileList("iPhone 4", "clip.mp4");
    history.add2FileList("iPad", "clip.mp4");     // another device: a row of its own
    history.add2FileList("iPhone 4", "clip.mp4"); // the same: nothing
    history.add2FileList("IPHONE 4", "clip.mp4"); // letter case counts here
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(row(1), (QStringList{"00001", "03/07/2024", "iPhone 4", "clip.mp4"}));
    EXPECT_EQ(row(2), (QStringList{"00002", "03/07/2024", "iPad", "clip.mp4"}));
    EXPECT_EQ(row(3), (QStringList{"00003", "03/07/2024", "IPHONE 4", "clip.mp4"}));
    // Each change is on disk at once.
    EXPECT_EQ(onDisk(), history.database());
}

TEST_F(History, NumbersFollowRowIndexAfterRemovals)
{
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        history.add2FileList("iPad", name);
    history.removeRows({1, 2});
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(row(1)[3], "c.mp4");
    history.add2FileList("iPad", "d.mp4");
    EXPECT_EQ(row(2)[0], "00002");
    EXPECT_EQ(row(1)[0], "00003"); // numbers are not renumbered
    history.removeRows({1, 2});
    EXPECT_EQ(rows(), 2); // the table keeps two rows
    EXPECT_EQ(row(1), (QStringList{"", "", "", ""}));
    history.add2FileList("iPad", "e.mp4");
    EXPECT_EQ(rows(), 2); // an empty last row is taken
    EXPECT_EQ(row(1)[0], "00001");
}

TEST_F(History, NotdoneAndRecorded)
{
    history.add2FileList("iPhone 4", "Clip.MP4");
    history.add2FileList("*all*", "every.mkv");
    history.add2FileList("Galaxy S [2] Pro_Max", "odd.avi");
    const struct {
        QStringList models;
        bool skip; // "Skip previously  converted files"
        const char* path;
        bool recorded;
        bool notdone;
    } cases[] = {
        {{"iPhone 4"}, true, "/videos/clip.mp4", true, false},
        {{"iPhone 4"}, true, "/elsewhere/CLIP.mp4", true, false}, // any folder
        {{"iPhone 4"}, false, "/videos/clip.mp4", true, true},    // skip off
        {{"IPHONE 4"}, true, "/videos/clip.mp4", true, false},    // letter case ignored
        {{"iPad"}, true, "/videos/clip.mp4", false, true},
        {{"iPad", "iPhone 4"}, true, "/videos/clip.mp4", true, false}, // any device of the list
        {{}, true, "/videos/every.mkv", false, true},                  // no devices: nothing
        {{"iPad"}, true, "/videos/every.mkv", true, false},            // "*ALL*"
        // The recorded name was cleaned for the job; the model is cleaned the same way.
        {{"Galaxy S [2] Pro_Max"}, true, "/v/odd.avi", true, false},
        {{"iPhone 4"}, true, "/videos/other.mp4", false, true},
        {{"Device"}, true, "/videos/Name", true, false}, // the title row is read like any
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        f.models = c.models;
        f.options.setChecked("checkbox13", c.skip);
        EXPECT_EQ(history.recorded(c.path), c.recorded);
        EXPECT_EQ(history.notdone(c.path), c.notdone);
    }
}

TEST_F(History, ImportAcceptsVideosResolvesLinksAndLeavesOutTheRest)
{
    const QString root = home.root() + "/in/";
    for (const char* name : {"a.mp4", "b.MKV", "c.mp3", "d.txt", "e.xyz", "sub/f.evo", "g.avi"})
        home.writeFile(QString("in/") + name, "x");
    ASSERT_EQ(symlink((root + "g.avi").toUtf8(), (root + "link.lnk").toUtf8()), 0);
    home.writeFile("in2/entry.desktop",
                   "[Desktop Entry]\nType=Link\nURL=" + (root + "a.mp4").toUtf8() + "\n");
    EXPECT_EQ(
        history.importPaths({root + "sub/", root + "a.mp4", "*" + root + "b.MKV", root + "c.mp3",
                             root + "d.txt", root + "e.xyz", root + "link.lnk", " ", root + "a.mp4",
                             home.root() + "/in2/entry.desktop", "/missing/h.mov"}),
        6);
    QStringList names;
    for (int r = 1; r < rows(); ++r) {
        EXPECT_EQ(row(r)[2], "*ALL*");
        EXPECT_EQ(row(r)[0], QString::asprintf("%5.5d", r));
        names << row(r)[3];
    }
    // The folders' files after the files named; an entry named twice once; a missing file
    // by its name.
    EXPECT_EQ(names, (QStringList{"a.mp4", "b.MKV", "e.xyz", "g.avi", "h.mov", "f.evo"}));
    // MP3 files with "Convert MP3 music files to video files"; a second import gives new rows.
    f.options.setChecked("doMP3", true);
    EXPECT_EQ(history.importPaths({root + "c.mp3", root + "a.mp4"}), 2);
    EXPECT_EQ(row(rows() - 1)[3], "a.mp4");
    EXPECT_EQ(row(rows() - 2)[3], "c.mp3");
}

TEST_F(History, EditsSearchAndClear)
{
    for (const char* name : {"alpha.mp4", "beta.mp4", "gamma.mp4", "Beta2.mp4"})
        history.add2FileList("iPad", name);
    history.ignoreProfile({2, 3});
    EXPECT_EQ(row(1)[2], "iPad");
    EXPECT_EQ(row(2)[2], "*ALL*");
    EXPECT_EQ(row(3)[2], "*ALL*");
    const struct {
        const char* text;
        int current;
        int found;
    } cases[] = {
        {"beta", -1, 2}, {"BETA", 2, 4},  {"beta", 4, 2}, // from the last row: row 0 onwards
        {"beta", 3, 4},  {"", 0, -1},     {"zzz", 0, -1},   {"03/07", 1, 2},
        {"Name", 4, 0},  {"Name", 2, -1}, {"alpha", 1, -1}, // no wrap-around
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(history.search(c.text, c.current), c.found);
    }
    history.clear();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(onDisk().rowCount(), 2);
}

TEST_F(History, WatchedFolders)
{
    const QString a = home.root() + "/a";
    QDir().mkpath(a + "/inner");
    home.writeFile("a/file.mp4", "x");
    history.addWatchedFolder(a);
    history.addWatchedFolder(home.root() + "//a/"); // listed twice
    history.watchFolderOnce(a);                     // not a third time
    // A dropped folder itself is watched; a dropped file's folder.
    history.watchDropped({a + "/inner", a + "/file.mp4", "  "});
    const QStringList expected{a + "/", a + "/", a + "/inner/", a + "/"};
    EXPECT_EQ(history.watchedFolders(), expected);
    QFile file(history.foldersFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), (expected.join("\r\n") + "\r\n").toUtf8());
    EXPECT_EQ(history.watchedFolderOf(a + "/inner/x.mp4"), a + "/");
    EXPECT_EQ(history.watchedFolderOf(a + "b/x.mp4"), "");
    history.removeWatchedFolder(2);
    EXPECT_EQ(history.watchedFolders(), (QStringList{a + "/", a + "/", a + "/"}));
    history.clearWatchedFolders();
    EXPECT_TRUE(history.watchedFolders().isEmpty());
    file.close();
    EXPECT_EQ(QFileInfo(history.foldersFile()).size(), 0);
}

TEST_F(History, FilesRoundTripThroughANewProcessView)
{
    history.add2FileList("iPhone 4", "clip one.mp4");
    history.recordOutput("/out/clip one.m4v");
    history.recordOutput("/out/clip one.m4v"); // once
    history.addWatchedFolder(home.root() + "/w");
    ConversionHistory again{f.services()};
    again.load();
    EXPECT_EQ(again.database(), history.database());
    EXPECT_EQ(again.watchedFolders(), history.watchedFolders());
    EXPECT_EQ(again.database().rowCount(), 3);
    EXPECT_EQ(again.database().cell(2, H::Device), "*ALL*");
    EXPECT_EQ(again.database().cell(2, H::Name), "clip one.m4v");
}

// A broken "filelist.db" is kept as a copy before anything is written over it; whatever could
// be read stays, and the next change writes a whole file again.
TEST_F(History, BrokenFilesLoseNothing)
{
    Grid good(60, 3);
    good.setRow(1, {"00001", "01/02/2024", "iPad", "kept.mp4"});
    good.setRow(2, {"00002", "01/02/2024", "iPad", "second.mp4"});
    const QByteArray valid = CellListBytes(good);
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList keptNames; // rows that must survive
    } cases[] = {
        {"garbage", "\x01\x02 not a list at all\r\n", {}},
        {"absurd counts", "60\r\n999999999\r\n#\r\n", {}},
        {"absurd columns", "99999999\r\n2\r\n", {}},
        {"cut in a row", valid.left(valid.indexOf("second.mp4") - 4), {"kept.mp4"}},
        {"a 50 MB line",
         valid.left(valid.indexOf("second.mp4")) + QByteArray(50 << 20, 'x'),
         {"kept.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.settingsFolder()).removeRecursively();
        QDir().mkpath(home.settingsFolder());
        home.writeFile("home/.local/share/Kestrova/filelist.db", c.bytes);
        ConversionHistory broken{f.services()};
        QSignalSpy failed(&broken, &ConversionHistory::failed);
        broken.load();
        EXPECT_GE(failed.count(), 1);
        const QStringList copies =
            QDir(home.settingsFolder()).entryList({"filelist.db.broken-*"}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        QFile copy(home.settingsFolder() + copies.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.bytes);
        broken.add2FileList("iPad", "new.mp4");
        Grid onDisk;
        ASSERT_EQ(LoadCellList(onDisk, broken.historyFile()), GridLoad::Loaded);
        QStringList names;
        for (int r = 1; r < onDisk.rowCount(); ++r)
            names << onDisk.cell(r, H::Name);
        for (const QString& name : c.keptNames)
            EXPECT_TRUE(names.contains(name)) << name.toStdString();
        EXPECT_EQ(names.last(), "new.mp4");
        EXPECT_EQ(onDisk.columnCount(), 60);
    }
}

TEST_F(History, FoldersFileReadsWhatIsAPathAndLeavesOutTheRest)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList track;
        bool refused;
    } cases[] = {
        {"CR LF", "/a/\r\n/b\r\n", {"/a/", "/b/"}, false},
        {"LF, no last line end", "/a\n\n  \n/b/", {"/a/", "/b/"}, false},
        {"a 50 MB line",
         "/a/\r\n" + QByteArray(50 << 20, 'x') + "\r\n/b/\r\n",
         {"/a/", "/b/"},
         true},
        {"a NUL byte", QByteArray("/a/\r\n/x\0y/\r\n", 12), {"/a/"}, true},
        {"empty", "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList refused;
        EXPECT_EQ(ReadFoldersFile(c.bytes, &refused), c.track);
        EXPECT_EQ(!refused.isEmpty(), c.refused);
    }
    // A named pipe in its place does not hang the load.
    ASSERT_EQ(mkfifo((home.settingsFolder() + "folders.db").toUtf8().constData(), 0644), 0);
    history.load();
    EXPECT_TRUE(history.watchedFolders().isEmpty());
}

// Two processes adding rows at once (a window and a watcher) lose none of each other's rows.
TEST_F(History, ConcurrentWritersLoseNoRows)
{
    constexpr int Rows = 60;
    QList<pid_t> children;
    for (const char* writer : {"a", "b"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HistoryFixture child(home.settingsFolder());
            ConversionHistory own{child.services()};
            own.load();
            for (int i = 0; i < Rows; ++i)
                own.add2FileList("iPad", QString("%1-%2.mp4").arg(writer).arg(i));
            _exit(0);
        }
        children << pid;
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    history.load();
    QSet<QString> names;
    for (int r = 1; r < rows(); ++r)
        names.insert(row(r)[3]);
    EXPECT_EQ(names.size(), 2 * Rows);
    EXPECT_EQ(rows(), 2 * Rows + 1);
    // An edit of this process applies to the file as it is now, not as it was when read.
    ConversionHistory stale{f.services()};
    stale.load();
    history.add2FileList("iPad", "late.mp4");
    stale.removeRows({1});
    ConversionHistory fresh{f.services()};
    fresh.load();
    EXPECT_EQ(fresh.database().rowCount(), 2 * Rows + 1);
    EXPECT_EQ(fresh.database().cell(fresh.database().rowCount() - 1, H::Name), "late.mp4");
    EXPECT_FALSE(fresh.database().row(1) == history.database().row(1));
}

// Changes that could not reach the disk are applied again with the next change: to the file
// when it can be read, else to what was last read or written, never on top of themselves.
TEST_F(History, ChangesThatCouldNotBeWrittenAreKeptOnce)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked settings folder" : "no settings folder");
        test::TestHome place;
        HistoryFixture g{place.settingsFolder()};
        g.folders.settingsFolder.clear();
        if (blocked) {
            // A folder below a regular file: neither the lock nor the files can be made.
            QFile blocker(place.settingsFolder() + "blocker");
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            g.folders.settingsFolder = place.settingsFolder() + "blocker/inside/";
        }
        ConversionHistory h{g.services()};
        h.add2FileList("iPad", "a.mp4");
        h.add2FileList("iPad", "b.mp4");
        h.addWatchedFolder(place.settingsFolder() + "watched");
        h.addWatchedFolder(place.settingsFolder() + "other");
        ASSERT_EQ(h.database().rowCount(), 3);
        EXPECT_EQ(h.database().cell(1, H::Name), "a.mp4");
        EXPECT_EQ(h.database().cell(2, H::Name), "b.mp4");
        EXPECT_EQ(h.watchedFolders().size(), 2);
        h.removeRows({1});
        ASSERT_EQ(h.database().rowCount(), 2);
        EXPECT_EQ(h.database().cell(1, H::Name), "b.mp4");
        if (!blocked) continue;
        // Writable again: the next change writes everything once.
        g.folders.settingsFolder = place.settingsFolder();
        h.add2FileList("iPad", "c.mp4");
        Grid disk;
        ASSERT_EQ(LoadCellList(disk, h.historyFile()), GridLoad::Loaded);
        EXPECT_EQ(disk, h.database());
        ASSERT_EQ(disk.rowCount(), 3);
        EXPECT_EQ(disk.cell(1, H::Name), "b.mp4");
        EXPECT_EQ(disk.cell(2, H::Name), "c.mp4");
    }
}
