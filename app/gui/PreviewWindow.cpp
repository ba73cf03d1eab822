#include "app/gui/PreviewWindow.h"

namespace kestrova {

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(640, 480);
}

} // namespace kestrova
