#include "app/gui/AutomationPage.h"

#include "app/gui/OptionPages.h"
#include "detect/FolderMonitor.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrova {

namespace {

QGroupBox* WatchedFoldersGroup(QWidget* page)
{
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
        if (group->title() == QLatin1String(WatchedFoldersGroupTitle)) return group;
    return nullptr;
}

// "Check for new files every [n] Minutes (h:mm:ss)": the box keeps its row and caption.
void AddIntervalClock(QFormLayout* form, QDoubleSpinBox* box, FolderMonitor& monitor)
{
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(box, &row, &role);
    if (row < 0) return;
    const QFormLayout::TakeRowResult taken = form->takeRow(row);
    QWidget* caption = taken.labelItem ? taken.labelItem->widget() : nullptr;
    delete taken.labelItem;
    delete taken.fieldItem;

    auto* line = new QHBoxLayout;
    line->addWidget(box);
    line->addWidget(new QLabel(QStringLiteral("Minutes"), box->parentWidget()));
    auto* clock = new QLabel(monitor.intervalText(), box->parentWidget());
    clock->setObjectName(QStringLiteral("spSkinStdLabel14"));
    line->addWidget(clock);
    line->addStretch();
    QObject::connect(&monitor, &FolderMonitor::intervalChanged, clock,
                     [clock, &monitor] { clock->setText(monitor.intervalText()); });
    if (caption)
        form->insertRow(row, caption, line);
    else
        form->insertRow(row, line);
}

} // namespace

void CompleteAutomationPage(QWidget* page, FolderMonitor& monitor,
                            std::function<void()> showHistory)
{
    QGroupBox* group = WatchedFoldersGroup(page);
    if (!group) return;
    auto* form = qobject_cast<QFormLayout*>(group->layout());
    if (!form) return;
    if (auto* box = group->findChild<QDoubleSpinBox*>(QStringLiteral("monitorvalue")))
        AddIntervalClock(form, box, monitor);

    // The history page's own access keys: the button bar's "File History" takes Y.
    auto* history = new QPushButton(QStringLiteral("F&ile History"), group);
    history->setObjectName(QStringLiteral("speedbutton2"));
    QObject::connect(history, &QPushButton::clicked, group, std::move(showHistory));
    auto* activate = new QPushButton(QStringLiteral("A&ctivate Timer"), group);
    activate->setObjectName(QStringLiteral("spSkinSpeedButton16"));
    activate->hide();
    QObject::connect(activate, &QPushButton::clicked, &monitor, &FolderMonitor::monitorTimerTick);
    auto* line = new QHBoxLayout;
    line->addWidget(history);
    line->addWidget(activate);
    line->addStretch();
    form->addRow(line);
    form->addRow(OptionNote(
        QStringLiteral("(Show the remembered folders and previously converted video files)"),
        group));
}

} // namespace kestrova
