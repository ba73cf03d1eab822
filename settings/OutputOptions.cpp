#include "settings/OptionTables.h"

namespace kestrova {

const QList<OptionDef>& OutputOptionDefinitions()
{
    static const QList<OptionDef> options;
    return options;
}

} // namespace kestrova
