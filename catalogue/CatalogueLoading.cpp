// Loading the catalogue at start-up: the format table, then the device table.
#include "app/MainCore.h"

namespace kestrova {

void MainCore::buildCatalogueTables()
{
    writeLog(QStringLiteral("Loading conversion formats:"));
    flags.gridClicksEnabled = false; // the device table sets it again when it is complete
    codecgrid.load();
    options.setItems(QStringLiteral("codec"), codecgrid.codes());
    buildDeviceTable();
}

} // namespace kestrova
