#include "app/gui/HistoryWindow.h"

#include "app/MainCore.h"
#include "app/gui/ControlHints.h"
#include "app/gui/FileDialogs.h"
#include "app/gui/GuiHost.h"
#include "app/gui/HistoryModel.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

// The widths of "#", "Date" and "Device"; "Name" takes the rest. A larger font widens the first
// two to their texts ("00001", "12/31/2026").
constexpr int FixedWidths[] = {50, 70, 150};
const char* const WidestTexts[] = {"00000", "00/00/0000", ""};

// The window's buttons: object name and caption with its access key (unique in this window).
QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

HistoryWindow::HistoryWindow(MainCore& core, GuiHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_core(core)
    , m_host(host)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Conversion History"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildHistoryGroup(), 3);
    layout->addWidget(buildFolderGroup(), 1);
    ApplyControlHints(this);

    // Centred on the screen, within its free area.
    const QRect screen = this->screen()->availableGeometry();
    resize(QSize(720, 480).boundedTo(screen.size()));
    move(screen.center() - rect().center());
    setAcceptDrops(true);

    // The history and the watched folders read, the watched folders due for a scan when
    // "Remember added folders" is on, and the scan timer armed: paths waiting on the
    // pending-input list get scanned from now on.
    m_core.monitor.startUp();
}

QString HistoryWindow::dropQuestion()
{
    return QStringLiteral(
        "Are these previously converted files you would like Tarrowin Pro to skip?");
}

QString HistoryWindow::dropTitle()
{
    return QStringLiteral("Tarrowin Pro");
}

QWidget* HistoryWindow::buildHistoryGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Previously converted files"), this);
    auto* layout = new QVBoxLayout(group);

    m_model = new HistoryModel(m_core.history, this);
    m_table = new QTableView(group);
    m_table->setObjectName(QStringLiteral("database"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    const int padding = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4);
    for (int column = 0; column < int(std::size(FixedWidths)); ++column)
        m_table->setColumnWidth(
            column, std::max(FixedWidths[column], m_table->fontMetrics().horizontalAdvance(
                                                      QLatin1String(WidestTexts[column])) +
                                                      padding));
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->viewport()->installEventFilter(this);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section != HistoryColumn::Name) refitNameColumn();
    });
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* remove = Button(group, "button1", "&Remove");
    QPushButton* ignore = Button(group, "spSkinSpeedButton1", "&Ignore profile");
    QPushButton* add = Button(group, "spSkinSpeedButton2", "&Add");
    QPushButton* clear = Button(group, "spSkinSpeedButton3", "&Clear");
    for (QPushButton* button : {remove, ignore, add, clear})
        buttons->addWidget(button);
    buttons->addStretch();
    m_searchText = new QLineEdit(group);
    m_searchText->setObjectName(QStringLiteral("search_text"));
    m_searchText->setPlaceholderText(QStringLiteral("Text to find"));
    m_searchText->setClearButtonEnabled(true);
    buttons->addWidget(m_searchText);
    QPushButton* search = Button(group, "search1", "&Search");
    buttons->addWidget(search);
    layout->addLayout(buttons);

    connect(remove, &QPushButton::clicked, this, [this] {
        const QList<int> rows = selectedTableRows();
        if (!rows.isEmpty()) m_core.history.removeRows(rows);
    });
    connect(ignore, &QPushButton::clicked, this, [this] {
        const QList<int> rows = selectedTableRows();
        if (!rows.isEmpty()) m_core.history.ignoreProfile(rows);
    });
    connect(add, &QPushButton::clicked, this, &HistoryWindow::importClick);
    connect(clear, &QPushButton::clicked, this, [this] { m_core.history.clear(); });
    connect(search, &QPushButton::clicked, this, &HistoryWindow::searchClick);
    connect(m_searchText, &QLineEdit::returnPressed, this, &HistoryWindow::searchClick);
    return group;
}

QWidget* HistoryWindow::buildFolderGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Monitor folders"), this);
    auto* layout = new QHBoxLayout(group);
    m_track = new QListWidget(group);
    m_track->setObjectName(QStringLiteral("track"));
    m_track->setSelectionMode(QAbstractItemView::SingleSelection);
    m_track->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_track, 1);

    auto* buttons = new QVBoxLayout;
    QPushButton* add = Button(group, "spSkinSpeedButton4", "A&dd");
    QPushButton* remove = Button(group, "JvSpeedButton3", "Re&move");
    QPushButton* clear = Button(group, "Button2", "C&lear");
    for (QPushButton* button : {add, remove, clear})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &HistoryWindow::addFolderClick);
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = m_track->currentRow();
        if (row >= 0 && m_track->item(row)->isSelected()) m_core.history.removeWatchedFolder(row);
    });
    connect(clear, &QPushButton::clicked, this, [this] { m_core.history.clearWatchedFolders(); });
    connect(&m_core.history, &ConversionHistory::watchedFoldersChanged, this,
            &HistoryWindow::showWatchedFolders);
    showWatchedFolders();
    return group;
}

QList<int> HistoryWindow::selectedTableRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << HistoryModel::tableRow(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HistoryWindow::importClick()
{
    const QStringList files =
        m_host.chooseFiles(this, QStringLiteral("Select File(s) to ignore"),
                           DialogStartFolder(m_core.options, m_lastImportFolder),
                           DialogFilter(m_core.scanner.fileOpenFilter));
    if (files.isEmpty()) return;
    m_lastImportFolder = QFileInfo(files.first()).absolutePath();
    m_core.history.importPaths(files);
}

void HistoryWindow::searchClick()
{
    const QModelIndex current = m_table->currentIndex();
    const int from = current.isValid() ? HistoryModel::tableRow(current.row()) : 0;
    const int found = m_core.history.search(m_searchText->text(), from);
    const int row = HistoryModel::viewRow(found);
    if (found < 0) return;
    if (row < 0 || row >= m_model->rowCount()) {
        // The titles matched: the next search starts at the first row again.
        m_table->setCurrentIndex({});
        m_table->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_table->scrollTo(index);
}

void HistoryWindow::addFolderClick()
{
    const QString folder = m_host.chooseFolder(this, QStringLiteral("Select folder to monitor"),
                                               DialogStartFolder(m_core.options, QString()));
    if (!folder.isEmpty()) m_core.history.addWatchedFolder(folder);
}

void HistoryWindow::showWatchedFolders()
{
    const int current = m_track->currentRow();
    m_track->clear();
    for (const QString& folder : m_core.history.watchedFolders()) {
        auto* item = new QListWidgetItem(folder, m_track);
        item->setToolTip(folder);
    }
    if (current >= 0 && current < m_track->count()) m_track->setCurrentRow(current);
}

void HistoryWindow::refitNameColumn()
{
    int rest = m_table->viewport()->width();
    for (int column = 0; column < HistoryColumn::Name; ++column)
        rest -= m_table->columnWidth(column);
    m_table->setColumnWidth(HistoryColumn::Name,
                            std::max(rest, m_table->horizontalHeader()->minimumSectionSize()));
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) refitNameColumn();
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::dropNames(const QStringList& names)
{
    if (names.isEmpty()) return;
    if (m_host.ask(dropTitle(), dropQuestion())) {
        QStringList entries;
        for (const QString& name : names)
            if (!name.trimmed().isEmpty()) entries << name;
        if (!entries.isEmpty()) m_core.history.importPaths(entries);
    } else {
        m_core.history.watchDropped(names);
    }
}

void HistoryWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void HistoryWindow::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    event->acceptProposedAction();
    // The question waits until the drop is released, so the program it came from goes on.
    QMetaObject::invokeMethod(
        this, [this, names] { dropNames(names); }, Qt::QueuedConnection);
}

void HistoryWindow::closeEvent(QCloseEvent* event)
{
    m_core.history.save();
    QWidget::closeEvent(event);
}

} // namespace kestrova
