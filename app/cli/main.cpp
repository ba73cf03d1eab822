// kestrova-cli: the command-line face of the core, for people and scripts without a desktop.
#include "app/Version.h"
#include "catalogue/DeviceTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
    parser.process(app);
    if (parser.isSet(list)) return listDevices();
    parser.showHelp(0);
}
