#pragma once

#include <QDialog>

namespace kestrova {

// The about box (`Tabout`, "Kestrova"): label `build2` shows "Kestrova " and the build
// text; the picture opens the maker's web site.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace kestrova
