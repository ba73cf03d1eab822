#include "base/Views.h"

#include "base/Flags.h"

namespace kestrova {

ViewState::ViewState(const Flags& flags, QObject* parent)
    : QObject(parent)
    , m_flags(flags)
{}

void ViewState::bringToFront(View view)
{
    if (view != View::GlobalSettings && m_current != View::GlobalSettings) m_beforeSettings = view;
    if (m_current == view) return;
    m_current = view;
    emit currentChanged(view);
}

void ViewState::show(View view)
{
    bringToFront(view);
    if (m_flags.conversionActive) bringToFront(View::Status);
}

void ViewState::toggleGlobalSettings()
{
    if (m_current == View::GlobalSettings) {
        show(m_beforeSettings);
        return;
    }
    m_beforeSettings = m_current;
    show(View::GlobalSettings);
}

QString ViewState::globalSettingsCaption() const
{
    return m_current == View::GlobalSettings ? QStringLiteral("Hide settings")
                                             : QStringLiteral("Global settings");
}

void ViewState::setCustomPageShown(bool shown)
{
    if (m_customPageShown == shown) return;
    m_customPageShown = shown;
    emit customPageShownChanged(shown);
}

} // namespace kestrova
