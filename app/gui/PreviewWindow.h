#pragma once

#include <QFrame>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace kestrova {

class MainCore;
class PreviewControls;
class VideoSurface;

// `TForm2`, the "Preview" window: the player's panel with the crop overlay, the position
// slider, the start and stop points and, with "Power User", the picture and crop settings. It
// binds to the core's PreviewControls, which holds every rule.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(MainCore& core, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // The main window's "Preview": shows the window and plays the current queue row.
    void openPreview();
    VideoSurface* videoSurface() const { return m_preview; }
    QWidget* videoPanel() const { return m_panel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadSettings();
    // The queue row's caption, aspect entry and position bars.
    void loadRow();
    void showCrop();
    void showPoints();
    void layOutPanel();
    void layOutOverlay();

    MainCore& m_core;
    PreviewControls& m_controls;
    QFrame* m_panel = nullptr;
    VideoSurface* m_preview = nullptr;
    QWidget* m_bands[4] = {};
    QSlider* m_position = nullptr;
    QSlider* m_selection = nullptr; // `trackbar2x`
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_settings = nullptr;
    QComboBox* m_aspect = nullptr;
    QSlider* m_brightness = nullptr;
    QSlider* m_contrast = nullptr;
    QLabel* m_brightnessValue = nullptr;
    QLabel* m_contrastValue = nullptr;
    QLabel* m_sceneLabel = nullptr;
    QSpinBox* m_scene = nullptr;
    QSlider* m_crop[4] = {};
    QLabel* m_cropValue[4] = {};
};

} // namespace kestrova
