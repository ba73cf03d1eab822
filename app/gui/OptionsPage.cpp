#include "app/gui/OptionsPage.h"

#include "settings/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

namespace kestrova {

void BindCheck(QCheckBox* box, Options& options, const QString& name)
{
    box->setObjectName(name);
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
    box->addItems(options.items(name));
    box->setCurrentIndex(options.index(name));
    QObject::connect(&options, &Options::itemsChanged, box,
                     [box, &options, name](const QString& which) {
                         if (which != name) return;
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
    box->setDecimals(0);
    box->setSingleStep(def->step);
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

QWidget* BuildOptionsForm(Options& options, QWidget* parent)
{
    auto* form = new QWidget(parent);
    auto* layout = new QFormLayout(form);
    for (const OptionDef& def : Options::definitions()) {
        if (def.panel != OptionPanel::Global) continue;
        const QString name = QLatin1String(def.name);
        const QString caption = QLatin1String(def.caption);
        switch (def.kind) {
        case OptionKind::Check: {
            auto* box = new QCheckBox(caption, form);
            BindCheck(box, options, name);
            layout->addRow(box);
            break;
        }
        case OptionKind::Choice: {
            if (name == QLatin1String("prioritybox1")) break; // on the button bar
            auto* box = new QComboBox(form);
            BindChoice(box, options, name);
            layout->addRow(caption, box);
            break;
        }
        case OptionKind::Number: {
            auto* box = new QDoubleSpinBox(form);
            BindNumber(box, options, name);
            layout->addRow(caption, box);
            break;
        }
        case OptionKind::Text: {
            auto* edit = new QLineEdit(options.text(name), form);
            edit->setObjectName(name);
            QObject::connect(edit, &QLineEdit::textEdited, &options,
                             [&options, name](const QString& t) { options.setText(name, t); });
            QObject::connect(&options, &Options::changed, edit,
                             [edit, &options, name](const QString& which) {
                                 if (which == name && edit->text() != options.text(name))
                                     edit->setText(options.text(name));
                             });
            layout->addRow(caption, edit);
            break;
        }
        }
    }
    return form;
}

} // namespace kestrova
