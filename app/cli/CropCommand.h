#pragma once

#include <QString>
#include <QStringList>

// `kestrova-cli --detect-crop`: the automatic black-border detection of each title, without
// converting.
namespace kestrova::cli {

// Scans the paths as the windowed program does and runs the detection per title as a
// conversion for the device would (the settings' device when `deviceName` is empty): the scan
// position count, the border mode and the device fit. Prints one line per title: title, left,
// right, top, bottom, crop filter text, cropped width and height (TAB-separated). Exit status 2
// for an unknown device, 1 for a missing path or when a title gave no picture.
int detectCrop(const QString& deviceName, const QStringList& paths);

} // namespace kestrova::cli
