/*
 * Prints or changes the settings file from the command line. Both commands load the options and
 * secrets from the settings folder the windowed program uses. printSettings lists control name,
 * value and caption per option, showing only whether each secret is set. setSettings applies
 * NAME=VALUE texts in order and saves only when all succeeded and no window instance runs.
 */
#include "app/cli/SettingsCommand.h"

#include "app/SingleInstance.h"
#include "base/SpecialFolders.h"
#include "base/WorkingFolders.h"
#include "settings/CustomEngineSettings.h"
#include "settings/OptionText.h"
#include "settings/Options.h"
#include "settings/Secrets.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QTextStream>

namespace kestrova::cli {

namespace {

// One field of a TAB-separated line.
QString Field(QString text)
{
    // Tabs and line breaks would split a field or a line, so each becomes a blank, e.g. "a\tb"
    // gives "a b".
    for (const QChar c : {QLatin1Char('\t'), QLatin1Char('\r'), QLatin1Char('\n')})
        text.replace(c, QLatin1Char(' '));
    return text;
}

bool IsSecretName(const QString& name)
{
    // Matched case-insensitively, so "ProxyPassword" is refused too.
    return name.compare(QLatin1String("proxypassword"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("tivokey"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString settingsFolder()
{
    SpecialFolders special;
    special.enumerate();
    return ResolveSettingsFolder(special,
                                 WithTrailingSlash(QCoreApplication::applicationDirPath()));
}

int printSettings()
{
    Options options;
    Secrets secrets;
    QTextStream err(stderr);
    SettingsFile file(options, secrets);
    file.load(settingsFolder());
    TakeStoredCustomSettings(file, options);
    QTextStream out(stdout);
    const QStringList stored = SettingsFile::storedOptions();
    for (const OptionDef& d : Options::definitions()) {
        const QString name = QLatin1String(d.name);
        // Options of the global panel are always listed; others only when the settings file stores
        // them.
        if (d.panel != OptionPanel::Global && !stored.contains(name)) continue;
        out << name << '\t' << Field(OptionValueText(options, name)) << '\t'
            << Field(QLatin1String(d.caption)) << '\n';
    }
    const auto secretLine = [&](const char* name, Secrets::Key key, const char* caption) {
        // A secret's value is never printed: "(set)" when it is not empty, else an empty field.
        out << name << '\t' << (secrets.value(key).isEmpty() ? "" : "(set)") << '\t' << caption
            << '\n';
    };
    secretLine("proxypassword", Secrets::Key::ProxyPassword, "Proxy password:");
    secretLine("tivokey", Secrets::Key::TivoKey, "TiVo media access key:");
    return 0;
}

int setSettings(const QStringList& assignments)
{
    QTextStream err(stderr);
    Options options;
    Secrets secrets;
    const QString folder = settingsFolder();
    SettingsFile file(options, secrets);
    file.load(folder);
    TakeStoredCustomSettings(file, options);
    for (const QString& assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Refuses texts with no '=' (index -1) and ones with an empty name such as "=5" (index 0).
        if (eq <= 0) {
            err << "--set takes NAME=VALUE: " << assignment << '\n';
            return 1;
        }
        // The name is trimmed, but the value after '=' is passed as given.
        const QString name = assignment.left(eq).trimmed();
        if (IsSecretName(name)) {
            err << name << " is a secret and is not taken from a command line; set it in "
                << "\"Global settings\"\n";
            return 1;
        }
        QString problem;
        // The first failing assignment ends the command with status 1, before anything is saved.
        if (!SetOptionFromText(options, name, assignment.mid(eq + 1), &problem)) {
            err << problem << '\n';
            return 1;
        }
    }
    // The windowed program writes the file when it closes, over what would be saved here.
    const SingleInstance guard;
    // Checked after the assignments, so a bad name or value still gives status 1 while the window
    // runs.
    if (guard.otherInstanceRunning()) {
        err << "Kestrova is running: change the settings there, or close it first\n";
        return 2;
    }
    // KeepCustomSettings runs before save so the file is written with the options as now set.
    KeepCustomSettings(file, options);
    QString error;
    if (!file.save(folder, &error)) {
        err << error << '\n';
        return 2;
    }
    return 0;
}

} // namespace kestrova::cli
