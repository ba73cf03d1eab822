#include "app/gui/SplashWindow.h"

#include "base/Version.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace kestrova {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setFixedSize(557, 131);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
    gradient.setColorAt(1, QColor(0x3b, 0x7d, 0xc4));
    painter.fillRect(rect(), gradient);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(24, 14, width() - 48, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     ProductName);
    QFont text = font();
    text.setPointSize(11);
    painter.setFont(text);
    painter.drawText(QRect(24, 80, width() - 48, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Starting up software, please wait ...."));
}

} // namespace kestrova
