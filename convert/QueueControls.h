#pragma once

#include "detect/SelectionQueue.h"

#include <QObject>

namespace kestrova {

class DevicePanel;
class EngineHost;
class Flags;
class Options;
class ViewState;
class WindowState;
struct WorkingFolders;

// The selection queue and its controls: the titles to convert (`StringGrid1`), the
// "Selection settings" view of the current row, the row buttons, and the saved state of the
// queue with the target list ("Save state", "Load state").
class QueueControls : public QObject {
    Q_OBJECT
public:
    // The device panel is given for the saved state only, which holds its target list.
    QueueControls(Flags& flags, Options& options, const WorkingFolders& folders, ViewState& views,
                  WindowState& window, EngineHost& engine, DevicePanel& devicePanel,
                  QObject* parent = nullptr);

    SelectionQueue queue; // `StringGrid1`: the titles to convert

    // A click on a queue row: its settings come into the "Selection settings" view.
    void queueClick();
    // `StringGridClick`: loads the current row into the "Selection settings" controls.
    void queueRowClick();
    // What the "Selection settings" view shows besides its option controls.
    const SelectionView& selectionView() const { return m_selectionView; }
    enum class QueueOperation { MoveUp, MoveDown, Join, Split, Duplicate, Remove, Empty, Rename };
    void queueOperation(QueueOperation operation);
    // "Join selection into 1 file" is offered for the selection.
    bool canJoinSelection() const;
    // "Custom subs": a chosen subtitle file for the current row.
    bool addCustomSubtitle(const QString& path);
    // "Apply" of the language settings (`spSkinSpeedButton12`): the default audio and
    // subtitle choices of the language options again for every queue row, then the current
    // row is loaded again (queueRowClick).
    void applyStreamDefaults();
    // A changed option that is one of the view's controls; false for any other option.
    bool controlChanged(const QString& name);

    // File > "Save state" and "Load state".
    void saveState();
    void loadSavedState();

signals:
    void queueChanged();
    void selectionViewChanged();
    // The size estimates of the queue depend on what changed.
    void sizeEstimatesDue();
    // Another row was loaded while an engine runs: a preview of the row before ends (its own
    // player only; a scan or a conversion goes on).
    void previewStopDue();

private:
    Flags& flags;
    Options& options;
    const WorkingFolders& folders;
    ViewState& views;
    WindowState& m_window;
    EngineHost& m_engine;
    DevicePanel& m_devicePanel;
    SelectionView m_selectionView;
};

} // namespace kestrova
