// kestrova-cli: the command-line face of the core, for people and scripts without a desktop.
#include "app/Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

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
    parser.process(app);
    parser.showHelp(0);
}
