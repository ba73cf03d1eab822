#include "app/gui/DevicePanelView.h"

#include "app/MainCore.h"
#include "app/gui/AccessKeys.h"
#include "app/gui/OptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

QComboBox* Choice(Options& options, const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    BindChoice(box, options, QLatin1String(name));
    return box;
}

QDoubleSpinBox* Number(Options& options, const char* name, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    BindNumber(box, options, QLatin1String(name));
    return box;
}

QCheckBox* Check(Options& options, const char* name, QWidget* parent)
{
    auto* box =
        new QCheckBox(QLatin1String(Options::definition(QLatin1String(name))->caption), parent);
    BindCheck(box, options, QLatin1String(name));
    return box;
}

// A bar with a label that shows its number.
QWidget* Slider(Options& options, const char* name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QSlider(Qt::Horizontal, row);
    auto* value = new QLabel(row);
    value->setMinimumWidth(24);
    BindSlider(bar, value, options, QLatin1String(name));
    layout->addWidget(bar, 1);
    layout->addWidget(value);
    return row;
}

} // namespace

DevicePanelView::DevicePanelView(MainCore& core, std::function<void(const QString&)> openWebPage,
                                 QWidget* parent)
    : QWidget(parent)
    , m_core(core)
    , m_openWebPage(std::move(openWebPage))
{
    setObjectName(QStringLiteral("device"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildDeviceColumn(), 1);
    layout->addWidget(buildQualityColumn(), 1);
    connect(&m_core.devicePanel, &DevicePanel::devicePanelChanged, this,
            &DevicePanelView::showPanelState);
    showPanelState();
}

QWidget* DevicePanelView::buildDeviceColumn()
{
    Options& options = m_core.options;
    auto* group = new QGroupBox(QStringLiteral("Video Player device:"), this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Choice(options, "brand", group));
    layout->addWidget(Choice(options, "model", group));

    auto* deviceButtons = new QHBoxLayout;
    for (const char* caption : {"Add device", "Del. device", "Clear All"}) {
        auto* button = new QPushButton(WithAccessKey(QLatin1String(caption)), group);
        button->setObjectName(QLatin1String(caption));
        deviceButtons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, caption] {
            if (qstrcmp(caption, "Add device") == 0)
                m_core.devicePanel.addDeviceClick();
            else if (qstrcmp(caption, "Del. device") == 0)
                m_core.devicePanel.deleteDeviceClick();
            else
                m_core.devicePanel.clearAllClick();
        });
    }
    layout->addLayout(deviceButtons);

    m_multiDevice = new QWidget(group);
    m_multiDevice->setObjectName(QStringLiteral("panel11"));
    auto* multi = new QFormLayout(m_multiDevice);
    multi->setContentsMargins(0, 0, 0, 0);
    multi->addRow(QStringLiteral("Multi-device list:"), Choice(options, "multidevicebox", group));
    layout->addWidget(m_multiDevice);

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(options.text(QStringLiteral("searchbox")), group);
    m_search->setObjectName(QStringLiteral("searchbox"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textEdited, &options, [&options](const QString& text) {
        options.setText(QStringLiteral("searchbox"), text);
    });
    connect(m_search, &QLineEdit::returnPressed, &m_core.devicePanel, &DevicePanel::searchClick);
    m_searchButton = new QPushButton(group);
    m_searchButton->setObjectName(QStringLiteral("searchbutton"));
    connect(m_searchButton, &QPushButton::clicked, &m_core.devicePanel, &DevicePanel::searchClick);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchButton);
    layout->addLayout(searchRow);

    m_results = new QListWidget(group);
    m_results->setObjectName(QStringLiteral("searchresults"));
    connect(m_results, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_core.devicePanel.selectDeviceEntry(item->text()); });
    // Enter on a result chooses it too.
    connect(m_results, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { m_core.devicePanel.selectDeviceEntry(item->text()); });
    layout->addWidget(m_results, 1);
    return group;
}

QWidget* DevicePanelView::buildQualityColumn()
{
    Options& options = m_core.options;
    auto* group = new QGroupBox(QStringLiteral("Quality"), this);
    auto* form = new QFormLayout(group);

    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(Choice(options, "codec", group), 1);
    m_info = new QPushButton(WithAccessKey(QStringLiteral("Info")), group);
    m_info->setObjectName(QStringLiteral("info"));
    connect(m_info, &QPushButton::clicked, this,
            [this] { m_openWebPage(DevicePanel::deviceInfoPath()); });
    formatRow->addWidget(m_info);
    form->addRow(QStringLiteral("Conversion format:"), formatRow);
    form->addRow(QStringLiteral("Player Screensize:"), Choice(options, "screensize", group));
    form->addRow(QStringLiteral("Video quality (Kbps):"), Number(options, "vq", group));
    form->addRow(QStringLiteral("Sound quality (Kbps):"), Number(options, "aq", group));
    form->addRow(QStringLiteral("Audio mode:"), Choice(options, "ac", group));
    form->addRow(QStringLiteral("Volume:"), Slider(options, "jvtrackbar1", group));
    form->addRow(QStringLiteral("Framerate:"), Slider(options, "frps", group));

    // The passes sit on a panel that is never shown.
    auto* passes = Choice(options, "pass", group);
    passes->setVisible(false);

    auto* ratingRow = new QHBoxLayout;
    auto* ratingCheck = Check(options, "spSkinCheckRadioBox9", group);
    auto* rating = Number(options, "rating", group);
    ratingRow->addWidget(ratingCheck);
    ratingRow->addWidget(rating, 1);
    m_ratingControls = {ratingCheck, rating};
    form->addRow(ratingRow);

    auto* crfRow = new QHBoxLayout;
    crfRow->addWidget(Check(options, "dCRF", group));
    crfRow->addWidget(Number(options, "dCRFvalue", group), 1);
    form->addRow(crfRow);
    form->addRow(Check(options, "spSkinCheckRadioBox10", group));

    // The output folder of the current target.
    auto* outputRow = new QHBoxLayout;
    auto* output = new QLineEdit(m_core.folders.outputFolder, group);
    output->setObjectName(QStringLiteral("jvedit2"));
    output->setReadOnly(true);
    connect(&m_core.devicePanel, &DevicePanel::outputFolderChanged, output, &QLineEdit::setText);
    connect(&m_core.devicePanel, &DevicePanel::devicePanelChanged, output,
            [this, output] { output->setText(m_core.folders.outputFolder); });
    auto* browse = new QPushButton(WithAccessKey(QStringLiteral("Browse")), group);
    browse->setObjectName(QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select destination folder"), m_core.folders.outputFolder);
        if (!chosen.isEmpty()) m_core.devicePanel.browseOutputFolder(chosen);
    });
    auto* edit = new QPushButton(WithAccessKey(QStringLiteral("Edit")), group);
    edit->setObjectName(QStringLiteral("Edit"));
    connect(edit, &QPushButton::clicked, this, &DevicePanelView::manualDestination);
    outputRow->addWidget(output, 1);
    outputRow->addWidget(browse);
    outputRow->addWidget(edit);
    form->addRow(QStringLiteral("Video output folder:"), outputRow);
    return group;
}

void DevicePanelView::showPanelState()
{
    const DevicePanelState& state = m_core.devicePanel.state();
    m_info->setVisible(state.infoVisible);
    for (QWidget* control : std::as_const(m_ratingControls))
        control->setVisible(state.screenRatingVisible);
    m_multiDevice->setVisible(state.multiDeviceVisible);
    m_searchButton->setText(WithAccessKey(state.searchCaption));
    m_searchButton->setEnabled(state.searchEnabled);
    if (state.searchCaption != QLatin1String("search")) m_searchButton->repaint();
    if (m_shownResults == state.searchResults) return;
    m_shownResults = state.searchResults;
    m_results->clear();
    m_results->addItems(m_shownResults);
}

void DevicePanelView::manualDestination()
{
    bool ok = false;
    const QString folder = QInputDialog::getText(
        this, QStringLiteral("Manual Folder Input"),
        QStringLiteral("Please type the full path for your destination folder"), QLineEdit::Normal,
        m_core.folders.outputFolder, &ok);
    if (ok && !folder.trimmed().isEmpty()) m_core.devicePanel.setOutputFolder(folder.trimmed());
}

bool DevicePanelView::eventFilter(QObject* watched, QEvent* event)
{
    // A click in the search box selects its whole text.
    if (watched == m_search && event->type() == QEvent::MouseButtonPress)
        QTimer::singleShot(0, m_search, &QLineEdit::selectAll);
    return QWidget::eventFilter(watched, event);
}

DeviceListPage::DeviceListPage(MainCore& core, QWidget* parent)
    : QWidget(parent)
    , m_core(core)
{
    setObjectName(QStringLiteral("devicelist"));
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(m_core.devicePanel.state().deviceListStatus, this);
    m_status->setObjectName(QStringLiteral("devicelistcount"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("devicelistbox"));
    layout->addWidget(m_status);
    layout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_core.devicePanel.selectDeviceEntry(item->text()); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { m_core.devicePanel.selectDeviceEntry(item->text()); });
    connect(&m_core.devicePanel, &DevicePanel::devicePanelChanged, this, &DeviceListPage::showList);
}

void DeviceListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_core.devicePanel.openDeviceList();
    showList();
}

void DeviceListPage::showList()
{
    const DevicePanelState& state = m_core.devicePanel.state();
    m_status->setText(state.deviceListStatus);
    if (m_filled || !state.deviceListBuilt) return;
    m_list->setUpdatesEnabled(false);
    m_list->addItems(state.deviceList);
    m_list->setUpdatesEnabled(true);
    m_filled = true;
}

} // namespace kestrova
