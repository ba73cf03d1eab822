#include "app/SingleInstance.h"
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;
using kestrova::test::WaitUntil;

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheFirst)
{
    TestHome home;
    FakeHost firstHost;
    MainCore first(firstHost);
    SingleInstance guard;
    ASSERT_TRUE(guard.listen(nullptr));
    QObject::connect(&guard, &SingleInstance::commandLineReceived, &first.scanner,
                     &SourceScanner::commandLineReceived);
    EXPECT_EQ(QFileInfo(SingleInstance::defaultServerName()).path(), home.runtimeDir());

    // The second start runs as another process would: it blocks until the first answers.
    FakeHost secondHost;
    int exitCode = -1;
    bool running = false;
    QThread* second = QThread::create([&] {
        SingleInstance other;
        running = other.otherInstanceRunning();
        exitCode = RejectSecondStart(other, {"/v/one.mkv", "/v/two words.mp4"}, secondHost);
    });
    second->start();
    ASSERT_TRUE(WaitUntil([&] { return second->isFinished(); }));
    delete second;

    EXPECT_TRUE(running);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(secondHost.messages,
              QStringList("Kestrova|Kestrova appears to be running already!\r\r"
                          "If you are experiencing complications,\rplease restart your computer."));
    EXPECT_EQ(first.scanner.pendingInput.entries(),
              QStringList({"/v/one.mkv", "/v/two words.mp4"}));
    ASSERT_FALSE(first.log.lines().isEmpty());
    EXPECT_TRUE(first.log.lines().last().endsWith(" * Drag&Dropped 2 items"));
    EXPECT_TRUE(first.scanner.scanTimer.isActive());
    EXPECT_EQ(firstHost.activated, 1);

    // After a stop the line is not logged (the flag is cleared after logging), but the
    // paths still arrive and the next work may start.
    first.flags.stopRequested = true;
    first.scanner.commandLineReceived({"/v/three.avi"});
    EXPECT_FALSE(first.flags.stopRequested);
    EXPECT_EQ(first.scanner.pendingInput.entries().last(), "/v/three.avi");
    EXPECT_TRUE(first.log.lines().last().endsWith(" * Drag&Dropped 2 items"));
}

TEST(SingleInstance, OnlyTheUserReachesTheSocketAndGarbageIsIgnored)
{
    TestHome home;
    SingleInstance guard;
    ASSERT_TRUE(guard.listen(nullptr));
    const QFileInfo socketFile(SingleInstance::defaultServerName());
    EXPECT_FALSE(socketFile.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    QSignalSpy received(&guard, &SingleInstance::commandLineReceived);
    QLocalSocket peer;
    peer.connectToServer(SingleInstance::defaultServerName());
    ASSERT_TRUE(peer.waitForConnected(3000));
    peer.write(QByteArray(64, '\xff'));
    peer.flush();
    EXPECT_TRUE(WaitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(received.size(), 0);
}

namespace {

QByteArray Framed(const QByteArray& payload)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(0x4b535431) << payload;
    return message;
}

} // namespace

// A peer's list that claims four billion entries in a few bytes is refused without the memory
// for them being asked for (about 96 GB, which ends a sanitizer build); the next start is
// still heard.
TEST(SingleInstance, AListThatClaimsMoreEntriesThanItHoldsIsRefused)
{
    TestHome home;
    SingleInstance guard;
    ASSERT_TRUE(guard.listen(nullptr));
    QSignalSpy received(&guard, &SingleInstance::commandLineReceived);
    QLocalSocket peer;
    peer.connectToServer(SingleInstance::defaultServerName());
    ASSERT_TRUE(peer.waitForConnected(3000));
    peer.write(Framed(QByteArray("\xff\xff\xff\xfe", 4)));
    peer.flush();
    EXPECT_TRUE(WaitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(received.size(), 0);

    QThread* second = QThread::create([] { SingleInstance().sendToRunningInstance({"/v/a.mkv"}); });
    second->start();
    EXPECT_TRUE(WaitUntil([&] { return received.size() == 1; }));
    second->wait();
    delete second;
    EXPECT_EQ(received[0][0].toStringList(), QStringList{"/v/a.mkv"});
}

TEST(SingleInstance, ArgumentListsDecodeOnlyWhenWellFormed)
{
    QByteArray good;
    {
        QDataStream out(&good, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << QStringList{"/v/one.mkv", "", "two words"};
    }
    QStringList arguments;
    ASSERT_TRUE(DecodeArgumentList(good, &arguments));
    EXPECT_EQ(arguments, QStringList({"/v/one.mkv", "", "two words"}));
    const QByteArray bad[] = {
        {},
        QByteArray("\0\0", 2),               // a count cut short
        QByteArray("\0\0\0\x02\0\0\0\0", 8), // two entries claimed, one held
        QByteArray("\xff\xff\xff\xff", 4),   // four billion claimed
        good.left(good.size() - 1),          // the last entry cut short
        QByteArray("\0\0\0\x01\0\0\0\x03"
                   "abc",
                   11), // an odd byte length of UTF-16
    };
    for (const QByteArray& bytes : bad)
        EXPECT_FALSE(DecodeArgumentList(bytes, &arguments)) << bytes.toHex().constData();
}

TEST(SingleInstance, SocketLeftBehindByACrashIsTakenOver)
{
    TestHome home;
    home.writeFile("run/kestrova-instance", "stale");
    SingleInstance guard;
    EXPECT_FALSE(guard.otherInstanceRunning());
    QString error;
    EXPECT_TRUE(guard.listen(&error)) << error.toStdString();
    SingleInstance other;
    EXPECT_TRUE(other.otherInstanceRunning());
    guard.close();
    EXPECT_FALSE(other.otherInstanceRunning());
}

TEST(SingleInstance, ArgumentsGoOnlyToAnInstanceOfTheSameUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand the socket to another user";
    TestHome home;
    SingleInstance foreign;
    ASSERT_TRUE(foreign.listen(nullptr));
    QSignalSpy received(&foreign, &SingleInstance::commandLineReceived);
    const QByteArray socket = SingleInstance::defaultServerName().toLocal8Bit();
    ASSERT_EQ(::chown(socket.constData(), 65534, 65534), 0); // now owned by "nobody"

    SingleInstance mine;
    EXPECT_FALSE(mine.otherInstanceRunning());
    EXPECT_FALSE(mine.sendToRunningInstance({"/v/private.mkv"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 0);
    QString error;
    EXPECT_FALSE(mine.listen(&error)); // cannot take the place either: runs on its own
}

TEST(SingleInstance, RelativeArgumentsBecomeAbsolute)
{
    const QStringList out = AbsoluteArguments({"clip.mp4", "/abs/x.mkv", " "});
    EXPECT_EQ(out[0], QDir::current().absoluteFilePath("clip.mp4"));
    EXPECT_EQ(out[1], "/abs/x.mkv");
    EXPECT_EQ(out[2], " ");
}
