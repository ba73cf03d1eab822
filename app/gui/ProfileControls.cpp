/*
 * Connects the profile selector and its menu to the core's Options and Profiles. The combo box
 * shows the option "profilebox": its items and current index are reloaded on Options::itemsChanged
 * and changed under a QSignalBlocker, while a choice made by the user goes back through setIndex.
 * The menu actions and the save and rename dialogs only ask for a name and leave the work to
 * Profiles. The panel's visibility follows Profiles::panelVisible on each profilesChanged.
 */
#include "app/gui/ProfileControls.h"

#include "app/MainCore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QMenu>

namespace kestrova {

// Parented to the window, so this object is destroyed with it.
ProfileControls::ProfileControls(MainCore& core, QWidget* window)
    : QObject(window)
    , m_core(core)
    , m_window(window)
{}

QWidget* ProfileControls::buildPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("panel6"));
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    auto* box = new QComboBox(panel);
    box->setObjectName(QStringLiteral("profilebox"));
    form->addRow(QStringLiteral(" Conversion profile:"), box);

    Options& options = m_core.options;
    const QString name = QStringLiteral("profilebox");
    // Options is captured by reference and must outlive the box. Each connection uses the box or
    // the panel as its context, so the connections end when those widgets are destroyed.
    const auto showItems = [box, &options, name] {
        const QSignalBlocker block(box);
        // The list is rebuilt in full, and the blocker keeps clear and addItems from sending index
        // signals.
        box->clear();
        box->addItems(options.items(name));
        box->setCurrentIndex(options.index(name));
    };
    showItems();
    connect(&options, &Options::itemsChanged, box, [showItems, name](const QString& which) {
        if (which == name) showItems();
    });
    connect(&options, &Options::changed, box, [box, &options, name](const QString& which) {
        if (which != name) return;
        const QSignalBlocker block(box);
        box->setCurrentIndex(options.index(name));
    });
    // activated fires only on a choice by the user, so the updates made above from code never
    // reach setIndex.
    connect(box, &QComboBox::activated, &options,
            [&options, name](int index) { options.setIndex(name, index); });

    // The pop-up menu.
    auto* menu = new QMenu(box);
    menu->addAction(QStringLiteral("Delete Profile"), this, &ProfileControls::deleteProfile)
        ->setObjectName(QStringLiteral("DeleteProfile1"));
    menu->addAction(QStringLiteral("Rename Profile"), this, &ProfileControls::renameProfile)
        ->setObjectName(QStringLiteral("RenameProfile1"));
    menu->addAction(QStringLiteral("Reset Profile"), this, &ProfileControls::resetProfile)
        ->setObjectName(QStringLiteral("ResetProfile1"));
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, menu,
            [menu, box](const QPoint& at) { menu->popup(box->mapToGlobal(at)); });

    const auto showPanel = [this, panel] { panel->setVisible(m_core.profiles.panelVisible()); };
    showPanel();
    connect(&m_core.profiles, &Profiles::profilesChanged, panel, showPanel);
    return panel;
}

void ProfileControls::saveProfile()
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(m_window, QStringLiteral("Save profile"), QStringLiteral("filename"),
                              QLineEdit::Normal, m_core.profiles.proposedName(), &ok);
    // On cancel, ok stays false and nothing is saved; accepted empty text is still passed to save.
    if (ok) m_core.profiles.save(answer);
}

void ProfileControls::renameProfile()
{
    // A negative index means no profile is selected, so there is nothing to rename and no dialog
    // is shown.
    if (m_core.options.index(QStringLiteral("profilebox")) < 0) return;
    bool ok = false;
    const QString answer = QInputDialog::getText(
        m_window, QStringLiteral("New profile name"), QStringLiteral("Name"), QLineEdit::Normal,
        m_core.options.choiceText(QStringLiteral("profilebox")), &ok);
    if (ok) m_core.profiles.rename(answer);
}

void ProfileControls::deleteProfile()
{
    m_core.profiles.deleteSelected();
}

void ProfileControls::resetProfile()
{
    m_core.profiles.resetProfile();
}

} // namespace kestrova
