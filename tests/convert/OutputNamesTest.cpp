#include "convert/OutputNames.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// The properties every name that reaches the file system has.
void ExpectSafeName(const QString& name, const QString& from)
{
    SCOPED_TRACE(from.toStdString());
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.contains('/'));
    EXPECT_FALSE(name.startsWith('-') || name.startsWith('.') || name.startsWith(' '));
    EXPECT_LE(name.toUtf8().size(), kMaxOutputNameBytes);
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name); // whole characters only
    for (qsizetype i = 0; i < name.size(); ++i) {
        EXPECT_NE(name.at(i).category(), QChar::Other_Control) << "at " << i;
        if (name.at(i).isHighSurrogate()) {
            ASSERT_LT(i + 1, name.size());
            EXPECT_TRUE(name.at(i + 1).isLowSurrogate());
            ++i;
        } else {
            EXPECT_FALSE(name.at(i).isLowSurrogate()) << "at " << i;
        }
    }
}

QStringList QueueRow(const QString& kind, const QString& source, const QString& name = {})
{
    QStringList row;
    for (int i = 0; i < Q::ColumnCount; ++i)
        row.append(QString());
    row[Q::Kind] = kind;
    row[Q::SourcePath] = source;
    row[Q::OutputName] = name;
    return row;
}

DeviceRow Device(const QString& model, const QString& folder)
{
    DeviceRow device;
    device[DeviceRow::Model] = model;
    device[DeviceRow::Output] = folder;
    return device;
}

class OutputFolder : public ::testing::Test {
protected:
    QString folder() const { return dir.path() + "/"; }
    QString touch(const QString& name, qint64 size = 0) const
    {
        QDir().mkpath(QFileInfo(folder() + name).path());
        QFile file(folder() + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.resize(size);
        return file.fileName();
    }
    QByteArray contents(const QString& name) const
    {
        QFile file(folder() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    Options options;
};

} // namespace

TEST(OutputNames, CleaningFollowsTheNameRules)
{
    struct Case {
        const char* name;
        const char* separator;
        const char* cleaned;
    } cases[] = {
        {"Movie: Part [1]", "", "Movie: Part 1"},     // the colon stays
        {"<Best> of, \"2010\"", "", "Best of  2010"}, // one pass over double blanks
        {"AC/DC Live\\Wembley", "", "AC-DC Live-Wembley"},
        {"My_Home_Video", "_", "My Home Video"},
        {"My_Home_Video", "", "My_Home_Video"},
        {"My.Movie.2010", ".", "My Movie 2010"},
        {"a/b", "-", "a b"}, // the separator comes after "/" became "-"
        {"  Holiday  ", "", "Holiday"},
        {"Ça fait 10 €", "", "Ça fait 10 €"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanOutputName(QString::fromUtf8(c.name), QString::fromUtf8(c.separator)),
                  QString::fromUtf8(c.cleaned))
            << c.name;
}

TEST(OutputNames, HostileTitlesStayOneNameInsideTheFolder)
{
    struct Case {
        QString title;
        const char* cleaned;
    } cases[] = {
        {"../../etc/passwd", "etc-passwd"},
        {"/etc/cron.d/job", "etc-cron.d-job"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"-rf", "rf"},
        {"--output=x", "output=x"},
        {".hidden", "hidden"},
        {" - . -Movie", "Movie"},
        {".", kFallbackOutputName},
        {"..", kFallbackOutputName},
        {"....", kFallbackOutputName},
        {"   ", kFallbackOutputName},
        {"", kFallbackOutputName},
        {"\t\r\n", kFallbackOutputName},
        {"- -", kFallbackOutputName},
        {"line one\nline two", "line one line two"},
        {"a\r\nb", "a b"},
        {QString("nul") + QChar(0) + "byte", "nul byte"},
        {"\x1b[31mred", "31mred"},
        {QString("para") + QChar(0x2029) + "graph", "para graph"},
        {QString("lone") + QChar(0xD800) + "half", "lone half"},
    };
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const Case& c : cases) {
        const QString name = CleanOutputName(c.title, "");
        EXPECT_EQ(name, QString::fromUtf8(c.cleaned)) << c.title.toStdString();
        ExpectSafeName(name, c.title);
        const QString path = OutputPath(folder, name, "mp4");
        EXPECT_EQ(QFileInfo(path).absolutePath() + "/", folder) << path.toStdString();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    EXPECT_EQ(QDir(folder)
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QRegularExpression("^\\.")),
              QStringList()); // no hidden file was made
}

TEST(OutputNames, LongNamesFitTheFileNameLimitWithWholeCharacters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, a surrogate pair
    struct Case {
        QString title;
        int expectedBytes;
    } cases[] = {
        {QString(300, 'a'), 200},           {QString(300, QChar(0xE9)), 200}, // 2 bytes each
        {QString(100, QChar(0x20AC)), 198}, // 3 bytes each: 66 whole ones
        {"a" + emoji.repeated(100), 197},   // 1 + 49 whole pairs
        {QString(199, 'b') + emoji, 199},   // the pair does not fit
        {QString(199, 'c') + " x", 199},    // cut after the blank, trimmed
    };
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const Case& c : cases) {
        const QString name = CleanOutputName(c.title, "");
        ExpectSafeName(name, c.title.left(20));
        EXPECT_EQ(name.toUtf8().size(), c.expectedBytes) << c.title.left(20).toStdString();
        // The longest numbered name of a split part still fits.
        for (const QString& candidate : {name, name + "(9999)"}) {
            QFile file(OutputPath(folder, candidate, "mp4", "01"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        }
    }
    // A name coming from elsewhere is cut to fit 255 bytes with its suffix and extension.
    const QString path = OutputPath(folder, QString(400, 'z'), "mkv", "(12)");
    EXPECT_EQ(QFileInfo(path).fileName().toUtf8().size(), kMaxFileNameBytes);
    EXPECT_TRUE(path.endsWith("z.mkv"));
    // An extension with a path in it stays part of the one file name.
    const QString odd = OutputPath(folder, "Movie", "../../x");
    EXPECT_EQ(QFileInfo(odd).absolutePath() + "/", folder);
    EXPECT_EQ(OutputPath(folder, "Movie", QString(260, 'e')), QString());
}

TEST(OutputNames, QueueNameIsCleanedAndStoredBack)
{
    Options options;
    options.setText("Edit5", "_");
    QStringList row = QueueRow("VIDEO", "/in/clip.mp4", "Movie:_Part [1]");
    const JobOutput out =
        MakeJobOutput(row, Device("iPod", "/home/u/Videos"), options, "mp4", 1, false);
    EXPECT_EQ(row[Q::OutputName], "Movie: Part 1");
    EXPECT_EQ(out.folder, "/home/u/Videos/");
    EXPECT_EQ(out.name, "Movie: Part 1");
    EXPECT_EQ(out.shownName, "Movie: Part 1.mp4");
    EXPECT_EQ(out.path, "/home/u/Videos/Movie: Part 1.mp4");
    EXPECT_TRUE(out.ok());

    QStringList shortRow{"00001", "VIDEO"}; // filled up to the queue's columns
    EXPECT_EQ(CleanQueueOutputName(shortRow, options), kFallbackOutputName);
    EXPECT_EQ(shortRow.size(), int(Q::ColumnCount));

    QStringList noFolder = QueueRow("VIDEO", "/in/clip.mp4", "clip");
    const JobOutput lost = MakeJobOutput(noFolder, Device("PSP", ""), options, "mp4", 1, false);
    EXPECT_FALSE(lost.ok());
    EXPECT_EQ(lost.path, QString());
    EXPECT_FALSE(lost.error.isEmpty());
}

TEST(OutputNames, JobFolderPerDeviceCount)
{
    struct Case {
        const char* model;
        const char* folder;
        int devices;
        bool append;
        const char* expected;
    } cases[] = {
        {"iPod", "/home/u/Video", 1, false, "/home/u/Video/"},
        // Each device's folder has the device's own spelling.
        {"iPod", "/home/u/Video/", 2, false, "/home/u/Video/iPod/"},
        {"PSP", "/home/u/Video", 2, false, "/home/u/Video/PSP/"},
        {"PSP", "/home/u/Video", 3, true, "/home/u/Video/"},
        {"iPhone 4", "/v", 2, false, "/v/iPhone 4/"},
        {"PS3", "/v", 2, false, "/v/PS3/"},
        {"PSP 3000", "/v", 2, false, "/v/PSP 3000/"},
        {"Kindle Fire HD 7", "/v", 2, false, "/v/Kindle Fire HD 7/"},
        {"iPhone  128 Kbps", "/v", 2, false, "/v/iPhone 128 Kbps/"},
        // Still cleaned and made safe.
        {"AVC/H264 Cellphone", "/v", 2, false, "/v/AVC-H264 Cellphone/"},
        {"../../etc", "/v", 2, false, "/v/etc/"},
        {"..", "/v", 2, false, "/v/NO_NAME/"},
        {"Apple_TV [Recorded]", "/v", 2, false, "/v/Apple TV/"},
        {"iPod", "", 2, false, ""},       // no folder set
        {"iPod", "Videos", 1, false, ""}, // not an absolute path
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobOutputFolder(Device(c.model, c.folder), c.devices, c.append),
                  QString(c.expected))
            << c.model << " " << c.devices;
}

TEST(OutputNames, KeepStructureReplacesTheDriveByTheJobFolder)
{
    struct Case {
        const char* source;
        const char* root;
        const char* expected;
    } cases[] = {
        {"/media/d/Movies/Kids/", "/media/d", "/home/u/Videos/Movies/Kids/"},
        {"/media/d/Movies/Kids", "/media/d/", "/home/u/Videos/Movies/Kids/"},
        {"/home/me/in/", "/", "/home/u/Videos/home/me/in/"},
        {"/home/me/in/", "", "/home/u/Videos/home/me/in/"},
        {"/media/d/", "/media/d", "/home/u/Videos/"},
        {"/media/d/../../etc/", "/media/d", "/home/u/Videos/"}, // not on that drive
        {"/media/dx/Movies/", "/media/d", "/home/u/Videos/"},
        {"/media/d/a/../../../etc/", "/", "/home/u/Videos/etc/"},
        {"relative/in/", "/", "/home/u/Videos/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepStructureFolder(c.source, c.root, "/home/u/Videos/"), QString(c.expected))
            << c.source;
}

TEST_F(OutputFolder, VideoOptionsMoveTheFolderOnlyForPlainVideoParts)
{
    const QString source = folder() + "in/sub/clip.mp4";
    const QString job = folder() + "out/";
    struct Case {
        const char* kind;
        const char* part;
        bool sourceFolder;
        bool structure;
        QString expected;
    } cases[] = {
        {"VIDEO", " ", false, false, job},
        {"VIDEO", " -ss 10", true, false, folder() + "in/sub/"},
        {"VIDEO*", " ", true, false, folder() + "in/sub/"},
        {"DVD", " ", true, false, job},
        {"BLURAY", " ", true, true, job},
        {"VIDEO", " -chapter 1-4 ", true, true, job},
    };
    for (const Case& c : cases) {
        options.setChecked("videofolder", c.sourceFolder);
        options.setChecked("videostructure", c.structure);
        EXPECT_EQ(AdjustOutputFolder(QueueRow(c.kind, source), job, c.part, options), c.expected)
            << c.kind << c.part;
    }

    options.setChecked("videofolder", false);
    options.setChecked("videostructure", true);
    const QString kept = AdjustOutputFolder(QueueRow("VIDEO", source), job, " ", options);
    EXPECT_TRUE(kept.startsWith(job)) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(QFileInfo(folder()).fileName() + "/in/sub/")) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(kept).isDir()); // created with its parents

    EXPECT_EQ(AdjustOutputFolder(QueueRow("VIDEO", ""), job, " ", options), job);
}

TEST_F(OutputFolder, CollisionsGetTheFirstFreeNumber)
{
    EXPECT_TRUE(options.checked("frename")); // on by default
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "mp4", CollisionRenaming(options)), "Movie");
    touch("Movie.mp4");
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "mp4", CollisionRenaming(options)), "Movie(1)");
    touch("Movie(1).mp4");
    touch("Movie(3).mp4");
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "mp4", true), "Movie(2)");
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "avi", true), "Movie"); // other extension
    EXPECT_EQ(UniqueOutputName(folder(), "movie", "mp4", true), "movie"); // names are exact

    options.setChecked("frename", false);
    EXPECT_FALSE(CollisionRenaming(options));
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "mp4", CollisionRenaming(options)), "Movie");
    options.setChecked("frename", true);
    options.setChecked("useeps", true);
    EXPECT_FALSE(CollisionRenaming(options));
}

TEST_F(OutputFolder, NumbersGoOnPastNinetyNineInsteadOfOverwriting)
{
    touch("Movie.mp4");
    for (int n = 1; n <= 99; ++n)
        touch(QString("Movie(%1).mp4").arg(n));
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "mp4", true), "Movie(100)");
}

TEST_F(OutputFolder, NeverWritesOverTheSourceALinkOrAFolder)
{
    const QString source = touch("clip.mp4", 5);
    QDir(folder()).mkdir("Folder.mp4");
    QFile::link(folder() + "elsewhere/target.mp4", folder() + "Dangling.mp4");
    QFile::link(source, folder() + "Linked.mp4");
    touch("Plain.mp4");
    struct Case {
        const char* name;
        bool renaming;
        const char* expected;
    } cases[] = {
        {"clip", false, "clip(1)"},        {"clip", true, "clip(1)"},
        {"Folder", false, "Folder(1)"},    {"Dangling", false, "Dangling(1)"},
        {"Dangling", true, "Dangling(1)"}, {"Linked", false, "Linked(1)"},
        {"Plain", false, "Plain"}, // an ordinary earlier output is overwritten as asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniqueOutputName(folder(), c.name, "mp4", c.renaming, source), c.expected)
            << c.name;
}

TEST_F(OutputFolder, SplitPartsAreCheckedUnderTheirOwnNames)
{
    touch("Movie02.mp4");
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "mp4", true), "Movie"); // only Movie.mp4
    EXPECT_EQ(UniqueOutputName(folder(), "Movie", "mp4", true, {}, {"01", "02", "03"}), "Movie(1)");
    EXPECT_EQ(OutputPath(folder(), "Movie(1)", "mp4", "02"), folder() + "Movie(1)02.mp4");
    EXPECT_EQ(OutputPath(folder(), "Movie", "mp4", "01"), folder() + "Movie01.mp4");
}

TEST_F(OutputFolder, ResolvedJobChecksTheFolderItWritesTo)
{
    // With the source folder as output folder, the output of an MP4 source would be the source.
    const QString source = touch("clip.mp4", 5);
    options.setChecked("videofolder", true);
    options.setChecked("frename", false);
    const QStringList row = QueueRow("VIDEO", source, "clip");
    const JobOutput out = ResolveJobOutput(row, "/nowhere/", "clip", "mp4", " ", options);
    EXPECT_EQ(out.folder, folder());
    EXPECT_EQ(out.name, "clip(1)");
    EXPECT_EQ(out.shownName, "clip(1).mp4");
    EXPECT_EQ(out.path, folder() + "clip(1).mp4");
    EXPECT_TRUE(out.ok());

    options.setChecked("videofolder", false);
    options.setChecked("frename", true);
    touch("out/Movie.mp4");
    const JobOutput dvd = ResolveJobOutput(QueueRow("DVD", source), folder() + "out/", "Movie",
                                           "mp4", " -chapter 1-2 ", options);
    EXPECT_EQ(dvd.folder, folder() + "out/");
    EXPECT_EQ(dvd.name, "Movie(1)");

    const JobOutput none =
        ResolveJobOutput(QueueRow("VIDEO", source), "", "Movie", "mp4", " ", options);
    EXPECT_FALSE(none.ok());
}

TEST(OutputNames, ShownNameIsTheFileNamePart)
{
    EXPECT_EQ(ShownFileName("Movie", "mp4"), "Movie.mp4");
    EXPECT_EQ(ShownFileName("Movie(2)", "MP4"), "Movie(2).MP4");
    EXPECT_EQ(ShownFileName("sub/Movie", "avi"), "Movie.avi");
    EXPECT_EQ(FileNamePart("Movie"), "Movie");
}

TEST_F(OutputFolder, AmvPartsAreRenamedToTheirAviName)
{
    touch("temp.amv", 3);
    AmvPartResult r = FinishAmvPart(folder(), "my_movie [Recorded]", 1, 1, {}, options);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.name, "My Movie");
    EXPECT_EQ(r.shownName, "My Movie.avi");
    EXPECT_EQ(r.path, folder() + "My Movie.avi");
    EXPECT_TRUE(QFileInfo::exists(r.path));
    EXPECT_FALSE(QFileInfo::exists(AmvTempPath(folder())));

    touch("temp.amv", 4); // "My Movie.avi" exists now
    r = FinishAmvPart(folder(), "My Movie", 1, 1, {}, options);
    EXPECT_EQ(r.name, "My Movie(1)");
    EXPECT_EQ(r.path, folder() + "My Movie(1).avi");
    EXPECT_EQ(contents("My Movie.avi").size(), 3); // the earlier output is kept

    // Several parts: two-digit part numbers, each checked for collisions too.
    touch("Show02.avi", 7);
    for (int part = 1; part <= 3; ++part) {
        touch("temp.amv", 10 + part);
        r = FinishAmvPart(folder(), "show", part, 3, {}, options);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.name, "Show");
        EXPECT_EQ(r.shownName, "Show.avi");
    }
    EXPECT_EQ(contents("Show01.avi").size(), 11);
    EXPECT_EQ(contents("Show02.avi").size(), 7);
    EXPECT_EQ(contents("Show02(1).avi").size(), 12);
    EXPECT_EQ(contents("Show03.avi").size(), 13);

    // Without renaming an existing output is replaced.
    options.setChecked("frename", false);
    touch("temp.amv", 20);
    r = FinishAmvPart(folder(), "My Movie", 1, 1, {}, options);
    EXPECT_EQ(r.path, folder() + "My Movie.avi");
    EXPECT_EQ(contents("My Movie.avi").size(), 20);

    // A title that is only dots still lands inside the folder; no engine file, no rename.
    touch("temp.amv", 1);
    r = FinishAmvPart(folder(), "_..", 1, 1, {}, options);
    EXPECT_EQ(r.path, folder() + "NO_NAME.avi");
    r = FinishAmvPart(folder(), "Again", 1, 1, {}, options);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(QFileInfo::exists(folder() + "Again.avi"));
}

TEST_F(OutputFolder, AnOutputWithContentCountsAsProduced)
{
    touch("Exact.mp4", 0);
    touch("Big.mkv", 300000);
    touch("Fallback.mp4", 1);
    touch("Amv.avi", 5000);
    QDir(folder()).mkdir("Dir.avi");
    struct Case {
        const char* name;
        const char* extension;
        bool produced;
    } cases[] = {
        {"Exact", "mp4", false},   {"Big", "mkv", true},  {"Fallback", "avi", true},
        {"Missing", "avi", false}, {"Amv", "amvx", true}, {"Dir", "avi", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputProduced(folder(), c.name, c.extension, options), c.produced) << c.name;
    options.setChecked("finuse", true);
    EXPECT_TRUE(OutputProduced(folder(), "Missing", "avi", options));
}

TEST(OutputNames, OutputFolderIsCreatedAndWriteTested)
{
    QTemporaryDir dir;
    EXPECT_TRUE(EnsureOutputFolder(dir.path() + "/a/b/Ipod/"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/a/b/Ipod").isDir());
    EXPECT_FALSE(EnsureOutputFolder(""));
    EXPECT_FALSE(EnsureOutputFolder("relative/"));
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(EnsureOutputFolder(dir.path() + "/file/sub/"));
}
