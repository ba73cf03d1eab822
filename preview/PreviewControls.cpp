#include "preview/PreviewControls.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "catalogue/MultiDeviceList.h"
#include "convert/AutoCrop.h"
#include "convert/QueueControls.h"
#include "detect/IdentifyParser.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace kestrova {

namespace {

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

QString N(qint64 value)
{
    return QString::number(value);
}

// The text up to and including its first blank; nothing when it has none.
QString UpToFirstBlank(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.left(blank + 1);
}

bool IsStatusLine(const QString& line)
{
    const QString spaced = QLatin1Char(' ') + line;
    return spaced.contains(QLatin1String("A:")) || spaced.contains(QLatin1String("V:"));
}

// Waits on the event loop, so that the window stays responsive.
void Pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The columns "Apply to all equal selections" copies: aspect, audio track, subtitle switch and
// track, subtitle list, angle switch and angle, the crop and its texts.
constexpr int EqualSelectionColumns[] = {
    Q::Aspect,         Q::AudioChoice,   Q::SubtitlesOn, Q::SubtitleChoice,
    Q::SubtitleTracks, Q::AngleOn,       Q::AngleNumber, Q::CropLeft,
    Q::CropRight,      Q::CropTop,       Q::CropBottom,  Q::CropFilter,
    Q::CroppedWidth,   Q::CroppedHeight, Q::PlayerClip,  Q::FfmpegCrop};

} // namespace

QString ComposePreviewCommand(const PreviewCommandInput& in)
{
    QString c = S("the*engine ") + in.row.value(Q::EngineInput);
    c += S(PreviewVideoOutput) + S(" -slave -nokeepaspect");
    if (in.windowId != 0) c += S(" -wid ") + QString::number(in.windowId);
    if (in.scenesVisible) c += S(" -chapter ") + N(in.scene) + S(" ");
    const QString aspect = in.row.value(Q::Aspect);
    if (!aspect.isEmpty() && !aspect.startsWith(QLatin1Char('0'))) c += S(" -aspect ") + aspect;
    if (in.row.value(Q::Length).isEmpty()) c += S(" -identify");
    c += S(" -brightness ") + N(5 * in.brightness) + S(" -contrast ") + N(5 * in.contrast);
    if (!in.audioEntries.isEmpty()) {
        const QString entry = in.audioEntries.value(std::max(0, in.audioIndex));
        c += S(" -aid ") + UpToFirstBlank(entry);
    }
    if (in.subtitlesOn && !in.subtitleEntry.isEmpty()) {
        const QString font = S(" -font ") + QuoteArgument(in.fontPath);
        if (!in.subtitleEntry.contains(QLatin1String("ile"))) {
            c += S(" -sid ") + UpToFirstBlank(in.subtitleEntry) + font;
        } else if (in.subtitleEntry.contains(QLatin1String("SRT File:"))) {
            QString path = in.subtitleEntry;
            path.remove(QLatin1String("SRT File:"));
            c += S(" -sub ") + QuoteArgument(path.trimmed()) + font;
        }
    } else {
        c += S(" -noautosub");
    }
    if (in.forcedOnly) c += S(" -forcedsubsonly");
    if (in.closedCaption) c += S(" -subcc -subfont-autoscale 1 -spuaa 4");
    return c;
}

QString PreviewStatusText(double current, qint64 start, qint64 stop, double length, bool longForm)
{
    const auto seconds = [longForm](qint64 value) {
        return longForm ? S(" (") + N(value) + S("s)") : QString();
    };
    return S("Current: ") + FormatClock(current) + S(", Start: ") + FormatClock(double(start)) +
           seconds(start) + S(", Stop: ") + FormatClock(double(stop)) + seconds(stop) +
           S(", Total: ") + FormatClock(double(stop - start)) + S(", Real: ") + FormatClock(length);
}

QRect FitPreviewPanel(QSize frame, QSize source)
{
    if (source.width() <= 0 || source.height() <= 0) return {};
    const int fw = std::max(24, frame.width());
    const int fh = std::max(24, frame.height());
    int w = fw - 16;
    int h = int(double(w) / source.width() * source.height());
    if (h > fh - 16) {
        h = fh - 16;
        w = int(double(source.width()) * h / source.height());
    }
    if (w <= 0 || h <= 0) return {};
    return QRect((fw - w) / 2, (fh - h) / 2, w, h);
}

OverlayBands LayOverlayBands(const CropBox& crop, QSize panel, QSize source)
{
    const int w = panel.width();
    const int h = panel.height();
    const int left = OverlayBandThickness(crop.left, w, source.width());
    const int right = OverlayBandThickness(crop.right, w, source.width());
    const int top = OverlayBandThickness(crop.top, h, source.height());
    const int bottom = OverlayBandThickness(crop.bottom, h, source.height());
    return {QRect(0, 0, left, h), QRect(w - right, 0, right, h), QRect(0, 0, w, top),
            QRect(0, h - bottom, w, bottom)};
}

// --- PreviewControls --------------------------------------------------------------------------

PreviewControls::PreviewControls(Services services, QObject* parent)
    : QObject(parent)
    , s(services)
{}

PreviewControls::~PreviewControls()
{
    // The program's end leaves no player behind.
    if (m_playing && s.engine.runner.isRunning()) s.engine.runner.terminate();
}

int PreviewControls::row() const
{
    return s.queueControls.queue.currentRow;
}

int PreviewControls::maximum() const
{
    return int(RoundHalfEven(ParseNumber(s.queueControls.queue.cell(row(), Q::Length))));
}

QSize PreviewControls::sourceSize() const
{
    const SelectionQueue& q = s.queueControls.queue;
    return QSize(ParseInteger(q.cell(row(), Q::Width)), ParseInteger(q.cell(row(), Q::Height)));
}

QSize PreviewControls::cropMaximum() const
{
    const QSize source = sourceSize();
    return QSize(std::max(0, source.width() / 2), std::max(0, source.height() / 2));
}

QSize PreviewControls::videoSize() const
{
    return m_videoSize;
}

const QStringList& PreviewControls::aspectEntries()
{
    static const QStringList entries = {
        S("1.19:1"),           S("1.25:1"),           S("1.33:1  (* 4:3)"),
        S("1.37:1"),           S("1.43:1"),           S("1.50:1"),
        S("1.56:1"),           S("1.66:1"),           S("1.75:1"),
        S("1.78:1  (* 16:9)"), S("1.85:1"),           S("2.00:1"),
        S("2.20:1"),           S("2.35:1  (* FILM)"), S("2.39:1"),
        S("2.55:1"),           S("2.59:1"),           S("2.76:1")};
    return entries;
}

void PreviewControls::say(const QString& text)
{
    s.log.write(text);
    emit message(text);
}

bool PreviewControls::open(qulonglong windowId)
{
    // 1.
    m_windowId = windowId;
    m_streamStart = 0;
    m_streamStartTaken = false;
    // 2.
    SelectionQueue& q = s.queueControls.queue;
    if (q.cell(row(), Q::Number).isEmpty()) return false;
    // 3. The picture settings of the current target.
    if (s.dq.currentIndex() >= 1) {
        m_brightness = std::clamp(ParseInteger(s.dq.current()[DeviceRow::Brightness]) / 5, -20, 20);
        m_contrast = std::clamp(ParseInteger(s.dq.current()[DeviceRow::Contrast]) / 5, -20, 20);
    }
    // 4.
    s.flags.gridClicksEnabled = true;
    // 5. The row's tracks and scenes, as the main window shows them.
    const SelectionView view = q.selectionView();
    m_sceneVisible = view.scenesVisible;
    m_sceneMaximum = std::max(1, view.sceneMaximum);
    m_scene = std::clamp(view.firstScene.value_or(1), 1, std::min(99, m_sceneMaximum));
    m_start = view.rangeStart;
    m_stop = view.rangeEnd;
    loadCropFromRow();
    emit settingsLoaded();
    emit shown();
    // 6. A preview that plays already goes on.
    if (!m_playing) playPreview();
    return true;
}

void PreviewControls::playPreview()
{
    // 1. The same call stops the preview's own player; it ends no other engine.
    if (m_playing) {
        stopPlayer();
        return;
    }
    if (s.flags.runInProgress || s.flags.conversionActive) {
        say(S("The preview does not start while a conversion runs"));
        return;
    }
    if (s.flags.engineBusy() || s.flags.pendingScanBusy) {
        say(S("The preview starts once the scan has ended: its engine is still running"));
        return;
    }
    // 2.
    SelectionQueue& q = s.queueControls.queue;
    const int r = row();
    if (!q.isDataRow(r)) return;
    q.selectRow(r);
    // 3.
    const SelectionView view = q.selectionView();
    PreviewCommandInput in;
    in.row = q.grid.row(r);
    in.windowId = m_windowId;
    in.scenesVisible = m_sceneVisible;
    in.scene = m_scene;
    in.brightness = m_brightness;
    in.contrast = m_contrast;
    in.audioEntries = view.audioEntries;
    in.audioIndex = view.audioIndex;
    in.subtitlesOn = view.subtitlesOn;
    if (view.subtitleIndex >= 0) in.subtitleEntry = view.subtitleEntries.value(view.subtitleIndex);
    in.fontPath = s.folders.engineFolder + S("mplayer/subfont.ttf");
    in.forcedOnly = s.options.checked(S("forcedx"));
    in.closedCaption = s.options.checked(S("cc"));
    const QString command = ComposePreviewCommand(in);
    // 4. The row's crop, and its points: the row may have changed since the window opened.
    loadCropFromRow();
    emit cropChanged();
    m_start = view.rangeStart;
    m_stop = view.rangeEnd;
    emit pointsChanged();
    // 5.
    s.engine.runner.setCommandLine(command);
    s.engine.selectEngine(q.cell(r, Q::Kind).toLower(), S("preview"));
    m_lastCommand = s.engine.runner.commandLine();
    if (m_windowId == 0)
        s.log.write(S("The preview plays in a window of its own: the video panel has no X11 "
                      "window to draw into"));
    // The player's "-identify" lines and its output size go to this row.
    s.identify.currentRow = r;
    s.flags.previewActive = true;
    // 6.
    m_position = 0;
    m_holding = false;
    emit positionChanged(0);
    // 7.
    RunButtons buttons = s.window.runButtons();
    buttons.go = buttons.skip = buttons.wait = buttons.stop = false;
    s.window.setRunButtons(buttons);
    // 8. The player runs while the window's handlers go on; its end comes through
    // engineEnded().
    s.flags.setEngineBusy(true);
    QString error;
    if (!s.engine.runner.run(&error)) {
        s.flags.setEngineBusy(false);
        s.flags.previewActive = false;
        buttons.go = true;
        s.window.setRunButtons(buttons);
        say(S("The preview could not start: ") + error);
        return;
    }
    m_playing = true;
    emit playingChanged(true);
}

void PreviewControls::engineOutput(const QString& line)
{
    if (!m_playing) return;
    // The scanner's parser has read the line before: it knows the player's output size.
    if (s.identify.previewVideoSize != m_videoSize) {
        m_videoSize = s.identify.previewVideoSize;
        emit videoSizeChanged(m_videoSize);
    }
    if (!IsStatusLine(line)) return;
    if (!m_streamStartTaken) {
        m_streamStart = ConversionPosition(line);
        m_streamStartTaken = true;
    }
    if (m_holding) return;
    const int position = PlaybackPosition(line);
    if (position == m_position) return;
    m_position = position;
    emit positionChanged(position);
}

void PreviewControls::engineEnded()
{
    if (!m_playing) return;
    m_playing = false;
    s.flags.previewActive = false;
    // 9.
    RunButtons buttons = s.window.runButtons();
    buttons.go = true;
    buttons.skip = buttons.wait = buttons.stop = false;
    s.window.setRunButtons(buttons);
    emit playingChanged(false);
}

void PreviewControls::stopPlayer()
{
    if (!m_playing) return;
    if (s.engine.runner.isRunning()) s.engine.runner.terminate();
    // Its end is reported through the runner; an end that never comes does not hold the
    // window.
    for (int i = 0; i < 100 && m_playing; ++i)
        s.engine.waitForEngineAtMost(100);
    if (m_playing) engineEnded();
}

void PreviewControls::windowClosed()
{
    stopPlayer();
}

void PreviewControls::runStarting()
{
    stopPlayer();
    emit closeDue();
}

void PreviewControls::send(const QString& command)
{
    if (m_playing && s.engine.runner.isRunning()) s.engine.runner.writeLn(command);
}

void PreviewControls::videoClick()
{
    if (m_playing)
        send(S("pause "));
    else
        playPreview();
}

void PreviewControls::sliderPressed()
{
    m_holding = true;
    refreshStatus(true);
}

void PreviewControls::sliderReleased()
{
    m_holding = false;
    refreshStatus(true);
}

void PreviewControls::sliderMoved(int seconds)
{
    m_position = seconds;
    refreshStatus(false);
    if (m_holding) send(S("seek ") + N(seconds) + S(" 2"));
}

void PreviewControls::setScene(int scene)
{
    m_scene = std::clamp(scene, 1, 99);
    send(S("seek_chapter ") + N(m_scene - 1) + S(" 1"));
}

void PreviewControls::setBrightness(int value)
{
    m_brightness = std::clamp(value, -20, 20);
    if (s.dq.currentIndex() >= 1) s.dq.current()[DeviceRow::Brightness] = N(5 * m_brightness);
    send(S("brightness ") + N(5 * m_brightness) + S(" 1"));
}

void PreviewControls::setContrast(int value)
{
    m_contrast = std::clamp(value, -20, 20);
    if (s.dq.currentIndex() >= 1) s.dq.current()[DeviceRow::Contrast] = N(5 * m_contrast);
    send(S("contrast ") + N(5 * m_contrast) + S(" 1"));
}

void PreviewControls::chooseAspect(const QString& entry)
{
    if (!s.flags.gridClicksEnabled || !s.queueControls.queue.isDataRow(row())) return;
    const QString aspect = entry.left(4).trimmed();
    s.queueControls.queue.setCell(row(), Q::Aspect, aspect);
    emit queueChanged();
    send(S("switch_ratio ") + aspect);
}

void PreviewControls::setStartPoint()
{
    setPoint(true);
}

void PreviewControls::setStopPoint()
{
    setPoint(false);
}

void PreviewControls::setPoint(bool start)
{
    // 1.
    send(S("pause "));
    // 2.
    const qint64 point = RoundHalfEven(m_position - m_streamStart);
    (start ? m_start : m_stop) = point;
    // 3.
    SelectionQueue& q = s.queueControls.queue;
    if (q.isDataRow(row())) {
        q.setCell(row(), start ? Q::RangeStart : Q::RangeEnd, N(point));
        q.setCell(row(), Q::Duration, FormatClock(double(m_stop - m_start)));
        q.setCell(row(), Q::RangeSeconds, N(m_stop - m_start));
        emit queueChanged();
    }
    // 4.
    emit pointsChanged();
    refreshStatus(true);
    emit sizeEstimatesDue();
}

void PreviewControls::showNearStart()
{
    showNear(m_start);
}

void PreviewControls::showNearStop()
{
    showNear(m_stop);
}

void PreviewControls::showNear(qint64 point)
{
    if (!m_playing) return;
    send(S("seek ") + N(point - 3) + S(" 2"));
    for (int i = 0; i < 4 && m_playing; ++i) {
        send(S("pause "));
        Pause(50);
    }
    send(S("pause "));
    refreshStatus(false);
}

void PreviewControls::refreshStatus(bool longForm)
{
    const double length = ParseNumber(s.queueControls.queue.cell(row(), Q::Length));
    m_statusText = PreviewStatusText(m_position - m_streamStart, m_start, m_stop, length, longForm);
    emit statusTextChanged(m_statusText);
}

// --- Crop -------------------------------------------------------------------------------------

void PreviewControls::loadCropFromRow()
{
    const SelectionQueue& q = s.queueControls.queue;
    const auto load = [&](int column, int& value) {
        const QString text = q.cell(row(), column);
        if (!text.isEmpty()) value = std::max(0, ParseInteger(text));
    };
    m_crop = {};
    load(Q::CropLeft, m_crop.left);
    load(Q::CropRight, m_crop.right);
    load(Q::CropTop, m_crop.top);
    load(Q::CropBottom, m_crop.bottom);
}

void PreviewControls::writeCropToRow()
{
    SelectionQueue& q = s.queueControls.queue;
    if (!q.isDataRow(row())) return;
    q.setCell(row(), Q::CropLeft, N(std::max(0, m_crop.left)));
    q.setCell(row(), Q::CropRight, N(std::max(0, m_crop.right)));
    q.setCell(row(), Q::CropTop, N(std::max(0, m_crop.top)));
    q.setCell(row(), Q::CropBottom, N(std::max(0, m_crop.bottom)));
}

void PreviewControls::updateCropTexts()
{
    SelectionQueue& q = s.queueControls.queue;
    if (!s.flags.gridClicksEnabled || !q.isDataRow(row())) return;
    const int r = row();
    for (int column : {int(Q::CropLeft), int(Q::CropRight), int(Q::CropTop), int(Q::CropBottom)})
        if (q.cell(r, column).isEmpty()) q.setCell(r, column, S("0"));
    const CropBox crop{ParseInteger(q.cell(r, Q::CropLeft)), ParseInteger(q.cell(r, Q::CropRight)),
                       ParseInteger(q.cell(r, Q::CropTop)), ParseInteger(q.cell(r, Q::CropBottom))};
    const QSize source = sourceSize();
    const CropTexts t = PreviewCropTexts(source.width(), source.height(), crop);
    q.setCell(r, Q::CropFilter, t.filter);
    q.setCell(r, Q::CroppedWidth, N(t.width));
    q.setCell(r, Q::CroppedHeight, N(t.height));
    q.setCell(r, Q::PlayerClip, t.playerClip);
    q.setCell(r, Q::FfmpegCrop, t.ffmpegCrop);
    emit queueChanged();
}

void PreviewControls::setCrop(Side side, int value)
{
    value = std::max(0, value);
    switch (side) {
    case Side::Left:
        m_crop.left = value;
        break;
    case Side::Right:
        m_crop.right = value;
        break;
    case Side::Top:
        m_crop.top = value;
        break;
    case Side::Bottom:
        m_crop.bottom = value;
        break;
    }
    if (s.flags.gridClicksEnabled) writeCropToRow();
    updateCropTexts();
    emit cropChanged();
}

bool PreviewControls::takePreviewPicture(CropBox* found)
{
    const QStringList cells = s.queueControls.queue.grid.row(row());
    const int second = int(std::max<qint64>(0, RoundHalfEven(m_position - m_streamStart)));
    QString why;
    QImage picture;
    if (takePicture) {
        picture = takePicture(cells, second, &why);
    } else {
        EngineCropPictures pictures(s.engine, s.flags, s.log, s.options,
                                    CropFolder(s.folders.settingsFolder), s.folders.engineFolder);
        picture = pictures.previewPicture(cells, second, &why);
    }
    m_holding = false;
    if (!CanAnalyse(picture)) {
        say(S("The crop stays as it was: no picture of the title (") +
            (why.isEmpty() ? S("the picture is empty or unreadable") : why) + S(")"));
        return false;
    }
    *found = DetectPreviewBorders(LumaPicture(picture));
    return true;
}

void PreviewControls::fitDevice()
{
    const SelectionQueue& q = s.queueControls.queue;
    int dw = 0;
    int dh = 0;
    if (!ParseScreenSize(s.options.choiceText(S("screensize")), &dw, &dh)) {
        say(S("The crop is not fitted: no screen size is chosen"));
        return;
    }
    const int r = row();
    const FitSizes sizes{ParseNumber(q.cell(r, Q::Width)),
                         ParseNumber(q.cell(r, Q::Height)),
                         ParseNumber(q.cell(r, Q::DisplayWidth)),
                         ParseNumber(q.cell(r, Q::DisplayHeight)),
                         double(dw),
                         double(dh)};
    m_crop = FitDeviceAspect(m_crop, sizes, FitMode::Preview);
}

namespace {

// The crop operations use the engine: none while a conversion or a scan has it.
bool EngineFree(const Flags& flags, QString* why)
{
    if (flags.runInProgress || flags.conversionActive) {
        *why = S("The crop is not detected while a conversion runs");
        return false;
    }
    if (flags.engineBusy() || flags.pendingScanBusy) {
        *why = S("The crop is not detected while the scan's engine runs; try again when it has "
                 "ended");
        return false;
    }
    return true;
}

} // namespace

void PreviewControls::detectBorders()
{
    const bool wasPlaying = m_playing;
    stopPlayer();
    QString why;
    if (!EngineFree(s.flags, &why)) {
        say(why);
        return;
    }
    CropBox found;
    if (takePreviewPicture(&found)) {
        m_crop = found;
        writeCropToRow();
        updateCropTexts();
    }
    emit cropChanged();
    if (wasPlaying) playPreview();
}

void PreviewControls::detectAndFit()
{
    const bool wasPlaying = m_playing;
    stopPlayer();
    QString why;
    if (!EngineFree(s.flags, &why)) {
        say(why);
        return;
    }
    CropBox found;
    if (takePreviewPicture(&found)) {
        m_crop = found;
        fitDevice();
        writeCropToRow();
        updateCropTexts();
    }
    emit cropChanged();
    if (wasPlaying) playPreview();
}

void PreviewControls::clearCrop()
{
    const bool wasPlaying = m_playing;
    stopPlayer();
    m_crop = {};
    writeCropToRow();
    updateCropTexts();
    emit cropChanged();
    if (wasPlaying) playPreview();
}

void PreviewControls::fitOnly()
{
    const bool wasPlaying = m_playing;
    stopPlayer();
    m_crop = {};
    fitDevice();
    writeCropToRow();
    updateCropTexts();
    emit cropChanged();
    if (wasPlaying) playPreview();
}

int PreviewControls::applyToAllEqual()
{
    SelectionQueue& q = s.queueControls.queue;
    const int r = row();
    if (!q.isDataRow(r)) return 0;
    int copied = 0;
    for (int other = 1; other < q.rowCount(); ++other) {
        if (other == r || !q.isDataRow(other)) continue;
        if (q.cell(other, Q::Width) != q.cell(r, Q::Width) ||
            q.cell(other, Q::Height) != q.cell(r, Q::Height))
            continue;
        for (int column : EqualSelectionColumns)
            q.setCell(other, column, q.cell(r, column));
        ++copied;
    }
    if (copied) emit queueChanged();
    return copied;
}

} // namespace kestrova
