// The multi-device list's buttons and selector, and the output folder kept in each target.
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/RemovableDrive.h"
#include "base/SpecialFolders.h"
#include "base/Version.h"
#include "base/Views.h"
#include "base/WorkingFolders.h"
#include "catalogue/DevicePanel.h"
#include "settings/Options.h"

namespace kestrova {

void DevicePanel::refreshDeviceSelector()
{
    const GridClicksPause pause(flags);
    options.setItems(QStringLiteral("multidevicebox"), dq.selectorEntries());
    options.setIndex(QStringLiteral("multidevicebox"), dq.currentIndex() - 1);
    const bool several = dq.deviceCount() >= 2;
    if (m_state.multiDeviceVisible != several) {
        m_state.multiDeviceVisible = several;
        emit devicePanelChanged();
    }
    emit targetsChanged();
}

void DevicePanel::addDeviceClick()
{
    if (!m_host.ask(ProductName, QStringLiteral("Are you sure you want to add\ranother device?\r\r"
                                                "Each item in the queue will be\rconverted once "
                                                "per device!")))
        return;
    dq.addDevice();
    refreshDeviceSelector();
    dqClick(); // the output folder
    awaitDeviceChoiceIfEmpty();
}

void DevicePanel::awaitDeviceChoiceIfEmpty()
{
    if (dq.isChosen(dq.currentIndex())) return;
    options.setIndex(QStringLiteral("brand"), -1); // the model selector empties with it
}

void DevicePanel::deleteDeviceClick()
{
    if (!dq.deleteDevice()) return;
    refreshDeviceSelector();
    dqClick();
    awaitDeviceChoiceIfEmpty();
}

void DevicePanel::clearAllClick()
{
    dq.clearAll();
    {
        const GridClicksPause pause(flags);
        options.setItems(QStringLiteral("multidevicebox"), {});
    }
    if (m_state.multiDeviceVisible) {
        m_state.multiDeviceVisible = false;
        emit devicePanelChanged();
    }
    flags.gridClicksEnabled = true;
    selectModel();
    emit targetsChanged();
}

void DevicePanel::multiDeviceChange()
{
    if (!flags.gridClicksEnabled) return;
    dq.setCurrentIndex(options.index(QStringLiteral("multidevicebox")) + 1);
    dqClick();
    awaitDeviceChoiceIfEmpty();
}

void DevicePanel::setOutputFolder(const QString& folder)
{
    folders.outputFolder = WithTrailingSlash(folder);
    dq.current()[DeviceRow::Output] = folders.outputFolder;
    emit freeSpaceDue();
    emit outputFolderChanged(folders.outputFolder);
    emit targetsChanged();
}

void DevicePanel::browseOutputFolder(const QString& chosen)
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

void DevicePanel::outputFolderAccessTest()
{
    if (FolderAccessTest(folders.outputFolder)) return;
    m_host.inform(ProductName,
                  QStringLiteral("Can not use ") + folders.outputFolder +
                      QStringLiteral(" for your conversions !\r\r"
                                     "The location is inaccessible for the conversion.\r"
                                     "Please use a different location (or the default Videos "
                                     "location),\r"
                                     "and transfer the videos over after the conversion is "
                                     "completed."));
    folders.outputFolder = WithTrailingSlash(specialFolders.myVideos());
}

} // namespace kestrova
