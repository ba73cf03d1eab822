#pragma once

#include <QString>

// `kestrova-cli --screenshots`: every frame of three seconds of a title as numbered pictures.
namespace kestrova::cli {

// Scans `path` as the windowed program does and writes the screenshot sequence of its first
// title from `seconds` (a whole number of seconds, 0 or more) into `outputFolder` (the
// settings' output folder when empty), named by the title's output name, a blank, the frame
// number and ".jpg". Prints each picture's path. Exit status 2 for a wrong argument, 1 when the
// path gave no title or no picture.
int screenshots(const QString& seconds, const QString& outputFolder, const QString& path);

} // namespace kestrova::cli
