/*
 * Builds the Preview window and keeps it in step with the core's PreviewControls in both
 * directions. Widget signals call PreviewControls slots. PreviewControls signals refresh the
 * widgets, mostly under a QSignalBlocker, so that showing a value does not send it back.
 * loadSettings is the full refresh: the picture settings, the scene box, the queue row through
 * loadRow, the points, the crop sliders and then the layout. Geometry is worked out in one
 * direction: layOutPanel fits the player surface inside the black panel from the video size, then
 * layOutOverlay places the four red crop bands over that surface.
 */
#include "app/gui/PreviewWindow.h"

#include "app/MainCore.h"
#include "app/gui/VideoSurface.h"
#include "base/NumberText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// A range of 0..0 is given to the sliders whose real maximum comes later from the core, such as
// the position, selection and crop sliders.
QSlider* Bar(const char* name, int minimum, int maximum, QWidget* parent)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(minimum, maximum);
    return bar;
}

// The object name gives each control a fixed name for lookup, whatever its caption says.
QPushButton* Button(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// m_controls is a reference into the core, so the core must outlive this window; both the
// destructor and closeEvent call into it.
PreviewWindow::PreviewWindow(MainCore& core, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_core(core)
    , m_controls(core.preview)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(640, 560);
    auto* layout = new QVBoxLayout(this);

    // The video area: the player's panel and the crop bands over it, all native windows, so
    // that the bands stay above the player's picture.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel3"));
    m_panel->setMinimumSize(24, 24);
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Filling with a black Window colour gives a black background around the fitted picture
    // wherever the picture does not cover the panel.
    m_panel->setAutoFillBackground(true);
    QPalette dark = m_panel->palette();
    dark.setColor(QPalette::Window, Qt::black);
    m_panel->setPalette(dark);
    m_preview = new VideoSurface(m_panel);
    m_preview->setObjectName(QStringLiteral("preview2"));
    // The band order left, right, top, bottom is the index order of m_bands, the crop sliders and
    // the rectangles in layOutOverlay, and all three loops rely on it.
    const char* bandNames[] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; ++i) {
        auto* band = new QWidget(m_panel);
        band->setObjectName(QLatin1String(bandNames[i]));
        band->setAttribute(Qt::WA_NativeWindow);
        band->setAutoFillBackground(true);
        QPalette red = band->palette();
        red.setColor(QPalette::Window, QColor(200, 0, 0));
        band->setPalette(red);
        // The bands start hidden; layOutOverlay shows only the bands that have some crop.
        band->hide();
        m_bands[i] = band;
    }
    // Both widgets are filtered so that a click on either reaches videoClick. A resize of the
    // panel alone, for example when the settings panel is shown or hidden, does not raise this
    // window's resizeEvent, so the filter re-fits the picture then.
    m_panel->installEventFilter(this);
    m_preview->installEventFilter(this);
    layout->addWidget(m_panel, 1);

    // Position, points and status.
    m_position = Bar("trackbar2", 0, 0, this);
    layout->addWidget(m_position);
    // The selection bar is kept hidden and out of the layout; loadRow still gives it the same
    // range as the position bar.
    m_selection = Bar("trackbar2x", 0, 0, this);
    m_selection->hide();
    auto* points = new QHBoxLayout;
    // "0:00:00" is only a placeholder caption until showPoints writes the real points.
    m_startButton = Button("button1", QStringLiteral("0:00:00"), this);
    m_startButton->setToolTip(QStringLiteral("Set the start point at the current position"));
    m_stopButton = Button("button2", QStringLiteral("0:00:00"), this);
    m_stopButton->setToolTip(QStringLiteral("Set the stop point at the current position"));
    QPushButton* nearStart = Button("spSkinSpeedButton2", QStringLiteral("Show start"), this);
    QPushButton* nearStop = Button("spSkinSpeedButton4", QStringLiteral("Show stop"), this);
    points->addWidget(m_startButton);
    points->addWidget(nearStart);
    points->addStretch();
    points->addWidget(nearStop);
    points->addWidget(m_stopButton);
    layout->addLayout(points);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("spSkinLabel2"));
    layout->addWidget(m_status);

    // The settings panel ("Power User").
    m_settings = new QWidget(this);
    m_settings->setObjectName(QStringLiteral("settingspanel"));
    auto* grid = new QGridLayout(m_settings);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Labels from this helper belong to m_settings, so they are hidden together with it when
    // "Power User" is off.
    const auto label = [this](const QString& text) { return new QLabel(text, m_settings); };
    m_aspect = new QComboBox(m_settings);
    m_aspect->setObjectName(QStringLiteral("aspectbox"));
    // These entries come from PreviewControls; loadRow may append one more for a row whose aspect
    // is not among them.
    m_aspect->addItems(PreviewControls::aspectEntries());
    grid->addWidget(label(QStringLiteral("Aspect ratio:")), row, 0);
    grid->addWidget(m_aspect, row++, 1, 1, 2);
    // Brightness and contrast run in steps from -20 to 20. The label beside each slider shows five
    // times the step, so it reads from -100 to 100; step 3, for example, shows 15.
    m_brightness = Bar("jvtrackbar2", -20, 20, m_settings);
    m_brightnessValue = label(QStringLiteral("0"));
    grid->addWidget(label(QStringLiteral("Brightness:")), row, 0);
    grid->addWidget(m_brightness, row, 1);
    grid->addWidget(m_brightnessValue, row++, 2);
    m_contrast = Bar("jvtrackbar3", -20, 20, m_settings);
    m_contrastValue = label(QStringLiteral("0"));
    grid->addWidget(label(QStringLiteral("Contrast:")), row, 0);
    grid->addWidget(m_contrast, row, 1);
    grid->addWidget(m_contrastValue, row++, 2);
    m_scene = new QSpinBox(m_settings);
    m_scene->setObjectName(QStringLiteral("spSkinSpinEdit1x"));
    m_scene->setRange(1, 99);
    m_sceneLabel = label(QStringLiteral("Select scene:"));
    grid->addWidget(m_sceneLabel, row, 0);
    grid->addWidget(m_scene, row++, 1);
    // The maximum of each crop slider is set in showCrop: widths for left and right, heights for
    // top and bottom.
    const char* cropNames[] = {"lt", "rt", "tp", "bt"};
    const char* cropCaptions[] = {" Crop left:", " Crop right:", " Crop top:", " Crop bottom:"};
    for (int i = 0; i < 4; ++i) {
        m_crop[i] = Bar(cropNames[i], 0, 0, m_settings);
        m_cropValue[i] = label(QStringLiteral("0"));
        grid->addWidget(label(QLatin1String(cropCaptions[i])), row, 0);
        grid->addWidget(m_crop[i], row, 1);
        grid->addWidget(m_cropValue[i], row++, 2);
    }
    auto* cropButtons = new QHBoxLayout;
    QPushButton* detect =
        Button("spSkinSpeedButton3", QStringLiteral("Detect borders"), m_settings);
    QPushButton* detectFit =
        Button("spSkinSpeedButton5", QStringLiteral("Detect and fit"), m_settings);
    QPushButton* clear = Button("spSkinSpeedButton1", QStringLiteral("Clear crop"), m_settings);
    QPushButton* fit = Button("spSkinSpeedButton6", QStringLiteral("Fit to device"), m_settings);
    for (QPushButton* b : {detect, detectFit, clear, fit})
        cropButtons->addWidget(b);
    grid->addLayout(cropButtons, row++, 0, 1, 3);
    auto* more = new QHBoxLayout;
    QPushButton* sequence =
        Button("screenshotsequence", QStringLiteral("Screenshot sequence"), m_settings);
    QPushButton* applyAll =
        Button("applyall", QStringLiteral("Apply to all equal selections"), m_settings);
    more->addWidget(sequence);
    more->addWidget(applyAll);
    grid->addLayout(more, row++, 0, 1, 3);
    layout->addWidget(m_settings);
    auto* stutter = new QLabel(QStringLiteral("The preview might stutter. This is normal."), this);
    stutter->setObjectName(QStringLiteral("stutterlabel"));
    layout->addWidget(stutter);

    // The controls drive the core.
    connect(m_position, &QSlider::sliderPressed, &m_controls, &PreviewControls::sliderPressed);
    connect(m_position, &QSlider::sliderReleased, &m_controls, &PreviewControls::sliderReleased);
    // Every value change is forwarded, including changes from the keyboard or from a click on the
    // groove, while pressed and released frame a drag.
    connect(m_position, &QSlider::valueChanged, &m_controls, &PreviewControls::sliderMoved);
    connect(m_startButton, &QPushButton::clicked, &m_controls, &PreviewControls::setStartPoint);
    connect(m_stopButton, &QPushButton::clicked, &m_controls, &PreviewControls::setStopPoint);
    connect(nearStart, &QPushButton::clicked, &m_controls, &PreviewControls::showNearStart);
    connect(nearStop, &QPushButton::clicked, &m_controls, &PreviewControls::showNearStop);
    connect(m_aspect, &QComboBox::textActivated, &m_controls, &PreviewControls::chooseAspect);
    connect(m_brightness, &QSlider::valueChanged, this, [this](int value) {
        m_brightnessValue->setText(QString::number(5 * value));
        m_controls.setBrightness(value);
    });
    connect(m_contrast, &QSlider::valueChanged, this, [this](int value) {
        m_contrastValue->setText(QString::number(5 * value));
        m_controls.setContrast(value);
    });
    connect(m_scene, &QSpinBox::valueChanged, &m_controls, &PreviewControls::setScene);
    // Each lambda captures its own index, and that index is cast straight to
    // PreviewControls::Side, so the enum order must follow the slider order.
    for (int i = 0; i < 4; ++i)
        connect(m_crop[i], &QSlider::valueChanged, this,
                [this, i](int value) { m_controls.setCrop(PreviewControls::Side(i), value); });
    connect(detect, &QPushButton::clicked, &m_controls, &PreviewControls::detectBorders);
    connect(detectFit, &QPushButton::clicked, &m_controls, &PreviewControls::detectAndFit);
    connect(clear, &QPushButton::clicked, &m_controls, &PreviewControls::clearCrop);
    connect(fit, &QPushButton::clicked, &m_controls, &PreviewControls::fitOnly);
    connect(sequence, &QPushButton::clicked, &m_controls, &PreviewControls::screenshotSequence);
    connect(applyAll, &QPushButton::clicked, &m_controls, &PreviewControls::applyToAllEqual);

    // The core's state shows here.
    connect(&m_controls, &PreviewControls::positionChanged, this, [this](int seconds) {
        // Blocked so that moving the bar to the core's position does not emit valueChanged, which
        // would call sliderMoved and seek again.
        const QSignalBlocker quiet(m_position);
        m_position->setValue(seconds);
    });
    connect(&m_controls, &PreviewControls::statusTextChanged, m_status, &QLabel::setText);
    connect(&m_controls, &PreviewControls::pointsChanged, this, &PreviewWindow::showPoints);
    connect(&m_controls, &PreviewControls::cropChanged, this, &PreviewWindow::showCrop);
    connect(&m_controls, &PreviewControls::settingsLoaded, this, &PreviewWindow::loadSettings);
    connect(&m_controls, &PreviewControls::videoSizeChanged, this, &PreviewWindow::layOutPanel);
    connect(&m_controls, &PreviewControls::message, m_status, &QLabel::setText);
    connect(&m_controls, &PreviewControls::shown, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(&m_controls, &PreviewControls::closeDue, this, &QWidget::hide);
    connect(&m_controls, &PreviewControls::openDue, this, &PreviewWindow::openPreview);
    // "Power User" shows or hides the settings panel while the window is open; the constructor's
    // last line and openPreview read the same option.
    connect(&m_core.options, &Options::changed, this, [this](const QString& name) {
        if (name == QLatin1String("PowerUser"))
            m_settings->setVisible(m_core.options.checked(name));
    });
    // The window's caption follows the queue row's name.
    connect(&m_core.queueControls, &QueueControls::selectionViewChanged, this,
            &PreviewWindow::loadRow);
    m_settings->setVisible(m_core.options.checked(QStringLiteral("PowerUser")));
}

PreviewWindow::~PreviewWindow()
{
    // The destructor also reports the window closed, so the core hears of it even without a close
    // event; after a close, windowClosed is called a second time here.
    m_controls.windowClosed();
}

void PreviewWindow::openPreview()
{
    m_settings->setVisible(m_core.options.checked(QStringLiteral("PowerUser")));
    show();
    // The panel needs its native window before the player is given its id.
    m_controls.open(m_preview->playerWindowId());
}

void PreviewWindow::loadSettings()
{
    // The brightness and contrast sliders are not signal-blocked here, so setValue emits
    // valueChanged and passes the values on to setBrightness and setContrast.
    const GridClicksPause quiet(m_core.flags);
    m_brightness->setValue(m_controls.brightness());
    m_contrast->setValue(m_controls.contrast());
    // The labels are set directly as well, since setValue emits nothing when a slider already
    // holds that value.
    m_brightnessValue->setText(QString::number(5 * m_controls.brightness()));
    m_contrastValue->setText(QString::number(5 * m_controls.contrast()));
    {
        const QSignalBlocker blockScene(m_scene);
        // Clamping keeps the range valid when the core's maximum is 0 or above 99. setValue then
        // clamps the scene into that range; scene 5 with maximum 3, for example, shows 3.
        m_scene->setMaximum(std::clamp(m_controls.sceneMaximum(), 1, 99));
        m_scene->setValue(m_controls.scene());
    }
    m_scene->setVisible(m_controls.sceneVisible());
    m_sceneLabel->setVisible(m_controls.sceneVisible());
    // loadRow runs first to set the bar ranges from maximum. layOutPanel runs last, so that the
    // bands are placed over the newly fitted surface.
    loadRow();
    showPoints();
    showCrop();
    layOutPanel();
}

void PreviewWindow::loadRow()
{
    const SelectionView& view = m_core.queueControls.selectionView();
    // An invalid view leaves the title, the aspect entry and both bars as they were.
    if (!view.valid) return;
    setWindowTitle(view.name);
    // The row's aspect in the selector: its entry, added when new.
    if (view.hasAspect) {
        QStringList entries;
        for (int i = 0; i < m_aspect->count(); ++i)
            entries << m_aspect->itemText(i);
        // aspectChoice is given the current entries. When append is not empty, that text is added
        // at the end, and index is then applied to the list after the append.
        const AspectChoice choice = SelectionQueue::aspectChoice(entries, view.aspect);
        const QSignalBlocker blockAspect(m_aspect);
        if (!choice.append.isEmpty()) m_aspect->addItem(choice.append);
        m_aspect->setCurrentIndex(choice.index);
    }
    {
        const QSignalBlocker blockPosition(m_position);
        // std::max keeps a negative maximum from inverting the range; -1, for example, gives 0..0.
        m_position->setRange(0, std::max(0, m_controls.maximum()));
        // The position goes back to 0 only when nothing is playing; a playing preview keeps its
        // place and is moved on by positionChanged.
        if (!m_controls.playing()) m_position->setValue(0);
    }
    m_selection->setRange(0, std::max(0, m_controls.maximum()));
}

void PreviewWindow::showPoints()
{
    m_startButton->setText(FormatClock(double(m_controls.startPoint())));
    m_stopButton->setText(FormatClock(double(m_controls.stopPoint())));
}

void PreviewWindow::showCrop()
{
    // The maximum is set before the value so that the value is not clamped by the old maximum.
    // With the initial maximum of 0 and a crop of 16, setting the value first would leave 0.
    const QSize maximum = m_controls.cropMaximum();
    const CropBox crop = m_controls.crop();
    const int values[] = {crop.left, crop.right, crop.top, crop.bottom};
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker quiet(m_crop[i]);
        m_crop[i]->setMaximum(i < 2 ? maximum.width() : maximum.height());
        m_crop[i]->setValue(values[i]);
        m_cropValue[i]->setText(QString::number(values[i]));
    }
    // Every crop change ends by placing the bands again over the current surface.
    layOutOverlay();
}

void PreviewWindow::layOutPanel()
{
    // When the fitted rectangle is empty, the surface keeps its old geometry and the bands are not
    // placed again.
    const QRect fitted = FitPreviewPanel(m_panel->size(), m_controls.videoSize());
    if (fitted.isEmpty()) return;
    m_preview->setGeometry(fitted);
    m_preview->show();
    layOutOverlay();
}

void PreviewWindow::layOutOverlay()
{
    // The bands are worked out in the surface's own coordinates from the crop, the surface size
    // and the source size, then shifted by the surface's top-left corner into the panel's
    // coordinates.
    const QRect at = m_preview->geometry();
    const OverlayBands bands =
        LayOverlayBands(m_controls.crop(), at.size(), m_controls.sourceSize());
    const QRect rects[] = {bands.left, bands.right, bands.top, bands.bottom};
    for (int i = 0; i < 4; ++i) {
        // A band of one pixel (no crop) is not drawn over the picture.
        const bool shown = rects[i].width() > 1 && rects[i].height() > 1;
        m_bands[i]->setGeometry(rects[i].translated(at.topLeft()));
        m_bands[i]->setVisible(shown);
        // Each visible band is raised again every time, so it stays above the surface after it is
        // shown again.
        if (shown) m_bands[i]->raise();
    }
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutPanel();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the press, so neither the panel nor the surface gets it.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_panel || watched == m_preview)) {
        m_controls.videoClick();
        return true;
    }
    if (event->type() == QEvent::Resize && watched == m_panel) layOutPanel();
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // Accepting lets the close go ahead; for this top-level window, closing hides it.
    m_controls.windowClosed();
    event->accept();
}

} // namespace kestrova
