#include "convert/OutputClaims.h"
#include "convert/OutputNames.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kestrova;

namespace {

class Claims : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }
    QString folder() const { return m_dir.path() + "/"; }
    void write(const QString& name, const QByteArray& bytes = "x") const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_dir;
};

} // namespace

TEST(TemporaryOutputPath, KeepsFolderAndExtensionAndFitsTheNameLimit)
{
    struct Case {
        QString path, expected;
    };
    const QString longStem(250, 'a');
    const QString longUnicode = QString(120, QChar(0x00e9)); // 240 bytes
    const Case cases[] = {
        {"/v/Clip.mp4", "/v/Clip.kestrova-part.mp4"},
        {"/v/My film (1).avi", "/v/My film (1).kestrova-part.avi"},
        {"/v/a.b.mkv", "/v/a.b.kestrova-part.mkv"},
        {"/v/noext", "/v/noext.kestrova-part"},
        {"/v/" + longStem + ".mp4", "/v/" + QString(237, 'a') + ".kestrova-part.mp4"},
        {"/v/" + longUnicode + ".mp4", "/v/" + QString(118, QChar(0x00e9)) + ".kestrova-part.mp4"},
    };
    for (const Case& c : cases) {
        const QString temporary = TemporaryOutputPath(c.path);
        EXPECT_EQ(temporary, c.expected);
        EXPECT_LE(temporary.mid(temporary.lastIndexOf('/') + 1).toUtf8().size(), 255);
    }
}

// Two runs choose names at once: the second numbers around the name the first holds,
// whether it renames existing files or overwrites them, and never writes the first's file.
TEST_F(Claims, ANameHeldByAnotherRunIsNumberedAround)
{
    OutputClaims first;
    OutputClaims second;
    for (const bool renaming : {true, false}) {
        SCOPED_TRACE(renaming ? "renaming" : "overwriting");
        EXPECT_EQ(UniqueOutputName(folder(), "clip", "mp4", renaming, {}, {}, &first), "clip");
        EXPECT_TRUE(first.holds(path("clip.mp4")));
        EXPECT_EQ(UniqueOutputName(folder(), "clip", "mp4", renaming, {}, {}, &second), "clip(1)");
        EXPECT_FALSE(second.holds(path("clip.mp4")));
        EXPECT_TRUE(second.holds(path("clip(1).mp4")));
        first.releaseAll();
        second.releaseAll();
        EXPECT_TRUE(files().isEmpty()) << files().join(", ").toStdString();
    }
}

// Split parts: every part's name is claimed, and a candidate one of whose parts is held is
// given up whole.
TEST_F(Claims, PartsAreClaimedTogether)
{
    OutputClaims other;
    ASSERT_TRUE(other.claim(path("film02.mp4")));
    OutputClaims mine;
    EXPECT_EQ(UniqueOutputName(folder(), "film", "mp4", true, {}, {"01", "02"}, &mine), "film(1)");
    EXPECT_FALSE(mine.holds(path("film01.mp4")));
    EXPECT_TRUE(mine.holds(path("film(1)01.mp4")));
    EXPECT_TRUE(mine.holds(path("film(1)02.mp4")));
    EXPECT_FALSE(QFileInfo::exists(path("film.kestrova-part.mp4")));
    EXPECT_FALSE(QFileInfo::exists(path("film01.kestrova-part.mp4")));
}

// The life of a claimed output: written under the temporary name, renamed over what is there
// when finished; released unfinished, nothing is left.
TEST_F(Claims, CommitRenamesAndReleaseRemoves)
{
    write("old.mp4", "earlier output");
    OutputClaims claims;
    ASSERT_TRUE(claims.claim(path("old.mp4")));
    ASSERT_TRUE(claims.claim(path("new.mp4")));
    write("old.kestrova-part.mp4", "finished");
    write("new.kestrova-part.mp4", "half");

    QString error;
    ASSERT_TRUE(claims.commit(path("old.mp4"), &error)) << error.toStdString();
    EXPECT_FALSE(claims.holds(path("old.mp4")));
    claims.release(path("new.mp4"));
    EXPECT_EQ(files(), QStringList{"old.mp4"});
    QFile old(path("old.mp4"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "finished");

    // A rename that cannot happen (the final name is a folder) keeps the claim.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("taken.mp4"));
    ASSERT_TRUE(claims.claim(path("taken.mp4")));
    EXPECT_FALSE(claims.commit(path("taken.mp4"), &error));
    EXPECT_TRUE(error.contains("Cannot rename")) << error.toStdString();
    EXPECT_TRUE(claims.holds(path("taken.mp4")));
}

// A temporary file nobody holds is what a killed run left: it is taken over. One another
// process holds stays its own, and the lock goes with that process however it ends.
TEST_F(Claims, LeftoversAreTakenOverLiveClaimsAreNot)
{
    write("left.kestrova-part.mp4", "killed run");
    OutputClaims claims;
    EXPECT_EQ(UniqueOutputName(folder(), "left", "mp4", true, {}, {}, &claims), "left");

    // Another run holds "busy.mp4": its own open file with the lock (flock locks of two opens
    // exclude each other, in one process as in two). Its lock goes when its file is closed,
    // as it does when the process ends.
    const QByteArray busy = QFile::encodeName(TemporaryOutputPath(path("busy.mp4")));
    const int other = open(busy.constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(claims.claim(path("busy.mp4")));
    EXPECT_EQ(UniqueOutputName(folder(), "busy", "mp4", false, {}, {}, &claims), "busy(1)");
    close(other);
    EXPECT_TRUE(claims.claim(path("busy.mp4")));
}
