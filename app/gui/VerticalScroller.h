#pragma once

#include <QScrollArea>

namespace kestrova {

// A column of controls that scrolls up and down on a low window and never sideways: it keeps
// the width its controls need, with room for the scroll bar. It takes no focus itself; Tab
// walks straight into its controls and scrolls them into view.
class VerticalScroller : public QScrollArea {
    Q_OBJECT
public:
    explicit VerticalScroller(QWidget* content, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int reservedWidth() const;
};

} // namespace kestrova
