// The title scan of real discs through a started core: a DVD folder and its image made with
// dvdauthor, a Blu-ray folder written by the test, and broken discs. The engines are Debian's
// MPlayer behind the launchers of the resource packs.
#include "app/MainCore.h"
#include "base/NumberText.h"
#include "detect/QueueRow.h"
#include "support/BlurayFixture.h"
#include "support/DvdFixture.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

QString PackFolder()
{
    return QStringLiteral(PACK_FOLDER);
}

// Copies a folder tree (the DVD fixture under another name).
bool CopyTree(const QString& from, const QString& to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}) == 0;
}

// The chapter starts of a column-71 line, in seconds.
QList<double> Starts(QString line)
{
    line.remove(QStringLiteral("Chapters: "));
    QList<double> starts;
    for (const QString& clock : line.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = clock.split(QLatin1Char(':'));
        if (parts.size() != 3) return {};
        starts << parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble();
    }
    return starts;
}

// The engine's own chapter line of a DVD title ("CHAPTERS: 00:00:00.000,..."), in seconds.
QList<double> EngineChapterStarts(const QString& disc, int title)
{
    QProcess player;
    player.start(QStringLiteral("mplayer"),
                 {"-identify", "-vo", "null", "-ao", "null", "-frames", "0", "-dvd-device", disc,
                  QStringLiteral("dvd://%1").arg(title)});
    player.waitForFinished(60000);
    for (const QString& line : QString::fromLocal8Bit(player.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("CHAPTERS: "))) continue;
        QList<double> starts;
        for (const QString& clock : line.mid(10).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = clock.split(QLatin1Char(':'));
            if (parts.size() == 3)
                starts << parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble();
        }
        return starts;
    }
    return {};
}

class DiscScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(PackFolder() + "/libkx401.so"))
            << "the resource packs are not built in " << PackFolder().toStdString();
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.scanner.scanTimer.stop();
        QFile config(home.engineFolder() + "mplayer/config");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("ao=null\n");
    }

    // The queue rows that the scan of `path` filled.
    QList<QStringList> scan(const QString& path)
    {
        QElapsedTimer clock;
        clock.start();
        core.scanner.scanDiscTitles(path);
        EXPECT_LT(clock.elapsed(), 60000) << path.toStdString();
        EXPECT_FALSE(core.flags.engineBusy());
        QList<QStringList> rows;
        for (int row : core.scanner.discs.queuedRows)
            rows << core.queueControls.queue.grid.row(row);
        return rows;
    }

    QStringList log() const { return test::LogMessages(core.log); }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PackFolder()};
};

// The generated DVD has titles of 12.95 s and 7 s, chapters every 5 s, AC-3 in English and
// German and an English subtitle stream.
TEST_F(DiscScan, DvdFolderAndImageGiveTheirTitles)
{
    const test::DvdFixture& dvd = test::GeneratedDvd();
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    // A folder with capitals and blanks reaches the engine as it is.
    const QString folder = home.root() + "/My DVD Disc";
    ASSERT_TRUE(CopyTree(dvd.folder, folder));
    struct Source {
        QString path;
        QString name;
    } sources[] = {{folder, "My Dvd Disc"}, {dvd.image, "Dvd"}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.path.toStdString());
        const QList<QStringList> rows = scan(source.path);
        ASSERT_EQ(rows.size(), 2);
        const double lengths[] = {12.95, 7};
        for (int t = 0; t < 2; ++t) {
            const QStringList& row = rows[t];
            EXPECT_EQ(row[Q::Kind], "DVD");
            EXPECT_EQ(row[Q::Title], source.name + QStringLiteral("_0%1").arg(t + 1));
            EXPECT_NEAR(ParseNumber(row[Q::Length]), lengths[t], 0.1);
            EXPECT_EQ(row[Q::SourcePath], source.path);
            EXPECT_TRUE(row[Q::EngineInput].contains(QStringLiteral("dvdnav://%1").arg(t + 1)));
            EXPECT_EQ(row[Q::Width], "720");
            EXPECT_EQ(row[Q::Height], "480");
            EXPECT_TRUE(row[Q::AudioTracks].contains("en")) << row[Q::AudioTracks].toStdString();
            EXPECT_TRUE(row[Q::AudioTracks].contains("de")) << row[Q::AudioTracks].toStdString();
            EXPECT_TRUE(row[Q::SubtitleTracks].contains("en"))
                << row[Q::SubtitleTracks].toStdString();
            // The chapters agree with the engine's own chapter line within one frame.
            const QList<double> engine = EngineChapterStarts(source.path, t + 1);
            const QList<double> chapters = Starts(row[Q::Chapters]);
            ASSERT_EQ(chapters.size(), engine.size()) << row[Q::Chapters].toStdString();
            EXPECT_EQ(row[Q::Scenes], QString::number(engine.size()));
            for (qsizetype c = 0; c < chapters.size(); ++c)
                EXPECT_NEAR(chapters[c], engine[c], 0.034);
        }
    }
}

TEST_F(DiscScan, BlurayFolderGivesItsTitles)
{
    core.options.setChecked("bluray", true);
    const QString folder = home.root() + "/Blu $(touch pwned) \"Ré\"";
    ASSERT_EQ(test::WriteBlurayFolder(folder, {{6, {0, 3}}, {4, {0}}}, "fra"), QString());
    const QList<QStringList> rows = scan(folder);
    // Titles of 7 and 5 s: the fall-back threshold of 6 s queues the first.
    ASSERT_EQ(rows.size(), 1);
    const QStringList& row = rows[0];
    EXPECT_EQ(row[Q::Kind], "BLURAY");
    EXPECT_EQ(row[Q::Title], "Blu $(touch Pwned) Ré_001");
    EXPECT_NEAR(ParseNumber(row[Q::Length]), 6, 1.0);
    EXPECT_EQ(row[Q::Scenes], "2");
    EXPECT_EQ(row[Q::Angles], "1");
    EXPECT_EQ(row[Q::Width], "320");
    EXPECT_TRUE(row[Q::AudioTracks].contains("-alang fra")) << row[Q::AudioTracks].toStdString();
    EXPECT_TRUE(row[Q::EngineInput].startsWith("-demuxer lavf -bluray-device "));
    const DiscGrid& titles = core.scanner.discs.dvdgrid;
    ASSERT_EQ(titles.size(), 2);
    EXPECT_NEAR(ParseNumber(titles[1][Q::Length]), 4, 1.0);
    EXPECT_EQ(titles[1][Q::Scenes], "1");
    EXPECT_FALSE(QFileInfo::exists(home.engineFolder() + "pwned"));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/pwned"));
}

// Broken discs end with a line in the log and no title; nothing crashes or hangs.
TEST_F(DiscScan, BrokenDiscsGiveNoTitle)
{
    core.options.setChecked("bluray", true);
    const QString noise = home.root() + "/noise.iso";
    {
        QFile file(noise);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(4 << 20, '\0');
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->generate());
        file.write(bytes);
    }
    const QString noVideo = home.root() + "/empty disc";
    ASSERT_TRUE(QDir().mkpath(noVideo + "/VIDEO_TS"));
    home.writeFile("empty disc/VIDEO_TS/VIDEO_TS.IFO", QByteArray(100, 'x'));
    home.writeFile("empty disc/VIDEO_TS/VTS_01_1.VOB", QByteArray(4096, '\0'));
    for (const QString& path : {noise, noVideo, home.root() + "/missing"}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(scan(path).isEmpty());
        EXPECT_TRUE(log().contains("No title could be read from " + path));
    }
}

// Without its index or its entry-point maps the Blu-ray folder still ends its scan: titles
// with every fact, or none.
TEST_F(DiscScan, BlurayWithoutIndexOrEntryPointsEndsItsScan)
{
    core.options.setChecked("bluray", true);
    struct Case {
        const char* name;
        test::BlurayFixtureParts parts;
    } cases[] = {{"no index", {false, true}}, {"no entry points", {true, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = home.root() + "/" + c.name;
        ASSERT_EQ(test::WriteBlurayFolder(folder, {{6, {0}}}, "eng", c.parts), QString());
        for (const QStringList& row : scan(folder)) {
            EXPECT_EQ(row[Q::Kind], "BLURAY");
            EXPECT_FALSE(row[Q::Width].isEmpty());
            EXPECT_GT(ParseNumber(row[Q::Length]), 0);
        }
    }
}

TEST_F(DiscScan, ScrambledDvdEndsWithTheCopyProtectionMessage)
{
    const test::DvdFixture& dvd = test::GeneratedDvd();
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    EXPECT_TRUE(scan(dvd.scrambledFolder).isEmpty());
    EXPECT_TRUE(log().contains("Copy-protected content"));
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_EQ(host.messages.last(), "Kestrova|This disc contains copy-protected content.\n");
}

TEST_F(DiscScan, OptionsShapeTheTitles)
{
    const test::DvdFixture& dvd = test::GeneratedDvd();
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    struct Case {
        const char* option;
        QStringList titles;
        QStringList convert;
    } cases[] = {
        {"", {"Dvd_01", "Dvd_02"}, {"Yes", "Yes"}},
        // With nobody to ask, the pre-checked longest title is taken.
        {"askscanx", {"Dvd_01"}, {"Yes"}},
        // The longest title is the main feature; the shorter one is queued, not converted.
        {"episodes", {"Dvd_01", "Dvd_02"}, {"Yes", "No"}},
        {"nonumber", {"Dvd", "Dvd"}, {"Yes", "Yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        if (*c.option) core.options.setChecked(c.option, true);
        QStringList titles, convert;
        for (const QStringList& row : scan(dvd.image)) {
            titles << row[Q::Title];
            convert << row[Q::Convert];
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(convert, c.convert);
        if (*c.option) core.options.setChecked(c.option, false);
    }
}

TEST_F(DiscScan, KnownProblemDiscsAreScannedOnlyWhenTheUserSaysSo)
{
    const test::DvdFixture& dvd = test::GeneratedDvd();
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    const QString folder = home.root() + "/Old_Dogs_USA_x3_DES";
    ASSERT_TRUE(CopyTree(dvd.folder, folder));
    host.answer = false;
    EXPECT_TRUE(scan(folder).isEmpty());
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].contains("The Old Dogs Usa X3 Des DVD has been reported to have "
                                           "issues"));
    host.answer = true;
    EXPECT_EQ(scan(folder).size(), 2);
}

TEST_F(DiscScan, DvdAsVobsIdentifiesTheTitleFiles)
{
    const test::DvdFixture& dvd = test::GeneratedDvd();
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    core.options.setChecked("vobmark", true);
    core.scanner.dropFiles({dvd.folder});
    core.scanner.scanNow();
    QStringList kinds;
    const SelectionQueue& queue = core.queueControls.queue;
    for (int row = 1; row < queue.rowCount(); ++row)
        if (!queue.cell(row, Q::Number).isEmpty())
            kinds << queue.cell(row, Q::Kind) + " " + queue.cell(row, Q::FileName);
    EXPECT_FALSE(kinds.isEmpty());
    for (const QString& kind : kinds)
        EXPECT_TRUE(kind.startsWith("VIDEO") && kind.endsWith(".VOB")) << kind.toStdString();
}

// Skip during a title's run ends that run only: the scan goes on with the next title, the
// skipped title keeps what the disc probe gave it (it has no picture facts, so it is not
// queued), and the button goes away with the scan.
TEST_F(DiscScan, SkipEndsTheTitleRunAndTheScanGoesOn)
{
    // A player that lists two titles and hangs in the run of the first.
    const QByteArray player =
        "#!/bin/sh\n"
        "case \"$*\" in\n"
        "*'dvd://1 '*) echo ID_VIDEO_ID=0; exec sleep 60 ;;\n"
        "*'dvd://2 '*) echo ID_LENGTH=650.00; echo ID_VIDEO_FORMAT=0x10000002\n"
        "   echo ID_VIDEO_WIDTH=720 ;;\n"
        "*) echo ID_DVD_TITLES=2; echo ID_DVD_TITLE_1_LENGTH=700.000\n"
        "   echo ID_DVD_TITLE_2_LENGTH=650.000 ;;\n"
        "esac\n";
    for (const char* name : {"mplayer.exe", "mplayer2.exe", "mplayer3.exe"}) {
        const QString file = home.engineFolder() + name;
        QFile::remove(file);
        QFile script(file);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(player);
        script.close();
        ASSERT_TRUE(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString disc = home.root() + "/Hanging Disc";
    ASSERT_TRUE(QDir().mkpath(disc + "/VIDEO_TS"));
    bool shownWhenSkipped = false;
    QObject::connect(&core.engine, &EngineHost::engineOutput, [&](const QString& line, bool) {
        if (!line.contains("ID_VIDEO_ID")) return;
        shownWhenSkipped = core.window.runButtons().discSkip;
        core.scanner.discs.skipClick();
    });
    QElapsedTimer clock;
    clock.start();
    const QList<QStringList> rows = scan(disc);
    // Well before the fail-safe (45 s) or the player would have ended the run.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(shownWhenSkipped);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][Q::Title], "Hanging Disc_02");
    EXPECT_EQ(rows[0][Q::Width], "720");
    const DiscGrid& titles = core.scanner.discs.dvdgrid;
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0][Q::Length], "700.000");
    EXPECT_EQ(titles[0][Q::VideoFormat], "");
    EXPECT_FALSE(log().join('\n').contains("Scanning restarted"));
    EXPECT_FALSE(core.window.runButtons().discSkip);
}

// Discs that player build 1 reads badly are scanned with build 2; the choice is made again
// for every disc.
TEST_F(DiscScan, PickyDiscsAreScannedWithTheSecondPlayer)
{
    const test::DvdFixture& dvd = test::GeneratedDvd();
    if (!dvd.ok) GTEST_SKIP() << dvd.error.toStdString();
    struct Case {
        const char* folder;
        bool picky;
        const char* player;
    } cases[] = {
        {"Ratatouille", true, "/mplayer2.exe\""},
        {"My DVD", false, "/mplayer.exe\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = home.root() + "/" + c.folder;
        ASSERT_TRUE(CopyTree(dvd.folder, folder));
        QStringList players;
        const auto connection = QObject::connect(
            &core.window, &WindowState::lastCommandLineChanged,
            [&players](const QString& line) { players << line.section(" ", 0, 0); });
        EXPECT_EQ(scan(folder).size(), 2);
        QObject::disconnect(connection);
        EXPECT_EQ(core.scanner.pickyDiscScan, c.picky);
        ASSERT_FALSE(players.isEmpty());
        for (const QString& player : players)
            EXPECT_TRUE(player.endsWith(c.player)) << player.toStdString();
    }
}

// The output handler's rules for disc runs: titles found, navigation faults, protection.
TEST_F(DiscScan, EngineLinesOfDiscRuns)
{
    DiscScanner& discs = core.scanner.discs;
    discs.discName = "Disc";
    discs.outputLine(" ID_DVD_TITLES=500", false);
    EXPECT_EQ(discs.titleCount, 99);
    discs.outputLine(" ID_DVD_TITLES=3", false);
    EXPECT_FALSE(core.window.runButtons().discSkip);
    discs.outputLine(" ID_DVD_TITLE_2_LENGTH=12.000", false);
    EXPECT_EQ(core.window.statusText(), "Found : Disc (2 of 3)");
    EXPECT_TRUE(log().contains("Found : Disc (2 of 3)"));
    // A title found shows the Skip button of the disc scan.
    EXPECT_TRUE(core.window.runButtons().discSkip);
    // The navigation faults end the run; buffering trouble also brings the fail-safe five
    // seconds closer.
    struct Case {
        const char* line;
        bool watching;
        bool failure;
        int failSafeCount;
    } cases[] = {
        {"END OF CELL !!!", true, true, 10},           {"Too many buffered pts", true, true, 15},
        {"angle_seek failed", true, true, 10},         {"END OF CELL !!!", false, false, 10},
        {"ID_VIDEO_ID=0 angle_seek", true, false, 10}, {"Too many buffered pts", false, false, 10},
    };
    for (const Case& c : cases) {
        discs.scanFailure = false;
        core.scanner.scanTimeoutCounter = 10;
        discs.outputLine(c.line, c.watching);
        EXPECT_EQ(discs.scanFailure, c.failure) << c.line;
        EXPECT_EQ(core.scanner.scanTimeoutCounter, c.failSafeCount) << c.line;
    }
    // Through the output handler: the line first sets the count back, then adds to it.
    core.scanner.identify.scanKind = "dvd";
    core.scanner.detectTimer.start();
    core.scanner.scanTimeoutCounter = 30;
    core.scanner.identifyOutput("DEMUXER: Too many buffered pts");
    core.scanner.identifyOutput(QString());
    core.scanner.detectTimer.stop();
    core.scanner.identify.scanKind = "video";
    EXPECT_EQ(core.scanner.scanTimeoutCounter, 5);
    discs.outputLine("libdvdcss: dvdcss debug: disc is scrambled", false);
    EXPECT_TRUE(discs.protectedDisc);
}

} // namespace
