/*
 * Finds and creates the folders the program keeps its files in. The settings folder lives under
 * the application-data special folder, or the program folder when none is known. The engine folder
 * goes under the user profile, falling back to the settings folder when the profile is unknown or
 * the folder can't be written.
 */
#include "app/WorkingFolders.h"

#include "app/SpecialFolders.h"

#include <QDir>

namespace kestrova {

QString WithTrailingSlash(const QString& path)
{
    // An empty path stays empty; "a/b" becomes "a/b/", and "a/b/" is returned as is.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

bool FolderAccessTest(const QString& folder)
{
    QDir dir(folder);
    const QString probe = QStringLiteral("_kestrova_access_test");
    // Writability is tested by making and removing a subfolder; a missing folder or a failed mkdir
    // reports false.
    if (!dir.exists() || !dir.mkdir(probe)) return false;
    dir.rmdir(probe);
    return true;
}

QString ResolveSettingsFolder(const SpecialFolders& special, const QString& programFolder)
{
    QString base = special.byConstant(QStringLiteral("CSIDL_APPDATA"));
    if (base.isEmpty()) base = programFolder;
    // For a base "/home/u/.config" this gives "/home/u/.config/Kestrova/"; mkpath's result is not
    // checked.
    const QString folder = WithTrailingSlash(WithTrailingSlash(base) + QStringLiteral("Kestrova"));
    QDir().mkpath(folder);
    return folder;
}

QString ResolveEngineFolder(const SpecialFolders& special, const QString& settingsFolder)
{
    const QString profile = special.byConstant(QStringLiteral("CSIDL_PROFILE"));
    if (profile.isEmpty()) return settingsFolder;
    // A leading dot hides the folder (as it does ".dvdcss").
    const QString folder = WithTrailingSlash(profile) + QStringLiteral(".Kestrova/");
    QDir().mkpath(folder);
    // When the probe fails, the engine files share the settings folder.
    return FolderAccessTest(folder) ? folder : settingsFolder;
}

} // namespace kestrova
