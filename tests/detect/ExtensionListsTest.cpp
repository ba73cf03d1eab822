// The file type lists as read at start-up: a file that does not parse is reported, set aside
// with its bytes and replaced by the default list; a good one is kept as it is.
#include "detect/ExtensionLists.h"
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ListBytes(const QStringList& entries)
{
    return (entries.join("\r\n") + "\r\n").toUtf8();
}

} // namespace

TEST(ExtensionLists, AListThatDoesNotParseIsReportedSetAsideAndReplacedByTheDefault)
{
    const QByteArray good = ListBytes({"avi", "mkv", "iso"});
    const struct {
        const char* what;
        QByteArray bytes;
        const char* problem; // a part of the message
    } cases[] = {
        {"empty", "", "it is empty"},
        {"only blank lines", "\r\n\r\n  \r\n", "it is empty"},
        {"cut short in the last entry", good.left(good.size() - 3), "cut short"},
        {"cut short before the last line end", good.left(good.size() - 1), "cut short"},
        {"a NUL byte", QByteArray("avi\r\nm\0v\r\n", 10), "NUL"},
        {"zeroed blocks", QByteArray(4096, '\0'), "NUL"},
        {"not UTF-8", "avi\r\nm\xe9kv\r\n", "not UTF-8"},
        {"a truncated UTF-8 sequence", "avi\r\n\xc3\r\n", "not UTF-8"},
        {"a blank inside an entry", "avi\r\nmk v\r\n", "line 2, \"mk v\""},
        {"a dot", "avi\r\n.mkv\r\n", "line 2"},
        {"a wildcard", "*.avi\r\n", "line 1"},
        {"a path", "/home/user/film.avi\r\n", "line 1"},
        {"an overlong entry", "avi\r\n" + QByteArray(40, 'a') + "\r\n", "line 2"},
        {"a control character", "avi\r\nmkv\x1b\r\n", "line 2"},
        {"another file's text", "[Desktop Entry]\nName=Kestrova\n", "line 1"},
        {"larger than any list", QByteArray(100000, 'a') + "\r\n", "larger"},
    };
    for (const bool video : {true, false}) {
        const QString name = video ? "supported_vid.txt" : "supported_iso.txt";
        for (const auto& c : cases) {
            SCOPED_TRACE(name.toStdString() + ": " + c.what);
            test::TestHome home;
            const QString path = home.settingsFolder() + name;
            Write(path, c.bytes);
            ExtensionLists lists;
            lists.subVid = lists.subISO = QStringList{"left", "over"};
            const QStringList messages = lists.load(home.settingsFolder());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(c.problem)) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(path + ".broken")) << messages[0].toStdString();
            EXPECT_EQ(Bytes(path + ".broken"), c.bytes);
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_EQ(video ? lists.subVid : lists.subISO,
                      video ? ExtensionLists::DefaultVideoExtensions()
                            : ExtensionLists::DefaultImageExtensions());
        }
    }
}

TEST(ExtensionLists, GoodListsAreKeptAsTheyAre)
{
    const QStringList defaults = ExtensionLists::DefaultVideoExtensions();
    const QStringList earlier = defaults.mid(0, 39); // with its repeated "m4v" and "ogm"
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList entries;
    } cases[] = {
        {"as the program writes it", ListBytes({"avi", "mkv"}), {"avi", "mkv"}},
        {"the defaults", ListBytes(defaults), defaults},
        {"the earlier default", ListBytes(earlier), defaults}, // gets the added containers
        {"LF line ends", "avi\nmkv\n", {"avi", "mkv"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "avi\r\n",
         {"avi"}},
        {"blanks, blank lines, upper case", "  AVI \r\n\r\n\tMkv\r\n", {"avi", "mkv"}},
        {"a hyphen, an underscore, digits",
         "dvr-ms\r\nm2ts\r\nmy_ext\r\n264\r\n",
         {"dvr-ms", "m2ts", "my_ext", "264"}},
        {"letters beyond ASCII", "vidéo\r\n", {"vidéo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestHome home;
        const QString path = home.settingsFolder() + "supported_vid.txt";
        Write(path, c.bytes);
        ExtensionLists lists;
        EXPECT_TRUE(lists.load(home.settingsFolder()).isEmpty());
        EXPECT_EQ(lists.subVid, c.entries);
        EXPECT_EQ(Bytes(path), c.bytes);
        EXPECT_FALSE(QFileInfo::exists(path + ".broken"));
    }
    // What the program saves, it reads back.
    test::TestHome home;
    QDir().mkpath(home.settingsFolder());
    ExtensionLists saved;
    saved.subVid << "dvr-ms"
                 << "xyz";
    saved.subISO = QStringList{"nrg", "mdf"};
    QString error;
    ASSERT_TRUE(saved.save(home.settingsFolder(), &error)) << error.toStdString();
    ExtensionLists read;
    EXPECT_TRUE(read.load(home.settingsFolder()).isEmpty());
    EXPECT_EQ(read.subVid, saved.subVid);
    EXPECT_EQ(read.subISO, saved.subISO);
}

TEST(ExtensionLists, AnEarlierBrokenCopyIsNeverReplaced)
{
    test::TestHome home;
    const QString path = home.settingsFolder() + "supported_iso.txt";
    Write(path + ".broken", "first");
    Write(path + ".broken.2", "second");
    Write(path, "third");
    ExtensionLists lists;
    const QStringList messages = lists.load(home.settingsFolder());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(path + ".broken.3")) << messages[0].toStdString();
    EXPECT_EQ(Bytes(path + ".broken"), "first");
    EXPECT_EQ(Bytes(path + ".broken.2"), "second");
    EXPECT_EQ(Bytes(path + ".broken.3"), "third");
}

// At start-up the program logs and raises the report, scans with the defaults and writes the
// default list when it closes.
TEST(ExtensionLists, StartUpReportsABrokenListAndClosingWritesTheDefault)
{
    test::TestHome home;
    const QString path = home.settingsFolder() + "supported_iso.txt";
    Write(path, "bin\r\nis"); // cut short: ".iso" files would be skipped
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    ASSERT_TRUE(core.lifecycle.startUp({}));
    ASSERT_EQ(errors.size(), 1);
    const QString message = errors[0][0].toString();
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains("cut short")) << message.toStdString();
    EXPECT_TRUE(test::LogMessages(core.log).contains(message));
    EXPECT_TRUE(core.scanner.extensions.isDiscImage("/media/film.iso"));
    EXPECT_EQ(Bytes(path + ".broken"), "bin\r\nis");

    core.lifecycle.exitApp();
    EXPECT_EQ(Bytes(path), "bin\r\niso\r\nimg\r\n");
    EXPECT_EQ(errors.size(), 1);
}
