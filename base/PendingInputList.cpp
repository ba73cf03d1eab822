#include "base/PendingInputList.h"

namespace kestrova {

void PendingInputList::append(const QString& entry)
{
    m_entries.append(entry);
    emit changed();
}

void PendingInputList::clear()
{
    m_entries.clear();
    emit changed();
}

} // namespace kestrova
