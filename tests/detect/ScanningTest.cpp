/*
 * Drives the source scanner of a started core through drops and scan cycles, and checks which
 * paths become queue rows, which are passed over and with what reason, and what the log and status
 * line then say. It also tests the title, path and extension-list helpers on their own. The
 * Scanning fixture writes the paths in files, then starts the core. scan() makes each path
 * absolute, hands the paths to dropFiles and then runs scanNow, and every scan test relies on that
 * order. Results are read back through titles(), which skips the header row and rows with an empty
 * number cell.
 */
#include "app/MainCore.h"
#include "detect/SourcePaths.h"
#include "detect/TitleText.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestrova;

namespace {

// A started core without engines: identification finds nothing, so every source becomes a
// row holding its name and path, which is what the scan cycle decides.
class Scanning : public ::testing::Test {
protected:
    // Files are written before startUp, so they are on disk when the core starts. startUp gets an
    // empty argument list, and a failed start stops the test before its body runs.
    void SetUp() override
    {
        for (const auto& [path, contents] : files)
            home.writeFile(path, contents);
        ASSERT_TRUE(core.lifecycle.startUp({}));
    }

    // Adds paths below the test root as a drop does and runs the scan cycle.
    void scan(const QStringList& relativePaths)
    {
        // Paths are joined to the test root with a slash, so a relative path with a trailing slash
        // such as "drop/" still names the folder.
        QStringList paths;
        for (const QString& path : relativePaths)
            paths << home.root() + "/" + path;
        // dropFiles only gathers the paths into pendingInput; TheTimerWaitsWhileAnythingElseRuns
        // shows they wait there until a scanNow cycle is allowed to run.
        core.scanner.dropFiles(paths);
        core.scanner.scanNow();
    }
    // Lists the Title cell of each queued row in queue order.
    QStringList titles() const
    {
        QStringList list;
        // Row 0 is the header, so reading starts at row 1; a row whose Number cell is empty is
        // skipped, which leaves out the empty placeholder row of an empty queue.
        for (int row = 1; row < core.queueControls.queue.rowCount(); ++row)
            if (!core.queueControls.queue.cell(row, Q::Number).isEmpty())
                list << core.queueControls.queue.cell(row, Q::Title);
        return list;
    }

    // Relative paths and their contents, written by SetUp before the core starts.
    QList<std::pair<QString, QByteArray>> files;
    test::TestHome home;
    test::FakeHost host;
    // Members are built in declaration order, so home and host exist before core takes host in its
    // initializer, and core is destroyed first.
    MainCore core{host, "/opt/kestrova"};
};

// Resizing a freshly opened file extends it without writing data, so the 800 and 1500 million byte
// images cost little disk space on most file systems. A failed ASSERT here returns from this
// helper only, not from the calling test.
void MakeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

} // namespace

// The cases show the cleaning rules. Underscores and the characters <, > and " become blanks,
// blank runs shrink to one and the ends are trimmed, and a bracketed "[Recorded]" is dropped. Only
// the first 50 characters are kept: the long case is five ten-character groups, and "_tail" is
// cut. A title capitalises each word and lowers the rest ("HD" to "Hd", "MPEG" to "Mpeg"), while a
// device name keeps the letters as typed.
TEST(TitleText, CleanTitleAndVolumeLabel)
{
    // A device name is cleaned like a title but keeps its own spelling.
    const struct {
        const char* text;
        const char* title;
        const char* deviceName;
    } cases[] = {
        {"STAR_WARS_EP4", "Star Wars Ep4", "STAR WARS EP4"},
        {"THE_MOVIE_[Recorded]", "The Movie", "THE MOVIE"},
        {"  a<b>\"c\"  ", "A B C", "a b c"},
        {"", "", ""},
        {"x123456789_123456789_123456789_123456789_123456789_tail", // cut at 50
         "X123456789 123456789 123456789 123456789 123456789",
         "x123456789 123456789 123456789 123456789 123456789"},
        {"iPhone  128 Kbps", "Iphone 128 Kbps", "iPhone 128 Kbps"},
        {"Kindle Fire HD 7", "Kindle Fire Hd 7", "Kindle Fire HD 7"},
        {"to MPEG", "To Mpeg", "to MPEG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanTitle(c.text), c.title) << c.text;
        EXPECT_EQ(CleanDeviceName(c.text), c.deviceName) << c.text;
    }
    // Device names compare without regard to letter case but must otherwise match word for word.
    EXPECT_TRUE(SameDeviceName("iPod Video", "IPOD VIDEO"));
    EXPECT_FALSE(SameDeviceName("iPod Video", "iPod Nano"));
    // The label is the last path part cleaned like a title, with its extension kept in lower case;
    // a path ending in a slash has no such part and gives "NO_NAME".
    EXPECT_EQ(VolumeLabel("/videos/MY_FILM.iso"), "My Film.iso");
    EXPECT_EQ(VolumeLabel("/videos/some folder/"), "NO_NAME");
}

TEST(SourcePaths, FindFilesWalksEveryFolderOnceAndIgnoresLetterCase)
{
    test::TestHome home;
    home.writeFile("dvd/VIDEO_TS/VIDEO_TS.IFO");
    home.writeFile("dvd/VIDEO_TS/VTS_01_1.VOB");
    home.writeFile("dvd/.hidden/x.ifo");
    // The "loop" link points back at the top folder, so a walk that followed links into folders
    // already seen would never end.
    const QString root = home.root() + "/dvd";
    // A link back to the top folder must not make the walk endless.
    ASSERT_EQ(symlink(root.toLocal8Bit().constData(), (root + "/VIDEO_TS/loop").toLocal8Bit()), 0);
    const QStringList found = FindFiles(root, "*.ifo");
    // No path through "loop" appears, so each folder is walked once; the hidden folder is
    // searched, and "*.ifo" matches "VIDEO_TS.IFO" despite the case.
    EXPECT_EQ(found, QStringList({root + "/.hidden/x.ifo", root + "/VIDEO_TS/VIDEO_TS.IFO"}));
    EXPECT_TRUE(IsDvdFolder(root));
    EXPECT_FALSE(IsDvdFolder(home.root() + "/nothing here"));
    // An empty root gives an empty list rather than a walk of the working folder.
    EXPECT_TRUE(FindFiles("", "*").isEmpty());
    // Only the last suffix counts, lowered and without the trailing blank; a dot in a folder name
    // does not make an extension.
    EXPECT_EQ(FileExtension("/a/B.Tar.GZ "), "gz");
    EXPECT_EQ(FileExtension("/a.b/noextension"), "");
    // The disc folder keeps its case: the engine is handed a folder that exists.
    EXPECT_EQ(StripVideoTs("/Media/My DVD/VIDEO_TS"), "/Media/My DVD");
    EXPECT_EQ(StripVideoTs("/Media/My DVD/video_ts "), "/Media/My DVD");
}

// Subfolders are walked. Only .avi and .mkv are video extensions by default, so the text, MP3 and
// .xyz files give no rows. Without engines each title is the file's base name.
TEST_F(Scanning, FoldersAreWalkedAndOnlyVideoFilesQueued)
{
    home.writeFile("drop/a.avi");
    home.writeFile("drop/sub/b.mkv");
    home.writeFile("drop/sub/notes.txt");
    home.writeFile("drop/song.mp3");
    home.writeFile("drop/clip.xyz");
    scan({"drop/"});
    EXPECT_EQ(titles(), QStringList({"a", "b"}));
    EXPECT_EQ(core.queueControls.queue.cell(1, Q::SourcePath), home.root() + "/drop/a.avi");
    // After a finished cycle the busy flag is cleared, the pending input is used up, the queue
    // view is shown and the Go button is enabled.
    EXPECT_FALSE(core.flags.pendingScanBusy);
    EXPECT_TRUE(core.scanner.pendingInput.isEmpty());
    EXPECT_EQ(core.views.current(), View::Queue);
    EXPECT_TRUE(core.window.runButtons().go);

    // The same file again adds no row.
    scan({"drop/a.avi"});
    // A source already in the queue is recognised by its path, so a second drop of a.avi adds
    // nothing.
    EXPECT_EQ(titles(), QStringList({"a", "b"}));
}

// Turning on doMP3 admits .mp3 files, and an extension appended to subVid at run time is used by
// the very next scan.
TEST_F(Scanning, OptionsAndUserExtensionsWidenWhatIsQueued)
{
    core.options.setChecked("doMP3", true);
    core.scanner.extensions.subVid << "xyz";
    home.writeFile("drop/song.mp3");
    home.writeFile("drop/clip.xyz");
    scan({"drop"});
    EXPECT_EQ(titles(), QStringList({"clip", "song"}));
}

// Files named in the drop are reported one by one with a reason. Files found in a folder are only
// summed up in the log: drop holds one.mp3 and sub/two.mp3, hence "2 MP3 file(s)". clip.webm is
// queued because webm is in the default video list; README has no extension at all.
TEST_F(Scanning, NamedFilesThatAreNotQueuedAreReportedWithTheReason)
{
    for (const char* file :
         {"named/song.mp3", "named/sound.wav", "named/notes.txt", "named/README", "named/clip.webm",
          "drop/a.avi", "drop/notes.txt", "drop/one.mp3", "drop/sub/two.mp3"})
        home.writeFile(file);
    // The spy records each sourcePassedOver signal with its path and reason as arguments.
    QSignalSpy reported(&core.scanner, &SourceScanner::sourcePassedOver);
    scan({"named/song.mp3", "named/sound.wav", "named/notes.txt", "named/README", "named/clip.webm",
          "drop"});
    EXPECT_EQ(titles(), QStringList({"clip", "a"}));

    const QString named = home.root() + "/named/";
    const QString mp3 =
        "an MP3 file is converted only with \"Convert MP3 music files to video files\" on";
    const QStringList expected{
        named + "notes.txt: \".txt\" is not in the list of video extensions",
        named + "README: the name has no extension from the list of video extensions",
        named + "song.mp3: " + mp3,
        named + "sound.wav: \".wav\" is not in the list of video extensions",
    };
    QStringList passedOver;
    for (const PassedOverFile& file : core.scanner.passedOver())
        passedOver << file.path + ": " + file.reason;
    EXPECT_EQ(passedOver, expected); // the folder's files are not listed one by one
    ASSERT_EQ(reported.size(), expected.size());
    // Signals arrive in the same order as passedOver(), so the third one is song.mp3's, carrying
    // its path and the MP3 reason.
    EXPECT_EQ(reported.at(2), QVariantList({named + "song.mp3", mp3}));
    const QStringList log = test::LogMessages(core.log);
    EXPECT_TRUE(log.contains("Passed over: " + expected.at(3)));
    // The folder summary is logged once per cycle, however many MP3 files it counts.
    const QString summary = "Passed over 2 MP3 file(s) in the folders: " + mp3;
    EXPECT_EQ(log.count(summary), 1);
    // The status line counts the refused files and names the first with their reasons.
    EXPECT_EQ(core.window.statusText(),
              "4 file(s) refused: notes.txt: \".txt\" is not in the list of video extensions; "
              "README: the name has no extension from the list of video extensions; song.mp3: " +
                  mp3 + "; and 1 more (see the log)");

    // With music turned into video the MP3 files are queued.
    core.options.setChecked("doMP3", true);
    // Once everything named can be queued, the passed-over list and the status line are cleared by
    // the next cycle.
    scan({"drop", "named/song.mp3"});
    EXPECT_TRUE(core.scanner.passedOver().isEmpty());
    EXPECT_EQ(core.window.statusText(), "");
    EXPECT_TRUE(titles().contains("song"));
    // Without, the summary comes once more, and not again for the same files (a watched folder
    // is scanned every minute).
    core.options.setChecked("doMP3", false);
    // With doMP3 off again, the two folder MP3 files already in the queue from the previous scan
    // are passed over once more. That logs a second summary, and the repeated scan of the same
    // files does not log a third.
    scan({"drop"});
    scan({"drop"});
    EXPECT_EQ(test::LogMessages(core.log).count(summary), 2);
}

// What can stand where a video is expected, made by its raw name below the folder.
enum class Make { Regular, Pipe, Socket, Folder, LinkToFilm, LinkToDevice };

// Creates one kind of filesystem entry at a raw byte path, so names that are not valid UTF-8 can
// be made. It returns false on any failure so the caller's ASSERT can name the case.
bool MakeOdd(const QByteArray& path, Make kind)
{
    switch (kind) {
    case Make::Regular: {
        // An empty regular file is enough; it counts as made only if both the open and the close
        // succeed.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        return fd >= 0 && ::close(fd) == 0;
    }
    case Make::Pipe:
        return ::mkfifo(path.constData(), 0644) == 0;
    case Make::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A socket path must fit into sun_path with its terminating zero, hence ">=". qstrcpy
        // copies the terminator too.
        if (size_t(path.size()) >= sizeof address.sun_path) return false;
        qstrcpy(address.sun_path, path.constData());
        // bind creates the socket entry in the folder, and the entry stays after the descriptor is
        // closed, which is all the test needs.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        return bound;
    }
    case Make::Folder:
        // The folder gets a video inside, so that a folder walk entering it would have something
        // to queue.
        return ::mkdir(path.constData(), 0755) == 0 && MakeOdd(path + "/inside.avi", Make::Regular);
    case Make::LinkToFilm:
        // The target is relative, so it resolves to film.avi in the same folder; that file is made
        // first because it comes first in the cases.
        return ::symlink("film.avi", path.constData()) == 0;
    case Make::LinkToDevice:
        return ::symlink("/dev/null", path.constData()) == 0;
    }
    // Reached only for a value outside the enum's listed kinds.
    return false;
}

// Checks that pipes, sockets, devices and names that are not valid UTF-8 are refused with a
// reason, whether they are met in a folder walk or named directly. A link to a regular file is
// read like the file. A folder whose name is not valid UTF-8 is described as a folder in a walk,
// but as a file when named. A .txt file is only counted when met in a folder, yet gets a reason
// when named.
TEST_F(Scanning, PathsThatCannotBeReadAsSourcesAreReportedWhereverTheyAre)
{
    // Each file below one folder, scanned as the folder and named one by one. An empty reason
    // is a file that is queued.
    const QString pipe = "not a regular file (a named pipe)";
    const QString badName = "the file name is not valid UTF-8";
    const struct {
        QByteArray name;
        Make kind;
        QString inFolder, named;
    } cases[] = {
        {"film.avi", Make::Regular, "", ""},
        {"link.mp4", Make::LinkToFilm, "", ""},
        {"raw.y4m", Make::Regular, "", ""},
        {"stuck.mp4", Make::Pipe, pipe, pipe},
        // A shortcut that is a pipe is not read either.
        {"stuck.desktop", Make::Pipe, pipe, pipe},
        {"socket.mkv", Make::Socket, "not a regular file (a socket)",
         "not a regular file (a socket)"},
        {"null.mp4", Make::LinkToDevice, "not a regular file (a character device)",
         "not a regular file (a character device)"},
        {"bad\xff.mp4", Make::Regular, badName, badName},
        {"bad\xfe\xfd", Make::Folder, "the folder name is not valid UTF-8", badName},
        {"sound.wav", Make::Regular, "\".wav\" is not in the list of video extensions",
         "\".wav\" is not in the list of video extensions"},
        {"notes.txt", Make::Regular, "", "\".txt\" is not in the list of video extensions"},
    };
    // encodeName turns the root into the file system's bytes so that the raw case names can be
    // appended to it unchanged.
    const QByteArray folder = QFile::encodeName(home.root()) + "/odd/";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // Qt cannot remove what it cannot name.
    struct RemoveBadNames {
        QByteArray folder;
        ~RemoveBadNames()
        {
            ::unlink(folder + "bad\xff.mp4");
            ::unlink(folder + "bad\xfe\xfd/inside.avi");
            ::rmdir(folder + "bad\xfe\xfd");
        }
    } removeBadNames{folder};
    QStringList named, queued, inFolder, namedReasons;
    // The expected lists come from the table itself: an empty named reason means a row titled with
    // the complete base name, so "link.mp4" gives "link".
    for (const auto& c : cases) {
        ASSERT_TRUE(MakeOdd(folder + c.name, c.kind)) << c.name.constData();
        // The path as Qt hands it over (from a folder listing, a drop or the command line).
        const QString path = QFile::decodeName(folder + c.name);
        named << path;
        if (c.named.isEmpty()) queued << QFileInfo(path).completeBaseName();
        if (!c.inFolder.isEmpty()) inFolder << path + ": " + c.inFolder;
        if (!c.named.isEmpty()) namedReasons << path + ": " + c.named;
    }
    // Sorting makes the check independent of the order in which the scanner meets the entries.
    const auto reported = [this] {
        QStringList list;
        for (const PassedOverFile& file : core.scanner.passedOver())
            list << file.path + ": " + file.reason;
        list.sort();
        return list;
    };
    inFolder.sort();
    namedReasons.sort();

    // The first pass scans the folder alone; the link counts as video and y4m is in the default
    // list, so exactly three rows appear.
    core.scanner.dropFiles({QFile::decodeName(folder)});
    core.scanner.scanNow();
    EXPECT_EQ(reported(), inFolder);
    EXPECT_EQ(titles(), QStringList({"film", "link", "raw"}));
    // Sound files found in folders are listed; other kinds are counted.
    EXPECT_TRUE(test::LogMessages(core.log).contains(
        "Passed over 1 file(s) in the folders whose extensions are not in the list of video "
        "extensions: .txt (1)"));
    EXPECT_TRUE(test::LogMessages(core.log).contains("Passed over: " + inFolder.first()));

    // Emptying the queue is needed because a path already queued adds no row. Without it the named
    // pass would queue nothing new and titles() would not equal queued.
    core.queueControls.queueOperation(QueueControls::QueueOperation::Empty);
    QSignalSpy signalled(&core.scanner, &SourceScanner::sourcePassedOver);
    core.scanner.dropFiles(named);
    core.scanner.scanNow();
    EXPECT_EQ(reported(), namedReasons);
    EXPECT_EQ(signalled.size(), namedReasons.size());
    // Named paths are queued in drop order, which is the table's order.
    EXPECT_EQ(titles(), queued);
}

// A VOB inside VIDEO_TS sends its disc folder, without VIDEO_TS, to the disc scanner, while a
// loose VOB is queued as a plain file. The 800 million byte image is queued as a file, and the
// 1500 million byte one goes to the disc scanner.
TEST_F(Scanning, DiscStructuresAndImagesGoToTheDiscScanner)
{
    home.writeFile("films/Disc/VIDEO_TS/VIDEO_TS.IFO");
    home.writeFile("films/Disc/VIDEO_TS/VTS_01_1.VOB");
    home.writeFile("loose/part.vob");
    MakeSparseFile(home.root() + "/small.iso", 800LL * 1000 * 1000);
    MakeSparseFile(home.root() + "/large.iso", 1500LL * 1000 * 1000);
    scan({"films/Disc/VIDEO_TS/VTS_01_1.VOB", "loose/part.vob", "small.iso", "large.iso"});
    EXPECT_EQ(titles(), QStringList({"part", "small"}));
    const QStringList log = test::LogMessages(core.log);
    // Without engines no title can be read; the disc folder keeps its case.
    const QString dvd = home.root() + "/films/Disc";
    EXPECT_TRUE(log.contains("No title could be read from " + dvd));
    EXPECT_TRUE(log.contains("No title could be read from " + home.root() + "/large.iso"));
}

// The filter is a list of "Name|patterns" groups, each pattern followed by ";". The video group
// ends with the image extensions bin, iso and img, and "All Files" comes last.
TEST_F(Scanning, ExtensionListsComeFromTheirFilesAndMakeTheFilter)
{
    EXPECT_EQ(core.scanner.extensions.subVid.size(), 50);
    EXPECT_TRUE(core.scanner.fileOpenFilter.startsWith("Supported Files|*.avi;*.mpg;"));
    EXPECT_TRUE(core.scanner.fileOpenFilter.contains(
        "*.rmp4;*.m2p;*.webm;*.ogv;*.mk3d;*.y4m;*.3gp;*.3g2;*.f4v;*.mxf;*.nut;*.vro;*.rm;*.bin;"
        "*.iso;*.img;|Video Files|*.avi;"));
    EXPECT_TRUE(
        core.scanner.fileOpenFilter.endsWith("|ISO Files|*.bin;*.iso;*.img;|All Files|*.*"));

    core.scanner.extensions.subISO = QStringList{"nrg"};
    // Shutting down saves both extension lists to the settings folder.
    core.lifecycle.exitApp(); // writes both files
    QFile images(home.settingsFolder() + "supported_iso.txt");
    ASSERT_TRUE(images.open(QIODevice::ReadOnly));
    // One extension per line, each ended by CRLF.
    EXPECT_EQ(images.readAll(), "nrg\r\n");
    ExtensionLists reloaded;
    reloaded.load(home.settingsFolder());
    EXPECT_EQ(reloaded.subISO, QStringList{"nrg"});
    // Only the image list was changed, so the video list reloads as the unchanged default.
    EXPECT_EQ(reloaded.subVid, ExtensionLists::DefaultVideoExtensions());
}

// A saved video list that equals the earlier default, on its own or followed by the user's own
// extensions, gets the eleven later defaults appended after it. Any other saved list, including
// the earlier default missing "ts", is loaded as it stands.
TEST(ExtensionLists, ASavedListKeepsTheUsersChoices)
{
    const QStringList defaults = ExtensionLists::DefaultVideoExtensions();
    const QStringList earlier = defaults.mid(0, 39); // the default before WebM and the rest
    const QStringList added = defaults.mid(39);
    ASSERT_EQ(added.first(), "webm");
    QStringList shortened = earlier;
    shortened.removeAll("ts");
    QStringList withoutWebm = defaults;
    withoutWebm.removeAll("webm");
    const struct {
        const char* what;
        QStringList saved;
        QStringList loaded;
    } cases[] = {
        {"the earlier default gets the new containers", earlier, defaults},
        {"and so does the earlier default with the user's own", earlier + QStringList{"xyz"},
         earlier + QStringList{"xyz"} + added},
        {"a list the user shortened stays", shortened, shortened},
        {"a list saved since, without WebM, stays", withoutWebm, withoutWebm},
        {"a list of the user's own stays", {"avi", "mkv"}, {"avi", "mkv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestHome home;
        // writeFile takes a path relative to the test root, so the root and its slash are cut from
        // the settings folder. The settings folder already ends with a slash, as the
        // "supported_iso.txt" path above also relies on.
        home.writeFile(home.settingsFolder().mid(home.root().size() + 1) + "supported_vid.txt",
                       (c.saved.join("\r\n") + "\r\n").toUtf8());
        ExtensionLists lists;
        lists.load(home.settingsFolder());
        EXPECT_EQ(lists.subVid, c.loaded);
    }
}

// scanNow leaves the pending input untouched while a stop is requested or a conversion runs. Once
// both flags are clear it runs the cycle, brings the window to the front and stops the scan timer.
TEST_F(Scanning, TheTimerWaitsWhileAnythingElseRuns)
{
    home.writeFile("drop/a.avi");
    core.scanner.dropFiles({home.root() + "/drop/a.avi"});
    core.flags.stopRequested = true;
    core.scanner.scanNow();
    EXPECT_TRUE(core.queueControls.queue.isEmpty());
    EXPECT_FALSE(core.scanner.pendingInput.isEmpty());
    core.flags.stopRequested = false;
    core.flags.conversionActive = true;
    core.scanner.scanNow();
    EXPECT_TRUE(core.queueControls.queue.isEmpty());
    core.flags.conversionActive = false;
    const int activated = host.activated;
    core.scanner.scanNow();
    EXPECT_EQ(titles(), QStringList{"a"});
    EXPECT_GT(host.activated, activated); // brought to the front after the cycle
    EXPECT_FALSE(core.scanner.scanTimer.isActive());
}
