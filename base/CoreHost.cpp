#include "base/CoreHost.h"

#include "base/ShutdownWatchdog.h"

#include <QCoreApplication>
#include <QProcess>

namespace kestrova {

void CoreHost::requestTerminate()
{
    StartShutdownWatchdog();
    // Queued, so that a request made before the message loop runs still ends it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

bool CoreHost::startProgramAgain(QString* error)
{
    const QString program = QCoreApplication::applicationFilePath();
    if (QProcess::startDetached(program, {}, QCoreApplication::applicationDirPath())) return true;
    if (error) *error = QStringLiteral("Unable to start %1").arg(program);
    return false;
}

} // namespace kestrova
