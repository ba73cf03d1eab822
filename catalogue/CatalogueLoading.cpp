// The device panel's construction, and loading the catalogue at start-up: the format table,
// then the device table.
#include "base/AppLog.h"
#include "base/Flags.h"
#include "catalogue/DevicePanel.h"
#include "settings/Options.h"

namespace kestrova {

DevicePanel::DevicePanel(Flags& flags_, AppLog& log, Options& options_, WorkingFolders& folders_,
                         const SpecialFolders& specialFolders_, ViewState& views_, CoreHost& host,
                         QObject* parent)
    : QObject(parent)
    , flags(flags_)
    , m_log(log)
    , options(options_)
    , folders(folders_)
    , specialFolders(specialFolders_)
    , views(views_)
    , m_host(host)
{}

void DevicePanel::writeLog(const QString& message)
{
    m_log.write(message);
}

void DevicePanel::buildCatalogueTables()
{
    writeLog(QStringLiteral("Loading conversion formats:"));
    flags.gridClicksEnabled = false; // set again when the device table is complete
    codecgrid.load();
    options.setItems(QStringLiteral("codec"), codecgrid.codes());
    buildDeviceTable();
}

void DevicePanel::buildDeviceTable()
{
    writeLog(
        QStringLiteral("%1 formats loaded").arg(options.items(QStringLiteral("codec")).size()));
    QStringList unreadable;
    devices.load(&unreadable);
    for (const QString& line : std::as_const(unreadable))
        writeLog(QStringLiteral("Device data not understood, ") + line);
    // The fifth brand and its first model, without copying anything into the target.
    options.setItems(QStringLiteral("brand"), DeviceBrands());
    options.setIndex(QStringLiteral("brand"), 4);
    options.setIndex(QStringLiteral("model"),
                     options.items(QStringLiteral("model")).isEmpty() ? -1 : 0);
    flags.gridClicksEnabled = true;
    writeLog(QStringLiteral("Loading device profiles:"));
    writeLog(QStringLiteral("%1 device profiles loaded").arg(devices.size() - 1));
    writeLog(QStringLiteral(" "));
}

} // namespace kestrova
