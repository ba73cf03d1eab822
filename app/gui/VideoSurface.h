#pragma once

#include <QWidget>

namespace kestrova {

// A panel an engine draws into: a native window of its own (its X11 window id is the player's
// "-wid"), which Qt never paints over.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    QPaintEngine* paintEngine() const override { return nullptr; }
    // The X11 window id to give the player; 0 when the platform has no X11 windows (the player
    // then opens a window of its own).
    qulonglong playerWindowId();

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace kestrova
