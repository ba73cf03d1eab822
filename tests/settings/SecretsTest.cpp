// The secrets in the desktop's secret store. The suites run in separate processes, as a
// process keeps the first session bus it reached: `SecretStore` inside scripts/with-keyring.sh
// (a private bus with a fresh keyring), `LockedSecretStore` there with the keyring locked,
// `NoSecretStore` with a bus address that leads nowhere,
// `HungSecretStore` with a bus that never answers.
#include "settings/Secrets.h"
#include "base/AppLog.h"
#include "base/Flags.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace kestrova;
using Key = Secrets::Key;

namespace {

// The bytes an old settings file holds after "ProxyPassword:": each byte of the Windows-1252
// text plus 13.
QByteArray OldProxyLine(const QByteArray& windows1252)
{
    QByteArray bytes = windows1252;
    for (char& c : bytes)
        c = char(quint8(c) + 13);
    return bytes;
}

// What secret-tool finds under the attributes the program gives its items.
QString LookupWithSecretTool(const QString& key)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("application"), QStringLiteral("kestrova"),
                QStringLiteral("key"), key});
    if (!tool.waitForFinished(10000)) return QStringLiteral("(secret-tool did not finish)");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Everything written to standard output and standard error while it lives.
class CapturedOutput {
public:
    CapturedOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_out = dup(1);
        m_err = dup(2);
        dup2(fileno(m_file), 1);
        dup2(fileno(m_file), 2);
    }
    ~CapturedOutput() { restore(); }
    QByteArray text()
    {
        restore();
        QByteArray all;
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            all.append(buffer, qsizetype(n));
        return all;
    }

private:
    void restore()
    {
        if (m_out < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_out, 1);
        dup2(m_err, 2);
        close(m_out);
        close(m_err);
        m_out = m_err = -1;
    }
    std::FILE* m_file = nullptr;
    int m_out = -1;
    int m_err = -1;
};

// Passwords that old files hold, with the characters that encipher to "s".."~" and to the
// bytes 0x80..0x8B that a UTF-8 reading destroys.
struct OldPassword {
    const char* name;
    QByteArray windows1252;
    QString text;
};
const OldPassword OldPasswords[] = {
    {"enciphered to s..~", "fghijklmnopq", QStringLiteral("fghijklmnopq")},
    {"enciphered to 0x80..0x8B", "stuvwxyz{|}~", QStringLiteral("stuvwxyz{|}~")},
    {"mixed with blanks and digits", "pa ss~w0rd s", QStringLiteral("pa ss~w0rd s")},
    {"Windows-1252 letters", "p\xE4ss\xF6rd \x80\x9C", QStringLiteral(u"pässörd €œ")},
    {"bytes that wrap past 0xFF", "\xF3\xFF", QStringLiteral(u"óÿ")},
};

bool PrivateKeyring()
{
    return qEnvironmentVariable("KESTROVA_PRIVATE_KEYRING") == QLatin1String("1");
}

} // namespace

TEST(LegacySecretText, OldProxyPasswordsDecipher)
{
    for (const OldPassword& p : OldPasswords)
        EXPECT_EQ(DecipherLegacyProxyPassword(OldProxyLine(p.windows1252)), p.text) << p.name;
    // The bytes "s".."~" themselves stand for "f".."q"; 0x80..0x8B for "s".."~".
    EXPECT_EQ(DecipherLegacyProxyPassword("stuvwxyz{|}~"), QStringLiteral("fghijklmnopq"));
    EXPECT_EQ(DecipherLegacyProxyPassword(QByteArray::fromHex("808182838485868788898a8b")),
              QStringLiteral("stuvwxyz{|}~"));
    EXPECT_EQ(DecodeWindows1252("\x81\x8D\x8F\x90\x9D\x9F\xA0\xFF"),
              QStringLiteral(u"\u0081\u008D\u008F\u0090\u009D\u0178\u00A0\u00FF"));
}

// --- With a private keyring ------------------------------------------------------------------

class SecretStore : public testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateKeyring()) GTEST_SKIP() << "needs scripts/with-keyring.sh";
        Secrets clean;
        ASSERT_TRUE(clean.storeAvailable()) << clean.storeProblem().toStdString();
        clean.setValue(Key::ProxyPassword, {});
        clean.setValue(Key::TivoKey, {});
    }
};

TEST_F(SecretStore, SetReadAndRemoveAcrossRuns)
{
    {
        Secrets secrets;
        EXPECT_TRUE(secrets.storeAvailable());
        EXPECT_EQ(secrets.storeProblem(), QString());
        EXPECT_TRUE(secrets.setValue(Key::ProxyPassword, QStringLiteral(u"pässwörd €1")));
        EXPECT_TRUE(secrets.setValue(Key::TivoKey, QStringLiteral("0123456789")));
        EXPECT_EQ(secrets.value(Key::ProxyPassword), QStringLiteral(u"pässwörd €1"));
    }
    // Another run finds them, under attributes any keyring tool can name.
    EXPECT_EQ(LookupWithSecretTool(QStringLiteral("proxy-password")),
              QStringLiteral(u"pässwörd €1"));
    EXPECT_EQ(LookupWithSecretTool(QStringLiteral("tivo-key")), QStringLiteral("0123456789"));
    {
        Secrets secrets;
        EXPECT_EQ(secrets.value(Key::ProxyPassword), QStringLiteral(u"pässwörd €1"));
        EXPECT_EQ(secrets.value(Key::TivoKey), QStringLiteral("0123456789"));
        EXPECT_TRUE(secrets.setValue(Key::ProxyPassword, {})); // removes it
        EXPECT_TRUE(secrets.setValue(Key::TivoKey, QStringLiteral("9876543210")));
        EXPECT_EQ(secrets.legacyValue(Key::ProxyPassword), QByteArray());
    }
    Secrets next;
    EXPECT_EQ(next.value(Key::ProxyPassword), QString());
    EXPECT_EQ(next.value(Key::TivoKey), QStringLiteral("9876543210"));
    EXPECT_EQ(LookupWithSecretTool(QStringLiteral("proxy-password")), QString());
}

// Found by its attributes alone: an item another tool made is read, and replaced, not doubled.
TEST_F(SecretStore, AnotherToolsItemIsReadAndReplaced)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=by hand"),
                QStringLiteral("application"), QStringLiteral("kestrova"), QStringLiteral("key"),
                QStringLiteral("tivo-key")});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write("by-hand-1");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0);

    Secrets secrets;
    EXPECT_EQ(secrets.value(Key::TivoKey), QStringLiteral("by-hand-1"));
    EXPECT_TRUE(secrets.setValue(Key::TivoKey, QStringLiteral("new-2")));
    Secrets next;
    EXPECT_EQ(next.value(Key::TivoKey), QStringLiteral("new-2"));
    EXPECT_EQ(LookupWithSecretTool(QStringLiteral("tivo-key")), QStringLiteral("new-2"));
}

TEST_F(SecretStore, OldLinesMoveToTheStore)
{
    for (const OldPassword& p : OldPasswords) {
        SCOPED_TRACE(p.name);
        {
            Secrets secrets;
            // As the reader may hand it over: the bytes after the key, with the line end.
            secrets.takeLegacyValue(Key::ProxyPassword, OldProxyLine(p.windows1252) + "\r\n");
            secrets.takeLegacyValue(Key::TivoKey, "tsn-4711");
            EXPECT_EQ(secrets.value(Key::ProxyPassword), p.text);
            EXPECT_EQ(secrets.value(Key::TivoKey), QStringLiteral("tsn-4711"));
            // The store took both: the settings file keeps neither.
            EXPECT_EQ(secrets.legacyValue(Key::ProxyPassword), QByteArray());
            EXPECT_EQ(secrets.legacyValue(Key::TivoKey), QByteArray());
        }
        Secrets next;
        EXPECT_EQ(next.value(Key::ProxyPassword), p.text);
        EXPECT_EQ(next.value(Key::TivoKey), QStringLiteral("tsn-4711"));
    }
    // An empty old line leaves the stored secret alone.
    Secrets secrets;
    secrets.takeLegacyValue(Key::TivoKey, "\r\n");
    EXPECT_EQ(secrets.value(Key::TivoKey), QStringLiteral("tsn-4711"));
}

TEST_F(SecretStore, ValuesNeverReachTheLogOrTheOutput)
{
    Flags flags;
    AppLog log(flags);
    CapturedOutput output;
    {
        Secrets secrets;
        secrets.setLog(&log);
        secrets.takeLegacyValue(Key::ProxyPassword, OldProxyLine("zebra-password"));
        secrets.takeLegacyValue(Key::TivoKey, "5550001234");
        secrets.setValue(Key::ProxyPassword, QStringLiteral("yak-password"));
    }
    const QByteArray printed = output.text();
    const QString logged = test::LogMessages(log).join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QStringLiteral("proxy password moved"))) << logged.toStdString();
    for (const char* secret : {"zebra-password", "5550001234", "yak-password"}) {
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret;
        EXPECT_FALSE(printed.contains(secret)) << secret;
    }
}

// A keyring that is locked, with nobody to unlock it (no display for the prompt).
TEST(LockedSecretStore, SecretsLastTheRun)
{
    if (!PrivateKeyring()) GTEST_SKIP() << "needs scripts/with-keyring.sh";
    QProcess lock;
    lock.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    ASSERT_TRUE(lock.waitForFinished(10000));
    ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();

    QElapsedTimer clock;
    clock.start();
    Secrets secrets;
    EXPECT_FALSE(secrets.storeAvailable());
    EXPECT_TRUE(secrets.storeProblem().contains(QStringLiteral("locked")))
        << secrets.storeProblem().toStdString();
    const QByteArray oldLine = OldProxyLine("stuvwxyz{|}~");
    secrets.takeLegacyValue(Key::ProxyPassword, oldLine);
    EXPECT_EQ(secrets.value(Key::ProxyPassword), QStringLiteral("stuvwxyz{|}~"));
    EXPECT_EQ(secrets.legacyValue(Key::ProxyPassword), oldLine);
    EXPECT_FALSE(secrets.setValue(Key::TivoKey, QStringLiteral("1")));
    EXPECT_EQ(secrets.value(Key::TivoKey), QStringLiteral("1"));
    EXPECT_LT(clock.elapsed(), Secrets::StoreTimeoutMs);
}

// --- Without a store ---------------------------------------------------------------------

class NoSecretStore : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                ("unix:path=" + m_dir.path() + "/no-bus-here").toUtf8());
    }
    void TearDown() override { qputenv("DBUS_SESSION_BUS_ADDRESS", m_saved); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

TEST_F(NoSecretStore, SecretsLastTheRunAndOldLinesStay)
{
    Flags flags;
    AppLog log(flags);
    QElapsedTimer clock;
    clock.start();
    const QByteArray oldLine = OldProxyLine("stuvwxyz{|}~");
    {
        Secrets secrets;
        secrets.setLog(&log);
        EXPECT_FALSE(secrets.storeAvailable());
        EXPECT_TRUE(secrets.storeProblem().contains(QStringLiteral("lasts until Kestrova closes")))
            << secrets.storeProblem().toStdString();

        secrets.takeLegacyValue(Key::ProxyPassword, oldLine + "\r");
        secrets.takeLegacyValue(Key::TivoKey, "5550001234");
        EXPECT_EQ(secrets.value(Key::ProxyPassword), QStringLiteral("stuvwxyz{|}~"));
        EXPECT_EQ(secrets.value(Key::TivoKey), QStringLiteral("5550001234"));
        // Saved back as they were, so the next run with a store can still take them.
        EXPECT_EQ(secrets.legacyValue(Key::ProxyPassword), oldLine);
        EXPECT_EQ(secrets.legacyValue(Key::TivoKey), QByteArray("5550001234"));

        EXPECT_FALSE(secrets.setValue(Key::TivoKey, QStringLiteral("1112223333")));
        EXPECT_EQ(secrets.value(Key::TivoKey), QStringLiteral("1112223333"));
        EXPECT_EQ(secrets.legacyValue(Key::TivoKey), QByteArray()); // the new one replaced it
    }
    Secrets next;
    EXPECT_EQ(next.value(Key::TivoKey), QString());
    EXPECT_LT(clock.elapsed(), Secrets::StoreTimeoutMs) << "a missing bus answers at once";

    const QString logged = test::LogMessages(log).join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QStringLiteral("No desktop session bus"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("5550001234")));
}

// A bus that takes the connection and never says a word: the store's calls give up.
TEST(HungSecretStore, GivesUpWithinTheTimeout)
{
    QTemporaryDir dir;
    QLocalServer silent; // never accepts: its event loop does not run meanwhile
    ASSERT_TRUE(silent.listen(dir.path() + QStringLiteral("/bus")));
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + silent.fullServerName()).toUtf8());

    QElapsedTimer clock;
    clock.start();
    Secrets secrets;
    EXPECT_FALSE(secrets.setValue(Key::ProxyPassword, QStringLiteral("pw")));
    EXPECT_EQ(secrets.value(Key::ProxyPassword), QStringLiteral("pw"));
    EXPECT_TRUE(secrets.storeProblem().contains(QStringLiteral("did not answer")))
        << secrets.storeProblem().toStdString();
    // Once it failed, it is not asked again this run.
    EXPECT_FALSE(secrets.setValue(Key::TivoKey, QStringLiteral("1")));
    EXPECT_LT(clock.elapsed(), Secrets::StoreTimeoutMs + 3000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}
