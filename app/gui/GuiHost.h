#pragma once

#include "base/CoreHost.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QStringList>

#include <functional>

class QSystemTrayIcon;
class QUrl;
class QWidget;

namespace kestrova {

class MainWindow;

// The windows' side of the core: message boxes and the main window.
class GuiHost : public CoreHost {
public:
    void setMainWindow(MainWindow* window);

    void inform(const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text) override;
    bool warn(const QString& title, const QString& text) override;
    void centreMainWindow() override;
    void applySkin(int scheme) override;
    void minimiseAtStart() override;
    void showMainWindow() override;
    void raiseMainWindow() override;
    void activateMainWindow() override;
    void closeMainWindow() override;
    void openPath(const QString& path) override;
    bool askPlainText(const QString& title, const QString& text) override;
    void informPlainText(const QString& title, const QString& text) override;
    // A masked input box.
    std::optional<QString> askSecret(const QString& title, const QString& prompt) override;
    void openWebPage(const QString& address) override;

    // A question whose two buttons say what they do (`accept`, `reject`); true for `accept`.
    // Closing the box is `reject`.
    virtual bool askChoice(const QString& title, const QString& text, const QString& accept,
                           const QString& reject);
    // The file dialogs of "Add file(s)" and "Add folder"; an empty answer when cancelled.
    virtual QStringList chooseFiles(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter);
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder);
    // Opens a web page, a mail, a file or a folder in the desktop's program for it.
    virtual void openUrl(const QUrl& url);
    // A desktop notification: through the tray icon where the desktop has a tray, otherwise
    // through the desktop's notification service; nothing when there is neither.
    virtual void notify(const QString& title, const QString& text);

    // The web site the help pages open: the setting's address once the main window gave it,
    // the built-in one before.
    QString webSite() const;
    void setWebSite(std::function<QString()> site) { m_webSite = std::move(site); }

    // Message texts break lines with carriage returns; the message box wants line feeds.
    static QString displayText(QString text);

    // The palette the desktop gave the program before any scheme was applied: scheme 0 shows
    // it, so a dark desktop stays dark.
    const QPalette& desktopPalette() const { return m_desktopPalette; }

private:
    QPointer<MainWindow> m_window;
    // The tray icon that shows notifications while the window has none of its own.
    QPointer<QSystemTrayIcon> m_notifier;
    QPalette m_desktopPalette = QGuiApplication::palette();
    std::function<QString()> m_webSite;
};

} // namespace kestrova
