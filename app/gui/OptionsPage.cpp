/*
 * Binds Qt input widgets both ways to named options in Options. Each function names the widget
 * after the option, loads the current value, writes user edits into Options, and listens to
 * Options::changed for that name to copy outside changes back. Signal blockers, or a text
 * comparison for line edits, keep that write-back from echoing into Options again. Options is
 * captured by reference in every connection, so it must outlive the widgets.
 */
#include "app/gui/OptionsPage.h"

#include "settings/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace kestrova {

void BindCheck(QCheckBox* box, Options& options, const QString& name)
{
    box->setObjectName(name);
    // The value is loaded before the toggled connection exists, so loading does not write back.
    box->setChecked(options.checked(name));
    QObject::connect(box, &QCheckBox::toggled, &options,
                     [&options, name](bool on) { options.setChecked(name, on); });
    QObject::connect(&options, &Options::changed, box, [box, &options, name](const QString& which) {
        if (which != name) return;
        const QSignalBlocker block(box);
        box->setChecked(options.checked(name));
    });
}

void BindChoice(QComboBox* box, Options& options, const QString& name)
{
    box->setObjectName(name);
    // Items are loaded before the index, and both before the connections, so the first load stores
    // nothing.
    box->addItems(options.items(name));
    box->setCurrentIndex(options.index(name));
    QObject::connect(&options, &Options::itemsChanged, box,
                     [box, &options, name](const QString& which) {
                         if (which != name) return;
                         // Blocked because clear() would otherwise emit currentIndexChanged with
                         // -1 and write it into the option.
                         const QSignalBlocker block(box);
                         box->clear();
                         box->addItems(options.items(name));
                         box->setCurrentIndex(options.index(name));
                     });
    QObject::connect(box, &QComboBox::currentIndexChanged, &options,
                     [&options, name](int i) { options.setIndex(name, i); });
    QObject::connect(&options, &Options::changed, box, [box, &options, name](const QString& which) {
        if (which != name) return;
        const QSignalBlocker block(box);
        box->setCurrentIndex(options.index(name));
    });
}

void BindNumber(QDoubleSpinBox* box, Options& options, const QString& name)
{
    const OptionDef* def = Options::definition(name);
    box->setObjectName(name);
    box->setRange(def->min, def->max);
    // As many decimals as the step has (0.01 shows two).
    int decimals = 0;
    while (decimals < 6 && std::abs(def->step * std::pow(10, decimals) -
                                    std::round(def->step * std::pow(10, decimals))) > 1e-9)
        ++decimals;
    box->setDecimals(decimals);
    box->setSingleStep(def->step);
    // setValue clamps to the range set above, and runs before the connection, so loading does not
    // write back.
    box->setValue(options.number(name));
    QObject::connect(box, &QDoubleSpinBox::valueChanged, &options,
                     [&options, name](double v) { options.setNumber(name, v); });
    QObject::connect(&options, &Options::changed, box, [box, &options, name](const QString& which) {
        if (which != name) return;
        const QSignalBlocker block(box);
        box->setValue(options.number(name));
    });
}

void BindSlider(QSlider* bar, QLabel* value, Options& options, const QString& name)
{
    const OptionDef* def = Options::definition(name);
    bar->setObjectName(name);
    // The bounds are cut to int; the value label is set here and afterwards only in the changed
    // handler.
    bar->setRange(int(def->min), int(def->max));
    bar->setValue(options.integer(name));
    value->setNum(options.integer(name));
    QObject::connect(bar, &QSlider::valueChanged, &options,
                     [&options, name](int v) { options.setNumber(name, v); });
    QObject::connect(&options, &Options::changed, bar,
                     [bar, value, &options, name](const QString& which) {
                         if (which != name) return;
                         const QSignalBlocker block(bar);
                         bar->setValue(options.integer(name));
                         value->setNum(options.integer(name));
                     });
}

void BindText(QLineEdit* edit, Options& options, const QString& name)
{
    edit->setObjectName(name);
    edit->setText(options.text(name));
    // textEdited fires only on user edits, not on setText, so no blocker is needed; the reverse
    // path sets text only when it differs, which avoids resetting the cursor while typing.
    QObject::connect(edit, &QLineEdit::textEdited, &options,
                     [&options, name](const QString& t) { options.setText(name, t); });
    QObject::connect(&options, &Options::changed, edit,
                     [edit, &options, name](const QString& which) {
                         if (which == name && edit->text() != options.text(name))
                             edit->setText(options.text(name));
                     });
}

} // namespace kestrova
