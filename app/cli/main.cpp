// kestrova-cli: the command-line face of the core, for people and scripts without a desktop.
#include "app/MainCore.h"
#include "app/ProgramStart.h"
#include "app/SingleInstance.h"
#include "app/StopSignals.h"
#include "app/cli/CropCommand.h"
#include "app/cli/EstimateCommand.h"
#include "app/cli/ProfileCommand.h"
#include "app/cli/ScreenshotCommand.h"
#include "app/cli/SettingsCommand.h"
#include "app/cli/TitleChoice.h"
#include "app/cli/UpdateCommand.h"
#include "base/CommandLine.h"
#include "base/CoreHost.h"
#include "base/LanguageNames.h"
#include "base/NumberText.h"
#include "base/OpticalDrives.h"
#include "base/Version.h"
#include "catalogue/DeviceSelection.h"
#include "catalogue/DeviceTable.h"
#include "catalogue/FormatTable.h"
#include "convert/CommandComposition.h"
#include "convert/ConversionStatus.h"
#include "convert/JobList.h"
#include "convert/OutputCheck.h"
#include "detect/SourcePaths.h"
#include "engine/EncoderInput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The TiVo media access key of --tivo-key-file, for this run only (never an option value,
// which every local user could read in the process list).
std::optional<QString> g_tivoKey;

// --log FILE: where a conversion's application log is written as the command ends.
QString g_logFile;

// Writes the application log to g_logFile when the command ends, however it ends.
class LogFileWriter {
public:
    // Only a reference is held, so the log must outlive the writer; convert() declares the writer
    // right after the core that owns the log, so the writer is destroyed first.
    explicit LogFileWriter(const kestrova::AppLog& log)
        : m_log(log)
    {}
    // An empty g_logFile means --log was not given, and nothing is written. The exit status is
    // already decided when this runs, so a failed save is reported but changes nothing.
    ~LogFileWriter()
    {
        QString error;
        if (!g_logFile.isEmpty() && !m_log.saveTo(g_logFile, &error))
            QTextStream(stderr) << "Cannot write the log " << g_logFile << ": " << error << '\n';
    }
    // Copies are deleted so that no second writer saves the same log again at the end of its
    // scope.
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

private:
    const kestrova::AppLog& m_log;
};

// The first line of FILE ("-": standard input); nothing when it cannot be read.
std::optional<QString> ReadTivoKeyFile(const QString& path)
{
    QFile file;
    // With "-", standard input is opened through the same QFile, so the key can be piped in;
    // otherwise the comma expression sets the name before opening.
    const bool open = path == QLatin1String("-")
                          ? file.open(stdin, QIODevice::ReadOnly)
                          : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!open) return std::nullopt;
    // Only the first line is read, at most 4096 bytes of it. An empty file gives an empty key, not
    // the missing value that leads to the "Cannot read" error.
    QByteArray line = file.readLine(4096);
    // Every trailing LF and CR is removed, so "key\r\n" becomes "key".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Every catalogue row in table order: brand, model, frame size, video rate, audio rate,
// format code, frame rate.
int listDevices()
{
    kestrova::DeviceTable devices;
    QStringList unreadable;
    // Rows that cannot be parsed are collected rather than ending the load, so the readable rows
    // are still listed.
    devices.load(&unreadable);
    QTextStream out(stdout);
    using R = kestrova::DeviceRow;
    for (const R& row : devices.rows()) {
        out << row[R::Brand] << '\t' << row[R::Model] << '\t' << row[R::Resolution] << '\t'
            << row[R::VideoRate] << '\t' << row[R::AudioRate] << '\t' << row[R::Format] << '\t'
            << row[R::FrameRate] << '\n';
    }
    // Standard output is flushed before the complaints are written, so on a shared terminal the
    // listing comes first.
    out.flush();
    QTextStream err(stderr);
    for (const QString& line : unreadable)
        err << "device data not understood, " << line << '\n';
    // Exit status 1 when any row was not understood, even though the other rows were printed.
    return unreadable.isEmpty() ? 0 : 1;
}

// The command line's host: messages go to standard error, questions are answered "No".
class ConsoleHost : public kestrova::CoreHost {
public:
    void inform(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << Lines(text) << '\n';
    }
    // Each question is echoed with the answer it got, so the output shows what the core was told;
    // the answer is whatever the public field holds at that moment.
    bool ask(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << Lines(text)
                            << (answer ? " (answered Yes)\n" : " (answered No)\n");
        return answer;
    }
    void openPath(const QString& path) override { kestrova::StartProgramFile(path); }
    // Requests to terminate are ignored; each command ends by returning from its own function.
    void requestTerminate() override {}
    // False unless changed. ChooseDevices sets it to true only around addDeviceClick, so only that
    // call's question is answered Yes.
    bool answer = false;

private:
    // Message texts break lines with carriage returns, which a terminal would overwrite.
    static QString Lines(QString text)
    {
        // CRLF is replaced first; replacing lone CRs first would turn each CRLF into two line
        // breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }
};

// Catalogue entries whose brand or model shares a word with the name, best first.
QStringList ClosestDevices(const kestrova::DeviceTable& devices, const QString& name)
{
    // The keys are negated scores, so the map's ascending order gives the highest score first;
    // entries with equal scores keep their catalogue order.
    QMap<int, QStringList> byScore;
    // The name is lowercased and split at every run of characters that are not a-z or 0-9, so
    // "Brand > Model-X2" gives brand, model and x2.
    const QStringList words =
        name.toLower().split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts);
    for (const QString& entry : devices.deviceList()) {
        int score = 0;
        const QString lower = entry.toLower();
        for (const QString& word : words)
            if (lower.contains(word)) score += int(word.size());
        if (score > 0) byScore[-score] << entry;
    }
    QStringList closest;
    for (const QStringList& entries : std::as_const(byScore))
        for (const QString& entry : entries)
            if (closest.size() < 5) closest << entry;
    return closest;
}

// What a conversion shows on standard error: on a terminal one line per job that is redrawn
// as a progress bar with the speed and the time left; otherwise the status lines as they
// come, for logs and pipes.
class ConversionReport {
public:
    // The core is referenced, not owned, and must outlive the report. Whether standard error is a
    // terminal is decided once, here.
    explicit ConversionReport(const kestrova::MainCore& core)
        : m_core(core)
        , m_terminal(isatty(STDERR_FILENO) == 1)
    {}

    void jobStarted(int row)
    {
        namespace J = kestrova::J;
        const auto& jobs = m_core.run.convertgrid;
        // For row 2 of 5 jobs this gives "[2/5] out.mp4 (Brand > Model)", taken from the job
        // grid's name and device cells.
        m_job = QStringLiteral("[%1/%2] %3 (%4)")
                    .arg(row)
                    .arg(jobs.jobCount())
                    .arg(jobs.cell(row, J::OutName), jobs.cell(row, J::Device));
        // On a terminal the header is not printed on its own line; progress() puts it in front of
        // every redrawn bar.
        if (!m_terminal) line(m_job);
    }
    void status(const QString& text)
    {
        // On a terminal, status texts are dropped and the bar line alone shows the job; an empty
        // text is never printed.
        if (!m_terminal && !text.isEmpty()) line(text);
    }
    void progress(int value, int maximum)
    {
        // Nothing is drawn before jobStarted or after jobEnded, while m_job is empty, so a late
        // progress signal cannot redraw a finished line.
        if (!m_terminal || m_job.isEmpty()) return;
        const int width = 24;
        // A maximum of zero or less gives 0 and avoids a division by zero, and out-of-range values
        // are clamped. For example, 30 of 120 gives 0.25: 6 '#' of 24, shown as 25%.
        const double share = maximum > 0 ? std::clamp(double(value) / maximum, 0.0, 1.0) : 0.0;
        const int filled = int(share * width);
        QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('-'));
        QString text = m_job + QStringLiteral(" [") + bar + QStringLiteral("] ") +
                       QString::number(int(share * 100)) + QLatin1Char('%');
        const QString speedText = m_core.run.progress().speedText();
        // A trailing x is cut off before conversion, so "2.5x" gives 2.5. Text that is not a
        // number gives 0, and then no time left is shown.
        const double speed =
            speedText.chopped(speedText.endsWith(QLatin1Char('x')) ? 1 : 0).toDouble();
        if (value > 0 && speed > 0) {
            // The time left is (maximum - value) divided by the speed and rounded; 600 left at
            // 2.0x gives 300 for FormatClock.
            text += QLatin1Char(' ') + speedText + QLatin1Char(' ') +
                    kestrova::FormatClock(std::round((maximum - value) / speed)) +
                    QStringLiteral(" left");
        }
        // The carriage return goes back to the start of the line and ESC [K erases the rest, so a
        // shorter text leaves no leftovers. No newline is written, so the next call redraws the
        // same line.
        QTextStream(stderr) << '\r' << text << "\x1b[K";
    }
    void jobEnded(const QString& status, const QString& engineMessage)
    {
        QString text = status.trimmed();
        if (!engineMessage.isEmpty()) text += QStringLiteral(": ") + engineMessage;
        // On a terminal the final status takes the bar's place on the line, so it gets the job
        // header in front of it.
        if (m_terminal) text = m_job + QLatin1Char(' ') + text;
        line(text);
        // Clearing the header stops progress redraws until the next job starts.
        m_job.clear();
    }

    // The run's closing counts: the status lines show them already where they are printed as
    // they come.
    void summary(const QString& text)
    {
        // Only on a terminal, where the status lines were not printed as they came.
        if (m_terminal && !text.isEmpty()) line(text);
    }

    void sourceFailed(const QString& path, const QString& reason)
    {
        // This goes through line() in every output mode, so on a terminal a bar in progress is
        // erased first.
        line(QStringLiteral("FAILED: ") + reason + QStringLiteral(": ") + path);
    }

private:
    void line(const QString& text)
    {
        QTextStream err(stderr);
        // On a terminal, the current bar line is erased before a plain line is written, so the two
        // do not mix.
        if (m_terminal) err << '\r' << "\x1b[K";
        err << text << '\n';
    }

    const kestrova::MainCore& m_core;
    const bool m_terminal;
    QString m_job;
};

// The paths the scan passed over (see SourceScanner::passedOver()) are said on standard error, with
// the reason, and counted.
class PassedOverReport {
public:
    explicit PassedOverReport(const kestrova::MainCore& core)
    {
        // The lambda captures this, so the report must stay at its address. With no context
        // object, the connection lasts as long as the scanner.
        QObject::connect(&core.scanner, &kestrova::SourceScanner::sourcePassedOver,
                         [this](const QString& path, const QString& reason) {
                             QTextStream(stderr)
                                 << "passed over: " << path << ": " << reason << '\n';
                             ++m_count;
                         });
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// SIGINT, SIGTERM and SIGHUP act as "Stop": the engines are ended and what they left
// unfinished is removed; the program then ends with 128 + the signal's number.
void StopOnSignals(const kestrova::StopSignals& stopSignals, kestrova::MainCore& core)
{
    // The core is the context object, so the handler goes away with the core. Each caller keeps
    // the StopSignals object in the same scope as the core.
    QObject::connect(&stopSignals, &kestrova::StopSignals::received, &core, [&core](int number) {
        QTextStream(stderr) << "\nstopping (" << strsignal(number) << ")\n";
        // While a conversion is active, the run's own Stop is used. Otherwise the stop flag is
        // raised and every engine is killed, which covers a scan or a disc read with no run to
        // stop.
        if (core.flags.conversionActive) {
            core.run.stopClick();
        } else {
            core.flags.stopRequested = true;
            core.engine.killAllEngines();
        }
    });
}

// The languages a run prefers ("--audio-lang", "--subtitle-lang"): one or two codes each,
// two- or three-letter, repeated or joined by commas.
struct RunLanguages {
    // The codes as typed, after splitting at commas and trimming: at most two, the first one
    // preferred.
    QStringList audio;
    QStringList subtitles;
};

// The language box entry of a code, -1 when the code names no language of the boxes.
int LanguageBoxIndex(const QString& code)
{
    // Both the code and each box item's code go through LanguageKey before they are compared, so
    // spellings that give one key match the same entry; a code with no key is refused at once.
    const QString key = kestrova::LanguageKey(code);
    if (key.isEmpty()) return -1;
    const QStringList items = kestrova::LanguageBoxItems();
    // A linear search over the box items; the first item with the same key wins.
    for (int i = 0; i < items.size(); ++i)
        if (kestrova::LanguageKey(kestrova::LanguageBoxCode(items[i])) == key) return i;
    return -1;
}

// Reads the codes of one option into `codes`; false with a message when they are not one or
// two codes of known languages.
bool ReadLanguageCodes(const QString& option, const QStringList& values, QStringList& codes)
{
    // The values of repeated options and of comma lists are put into one list, so "--audio-lang
    // spa,eng --audio-lang fre" gives three codes and is refused.
    for (const QString& value : values)
        for (const QString& code : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            codes << code.trimmed();
    QTextStream err(stderr);
    // An option given with only commas, such as --audio-lang ",", gives no codes and is refused;
    // leaving the option out is accepted.
    if (codes.size() > 2 || (codes.isEmpty() && !values.isEmpty())) {
        err << "--" << option << " takes one or two language codes\n";
        return false;
    }
    for (const QString& code : std::as_const(codes))
        if (LanguageBoxIndex(code) < 0) {
            err << "--" << option << ": not a language code: " << code
                << " (two or three letters, such as en or eng)\n";
            return false;
        }
    return true;
}

// The run's languages in place of the saved ones, for this run only: the default audio and
// subtitle selection with these preferences; subtitles are burned in where a stream of a
// given subtitle language is found.
void ApplyRunLanguages(kestrova::MainCore& core, const RunLanguages& languages)
{
    // With one code, first() and last() are the same, so both boxes get that language; with two
    // codes, the second box gets the fallback.
    auto setBoxes = [&core](const QStringList& codes, const char* check, const char* first,
                            const char* second) {
        if (codes.isEmpty()) return;
        // Only the options in memory change. Convert and scan turn settings saving off, so nothing
        // is written.
        core.options.setChecked(QLatin1String(check), true);
        core.options.setIndex(QLatin1String(first), LanguageBoxIndex(codes.first()));
        core.options.setIndex(QLatin1String(second), LanguageBoxIndex(codes.last()));
    };
    setBoxes(languages.audio, "checkbox4", "combobox4", "combobox5");
    setBoxes(languages.subtitles, "checkbox5", "combobox6", "combobox7");
    // A subtitle preference also switches the scanner to burn in the preferred language where it
    // is found; an audio preference alone leaves that flag as it was.
    if (!languages.subtitles.isEmpty()) core.scanner.subtitlesInPreferredLanguage = true;
}

// The devices of the command line become the targets, each with the output folder when one is
// given. False, with the closest names on standard error, for a device the catalogue lacks.
bool ChooseDevices(kestrova::MainCore& core, ConsoleHost& host, const QStringList& deviceNames,
                   const QString& outputFolder)
{
    QTextStream err(stderr);
    // The targets are the devices named, not the profile start-up loaded.
    if (!deviceNames.isEmpty()) core.devicePanel.clearAllClick();
    for (int i = 0; i < deviceNames.size(); ++i) {
        // The name must split into brand and model and be found in the catalogue. The first
        // unknown name ends the choice, and the devices already selected stay as they are.
        const auto parts = kestrova::SplitDeviceEntry(deviceNames[i]);
        const bool known = parts && core.devicePanel.devices.find(parts->first, parts->second);
        if (!known) {
            err << "no such device: " << deviceNames[i] << '\n';
            const QStringList closest = ClosestDevices(core.devicePanel.devices, deviceNames[i]);
            if (!closest.isEmpty())
                err << "closest: " << closest.join(QStringLiteral("; ")) << '\n';
            return false;
        }
        // The first device fills the entry cleared above, and each further device adds a row.
        // host.answer is Yes only for the addDeviceClick call, so any question that call asks is
        // accepted.
        if (i > 0) {
            host.answer = true;
            core.devicePanel.addDeviceClick();
            host.answer = false;
        }
        // The output folder, when given, is set after each selection.
        core.devicePanel.selectDeviceEntry(deviceNames[i]);
        if (!outputFolder.isEmpty()) core.devicePanel.setOutputFolder(outputFolder);
    }
    // The command names its devices: nobody is there to be asked for one.
    core.devicePanel.setDeviceChosen(true);
    return true;
}

// The targets of a saved profile, each writing into `outputFolder` when one is given. A
// profile that is refused says why.
bool ChooseProfile(kestrova::MainCore& core, const QString& name, const QString& outputFolder)
{
    QString error;
    // A refused profile chooses nothing; load() gives the reason in error.
    if (!core.profiles.load(name, &error)) {
        QTextStream(stderr) << error << '\n';
        return false;
    }
    if (!outputFolder.isEmpty()) {
        kestrova::MultiDeviceList& dq = core.devicePanel.dq;
        // Row 0 is skipped. Every later row's Output column gets the folder with a trailing slash,
        // so /media/out becomes /media/out/.
        for (int row = 1; row < dq.rowCount(); ++row)
            dq.row(row)[kestrova::DeviceRow::Output] = kestrova::WithTrailingSlash(outputFolder);
        core.devicePanel.setOutputFolder(outputFolder);
    }
    return true;
}

// `--save-profile NAME` with the --device targets: saved as the windowed program's "Save
// profile" does; an existing profile is not replaced.
int saveProfile(const QStringList& deviceNames, const QString& outputFolder, const QString& name)
{
    QTextStream err(stderr);
    ConsoleHost host;
    kestrova::MainCore core(host);
    // The settings are not written when the core ends; only the profile file is.
    core.lifecycle.setSavesSettings(false);
    QObject::connect(&core.window, &kestrova::WindowState::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    // A failed start-up gives 2, as an unknown device does; a bad name or an existing profile
    // gives 1.
    if (!core.lifecycle.startUp({})) return 2;
    // With the scan timer stopped after start-up, the scan cycle does not run by itself; scans
    // happen only where a command calls scanNow.
    core.scanner.scanTimer.stop();
    if (!ChooseDevices(core, host, deviceNames, outputFolder)) return 2;
    // The name is checked after the devices, so an unknown device is reported first.
    if (const QString problem = kestrova::Profiles::NameProblem(name); !problem.isEmpty()) {
        err << problem << '\n';
        return 1;
    }
    // Names are compared after trimming and with exact case, so "Car " matches an existing "Car"
    // but "car" does not.
    for (const kestrova::Profiles::Entry& entry : core.profiles.entries())
        if (entry.name == name.trimmed()) {
            err << "a profile named " << entry.name << " exists: " << entry.path << '\n';
            return 1;
        }
    if (!core.profiles.save(name)) return 1;
    // The printed path is folder() followed directly by the trimmed name and .prf.
    QTextStream(stdout) << core.profiles.folder() << name.trimmed() << ".prf\n";
    return 0;
}

// What a conversion reports, wired to the run: job statuses on standard error, each output's
// path on standard output.
void ReportConversions(kestrova::MainCore& core, ConversionReport& report)
{
    // Every lambda captures the report by reference, so the report has to stay alive while the run
    // can still emit.
    QObject::connect(&core.run, &kestrova::ConversionRun::jobStarted,
                     [&report](int row) { report.jobStarted(row); });
    QObject::connect(&core.window, &kestrova::WindowState::statusTextChanged,
                     [&report](const QString& text) { report.status(text); });
    QObject::connect(&core.run, &kestrova::ConversionRun::progressChanged,
                     [&report](int value, int maximum) { report.progress(value, maximum); });
    QObject::connect(&core.run, &kestrova::ConversionRun::jobEnded,
                     [&report](int, const QString& status, const QString& message) {
                         report.jobEnded(status, message);
                     });
    QObject::connect(&core.run, &kestrova::ConversionRun::sourceFailed,
                     [&report](const QString& path, const QString& reason) {
                         report.sourceFailed(path, reason);
                     });
    // Each output path goes to standard output and is flushed at once, so a script reading it gets
    // the path while later jobs still run.
    QObject::connect(&core.run, &kestrova::ConversionRun::outputProduced,
                     [](const QString&, const QString& path) {
                         QTextStream out(stdout);
                         out << path << '\n';
                         out.flush();
                     });
}

// Converts every title of the paths for every device, as "Go" does in the windowed program.
// A dry run prints the engine commands instead of running them.
int convert(const QStringList& deviceNames, const QString& profile, const QString& outputFolder,
            const QStringList& paths, bool dryRun, bool keepFailed, const RunLanguages& languages,
            kestrova::cli::TitleChoice& titles)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    ConsoleHost host;
    kestrova::MainCore core(host);
    // Declared right after the core, so it is destroyed before the core and writes the log on
    // every return path below, early failures included.
    const LogFileWriter logFile(core.log);
    // The settings are read; only --set writes them.
    core.lifecycle.setSavesSettings(false);
    // A script powers off by itself after the run; the window's "when done" options are not
    // the command line's.
    core.run.setEndOfQueueActions(false);
    QObject::connect(&core.window, &kestrova::WindowState::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    // A failed start-up gives 2.
    if (!core.lifecycle.startUp({})) return 2;
    core.scanner.scanTimer.stop();
    // Signals are handled as Stop only from here on.
    const kestrova::StopSignals stopSignals;
    StopOnSignals(stopSignals, core);
    // --keep-failed turns on the keepfailed check for this run only, because saving is off.
    if (keepFailed) core.options.setChecked(QStringLiteral("keepfailed"), true);
    // Only the first member of the access record is filled: a function that returns the key read
    // from the file. The other four stay empty.
    if (g_tivoKey) core.run.setTivoKeyAccess({[] { return *g_tivoKey; }, {}, {}, {}, {}});
    ApplyRunLanguages(core, languages);
    // With no --profile, the --device names are chosen. Either choice failing gives 2.
    if (profile.isEmpty() ? !ChooseDevices(core, host, deviceNames, outputFolder)
                          : !ChooseProfile(core, profile, outputFolder))
        return 2;
    for (const QString& path : paths) {
        // A path that does not exist is an error only when NameRoundTrips holds for it; otherwise
        // it is passed on to the scan.
        if (!QFileInfo::exists(path) && kestrova::NameRoundTrips(path)) {
            err << "no such file or folder: " << path << '\n';
            return 1;
        }
    }
    // An output folder that cannot take the files ends the command before any scan.
    if (const QString problem =
            outputFolder.isEmpty() ? QString() : kestrova::OutputFolderProblem(outputFolder);
        !problem.isEmpty()) {
        core.log.write(problem);
        err << problem << '\n';
        return 1;
    }
    // Declared before the scan, so every source passed over during it is counted.
    const PassedOverReport passedOver(core);
    // The title choice is handed to the core before the files are added and scanned.
    titles.answer(core);
    core.scanner.addFiles(paths);
    core.scanner.scanNow();
    // A signal caught during the scan ends the command before any conversion starts.
    if (stopSignals.first()) return kestrova::StopSignals::ExitStatus(stopSignals.first());
    // The choice is checked against the first path, the one disc that --titles allows; value(0)
    // gives an empty string when no path was given.
    if (const QString problem = titles.problem(paths.value(0)); !problem.isEmpty()) {
        err << problem << '\n';
        return 1;
    }
    if (dryRun) {
        // With this flag the engine emits dryRunCommand, which the lambda below prints and counts.
        core.engine.dryRun = true;
        int commands = 0;
        // Each line as its engine will run it: a DVD title the encoder reads is bounded.
        QObject::connect(&core.engine, &kestrova::EngineHost::dryRunCommand,
                         [&out, &commands](const QString& commandLine) {
                             out << kestrova::AsTheEncoderRunsIt(commandLine) << '\n';
                             out.flush();
                             ++commands;
                         });
        // A queue with nothing to convert is no failure of a dry run by itself.
        bool nothingToConvert = false;
        QObject::connect(&core.run, &kestrova::ConversionRun::goRefused,
                         [&nothingToConvert] { nothingToConvert = true; });
        // goClick() returning false still counts as success when the run was refused for having
        // nothing to convert.
        const bool ok = core.run.goClick() || nothingToConvert;
        // Exit 0 needs the run to be accepted and either a command printed or no source passed
        // over. If every source was passed over and no command was printed, the result is 1.
        return ok && (commands > 0 || passedOver.count() == 0) ? 0 : 1;
    }
    ConversionReport report(core);
    ReportConversions(core, report);
    // goClick() returns after the run, so the summary and the produced files below are complete.
    const bool allDone = core.run.goClick();
    report.summary(core.run.runSummary());
    // The run ends as the window closes: its status is kept when the settings ask for it.
    if (core.options.checked(QStringLiteral("savestatus"))) core.lifecycle.saveConversionStatus();
    // A signal caught during the run takes precedence over the run's own result.
    if (stopSignals.first()) return kestrova::StopSignals::ExitStatus(stopSignals.first());
    // Success needs every job done and at least one file produced; a queue with nothing to convert
    // ends with 1.
    return allDone && !core.run.producedFiles().isEmpty() ? 0 : 1;
}

// The check a finished conversion gets, on a source and an output of the user's: one line per
// fact, "ok" or "wrong", then the verdict. The format of the device says what the output
// must hold.
int check(const QString& deviceName, const QStringList& paths)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    // Exactly two paths, source then output. Anything else is a usage error (2), unlike a wrong
    // output (1).
    if (paths.size() != 2) {
        err << "--check takes a source and an output\n";
        return 2;
    }
    kestrova::DeviceTable devices;
    devices.load();
    const auto parts = kestrova::SplitDeviceEntry(deviceName);
    // A null row means the name did not split into brand and model, or the catalogue has no such
    // device.
    const kestrova::DeviceRow* device = parts ? devices.find(parts->first, parts->second) : nullptr;
    if (!device) {
        err << "no such device: " << deviceName << '\n';
        const QStringList closest = ClosestDevices(devices, deviceName);
        if (!closest.isEmpty()) err << "closest: " << closest.join(QStringLiteral("; ")) << '\n';
        return 2;
    }
    for (const QString& path : paths)
        if (!QFileInfo(path).isFile()) {
            err << "no such file: " << path << '\n';
            return 2;
        }
    kestrova::FormatTable formats;
    formats.load();
    const kestrova::FormatRow* format =
        formats.find(kestrova::ResolvedFormatCode((*device)[kestrova::DeviceRow::Format]));
    QString command;
    // The command is rebuilt from the format's template so that ExpectationsFromCommand can read
    // it. The ffmpeg form names the input first; the other form holds only the template and the
    // output; with no format the command stays empty.
    if (format && format->engine == QLatin1String("ffmpeg"))
        command = QStringLiteral("ffmpeg -i ") + kestrova::QuoteArgument(paths[0]) +
                  QLatin1Char(' ') + format->templ + QLatin1Char(' ') +
                  kestrova::QuoteArgument(paths[1]);
    else if (format)
        command = QStringLiteral("mencoder ") + format->templ + QStringLiteral(" -o ") +
                  kestrova::QuoteArgument(paths[1]);
    const kestrova::OutputExpectations expected =
        kestrova::ExpectationsFromCommand(command, *device);
    const kestrova::CheckReport report =
        kestrova::OutputChecker().check(paths[0], paths[1], expected);
    for (const kestrova::CheckFact& fact : report.facts)
        out << (fact.ok ? "ok     " : "wrong  ") << fact.name << ": " << fact.text << '\n';
    out << (report.ok ? "the output is right" : "the output is wrong") << '\n';
    return report.ok ? 0 : 1;
}

// A stream list cell (one entry a line) as one field.
QString JoinedList(const QString& cell)
{
    // Entries are separated by CRLF, so "eng\r\nspa" becomes "eng | spa", and empty entries
    // disappear.
    return cell.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(QStringLiteral(" | "));
}

// The paths go through the same pending list, scan cycle and identification as in the
// windowed program; each queue row is printed without converting anything.
int scan(const QStringList& paths, const RunLanguages& languages,
         kestrova::cli::TitleChoice& titles)
{
    QTextStream err(stderr);
    int status = 0;
    // A missing path sets status 1 but does not stop the command, so the paths that exist are
    // still listed.
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path) && kestrova::NameRoundTrips(path)) {
            err << "no such file or folder: " << path << '\n';
            status = 1;
        }
    }
    ConsoleHost host;
    kestrova::MainCore core(host);
    // The settings are read; only --set writes them.
    core.lifecycle.setSavesSettings(false);
    QObject::connect(&core.window, &kestrova::WindowState::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    // Unlike the other commands, this one hands the paths to startUp, so the counter and the
    // signal handler are set up before start-up.
    const PassedOverReport passedOver(core);
    const kestrova::StopSignals stopSignals;
    StopOnSignals(stopSignals, core);
    if (!core.lifecycle.startUp(paths)) return 2;
    core.scanner.scanTimer.stop();
    // The languages are applied after start-up and before the scan, so the scan chooses streams
    // with them.
    ApplyRunLanguages(core, languages);
    titles.answer(core);
    core.scanner.scanNow();
    if (stopSignals.first()) return kestrova::StopSignals::ExitStatus(stopSignals.first());
    if (const QString problem = titles.problem(paths.value(0)); !problem.isEmpty()) {
        err << problem << '\n';
        return 1;
    }
    QTextStream out(stdout);
    namespace Q = kestrova::Q;
    const kestrova::SelectionQueue& queue = core.queueControls.queue;
    int listed = 0;
    for (int row = 1; row < queue.rowCount(); ++row) {
        // Rows without a number are skipped; only numbered rows count as listed.
        if (queue.cell(row, Q::Number).isEmpty()) continue;
        ++listed;
        // The order of this array is the order of the printed fields.
        const int columns[] = {Q::Title,  Q::Kind,      Q::Length, Q::Width,
                               Q::Height, Q::FrameRate, Q::Aspect};
        QStringList fields;
        for (const int column : columns)
            fields << queue.cell(row, column);
        fields << JoinedList(queue.cell(row, Q::AudioTracks))
               << JoinedList(queue.cell(row, Q::SubtitleTracks)) << queue.cell(row, Q::SourceNotes)
               << queue.cell(row, Q::AudioChoice)
               << (queue.cell(row, Q::SubtitlesOn) == QLatin1String("YES")
                       ? queue.cell(row, Q::SubtitleChoice)
                       : QString())
               << queue.cell(row, Q::Colour);
        out << fields.join(QLatin1Char('\t')) << '\n';
    }
    // mid(1) drops the first character of each skip list entry before it is printed.
    for (const QString& skipped : core.scanner.skipList())
        err << "converted before, skipped: " << skipped.mid(1) << '\n';
    // Named files that were all passed over: nothing was listed.
    if (listed == 0 && passedOver.count() > 0) status = 1;
    return status;
}

// --list-drives: the drive list, one line per optical drive.
int listDrives()
{
    QTextStream out(stdout);
    // One line per drive from ListOpticalDrives; the exit status is 0 even when there is no drive.
    for (const kestrova::OpticalDrive& drive : kestrova::ListOpticalDrives()) {
        QStringList fields{drive.device, drive.mountPoint, drive.label, drive.content,
                           drive.ready ? QStringLiteral("ready") : QStringLiteral("not ready")};
        // A TAB or a line break in a mount point or label would split the line.
        for (QString& field : fields)
            field.replace(QLatin1Char('\t'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << fields.join(QLatin1Char('\t')) << '\n';
    }
    return 0;
}

// --list-titles: every title of each disc (DVD folder or image, Blu-ray folder or image) as
// the disc scan reads it, whether queued or not.
int listTitles(const QStringList& paths)
{
    QTextStream err(stderr);
    ConsoleHost host;
    kestrova::MainCore core(host);
    core.lifecycle.setSavesSettings(false);
    const kestrova::StopSignals stopSignals;
    StopOnSignals(stopSignals, core);
    if (!core.lifecycle.startUp({})) return 2;
    core.scanner.scanTimer.stop();
    // Set on the core of this command only, before any disc is read; settings saving is off.
    core.scanner.discs.blurayAlways = true;
    QTextStream out(stdout);
    namespace Q = kestrova::Q;
    int status = 0;
    for (const QString& path : paths) {
        // The signal is checked before each path, so the command stops between discs.
        if (stopSignals.first()) return kestrova::StopSignals::ExitStatus(stopSignals.first());
        const QFileInfo source(path);
        if (!source.exists()) {
            err << "no such file or folder: " << path << '\n';
            status = 1;
            continue;
        }
        // Any existing file counts as a disc image; a folder must be a DVD or Blu-ray structure.
        const bool disc =
            source.isFile() || kestrova::IsDvdFolder(path) || kestrova::IsBlurayStructure(path);
        if (!disc) {
            err << "not a disc: " << path << '\n';
            status = 1;
            continue;
        }
        // Folder paths go through StripVideoTs before the scan; file paths are scanned as given.
        const QString discPath = source.isDir() ? kestrova::StripVideoTs(path) : path;
        core.scanner.scanDiscTitles(discPath);
        const kestrova::DiscScanner& discs = core.scanner.discs;
        int listed = 0;
        // The row index r is also the key looked up in queuedTitles for the queued field.
        for (int r = 0; r < discs.dvdgrid.size(); ++r) {
            const QStringList& row = discs.dvdgrid[r];
            // Rows without a kind or a length are not printed and do not count as titles read.
            if (row.value(Q::Kind).isEmpty() || row.value(Q::Length).isEmpty()) continue;
            ++listed;
            QString chapters = row.value(Q::Chapters);
            // "Chapters: 0,312,640," becomes "0,312,640".
            chapters.remove(QStringLiteral("Chapters: "));
            if (chapters.endsWith(QLatin1Char(','))) chapters.chop(1);
            const QStringList fields{row.value(kestrova::TitleNumberColumn),
                                     row.value(Q::Title),
                                     row.value(Q::Length),
                                     row.value(Q::Scenes),
                                     row.value(Q::Angles),
                                     chapters,
                                     JoinedList(row.value(Q::AudioTracks)),
                                     JoinedList(row.value(Q::SubtitleTracks)),
                                     discs.queuedTitles.contains(r) ? QStringLiteral("queued")
                                                                    : QStringLiteral("not queued")};
            out << fields.join(QLatin1Char('\t')) << '\n';
        }
        out.flush();
        // A disc that gave no printable row sets 1, but the next path is still read.
        if (listed == 0) {
            err << "no title could be read: " << path << '\n';
            status = 1;
        }
    }
    if (stopSignals.first()) return kestrova::StopSignals::ExitStatus(stopSignals.first());
    return status;
}

// A core started as the windowed program starts, for the history's commands: the settings
// are read, never written.
bool StartCore(kestrova::MainCore& core)
{
    QTextStream err(stderr);
    core.lifecycle.setSavesSettings(false);
    // A script powers off by itself after the run; the window's "when done" options are not
    // the command line's.
    core.run.setEndOfQueueActions(false);
    QObject::connect(&core.window, &kestrova::WindowState::errorRaised,
                     [](const QString& message) { QTextStream(stderr) << message << '\n'; });
    // History failures are printed too, because --history and --mark-converted work through the
    // history.
    QObject::connect(&core.history, &kestrova::ConversionHistory::failed,
                     [](const QString& message) { QTextStream(stderr) << message << '\n'; });
    // A failed start-up is false, which both callers turn into 2.
    if (!core.lifecycle.startUp({})) return false;
    core.scanner.scanTimer.stop();
    return true;
}

// --history: one line per row of the conversion history: number, date, device, name.
int printHistory()
{
    ConsoleHost host;
    kestrova::MainCore core(host);
    if (!StartCore(core)) return 2;
    core.history.load();
    QTextStream out(stdout);
    namespace H = kestrova::HistoryColumn;
    const kestrova::Grid& table = core.history.database();
    for (int row = 1; row < table.rowCount(); ++row) {
        // Rows with neither a number nor a name are skipped.
        if (table.cell(row, H::Number).isEmpty() && table.cell(row, H::Name).isEmpty()) continue;
        out << table.cell(row, H::Number) << '\t' << table.cell(row, H::Date) << '\t'
            << table.cell(row, H::Device) << '\t' << table.cell(row, H::Name) << '\n';
    }
    return 0;
}

// --status: the conversion status the last run saved ("Save conversion status on close"), one
// line per job with the columns the status view shows, TAB-separated: number, file name,
// length, device, resolution, status, started, finished, output.
int printStatus()
{
    QTextStream err(stderr);
    kestrova::JobList jobs;
    // The saved status is read straight from the settings folder, without starting a core.
    const QString folder = kestrova::cli::settingsFolder();
    QString message;
    // A missing file and an unreadable file give different messages; both give 1.
    switch (kestrova::LoadConversionStatus(jobs, folder, &message)) {
    case kestrova::GridLoad::Missing:
        err << "no conversion status was saved: " << kestrova::ConversionStatusPath(folder)
            << " does not exist\n";
        return 1;
    case kestrova::GridLoad::Failed:
        err << message << '\n';
        return 1;
    case kestrova::GridLoad::Loaded:
        break;
    }
    QTextStream out(stdout);
    for (int row = 1; row < jobs.rowCount(); ++row) {
        // Rows without a job number are skipped.
        if (jobs.cell(row, kestrova::J::Number).isEmpty()) continue;
        QStringList fields;
        for (int column = 0; column < jobs.grid.columnCount(); ++column) {
            // Only the columns the status view shows are printed, in grid order.
            if (!kestrova::JobList::isVisibleColumn(column)) continue;
            QString field = jobs.cell(row, column);
            // TAB, CR and LF become blanks, so each job stays on one line with a fixed column
            // count.
            for (const QChar c : {QLatin1Char('\t'), QLatin1Char('\r'), QLatin1Char('\n')})
                field.replace(c, QLatin1Char(' '));
            fields << field;
        }
        out << fields.join(QLatin1Char('\t')) << '\n';
    }
    return 0;
}

// --mark-converted: the paths are imported as converted for every device, as "Add" of the
// history window does; the number of rows added goes to standard error.
int markConverted(const QStringList& paths)
{
    QTextStream err(stderr);
    for (const QString& path : paths) {
        // The first missing path ends the command with 1 before a core is started.
        if (!QFileInfo::exists(path) && kestrova::NameRoundTrips(path)) {
            err << "no such file or folder: " << path << '\n';
            return 1;
        }
    }
    ConsoleHost host;
    kestrova::MainCore core(host);
    if (!StartCore(core)) return 2;
    core.history.load();
    // importPaths returns the number of rows added; the status is 0 even when that number is 0.
    const int added = core.history.importPaths(paths);
    err << added << " file(s) marked as converted\n";
    return 0;
}

// --watch: the watched folders (or the given ones, for this run only) are scanned at start and
// every interval; new files are converted for every device and recorded. Runs until SIGTERM or
// SIGINT, which stop a running engine (its unfinished output is removed) and end with 0 once
// the history is written.
int watch(const QStringList& deviceNames, const QString& outputFolder, const QString& interval,
          const QStringList& givenFolders)
{
    QTextStream err(stderr);
    for (const QString& folder : givenFolders) {
        if (!QFileInfo(folder).isDir()) {
            err << "no such folder: " << folder << '\n';
            return 1;
        }
    }
    int minutes = 0;
    if (!interval.isEmpty()) {
        bool ok = false;
        minutes = interval.toInt(&ok);
        // "0", "90.5" and "abc" all fail. An empty --interval keeps the setting's value.
        if (!ok || minutes < 1 || minutes > 1440) {
            err << "--interval takes whole minutes from 1 to 1440\n";
            return 2;
        }
    }
    ConsoleHost host;
    kestrova::MainCore core(host);
    if (!StartCore(core)) return 2;
    // The devices are chosen before the output folder is tested, so an unknown device gives 2
    // first.
    if (!ChooseDevices(core, host, deviceNames, outputFolder)) return 2;
    if (const QString problem =
            outputFolder.isEmpty() ? QString() : kestrova::OutputFolderProblem(outputFolder);
        !problem.isEmpty()) {
        err << problem << '\n';
        return 1;
    }
    // For this run only: the settings are not written.
    core.options.setChecked(QStringLiteral("checkbox12"), true); // "Remember added folders"
    core.options.setChecked(QStringLiteral("checkbox2"), true);  // "Convert automatically"
    // Set off for this run, as the two checks above are set on; settings saving is off through
    // StartCore.
    core.options.setChecked(QStringLiteral("checkbox9x"), false);
    // Only an explicit --interval replaces monitorvalue.
    if (minutes > 0) core.options.setNumber(QStringLiteral("monitorvalue"), minutes);
    QString refused;
    // The refusal text is kept so it can be printed when mayWatch says no, which is why this
    // connection comes before that call.
    QObject::connect(&core.monitor, &kestrova::FolderMonitor::watchingRefused,
                     [&refused](const QString& message) { refused = message; });
    if (!givenFolders.isEmpty()) {
        QStringList folders;
        for (const QString& folder : givenFolders)
            folders << kestrova::WatchedFolderEntry(folder);
        // Given folders replace the saved ones for this run only; each one is first turned into a
        // watched-folder entry.
        core.monitor.setFoldersForThisRun(folders);
    }
    // A refusal gives 2; the help text names another running watcher as one case.
    if (!core.monitor.mayWatch()) {
        err << refused << '\n';
        return 2;
    }
    ConversionReport report(core);
    ReportConversions(core, report);
    // Of all the log lines, only those about files in use and about skipped files are echoed, so
    // the watcher's standard error stays short.
    QObject::connect(&core.log, &kestrova::AppLog::lineAppended, [](const QString& line) {
        if (line.contains(QLatin1String(" is in use by a different application")) ||
            line.contains(QLatin1String("Converted before, skipped: ")))
            QTextStream(stderr) << line << '\n';
    });
    const kestrova::StopSignals stopSignals;
    // This is its own handler rather than StopOnSignals, because watching also has to stop its
    // timers and end the event loop.
    QObject::connect(&stopSignals, &kestrova::StopSignals::received, &core, [&core](int number) {
        QTextStream(stderr) << "\nstopping (" << strsignal(number) << ")\n";
        core.monitor.monitorTimer.stop();
        core.scanner.scanTimer.stop();
        // The end of a run asks for a scan: nothing more is watched or started.
        core.options.setChecked(QStringLiteral("checkbox2"), false);
        core.options.setChecked(QStringLiteral("checkbox12"), false);
        // Clearing the pending input drops files that were found but not yet scanned.
        core.scanner.pendingInput.clear();
        if (core.flags.conversionActive) {
            core.run.stopClick();
        } else {
            core.flags.stopRequested = true;
            core.engine.killAllEngines();
        }
        // The run and the scan cycle wind down in their own loops; then the program ends.
        auto* quit = new QTimer(&core);
        // The timer polls every 50 ms until the run, the conversion, the pending scan and the
        // engines are all idle, then leaves the event loop with 0.
        QObject::connect(quit, &QTimer::timeout, &core, [&core] {
            if (core.flags.runInProgress || core.flags.conversionActive ||
                core.flags.pendingScanBusy || core.flags.engineBusy())
                return;
            QCoreApplication::exit(0);
        });
        quit->start(50);
    });
    // The printed folders are the ones in force, given or saved.
    core.monitor.startUp();
    err << "watching " << core.monitor.foldersToScan().join(QStringLiteral(", ")) << '\n';
    err.flush(); // scripts wait for this line: the lock is held from here on
    // Runs until the stop handler leaves the loop; the history is saved only after that, before
    // the status is returned.
    const int status = QCoreApplication::exec();
    core.history.save();
    return status;
}

// --secret-store: whether the desktop's secret store keeps the secrets, and which are set.
int secretStore()
{
    kestrova::Secrets secrets;
    QTextStream out(stdout);
    // connectStore decides the first line; the secrets are still queried when the store is not
    // available.
    const bool available = secrets.connectStore();
    out << (available ? QStringLiteral("available") : secrets.storeProblem()) << '\n';
    using Key = kestrova::Secrets::Key;
    for (const auto& [key, name] :
         {std::pair{Key::ProxyPassword, "proxy-password"}, std::pair{Key::TivoKey, "tivo-key"}})
        out << name << '\t' << (secrets.value(key).isEmpty() ? "(not set)" : "(set)") << '\n';
    return available ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The captions of the pictures need fonts, which need an application of a window system:
    // the "offscreen" one, as no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Outside a desktop session (a service, a scheduled job) there is no runtime folder, and
    // the window system would warn about it on every run: a private one stands in, made as
    // the toolkit would make it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // TMPDIR is used when it is set, otherwise /tmp. The folder is named by the user id, so
        // uid 1000 gives /tmp/runtime-1000.
        const QByteArray tmp =
            qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        const QByteArray folder = tmp + "/runtime-" + QByteArray::number(getuid());
        struct stat info {};
        // The folder is used only when lstat shows a real directory (not a link) owned by this
        // user with mode exactly 0700. Otherwise XDG_RUNTIME_DIR stays unset.
        if ((mkdir(folder.constData(), 0700) == 0 || errno == EEXIST) &&
            lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == getuid() && (info.st_mode & 0777) == 0700)
            qputenv("XDG_RUNTIME_DIR", folder);
    }
    // Created only after both environment variables are set, because the application reads them
    // when it is constructed.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(kestrova::ProductName);
    QCoreApplication::setApplicationVersion(kestrova::BuildText);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts videos into files that your playback devices play."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption list(
        QStringLiteral("list-devices"),
        QStringLiteral("Print every device of the catalogue, one per "
                       "line: brand, model, frame size, video kbit/s, "
                       "audio kbit/s, format, frames/s (TAB-separated)."));
    parser.addOption(list);
    const QCommandLineOption scanOption(
        QStringLiteral("scan"),
        QStringLiteral("Scan the given files and folders as the windowed program does and print "
                       "one line per title found, without converting: title, kind, length in "
                       "seconds, width, height, frame rate, aspect, audio streams, subtitle "
                       "streams, notes, chosen audio stream, subtitles burned in, colour "
                       "(TAB-separated; streams joined by \" | \"; notes such "
                       "as \"interlaced, variable rate, rotated 90, 10-bit, HDR (HLG)\", empty "
                       "for a plain source; subtitles burned in empty when none are; colour as "
                       "\"transfer=hlg primaries=bt2020 matrix=bt2020nc range=tv depth=10\")."));
    parser.addOption(scanOption);
    const QCommandLineOption listTitlesOption(
        QStringLiteral("list-titles"),
        QStringLiteral("Read the titles of the given discs (DVD folders or images, Blu-ray folders "
                       "or images) and print one line per title: number, name, length in seconds, "
                       "chapter count, angle count, chapter starts, audio streams, subtitle "
                       "streams, \"queued\" or \"not queued\" (TAB-separated; starts joined by "
                       "\",\", streams by \" | \"). Exit status 1 when a path is no disc or no "
                       "title of it could be read."));
    parser.addOption(listTitlesOption);
    const QCommandLineOption listDrivesOption(
        QStringLiteral("list-drives"),
        QStringLiteral("Print one line per optical drive: device, mount point, label, content "
                       "(\"DVD\", \"BLURAY\" or empty), \"ready\" or \"not ready\" "
                       "(TAB-separated). No drive, no line."));
    parser.addOption(listDrivesOption);
    // Takes a value; values() collects every repeat, one device each.
    const QCommandLineOption deviceOption(
        QStringLiteral("device"),
        QStringLiteral("Convert the paths for this device of the catalogue (\"Brand > Model\", as "
                       "--list-devices names them); repeat for more devices."),
        QStringLiteral("device"));
    parser.addOption(deviceOption);
    const QCommandLineOption listProfilesOption(
        QStringLiteral("list-profiles"),
        QStringLiteral("Print one line per saved profile: name, device count, models joined by "
                       "\" | \" (TAB-separated). A profile that is refused is named on standard "
                       "error with the reason (exit status 1)."));
    parser.addOption(listProfilesOption);
    const QCommandLineOption profileOption(
        QStringLiteral("profile"),
        QStringLiteral("Convert the paths (or --dry-run) for the devices of this saved profile, "
                       "as --device does for its devices. A refused profile is an error (exit "
                       "status 2)."),
        QStringLiteral("name"));
    parser.addOption(profileOption);
    const QCommandLineOption saveProfileOption(
        QStringLiteral("save-profile"),
        QStringLiteral("Save the --device devices (with --output as their folder) as a profile "
                       "of this name and print its file; an existing profile is not replaced."),
        QStringLiteral("name"));
    parser.addOption(saveProfileOption);
    const QCommandLineOption outputOption(
        QStringLiteral("output"), QStringLiteral("Write the converted files into this folder."),
        QStringLiteral("folder"));
    parser.addOption(outputOption);
    const QCommandLineOption dryRunOption(
        QStringLiteral("dry-run"),
        QStringLiteral("With --device: print the final command line of every engine step the "
                       "conversion would run, one per line, and run none of them."));
    parser.addOption(dryRunOption);
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("With one --device and the paths SOURCE OUTPUT: check OUTPUT as a "
                       "conversion of SOURCE for the device is checked before it is called "
                       "finished, and print each fact with ok or wrong (exit status 1 when one "
                       "is wrong)."));
    parser.addOption(checkOption);
    const QCommandLineOption keepFailedOption(
        QStringLiteral("keep-failed"),
        QStringLiteral("With --device: keep an output that fails its check (it is removed "
                       "otherwise)."));
    parser.addOption(keepFailedOption);
    const QCommandLineOption tivoKeyFileOption(
        QStringLiteral("tivo-key-file"),
        QStringLiteral("With --device: read the TiVo media access key from the first line of "
                       "FILE (\"-\": standard input) instead of the secret store."),
        QStringLiteral("FILE"));
    parser.addOption(tivoKeyFileOption);
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral("With --device: write the application log of the run to FILE as it ends."),
        QStringLiteral("FILE"));
    parser.addOption(logOption);
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("Print every option as the settings keep it, one per line: control name, "
                       "value, caption (TAB-separated; a secret shows only as \"(set)\")."));
    parser.addOption(settingsOption);
    const QCommandLineOption setOption(
        QStringLiteral("set"),
        QStringLiteral("Set an option and save the settings as closing the window does: on/off "
                       "for checks, a number in range, a choice by text or index; repeatable. "
                       "Refused while the windowed program runs."),
        QStringLiteral("NAME=VALUE"));
    parser.addOption(setOption);
    const QCommandLineOption audioLangOption(
        QStringLiteral("audio-lang"),
        QStringLiteral("With --device or --scan, for this run only: take the audio stream in this "
                       "language, else in the second one given (one or two codes, two or "
                       "three letters: en, eng, spa,eng)."),
        QStringLiteral("codes"));
    parser.addOption(audioLangOption);
    const QCommandLineOption subtitleLangOption(
        QStringLiteral("subtitle-lang"),
        QStringLiteral("With --device or --scan, for this run only: burn in the subtitles in this "
                       "language, else in the second one given, where a title has them (one or "
                       "two codes)."),
        QStringLiteral("codes"));
    parser.addOption(subtitleLangOption);
    const QCommandLineOption secretStoreOption(
        QStringLiteral("secret-store"),
        QStringLiteral("Print \"available\" when the desktop's secret store keeps the proxy "
                       "password and the TiVo key, or why it does not (exit status 1), then "
                       "one line per secret: its name and \"(set)\" or \"(not set)\" "
                       "(TAB-separated; never a value)."));
    parser.addOption(secretStoreOption);
    const QCommandLineOption estimateOption(
        QStringLiteral("estimate"),
        QStringLiteral("With one --device: scan the paths and print one line per title with its "
                       "duration and estimated output size for the device (TAB-separated), "
                       "then the free space where the files go (the --output folder or the "
                       "device's); the large-file warning goes to standard error when the "
                       "largest estimate passes the limit of \"Warn for filesizes over\"."));
    parser.addOption(estimateOption);
    const QCommandLineOption detectCropOption(
        QStringLiteral("detect-crop"),
        QStringLiteral("Scan the paths and find the black bars of each title as a conversion "
                       "for the --device (or the settings' device) would: one line per title "
                       "with left, right, top, bottom, the crop filter and the cropped width "
                       "and height (TAB-separated). Exit status 1 when a title gave no "
                       "picture."));
    parser.addOption(detectCropOption);
    const QCommandLineOption watchOption(
        QStringLiteral("watch"),
        QStringLiteral("With --device: watch the folders of the conversion history (or the "
                       "folders given, for this run only), convert each new video for every "
                       "device once its writer is done, record it, and print each output path; "
                       "runs until SIGTERM or SIGINT. Exit status 2 when another watcher runs."));
    parser.addOption(watchOption);
    const QCommandLineOption intervalOption(
        QStringLiteral("interval"),
        QStringLiteral("With --watch: look for new files every MINUTES (1 to 1440; the settings' "
                       "\"Check for new files every\" otherwise)."),
        QStringLiteral("minutes"));
    parser.addOption(intervalOption);
    const QCommandLineOption historyOption(
        QStringLiteral("history"),
        QStringLiteral("Print the conversion history, one row per line: number, date, device, "
                       "name (TAB-separated)."));
    parser.addOption(historyOption);
    const QCommandLineOption statusOption(
        QStringLiteral("status"),
        QStringLiteral("Print the conversion status the last run saved (\"Save conversion "
                       "status on close\"), one job per line: number, file name, length, "
                       "device, resolution, status, started, finished, output (TAB-separated)."));
    parser.addOption(statusOption);
    const QCommandLineOption markOption(
        QStringLiteral("mark-converted"),
        QStringLiteral("Record the video files given (and those in the folders given) as "
                       "converted for every device, so that watching does not convert them."));
    parser.addOption(markOption);
    // Parsed and checked against the other options before any command that uses it.
    const QCommandLineOption titlesOption(
        QStringLiteral("titles"),
        QStringLiteral("With --scan or --device and one disc: take only these titles of it "
                       "(numbers as --list-titles prints them, joined by \",\"), as OK in the "
                       "track selection does. A number the disc lacks is an error that lists its "
                       "titles (exit status 1)."),
        QStringLiteral("LIST"));
    parser.addOption(titlesOption);
    const QCommandLineOption checkUpdateOption(
        QStringLiteral("check-update"),
        QStringLiteral("Ask the web site (the setting \"website\") for the current release and "
                       "print this build, the site's current and previous builds and the release "
                       "page (TAB-separated); no dialog, no browser. Exit status 0 when up to "
                       "date, 3 when another release is offered, 1 when the site could not be "
                       "reached or understood."));
    parser.addOption(checkUpdateOption);
    const QCommandLineOption betaOption(
        QStringLiteral("beta"), QStringLiteral("With --check-update: the beta release's page."));
    parser.addOption(betaOption);
    const QCommandLineOption screenshotsOption(
        QStringLiteral("screenshots"),
        QStringLiteral("Write every frame of three seconds of the first title of the path, from "
                       "SECONDS on, as pictures into the --output folder (the settings' output "
                       "folder otherwise), named by the title's output name, a blank, the frame "
                       "number and \".jpg\"; print each picture's path. Exit status 1 when no "
                       "picture was made."),
        QStringLiteral("SECONDS"));
    parser.addOption(screenshotsOption);
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Files and folders."),
                                 QStringLiteral("[PATH...]"));
    // process() handles --help and --version itself and ends the program on an unknown option.
    parser.process(app);
    // The order of these tests sets precedence. These first five commands run before the language
    // options are checked, so a bad --audio-lang is ignored with them.
    if (parser.isSet(list)) return listDevices();
    if (parser.isSet(listProfilesOption)) return kestrova::cli::listProfiles();
    if (parser.isSet(setOption)) return kestrova::cli::setSettings(parser.values(setOption));
    if (parser.isSet(settingsOption)) return kestrova::cli::printSettings();
    if (parser.isSet(checkUpdateOption))
        return kestrova::cli::checkUpdate(parser.isSet(betaOption));
    // Language codes are checked for every later command, even those that do not use them;
    // --history with a bad --audio-lang gives 2.
    RunLanguages languages;
    if (!ReadLanguageCodes(QStringLiteral("audio-lang"), parser.values(audioLangOption),
                           languages.audio) ||
        !ReadLanguageCodes(QStringLiteral("subtitle-lang"), parser.values(subtitleLangOption),
                           languages.subtitles))
        return 2;
    if (parser.isSet(secretStoreOption)) return secretStore();
    if (parser.isSet(historyOption)) return printHistory();
    if (parser.isSet(statusOption)) return printStatus();
    if (parser.isSet(markOption))
        return markConverted(kestrova::AbsoluteArguments(parser.positionalArguments()));
    // Only --device is required; --output is made absolute here, and a missing interval is left to
    // the settings.
    if (parser.isSet(watchOption)) {
        if (!parser.isSet(deviceOption)) {
            QTextStream(stderr) << "--watch needs at least one --device\n";
            return 2;
        }
        const QString output = parser.value(outputOption);
        return watch(parser.values(deviceOption),
                     output.isEmpty() ? QString() : QFileInfo(output).absoluteFilePath(),
                     parser.value(intervalOption),
                     kestrova::AbsoluteArguments(parser.positionalArguments()));
    }
    // Engines run in their own folder: relative paths are made absolute here.
    if (parser.isSet(listDrivesOption)) return listDrives();
    if (parser.isSet(listTitlesOption))
        return listTitles(kestrova::AbsoluteArguments(parser.positionalArguments()));
    kestrova::cli::TitleChoice titles;
    // --titles with --check or --estimate, with neither --scan nor --device, or with other than
    // one path gives 2.
    if (parser.isSet(titlesOption)) {
        QString problem;
        if (!titles.parse(parser.value(titlesOption), &problem)) {
            QTextStream(stderr) << problem << '\n';
            return 2;
        }
        if ((!parser.isSet(scanOption) && !parser.isSet(deviceOption)) ||
            parser.isSet(checkOption) || parser.isSet(estimateOption) ||
            parser.positionalArguments().size() != 1) {
            QTextStream(stderr) << "--titles needs --scan or --device and one disc\n";
            return 2;
        }
    }
    // Tested before --scan, so --screenshots wins when both are given.
    if (parser.isSet(screenshotsOption)) {
        const QStringList paths = kestrova::AbsoluteArguments(parser.positionalArguments());
        if (paths.size() != 1) {
            QTextStream(stderr) << "--screenshots needs one file or folder\n";
            return 2;
        }
        const QString output = parser.value(outputOption);
        return kestrova::cli::screenshots(
            parser.value(screenshotsOption),
            output.isEmpty() ? QString() : QFileInfo(output).absoluteFilePath(), paths.first());
    }
    if (parser.isSet(scanOption))
        return scan(kestrova::AbsoluteArguments(parser.positionalArguments()), languages, titles);
    if (parser.isSet(checkOption)) {
        // values() counts repeats, so this asks for exactly one --device.
        if (parser.values(deviceOption).size() != 1) {
            QTextStream(stderr) << "--check needs one --device\n";
            return 2;
        }
        return check(parser.value(deviceOption),
                     kestrova::AbsoluteArguments(parser.positionalArguments()));
    }
    if (parser.isSet(detectCropOption)) {
        // No device is allowed here; value() then gives an empty name.
        if (parser.values(deviceOption).size() > 1) {
            QTextStream(stderr) << "--detect-crop takes at most one --device\n";
            return 2;
        }
        return kestrova::cli::detectCrop(parser.value(deviceOption),
                                         kestrova::AbsoluteArguments(parser.positionalArguments()));
    }
    if (parser.isSet(estimateOption)) {
        if (parser.values(deviceOption).size() != 1) {
            QTextStream(stderr) << "--estimate needs one --device\n";
            return 2;
        }
        const QString output = parser.value(outputOption);
        return kestrova::cli::estimate(parser.value(deviceOption),
                                       output.isEmpty() ? QString()
                                                        : QFileInfo(output).absoluteFilePath(),
                                       kestrova::AbsoluteArguments(parser.positionalArguments()));
    }
    if (parser.isSet(saveProfileOption)) {
        if (!parser.isSet(deviceOption)) {
            QTextStream(stderr) << "--save-profile needs at least one --device\n";
            return 2;
        }
        const QString output = parser.value(outputOption);
        return saveProfile(parser.values(deviceOption),
                           output.isEmpty() ? QString() : QFileInfo(output).absoluteFilePath(),
                           parser.value(saveProfileOption));
    }
    // Tested before the conversion below, which would otherwise let the profile silently replace
    // the named devices.
    if (parser.isSet(profileOption) && parser.isSet(deviceOption)) {
        QTextStream(stderr) << "--profile takes no --device: the profile names the devices\n";
        return 2;
    }
    // --output, --log and the key file are read only on this path.
    if (parser.isSet(deviceOption) || parser.isSet(profileOption)) {
        const QString output = parser.value(outputOption);
        g_logFile = parser.value(logOption);
        if (parser.isSet(tivoKeyFileOption)) {
            g_tivoKey = ReadTivoKeyFile(parser.value(tivoKeyFileOption));
            // A key file that cannot be read ends the command with 2 before any core is built.
            if (!g_tivoKey) {
                QTextStream(stderr)
                    << "Cannot read the TiVo key file " << parser.value(tivoKeyFileOption) << '\n';
                return 2;
            }
        }
        return convert(parser.values(deviceOption), parser.value(profileOption),
                       output.isEmpty() ? QString() : QFileInfo(output).absoluteFilePath(),
                       kestrova::AbsoluteArguments(parser.positionalArguments()),
                       parser.isSet(dryRunOption), parser.isSet(keepFailedOption), languages,
                       titles);
    }
    // With no command option, the help is shown and the program ends with 0; showHelp() does not
    // return.
    parser.showHelp(0);
}
