#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace kestrova {

// Tooltips and icons of the windows' controls, found by their object names: every
// control whose caption alone does not say what it does gets a tooltip, the run buttons and the
// add buttons get icons. A control that already has a tooltip or an icon keeps it.
void ApplyControlHints(QWidget* root);

// An icon of the desktop's icon theme by its freedesktop name, or the style's own picture for
// the same action when the theme has none.
QIcon ThemeIcon(const QString& name);

} // namespace kestrova
