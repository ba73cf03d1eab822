#include "app/gui/LogWindow.h"

#include "base/AppLog.h"
#include "base/WorkingFolders.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

LogWindow::LogWindow(AppLog& log, const WorkingFolders& folders, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_log(log)
    , m_folders(folders)
{
    setObjectName(QStringLiteral("Log"));
    setWindowTitle(QStringLiteral("Log"));
    resize(414, 420);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("applog"));
    m_list->setModel(&log);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("clear"));
    auto* save = new QPushButton(QStringLiteral("Save log to file"), this);
    save->setObjectName(QStringLiteral("save"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(clear, &QPushButton::clicked, &m_log, &AppLog::clear);
    connect(save, &QPushButton::clicked, this, &LogWindow::saveClick);
    // The view follows the end of the log.
    connect(&m_log, &AppLog::lineAppended, this, [this] {
        const QModelIndex last = m_log.index(m_log.rowCount() - 1);
        m_list->setCurrentIndex(last);
        m_list->scrollTo(last);
    });
}

void LogWindow::saveClick()
{
    QFileDialog dialog(this, QStringLiteral("Save log file"), m_folders.outputFolder,
                       QStringLiteral("txt files (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    saveTo(dialog.selectedFiles().constFirst());
}

bool LogWindow::saveTo(const QString& path)
{
    QString error;
    if (m_log.saveTo(path, &error)) return true;
    QMessageBox::warning(this, QStringLiteral("Save log file"),
                         QStringLiteral("Unable to write %1: %2").arg(path, error));
    return false;
}

} // namespace kestrova
