#include "app/gui/DevicePanelView.h"

#include "app/MainCore.h"
#include "app/gui/AccessKeys.h"
#include "app/gui/OptionsPage.h"
#include "app/gui/ProfileControls.h"
#include "catalogue/DeviceSelection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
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

// The brand selector: the makers first, then, under a separator and a heading, the categories
// (formats, purposes, kinds of device). Each brand item holds the index of its brand in the
// option's list, which stays in catalogue order: a stored choice keeps pointing at its brand.
void FillBrandBox(QComboBox* box, const QStringList& brands, int current)
{
    box->clear();
    QList<int> categories;
    for (int index = 0; index < brands.size(); ++index) {
        if (IsCategoryBrand(brands[index]))
            categories << index;
        else
            box->addItem(brands[index], index);
    }
    if (!categories.isEmpty()) {
        box->insertSeparator(box->count());
        box->addItem(QStringLiteral("Categories"));
        if (auto* model = qobject_cast<QStandardItemModel*>(box->model())) {
            QStandardItem* heading = model->item(box->count() - 1);
            heading->setFlags(Qt::NoItemFlags);
            QFont font = box->font();
            font.setBold(true);
            heading->setFont(font);
        }
        for (const int index : std::as_const(categories))
            box->addItem(brands[index], index);
    }
    box->setCurrentIndex(current < 0 ? -1 : box->findData(current));
}

QComboBox* BrandChoice(Options& options, QWidget* parent)
{
    const QString name = QStringLiteral("brand");
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setPlaceholderText(QStringLiteral("Choose a brand"));
    box->setToolTip(QStringLiteral("The maker of your device; below the makers, the categories: "
                                   "containers, purposes and kinds of device."));
    FillBrandBox(box, options.items(name), options.index(name));
    QObject::connect(&options, &Options::itemsChanged, box,
                     [box, &options, name](const QString& which) {
                         if (which != name) return;
                         const QSignalBlocker block(box);
                         FillBrandBox(box, options.items(name), options.index(name));
                     });
    QObject::connect(&options, &Options::changed, box, [box, &options, name](const QString& which) {
        if (which != name) return;
        const QSignalBlocker block(box);
        const int current = options.index(name);
        box->setCurrentIndex(current < 0 ? -1 : box->findData(current));
    });
    QObject::connect(box, &QComboBox::currentIndexChanged, &options,
                     [box, &options, name](int row) {
                         bool ok = false;
                         const int index = box->itemData(row).toInt(&ok);
                         if (row >= 0 && ok) options.setIndex(name, index);
                     });
    return box;
}

// The model selector; each quality variant says what it is in its tool tip.
QComboBox* ModelChoice(Options& options, const DeviceTable& devices, QWidget* parent)
{
    auto* box = Choice(options, "model", parent);
    box->setToolTip(QStringLiteral("The model of your device. ") + QualityVariantsNote());
    const auto explainVariants = [box, &options, &devices] {
        const QString brand = options.choiceText(QStringLiteral("brand"));
        for (int row = 0; row < box->count(); ++row) {
            const QString text = QualityVariantText(devices.variantOf(brand, box->itemText(row)));
            box->setItemData(row, text.isEmpty() ? QVariant() : QVariant(text), Qt::ToolTipRole);
        }
    };
    explainVariants();
    // Connected after the binding: the items are in place when this runs.
    QObject::connect(&options, &Options::itemsChanged, box,
                     [explainVariants](const QString& which) {
                         if (which == QLatin1String("model")) explainVariants();
                     });
    return box;
}

} // namespace

// A list of "brand > model" entries: a click or the arrow keys show what the entry is in the
// detail line; a double click, Enter or "Select" chooses it for the current target.
class DeviceEntryChooser : public QObject {
public:
    DeviceEntryChooser(DevicePanel& panel, QListWidget* list, QLabel* detail, QPushButton* select)
        : QObject(list)
        , m_panel(panel)
        , m_list(list)
        , m_detail(detail)
        , m_select(select)
    {
        m_detail->setWordWrap(true);
        m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_select->setEnabled(false);
        m_list->installEventFilter(this);
        connect(m_list, &QListWidget::currentItemChanged, this, [this] { preview(); });
        connect(m_list, &QListWidget::itemClicked, this, [this] { preview(); });
        connect(m_list, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem* item) { choose(item); });
        connect(m_select, &QPushButton::clicked, this, [this] { choose(m_list->currentItem()); });
    }

    // The list was filled again: nothing is looked at.
    void clearPreview()
    {
        m_detail->clear();
        m_select->setEnabled(false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_list && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->currentItem()) {
                choose(m_list->currentItem());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void preview()
    {
        const QListWidgetItem* item = m_list->currentItem();
        const QString detail = item ? m_panel.describeDeviceEntry(item->text()) : QString();
        m_detail->setText(detail);
        m_select->setEnabled(!detail.isEmpty());
    }
    void choose(const QListWidgetItem* item)
    {
        if (item) m_panel.selectDeviceEntry(item->text());
    }

    DevicePanel& m_panel;
    QListWidget* m_list;
    QLabel* m_detail;
    QPushButton* m_select;
};

namespace {

// The detail line and the "Select" button under a list of entries.
QHBoxLayout* DetailRow(QLabel** detail, QPushButton** select, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    *detail = new QLabel(parent);
    (*detail)->setObjectName(QStringLiteral("devicedetail"));
    *select = new QPushButton(WithAccessKey(QStringLiteral("Select")), parent);
    (*select)->setObjectName(QStringLiteral("Select"));
    (*select)->setToolTip(QStringLiteral("Choose the entry for the current device (a double "
                                         "click or Enter does the same)"));
    row->addWidget(*detail, 1);
    row->addWidget(*select);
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
    m_brand = BrandChoice(options, group);
    layout->addWidget(m_brand);
    layout->addWidget(ModelChoice(options, m_core.devicePanel.devices, group));
    auto* variants = new QLabel(QualityVariantsNote(), group);
    variants->setObjectName(QStringLiteral("variantnote"));
    variants->setWordWrap(true);
    layout->addWidget(variants);

    // `panel6`: the saved profiles.
    m_profiles = new ProfileControls(m_core, this);
    layout->addWidget(m_profiles->buildPanel(group));

    auto* deviceButtons = new QHBoxLayout;
    for (const char* caption : {"Add device", "Del. device", "Clear All", "Save profile"}) {
        auto* button = new QPushButton(WithAccessKey(QLatin1String(caption)), group);
        button->setObjectName(QLatin1String(caption));
        deviceButtons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, caption] {
            if (qstrcmp(caption, "Add device") == 0) {
                m_core.devicePanel.addDeviceClick();
                // The new target starts on the brand selector.
                const MultiDeviceList& dq = m_core.devicePanel.dq;
                if (!dq.isChosen(dq.currentIndex())) m_brand->setFocus(Qt::OtherFocusReason);
            } else if (qstrcmp(caption, "Del. device") == 0)
                m_core.devicePanel.deleteDeviceClick();
            else if (qstrcmp(caption, "Save profile") == 0)
                m_profiles->saveProfile();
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
    m_searchPause = new QTimer(this);
    m_searchPause->setSingleShot(true);
    m_searchPause->setInterval(SearchPauseMs);
    connect(m_searchPause, &QTimer::timeout, this, &DevicePanelView::searchAfterPause);
    connect(m_search, &QLineEdit::textEdited, this, &DevicePanelView::searchTextEdited);
    connect(m_search, &QLineEdit::returnPressed, m_searchPause, &QTimer::stop);
    connect(m_search, &QLineEdit::returnPressed, &m_core.devicePanel, &DevicePanel::searchClick);
    m_searchButton = new QPushButton(group);
    m_searchButton->setObjectName(QStringLiteral("searchbutton"));
    connect(m_searchButton, &QPushButton::clicked, m_searchPause, &QTimer::stop);
    connect(m_searchButton, &QPushButton::clicked, &m_core.devicePanel, &DevicePanel::searchClick);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchButton);
    layout->addLayout(searchRow);

    m_results = new QListWidget(group);
    m_results->setObjectName(QStringLiteral("searchresults"));
    layout->addWidget(m_results, 1);
    QLabel* detail = nullptr;
    QPushButton* select = nullptr;
    layout->addLayout(DetailRow(&detail, &select, group));
    m_resultsChooser = new DeviceEntryChooser(m_core.devicePanel, m_results, detail, select);
    return group;
}

QWidget* DevicePanelView::buildQualityColumn()
{
    Options& options = m_core.options;
    auto* group = new QGroupBox(QStringLiteral("Quality"), this);
    auto* form = new QFormLayout(group);

    // The conversion-format panel: the format and its "Info" button.
    auto* formatPanel = new QWidget(group);
    formatPanel->setObjectName(QStringLiteral("formatpanel"));
    auto* formatRow = new QHBoxLayout(formatPanel);
    formatRow->setContentsMargins(0, 0, 0, 0);
    formatRow->addWidget(Choice(options, "codec", formatPanel), 1);
    m_info = new QPushButton(WithAccessKey(QStringLiteral("Info")), formatPanel);
    m_info->setObjectName(QStringLiteral("info"));
    connect(m_info, &QPushButton::clicked, this,
            [this] { m_openWebPage(DevicePanel::deviceInfoPath()); });
    formatRow->addWidget(m_info);
    form->addRow(QStringLiteral("Conversion format:"), formatPanel);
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
    if (m_shownResults != state.searchResults) showResults(state.searchResults);
}

void DevicePanelView::showResults(const QStringList& results)
{
    m_shownResults = results;
    m_results->clear();
    m_results->addItems(m_shownResults);
    m_resultsChooser->clearPreview();
}

void DevicePanelView::searchTextEdited(const QString& text)
{
    m_core.options.setText(QStringLiteral("searchbox"), text);
    // The results of another text do not stand for this one.
    if (m_shownResults == QStringList{QStringLiteral("no results...")}) showResults({});
    m_searchPause->start();
}

void DevicePanelView::searchAfterPause()
{
    if (m_search->text().trimmed().isEmpty()) {
        showResults({});
        return;
    }
    m_core.devicePanel.searchClick();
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
    // The down arrow goes on from the search box to the results.
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_results->count() > 0) {
        m_results->setFocus(Qt::TabFocusReason);
        if (!m_results->currentItem()) m_results->setCurrentRow(0);
        return true;
    }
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
    QLabel* detail = nullptr;
    QPushButton* select = nullptr;
    layout->addLayout(DetailRow(&detail, &select, this));
    new DeviceEntryChooser(m_core.devicePanel, m_list, detail, select);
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
