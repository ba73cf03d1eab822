// The extension lists at start-up and exit, and the open-file filter built from them.
#include "app/MainCore.h"

namespace kestrova {

void MainCore::loadExtensionLists()
{
    for (const QString& message : extensions.load(folders.settingsFolder))
        reportFailure(message);
}

void MainCore::saveExtensionLists()
{
    QString error;
    if (!extensions.save(folders.settingsFolder, &error))
        reportFailure(QStringLiteral("Unable to save the file types, ") + error);
}

void MainCore::buildFileOpenFilter()
{
    fileOpenFilter = extensions.openFileFilter();
}

} // namespace kestrova
