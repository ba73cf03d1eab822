// The processor gauges: the /proc/stat reader and its rules as a table, the gauges over a
// 4-processor file of the test's own, and a busy loop on the real machine.
#include "base/ProcessorLoad.h"
#include "app/ProcessorGauges.h"
#include "base/AppLog.h"
#include "base/Flags.h"
#include "settings/Options.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A /proc/stat of four processors: counters user nice system idle iowait irq softirq steal
// guest guest_nice.
QByteArray Stat(const QList<QList<quint64>>& processors)
{
    QByteArray text = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    for (int i = 0; i < processors.size(); ++i) {
        text += "cpu" + QByteArray::number(i);
        for (const quint64 counter : processors.at(i))
            text += ' ' + QByteArray::number(counter);
        text += '\n';
    }
    return text + "intr 12345 0 0\nctxt 999\nbtime 1700000000\nprocesses 42\n";
}

} // namespace

TEST(ProcessorTimes, LinesAreReadAsTheKernelWritesThemAndOthersAreRefused)
{
    struct Case {
        const char* text;
        bool ok;
        QMap<int, ProcessorTimes> times;
        const char* errorPart;
    } cases[] = {
        // user+nice+system+irq+softirq+steal busy; idle+iowait idle; guest is inside user.
        {"cpu  9 9 9 9 9 9 9 9 9 9\ncpu0 10 1 5 80 4 2 3 1 7 0\n", true, {{0, {22, 106}}}, ""},
        {"cpu0 10 1 5 80\ncpu1 1 1 1 1 1\n", true, {{0, {16, 96}}, {1, {3, 5}}}, ""},
        // An offline processor has no line: the numbers need not follow each other.
        {"cpu0 1 0 0 1 0 0 0 0\ncpu2 3 0 0 1 0 0 0 0\n", true, {{0, {1, 2}}, {2, {3, 4}}}, ""},
        {"", false, {}, "names no processor"},
        {"cpu  1 2 3 4\nintr 1\n", false, {}, "names no processor"},
        {"cpu0 10 1 5\n", false, {}, "not understood: \"cpu0 10 1 5\""},
        {"cpu0 10 1 x 80\n", false, {}, "not understood"},
        {"cpu0 10 1 -5 80\n", false, {}, "not understood"},
        {"cpu0 18446744073709551615 1 0 0\n", false, {}, "not understood"},
        // Lines that only look like processors are passed over.
        {"cpufreq 1 2 3 4\ncpu1 2 0 0 2\n", true, {{1, {2, 4}}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QMap<int, ProcessorTimes> times;
        QString error;
        EXPECT_EQ(ParseProcessorTimes(c.text, &times, &error), c.ok);
        if (c.ok) {
            EXPECT_EQ(times, c.times);
        }
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
    }
}

TEST(ProcessorTimes, LoadIsTheBusyShareOfTheTimeThatPassed)
{
    struct Case {
        ProcessorTimes before, after;
        int percent;
    } cases[] = {
        {{100, 200}, {150, 300}, 50},
        {{100, 200}, {100, 300}, 0},
        {{100, 200}, {200, 300}, 100},
        {{0, 0}, {1, 3}, 33},
        {{0, 0}, {2, 3}, 67},
        {{100, 200}, {100, 200}, 0},
        // Counters that went backwards (a processor offline and back) give 0, never a
        // negative or huge share.
        {{100, 200}, {50, 400}, 0},
        {{100, 200}, {150, 220}, 0},
        {{100, 200}, {10, 20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.busy << '/' << c.before.total << " -> "
                                        << c.after.busy << '/' << c.after.total);
        EXPECT_EQ(LoadPercent(c.before, c.after), c.percent);
    }
}

TEST(ProcessorTimes, TheProcessesAffinityNamesItsProcessors)
{
    QString error;
    const QList<int> processors = AllowedProcessors(&error);
    ASSERT_FALSE(processors.isEmpty()) << error.toStdString();
    EXPECT_TRUE(std::is_sorted(processors.begin(), processors.end()));
}

// Four processors give three gauges, each with its processor's exact share; an offline
// processor shows 0; a file that stops making sense stops the timer with one log line.
TEST(ProcessorGaugeRules, FourProcessorsGiveThreeGaugesWithTheirLoads)
{
    test::TestHome home;
    const QString stat = home.root() + "/stat";
    WriteFile(stat, Stat({{100, 0, 100, 800, 0, 0, 0, 0, 0, 0},
                          {0, 0, 0, 1000, 0, 0, 0, 0, 0, 0},
                          {500, 0, 0, 500, 0, 0, 0, 0, 0, 0},
                          {0, 0, 0, 1000, 0, 0, 0, 0, 0, 0}}));
    Flags flags;
    AppLog log(flags);
    Options options;
    options.setChecked("showcpu", true);
    ProcessorGauges gauges(log, options);
    gauges.setCounter(ProcessorLoad(stat, {0, 1, 2, 3}));
    QSignalSpy made(&gauges, &ProcessorGauges::gaugesMade);
    QSignalSpy updates(&gauges, &ProcessorGauges::updateCPU);
    gauges.start();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.at(0).at(0).toInt(), 3);
    EXPECT_TRUE(gauges.cputimer.isActive());
    EXPECT_EQ(gauges.cputimer.interval(), 1200);

    // 0: +300 busy of +400 (user, irq, softirq, steal; guest inside user); 1: +10 of +1000
    // with iowait idle; 2: went offline; 3 has no gauge.
    WriteFile(stat, "cpu0 250 0 100 900 0 50 50 50 40 0\n"
                    "cpu1 10 0 0 1900 90 0 0 0 0 0\n"
                    "cpu3 1000 0 0 1000 0 0 0 0 0 0\n");
    gauges.tick();
    QList<std::pair<int, int>> values;
    for (const QList<QVariant>& update : std::as_const(updates))
        values.append({update.at(0).toInt(), update.at(1).toInt()});
    EXPECT_EQ(values, (QList<std::pair<int, int>>{{0, 75}, {1, 1}, {2, 0}}));

    updates.clear();
    WriteFile(stat, "cpu0 garbage\n");
    gauges.tick();
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_FALSE(gauges.cputimer.isActive());
    const QStringList lines = log.lines().filter("Processor usage indicators stopped");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("not understood")) << lines.first().toStdString();
    EXPECT_TRUE(options.checked("showcpu")); // only start-up turns the indicators off

    // The shared click handler follows the option; gauges are never made twice.
    options.setChecked("showcpu", false);
    gauges.showcpuClick();
    EXPECT_FALSE(gauges.cputimer.isActive());
    options.setChecked("showcpu", true);
    gauges.showcpuClick();
    EXPECT_TRUE(gauges.cputimer.isActive());
    gauges.start();
    EXPECT_EQ(made.size(), 1);
}

TEST(ProcessorGaugeRules, OneProcessorOrAFailingCounterMakesNoGauge)
{
    test::TestHome home;
    const QString stat = home.root() + "/stat";
    WriteFile(stat, Stat({{1, 0, 0, 1, 0, 0, 0, 0, 0, 0}}));
    Flags flags;
    AppLog log(flags);
    Options options;
    struct Case {
        const char* what;
        QString path;
        QList<int> processors;
        bool timer;
    } cases[] = {
        {"one processor", stat, {0}, true},
        {"no file", home.root() + "/missing", {0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.setChecked("showcpu", true);
        ProcessorGauges gauges(log, options);
        gauges.setCounter(ProcessorLoad(c.path, c.processors));
        QSignalSpy made(&gauges, &ProcessorGauges::gaugesMade);
        QSignalSpy updates(&gauges, &ProcessorGauges::updateCPU);
        gauges.start();
        EXPECT_TRUE(made.isEmpty());
        EXPECT_EQ(gauges.cputimer.isActive(), c.timer);
        // A start-up failure turns the indicators off without a word.
        EXPECT_EQ(options.checked("showcpu"), c.timer);
        if (c.timer) {
            gauges.tick(); // one processor: nothing to show
            EXPECT_TRUE(updates.isEmpty());
        }
    }
    EXPECT_TRUE(log.lines().filter("Processor usage").isEmpty())
        << log.lines().join('\n').toStdString();
}

// On the real machine: a busy loop pinned to processor 0 lifts "cpu_0" above 50 within two
// ticks of the timer.
TEST(ProcessorGaugeRules, ABusyLoopOnProcessorZeroShowsOnItsGauge)
{
    QString error;
    const QList<int> processors = AllowedProcessors(&error);
    if (processors.size() < 2 || processors.first() != 0)
        GTEST_SKIP() << "needs processor 0 and another one";
    if (QStandardPaths::findExecutable("taskset").isEmpty()) GTEST_SKIP() << "no taskset";
    Flags flags;
    AppLog log(flags);
    Options options;
    options.setChecked("showcpu", true);
    ProcessorGauges gauges(log, options);
    QSignalSpy made(&gauges, &ProcessorGauges::gaugesMade);
    QSignalSpy updates(&gauges, &ProcessorGauges::updateCPU);

    QProcess loop;
    loop.start("taskset", {"-c", "0", "sh", "-c", "while :; do :; done"});
    ASSERT_TRUE(loop.waitForStarted());
    gauges.start();
    ASSERT_EQ(made.size(), 1);
    int ticks = 0;
    int load = -1;
    QElapsedTimer clock;
    clock.start();
    while (ticks < 2 && load <= 50 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (const QList<QVariant>& update : std::as_const(updates)) {
            if (update.at(0).toInt() != 0) continue;
            ++ticks;
            load = update.at(1).toInt();
        }
        updates.clear();
    }
    loop.kill();
    loop.waitForFinished();
    EXPECT_GT(load, 50) << "after " << ticks << " ticks";
}
