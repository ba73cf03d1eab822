/*
 * Backs a menu of five option toggles. Each item pairs a caption with an option name. checked
 * reads that option's state, and click writes it. Full Screen is written as a choice among crop
 * radio options, and Time Saver also emits sizeEstimatesDue.
 */
#include "app/TindleMenu.h"

#include "convert/EngineSelection.h"
#include "settings/Options.h"

namespace kestrova {

namespace {

const char* const TimeSaver = "enableSpeed";
const char* const FullScreen = "radiobutton3";

} // namespace

const QList<TindleMenu::Item>& TindleMenu::items()
{
    // A function-local static, built once on first use; item indexes passed to checked and click
    // are positions in this list.
    static const QList<Item> list{
        {"Time Saver (speed up movie playback)", TimeSaver},
        {"Full Screen (remove borders)", FullScreen},
        {"Volume Maximizer (boost volume level)", "normalize"},
        {"Enhance (reduce video noise/spots/specks)", "vf_enhance"},
        {"Dynamic Range Control (adjust volume for speech)", "enabledrc"},
    };
    return list;
}

QString TindleMenu::helpPath()
{
    return QStringLiteral("/tindle/");
}

TindleMenu::TindleMenu(Options& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{}

bool TindleMenu::checked(int item) const
{
    return m_options.checked(QLatin1String(items().at(item).option));
}

void TindleMenu::click(int item, bool on)
{
    // Indexes outside the list are ignored.
    if (item < 0 || item >= items().size()) return;
    const QString option = QLatin1String(items().at(item).option);
    // The crop modes are one choice: checking one clears the others.
    if (option == QLatin1String(FullScreen)) {
        // Checking sets this radio option, and unchecking selects "radiobutton2" (the header names
        // it "Remove black bars from file"), so one crop choice is always picked.
        CheckRadioOption(m_options, on ? option : QStringLiteral("radiobutton2"));
        return;
    }
    m_options.setChecked(option, on);
    // The signal follows setChecked, so listeners already see the new state.
    if (option == QLatin1String(TimeSaver)) emit sizeEstimatesDue();
}

} // namespace kestrova
