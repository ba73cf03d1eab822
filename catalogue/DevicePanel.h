#pragma once

#include "catalogue/DeviceTable.h"
#include "catalogue/FormatTable.h"
#include "catalogue/MultiDeviceList.h"

#include <QObject>
#include <QStringList>

namespace kestrova {

class AppLog;
class CoreHost;
class Flags;
class Options;
class SpecialFolders;
class ViewState;
struct WorkingFolders;

// What the device panel shows besides its option controls.
struct DevicePanelState {
    bool infoVisible = false;         // the "Info" button
    bool screenRatingVisible = false; // "Screenrating:" and its value
    bool multiDeviceVisible = false;  // `panel11` with the `multidevicebox` selector
    QString searchCaption = QStringLiteral("search");
    bool searchEnabled = true;
    QStringList searchResults;
    bool deviceListBuilt = false; // the "Device list" page is built once per run
    QStringList deviceList;
    QString deviceListStatus = QStringLiteral("Generating device list, please wait..");
};

// The device panel and the target list: the catalogue (formats and devices), the targets of
// a conversion (`dq`), the brand, model and format selectors, the quality controls, the device
// search and the output folder kept in each target. Every control writes its column of the
// current target.
class DevicePanel : public QObject {
    Q_OBJECT
public:
    DevicePanel(Flags& flags, AppLog& log, Options& options, WorkingFolders& folders,
                const SpecialFolders& specialFolders, ViewState& views, CoreHost& host,
                QObject* parent = nullptr);

    FormatTable codecgrid; // conversion formats
    DeviceTable devices;   // device catalogue
    MultiDeviceList dq;    // target devices; the panel edits the current one

    const DevicePanelState& state() const { return m_state; }

    // Whether the user chose the targets: a device picked (a search result or device-list
    // entry, the brand or model selector, "Add device"), or targets restored from the saved
    // state or the settings. The default device that fills the first target at start-up is
    // no choice: "Go" asks for one first. The run reads the flag by reference.
    const bool& deviceChosen() const { return m_deviceChosen; }
    void setDeviceChosen(bool chosen);
    // The targets as the queue page shows them: "Apple > iPhone 4", or "2 devices: Apple >
    // iPhone 4, Generic > AVI"; and their output folders (each once, in target order).
    QString targetsText() const;
    QStringList targetOutputFolders() const;
    // The path of the maker's page on the FAST, HQ and HQXT profiles, opened by "Info".
    static QString deviceInfoPath()
    {
        return QStringLiteral("/video-device-profile-types-fast-hq-hqxt/");
    }

    // The format table and then the device table, at start-up.
    void buildCatalogueTables();
    // Select model: copies the selected catalogue row into the current target.
    void selectModel();
    // The search button, or Enter in the search box.
    void searchClick();
    // A search result or device-list entry ("brand > model") was chosen.
    void selectDeviceEntry(const QString& entry);
    // The detail line of an entry that is only looked at: "brand > model: " and what choosing
    // it gives (DeviceSummary); empty for "no results..." or an entry not in the catalogue.
    QString describeDeviceEntry(const QString& entry) const;
    // The "Device list" page is opened.
    void openDeviceList();
    // `dqClick`: loads the current target into the controls.
    void dqClick();
    // "Add device", "Del. device", "Clear All" and the `multidevicebox` selector.
    void addDeviceClick();
    void deleteDeviceClick();
    void clearAllClick();
    // The selector shows the targets of `dq` again (after the list was replaced).
    void refreshDeviceSelector();
    // The output folder, kept in the current target: "Browse" (after its dialog, with the
    // access test and the removable-drive warning), and "Edit" or a changed label (as given).
    void browseOutputFolder(const QString& chosen);
    void setOutputFolder(const QString& folder);
    // An output folder the conversion cannot write to is replaced by the Videos folder.
    void outputFolderAccessTest();
    // A changed option that is one of the panel's controls; false for any other option.
    bool controlChanged(const QString& name);

signals:
    void devicePanelChanged();
    void outputFolderChanged(const QString& folder);
    // The targets, their output folders or whether the user chose them changed.
    void targetsChanged();
    // The size estimates of the queue and the free space shown depend on what changed.
    void sizeEstimatesDue();
    void freeSpaceDue();

private:
    void buildDeviceTable();
    void brandChange(bool fromSelector);
    void showDeviceSettings(); // brand-change steps 1 and 2
    void formatChange();
    void audioRateChange();
    void audioModeChange();
    void writeTargetNumber(const QString& control, int column, int factor = 1);
    void writeTargetCheck(const QString& control, int column);
    void setMultiDeviceEntry(int target, const QString& model);
    void multiDeviceChange();
    // A target without a device: the brand selector shows no brand and the model selector no
    // models until the user picks one.
    void awaitDeviceChoiceIfEmpty();
    void loadNumber(const QString& control, int value, int column, int factor = 1);
    void writeLog(const QString& message);

    Flags& flags;
    AppLog& m_log;
    Options& options;
    WorkingFolders& folders;
    const SpecialFolders& specialFolders;
    ViewState& views;
    CoreHost& m_host;
    DevicePanelState m_state;
    bool m_deviceChosen = false;
};

} // namespace kestrova
