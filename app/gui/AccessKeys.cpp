#include "app/gui/AccessKeys.h"

#include <QHash>

namespace kestrova {

namespace {

// The menu titles take Alt+F, Alt+V and Alt+H; the run button bar (always in view) takes A, Q,
// M, S, T, Y, G, K, W, O and P. Each page uses the letters left.
const char* const Captions[] = {
    // The run button bar.
    "&Add videos",
    "&Queue",
    "&Modify",
    "&Status",
    "Global se&ttings",
    "Hide se&ttings",
    "File Histor&y",
    "&Go",
    "S&kip",
    "&Wait",
    "&Waiting",
    "St&op",
    "&Priority",
    // "Add videos".
    "Scan &DVD(s)",
    "Add f&ile(s)",
    "Add folde&r",
    "Add s&elected",
    "Add a&ll",
    // The queue and its "Selection settings".
    "Move selection &up",
    "Move selection dow&n",
    "&Join selection into 1 file",
    "Sp&lit",
    "Dupli&cate",
    "Remove select&ion",
    "&Empty Queue",
    "Custom su&bs",
    "&Rename",
    "Au&dio:",
    // The device panel.
    "Add d&evice",
    "&Del. device",
    "&Clear All",
    "sea&rch",
    "sea&rching",
    "I&nfo",
    "Se&lect",
    "&Browse",
    "Ed&it",
    // The conversion status.
    "Open fol&der",
    "P&lay",
    // "Global settings".
    "Sta&rt over",
    "App&ly",
    "Reset to &defaults",
    // The Updates page.
    "&Check for update",
    "&Beta",
};

} // namespace

QString ShownText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

QString WithAccessKey(const QString& caption)
{
    static const QHash<QString, QString> keyed = [] {
        QHash<QString, QString> table;
        for (const char* entry : Captions)
            table.insert(ShownText(QLatin1String(entry)), QLatin1String(entry));
        return table;
    }();
    return keyed.value(caption, caption);
}

} // namespace kestrova
