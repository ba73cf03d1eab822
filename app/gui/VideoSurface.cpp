#include "app/gui/VideoSurface.h"

#include <QGuiApplication>

namespace kestrova {

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("videosurface"));
    // A window of its own for the engine, which Qt leaves alone: no background, no painting.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

qulonglong VideoSurface::playerWindowId()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return qulonglong(winId());
}

} // namespace kestrova
