#include "base/Flags.h"

namespace kestrova {

void Flags::setEngineBusy(bool busy)
{
    if (m_engineBusy == busy) return;
    m_engineBusy = busy;
    emit engineBusyChanged(busy);
}

} // namespace kestrova
