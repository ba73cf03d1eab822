#include "settings/Options.h"

#include "app/ProcessPriority.h"

#include <QtGlobal>
#include <algorithm>
#include <stdexcept>

namespace kestrova {

namespace {

using K = OptionKind;

// clang-format off
const QList<OptionDef> kOptions{
    // Start-up and closing
    {"savestatus",             K::Check, "Save conversion status on close", false},
    {"spSkinCheckRadioBox12x", K::Check, "Save state on close", false},
    {"spSkinCheckRadioBox13",  K::Check, "Load state on startup", false},
    {"spSkinCheckRadioBox5",   K::Check, "Start minimized", false},
    {"spSkinCheckRadioBox6",   K::Check, "Minimize to tray", false},
    {"spSkinCheckRadioBox7",   K::Check, "Rightclick > Send to Kestrova", false},
    {"spSkinCheckRadioBox8",   K::Check, "Run on Windows startup", false},
    {"checkforupdates",        K::Check, "Check for updates on startup", false},
    {"showcpu",                K::Check, "Show Processor usage indicators", false},
    // Engines
    {"prioritybox1",           K::Choice, "Priority", 1, 0, 3, PriorityNames()},
    // Device settings
    {"brand",                  K::Choice, "Video Player device:", -1},
    {"model",                  K::Choice, "Model", -1},
    {"codec",                  K::Choice, "Conversion format:", -1},
    {"enable_corecount",       K::Check, "Processor count:", true},
    {"corecount",              K::Number, "Processor count:", 1, 1, 32},
    // Conversion
    {"checkbox2",              K::Check, "Convert automatically", false},
    {"forcedx",                K::Check, "Forced Subtitles only", false},
    {"selfexit",               K::Check, "Shutdown Kestrova when done", false},
};
// clang-format on

} // namespace

Options::Options(QObject* parent)
    : QObject(parent)
{
    resetToDefaults();
}

const QList<OptionDef>& Options::definitions()
{
    return kOptions;
}

const OptionDef* Options::definition(const QString& name)
{
    for (const OptionDef& d : kOptions)
        if (name == QLatin1String(d.name)) return &d;
    return nullptr;
}

const OptionDef& Options::require(const QString& name, OptionKind kind) const
{
    const OptionDef* d = definition(name);
    if (!d || d->kind != kind)
        throw std::logic_error(("unknown option or wrong kind: " + name).toStdString());
    return *d;
}

void Options::resetToDefaults()
{
    m_values.clear();
    for (const OptionDef& d : kOptions)
        m_values.insert(QLatin1String(d.name), d.defaultValue);
}

void Options::store(const QString& name, const QVariant& value)
{
    QVariant& slot = m_values[name];
    if (slot == value) return;
    slot = value;
    emit changed(name);
}

bool Options::checked(const QString& name) const
{
    require(name, K::Check);
    return m_values.value(name).toBool();
}

void Options::setChecked(const QString& name, bool on)
{
    require(name, K::Check);
    store(name, on);
}

double Options::number(const QString& name) const
{
    require(name, K::Number);
    return m_values.value(name).toDouble();
}

void Options::setNumber(const QString& name, double value)
{
    const OptionDef& d = require(name, K::Number);
    store(name, std::clamp(value, d.min, d.max));
}

int Options::index(const QString& name) const
{
    require(name, K::Choice);
    return m_values.value(name).toInt();
}

void Options::setIndex(const QString& name, int index)
{
    if (index < -1 || index >= items(name).size()) return;
    store(name, index);
}

QString Options::choiceText(const QString& name) const
{
    const QStringList list = items(name);
    const int i = index(name);
    return i >= 0 && i < list.size() ? list.at(i) : QString();
}

QStringList Options::items(const QString& name) const
{
    const OptionDef& d = require(name, K::Choice);
    return m_items.contains(name) ? m_items.value(name) : d.items;
}

void Options::setItems(const QString& name, const QStringList& list)
{
    require(name, K::Choice);
    m_items.insert(name, list);
    emit itemsChanged(name);
    if (index(name) >= list.size()) store(name, -1);
}

QString Options::text(const QString& name) const
{
    require(name, K::Text);
    return m_values.value(name).toString();
}

void Options::setText(const QString& name, const QString& value)
{
    require(name, K::Text);
    store(name, value);
}

} // namespace kestrova
