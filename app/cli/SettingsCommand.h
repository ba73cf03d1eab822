#pragma once

#include <QString>
#include <QStringList>

// `kestrova-cli --settings` and `--set NAME=VALUE`: the options as the settings file keeps them.
namespace kestrova::cli {

// The settings folder as the windowed program finds it.
QString settingsFolder();

// Prints one line per option: control name, value, caption (TAB-separated). Secrets show only
// whether they are set.
int printSettings();

// Sets the options and saves the settings file as closing the window does. Exit status 1 for a
// bad name or value (nothing is saved), 2 while the windowed program runs (it writes the file
// when it closes) or when the file cannot be written.
int setSettings(const QStringList& assignments);

} // namespace kestrova::cli
