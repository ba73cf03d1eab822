// IdentifyFile: the identify runs of one media file and the completion of its queue row.
#include "app/MainCore.h"

namespace kestrova {

void MainCore::identifyFile(const QString&) {}

void MainCore::identifyOutput(const QString&) {}

} // namespace kestrova
