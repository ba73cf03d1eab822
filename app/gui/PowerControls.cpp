/*
 * Builds the processor load strip and completes the "Power" options page. MakeProcessorPanel
 * starts hidden and empty, makes one progress bar per processor when gaugesMade reports the count,
 * and sends each updateCPU value to the bar named after its index. CompletePowerPage finds
 * "powermgt", "shutdown1" and "shutdown2" by object name, so it runs after the page is built. It
 * puts a reason label under each control and enables or explains the controls from the login
 * manager's availability, refreshed on availabilityChanged, on "PowerUser" changes and each time
 * the page is shown.
 */
#include "app/gui/PowerControls.h"

#include "app/ProcessorGauges.h"
#include "base/LoginManager.h"
#include "settings/Options.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace kestrova {

QWidget* MakeProcessorPanel(ProcessorGauges& gauges, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("spSkinPanel87"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    panel->hide();
    QObject::connect(&gauges, &ProcessorGauges::gaugesMade, panel, [panel, layout](int count) {
        for (int k = 0; k < count; ++k) {
            auto* gauge = new QProgressBar(panel);
            // The "cpu_" name with the index is how the updateCPU handler finds this bar.
            gauge->setObjectName(QStringLiteral("cpu_") + QString::number(k));
            gauge->setRange(0, 100);
            gauge->setValue(0);
            gauge->setTextVisible(false);
            gauge->setFixedWidth(50);
            gauge->setToolTip(QStringLiteral("Load of processor %1").arg(k));
            layout->addWidget(gauge);
        }
        panel->show();
    });
    QObject::connect(&gauges, &ProcessorGauges::updateCPU, panel, [panel](int index, int percent) {
        const QString name = QStringLiteral("cpu_") + QString::number(index);
        // An index that has no bar matches nothing and is ignored.
        for (QProgressBar* gauge : panel->findChildren<QProgressBar*>(name))
            gauge->setValue(percent);
    });
    return panel;
}

namespace {

// Asks the login manager again each time the page is shown.
class AskOnShow : public QObject {
public:
    // Owned by its parent, the page, so it is destroyed with the page; the manager must outlive
    // both.
    AskOnShow(LoginManager& manager, QObject* parent)
        : QObject(parent)
        , m_manager(manager)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) m_manager.askCanPowerOff();
        // The base result is passed on, so the show event goes on as usual; the filter only adds
        // the question.
        return QObject::eventFilter(watched, event);
    }

private:
    LoginManager& m_manager;
};

} // namespace

void CompletePowerPage(QWidget* page, LoginManager& manager, Options& options)
{
    struct Entry {
        QWidget* control;
        QLabel* reason;
        bool powerOff; // needs power-off allowed, not only a login manager
    };
    QList<Entry> entries;
    for (const char* name : {"powermgt", "shutdown1", "shutdown2"}) {
        auto* control = page->findChild<QWidget*>(QLatin1String(name));
        if (!control) continue;
        // The reason goes into the control's form layout right under the control; without a form
        // layout it is created but never placed.
        auto* form = qobject_cast<QFormLayout*>(control->parentWidget()->layout());
        int row = -1;
        QFormLayout::ItemRole role;
        if (form) form->getWidgetPosition(control, &row, &role);
        auto* reason = new QLabel(control->parentWidget());
        reason->setObjectName(QLatin1String(name) + QStringLiteral("reason"));
        reason->setWordWrap(true);
        reason->setIndent(24); // under the check box's caption
        reason->hide();
        if (form && row >= 0) form->insertRow(row + 1, reason);
        // powerOff is false only for "powermgt", which needs just a reachable login manager.
        entries << Entry{control, reason, qstrcmp(name, "powermgt") != 0};
    }
    const auto show = [entries, &manager, &options] {
        const PowerOffAvailability availability = manager.availability();
        const bool reachable = LoginManagerReachable(availability);
        const bool powerUser = options.checked(QStringLiteral("PowerUser"));
        for (const Entry& e : entries) {
            // Shutdown entries get a reason whenever PowerOffReason gives one; "powermgt" gets one
            // only while the manager is unreachable. A control is enabled exactly when it has no
            // reason.
            const QString why = e.powerOff || !reachable ? PowerOffReason(availability) : QString();
            e.control->setEnabled(why.isEmpty());
            e.reason->setText(why);
            // The reason under "shutdown2" stays hidden unless "PowerUser" is checked, as AddRow
            // does for the control itself.
            const bool shown = e.control->objectName() != QLatin1String("shutdown2") || powerUser;
            e.reason->setVisible(!why.isEmpty() && shown);
        }
    };
    show();
    QObject::connect(&manager, &LoginManager::availabilityChanged, page, show);
    QObject::connect(&options, &Options::changed, page, [show](const QString& name) {
        if (name == QLatin1String("PowerUser")) show();
    });
    // The manager is asked once here and again on every later show of the page.
    page->installEventFilter(new AskOnShow(manager, page));
    manager.askCanPowerOff(); // at start-up
}

} // namespace kestrova
