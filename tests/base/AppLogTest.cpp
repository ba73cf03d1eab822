#include "base/AppLog.h"
#include "base/Flags.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(AppLog, LinesCarryTimeStampAndMessage)
{
    Flags flags;
    AppLog log(flags);
    QStringList appended;
    QObject::connect(&log, &AppLog::lineAppended, [&](const QString& l) { appended << l; });
    log.write("Install location:");
    log.write(" ");
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].endsWith(" * Install location:"));
    EXPECT_TRUE(log.lines()[1].endsWith(" *  "));
    EXPECT_FALSE(log.lines()[0].startsWith(" * ")); // a time stamp comes first
    EXPECT_EQ(appended, log.lines());
    EXPECT_EQ(log.rowCount(), 2);
}

TEST(AppLog, SilentWhileAStopIsPending)
{
    Flags flags;
    AppLog log(flags);
    log.write("Stopped");
    flags.stopRequested = true;
    log.write("lost");
    flags.stopRequested = false;
    log.write("next");
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[1].endsWith(" * next"));
}

TEST(AppLog, ClearAndSave)
{
    Flags flags;
    AppLog log(flags);
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.txt");
    ASSERT_TRUE(log.saveTo(empty, nullptr));
    EXPECT_EQ(QFile(empty).size(), 0);

    log.write("one");
    log.clear();
    log.write("two");
    log.write("ünï");
    const QString path = dir.filePath("log.txt");
    ASSERT_TRUE(log.saveTo(path, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text, (log.lines()[0] + "\r\n" + log.lines()[1] + "\r\n").toUtf8());

    QString error;
    EXPECT_FALSE(log.saveTo(dir.filePath("missing/folder/log.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}
