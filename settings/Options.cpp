/*
 * Holds the current value of every option in one hash keyed by control name, checked against a
 * definition list joined once from seven tables, with this file's table first. Every getter and
 * setter passes through require, directly or through items(), and require throws std::logic_error
 * for an unknown name or another kind, so callers must know each option's kind. Setters go through
 * store, which emits changed only when the value really differs. Selector entries set at run time
 * live in m_items and override the table's entries.
 */
#include "settings/Options.h"

#include "settings/OptionTables.h"

#include "base/ProcessPriority.h"
#include "catalogue/ScreenSizes.h"

#include <QtGlobal>
#include <algorithm>
#include <stdexcept>

namespace kestrova {

namespace {

using K = OptionKind;
using P = OptionPanel;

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
    // Device panel: each control writes its column of the current target
    {"brand",                  K::Choice, "Video Player device:", -1, 0, 0, {}, 1, P::Device},
    {"model",                  K::Choice, "Model", -1, 0, 0, {}, 1, P::Device},
    {"codec",                  K::Choice, "Conversion format:", -1, 0, 0, {}, 1, P::Device},
    {"screensize",             K::Choice, "Player Screensize:", -1, 0, 0, ScreenSizeItems(), 1, P::Device},
    {"vq",                     K::Number, "Video quality (Kbps):", 1000, 100, 9999, {}, 10, P::Device},
    {"aq",                     K::Number, "Sound quality (Kbps):", 128, 32, 448, {}, 32, P::Device},
    {"ac",                     K::Choice, "Audio mode:", 1, 0, 0, {"Mono", "Stereo", "5.1"}, 1, P::Device},
    {"jvtrackbar1",            K::Number, "Volume:", 5, 0, 30, {}, 1, P::Device},
    {"frps",                   K::Number, "Framerate:", 30, 1, 30, {}, 1, P::Device},
    {"pass",                   K::Choice, "Video mode:", 0, 0, 0, {"1 Pass", "2 Passes"}, 1, P::Device},
    {"spSkinCheckRadioBox9",   K::Check, "Screenrating:", false, 0, 0, {}, 1, P::Device},
    {"rating",                 K::Number, "Screenrating:", 100, 10, 9999900, {}, 10, P::Device},
    {"dCRF",                   K::Check, "CRF:", false, 0, 0, {}, 1, P::Device},
    {"dCRFvalue",              K::Number, "CRF:", 24, 16, 35, {}, 1, P::Device},
    {"spSkinCheckRadioBox10",  K::Check, "Enable Full upscaling", false, 0, 0, {}, 1, P::Device},
    {"multidevicebox",         K::Choice, "Multi-device list:", -1, 0, 0, {}, 1, P::Device},
    {"searchbox",              K::Text, "Search", QString(), 0, 0, {}, 1, P::Device},
    // Preview window
    {"jvtrackbar2",            K::Number, "Brightness:", 0, -20, 20, {}, 1, P::Preview},
    {"jvtrackbar3",            K::Number, "Contrast:", 0, -20, 20, {}, 1, P::Preview},
    // Encoder threads
    {"enable_corecount",       K::Check, "Processor count:", true},
    {"corecount",              K::Number, "Processor count:", 1, 1, 32},
    // Adding sources
    {"checkbox13",             K::Check, "Skip previously  converted files", false},
    {"checkbox12",             K::Check, "Remember added folders", false},
    {"doMP3",                  K::Check, "Convert MP3 music files to video files", false},
    {"bluray",                 K::Check, "Enable converting personal Bluray discs", false},
    {"vobmark",                K::Check, "DVD as VOBs", false},
    {"startdir",               K::Check, "Start Directory", false},
    {"spSkinLabel4",           K::Text, "Start Directory", QString()},
    {"drivewarning",           K::Check, "Removable drive warning", true},
    {"tofront",                K::Check, "Bring Kestrova to the foreground after scanning files", true},
    // "Selection settings" of the current queue row, and the queue's buttons
    {"edit2",                  K::Text, "Modify resulting filename:", QString(), 0, 0, {}, 1, P::Selection},
    {"checkbox3",              K::Check, "Enable selection for conversion", true, 0, 0, {}, 1, P::Selection},
    {"combobox2",              K::Choice, "Audio:", -1, 0, 0, {}, 1, P::Selection},
    {"checkbox6",              K::Check, "Subtitles:", false, 0, 0, {}, 1, P::Selection},
    {"combobox3",              K::Choice, "Subtitle:", -1, 0, 0, {}, 1, P::Selection},
    {"spSkinEdit1",            K::Text, "Name", QStringLiteral("tvshow s01e"), 0, 0, {}, 1, P::Selection},
    {"spSkinEdit2",            K::Text, "Number(Auto)", QStringLiteral("01"), 0, 0, {}, 1, P::Selection},
    {"spSkinEdit3",            K::Text, "Suffix", QString(), 0, 0, {}, 1, P::Selection},
    {"renameenabled",          K::Check, "Rename Enabled only", true, 0, 0, {}, 1, P::Selection},
    {"enablejoin",             K::Check, "Enable JOIN for non-AVI", false},
    // Preparatory steps ("Video Files" page)
    {"fixMKV",                 K::Check, "Fix MKV", false},
    {"fixmts",                 K::Check, "Fix MTS", false},
    {"fixflv",                 K::Check, "Fix FLV", false},
    {"fixmp4",                 K::Check, "Fix MP4", false},
    {"fixmov",                 K::Check, "Fix MOV", false},
    {"FixAVI",                 K::Check, "Fix AVI", false},
    {"fix3gp",                 K::Check, "Fix 3GP", false},
    {"deltemp",                K::Check, "Delete tempporary-files created for certain video formats and \"fixes\"", true},
    // Crop mode and the fail-safe of engine runs
    {"radiobutton1",           K::Check, "No cropping", false},
    {"radiobutton2",           K::Check, "Remove black bars from file", true},
    {"radiobutton3",           K::Check, "Completely Remove black bars from device", false},
    {"RADIOBUTTON15",          K::Check, "Partial remove black bars from device", false},
    {"failsafe",               K::Number, "Conversion Fail Safe (seconds)", 45, 10, 60},
    // Conversion
    {"cplaylist",              K::Check, "Create playlist file", false},
    {"PowerUser",              K::Check, "Power User", false},
    {"radiobutton4",           K::Check, "Convert per device", true},
    {"RadioButton5",           K::Check, "Convert per selection", false},
    {"enable_crf",             K::Check, "CRF", false},
    {"crf_value",              K::Number, "CRF", 26, 16, 35},
    {"playspeed",              K::Check, "Playback speed:", false},
    {"playspeedvalue",         K::Number, "Playback speed:", 1, 0.1, 4, {}, 0.1},
    {"checkbox2",              K::Check, "Convert automatically", false},
    {"forcedx",                K::Check, "Forced Subtitles only", false},
    {"selfexit",               K::Check, "Shutdown Kestrova when done", false},
    // Around a conversion run
    {"spSkinLabel2",           K::Text, "Run program before conversion:", QString()},
    {"spSkinLabel3",           K::Text, "Run program after conversion:", QString()},
    {"spSkinCheckRadioBox4",   K::Check, "Open video folder when done", false},
};
// clang-format on

} // namespace

Options::Options(QObject* parent)
    : QObject(parent)
{
    // Every defined name gets its entry in m_values from the start, and no changed signal is
    // emitted.
    resetToDefaults();
}

// Exposes this file's table under the name declared beside the other table functions;
// definitions() places it first.
const QList<OptionDef>& CoreOptionDefinitions()
{
    return kOptions;
}

const QList<OptionDef>& Options::definitions()
{
    // Joined once, on the first call, into a function-local static. The pointers that definition()
    // returns point into this list and stay valid for the rest of the program.
    static const QList<OptionDef> all = CoreOptionDefinitions() + EngineOptionDefinitions() +
                                        PictureOptionDefinitions() + RateOptionDefinitions() +
                                        OutputOptionDefinitions() + MoreOptionDefinitions() +
                                        LanguageOptionDefinitions();
    return all;
}

const OptionDef* Options::definition(const QString& name)
{
    // A linear, case-sensitive scan; if two tables define the same name, the earlier one wins.
    for (const OptionDef& d : definitions())
        if (name == QLatin1String(d.name)) return &d;
    // Null for an unknown name, which lets SetOptionFromText answer with a message instead of
    // meeting the throw in require.
    return nullptr;
}

const OptionDef& Options::require(const QString& name, OptionKind kind) const
{
    const OptionDef* d = definition(name);
    // The kind must match exactly: checked("corecount") throws because corecount is a Number,
    // although it shares its caption with the enable_corecount check.
    if (!d || d->kind != kind)
        throw std::logic_error(("unknown option or wrong kind: " + name).toStdString());
    return *d;
}

void Options::resetToDefaults()
{
    // No changed signal is emitted for the reset. m_items is not cleared, so run-time selector
    // entries survive while their index returns to the table default, such as -1 for codec.
    m_values.clear();
    for (const OptionDef& d : definitions())
        m_values.insert(QLatin1String(d.name), d.defaultValue);
}

void Options::store(const QString& name, const QVariant& value)
{
    // operator[] inserts a null QVariant for a name not yet present, and that null value differs
    // from any real value.
    QVariant& slot = m_values[name];
    // Equal values return without a signal. After setNumber("vq", 20000) stores 9999, a later
    // setNumber("vq", 12000) clamps to the same 9999 and emits nothing.
    if (slot == value) return;
    slot = value;
    // The signal comes after the value is stored, so a slot that reads the option sees the new
    // value.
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
    // Out-of-range values are clamped, not refused: aq runs from 32 to 448, so 500 stores 448.
    // std::clamp needs the definition's min not to exceed its max.
    store(name, std::clamp(value, d.min, d.max));
}

int Options::index(const QString& name) const
{
    require(name, K::Choice);
    // -1 means nothing is selected.
    return m_values.value(name).toInt();
}

void Options::setIndex(const QString& name, int index)
{
    // The kind check happens in items(), which throws for a name that is not a Choice. -1 is
    // accepted and clears the selection, and an index past the current entries is ignored
    // silently: for ac, 3 does nothing. A run-time selector therefore needs setItems before an
    // index can stick.
    if (index < -1 || index >= items(name).size()) return;
    store(name, index);
}

QString Options::choiceText(const QString& name) const
{
    const QStringList list = items(name);
    const int i = index(name);
    // Empty when nothing is selected or when the stored index does not fit the current list.
    return i >= 0 && i < list.size() ? list.at(i) : QString();
}

QStringList Options::items(const QString& name) const
{
    const OptionDef& d = require(name, K::Choice);
    // Tests contains rather than isEmpty, so a run-time list hides the table's entries even when
    // it is empty: setItems(name, {}) empties a selector that the table defines with entries.
    return m_items.contains(name) ? m_items.value(name) : d.items;
}

void Options::setItems(const QString& name, const QStringList& list)
{
    require(name, K::Choice);
    // Replaces any earlier run-time list whole.
    m_items.insert(name, list);
    // Written straight into m_values, bypassing store; itemsChanged follows once both the list and
    // the index are set.
    m_values.insert(name, -1);
    emit itemsChanged(name);
}

int Options::indexOf(const QString& name, const QString& text, Qt::CaseSensitivity cs) const
{
    // A linear search over the current entries, the run-time ones when set; with duplicate entries
    // the first index wins.
    const QStringList list = items(name);
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).compare(text, cs) == 0) return i;
    return -1;
}

QString Options::text(const QString& name) const
{
    require(name, K::Text);
    return m_values.value(name).toString();
}

void Options::setText(const QString& name, const QString& value)
{
    require(name, K::Text);
    // Text is stored as given: the one-line and website checks live in SetOptionFromText, not
    // here.
    store(name, value);
}

} // namespace kestrova
