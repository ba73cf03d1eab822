#pragma once

#include <QString>

namespace kestrova {

// Starts an executable file as a program of its own (not a child of the engine runner; it
// lives on when this program ends), in its own folder, with no arguments. False when the path
// is no executable regular file or the program could not be started.
bool StartProgramFile(const QString& path);

} // namespace kestrova
