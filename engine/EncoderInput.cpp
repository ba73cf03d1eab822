#include "engine/EncoderInput.h"

#include "base/CommandLine.h"
#include "base/EngineRegistry.h"

#include <QFileInfo>

namespace kestrova {

QString AsTheEncoderRunsIt(const QString& commandLine)
{
    const QStringList arguments = SplitCommandLine(commandLine);
    if (arguments.isEmpty()) return commandLine;
    const EngineInfo* engine = FindEngine(QFileInfo(arguments.first()).fileName());
    if (!engine || engine->family != EngineFamily::Encoder) return commandLine;
    // The input is the first argument that starts with the scheme; the encoder reads only its
    // input this way.
    QString line = commandLine;
    const QString navigation = QStringLiteral(" dvdnav://");
    const qsizetype at = IndexOfOption(line, navigation);
    if (at >= 0) line.replace(at, navigation.size(), QStringLiteral(" dvd://"));
    return line;
}

} // namespace kestrova
