#include "app/gui/MainWindow.h"

#include "app/MainCore.h"
#include "app/gui/AccessKeys.h"
#include "app/gui/AutomationPage.h"
#include "app/gui/BarLayout.h"
#include "app/gui/ControlHints.h"
#include "app/gui/CustomPage.h"
#include "app/gui/DevicePanelView.h"
#include "app/gui/FileDialogs.h"
#include "app/gui/FinishedJobBar.h"
#include "app/gui/GuiHost.h"
#include "app/gui/JobListModel.h"
#include "app/gui/OptionPages.h"
#include "app/gui/OptionsPage.h"
#include "app/gui/PowerControls.h"
#include "app/gui/QueueView.h"
#include "app/gui/UpdateControls.h"
#include "base/Version.h"
#include "settings/UpdateRelease.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

MainWindow::MainWindow(MainCore& core, GuiHost& host, QWidget* logWindow,
                       const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
    , m_core(core)
    , m_host(host)
    , m_logWindow(logWindow)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ProductName);
    m_host.setMainWindow(this);
    m_host.setWebSite(
        [this] { return update::EffectiveSite(m_core.options.text(QStringLiteral("website"))); });
    // A release page goes to the desktop's browser; the program keeps running.
    m_core.updates.setOpener([this](const QUrl& page) { m_host.openUrl(page); });
    buildViews();
    buildMenus();
    bindCore();
    bindPowerUser();
    // The preferred size, within the screen's free area (a small or highly scaled screen).
    resize(QSize(980, 640).boundedTo(screen()->availableGeometry().size()));
    ApplyControlHints(this);
    // The settings file restores a size under 1000 pixels both ways.
    connect(&m_core.lifecycle, &Lifecycle::windowSizeRestored, this,
            [this](const QSize& size) { resize(size); });
    // When start-up stops half-way the window still shows, with the loading warning.
    if (!m_core.lifecycle.startUp(arguments)) show();
    setAcceptDrops(m_core.lifecycle.acceptsDrops());
}

void MainWindow::setSecondaryWindows(QWidget* history, QWidget* about)
{
    m_historyWindow = history;
    m_aboutBox = about;
}

QWidget* MainWindow::buildAddVideos()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("addstuff"));
    auto* layout = new QVBoxLayout(panel);
    auto* row = new QHBoxLayout;
    for (const char* caption : {"Scan DVD(s)", "Add file(s)", "Add folder"}) {
        auto* button = new QPushButton(WithAccessKey(QLatin1String(caption)), panel);
        button->setObjectName(QLatin1String(caption));
        button->setMinimumHeight(48);
        row->addWidget(button);
        m_buttons.insert(QLatin1String(caption), button);
    }
    // `spSkinSpeedButton6`
    connect(m_buttons.value(QStringLiteral("Scan DVD(s)")), &QPushButton::clicked, this,
            [this] { m_core.drives.bscanClick(); });
    connect(m_buttons.value(QStringLiteral("Add file(s)")), &QPushButton::clicked, this,
            &MainWindow::addFilesClick);
    connect(m_buttons.value(QStringLiteral("Add folder")), &QPushButton::clicked, this,
            &MainWindow::addFolderClick);
    layout->addLayout(row);

    auto* history = new QWidget(panel);
    history->setObjectName(QStringLiteral("history"));
    auto* historyLayout = new QVBoxLayout(history);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->addWidget(new QLabel(QStringLiteral("Previously converted"), history));
    auto* previous = new QListWidget(history);
    previous->setObjectName(QStringLiteral("previous"));
    previous->setSelectionMode(QAbstractItemView::ExtendedSelection);
    historyLayout->addWidget(previous);
    auto* historyButtons = new QHBoxLayout;
    auto* addSelected = new QPushButton(WithAccessKey(QStringLiteral("Add selected")), history);
    addSelected->setObjectName(QStringLiteral("Add selected"));
    auto* addAll = new QPushButton(WithAccessKey(QStringLiteral("Add all")), history);
    addAll->setObjectName(QStringLiteral("Add all"));
    historyButtons->addWidget(addSelected);
    historyButtons->addWidget(addAll);
    historyButtons->addStretch();
    historyLayout->addLayout(historyButtons);
    layout->addWidget(history, 1);
    layout->addStretch();

    auto showSkipList = [this, history, previous] {
        previous->clear();
        for (const QString& entry : m_core.scanner.skipList())
            previous->addItem(entry.mid(1)); // without the force marker
        history->setVisible(!m_core.scanner.skipList().isEmpty());
    };
    connect(&m_core.scanner, &SourceScanner::skipListChanged, this, showSkipList);
    showSkipList();
    connect(addSelected, &QPushButton::clicked, this, [this, previous] {
        QStringList entries;
        for (const QListWidgetItem* item : previous->selectedItems())
            entries << m_core.scanner.skipList().value(previous->row(item));
        if (!entries.isEmpty()) m_core.scanner.addSkipped(entries);
    });
    connect(addAll, &QPushButton::clicked, this, [this] {
        if (!m_core.scanner.skipList().isEmpty())
            m_core.scanner.addSkipped(m_core.scanner.skipList());
    });
    return panel;
}

QString MainWindow::startFolder() const
{
    return DialogStartFolder(m_core.options, m_lastAddFolder);
}

void MainWindow::addFilesClick()
{
    const QStringList files =
        m_host.chooseFiles(this, QStringLiteral("Select File(s)"), startFolder(),
                           DialogFilter(m_core.scanner.fileOpenFilter));
    if (files.isEmpty()) return;
    m_lastAddFolder = QFileInfo(files.first()).absolutePath();
    m_core.scanner.addFiles(files);
}

void MainWindow::addFolderClick()
{
    const QString folder = m_host.chooseFolder(
        this, QStringLiteral("Select folder containing video files"), startFolder());
    if (!folder.isEmpty()) m_core.scanner.addFolder(folder);
}

void MainWindow::buildViews()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    buildButtonBar();
    // The page buttons on the left, the run buttons and the priority on the right; on a narrow
    // window the run buttons wrap to a second row.
    auto* buttonBar = new QWidget(central);
    buttonBar->setObjectName(QStringLiteral("buttonbar"));
    auto* bar = new BarLayout(buttonBar);
    bar->setContentsMargins(0, 0, 0, 0);
    for (const char* name :
         {"Add videos", "Queue", "Modify", "Status", "Global settings", "File History"})
        bar->addWidget(m_buttons.value(QLatin1String(name)));
    for (const char* name : {"Go", "Skip", "Wait", "Stop"})
        bar->addTrailingWidget(m_buttons.value(QLatin1String(name)));
    auto* priority = new QComboBox(buttonBar);
    priority->setObjectName(QStringLiteral("prioritybox1"));
    BindChoice(priority, m_core.options, QStringLiteral("prioritybox1"));
    auto* priorityLabel = new QLabel(WithAccessKey(QStringLiteral("Priority")), buttonBar);
    priorityLabel->setBuddy(priority);
    bar->addTrailingWidget(priorityLabel);
    bar->addTrailingWidget(priority);
    layout->addWidget(buttonBar);

    m_stack = new QStackedWidget(central);
    auto addPanel = [this](View view, QWidget* panel) {
        m_panels.insert(view, panel);
        m_stack->addWidget(panel);
    };
    addPanel(View::AddVideos, buildAddVideos());
    auto* queue = new QueueView(m_core, [this](const QUrl& url) { m_host.openUrl(url); });
    addPanel(View::Queue, queue);
    m_panels.insert(View::Selection, queue); // the settings sit beside the queue
    m_devicePanel = new DevicePanelView(m_core, [this](const QString& path) { openWebPage(path); });
    addPanel(View::Device, m_devicePanel);
    addPanel(View::Status, buildStatusView());
    addPanel(View::GlobalSettings, buildOptionPages());
    layout->addWidget(m_stack, 1);

    m_edit1 = new QLineEdit(central);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setReadOnly(true);
    m_edit1->setVisible(false);
    layout->addWidget(m_edit1);
    setCentralWidget(central);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    statusBar()->addWidget(m_status, 1);
    auto* spaceLeft = new QLabel(m_core.window.freeSpaceText(), this);
    spaceLeft->setObjectName(QStringLiteral("spaceleft"));
    spaceLeft->setContentsMargins(0, 0, 12, 0); // apart from the build text beside it
    connect(&m_core.window, &WindowState::freeSpaceTextChanged, spaceLeft, &QLabel::setText);
    statusBar()->addPermanentWidget(MakeProcessorPanel(m_core.gauges, this));
    statusBar()->addPermanentWidget(spaceLeft);
    AddUpdateControls(statusBar(), m_optionPages, m_core.updates);
}

// The conversion-status view: the job list with the outputs of the finished jobs, "Open
// folder" and "Play" for them, and the progress bar of the part that runs.
QWidget* MainWindow::buildStatusView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("conversionstatus"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* jobs = new QTableView(view);
    jobs->setObjectName(QStringLiteral("g2"));
    auto* model = new JobListModel(m_core.run, jobs);
    jobs->setModel(model);
    jobs->setSelectionBehavior(QAbstractItemView::SelectRows);
    jobs->verticalHeader()->setVisible(false);
    jobs->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    jobs->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(jobs, 1);
    layout->addWidget(new FinishedJobBar(jobs, model, m_host, view));
    auto* progress = new QProgressBar(view);
    progress->setObjectName(QStringLiteral("progressbar1"));
    progress->setRange(0, 1);
    progress->setValue(0);
    layout->addWidget(progress);
    connect(&m_core.run, &ConversionRun::progressChanged, progress,
            [progress](int value, int maximum) {
                progress->setRange(0, std::max(maximum, 1));
                progress->setValue(value);
            });
    // The end of a run reaches a user who is busy elsewhere.
    connect(&m_core.run, &ConversionRun::runFinished, this, [this] {
        if (!m_core.run.runSummary().isEmpty() && !isActiveWindow())
            m_host.notify(ProductName, m_core.run.runSummary());
    });
    return view;
}

void MainWindow::buildButtonBar()
{
    for (const char* caption : {"Add videos", "Queue", "Modify", "Status", "Global settings",
                                "File History", "Go", "Skip", "Wait", "Stop"}) {
        auto* button = new QPushButton(WithAccessKey(QLatin1String(caption)), this);
        button->setObjectName(QLatin1String(caption));
        m_buttons.insert(QLatin1String(caption), button);
    }
    connect(m_buttons.value(QStringLiteral("Add videos")), &QPushButton::clicked, this,
            [this] { showView(View::AddVideos); });
    connect(m_buttons.value(QStringLiteral("Queue")), &QPushButton::clicked, this,
            [this] { showView(View::Queue); });
    connect(m_buttons.value(QStringLiteral("Modify")), &QPushButton::clicked, this,
            [this] { showView(View::Device); });
    connect(m_buttons.value(QStringLiteral("Status")), &QPushButton::clicked, this,
            [this] { showView(View::Status); });
    connect(m_buttons.value(QStringLiteral("Global settings")), &QPushButton::clicked, this,
            [this] { m_core.views.toggleGlobalSettings(); });
    connect(m_buttons.value(QStringLiteral("File History")), &QPushButton::clicked, this,
            [this] { showWindow(m_historyWindow); });
    connect(m_buttons.value(QStringLiteral("Go")), &QPushButton::clicked, this,
            [this] { m_core.run.goClick(); });
    // One Skip button: during a disc's title scan it ends the title's scan (`skip2`), during
    // a run the current file. The two never show at once.
    connect(m_buttons.value(QStringLiteral("Skip")), &QPushButton::clicked, this, [this] {
        if (m_core.window.runButtons().discSkip)
            m_core.scanner.discs.skipClick();
        else
            m_core.run.skipClick();
    });
    connect(m_buttons.value(QStringLiteral("Wait")), &QPushButton::clicked, this,
            [this] { m_core.run.waitClick(); });
    connect(m_buttons.value(QStringLiteral("Stop")), &QPushButton::clicked, this,
            [this] { m_core.run.stopPress(); });
    // The page buttons show which page is in front: the one of the current page stays down.
    // A click that leaves the page as it was (a run keeps the status in front) moves the
    // marker back.
    m_pageButtons = new QButtonGroup(this);
    for (const char* caption : {"Add videos", "Queue", "Modify", "Status", "Global settings"}) {
        QPushButton* button = m_buttons.value(QLatin1String(caption));
        button->setCheckable(true);
        m_pageButtons->addButton(button);
        connect(button, &QPushButton::clicked, this, &MainWindow::showCurrentPage);
    }
}

QWidget* MainWindow::buildOptionPages()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("gs"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_optionPages = new QTabWidget(view);
    m_optionPages->setObjectName(QStringLiteral("optionpages"));
    // Each page scrolls, so the window keeps a size that fits a low screen.
    for (const OptionPageDef& page : OptionPageDefinitions())
        m_optionPages->addTab(BuildOptionPage(page, m_core.options, m_core.secrets),
                              QLatin1String(page.title));
    m_optionPages->addTab(new DeviceListPage(m_core), QStringLiteral("Device list"));
    if (auto* power = m_optionPages->findChild<QWidget*>(QStringLiteral("Power")))
        CompletePowerPage(power, m_core.loginManager, m_core.options);
    ConnectThumbnailFolderButtons(
        m_optionPages, m_core.options, m_core.folders,
        [this](QWidget* parent, const QString& caption, const QString& start) {
            return m_host.chooseFolder(parent, caption, start);
        });
    if (auto* automation = m_optionPages->findChild<QWidget*>(AutomationPageTitle))
        CompleteAutomationPage(automation, m_core.monitor, [this] { showWindow(m_historyWindow); });
    // "Apply" gives every queued title the streams of the chosen languages again.
    if (auto* languages = m_optionPages->findChild<QWidget*>(QStringLiteral("Language settings"))) {
        auto* apply = new QPushButton(WithAccessKey(QStringLiteral("Apply")), languages);
        apply->setObjectName(QStringLiteral("spSkinSpeedButton12"));
        apply->setToolTip(
            QStringLiteral("Choose the audio and subtitles of every queued title by these "
                           "languages again"));
        connect(apply, &QPushButton::clicked, this,
                [this] { m_core.queueControls.applyStreamDefaults(); });
        auto* page = static_cast<QBoxLayout*>(languages->layout());
        auto* applyRow = new QHBoxLayout;
        applyRow->addWidget(apply);
        applyRow->addStretch();
        page->insertLayout(page->count() - 1, applyRow); // above the closing stretch
    }
    if (auto* custom = m_optionPages->findChild<QWidget*>(CustomOptionPageTitle()))
        CompleteCustomPage(custom, m_core);
    const auto showCustomPage = [this] {
        for (int i = 0; i < m_optionPages->count(); ++i)
            if (m_optionPages->tabText(i) == CustomOptionPageTitle())
                m_optionPages->setTabVisible(i, m_core.views.customPageShown());
    };
    connect(&m_core.views, &ViewState::customPageShownChanged, this, showCustomPage);
    showCustomPage();
    layout->addWidget(m_optionPages, 1);
    auto* row = new QHBoxLayout;
    for (const char* caption : {"Start over", "Reset to defaults"}) {
        auto* button = new QPushButton(WithAccessKey(QLatin1String(caption)), view);
        button->setObjectName(QLatin1String(caption));
        row->addWidget(button);
        m_buttons.insert(QLatin1String(caption), button);
    }
    row->addStretch();
    layout->addLayout(row);
    connect(m_buttons.value(QStringLiteral("Start over")), &QPushButton::clicked, this,
            [this] { m_core.lifecycle.startOver(); });
    connect(m_buttons.value(QStringLiteral("Reset to defaults")), &QPushButton::clicked, this,
            [this] { m_core.lifecycle.resetToDefaults(); });
    return view;
}

void MainWindow::showOptionPage(const QString& title)
{
    for (int i = 0; i < m_optionPages->count(); ++i)
        if (m_optionPages->tabText(i) == title) m_optionPages->setCurrentIndex(i);
    m_core.views.show(View::GlobalSettings);
}

// "Power User" off leaves the everyday controls: the settings button, the queue's buttons
// and the device panel's finer controls hide (the pages stay reachable from Help).
void MainWindow::bindPowerUser()
{
    const QList<QWidget*> buttons = {
        m_buttons.value(QStringLiteral("Global settings")),
        m_panels.value(View::Queue)->findChild<QWidget*>(QStringLiteral("Custom subs")),
        m_devicePanel->findChild<QWidget*>(QStringLiteral("Add device")),
        m_devicePanel->findChild<QWidget*>(QStringLiteral("Save profile")),
    };
    // Rows of the device panel's form: the conversion-format panel, the audio mode.
    QList<QWidget*> rows;
    for (const char* name : {"formatpanel", "ac"})
        if (auto* field = m_devicePanel->findChild<QWidget*>(QLatin1String(name))) rows << field;
    const auto apply = [this, buttons, rows] {
        const bool on = m_core.options.checked(QStringLiteral("PowerUser"));
        for (QWidget* widget : buttons)
            if (widget) widget->setVisible(on);
        for (QWidget* field : rows)
            for (QFormLayout* form : m_devicePanel->findChildren<QFormLayout*>())
                if (form->indexOf(field) >= 0) form->setRowVisible(field, on);
    };
    connect(&m_core.options, &Options::changed, this, [apply](const QString& name) {
        if (name == QLatin1String("PowerUser")) apply();
    });
    apply();
}

void MainWindow::bindCore()
{
    connect(&m_core.window, &WindowState::statusTextChanged, m_status, &QLabel::setText);
    connect(&m_core.window, &WindowState::captionChanged, this, &QWidget::setWindowTitle);
    // The tray icon's hint is the window's title: the program title, during a run its progress.
    connect(&m_core.window, &WindowState::captionChanged, this, [this](const QString& caption) {
        if (m_tray) m_tray->setToolTip(caption);
    });
    connect(&m_core.window, &WindowState::lastCommandLineChanged, m_edit1, &QLineEdit::setText);
    // The engine's command line shows under the views on request ("CMD1").
    const auto showCommandLine = [this] {
        m_edit1->setVisible(m_core.options.checked(QStringLiteral("cmd1visible")));
    };
    connect(&m_core.options, &Options::changed, m_edit1, [showCommandLine](const QString& name) {
        if (name == QLatin1String("cmd1visible")) showCommandLine();
    });
    showCommandLine();
    connect(&m_core.window, &WindowState::waitCaptionChanged, this, [this](const QString& caption) {
        m_buttons.value(QStringLiteral("Wait"))->setText(WithAccessKey(caption));
    });
    auto showButtons = [this] {
        const RunButtons& b = m_core.window.runButtons();
        m_buttons.value(QStringLiteral("Go"))->setVisible(b.go);
        m_buttons.value(QStringLiteral("Skip"))->setVisible(b.skip || b.discSkip);
        m_buttons.value(QStringLiteral("Wait"))->setVisible(b.wait);
        m_buttons.value(QStringLiteral("Stop"))->setVisible(b.stop);
        m_goAction->setEnabled(b.go);
    };
    connect(&m_core.window, &WindowState::runButtonsChanged, this, showButtons);
    connect(&m_core.run, &ConversionRun::runStateChanged, this, [this](bool running) {
        for (const char* caption : {"Add videos", "Modify"})
            m_buttons.value(QLatin1String(caption))->setEnabled(!running);
        m_devicePanel->setEnabled(!running);
    });
    showButtons();
    connect(&m_core.views, &ViewState::currentChanged, this, [this](View view) {
        m_stack->setCurrentWidget(m_panels.value(view));
        m_buttons.value(QStringLiteral("Global settings"))
            ->setText(WithAccessKey(m_core.views.globalSettingsCaption()));
        showCurrentPage();
    });
    showCurrentPage();
    // "Go" with nothing to convert, and a run that made nothing, say so.
    const auto inform = [this](const QString& message) { m_host.inform(ProductName, message); };
    connect(&m_core.run, &ConversionRun::goRefused, this, inform);
    connect(&m_core.run, &ConversionRun::nothingMade, this, inform);
    // "Go" before a device was chosen: the device page is in front, the message says why and
    // the device search takes the keys.
    connect(&m_core.run, &ConversionRun::deviceNeeded, this, [this](const QString& message) {
        m_host.inform(ProductName, message);
        if (auto* search = m_devicePanel->findChild<QLineEdit*>(QStringLiteral("searchbox")))
            search->setFocus(Qt::OtherFocusReason);
    });
    connect(&m_core.window, &WindowState::errorRaised, this,
            [this](const QString& message) { QMessageBox::critical(this, ProductName, message); });
}

void MainWindow::showView(View view)
{
    m_core.views.show(view);
}

void MainWindow::showCurrentPage()
{
    static const QHash<View, QString> buttonOf = {
        {View::AddVideos, QStringLiteral("Add videos")},
        {View::Queue, QStringLiteral("Queue")},
        {View::Selection, QStringLiteral("Queue")}, // the settings sit beside the queue
        {View::Device, QStringLiteral("Modify")},
        {View::Status, QStringLiteral("Status")},
        {View::GlobalSettings, QStringLiteral("Global settings")},
    };
    if (QPushButton* button = m_buttons.value(buttonOf.value(m_core.views.current())))
        button->setChecked(true);
}

void MainWindow::showWindow(QWidget* window)
{
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (!isMinimized()) {
        if (m_tray) m_tray->hide();
        return;
    }
    // "Minimize to tray": the window leaves the task bar for the tray icon.
    if (!m_core.options.checked(QStringLiteral("spSkinCheckRadioBox6")) ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(windowIcon(), this);
        m_tray->setObjectName(QStringLiteral("spTrayIcon1"));
        m_tray->setToolTip(windowTitle()); // the program title, or the progress of a run
        connect(m_tray, &QSystemTrayIcon::activated, this, [this] { m_host.activateMainWindow(); });
    }
    m_tray->show();
    QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    // FormShow: the window goes to the top left corner of the screen's free area; the update
    // check follows when it is switched on, once the window is on the screen.
    move(screen()->availableGeometry().topLeft());
    if (m_core.options.checked(QStringLiteral("checkforupdates")))
        QTimer::singleShot(0, &m_core.updates, &UpdateCheck::checkOfficialRelease);
}

bool MainWindow::confirmStopForClose()
{
    if (!m_core.flags.runInProgress && !m_core.flags.conversionActive) return true;
    return m_host.askChoice(ProductName,
                            QStringLiteral("A conversion is running. Stop it and close?"),
                            QStringLiteral("Stop and close"), QStringLiteral("Keep converting"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A run is never ended by a close the user did not confirm; the program's own closes
    // (Exit after its question, stop signals, quitting when done) have stopped it already.
    if (!m_core.flags.stopRequested) {
        if (!confirmStopForClose()) {
            event->ignore();
            return;
        }
        if (m_core.flags.runInProgress || m_core.flags.conversionActive) m_core.run.stopClick();
    }
    m_core.lifecycle.setWindowSize(size());
    m_core.lifecycle.exitApp();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    m_core.scanner.dropFiles(names);
    event->acceptProposedAction();
}

} // namespace kestrova
