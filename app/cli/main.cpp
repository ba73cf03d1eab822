// kestrova-cli: the command-line face of the core, for people and scripts without a desktop.
#include "app/CoreHost.h"
#include "app/MainCore.h"
#include "app/SingleInstance.h"
#include "app/Version.h"
#include "catalogue/DeviceSelection.h"
#include "catalogue/DeviceTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// Every catalogue row in table order: brand, model, frame size, video rate, audio rate,
// format code, frame rate.
int listDevices()
{
    kestrova::DeviceTable devices;
    QStringList unreadable;
    devices.load(&unreadable);
    QTextStream out(stdout);
    using R = kestrova::DeviceRow;
    for (const R& row : devices.rows()) {
        out << row[R::Brand] << '\t' << row[R::Model] << '\t' << row[R::Resolution] << '\t'
            << row[R::VideoRate] << '\t' << row[R::AudioRate] << '\t' << row[R::Format] << '\t'
            << row[R::FrameRate] << '\n';
    }
    out.flush();
    QTextStream err(stderr);
    for (const QString& line : unreadable)
        err << "device data not understood, " << line << '\n';
    return unreadable.isEmpty() ? 0 : 1;
}

// The command line's host: messages go to standard error, questions are answered "No".
class ConsoleHost : public kestrova::CoreHost {
public:
    void inform(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << text << '\n';
    }
    bool ask(const QString& title, const QString& text) override
    {
        QTextStream(stderr) << title << ": " << text
                            << (answer ? " (answered Yes)\n" : " (answered No)\n");
        return answer;
    }
    void requestTerminate() override {}
    bool answer = false;
};

// Catalogue entries whose brand or model shares a word with the name, best first.
QStringList ClosestDevices(const kestrova::DeviceTable& devices, const QString& name)
{
    QMap<int, QStringList> byScore;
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

// Converts every title of the paths for every device, as "Go" does in the windowed program.
int convert(const QStringList& deviceNames, const QString& outputFolder, const QStringList& paths)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    ConsoleHost host;
    kestrova::MainCore core(host);
    QObject::connect(&core, &kestrova::MainCore::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    if (!core.startUp({})) return 2;
    core.scanTimer.stop();
    for (int i = 0; i < deviceNames.size(); ++i) {
        const auto parts = kestrova::SplitDeviceEntry(deviceNames[i]);
        const bool known = parts && core.devices.find(parts->first, parts->second);
        if (!known) {
            err << "no such device: " << deviceNames[i] << '\n';
            const QStringList closest = ClosestDevices(core.devices, deviceNames[i]);
            if (!closest.isEmpty())
                err << "closest: " << closest.join(QStringLiteral("; ")) << '\n';
            return 2;
        }
        if (i > 0) {
            host.answer = true;
            core.addDeviceClick();
            host.answer = false;
        }
        core.selectDeviceEntry(deviceNames[i]);
        if (!outputFolder.isEmpty()) core.setOutputFolder(outputFolder);
    }
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) {
            err << "no such file or folder: " << path << '\n';
            return 1;
        }
    }
    core.addFiles(paths);
    core.scanNow();
    QObject::connect(&core, &kestrova::MainCore::statusTextChanged, [&err](const QString& text) {
        if (!text.isEmpty()) err << text << '\n';
    });
    QObject::connect(&core, &kestrova::MainCore::outputProduced,
                     [&out](const QString&, const QString& path) {
                         out << path << '\n';
                         out.flush();
                     });
    const bool allDone = core.goClick();
    return allDone && !core.producedFiles().isEmpty() ? 0 : 1;
}

// A stream list cell (one entry a line) as one field.
QString JoinedList(const QString& cell)
{
    return cell.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(QStringLiteral(" | "));
}

// The paths go through the same pending list, scan cycle and identification as in the
// windowed program; each queue row is printed without converting anything.
int scan(const QStringList& paths)
{
    QTextStream err(stderr);
    int status = 0;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) {
            err << "no such file or folder: " << path << '\n';
            status = 1;
        }
    }
    ConsoleHost host;
    kestrova::MainCore core(host);
    QObject::connect(&core, &kestrova::MainCore::errorRaised,
                     [&err](const QString& message) { err << message << '\n'; });
    if (!core.startUp(paths)) return 2;
    core.scanTimer.stop();
    core.scanNow();
    QTextStream out(stdout);
    namespace Q = kestrova::Q;
    const kestrova::SelectionQueue& queue = core.queue;
    for (int row = 1; row < queue.rowCount(); ++row) {
        if (queue.cell(row, Q::Number).isEmpty()) continue;
        const int columns[] = {Q::Title,  Q::Kind,      Q::Length, Q::Width,
                               Q::Height, Q::FrameRate, Q::Aspect};
        QStringList fields;
        for (const int column : columns)
            fields << queue.cell(row, column);
        fields << JoinedList(queue.cell(row, Q::AudioTracks))
               << JoinedList(queue.cell(row, Q::SubtitleTracks));
        out << fields.join(QLatin1Char('\t')) << '\n';
    }
    for (const QString& skipped : core.skipList())
        err << "converted before, skipped: " << skipped.mid(1) << '\n';
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
                       "streams (TAB-separated; streams joined by \" | \")."));
    parser.addOption(scanOption);
    const QCommandLineOption deviceOption(
        QStringLiteral("device"),
        QStringLiteral("Convert the paths for this device of the catalogue (\"Brand > Model\", as "
                       "--list-devices names them); repeat for more devices."),
        QStringLiteral("device"));
    parser.addOption(deviceOption);
    const QCommandLineOption outputOption(
        QStringLiteral("output"), QStringLiteral("Write the converted files into this folder."),
        QStringLiteral("folder"));
    parser.addOption(outputOption);
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Files and folders."),
                                 QStringLiteral("[PATH...]"));
    parser.process(app);
    if (parser.isSet(list)) return listDevices();
    // Engines run in their own folder: relative paths are made absolute here.
    if (parser.isSet(scanOption))
        return scan(kestrova::AbsoluteArguments(parser.positionalArguments()));
    if (parser.isSet(deviceOption)) {
        const QString output = parser.value(outputOption);
        return convert(parser.values(deviceOption),
                       output.isEmpty() ? QString() : QFileInfo(output).absoluteFilePath(),
                       kestrova::AbsoluteArguments(parser.positionalArguments()));
    }
    parser.showHelp(0);
}
