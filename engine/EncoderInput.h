#pragma once

#include <QString>

namespace kestrova {

// The encoder reads a DVD title given through navigation ("dvdnav://N") by its number
// ("dvd://N"): navigation never ends a title, the title number ends at the title's end. The
// composed command lines keep "dvdnav://"; this gives a line as the encoder really runs it,
// for the places that show commands to a reader (a dry run). Lines of other engines, and the
// text of quoted paths, are left as they are.
QString AsTheEncoderRunsIt(const QString& commandLine);

} // namespace kestrova
