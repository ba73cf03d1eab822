#include "app/gui/UpdateControls.h"

#include "app/gui/AccessKeys.h"
#include "base/Version.h"
#include "settings/UpdateCheck.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>

namespace kestrova {

namespace {

// The build text, which starts the check when clicked with the left button.
class BuildLabel : public QLabel {
public:
    BuildLabel(UpdateCheck& check, QWidget* parent)
        : QLabel(BuildText, parent)
        , m_check(check)
    {
        setObjectName(QStringLiteral("build"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Check for a new version"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_check.checkOfficialRelease();
    }

private:
    UpdateCheck& m_check;
};

QAction* CheckAction(const QString& caption, const QString& name, QWidget* owner,
                     UpdateCheck& check)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, &check, &UpdateCheck::checkOfficialRelease);
    owner->addAction(action);
    owner->setContextMenuPolicy(Qt::ActionsContextMenu);
    return action;
}

} // namespace

void AddUpdateControls(QStatusBar* bar, QWidget* optionPages, UpdateCheck& check)
{
    auto* build = new BuildLabel(check, bar);
    bar->addPermanentWidget(build);
    CheckAction(QStringLiteral("Check for &Update"), QStringLiteral("CheckforUpdate1"), build,
                check);
    CheckAction(QStringLiteral("Check for &Kestrova Update"),
                QStringLiteral("CheckforKestrovaUpdate1"), bar, check);

    for (auto* group : optionPages->findChildren<QGroupBox*>()) {
        if (group->title() != QLatin1String("Updates")) continue;
        auto* form = qobject_cast<QFormLayout*>(group->layout());
        if (!form) continue;
        auto* row = new QHBoxLayout;
        struct Button {
            const char* caption;
            const char* tip;
            void (UpdateCheck::*slot)();
        };
        const Button buttons[] = {
            {"Check for update", "Ask the web site whether a newer official release exists",
             &UpdateCheck::checkOfficialRelease},
            {"Beta", "Ask the web site whether a newer beta release exists",
             &UpdateCheck::checkBetaRelease},
        };
        for (const auto& [caption, tip, slot] : buttons) {
            auto* button = new QPushButton(WithAccessKey(QLatin1String(caption)), group);
            button->setObjectName(QLatin1String(caption));
            button->setToolTip(QLatin1String(tip));
            QObject::connect(button, &QPushButton::clicked, &check, slot);
            row->addWidget(button);
        }
        row->addStretch();
        form->addRow(row);
    }
}

} // namespace kestrova
