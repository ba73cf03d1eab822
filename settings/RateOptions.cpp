#include "settings/OptionTables.h"

namespace kestrova {

const QList<OptionDef>& RateOptionDefinitions()
{
    static const QList<OptionDef> options;
    return options;
}

} // namespace kestrova
