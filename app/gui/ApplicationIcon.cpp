#include "app/gui/ApplicationIcon.h"

namespace kestrova {

QIcon BundledIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kestrova-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon ApplicationIcon()
{
    return QIcon::fromTheme(IconName, BundledIcon());
}

} // namespace kestrova
