#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

class Options;

// Options as text for scripts: "on"/"off" for checks, numbers with ".", choices by their
// entry text (or index when the selector has no entries yet), texts as they are.
QString OptionValueText(const Options& options, const QString& name);

// Sets option `name` from `value` as a script gives it: "on"/"off" for checks, a number within
// the range, a choice by entry text (any letter case) or index, a text without a line break.
// Checking one option of a group of which exactly one is checked unchecks the others; such an
// option cannot be unchecked on its own. False, with the reason in `problem` (the closest
// option name, the range, the entries), when nothing was set.
bool SetOptionFromText(Options& options, const QString& name, const QString& value,
                       QString* problem);

// Why `value` is no usable text for option `name`, empty when it is: the web site address
// (`website`) must be https (http only to 127.0.0.1 or localhost) with nothing but a host.
QString OptionTextProblem(const QString& name, const QString& value);

// The option names closest to `name` (letter case ignored), best first; at most `count`.
QStringList ClosestOptionNames(const QString& name, int count = 3);

// The options of which exactly one is checked, when `name` belongs to such a group (the crop
// modes, the MP4 speeds, the thumbnail sources, each engine choice); empty otherwise.
QStringList RadioGroupOf(const QString& name);

} // namespace kestrova
