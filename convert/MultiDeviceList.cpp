/*
 * Keeps a conversion's device rows and CellNumber's lenient number reading; the constructor and
 * both setters keep the current index on an existing row.
 */
#include "convert/MultiDeviceList.h"

#include <algorithm>

namespace kestrova {

int CellNumber(const QString& cell)
{
    bool ok = false;
    // Surrounding spaces are ignored, so " 12 " gives 12, while "12a" gives 0.
    const int value = cell.trimmed().toInt(&ok);
    return ok ? value : 0;
}

MultiDeviceList::MultiDeviceList()
{
    // A title row plus one empty target, so the current index 1 starts valid.
    m_rows << titleRow() << DeviceRow{};
}

DeviceRow MultiDeviceList::titleRow()
{
    DeviceRow titles;
    const char* names[] = {"Model",     "Screen",     "Video",    "Audio",    "Format", "Brand",
                           "Framerate", "Brightness", "Contrast", "Channels", "Volume", "Pass"};
    for (int column = 0; column < int(std::size(names)); ++column)
        titles[column] = QLatin1String(names[column]);
    return titles;
}

void MultiDeviceList::setCurrentIndex(int index)
{
    m_current = std::clamp(index, 0, rowCount() - 1);
}

void MultiDeviceList::setRowCount(int count)
{
    // Two rows minimum: the titles and one target.
    count = std::max(count, 2);
    m_rows.resize(count);
    // Shrinking below the current row moves it to the last remaining one.
    m_current = std::min(m_current, count - 1);
}

} // namespace kestrova
