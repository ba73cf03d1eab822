#include "detect/ScrambledPacks.h"

namespace kestrova {

PackCheck CheckFilePacks(const QString&, int)
{
    return {};
}

PackCheck CheckTitlePacks(const QString&, int)
{
    return {};
}

} // namespace kestrova
