// The update check against a web site on 127.0.0.1: the captions, the questions with their exact
// texts, the pages handed to the desktop, and every kind of bad answer.
#include "settings/UpdateCheck.h"
#include "base/AppLog.h"
#include "base/Flags.h"
#include "base/Version.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "settings/Options.h"
#include "settings/Secrets.h"
#include "support/FakeHost.h"
#include "support/TestWebServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrova;
using kestrova::test::TestWebServer;

namespace {

const QByteArray kNotes = "Build 4.7.0.0\r\nFaster scans\r\n";
const QByteArray kPrevious = "Build 4.5.0.0\r\n";
const QString kThis = BuildText; // "Build 4.6.1.0"

// No proxy from the environment reaches the test's server.
void ClearProxyVariables()
{
    // Upper- and lower-case names are both cleared, so whichever spelling the environment uses is
    // gone before a check is made.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// Builds an UpdateCheck over its own services and records what it does. Members are constructed in
// declaration order, so flags exists before log and log before window, which take them by
// reference. check is declared after all its services and is therefore destroyed before them. A
// secret store passed in replaces the default one.
struct Checker {
    explicit Checker(const QString& site, std::unique_ptr<Secrets> store = nullptr)
        : secrets(store ? std::move(store) : std::make_unique<Secrets>())
    {
        // Cleared here, before the UpdateCheck is made, so every Checker starts without proxy
        // variables whatever a test did before.
        ClearProxyVariables();
        // Local copies of the release files go below this folder, so each Checker writes into its
        // own temporary directory, which is removed with it.
        folders.settingsFolder = WithTrailingSlash(dir.path());
        options.setText("website", site);
        check = std::make_unique<UpdateCheck>(
            UpdateCheck::Services{options, *secrets, log, window, host, folders});
        // Pages are recorded in `opened` instead of being shown, so a test can compare the exact
        // URLs offered on Yes.
        check->setOpener([this](const QUrl& url) { opened << url; });
        window.resetCaption();
    }

    // Starts one check and waits for its finished signal. Interactive runs go through
    // checkOfficialRelease or checkBetaRelease. With interactive false, only fetch is called for
    // the channel.
    UpdateCheck::Result run(update::Channel channel = update::Channel::Official,
                            bool interactive = true)
    {
        // The spy is made before the check starts, so a finished signal emitted during the call
        // itself is still caught. The wait is only needed when it has not come yet.
        QSignalSpy done(check.get(), &UpdateCheck::finished);
        if (!interactive)
            check->fetch(channel);
        else if (channel == update::Channel::Beta)
            check->checkBetaRelease();
        else
            check->checkOfficialRelease();
        // 30 s is twice UpdateCheck::TimeLimitMs (15000), so a check that keeps its own limit has
        // room to finish before this wait gives up.
        if (done.isEmpty()) done.wait(30000);
        // Exactly one finished signal is expected per check. With none, a default Result is
        // returned, so the caller's expectations fail rather than read an empty spy.
        EXPECT_EQ(done.size(), 1);
        return done.isEmpty() ? UpdateCheck::Result{}
                              : done.first().first().value<UpdateCheck::Result>();
    }

    // True when any line of the check's log contains the text as a substring, so tests can match
    // part of a message.
    bool logHas(const QString& text) const
    {
        for (const QString& line : log.lines())
            if (line.contains(text)) return true;
        return false;
    }

    QTemporaryDir dir;
    Flags flags;
    AppLog log{flags};
    WindowState window{log};
    Options options;
    std::unique_ptr<Secrets> secrets;
    test::FakeHost host;
    WorkingFolders folders;
    std::unique_ptr<UpdateCheck> check;
    QList<QUrl> opened;
};

QString Page(const TestWebServer& site, const char* build, const char* page = "release.html")
{
    return site.address() + "/" + QString::fromLatin1(build).replace(" ", "%20") + "/" + page;
}

} // namespace

// Lets QSignalSpy keep a Result inside a QVariant, so run can take it out with
// value<UpdateCheck::Result>().
Q_DECLARE_METATYPE(kestrova::UpdateCheck::Result)

// What the user sees for each release the site names: the caption afterwards, the question or
// message, and the pages opened on Yes. The program never ends.
TEST(UpdateCheck, ReleasesOfTheSiteAreOfferedAsTheirDialogsSay)
{
    qRegisterMetaType<UpdateCheck::Result>();
    // The offered question quotes the current build, then the new file's text with its lines ended
    // by CR, then the download question. kNotes' CR LF pairs appear here as single CRs.
    const QString offeredText =
        "Current: " + kThis + "\r\rNew: Build 4.7.0.0\rFaster scans\r" + "\r\rDownload?\r";
    const QString downgradeText = "You are using the latest version of Kestrova\r\r"
                                  "Do you want to downgrade to Build 4.5.0.0?\r";
    // One row per release the site names. Each row gives the file served as kx4new.txt, the
    // channel, the "downgrade" option and the host's answer to any question. It also gives the
    // verdict, the dialogs and the pages expected.
    struct Case {
        const char* what;
        QByteArray current;
        update::Channel channel;
        bool downgrade;
        bool answer;
        UpdateCheck::Verdict verdict;
        QString question; // "title|text", or empty
        QString message;  // "title|text", or empty
        QStringList opened;
    };
    TestWebServer site;
    const QString newPage = Page(site, "Build 4.7.0.0");
    const QString oldPage = Page(site, "Build 4.5.0.0");
    using V = UpdateCheck::Verdict;
    using C = update::Channel;
    const Case cases[] = {
        {"another build, Yes",
         kNotes,
         C::Official,
         false,
         true,
         V::Offered,
         "Version Build 4.7.0.0 availiable|" + offeredText,
         {},
         {newPage}},
        {"another build, No",
         kNotes,
         C::Official,
         false,
         false,
         V::Offered,
         "Version Build 4.7.0.0 availiable|" + offeredText,
         {},
         {}},
        {"an older build is offered too",
         "Build 4.6.0.9\n",
         C::Official,
         false,
         true,
         V::Offered,
         "Version Build 4.6.0.9 availiable|Current: " + kThis +
             "\r\rNew: Build 4.6.0.9\r\r\rDownload?\r",
         {},
         {Page(site, "Build 4.6.0.9")}},
        {"leading zero differs",
         "Build 04.6.1.0",
         C::Official,
         false,
         false,
         V::Offered,
         "Version Build 04.6.1.0 availiable|Current: " + kThis +
             "\r\rNew: Build 04.6.1.0\r\rDownload?\r",
         {},
         {}},
        {"same build",
         "Build 4.6.1.0\r\n",
         C::Official,
         false,
         true,
         V::UpToDate,
         {},
         "Latest version|You are using the latest version of Kestrova",
         {}},
        {"same build, downgrade Yes",
         "Build 4.6.1.0\r\n",
         C::Official,
         true,
         true,
         V::UpToDate,
         "Latest version|" + downgradeText,
         {},
         {oldPage}},
        {"same build, downgrade No",
         "Build 4.6.1.0\r\n",
         C::Official,
         true,
         false,
         V::UpToDate,
         "Latest version|" + downgradeText,
         {},
         {}},
        {"beta, another build",
         kNotes,
         C::Beta,
         false,
         true,
         V::Offered,
         "Version Build 4.7.0.0 availiable|" + offeredText,
         {},
         {Page(site, "Build 4.7.0.0", "beta.html"), site.address() + "/beta/"}},
        {"beta, same build asks to downgrade",
         "Build 4.6.1.0",
         C::Beta,
         false,
         true,
         V::UpToDate,
         "Latest version|" + downgradeText,
         {},
         {Page(site, "Build 4.5.0.0", "beta.html")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both release files are served for every case. kx4old.txt always holds the previous
        // release that the downgrade question names.
        site.answers["/kx4old.txt"] = {200, kPrevious, {}, false};
        site.answers["/kx4new.txt"] = {200, c.current, {}, false};
        Checker checker(site.address());
        checker.options.setChecked("downgrade", c.downgrade);
        checker.host.answer = c.answer;
        QStringList captions;
        // Connected after the Checker is built, so the caption reset in its constructor is not
        // counted, only the check's own captions.
        QObject::connect(&checker.window, &WindowState::captionChanged,
                         [&captions](const QString& text) { captions << text; });
        const UpdateCheck::Result result = checker.run(c.channel);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(checker.host.questions,
                  c.question.isEmpty() ? QStringList{} : QStringList{c.question});
        EXPECT_EQ(checker.host.messages,
                  c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        QStringList opened;
        for (const QUrl& url : checker.opened)
            opened << url.toString(QUrl::FullyEncoded);
        EXPECT_EQ(opened, c.opened);
        // Every case, whatever the verdict and answer, goes through connecting and success, then
        // back to the main caption.
        EXPECT_EQ(captions, (QStringList{"Connecting to 127.0.0.1", "Connection successfull",
                                         mainCaption()}));
        EXPECT_EQ(checker.host.terminated, 0);
        // The hidden texts and the local copies hold the two files.
        EXPECT_EQ(checker.check->previousText(), "Build 4.5.0.0\r");
        QFile copy(checker.folders.settingsFolder + "Temp/kx4new.txt");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.current);
    }
}

// Every bad answer fails with the no-connection caption and a log line, asks nothing and opens
// nothing; no page outside the site is ever made.
TEST(UpdateCheck, BadAnswersFailWithTheNoConnectionCaption)
{
    // Each row is an answer the site gives for kx4new.txt, with a part of the problem text that
    // must appear both in the Result and in the log.
    struct Case {
        const char* what;
        TestWebServer::Answer answer;
        const char* logged;
    };
    const QByteArray html = "<!DOCTYPE html>\n<html><body>Build 4.7.0.0</body></html>\n";
    const Case cases[] = {
        {"empty", {200, "", {}, false}, "kx4new.txt was not understood: the file is empty"},
        {"binary", {200, QByteArray("Build 4.7.0.0\n\0\x01", 16), {}, false}, "not understood"},
        {"ten megabytes",
         {200, "Build 4.7.0.0\n" + QByteArray(10 << 20, 'x'), {}, false},
         "kx4new.txt: the file is larger than 64 KiB"},
        {"HTML", {200, html, {}, false}, "its first line is not \"Build \" and four numbers"},
        {"HTML error page with 200", {200, "<html>Error</html>", {}, false}, "not understood"},
        {"lower case", {200, "build 4.7.0.0\r\n", {}, false}, "not understood"},
        {"blank after", {200, "Build 4.7.0.0 \r\n", {}, false}, "not understood"},
        {"dot segments", {200, "Build 4.7.0.0/../../x\r\n", {}, false}, "not understood"},
        {"parent folder", {200, "../Build 4.7.0.0\r\n", {}, false}, "not understood"},
        {"user name", {200, "Build 4.7.0.0@evil.example\r\n", {}, false}, "not understood"},
        {"query", {200, "Build 4.7.0.0?x\r\n", {}, false}, "not understood"},
        {"fragment", {200, "Build 4.7.0.0#x\r\n", {}, false}, "not understood"},
        {"blanks", {200, "Build 4 7 0 0\r\n", {}, false}, "not understood"},
        {"404", {404, "Build 4.7.0.0\r\n", {}, false}, "kx4new.txt: the server answered 404"},
        {"500", {500, "Build 4.7.0.0\r\n", {}, false}, "the server answered 500"},
        {"redirect elsewhere",
         {302, "", "Location: http://evil.example/kx4new.txt\r\n", false},
         "the server answered 302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWebServer site;
        site.answers["/kx4old.txt"] = {200, kPrevious, {}, false};
        site.answers["/kx4new.txt"] = c.answer;
        Checker checker(site.address());
        const UpdateCheck::Result result = checker.run();
        EXPECT_EQ(result.verdict, UpdateCheck::Verdict::Failed);
        EXPECT_TRUE(result.problem.contains(QString::fromUtf8(c.logged)))
            << result.problem.toStdString();
        EXPECT_TRUE(checker.logHas(QString::fromUtf8(c.logged)));
        EXPECT_EQ(checker.window.caption(), "Can not make a connection with 127.0.0.1");
        EXPECT_TRUE(checker.host.questions.isEmpty());
        EXPECT_TRUE(checker.host.messages.isEmpty());
        EXPECT_TRUE(checker.opened.isEmpty());
        // After a failure the check is no longer busy, so a later check can start.
        EXPECT_FALSE(checker.check->busy());
        // Only what the site's own server was asked: the two release files, nothing it named.
        for (const QString& line : site.requestLines)
            EXPECT_TRUE(line.startsWith("GET /kx4")) << line.toStdString();
    }
    // A bad previous-release file fails the check as well.
    TestWebServer site;
    site.answers["/kx4old.txt"] = {200, "", {}, false};
    site.answers["/kx4new.txt"] = {200, kNotes, {}, false};
    Checker checker(site.address());
    // kx4new.txt is valid here, so only the empty kx4old.txt can make the check fail.
    EXPECT_EQ(checker.run().verdict, UpdateCheck::Verdict::Failed);
    EXPECT_TRUE(checker.logHas("kx4old.txt was not understood"));
}

TEST(UpdateCheck, ServersThatRefuseOrNeverAnswerFailInTime)
{
    {
        // closedPort gives a port nothing listens on, so the very first request, for kx4old.txt,
        // is refused and the check ends there.
        Checker checker(QStringLiteral("http://127.0.0.1:%1").arg(TestWebServer::closedPort()));
        EXPECT_EQ(checker.run().verdict, UpdateCheck::Verdict::Failed);
        EXPECT_EQ(checker.window.caption(), "Can not make a connection with 127.0.0.1");
        EXPECT_TRUE(checker.logHas("Update check failed: kx4old.txt: Connection refused"));
    }
    // A server that takes the request and never answers: the whole check ends at its bound,
    // and the event loop keeps turning meanwhile (the window stays responsive).
    EXPECT_EQ(UpdateCheck::TimeLimitMs, 15000);
    TestWebServer site;
    site.answers["/kx4old.txt"] = {200, kPrevious, {}, false};
    // The last field set to true leaves this request unanswered: the server that takes the request
    // and never replies.
    site.answers["/kx4new.txt"] = {200, {}, {}, true};
    Checker checker(site.address());
    // A 1.5 s limit keeps the test short. The "1.5 s" in the expected log line is this value in
    // seconds.
    checker.check->setTimeLimit(1500);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // Ticks every 50 ms while the check waits. More than 10 ticks over the 1.5 s limit (about 30
    // if the loop never stalls) shows the wait does not block the event loop. An elapsed time
    // under 5 s shows the limit ended it.
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    const UpdateCheck::Result result = checker.run();
    EXPECT_EQ(result.verdict, UpdateCheck::Verdict::Failed);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(checker.logHas("kx4new.txt: no answer within 1.5 s"));
    EXPECT_EQ(checker.window.caption(), "Can not make a connection with 127.0.0.1");
}

// Local copies that cannot be made anew fail the check; an old copy is replaced.
TEST(UpdateCheck, LocalCopiesAreMadeAnew)
{
    TestWebServer site;
    site.answers["/kx4old.txt"] = {200, kPrevious, {}, false};
    site.answers["/kx4new.txt"] = {200, "Build 4.6.1.0", {}, false};
    {
        Checker checker(site.address());
        QDir().mkpath(checker.folders.settingsFolder + "Temp");
        QFile old(checker.folders.settingsFolder + "Temp/kx4new.txt");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("Build 9.9.9.9\r\nstale\r\n");
        old.close();
        EXPECT_EQ(checker.run().verdict, UpdateCheck::Verdict::UpToDate);
    }
    Checker checker(site.address());
    // "Temp" is a file: nothing can be made in it.
    QFile blocker(checker.folders.settingsFolder + "Temp");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Failing to write the local copy is reported like a failed download, with the no-connection
    // caption.
    EXPECT_EQ(checker.run().verdict, UpdateCheck::Verdict::Failed);
    EXPECT_EQ(checker.window.caption(), "Can not make a connection with 127.0.0.1");
}

// Without "Use Proxy" the site is asked directly; with it, through the proxy with its user name
// and password, and a wrong password fails.
TEST(UpdateCheck, UseProxyGoesThroughTheProxyWithItsCredentials)
{
    // The proxy accepts only these credentials and serves the two release files itself, whatever
    // site the request names.
    TestWebServer proxy;
    proxy.proxyCredentials = "kim:s3cret pass";
    proxy.answers["/kx4old.txt"] = {200, kPrevious, {}, false};
    proxy.answers["/kx4new.txt"] = {200, kNotes, {}, false};
    // The site itself does not listen: only the proxy can answer.
    const QString siteAddress =
        QStringLiteral("http://127.0.0.1:%1").arg(TestWebServer::closedPort());

    // Without useproxy the request goes to the closed site port and fails, and the proxy receives
    // nothing.
    Checker direct(siteAddress);
    EXPECT_EQ(direct.run(update::Channel::Official, false).verdict, UpdateCheck::Verdict::Failed);
    EXPECT_TRUE(proxy.requestLines.isEmpty());

    // The right password gets an Offered verdict and the wrong one a failure, but in both cases
    // the request reaches the proxy first.
    for (const char* password : {"s3cret pass", "wrong"}) {
        SCOPED_TRACE(password);
        proxy.requestLines.clear();
        Checker checker(siteAddress);
        checker.options.setChecked("useproxy", true);
        checker.options.setText("proxyserver", "127.0.0.1");
        checker.options.setText("proxyport", QString::number(proxy.port()));
        checker.options.setText("proxyusername", "kim");
        checker.secrets->setValue(Secrets::Key::ProxyPassword, QString::fromLatin1(password));
        const UpdateCheck::Result result = checker.run(update::Channel::Official, false);
        const bool right = QByteArray(password) == "s3cret pass";
        EXPECT_EQ(result.verdict,
                  right ? UpdateCheck::Verdict::Offered : UpdateCheck::Verdict::Failed);
        ASSERT_FALSE(proxy.requestLines.isEmpty());
        // Requests through a proxy carry the whole site address in the request line, and
        // kx4old.txt is asked for first.
        EXPECT_EQ(proxy.requestLines.first(), "GET " + siteAddress + "/kx4old.txt HTTP/1.1");
        if (right) {
            EXPECT_EQ(result.current, "Build 4.7.0.0");
            // The page of the offered build is built on the site address, not the proxy's.
            EXPECT_EQ(result.page.toString(QUrl::FullyEncoded),
                      siteAddress + "/Build%204.7.0.0/release.html");
        }
    }
    // A proxy port that is no port fails before anything is sent.
    Checker checker(siteAddress);
    checker.options.setChecked("useproxy", true);
    checker.options.setText("proxyserver", "127.0.0.1");
    checker.options.setText("proxyport", "80a");
    // The port text must be a whole number from 1 to 65535. "80a" is refused with the message
    // checked below.
    EXPECT_EQ(checker.run().verdict, UpdateCheck::Verdict::Failed);
    EXPECT_TRUE(checker.logHas("the proxy port \"80a\" is not a number from 1 to 65535"));
}

// With a secret store (a private keyring), the password the check uses is the one the store
// keeps, read by a fresh start of the program.
TEST(UpdateCheckSecretStore, TheProxyPasswordComesFromTheStore)
{
    // The store test needs its own session bus. When the bus is marked disabled, the test is
    // skipped rather than failed.
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") == "disabled:")
        GTEST_SKIP() << "runs on a private keyring (update_check_store_test)";
    {
        // The writer lives in its own scope and is destroyed before the Checker is made, so the
        // password reaches the check only through the store.
        Secrets writer;
        ASSERT_TRUE(writer.setValue(Secrets::Key::ProxyPassword, "from the store"))
            << writer.storeProblem().toStdString();
    }
    TestWebServer proxy;
    proxy.proxyCredentials = "kim:from the store";
    proxy.answers["/kx4old.txt"] = {200, kPrevious, {}, false};
    proxy.answers["/kx4new.txt"] = {200, "Build 4.6.1.0\r\n", {}, false};
    // The site port is closed, so UpToDate can only come from answers served through the proxy
    // with the stored password.
    Checker checker(QStringLiteral("http://localhost:%1").arg(TestWebServer::closedPort()));
    ASSERT_TRUE(checker.secrets->connectStore());
    checker.options.setChecked("useproxy", true);
    checker.options.setText("proxyserver", "127.0.0.1");
    checker.options.setText("proxyport", QString::number(proxy.port()));
    checker.options.setText("proxyusername", "kim");
    EXPECT_EQ(checker.run().verdict, UpdateCheck::Verdict::UpToDate);
    EXPECT_EQ(checker.host.messages,
              QStringList{"Latest version|You are using the latest version of Kestrova"});
    // The proxy saw Basic credentials: the user name and password joined by a colon and
    // Base64-encoded, as HTTP Basic authentication sends them.
    EXPECT_TRUE(
        proxy.proxyAuthorizations.contains("Basic " + QByteArray("kim:from the store").toBase64()));
}
