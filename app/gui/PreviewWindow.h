#pragma once

#include <QWidget>

namespace kestrova {

// The preview and crop window. Its content lands with its own work.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);
};

} // namespace kestrova
