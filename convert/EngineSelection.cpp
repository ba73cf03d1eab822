// SelectEngine: the engine build that runs a composed command, in place of "the*engine".
#include "app/MainCore.h"

namespace kestrova {

namespace {

// The build chosen for a source kind and stage: 1 "Original", 2 and 3 the later builds.
// The choices become options of the Engines page; until then these are their defaults.
int EngineChoice(const QString& kind, const QString& stage)
{
    if (kind == QLatin1String("dvd")) return stage == QLatin1String("scan") ? 1 : 2;
    return 3;
}

} // namespace

void MainCore::selectEngine(QString kind, const QString& stage)
{
    QString line = runner.commandLine();
    line.replace(QStringLiteral("-aid ?"), QString());
    if (kind == QLatin1String("video*")) kind = QStringLiteral("video");
    runner.setWorkingDirectory(folders.engineFolder);

    QString token;
    const bool known = kind == QLatin1String("video") || kind == QLatin1String("dvd") ||
                       kind == QLatin1String("bluray");
    const bool player = stage == QLatin1String("scan") || stage == QLatin1String("preview");
    const bool encoder = stage == QLatin1String("convert") || stage == QLatin1String("crop");
    if (known && (player || encoder))
        token = (player ? QStringLiteral("mplayer_0") : QStringLiteral("mencoder_0")) +
                QString::number(EngineChoice(kind, stage));
    if (line.contains(QLatin1String("format=mkv"))) token = QStringLiteral("mencoder_03");

    if (!token.isEmpty()) {
        QString executable = token.section(QLatin1Char('_'), 0, 0);
        const int build = token.right(1).toInt();
        if (build > 1) executable += QString::number(build);
        const qsizetype at = line.indexOf(QLatin1String("the*engine"));
        if (at >= 0)
            line.replace(at, 10,
                         QLatin1Char('"') + folders.engineFolder + executable +
                             QStringLiteral(".exe\""));
    }
    line.replace(QStringLiteral(",,"), QStringLiteral(","));
    if (stage == QLatin1String("scan") && line.toLower().contains(QLatin1String(".avi")) &&
        line.toLower().contains(QLatin1String("-demuxer lavf")))
        line.replace(QStringLiteral("-demuxer lavf"), QString());
    runner.setCommandLine(line);
    m_lastCommandLine = line;
    emit lastCommandLineChanged(line);
}

} // namespace kestrova
