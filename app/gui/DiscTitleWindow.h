#pragma once

#include "app/gui/VideoSurface.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace kestrova {

class GuiHost;
class TrackSelection;

// `TForm5`: the disc title selection window with its preview. It opens when the disc scan asks
// for titles, lists them with their checks, and answers with OK or Cancel; closing it is
// Cancel.
class DiscTitleWindow : public QWidget {
    Q_OBJECT
public:
    // `mainWindow` is the window it is centred on.
    DiscTitleWindow(TrackSelection& selection, GuiHost& host, QWidget* mainWindow = nullptr);
    ~DiscTitleWindow() override;

    VideoSurface* videoSurface() const { return m_surface; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openChoice();
    void previewClick();
    void showPreview(bool shown);

    TrackSelection& m_selection;
    GuiHost& m_host;
    QWidget* m_mainWindow;
    QListWidget* m_list = nullptr;
    QPushButton* m_preview = nullptr;
    QWidget* m_videoWindow = nullptr;
    VideoSurface* m_surface = nullptr;
};

} // namespace kestrova
