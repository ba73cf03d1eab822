#pragma once

#include <QIcon>
#include <QString>

namespace kestrova {

// The desktop entry's and the icon theme's name for the program ("kestrova").
inline const QString IconName = QStringLiteral("kestrova");
// The id of the desktop entry and the AppStream metainfo, without ".desktop".
inline const QString DesktopId = QStringLiteral("org.kestrova.Kestrova");

// The icon compiled into the program: one picture for each rendered size.
QIcon BundledIcon();

// The windows' icon: the desktop's icon theme's "kestrova" when it has one (an installed
// copy, or the theme's own drawing), else the compiled-in one.
QIcon ApplicationIcon();

} // namespace kestrova
