// An old settings file holding the proxy password (enciphered) and the TiVo key, through a
// whole run: start-up reads it, closing saves. With a secret store both secrets move there and
// the file keeps neither; without one both old lines stay as they were. Run inside
// scripts/with-keyring.sh for the store, with a bus that leads nowhere for no store.
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;
using Key = Secrets::Key;

namespace {

// Every printable character from "s" to "~"; each byte plus 13 lies above 0x7F, so the line
// is not UTF-8.
const QString Password = QStringLiteral("stuvwxyz{|}~");
const QByteArray TivoKey = "7391046528";

QByteArray Enciphered(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    for (char& c : bytes)
        c = char(quint8(c) + 13);
    return bytes;
}

QByteArray OldFile()
{
    return "EnableProxy\r\nProxyServer:proxy.example\r\nProxyPort:8080\r\n"
           "ProxyUserName:anna\r\nProxyPassword:" +
           Enciphered(Password) + "\r\nTivo:" + TivoKey + "\r\nPowerUser\r\n";
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return QStringLiteral("(did not finish)");
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString LookupWithSecretTool(const QString& key)
{
    return Run(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("application"), QStringLiteral("kestrova"),
                QStringLiteral("key"), key});
}

// One run of the program: start-up, then closing with its save. Returns the log, after checking
// that the secrets were there during the run.
QStringList StartAndClose()
{
    FakeHost host;
    MainCore core(host);
    core.lifecycle.startUp({});
    EXPECT_EQ(core.secrets.value(Key::ProxyPassword), Password);
    EXPECT_EQ(core.secrets.value(Key::TivoKey), QString::fromLatin1(TivoKey));
    EXPECT_EQ(core.options.text("proxyserver"), QStringLiteral("proxy.example"));
    core.lifecycle.exitApp();
    EXPECT_EQ(host.terminated, 1);
    return core.log.lines();
}

void ExpectNoValueIn(const QString& text)
{
    EXPECT_FALSE(text.contains(Password)) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(TivoKey))) << text.toStdString();
}

// `kestrova-cli --settings` shows that both secrets are set, never their values.
void ExpectCliShowsBothSet()
{
    const QString out = Run(QStringLiteral(KESTROVA_CLI_PATH), {QStringLiteral("--settings")});
    EXPECT_TRUE(out.contains(QStringLiteral("\nproxypassword\t(set)\t"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\ntivokey\t(set)\t"))) << out.toStdString();
    ExpectNoValueIn(out);
}

class OldSettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.settingsFolder());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(OldFile()), OldFile().size());
    }
    QString path() const { return QDir(home.settingsFolder()).filePath("vsettings.txt"); }

    TestHome home;
};

bool PrivateKeyring()
{
    return qEnvironmentVariable("KESTROVA_PRIVATE_KEYRING") == QLatin1String("1");
}

} // namespace

TEST_F(OldSettingsFile, SecretsMoveToTheStoreAndLeaveTheFile)
{
    if (!PrivateKeyring()) GTEST_SKIP() << "needs scripts/with-keyring.sh";
    // Twice: the second run reads the file the first one wrote, and the secrets from the store.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ExpectNoValueIn(StartAndClose().join('\n'));
        const QByteArray saved = ReadBytes(path());
        EXPECT_EQ(saved.count("ProxyPassword:"), 1);
        EXPECT_TRUE(saved.contains("\r\nProxyPassword:\r\n"));
        EXPECT_FALSE(saved.contains("Tivo:"));
        EXPECT_FALSE(saved.contains(Enciphered(Password)));
        EXPECT_FALSE(saved.contains(TivoKey));
        EXPECT_TRUE(saved.contains("\r\nProxyServer:proxy.example\r\n"));
        EXPECT_TRUE(saved.contains("\r\nPowerUser\r\n"));
        EXPECT_EQ(LookupWithSecretTool(QStringLiteral("proxy-password")), Password);
        EXPECT_EQ(LookupWithSecretTool(QStringLiteral("tivo-key")), QString::fromLatin1(TivoKey));
    }
    ExpectCliShowsBothSet();
}

TEST_F(OldSettingsFile, WithoutAStoreBothOldLinesSurviveTheSave)
{
    if (PrivateKeyring() || Secrets().storeAvailable())
        GTEST_SKIP() << "needs a session without a secret store";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ExpectNoValueIn(StartAndClose().join('\n'));
        const QByteArray saved = ReadBytes(path());
        EXPECT_EQ(saved.count("ProxyPassword:"), 1);
        EXPECT_EQ(saved.count("Tivo:"), 1);
        EXPECT_TRUE(saved.contains("\r\nProxyPassword:" + Enciphered(Password) + "\r\n"));
        EXPECT_TRUE(saved.contains("Tivo:" + TivoKey + "\r\n"));
        EXPECT_TRUE(saved.contains("\r\nProxyServer:proxy.example\r\n"));
    }
    ExpectCliShowsBothSet();
}
