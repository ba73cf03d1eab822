#pragma once

#include <QWidget>

namespace kestrova {

// The disc title selection window with its preview. Its content lands with its own work.
class DiscTitleWindow : public QWidget {
    Q_OBJECT
public:
    explicit DiscTitleWindow(QWidget* parent = nullptr);
};

} // namespace kestrova
