#pragma once

#include <QLayout>
#include <QList>

namespace kestrova {

// A row of buttons that wraps on a narrow window. The leading controls pack to the left, the
// trailing ones to the right end of the same row; when the row is too narrow for both, the
// trailing controls go to a row of their own (right-aligned), and a group that is too wide on
// its own wraps control by control. Each control keeps its preferred size; hidden ones take no
// room. The height follows the width (heightForWidth), so the rows below make way.
class BarLayout : public QLayout {
public:
    explicit BarLayout(QWidget* parent = nullptr);
    ~BarLayout() override;

    // addWidget() adds a leading control; this one a trailing control.
    void addTrailingWidget(QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures when `apply` is false); the height used.
    int arrange(const QRect& rect, bool apply) const;
    int gap(Qt::Orientation orientation) const;

    struct Entry {
        QLayoutItem* item;
        bool trailing;
    };
    QList<Entry> m_entries;
};

} // namespace kestrova
