#pragma once

#include "convert/CropRules.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

class AppLog;
class EngineHost;
class Flags;
class IdentifyParser;
class MultiDeviceList;
class Options;
class QueueControls;
class WindowState;
struct WorkingFolders;

// What the player command of the preview is made of: the current queue row and the choices of
// the main window and of the preview window.
struct PreviewCommandInput {
    QStringList row;            // the current queue row
    qulonglong windowId = 0;    // the X11 window of the video panel; 0 when there is none
    bool scenesVisible = false; // the main window's scene panel
    int scene = 1;
    int brightness = 0; // bar values, -20..20
    int contrast = 0;
    QStringList audioEntries;
    int audioIndex = -1;
    bool subtitlesOn = false;   // "Subtitles:"
    QString subtitleEntry;      // the selected subtitle entry; empty when none is selected
    QString fontPath;           // the subtitle font
    bool forcedOnly = false;    // "Forced Subtitles only"
    bool closedCaption = false; // "Enable Closed Caption (if available)"
};

// The video outputs the player tries in turn, and the software equalizer that gives every one
// of them brightness and contrast (see docs/platform.md).
inline constexpr const char* PreviewVideoOutput = " -vo xv,gl,x11 -zoom -vf-add eq2";

// PlayPreview's command line, with "the*engine" in place of the player.
QString ComposePreviewCommand(const PreviewCommandInput& in);

// The "h:mm:ss" texts of the status line. The long form carries the seconds of the points.
QString PreviewStatusText(double current, qint64 start, qint64 stop, double length, bool longForm);

// The picture panel inside its frame (taken as at least 24 x 24): a 16-pixel margin, the
// source's proportions, centred.
// An empty rectangle when the frame or the source has no size.
QRect FitPreviewPanel(QSize frame, QSize source);

// The four overlay bands over a panel of `panel` size, in the panel's coordinates.
struct OverlayBands {
    QRect left, right, top, bottom;
};
OverlayBands LayOverlayBands(const CropBox& crop, QSize panel, QSize source);

// The preview window without its widgets (`TForm2`): it plays the current queue row with the
// preview engine inside the window's video panel, sends the player its commands, follows its
// position, and writes the points, the aspect, the picture settings and the crop into the
// queue row and the current target. It starts and ends only its own player: while a conversion
// runs it does not start, and while another engine (a scan) runs it says why it does not.
class PreviewControls : public QObject {
    Q_OBJECT
public:
    struct Services {
        Flags& flags;
        AppLog& log;
        const Options& options;
        const WorkingFolders& folders;
        WindowState& window; // the run buttons hide while the player runs
        EngineHost& engine;
        QueueControls& queueControls;
        MultiDeviceList& dq;
        IdentifyParser& identify; // the preview's video size and its "-identify" lines
    };
    explicit PreviewControls(Services services, QObject* parent = nullptr);
    ~PreviewControls() override;

    // --- Opening and playing ------------------------------------------------------------------
    // The main window's "Preview": the window opens itself (openDue) and calls open().
    void requestOpen() { emit openDue(); }
    // The main window's "Preview": resets the offset, loads the row's picture settings and
    // starts PlayPreview. False when the queue has no current title.
    bool open(qulonglong windowId);
    // PlayPreview: starts the player for the current queue row, or ends the one playing.
    void playPreview();
    // Ends the preview's own player (never another engine) and waits for its end.
    void stopPlayer();
    // The window closes: its player ends.
    void windowClosed();
    // A conversion run starts: the player ends and the window closes (closeDue).
    void runStarting();
    bool playing() const { return m_playing; }
    void setWindowId(qulonglong windowId) { m_windowId = windowId; }
    // Every engine line and the engine's end, after the scanner has read them (the composition
    // wires them): the preview reads those of its own player only.
    void engineOutput(const QString& line);
    void engineEnded();
    // The command line of the last start, after the engine choice.
    const QString& lastCommandLine() const { return m_lastCommand; }

    // --- The window's controls ----------------------------------------------------------------
    void videoClick(); // pauses, or starts PlayPreview when nothing plays
    void sliderPressed();
    void sliderReleased();
    void sliderMoved(int seconds); // a change by the user
    bool holding() const { return m_holding; }
    int position() const { return m_position; } // the slider, in the player's seconds
    int maximum() const;                        // the title length in whole seconds
    double streamStart() const { return m_streamStart; }

    void setScene(int scene); // "Select scene:"
    int scene() const { return m_scene; }
    int sceneMaximum() const { return m_sceneMaximum; }
    bool sceneVisible() const { return m_sceneVisible; }

    void setBrightness(int value); // -20..20
    void setContrast(int value);
    int brightness() const { return m_brightness; }
    int contrast() const { return m_contrast; }

    static const QStringList& aspectEntries(); // the 18 entries of "Aspect ratio:"
    void chooseAspect(const QString& entry);

    void setStartPoint(); // `button1`
    void setStopPoint();  // `button2`
    qint64 startPoint() const { return m_start; }
    qint64 stopPoint() const { return m_stop; }
    void showNearStart(); // `spSkinSpeedButton2`
    void showNearStop();  // `spSkinSpeedButton4`
    const QString& statusText() const { return m_statusText; }

    enum class Side { Left, Right, Top, Bottom };
    void setCrop(Side side, int value);
    const CropBox& crop() const { return m_crop; }
    QSize cropMaximum() const; // half the source width and height
    QSize sourceSize() const;  // the coded size of the row (columns 7 and 8)
    QSize videoSize() const;   // what the player reported (`previewVideoSize`)

    // The crop buttons: detection on a picture at the current position, the device fit.
    void detectBorders();
    void detectAndFit();
    void clearCrop();
    void fitOnly();

    // "Apply to all equal selections": the row's picture settings to every row of its size.
    int applyToAllEqual();

    // Where DetectBorders' picture comes from: the crop engines unless a test gives another.
    std::function<QImage(const QStringList& row, int second, QString* why)> takePicture;

signals:
    void positionChanged(int seconds);
    void statusTextChanged(const QString& text);
    void playingChanged(bool playing);
    void pointsChanged();
    void cropChanged();
    void settingsLoaded(); // bars, scene, aspect and crop come from a new row
    void videoSizeChanged(QSize size);
    void message(const QString& text); // why the preview did not do what was asked
    void sizeEstimatesDue();           // `refreshSizeEstimates` after a point was set
    void queueChanged();
    void openDue();  // the window is to open the preview
    void shown();    // the window is to show itself
    void closeDue(); // the window is to close
    // "Screenshot sequence": its action is built elsewhere; nothing is connected yet.
    void screenshotSequence();

private:
    void send(const QString& command);
    void setPoint(bool start);
    void showNear(qint64 point);
    void refreshStatus(bool longForm);
    void loadCropFromRow();
    void writeCropToRow();
    void updateCropTexts();
    bool takePreviewPicture(CropBox* found);
    void fitDevice();
    void say(const QString& text);
    int row() const;

    Services s;
    qulonglong m_windowId = 0;
    bool m_playing = false;
    bool m_holding = false;
    int m_position = 0;
    double m_streamStart = 0;
    bool m_streamStartTaken = false;
    int m_scene = 1;
    int m_sceneMaximum = 99;
    bool m_sceneVisible = false;
    int m_brightness = 0;
    int m_contrast = 0;
    qint64 m_start = 0;
    qint64 m_stop = 0;
    CropBox m_crop;
    QString m_statusText;
    QString m_lastCommand;
    QSize m_videoSize{320, 240};
};

} // namespace kestrova
