/*
 * Enables "Open folder" and "Play" for the job table's selected row, and offers the same two
 * commands in a right-click menu. Both act on JobListModel::finishedOutput, whose empty result
 * means the row has nothing to open. The constructor switches the table to single selection and a
 * custom context menu. refresh re-evaluates the buttons after each selection change or model
 * reset. openFolder and play look up the output again when used; if it is empty they only refresh,
 * otherwise they hand a local-file URL to the host.
 */
#include "app/gui/FinishedJobBar.h"

#include "app/gui/AccessKeys.h"
#include "app/gui/GuiHost.h"
#include "app/gui/JobListModel.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

namespace kestrova {

namespace {

const QString OpenFolderCaption = QStringLiteral("Open folder");
const QString PlayCaption = QStringLiteral("Play");
const QString OpenFolderTip = QStringLiteral("Opens the folder of the selected job's output");
const QString PlayTip =
    QStringLiteral("Plays the selected job's output in the desktop's player (or double-click "
                   "the row)");

} // namespace

FinishedJobBar::FinishedJobBar(QTableView* jobs, JobListModel* model, GuiHost& host,
                               QWidget* parent)
    : QWidget(parent)
    , m_jobs(jobs)
    , m_model(model)
    , m_host(host)
    , m_openFolder(new QPushButton(WithAccessKey(OpenFolderCaption), this))
    , m_play(new QPushButton(WithAccessKey(PlayCaption), this))
{
    setObjectName(QStringLiteral("finishedjobs"));
    m_openFolder->setObjectName(OpenFolderCaption);
    m_openFolder->setToolTip(OpenFolderTip);
    m_play->setObjectName(PlayCaption);
    m_play->setToolTip(PlayTip);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_openFolder);
    layout->addWidget(m_play);
    layout->addStretch();

    // Single selection makes selectedRow's "exactly one row" test match what the user picked.
    m_jobs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_jobs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_openFolder, &QPushButton::clicked, this, [this] { openFolder(selectedRow()); });
    connect(m_play, &QPushButton::clicked, this, [this] { play(selectedRow()); });
    connect(m_jobs, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { play(index.row()); });
    connect(m_jobs, &QWidget::customContextMenuRequested, this, &FinishedJobBar::showMenu);
    connect(m_jobs->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FinishedJobBar::refresh);
    connect(m_model, &QAbstractItemModel::modelReset, this, &FinishedJobBar::refresh);
    refresh();
}

int FinishedJobBar::selectedRow() const
{
    const QModelIndexList rows = m_jobs->selectionModel()->selectedRows();
    // Gives -1 when no row is selected.
    return rows.size() == 1 ? rows.first().row() : -1;
}

void FinishedJobBar::refresh()
{
    const bool finished = !m_model->finishedOutput(selectedRow()).isEmpty();
    m_openFolder->setEnabled(finished);
    m_play->setEnabled(finished);
}

void FinishedJobBar::openFolder(int row)
{
    const QString output = m_model->finishedOutput(row);
    // The output is checked again at click time, since it can have gone since the last refresh. An
    // empty result only updates the buttons.
    if (output.isEmpty()) return refresh();
    // The folder containing the file: "/videos/out/movie.mkv" opens "/videos/out".
    m_host.openUrl(QUrl::fromLocalFile(QFileInfo(output).absolutePath()));
}

void FinishedJobBar::play(int row)
{
    const QString output = m_model->finishedOutput(row);
    if (output.isEmpty()) return refresh();
    m_host.openUrl(QUrl::fromLocalFile(output));
}

void FinishedJobBar::showMenu(const QPoint& position)
{
    const QModelIndex index = m_jobs->indexAt(position);
    // A right-click below the last row shows no menu.
    if (!index.isValid()) return;
    // Selecting the row makes the buttons follow the menu's row, through selectionChanged and
    // refresh.
    m_jobs->selectRow(index.row());
    const int row = index.row();
    const bool finished = !m_model->finishedOutput(row).isEmpty();
    QMenu menu(m_jobs);
    menu.setObjectName(QStringLiteral("finishedjobmenu"));
    QAction* openFolderAction = menu.addAction(WithAccessKey(OpenFolderCaption));
    openFolderAction->setToolTip(OpenFolderTip);
    openFolderAction->setEnabled(finished);
    QAction* playAction = menu.addAction(WithAccessKey(PlayCaption));
    playAction->setToolTip(PlayTip);
    playAction->setEnabled(finished);
    // Play is the default, matching the double-click on a row.
    menu.setDefaultAction(playAction);
    // The row is captured by value, because the menu's commands act on the row that was clicked.
    connect(openFolderAction, &QAction::triggered, this, [this, row] { openFolder(row); });
    connect(playAction, &QAction::triggered, this, [this, row] { play(row); });
    // Blocks until the menu closes; the position is mapped from viewport coordinates to the
    // screen.
    menu.exec(m_jobs->viewport()->mapToGlobal(position));
}

} // namespace kestrova
