#pragma once

#include <QWidget>

namespace kestrova {

// The splash window (`TForm7`): borderless, always on top, centred, 557 x 131.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrova
