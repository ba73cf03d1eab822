// The multi-device list's buttons and selector, and the output folder kept in each target.
#include "app/CoreHost.h"
#include "app/MainCore.h"
#include "app/RemovableDrive.h"
#include "app/Version.h"

namespace kestrova {

void MainCore::refreshDeviceSelector()
{
    const GridClicksPause pause(flags);
    options.setItems(QStringLiteral("multidevicebox"), dq.selectorEntries());
    options.setIndex(QStringLiteral("multidevicebox"), dq.currentIndex() - 1);
    const bool several = dq.deviceCount() >= 2;
    if (m_devicePanel.multiDeviceVisible != several) {
        m_devicePanel.multiDeviceVisible = several;
        emit devicePanelChanged();
    }
}

void MainCore::addDeviceClick()
{
    if (!m_host.ask(ProductName, QStringLiteral("Are you sure you want to add\ranother device?\r\r"
                                                "Each item in the queue will be\rconverted once "
                                                "per device!")))
        return;
    dq.addDevice();
    refreshDeviceSelector();
}

void MainCore::deleteDeviceClick()
{
    if (!dq.deleteDevice()) return;
    refreshDeviceSelector();
    dqClick();
}

void MainCore::clearAllClick()
{
    dq.clearAll();
    {
        const GridClicksPause pause(flags);
        options.setItems(QStringLiteral("multidevicebox"), {});
    }
    if (m_devicePanel.multiDeviceVisible) {
        m_devicePanel.multiDeviceVisible = false;
        emit devicePanelChanged();
    }
    flags.gridClicksEnabled = true;
    selectModel();
}

void MainCore::multiDeviceChange()
{
    if (!flags.gridClicksEnabled) return;
    dq.setCurrentIndex(options.index(QStringLiteral("multidevicebox")) + 1);
    dqClick();
}

void MainCore::setOutputFolder(const QString& folder)
{
    folders.outputFolder = WithTrailingSlash(folder);
    dq.current()[DeviceRow::Output] = folders.outputFolder;
    showFreeSpace();
    emit outputFolderChanged(folders.outputFolder);
}

void MainCore::browseOutputFolder(const QString& chosen)
{
    QString folder = chosen;
    while (folder.contains(QLatin1String("//")))
        folder.replace(QLatin1String("//"), QLatin1String("/"));
    folders.outputFolder = folder;
    outputFolderAccessTest();
    if (options.checked(QStringLiteral("drivewarning")) && IsRemovableDrive(folders.outputFolder)) {
        m_host.inform(ProductName,
                      QStringLiteral("Your output folder location set to a removable drive. (") +
                          folders.outputFolder +
                          QStringLiteral(")\r\rPlease dont point the output folder directly to "
                                         "your device, because this can cause conversion "
                                         "issues."));
        options.setChecked(QStringLiteral("drivewarning"), false);
    }
    setOutputFolder(folders.outputFolder);
    if (flags.conversionActive) views.show(View::Status);
}

} // namespace kestrova
