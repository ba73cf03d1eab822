// The scan timer: once nothing else runs, the pending paths are taken as one sorted batch
// and scanned; afterwards the main window comes to the front.
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "detect/SelectionQueue.h"
#include "detect/SourceScanner.h"
#include "settings/Options.h"

#include <algorithm>

namespace kestrova {

void SourceScanner::scanTimerTick()
{
    scanTimer.setInterval(2000);
    if (flags.conversionActive || flags.runInProgress || flags.engineBusy() || flags.stopRequested)
        return;
    const bool watching = options.checked(QStringLiteral("checkbox12"));
    if (watching)
        for (const QString& folder : watchedFolders())
            pendingInput.append(folder);
    if (flags.engineBusy() || flags.pendingScanBusy || pendingInput.isEmpty()) return;

    const bool toFront = !watching && options.checked(QStringLiteral("tofront"));
    if (toFront) m_host.raiseMainWindow();
    scanTimer.stop();
    flags.pendingScanBusy = true;
    scanLists.listBox2 = pendingInput.entries();
    std::stable_sort(
        scanLists.listBox2.begin(), scanLists.listBox2.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    pendingInput.clear();
    m_waitingForWriters = false;
    scanList(scanLists.listBox2);
    // Files still being written are looked at again at the next tick.
    if (m_waitingForWriters) scanTimer.start();
    if (toFront) m_host.activateMainWindow(); // ForceForeground
    scanLists.clear();
    flags.pendingScanBusy = false;
    if (!flags.stopRequested && options.checked(QStringLiteral("checkbox2"))) {
        for (int row = 1; row < queue.rowCount(); ++row) {
            if (queue.cell(row, Q::Convert) == QLatin1String("Yes")) {
                emit automaticConversionDue();
                break;
            }
        }
    }
    flags.pendingScanBusy = false;
}

} // namespace kestrova
