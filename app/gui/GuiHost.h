#pragma once

#include "base/CoreHost.h"

#include <QPointer>

namespace kestrova {

class MainWindow;

// The windows' side of the core: message boxes and the main window.
class GuiHost : public CoreHost {
public:
    void setMainWindow(MainWindow* window) { m_window = window; }

    void inform(const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text) override;
    void centreMainWindow() override;
    void applySkin(int scheme) override;
    void minimiseAtStart() override;
    void showMainWindow() override;
    void raiseMainWindow() override;
    void activateMainWindow() override;
    void closeMainWindow() override;
    void openPath(const QString& path) override;

    // Message texts break lines with carriage returns; the message box wants line feeds.
    static QString displayText(QString text);

private:
    QPointer<MainWindow> m_window;
};

} // namespace kestrova
