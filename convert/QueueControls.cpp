// The selection queue's handlers: loading the current row into the "Selection settings"
// controls, the controls writing back into the rows, and the row buttons.
#include "convert/QueueControls.h"

#include "base/Flags.h"
#include "base/Views.h"
#include "detect/StreamChoice.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

namespace kestrova {

namespace {

// The object names of the five "Selection settings" controls. controlChanged claims an option only
// when its name equals one of these, so a control outside this list is handed back to the caller
// with false.
const QString NameField = QStringLiteral("edit2");
const QString ConvertBox = QStringLiteral("checkbox3");
const QString AudioBox = QStringLiteral("combobox2");
const QString SubtitlesBox = QStringLiteral("checkbox6");
const QString SubtitleBox = QStringLiteral("combobox3");

// The property query that reports the stream a slave-mode switch line chose.
QString SwitchQuery(const QString& switchLine)
{
    // A line that is neither switch command gives an empty query, and controlChanged then writes
    // nothing after the switch line.
    if (switchLine.startsWith(QLatin1String("switch_audio ")))
        return QStringLiteral("get_property switch_audio");
    if (switchLine.startsWith(QLatin1String("sub_select ")))
        return QStringLiteral("get_property sub");
    return {};
}

} // namespace

QueueControls::QueueControls(Flags& flags_, Options& options_, const WorkingFolders& folders_,
                             ViewState& views_, WindowState& window, EngineHost& engine,
                             DevicePanel& devicePanel, QObject* parent)
    : QObject(parent)
    , flags(flags_)
    , options(options_)
    , folders(folders_)
    , views(views_)
    , m_window(window)
    , m_engine(engine)
    , m_devicePanel(devicePanel)
{}

// The view is shown first, so the row is loaded into controls that are already on screen.
void QueueControls::queueClick()
{
    views.show(View::Selection);
    queueRowClick();
}

void QueueControls::queueRowClick()
{
    // The flag also guards the controls. It is cleared while they are filled, so any
    // controlChanged call made meanwhile returns true without writing into the queue. If the flag
    // is already false, this returns at once and emits nothing.
    if (!flags.gridClicksEnabled) return;
    queue.ensureRows();
    const SelectionView view = queue.selectionView();
    // For an invalid view the controls and m_selectionView keep their last content. The flag is
    // still restored and selectionViewChanged is still emitted.
    if (view.valid) {
        flags.gridClicksEnabled = false;
        options.setText(NameField, view.name);
        options.setChecked(ConvertBox, view.convert);
        // Each list is filled before its index is set, so the index counts into the new entries.
        options.setItems(AudioBox, view.audioEntries);
        options.setIndex(AudioBox, view.audioIndex);
        options.setItems(SubtitleBox, view.subtitleEntries);
        options.setIndex(SubtitleBox, view.subtitleIndex);
        options.setChecked(SubtitlesBox, view.subtitlesOn);
        m_selectionView = view;
        if (flags.engineBusy()) emit previewStopDue();
    }
    // Restored on both paths; only a valid row cleared it.
    flags.gridClicksEnabled = true;
    emit selectionViewChanged();
}

void QueueControls::applyStreamDefaults()
{
    const StreamPreferences preferences = StreamPreferences::fromOptions(options);
    // Row 0 holds the column titles, so rows start at 1, and rows that isDataRow rejects keep
    // their cells. Each row is copied, changed and written back whole.
    for (int row = 1; row < queue.rowCount(); ++row) {
        if (!queue.isDataRow(row)) continue;
        QStringList cells = queue.grid.row(row);
        ApplyStreamDefaults(cells, preferences);
        queue.grid.setRow(row, cells);
    }
    emit queueChanged();
    // Reloads the current row so the controls show its new defaults.
    queueRowClick();
}

bool QueueControls::controlChanged(const QString& name)
{
    const bool isQueueControl = name == NameField || name == ConvertBox || name == AudioBox ||
                                name == SubtitlesBox || name == SubtitleBox;
    if (!isQueueControl) return false;
    // While the controls are being filled the change is claimed but ignored, so the caller does
    // not handle it as an ordinary option.
    if (!flags.gridClicksEnabled) return true;
    QString engineLine;
    if (name == NameField) {
        queue.setOutputName(options.text(name));
    } else if (name == ConvertBox) {
        queue.setConvert(options.checked(name));
    } else if (name == AudioBox) {
        engineLine = queue.chooseAudio(options.index(name), options.choiceText(name));
    } else if (name == SubtitlesBox) {
        // The on/off box passes the subtitle box's index and text, not its own, so switching on
        // restores the chosen track.
        engineLine = queue.setSubtitlesOn(options.checked(name), options.index(SubtitleBox),
                                          options.choiceText(SubtitleBox));
    } else {
        engineLine = queue.chooseSubtitle(options.index(name), options.choiceText(name));
    }
    // The engine gets the switch only while it runs; otherwise only the row changes.
    if (!engineLine.isEmpty() && flags.engineBusy()) {
        m_engine.runner.writeLn(engineLine);
        // The player carries out a switch silently; asking for the property afterwards makes
        // it answer "ANS_switch_audio=N" / "ANS_sub=N" with the stream that now plays.
        const QString query = SwitchQuery(engineLine);
        if (!query.isEmpty()) m_engine.runner.writeLn(query);
    }
    emit queueChanged();
    return true;
}

void QueueControls::queueOperation(QueueOperation operation)
{
    // Every case ends with queueChanged and a reload of the current row, except Join when canJoin
    // refuses and Remove while grid clicks are off; both of these return without any signal.
    switch (operation) {
    case QueueOperation::MoveUp:
        queue.moveUp();
        break;
    case QueueOperation::MoveDown:
        queue.moveDown();
        break;
    case QueueOperation::Join:
        if (!queue.canJoin(options.checked(QStringLiteral("enablejoin")))) return;
        queue.join();
        // Only Join and Split ask for new size estimates.
        emit sizeEstimatesDue();
        break;
    case QueueOperation::Split:
        queue.split();
        emit sizeEstimatesDue();
        break;
    case QueueOperation::Duplicate:
        queue.duplicate();
        break;
    case QueueOperation::Remove:
        if (!flags.gridClicksEnabled) return;
        queue.remove();
        break;
    case QueueOperation::Empty:
        queue.emptyQueue();
        views.show(View::AddVideos);
        break;
    case QueueOperation::Rename:
        queue.rename(options.text(QStringLiteral("spSkinEdit1")),
                     options.text(QStringLiteral("spSkinEdit2")),
                     options.text(QStringLiteral("spSkinEdit3")),
                     options.checked(QStringLiteral("renameenabled")));
        break;
    }
    emit queueChanged();
    queueRowClick();
}

bool QueueControls::canJoinSelection() const
{
    // The same test the Join case applies, so the offer and the operation agree.
    return queue.canJoin(options.checked(QStringLiteral("enablejoin")));
}

bool QueueControls::addCustomSubtitle(const QString& path)
{
    // A negative result means nothing was added: no signal, no reload, false.
    if (queue.appendCustomSubtitle(path) < 0) return false;
    emit queueChanged();
    queueRowClick();
    return true;
}

} // namespace kestrova
