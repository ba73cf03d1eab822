// The device panel: brand and model selectors, the format selector, the quality controls
// and the device search. Every control writes its column of the current target of `dq`.
#include "catalogue/DevicePanel.h"

#include "base/Flags.h"
#include "base/Views.h"
#include "catalogue/DeviceSelection.h"
#include "settings/Options.h"

namespace kestrova {

namespace {

const QString Brand = QStringLiteral("brand");
const QString Model = QStringLiteral("model");
const QString Codec = QStringLiteral("codec");
const QString AudioRate = QStringLiteral("aq");
const QString AudioModeControl = QStringLiteral("ac");

} // namespace

bool DevicePanel::controlChanged(const QString& name)
{
    using R = DeviceRow;
    if (name == Brand) {
        brandChange(true);
    } else if (name == Model) {
        // With grid clicks on, the model selector (or the brand selector, which selects the
        // brand's first model) was changed by the user: that is the user's choice of device.
        const bool byUser = flags.gridClicksEnabled;
        selectModel();
        if (byUser && !dq.current()[DeviceRow::Model].isEmpty()) setDeviceChosen(true);
    } else if (name == Codec) {
        formatChange();
    } else if (name == QLatin1String("screensize")) {
        if (options.index(name) >= 0) dq.current()[R::Resolution] = options.choiceText(name);
    } else if (name == QLatin1String("vq")) {
        writeTargetNumber(name, R::VideoRate);
        emit sizeEstimatesDue();
    } else if (name == AudioRate) {
        audioRateChange();
    } else if (name == AudioModeControl) {
        audioModeChange();
    } else if (name == QLatin1String("jvtrackbar1")) {
        writeTargetNumber(name, R::Volume);
    } else if (name == QLatin1String("frps")) {
        writeTargetNumber(name, R::FrameRate);
    } else if (name == QLatin1String("pass")) {
        dq.current()[R::Passes] = QString::number(options.index(name) + 1);
    } else if (name == QLatin1String("spSkinCheckRadioBox9")) {
        writeTargetCheck(name, R::ScreenRatingOn);
    } else if (name == QLatin1String("rating")) {
        writeTargetNumber(name, R::ScreenRating);
    } else if (name == QLatin1String("dCRF")) {
        writeTargetCheck(name, R::ConstantQuality);
    } else if (name == QLatin1String("dCRFvalue")) {
        writeTargetNumber(name, R::QualityValue);
    } else if (name == QLatin1String("spSkinCheckRadioBox10")) {
        writeTargetCheck(name, R::FullUpscaling);
    } else if (name == QLatin1String("multidevicebox")) {
        multiDeviceChange();
    } else if (name == QLatin1String("jvtrackbar2")) {
        writeTargetNumber(name, R::Brightness, 5);
    } else if (name == QLatin1String("jvtrackbar3")) {
        writeTargetNumber(name, R::Contrast, 5);
    } else {
        return false;
    }
    return true;
}

void DevicePanel::writeTargetNumber(const QString& control, int column, int factor)
{
    dq.current()[column] = QString::number(options.integer(control) * factor);
}

void DevicePanel::writeTargetCheck(const QString& control, int column)
{
    dq.current()[column] = options.checked(control) ? QStringLiteral("Yes") : QString();
}

void DevicePanel::showDeviceSettings()
{
    views.show(View::Device);
    const bool handheld = options.choiceText(Brand) == QLatin1String("HandheldPC");
    if (m_state.screenRatingVisible == handheld) return;
    m_state.screenRatingVisible = handheld;
    emit devicePanelChanged();
}

void DevicePanel::brandChange(bool fromSelector)
{
    showDeviceSettings();
    if (!fromSelector) return;
    // New items leave no model selected, so selecting the first one below is a change.
    options.setItems(Model, devices.models(options.choiceText(Brand)));
    writeLog(QStringLiteral(" "));
    if (flags.gridClicksEnabled && !options.items(Model).isEmpty()) options.setIndex(Model, 0);
}

void DevicePanel::selectModel()
{
    views.show(View::Device);
    if (!flags.gridClicksEnabled) return;
    if (dq.currentIndex() <= 0) dq.setCurrentIndex(1);
    {
        const GridClicksPause pause(flags);
        if (options.index(Brand) < 0) options.setIndex(Brand, 0);
        if (options.index(Model) < 0) options.setIndex(Model, 0);
    }
    if (options.items(Model).isEmpty()) return; // a brand without models
    const QString brand = options.choiceText(Brand);
    const QString model = options.choiceText(Model);
    const DeviceRow* row = devices.find(brand, model);
    if (!row || options.index(Model) < 0) return;

    // The whole row, the target-only columns included; loading it restores the output folder.
    DeviceRow& target = dq.current();
    target = *row;
    target[DeviceRow::VideoRate] = VariantVideoRate(model, target[DeviceRow::VideoRate]);
    flags.sizeWarningArmed = true;
    dqClick();
    setMultiDeviceEntry(dq.currentIndex(), dq.current()[DeviceRow::Model]);
    const bool handheld = dq.current()[DeviceRow::Brand] == QLatin1String("HandheldPC");
    if (m_state.screenRatingVisible != handheld) {
        m_state.screenRatingVisible = handheld;
        emit devicePanelChanged();
    }
    writeLog(brand + QLatin1Char(' ') + model + QStringLiteral(" profile selected"));
}

void DevicePanel::setMultiDeviceEntry(int target, const QString& model)
{
    QStringList entries = options.items(QStringLiteral("multidevicebox"));
    while (entries.size() < target)
        entries << QString();
    entries[target - 1] = QString::asprintf("%2.2d ", target) + model;
    const GridClicksPause pause(flags);
    options.setItems(QStringLiteral("multidevicebox"), entries);
    options.setIndex(QStringLiteral("multidevicebox"), target - 1);
}

void DevicePanel::formatChange()
{
    dq.current()[DeviceRow::Format] = options.choiceText(Codec);
    const QString model = options.choiceText(Model).toLower();
    bool info = false;
    for (const char* mark : {"hq", "hd", "fast", "1080"})
        info = info || model.contains(QLatin1String(mark));
    if (m_state.infoVisible == info) return;
    m_state.infoVisible = info;
    emit devicePanelChanged();
}

void DevicePanel::audioRateChange()
{
    const int rate = options.integer(AudioRate);
    const auto mode = AudioMode(options.index(AudioModeControl));
    const AudioMode wanted = AudioModeForRate(rate, mode);
    if (wanted != mode) options.setIndex(AudioModeControl, int(wanted));
    dq.current()[DeviceRow::AudioRate] = QString::number(options.integer(AudioRate));
    emit sizeEstimatesDue();
}

void DevicePanel::audioModeChange()
{
    const auto mode = AudioMode(options.index(AudioModeControl));
    const int rate = options.integer(AudioRate);
    const int wanted = AudioRateForMode(mode, rate);
    if (wanted != rate) options.setNumber(AudioRate, wanted);
    dq.current()[DeviceRow::Channels] = QString::number(options.index(AudioModeControl) + 1);
}

void DevicePanel::searchClick()
{
    m_state.searchCaption = QStringLiteral("searching");
    m_state.searchEnabled = false;
    m_state.searchResults.clear();
    emit devicePanelChanged();
    m_state.searchResults = SearchDevices(devices, options.text(QStringLiteral("searchbox")));
    m_state.searchCaption = QStringLiteral("search");
    m_state.searchEnabled = true;
    emit devicePanelChanged();
}

void DevicePanel::selectDeviceEntry(const QString& entry)
{
    const auto parts = SplitDeviceEntry(entry);
    if (!parts) return;
    {
        // The model list follows the brand without selecting its first model.
        const GridClicksPause pause(flags);
        options.setIndex(Brand, options.indexOf(Brand, parts->first, Qt::CaseInsensitive));
    }
    showDeviceSettings();
    {
        const GridClicksPause pause(flags);
        options.setIndex(Model, options.indexOf(Model, parts->second, Qt::CaseInsensitive));
    }
    selectModel();
    if (!dq.current()[DeviceRow::Model].isEmpty()) setDeviceChosen(true);
}

void DevicePanel::setDeviceChosen(bool chosen)
{
    if (m_deviceChosen == chosen) return;
    m_deviceChosen = chosen;
    emit targetsChanged();
}

QString DevicePanel::targetsText() const
{
    QStringList names;
    for (int target = 1; target < dq.rowCount(); ++target) {
        const DeviceRow& row = dq.row(target);
        if (!row[DeviceRow::Model].isEmpty())
            names << row[DeviceRow::Brand] + QStringLiteral(" > ") + row[DeviceRow::Model];
    }
    if (names.size() == 1) return names.first();
    if (names.isEmpty()) return QStringLiteral("no device");
    return QStringLiteral("%1 devices: ").arg(names.size()) + names.join(QStringLiteral(", "));
}

QStringList DevicePanel::targetOutputFolders() const
{
    QStringList result;
    for (int target = 1; target < dq.rowCount(); ++target) {
        const QString& folder = dq.row(target)[DeviceRow::Output];
        if (!folder.isEmpty() && !result.contains(folder)) result << folder;
    }
    return result;
}

QString DevicePanel::describeDeviceEntry(const QString& entry) const
{
    const auto parts = SplitDeviceEntry(entry);
    if (!parts) return {};
    const DeviceRow* row = devices.find(parts->first, parts->second);
    for (qsizetype index = 0; !row && index < devices.rows().size(); ++index) {
        const DeviceRow& candidate = devices.rows()[index];
        if (candidate[DeviceRow::Brand].compare(parts->first, Qt::CaseInsensitive) == 0 &&
            candidate[DeviceRow::Model].compare(parts->second, Qt::CaseInsensitive) == 0)
            row = &candidate;
    }
    if (!row) return {};
    return (*row)[DeviceRow::Brand] + QStringLiteral(" > ") + (*row)[DeviceRow::Model] +
           QStringLiteral(": ") + DeviceSummary(*row);
}

void DevicePanel::openDeviceList()
{
    if (m_state.deviceListBuilt) return;
    m_state.deviceList = devices.deviceList();
    m_state.deviceListStatus =
        QString::number(m_state.deviceList.size() - 1) + QStringLiteral(" Device profiles");
    m_state.deviceListBuilt = true;
    emit devicePanelChanged();
}

} // namespace kestrova
