/*
 * Lists the saved profiles. Each profile file in the settings folder's "Profiles/" subfolder is
 * loaded as a device list against one shared format table. Its name, device count and models are
 * printed, and a profile that fails to load is reported on standard error and sets the status to
 * 1.
 */
#include "app/cli/ProfileCommand.h"

#include "app/Profiles.h"
#include "base/SpecialFolders.h"
#include "base/WorkingFolders.h"
#include "catalogue/DeviceListCheck.h"
#include "catalogue/FormatTable.h"
#include "catalogue/MultiDeviceList.h"

#include <QCoreApplication>
#include <QTextStream>

namespace kestrova::cli {

int listProfiles()
{
    SpecialFolders special;
    special.enumerate();
    // Found the same way as the settings folder the windowed program uses, with "Profiles/"
    // appended.
    const QString folder =
        ResolveSettingsFolder(special, WithTrailingSlash(QCoreApplication::applicationDirPath())) +
        QStringLiteral("Profiles/");
    FormatTable formats;
    // Loaded once and used to check every profile below.
    formats.load();
    QTextStream out(stdout);
    QTextStream err(stderr);
    int status = 0;
    for (const Profiles::Entry& entry : Profiles::List(folder)) {
        MultiDeviceList list;
        QString error;
        // A refused profile sets status 1, but the loop goes on, so the other profiles are still
        // listed.
        if (LoadDeviceList(list, entry.path, formats, &error) != GridLoad::Loaded) {
            err << "refused: " << error << '\n';
            status = 1;
            continue;
        }
        QStringList models;
        // Device rows are counted from 1.
        for (int row = 1; row < list.rowCount(); ++row)
            models << list.row(row)[DeviceRow::Model];
        out << entry.name << '\t' << list.deviceCount() << '\t'
            << models.join(QStringLiteral(" | ")) << '\n';
    }
    return status;
}

} // namespace kestrova::cli
