#include "app/gui/VerticalScroller.h"

#include <QEvent>
#include <QScrollBar>

namespace kestrova {

VerticalScroller::VerticalScroller(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(content->objectName() + QStringLiteral("scroller"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(content);
    // The controls' minimum width changes when some of them show or hide.
    content->installEventFilter(this);
}

int VerticalScroller::reservedWidth() const
{
    return verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

QSize VerticalScroller::minimumSizeHint() const
{
    const QWidget* content = widget();
    const int width = content ? content->minimumSizeHint().width() + reservedWidth() : 0;
    return {width, QScrollArea::minimumSizeHint().height()};
}

QSize VerticalScroller::sizeHint() const
{
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    return content->sizeHint().expandedTo(content->minimumSizeHint()) +
           QSize(reservedWidth(), 2 * frameWidth());
}

bool VerticalScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kestrova
