#pragma once

#include <QString>

namespace kestrova {

class Options;

// A filter of the form "Name|*.a;*.b|Other|*.*" as the file dialog's "Name (*.a *.b);;...".
QString DialogFilter(const QString& filter);

// The folder a file or folder dialog opens in: the "Start Directory" when it is checked,
// otherwise the folder the dialog was last answered with (`last`).
QString DialogStartFolder(const Options& options, const QString& last);

} // namespace kestrova
