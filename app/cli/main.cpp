// kestrova-cli: the command-line face of the core, for people and scripts without a desktop.
#include "app/CoreHost.h"
#include "app/MainCore.h"
#include "app/SingleInstance.h"
#include "app/Version.h"
#include "catalogue/DeviceTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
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
        QTextStream(stderr) << title << ": " << text << " (answered No)\n";
        return false;
    }
    void requestTerminate() override {}
};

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
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Files and folders."),
                                 QStringLiteral("[PATH...]"));
    parser.process(app);
    if (parser.isSet(list)) return listDevices();
    // Engines run in their own folder: relative paths are made absolute here.
    if (parser.isSet(scanOption))
        return scan(kestrova::AbsoluteArguments(parser.positionalArguments()));
    parser.showHelp(0);
}
