// Keeping the computer awake while converting, and powering it off when done, against a
// stand-in login manager (python3-dbusmock's logind) on a private bus of the test's own; and
// without a system bus at all (NoSystemBus.*, run with DBUS_SYSTEM_BUS_ADDRESS pointing
// nowhere).
#include "app/MainCore.h"
#include "base/LoginManager.h"
#include "support/FakeHost.h"
#include "support/FakeLogind.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace kestrova;

namespace {

const QString kInhibitor = QStringLiteral("sleep|Kestrova|Converting videos|block");

#define NEED_LOGIND(logind)                                                                        \
    if (!(logind).up()) GTEST_SKIP() << (logind).problem().toStdString()

// Runs the event loop until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

// On holds one inhibitor, setting on again holds no second, off lets go at once: also while a
// program started meanwhile still runs (the descriptor is close-on-exec).
TEST(KeepAwake, OneInhibitorWhileOnAndNoneAfterEvenWithAChildStartedMeanwhile)
{
    test::TestHome home;
    test::FakeLogind logind(home.root() + "/logind.log");
    NEED_LOGIND(logind);
    SystemCritical guard;
    EXPECT_TRUE(logind.inhibitors().isEmpty());
    guard.setCritical(true);
    ASSERT_TRUE(WaitFor([&] { return guard.holdsInhibitor(); }));
    guard.setCritical(true);
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(logind.inhibitors(), QStringList{kInhibitor});

    QProcess child;
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    guard.setCritical(false);
    EXPECT_FALSE(guard.holdsInhibitor());
    EXPECT_TRUE(WaitFor([&] { return logind.inhibitors().isEmpty(); }, 3000))
        << logind.inhibitors().join(", ").toStdString();
    EXPECT_EQ(child.state(), QProcess::Running);
    child.kill();
    child.waitForFinished();

    // Off while logind's answer is on its way: nothing is held when it comes.
    guard.setCritical(true);
    guard.setCritical(false);
    WaitFor([] { return false; }, 500);
    EXPECT_FALSE(guard.holdsInhibitor());
    EXPECT_TRUE(WaitFor([&] { return logind.inhibitors().isEmpty(); }, 3000));
    const QStringList asked = logind.calls().filter(QRegularExpression("^Inhibit "));
    EXPECT_EQ(asked.size(), 2) << asked.join(", ").toStdString();
}

// CanPowerOff decides which options can be used and the reason shown; a login manager that
// never answers costs at most the time-out, while the event loop goes on.
TEST(PowerOffAvailability, TheLoginManagersAnswerDecides)
{
    test::TestHome home;
    struct Case {
        const char* parameters;
        bool frozen;
        PowerOffAvailability availability;
        const char* reason;
    } cases[] = {
        {"", false, PowerOffAvailability::Available, ""},
        {R"({"CanPowerOff": "no"})", false, PowerOffAvailability::NotAllowed,
         "Powering off is not allowed on this computer"},
        {R"({"CanPowerOff": "challenge"})", false, PowerOffAvailability::NeedsAuthorisation,
         "Powering off needs authorisation on this computer"},
        {"", true, PowerOffAvailability::NoAnswer, "The login manager (logind) does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameters) + (c.frozen ? " frozen" : ""));
        test::FakeLogind logind(home.root() + "/logind.log", c.parameters);
        NEED_LOGIND(logind);
        logind.freeze(c.frozen);
        LoginManager manager;
        QSignalSpy answered(&manager, &LoginManager::availabilityChanged);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(100);
        QElapsedTimer clock;
        clock.start();
        manager.askCanPowerOff();
        EXPECT_LT(clock.elapsed(), 500); // the question does not wait for the answer
        ASSERT_TRUE(WaitFor([&] { return !answered.isEmpty(); }, 6000));
        EXPECT_EQ(manager.availability(), c.availability);
        EXPECT_EQ(PowerOffReason(manager.availability()), QString(c.reason));
        EXPECT_EQ(LoginManagerReachable(manager.availability()), !c.frozen);
        if (c.frozen) {
            EXPECT_LT(clock.elapsed(), LoginManagerTimeoutMs + 2000);
            EXPECT_GE(ticks, 10); // the loop went on meanwhile
            // The guard's question does not wait either; it holds nothing.
            SystemCritical guard;
            clock.restart();
            guard.setCritical(true);
            EXPECT_LT(clock.elapsed(), 500);
        }
    }
    // No login manager on the bus.
    LoginManager manager;
    QSignalSpy answered(&manager, &LoginManager::availabilityChanged);
    manager.askCanPowerOff();
    ASSERT_TRUE(WaitFor([&] { return !answered.isEmpty(); }, 6000));
    EXPECT_EQ(manager.availability(), PowerOffAvailability::NoLoginManager);
}

// PowerOff(false) reaches logind once; a refusal comes back in logind's words; a login
// manager that never answers holds the call for the time-out only.
TEST(PowerOffCall, LogindIsAskedOnceNeverForcedAndARefusalIsReported)
{
    test::TestHome home;
    {
        test::FakeLogind logind(home.root() + "/logind.log");
        NEED_LOGIND(logind);
        LoginManager manager;
        QString error;
        EXPECT_TRUE(manager.powerOff(&error)) << error.toStdString();
        EXPECT_EQ(logind.calls(), QStringList{"PowerOff False"});
        logind.freeze(true);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(manager.powerOff(&error));
        EXPECT_LT(clock.elapsed(), LoginManagerTimeoutMs + 2000);
        EXPECT_EQ(error, "The login manager (logind) does not answer");
    }
    LoginManager manager;
    QString error;
    EXPECT_FALSE(manager.powerOff(&error));
    EXPECT_EQ(error, "No login manager (logind) on the system bus");
}

namespace {

// A host that starts "Run program after conversion" for real and ends it by its id.
class StartingHost : public test::FakeHost {
public:
    ~StartingHost() override
    {
        for (const qint64 pid : std::as_const(started))
            ::kill(pid_t(pid), SIGKILL);
    }
    void openPath(const QString& path) override
    {
        test::FakeHost::openPath(path);
        qint64 pid = 0;
        if (QProcess::startDetached(path, {}, {}, &pid)) started << pid;
    }
    QList<qint64> started;
};

} // namespace

// Conversions through the whole core: the guard during the engine's run, and the run's end
// with "Shutdown computer when done".
class PowerRun : public ::testing::Test {
protected:
    // The bus is made before the core first reaches for one.
    virtual bool privateBus() const { return true; }

    void SetUp() override
    {
        if (privateBus()) test::PrivateSystemBus();
        clip = home.root() + "/clip.mp4";
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc2=size=320x240:rate=25", "-t", "3", "-c:v", "libx264",
                                "-preset", "ultrafast", "-y", clip});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0);
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.scanner.scanTimer.stop();
        core.devicePanel.setDeviceChosen(true);
        core.options.setIndex("brand", core.options.indexOf("brand", "Generic"));
        core.options.setIndex("model", core.options.indexOf("model", "AVI"));
        core.devicePanel.setOutputFolder(home.root() + "/out");
        // Every encoder waits two seconds first, so that the conversion timer ticks while it
        // runs.
        for (const char* name :
             {"mencoder.exe", "mencoder2.exe", "mencoder3.exe", "ffmpeg.exe", "ffmpeg2.exe"}) {
            const QString engine = core.folders.engineFolder + name;
            if (!QFileInfo::exists(engine)) continue;
            ASSERT_TRUE(QFile::rename(engine, engine + ".real"));
            WriteFile(engine, "#!/bin/sh\nsleep 2\nexec \"$0.real\" \"$@\"\n");
            QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void queueClip()
    {
        core.queueControls.queue.emptyQueue();
        core.scanner.addFiles({clip});
        core.scanner.scanNow();
    }

    test::TestHome home;
    StartingHost host;
    MainCore core{host, PACK_FOLDER};
    QString clip;
};

TEST_F(PowerRun, OneInhibitorWhileTheEngineConvertsAndNoneAfterwards)
{
    test::FakeLogind logind(home.root() + "/logind.log");
    NEED_LOGIND(logind);
    // The program after the conversion runs on after the run.
    const QString after = home.root() + "/after.sh";
    WriteFile(after, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(after, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    core.options.setText("spSkinLabel3", after);
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "Block Power Management" : "not blocked");
        core.options.setChecked("powermgt", block);
        queueClip();
        QStringList seen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (core.flags.conversionActive) seen << logind.inhibitors().join(", ");
        });
        look.start(300);
        EXPECT_TRUE(core.run.goClick());
        look.stop();
        seen.removeAll(QString());
        if (block) {
            EXPECT_FALSE(seen.isEmpty());
            for (const QString& inhibitors : std::as_const(seen))
                EXPECT_EQ(inhibitors, kInhibitor);
        } else {
            EXPECT_EQ(seen, QStringList{});
        }
        ASSERT_FALSE(host.started.isEmpty());
        EXPECT_EQ(::kill(pid_t(host.started.last()), 0), 0); // still running
        EXPECT_TRUE(WaitFor([&] { return logind.inhibitors().isEmpty(); }, 3000))
            << logind.inhibitors().join(", ").toStdString();
        EXPECT_FALSE(core.keepAwake.critical());
    }
}

TEST_F(PowerRun, ShutdownComputerWhenDonePowersOffOnceAfterTheFilesAreWritten)
{
    test::FakeLogind logind(home.root() + "/logind.log");
    NEED_LOGIND(logind);
    core.options.setChecked("shutdown1", true);
    struct Case {
        const char* what;
        bool quitToo;
        int powerOffs;
    } cases[] = {
        {"done", false, 1},
        {"and closing", true, 1},
        {"stopped", false, 0},
        {"files dropped meanwhile", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype earlier = logind.calls().size();
        core.options.setChecked("selfexit", c.quitToo);
        host.terminated = 0;
        queueClip();
        const QByteArray what = c.what;
        if (what == "stopped") QTimer::singleShot(2500, &core, [this] { core.run.stopClick(); });
        if (what == "files dropped meanwhile")
            QTimer::singleShot(1000, &core, [this] { core.scanner.addFiles({clip}); });
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        core.run.goClick();
        QList<qint64> times;
        const QStringList all = logind.calls(&times).mid(earlier);
        times = times.mid(earlier);
        const QStringList calls = all.filter("PowerOff");
        EXPECT_EQ(calls.size(), c.powerOffs) << calls.join(", ").toStdString();
        EXPECT_EQ(host.terminated, c.quitToo ? 1 : 0);
        if (c.powerOffs == 0) {
            core.scanner.scanNow();
            continue;
        }
        EXPECT_EQ(calls.first(), "PowerOff False");
        // The settings and the history were written before the call, during this run.
        for (const QString& file :
             {core.folders.settingsFolder + "vsettings.txt", core.history.historyFile()}) {
            const QFileInfo info(file);
            ASSERT_TRUE(info.exists()) << file.toStdString();
            const qint64 written = info.lastModified().toMSecsSinceEpoch();
            EXPECT_GE(written, before - 1000) << file.toStdString();
            EXPECT_LE(written, times.at(all.indexOf("PowerOff False"))) << file.toStdString();
        }
    }
}

// Without a system bus the power options cannot be used and say why; a run with them checked
// completes without waiting for any time-out.
TEST(NoSystemBus, PowerOptionsSayWhyAndRunsGoOnWithoutWaiting)
{
    ASSERT_FALSE(QDBusConnection::systemBus().isConnected());
    LoginManager manager;
    QSignalSpy answered(&manager, &LoginManager::availabilityChanged);
    QElapsedTimer clock;
    clock.start();
    manager.askCanPowerOff();
    ASSERT_EQ(answered.size(), 1); // known at once
    EXPECT_EQ(manager.availability(), PowerOffAvailability::NoLoginManager);
    EXPECT_FALSE(LoginManagerReachable(manager.availability()));
    SystemCritical guard;
    QStringList lines;
    guard.setLog([&lines](const QString& line) { lines << line; });
    guard.setCritical(true);
    guard.setCritical(false);
    guard.setCritical(true);
    EXPECT_FALSE(guard.holdsInhibitor());
    EXPECT_EQ(lines, QStringList{"Power management is not blocked: no system bus"});
    QString error;
    EXPECT_FALSE(manager.powerOff(&error));
    EXPECT_LT(clock.elapsed(), 1000);
}

class NoSystemBusRun : public PowerRun {
protected:
    bool privateBus() const override { return false; }
};

TEST_F(NoSystemBusRun, ARunWithThePowerOptionsCompletes)
{
    if (QDBusConnection::systemBus().isConnected()) GTEST_SKIP() << "a system bus answers";
    core.options.setChecked("powermgt", true);
    core.options.setChecked("shutdown1", true);
    queueClip();
    EXPECT_TRUE(core.run.goClick());
    EXPECT_EQ(core.run.producedFiles().size(), 1);
    const QStringList log = test::LogMessages(core.log);
    EXPECT_EQ(log.filter("The computer was not powered off: No login manager (logind) on the "
                         "system bus")
                  .size(),
              1)
        << log.join('\n').toStdString();
}
