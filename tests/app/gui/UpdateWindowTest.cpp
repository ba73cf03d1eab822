// The update check from the main window, offscreen, against a web site on 127.0.0.1: the check
// at start-up, every control that starts it, the questions as plain text, and Yes handing the
// release page to the desktop while the program keeps running.
#include "app/MainCore.h"
#include "app/gui/AboutBox.h"
#include "app/gui/LogWindow.h"
#include "app/gui/MainWindow.h"
#include "base/Version.h"
#include "support/TestGuiHost.h"
#include "support/TestHome.h"
#include "support/TestWebServer.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using namespace kestrova;

namespace {

const QByteArray kNotes = "Build 4.7.0.0\r\n<b>Faster</b> scans\r\n";

// Every message box that opens is noted ("title|text", text format) and answered with the
// button whose text is `answer` ("Yes" or "No"), or with "OK" when it has no such button.
struct BoxAnswerer {
    explicit BoxAnswerer(QString button)
        : answer(std::move(button))
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen << box->windowTitle() + "|" + box->text();
            plain << (box->textFormat() == Qt::PlainText);
            // A message with OK alone is answered with OK.
            QAbstractButton* ok = nullptr;
            for (QAbstractButton* candidate : box->buttons()) {
                const QString text = candidate->text().remove('&');
                if (text == answer) {
                    candidate->click();
                    return;
                }
                if (text == QLatin1String("OK")) ok = candidate;
            }
            if (ok) ok->click();
        });
        timer.start(30);
    }
    QString answer;
    QTimer timer;
    QStringList seen;
    QList<bool> plain;
};

} // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        home = std::make_unique<test::TestHome>();
        site = std::make_unique<test::TestWebServer>();
        site->answers["/kx4old.txt"] = {200, "Build 4.5.0.0\r\n", {}, false};
        site->answers["/kx4new.txt"] = {200, kNotes, {}, false};
    }
    void cleanup()
    {
        window.reset();
        log.reset();
        core.reset();
        host.reset();
        site.reset();
        home.reset();
    }

    // "Check for updates on startup": the check runs once the window shows; Yes opens exactly
    // the release page, and the program goes on.
    void theStartUpCheckOffersTheReleaseAndYesOpensItsPage()
    {
        BoxAnswerer boxes("Yes");
        start("CheckUpdate\r\nWebSite:" + site->address().toUtf8() + "\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(host->openedUrls.size(), 1, 20000);
        QCOMPARE(host->openedUrls.first().toString(QUrl::FullyEncoded),
                 site->address() + "/Build%204.7.0.0/release.html");
        QCOMPARE(boxes.seen,
                 QStringList{"Version Build 4.7.0.0 availiable|Current: " + BuildText +
                             "\n\nNew: Build 4.7.0.0\n<b>Faster</b> scans\n\n\nDownload?\n"});
        QCOMPARE(boxes.plain, QList<bool>{true});
        QCOMPARE(host->terminated, 0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), mainCaption());
        QVERIFY(QFile::exists(home->settingsFolder() + "Temp/kx4new.txt"));
    }

    // Without the option nothing is asked at start-up; a site that cannot be reached leaves the
    // no-connection caption.
    void theStartUpCheckFollowsItsOption()
    {
        BoxAnswerer boxes("OK");
        start("WebSite:" + site->address().toUtf8() + "\r\n");
        QTest::qWait(300);
        QVERIFY(site->requestLines.isEmpty());
        window.reset();
        log.reset();
        core.reset();
        start(QStringLiteral("CheckUpdate\r\nWebSite:http://127.0.0.1:%1\r\n")
                  .arg(test::TestWebServer::closedPort())
                  .toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(),
                                  QStringLiteral("Can not make a connection with 127.0.0.1"),
                                  20000);
        QTest::qWait(200);
        QCOMPARE(window->windowTitle(), QStringLiteral("Can not make a connection with 127.0.0.1"));
        QVERIFY(boxes.seen.isEmpty());
    }

    // Each control runs its check: the official one, or the beta one for "Beta" and "Check for
    // new Beta Version" (which asks about the previous release when up to date).
    void everyControlRunsItsCheck()
    {
        site->answers["/kx4new.txt"] = {200, BuildText.toUtf8() + "\r\n", {}, false};
        BoxAnswerer boxes("No");
        start("WebSite:" + site->address().toUtf8() + "\r\n");
        AboutBox about(*host, window.get());
        connect(&about, &AboutBox::officialCheckClicked, &core->updates,
                &UpdateCheck::checkOfficialRelease);
        connect(&about, &AboutBox::betaCheckClicked, &core->updates,
                &UpdateCheck::checkBetaRelease);

        auto* label = window->statusBar()->findChild<QLabel*>("build");
        QVERIFY(label);
        QCOMPARE(label->text(), BuildText);
        const auto action = [this](QWidget* owner, const char* name) {
            for (QAction* a : owner->actions())
                if (a->objectName() == QLatin1String(name)) return a;
            return static_cast<QAction*>(nullptr);
        };
        QAction* update = window->menuBar()->findChild<QAction*>("Update1");
        QVERIFY(update);
        QCOMPARE(update->text(), QStringLiteral("&Update"));
        QAction* labelItem = action(label, "CheckforUpdate1");
        QAction* barItem = action(window->statusBar(), "CheckforKestrovaUpdate1");
        QVERIFY(labelItem && barItem);
        auto* page = window->viewPanel(View::GlobalSettings);
        auto* checkButton = page->findChild<QPushButton*>("Check for update");
        auto* betaButton = page->findChild<QPushButton*>("Beta");
        QVERIFY(checkButton && betaButton);

        const QString latest = "Latest version|You are using the latest version of Kestrova";
        const QString downgrade = latest + "\n\nDo you want to downgrade to Build 4.5.0.0?\n";
        const std::pair<std::function<void()>, QString> triggers[] = {
            {[update] { update->trigger(); }, latest},
            {[label] { QTest::mouseClick(label, Qt::LeftButton); }, latest},
            {[labelItem] { labelItem->trigger(); }, latest},
            {[barItem] { barItem->trigger(); }, latest},
            {[checkButton] { checkButton->click(); }, latest},
            {[&about] { about.findChild<QPushButton*>("Check for new Official Version")->click(); },
             latest},
            {[betaButton] { betaButton->click(); }, downgrade},
            {[&about] { about.findChild<QPushButton*>("Check for new Beta Version")->click(); },
             downgrade},
        };
        int n = 0;
        for (const auto& [trigger, shown] : triggers) {
            QSignalSpy done(&core->updates, &UpdateCheck::finished);
            trigger();
            QVERIFY2(done.wait(20000) || done.size() == 1, qPrintable(QString::number(n)));
            QCOMPARE(boxes.seen.size(), n + 1);
            QCOMPARE(boxes.seen.last(), shown);
            ++n;
        }
        QCOMPARE(site->requestLines.size(), 2 * n);
        QVERIFY(host->openedUrls.isEmpty());
        QCOMPARE(boxes.plain, QList<bool>(n, true));
    }

    // The site is a field of the Updates page; the help pages and the site item follow it.
    void theHelpPagesUseTheSiteSetting()
    {
        start("WebSite:" + site->address().toUtf8() + "\r\n");
        auto* field = window->viewPanel(View::GlobalSettings)->findChild<QLineEdit*>("website");
        QVERIFY(field);
        QCOMPARE(field->text(), site->address());
        QVERIFY(field->isEnabled());
        for (QAction* a : window->menuBar()->findChildren<QAction*>()) {
            if (a->text() == QStringLiteral("Visit &Kestrova website")) a->trigger();
            if (a->text() == QStringLiteral("Tindle &Help")) a->trigger();
        }
        QCOMPARE(host->openedUrls.size(), 2);
        QVERIFY(host->openedUrls.contains(QUrl(site->address())));
        QVERIFY(host->openedUrls.contains(QUrl(site->address() + "/tindle/")));
    }

private:
    void start(const QByteArray& settings)
    {
        home->writeFile("home/.local/share/Kestrova/vsettings.txt", settings);
        host = std::make_unique<test::TestGuiHost>();
        core = std::make_unique<MainCore>(*host);
        log = std::make_unique<LogWindow>(core->log, core->folders);
        window = std::make_unique<MainWindow>(*core, *host, log.get(), QStringList{});
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::TestWebServer> site;
    std::unique_ptr<test::TestGuiHost> host;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<LogWindow> log;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(UpdateWindowTest)
#include "UpdateWindowTest.moc"
