/*
 * Runs a program to its end for at most 60 s, killing it when it overruns, and reports a nonzero
 * exit on standard error.
 */
#include "support/RunProgram.h"

#include <QProcess>

#include <iostream>

namespace kestrova::test {

bool RunProgram(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    // Without `output` both streams are merged, so a failure message also shows standard error.
    process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    const std::string command = (program + ' ' + arguments.join(' ')).toStdString();
    if (!process.waitForFinished(60000)) {
        std::cerr << command << ": no end\n";
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output) *output = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        std::cerr << command << ": " << process.readAll().toStdString() << "\n";
    // A crash is a failure whatever exit code it leaves.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace kestrova::test
