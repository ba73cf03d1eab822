// The extension lists at start-up and exit, and the open-file filter built from them.
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "detect/SourceScanner.h"

namespace kestrova {

void SourceScanner::loadExtensionLists()
{
    for (const QString& message : extensions.load(folders.settingsFolder))
        m_window.reportFailure(message);
}

void SourceScanner::saveExtensionLists()
{
    QString error;
    if (!extensions.save(folders.settingsFolder, &error))
        m_window.reportFailure(QStringLiteral("Unable to save the file types, ") + error);
}

void SourceScanner::buildFileOpenFilter()
{
    fileOpenFilter = extensions.openFileFilter();
}

} // namespace kestrova
