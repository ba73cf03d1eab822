#pragma once

#include <QDialog>

namespace kestrova {

class GuiHost;

// The about box (`Tabout`, "Kestrova"): label `build2` shows "Kestrova " and the build
// text; the picture opens the maker's web site (through the host); two buttons ask for the
// update check. Enter and Escape close it:
// "OK" is the default button; the picture takes Space, never Enter.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(GuiHost& host, QWidget* parent = nullptr);

signals:
    // "Check for new Official Version" and "Check for new Beta Version".
    void officialCheckClicked();
    void betaCheckClicked();
};

} // namespace kestrova
