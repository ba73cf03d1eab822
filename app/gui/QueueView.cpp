#include "app/gui/QueueView.h"

#include "app/MainCore.h"
#include "app/gui/AccessKeys.h"
#include "app/gui/BarLayout.h"
#include "app/gui/OptionsPage.h"
#include "app/gui/QueueModel.h"
#include "app/gui/VerticalScroller.h"
#include "base/CoreHost.h"
#include "base/Version.h"
#include "convert/Pictures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// A line edit bound to a text option.
QLineEdit* BoundEdit(Options& options, const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(options.text(name), parent);
    edit->setObjectName(name);
    QObject::connect(edit, &QLineEdit::textEdited, &options,
                     [&options, name](const QString& text) { options.setText(name, text); });
    QObject::connect(&options, &Options::changed, edit, [edit, &options, name](const QString& w) {
        if (w == name && edit->text() != options.text(name)) edit->setText(options.text(name));
    });
    return edit;
}

} // namespace

QueueView::QueueView(MainCore& core, std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QWidget(parent)
    , m_core(core)
    , m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("g1"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(buildTargetStrip());
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("StringGrid1"));
    m_model = new QueueModel(m_core.queueControls, m_table);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->setTabKeyNavigation(false); // Tab walks on to the buttons and the settings
    m_table->horizontalHeader()->setStretchLastSection(true); // "Filename" fills the rest
    for (int section = 0; section < m_model->columnCount(); ++section) {
        const int width = SelectionQueue::columnWidth(m_model->queueColumn(section));
        if (width > 0) m_table->setColumnWidth(section, width);
    }
    // A double click on a title plays it in the preview window.
    connect(m_table, &QTableView::doubleClicked, &m_core.preview, &PreviewControls::requestOpen);
    left->addWidget(m_table, 1);
    left->addWidget(buildButtonBar());
    layout->addLayout(left, 3);
    // The settings scroll on a low window.
    layout->addWidget(new VerticalScroller(buildSelectionSettings()), 2);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        if (rows.isEmpty()) return;
        int top = rows.first().row(), bottom = top;
        for (const QModelIndex& index : rows) {
            top = std::min(top, index.row());
            bottom = std::max(bottom, index.row());
        }
        m_core.queueControls.queue.selectionTop = top + 1;
        m_core.queueControls.queue.selectionBottom = bottom + 1;
        updateButtons();
    });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        m_core.queueControls.queue.currentRow = index.row() + 1;
        m_core.queueControls.queueClick();
    });
    // After a reset the table shows the core's current row and selection again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const QSignalBlocker block(m_table->selectionModel());
        const int top = m_core.queueControls.queue.selectionTop - 1,
                  bottom = m_core.queueControls.queue.selectionBottom - 1;
        if (top >= 0 && bottom < m_model->rowCount())
            m_table->selectionModel()->select(
                QItemSelection(m_model->index(top, 0),
                               m_model->index(bottom, m_model->columnCount() - 1)),
                QItemSelectionModel::ClearAndSelect);
        updateButtons();
    });
    // Delete removes the selected rows while the queue is in front (a text field in front
    // keeps the key for itself); only when the queue's buttons are offered.
    m_remove = new QAction(this);
    m_remove->setShortcut(QKeySequence::Delete);
    connect(m_remove, &QAction::triggered, this,
            [this] { m_core.queueControls.queueOperation(QueueControls::QueueOperation::Remove); });
    addAction(m_remove);
    // The buttons are for power users only.
    auto showBar = [this] {
        const bool offered = m_core.window.runButtons().queueBar &&
                             m_core.options.checked(QStringLiteral("PowerUser"));
        m_buttonBar->setVisible(offered);
        m_remove->setEnabled(offered);
    };
    connect(&m_core.window, &WindowState::runButtonsChanged, this, showBar);
    connect(&m_core.options, &Options::changed, this, [showBar](const QString& name) {
        if (name == QLatin1String("PowerUser")) showBar();
    });
    showBar();
    updateButtons();
}

QWidget* QueueView::buildTargetStrip()
{
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("targets"));
    auto* layout = new QGridLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    // Long names and paths are cut at the window's edge (the tooltip has them whole) rather
    // than widening the window.
    auto value = [strip](const char* name) {
        auto* label = new QLabel(strip);
        label->setObjectName(QLatin1String(name));
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_targets = value("targetdevices");
    m_targetFolder = value("targetfolder");
    layout->addWidget(new QLabel(QStringLiteral("Convert for:"), strip), 0, 0);
    layout->addWidget(m_targets, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Output folder:"), strip), 1, 0);
    layout->addWidget(m_targetFolder, 1, 1);
    layout->setColumnStretch(1, 1);
    // A second way to the device page beside what it changes; the keyboard's way is "Modify"
    // (Alt+M) in the button bar, which is always in view.
    auto* change = new QToolButton(strip);
    change->setText(QStringLiteral("Change\u2026"));
    change->setObjectName(QStringLiteral("choosedevice"));
    change->setToolTip(QStringLiteral("Choose the devices to convert for and their output folder "
                                      "(Modify, Alt+M)"));
    change->setFocusPolicy(Qt::StrongFocus);
    connect(change, &QToolButton::clicked, this, [this] { m_core.views.show(View::Device); });
    layout->addWidget(change, 0, 2, 2, 1, Qt::AlignVCenter);

    connect(&m_core.devicePanel, &DevicePanel::targetsChanged, this, &QueueView::showTargets);
    showTargets();
    return strip;
}

void QueueView::showTargets()
{
    const DevicePanel& panel = m_core.devicePanel;
    // Until the user chooses, the default device in the first target is not offered as one.
    const QString targets = panel.deviceChosen()
                                ? panel.targetsText()
                                : QStringLiteral("no device chosen yet: choose one before Go");
    m_targets->setText(targets);
    m_targets->setToolTip(targets);
    QStringList folders = panel.targetOutputFolders();
    if (folders.isEmpty()) folders << m_core.folders.outputFolder;
    const QString folder = folders.join(QStringLiteral("; "));
    m_targetFolder->setText(folder);
    m_targetFolder->setToolTip(folder);
}

QWidget* QueueView::buildButtonBar()
{
    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("cbuttons"));
    auto* bar = new BarLayout(m_buttonBar); // wraps on a narrow window
    bar->setContentsMargins(0, 0, 0, 0);
    using Op = QueueControls::QueueOperation;
    const struct {
        const char* caption;
        Op operation;
    } buttons[] = {
        {"Move selection up", Op::MoveUp},
        {"Move selection down", Op::MoveDown},
        {"Join selection into 1 file", Op::Join},
        {"Split", Op::Split},
        {"Duplicate", Op::Duplicate},
        {"Remove selection", Op::Remove},
        {"Empty Queue", Op::Empty},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(WithAccessKey(QLatin1String(b.caption)), m_buttonBar);
        button->setObjectName(QLatin1String(b.caption));
        const Op operation = b.operation;
        connect(button, &QPushButton::clicked, this, [this, operation] {
            // Emptying the queue loses every title's settings: it asks first.
            if (operation == Op::Empty &&
                !m_core.host().ask(ProductName,
                                   QStringLiteral("Remove every title from the queue?")))
                return;
            m_core.queueControls.queueOperation(operation);
        });
        bar->addWidget(button);
        if (b.operation == Op::Join) m_join = button;
        if (b.operation == Op::MoveUp) m_moveUp = button;
        if (b.operation == Op::MoveDown) m_moveDown = button;
    }
    return m_buttonBar;
}

QWidget* QueueView::buildSelectionSettings()
{
    Options& options = m_core.options;
    auto* group = new QGroupBox(QStringLiteral("Selection settings"), this);
    group->setObjectName(QStringLiteral("modify"));
    auto* form = new QFormLayout(group);
    auto* name = BoundEdit(options, QStringLiteral("edit2"), group);
    // Wide enough for a real file name.
    name->setMinimumWidth(name->fontMetrics().averageCharWidth() * 25);
    name->setSizePolicy(QSizePolicy::Expanding, name->sizePolicy().verticalPolicy());
    // "IMG": the album-art search for the name, in the desktop's browser. Every letter of
    // "IMG" is taken on this page, so its key is one of its own.
    auto* search = new QPushButton(QStringLiteral("IMG"), group);
    search->setObjectName(QStringLiteral("IMG"));
    search->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    search->setToolTip(QStringLiteral("Search the web for album art of this name (Alt+X)"));
    connect(search, &QPushButton::clicked, this, [this, &options] {
        m_openUrl(AlbumArtSearchUrl(options.text(QStringLiteral("edit2"))));
    });
    auto* nameLine = new QHBoxLayout;
    nameLine->addWidget(name);
    nameLine->addWidget(search);
    form->addRow(QStringLiteral("Modify resulting filename:"), nameLine);
    auto* convert = new QCheckBox(QStringLiteral("Enable selection for conversion"), group);
    BindCheck(convert, options, QStringLiteral("checkbox3"));
    form->addRow(convert);
    auto* audio = new QComboBox(group);
    BindChoice(audio, options, QStringLiteral("combobox2"));
    auto* audioLabel = new QLabel(WithAccessKey(QStringLiteral("Audio:")), group);
    audioLabel->setBuddy(audio);
    form->addRow(audioLabel, audio);
    auto* subtitles = new QCheckBox(QStringLiteral("Subtitles:"), group);
    BindCheck(subtitles, options, QStringLiteral("checkbox6"));
    auto* subtitle = new QComboBox(group);
    BindChoice(subtitle, options, QStringLiteral("combobox3"));
    form->addRow(subtitles, subtitle);
    auto* custom = new QPushButton(WithAccessKey(QStringLiteral("Custom subs")), group);
    custom->setObjectName(QStringLiteral("Custom subs"));
    connect(custom, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, m_core.queueControls.queue.customSubtitleCaption(),
            m_core.queueControls.queue.customSubtitleFolder(), QStringLiteral("SRT Files (*.srt)"));
        if (!path.isEmpty()) m_core.queueControls.addCustomSubtitle(path);
    });
    form->addRow(custom);

    auto* rename = new QGroupBox(QStringLiteral("Rename"), group);
    auto* renameForm = new QFormLayout(rename);
    renameForm->addRow(QStringLiteral("Name"),
                       BoundEdit(options, QStringLiteral("spSkinEdit1"), rename));
    auto* number = BoundEdit(options, QStringLiteral("spSkinEdit2"), rename);
    number->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), number));
    renameForm->addRow(QStringLiteral("Number(Auto)"), number);
    renameForm->addRow(QStringLiteral("Suffix"),
                       BoundEdit(options, QStringLiteral("spSkinEdit3"), rename));
    auto* enabledOnly = new QCheckBox(QStringLiteral("Rename Enabled only"), rename);
    BindCheck(enabledOnly, options, QStringLiteral("renameenabled"));
    renameForm->addRow(enabledOnly);
    auto* renameButton = new QPushButton(WithAccessKey(QStringLiteral("Rename")), rename);
    renameButton->setObjectName(QStringLiteral("Rename"));
    connect(renameButton, &QPushButton::clicked, this,
            [this] { m_core.queueControls.queueOperation(QueueControls::QueueOperation::Rename); });
    renameForm->addRow(renameButton);
    form->addRow(rename);

    auto showView = [this, audio, audioLabel, subtitles, subtitle] {
        const SelectionView& view = m_core.queueControls.selectionView();
        audio->setVisible(view.audioVisible);
        audioLabel->setVisible(view.audioVisible);
        subtitles->setVisible(view.subtitleVisible);
        subtitle->setVisible(view.subtitleVisible);
    };
    connect(&m_core.queueControls, &QueueControls::selectionViewChanged, this, showView);
    showView();
    return group;
}

void QueueView::updateButtons()
{
    m_join->setEnabled(m_core.queueControls.canJoinSelection());
    m_moveUp->setEnabled(m_core.queueControls.queue.canMoveUp());
    m_moveDown->setEnabled(m_core.queueControls.queue.canMoveDown());
}

} // namespace kestrova
