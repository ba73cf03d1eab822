#include "settings/OptionTables.h"

namespace kestrova {

const QList<OptionDef>& EngineOptionDefinitions()
{
    static const QList<OptionDef> options;
    return options;
}

} // namespace kestrova
