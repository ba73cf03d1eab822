#pragma once

#include "base/Views.h"

#include <QHash>
#include <QMainWindow>

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;

namespace kestrova {

class DevicePanelView;
class GuiHost;
class MainCore;

// The main window (`TForm1`): the views, the run buttons, the status line and the menus,
// all bound to the core's state. Creating it runs the start-up sequence.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(MainCore& core, GuiHost& host, QWidget* logWindow, const QStringList& arguments,
               QWidget* parent = nullptr);

    // The windows created after the main window that its menus and buttons show.
    void setSecondaryWindows(QWidget* history, QWidget* about);

    MainCore& core() { return m_core; }
    QWidget* viewPanel(View view) const { return m_panels.value(view); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildViews();
    void buildButtonBar();
    QWidget* buildStatusView();
    void buildMenus();
    void buildSchemeMenu(QMenu* menu);
    QWidget* buildAddVideos();
    void addFilesClick();
    void addFolderClick();
    QString startFolder() const;
    QWidget* buildOptionPages();
    // Brings the option page with this title to the front.
    void showOptionPage(const QString& title);
    void buildTindleMenu();
    void buildSettingsMenu(QMenu* menu);
    void bindPowerUser();
    void bindCore();
    void showView(View view);
    // Marks the page button of the page in front.
    void showCurrentPage();
    void openWebPage(const QString& path);
    void emailUs();
    void showWindow(QWidget* window);
    // During a run: asks whether to stop it and close. True when no run is under way or the
    // user agreed.
    bool confirmStopForClose();

    MainCore& m_core;
    GuiHost& m_host;
    QWidget* m_logWindow;
    QWidget* m_historyWindow = nullptr;
    QWidget* m_aboutBox = nullptr;
    QStackedWidget* m_stack = nullptr;
    QTabWidget* m_optionPages = nullptr;
    QHash<View, QWidget*> m_panels;
    QHash<QString, QPushButton*> m_buttons;
    QButtonGroup* m_pageButtons = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_goAction = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    DevicePanelView* m_devicePanel = nullptr;
    bool m_shownOnce = false;
    QString m_lastAddFolder;
};

} // namespace kestrova
