// The extension lists at start-up and exit, and the open-file filter built from them.
#include "app/MainCore.h"

namespace kestrova {

void MainCore::loadExtensionLists()
{
    extensions.load(folders.settingsFolder);
}

void MainCore::saveExtensionLists()
{
    QString error;
    if (!extensions.save(folders.settingsFolder, &error))
        writeLog(QStringLiteral("Unable to save the file types, ") + error);
}

void MainCore::buildFileOpenFilter()
{
    fileOpenFilter = extensions.openFileFilter();
}

} // namespace kestrova
