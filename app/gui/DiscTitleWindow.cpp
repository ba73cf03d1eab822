#include "app/gui/DiscTitleWindow.h"

namespace kestrova {

DiscTitleWindow::DiscTitleWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Kestrova"));
    resize(640, 480);
}

} // namespace kestrova
