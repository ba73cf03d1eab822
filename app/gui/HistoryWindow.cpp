#include "app/gui/HistoryWindow.h"

#include "app/MainCore.h"

namespace kestrova {

HistoryWindow::HistoryWindow(MainCore& core, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Conversion History"));
    resize(640, 420);
    core.scanner.scanTimer.start();
}

} // namespace kestrova
