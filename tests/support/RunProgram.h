#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrova::test {

// Runs a program (ffmpeg, ffprobe, an engine) to its end, at most a minute, with no standard
// input. `output`, when given, gets its standard output (standard error is kept apart then).
// A failure is described on standard error. True when it ended normally with status 0.
bool RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

} // namespace kestrova::test
