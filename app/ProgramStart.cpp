#include "app/ProgramStart.h"

#include <QFileInfo>
#include <QProcess>

namespace kestrova {

bool StartProgramFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isExecutable()) return false;
    return QProcess::startDetached(file.absoluteFilePath(), {}, file.absolutePath());
}

} // namespace kestrova
