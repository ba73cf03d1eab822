#include "app/gui/BarLayout.h"

#include <QStyle>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace kestrova {

BarLayout::BarLayout(QWidget* parent)
    : QLayout(parent)
{}

BarLayout::~BarLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void BarLayout::addTrailingWidget(QWidget* widget)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), true});
    invalidate();
}

void BarLayout::addItem(QLayoutItem* item)
{
    m_entries.append({item, false});
    invalidate();
}

int BarLayout::count() const
{
    return int(m_entries.size());
}

QLayoutItem* BarLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem* BarLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size()) return nullptr;
    QLayoutItem* item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

Qt::Orientations BarLayout::expandingDirections() const
{
    return {};
}

bool BarLayout::hasHeightForWidth() const
{
    return true;
}

int BarLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize BarLayout::minimumSize() const
{
    // The widest control alone in a row, and at least one row.
    QSize size;
    for (const Entry& entry : m_entries)
        if (!entry.item->isEmpty()) size = size.expandedTo(entry.item->sizeHint());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize BarLayout::sizeHint() const
{
    // Everything in one row.
    int width = 0, height = 0, shown = 0;
    for (const Entry& entry : m_entries) {
        if (entry.item->isEmpty()) continue;
        const QSize hint = entry.item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    width += std::max(shown - 1, 0) * gap(Qt::Horizontal);
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void BarLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int BarLayout::gap(Qt::Orientation orientation) const
{
    if (spacing() >= 0) return spacing();
    const QWidget* parent = parentWidget();
    if (!parent) return 6;
    const int spacing = parent->style()->pixelMetric(orientation == Qt::Horizontal
                                                         ? QStyle::PM_LayoutHorizontalSpacing
                                                         : QStyle::PM_LayoutVerticalSpacing,
                                                     nullptr, parent);
    return spacing >= 0 ? spacing : 6;
}

int BarLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int hGap = gap(Qt::Horizontal), vGap = gap(Qt::Vertical);
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    QList<Placed> leading, trailing;
    for (const Entry& entry : m_entries) {
        if (entry.item->isEmpty()) continue;
        QSize size = entry.item->sizeHint();
        size.setWidth(std::min(size.width(), std::max(area.width(), 0)));
        (entry.trailing ? trailing : leading).append({entry.item, size});
    }
    auto widthOf = [hGap](const QList<Placed>& items) {
        int width = 0;
        for (const Placed& placed : items)
            width += placed.size.width();
        return width + std::max(int(items.size()) - 1, 0) * hGap;
    };

    // Rows of items, each with its alignment.
    struct Row {
        QList<Placed> items;
        bool right = false;
    };
    QList<Row> rows;
    const bool both = !leading.isEmpty() && !trailing.isEmpty();
    const bool oneRow = widthOf(leading) + (both ? hGap : 0) + widthOf(trailing) <= area.width();
    if (oneRow) {
        rows.append({leading + trailing, false});
    } else {
        for (const auto& [group, right] :
             {std::pair{&leading, false}, std::pair{&trailing, true}}) {
            Row row{{}, right};
            int used = 0;
            for (const Placed& placed : *group) {
                const int needed =
                    row.items.isEmpty() ? placed.size.width() : used + hGap + placed.size.width();
                if (!row.items.isEmpty() && needed > area.width()) {
                    rows.append(row);
                    row = Row{{}, right};
                    used = placed.size.width();
                } else {
                    used = needed;
                }
                row.items.append(placed);
            }
            if (!row.items.isEmpty()) rows.append(row);
        }
    }

    int y = area.y();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const Row& row = rows.at(r);
        int height = 0;
        for (const Placed& placed : row.items)
            height = std::max(height, placed.size.height());
        if (apply) {
            int x = row.right ? area.right() + 1 - widthOf(row.items) : area.x();
            for (const Placed& placed : row.items) {
                // In the single row the trailing group sits at the right end.
                if (oneRow && both && placed.item == trailing.first().item)
                    x = area.right() + 1 - widthOf(trailing);
                const int top = y + (height - placed.size.height()) / 2;
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + hGap;
            }
        }
        y += height + (r + 1 < rows.size() ? vGap : 0);
    }
    const QMargins margins = contentsMargins();
    return y - area.y() + margins.top() + margins.bottom();
}

} // namespace kestrova
