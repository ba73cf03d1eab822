// The program's state in the settings folder: the queue and the multi-device list.
#include "base/Flags.h"
#include "base/GridFiles.h"
#include "base/Views.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "catalogue/DeviceListCheck.h"
#include "catalogue/DevicePanel.h"
#include "convert/QueueControls.h"

namespace kestrova {

namespace {

const char* const QueueStateFile = "laststate_queue_state.txt";
const char* const DevicesStateFile = "laststate_devices_state.txt";

} // namespace

void QueueControls::saveState()
{
    // Each file is replaced whole or stays as it was; a failure is logged and shown. When the
    // queue cannot be saved the devices file is left alone too, so that the two stay a pair.
    QString error;
    const QString queueFile = folders.settingsFolder + QLatin1String(QueueStateFile);
    // With an empty queue the queue file keeps the last queue saved.
    if ((!queue.isEmpty() && !SaveGridStream(queue.grid, queueFile, &error)) ||
        !SaveCellList(m_devicePanel.dq.toGrid(),
                      folders.settingsFolder + QLatin1String(DevicesStateFile), &error))
        m_window.reportFailure(QStringLiteral("Unable to save the state, ") + error);
}

void QueueControls::loadSavedState()
{
    QString error;
    // The device list is outside input: a file that cannot be read whole, or holds a cell no
    // control could have written, is refused and the list stays as it was.
    switch (LoadDeviceList(m_devicePanel.dq,
                           folders.settingsFolder + QLatin1String(DevicesStateFile),
                           m_devicePanel.codecgrid, &error)) {
    case GridLoad::Missing:
        break;
    case GridLoad::Failed:
        m_window.raiseError(QStringLiteral("The saved device list was not loaded: ") + error);
        break;
    case GridLoad::Loaded:
        m_devicePanel.dq.setCurrentIndex(1);
        m_devicePanel.refreshDeviceSelector();
        m_devicePanel.dqClick();
        // The targets the user had are back.
        m_devicePanel.setDeviceChosen(true);
        break;
    }
    Grid queueGrid = queue.grid;
    const GridLoad queueLoad =
        LoadGridStream(queueGrid, folders.settingsFolder + QLatin1String(QueueStateFile), &error);
    if (queueLoad == GridLoad::Missing) return;
    if (queueLoad == GridLoad::Failed) m_window.raiseError(error);
    if (queueGrid.rowCount() < 2) queueGrid.setRowCount(2);
    queue.grid = queueGrid;
    queue.selectRow(1);
    flags.pendingScanBusy = false;
    views.show(View::Queue);
    RunButtons buttons = m_window.runButtons();
    buttons.go = buttons.queueBar = true;
    m_window.setRunButtons(buttons);
    emit sizeEstimatesDue();
    m_window.resetCaption();
    m_window.setStatusText({});
    flags.gridClicksEnabled = true;
    emit queueChanged();
    queueRowClick();
}

} // namespace kestrova
