/*
 * Turns filter strings of the form "Name|patterns|Name|patterns" into Qt's file-dialog filter
 * syntax, and picks the folder a dialog opens in.
 */
#include "app/gui/FileDialogs.h"

#include "settings/Options.h"

#include <QStringList>

namespace kestrova {

QString DialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Walks the parts in name/patterns pairs, and a trailing name without patterns is dropped. For
    // example, "Video|*.mp4;*.mkv|All|*.*" gives "Video (*.mp4 *.mkv);;All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        filters << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QString DialogStartFolder(const Options& options, const QString& last)
{
    if (options.checked(QStringLiteral("startdir")))
        return options.text(QStringLiteral("spSkinLabel4"));
    return last;
}

} // namespace kestrova
