#include "settings/OptionTables.h"

namespace kestrova {

const QList<OptionDef>& PictureOptionDefinitions()
{
    static const QList<OptionDef> options;
    return options;
}

} // namespace kestrova
