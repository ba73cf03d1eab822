#include "base/FreeSpace.h"
#include "base/AppLog.h"
#include "base/Flags.h"
#include "base/WindowState.h"
#include "support/TestHome.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;

namespace {

// A file system of the test's making: 1,234,567,890,123 bytes free under /media/usb.
std::optional<FreeSpace> LargeUsbDisk(const QString&)
{
    return FreeSpace{QStringLiteral("/media/usb"), 1'234'567'890'123};
}

TEST(FreeSpaceText, MegabytesWithTheLocalesGrouping)
{
    struct Case {
        QLocale locale;
        const char* text;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         "Drive /media/usb: 1,177,376 MB Available"},
        {QLocale(QLocale::German, QLocale::Germany), "Drive /media/usb: 1.177.376 MB Available"},
        {QLocale::c(), "Drive /media/usb: 1177376 MB Available"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreeSpaceText("/media/usb/films/", LargeUsbDisk, c.locale).value_or("(none)"),
                  c.text)
            << c.locale.name().toStdString();

    // Halves of a megabyte go to the even neighbour.
    struct Bytes {
        qint64 bytes;
        const char* megabytes;
    };
    const Bytes sizes[] = {{0, "0"},
                           {524'288, "0"},
                           {524'289, "1"},
                           {3 * 524'288, "2"},
                           {1'048'576LL * 1000, "1,000"}};
    for (const Bytes& b : sizes) {
        const auto reader = [&b](const QString&) { return FreeSpace{"/", b.bytes}; };
        EXPECT_EQ(FreeSpaceText("/", reader, QLocale(QLocale::English)).value_or("(none)"),
                  QStringLiteral("Drive /: %1 MB Available").arg(QLatin1String(b.megabytes)));
    }
}

TEST(FreeSpaceText, FoldersThatSayNothingAndFileSystemsThatCannotBeRead)
{
    // No file system to speak of: the text stays as it is.
    for (const char* folder : {"", "Output", "videos/out", "\\\\server\\share\\", "D:\\Videos"})
        EXPECT_FALSE(FreeSpaceText(QLatin1String(folder), LargeUsbDisk)) << folder;
    // A file system that cannot be read.
    const auto unreadable = [](const QString&) { return std::optional<FreeSpace>(); };
    EXPECT_EQ(FreeSpaceText("/media/cdrom/", unreadable), "/media/cdrom/ Drive not present");
    EXPECT_EQ(FreeSpaceText("/media/cdrom/", FreeSpaceReader()), "/media/cdrom/ Drive not present");
}

TEST(FreeSpaceText, AFolderNotMadeYetIsMeasuredWhereItWillBeMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList asked;
    const auto reader = [&asked](const QString& folder) {
        asked << folder;
        return FreeSpace{"/", 1'048'576};
    };
    for (const QString& folder :
         {dir.path() + "/new/deeper/", dir.path() + "/new", dir.path() + "/", dir.path()})
        EXPECT_EQ(FreeSpaceText(folder, reader, QLocale::c()), "Drive /: 1 MB Available")
            << folder.toStdString();
    EXPECT_EQ(asked, QStringList(4, dir.path()));
    // A path whose parent is a file is measured at the file.
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(MeasuredFolder(dir.filePath("plain/sub")), dir.filePath("plain"));
}

// The desktop's answer agrees with `df` on the test's own folder: the same mount point and
// the same available megabytes, give or take what other programs write meanwhile.
TEST(FreeSpaceText, TheSystemsAnswerAgreesWithDf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess df;
    df.start("df", {"-B1", "--output=avail,target", dir.path()});
    ASSERT_TRUE(df.waitForFinished(30000));
    ASSERT_EQ(df.exitCode(), 0) << df.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(df.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QString line = lines.at(1).trimmed();
    const qint64 dfBytes = line.section(' ', 0, 0).toLongLong();
    const QString dfMount = line.section(' ', 1).trimmed();

    const std::optional<FreeSpace> space = ReadFreeSpace(dir.path() + "/not made yet/");
    EXPECT_FALSE(space) << "the desktop measures existing folders only";
    const std::optional<FreeSpace> measured = ReadFreeSpace(dir.path());
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->mountPoint, dfMount);
    const double slack = 256.0 * 1024 * 1024;
    EXPECT_LE(std::abs(double(measured->bytesAvailable - dfBytes)), slack)
        << measured->bytesAvailable << " against " << dfBytes;

    const QString text = FreeSpaceText(dir.path() + "/not made yet/", ReadFreeSpace, QLocale::c())
                             .value_or("(none)");
    const QString prefix = "Drive " + dfMount + ": ";
    ASSERT_TRUE(text.startsWith(prefix) && text.endsWith(" MB Available")) << text.toStdString();
    const qint64 megabytes = text.mid(prefix.size()).section(' ', 0, 0).toLongLong();
    EXPECT_LE(std::abs(double(megabytes) - double(dfBytes) / 1048576), 256) << text.toStdString();
}

TEST(FreeSpaceDisplay, SetsTheStatusBarTextAndKeepsItForFoldersThatSayNothing)
{
    Flags flags;
    AppLog log(flags);
    WindowState window(log);
    FreeSpaceDisplay display(window);
    display.setReader(LargeUsbDisk);
    QStringList shown;
    QObject::connect(&window, &WindowState::freeSpaceTextChanged,
                     [&shown](const QString& text) { shown << text; });
    display.show("/media/usb/");
    const QString usb = window.freeSpaceText();
    EXPECT_TRUE(usb.startsWith("Drive /media/usb: ")) << usb.toStdString();
    for (const char* folder : {"Output", "", "relative"})
        display.show(QLatin1String(folder));
    EXPECT_EQ(window.freeSpaceText(), usb);
    display.setReader([](const QString&) { return std::optional<FreeSpace>(); });
    display.show("/media/usb/");
    EXPECT_EQ(window.freeSpaceText(), "/media/usb/ Drive not present");
    EXPECT_EQ(shown, QStringList({usb, "/media/usb/ Drive not present"}));
}

} // namespace
