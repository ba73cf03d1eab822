#pragma once

#include <QObject>
#include <QString>

namespace kestrova {

class Flags;

// The views of the main window: panels of one client area, one of them in front.
enum class View {
    AddVideos,      // `addstuff`
    Queue,          // `g1`
    Device,         // `device`
    Selection,      // `modify`
    Status,         // `g2`
    GlobalSettings, // `gs`
};

// Which view is in front. While a conversion runs, the conversion status comes back to
// the front after any other view is chosen.
class ViewState : public QObject {
    Q_OBJECT
public:
    explicit ViewState(const Flags& flags, QObject* parent = nullptr);

    View current() const { return m_current; }
    void show(View view);

    // The "Global settings" button: shows the option pages and reads "Hide settings";
    // a second press hides them again.
    void toggleGlobalSettings();
    QString globalSettingsCaption() const;

    // The option page "Custom Mencoder Settings" is offered only while this is on (the
    // settings file's "CustomTab").
    bool customPageShown() const { return m_customPageShown; }
    void setCustomPageShown(bool shown);

signals:
    void currentChanged(kestrova::View view);
    void customPageShownChanged(bool shown);

private:
    void bringToFront(View view);

    const Flags& m_flags;
    View m_current = View::AddVideos;
    View m_beforeSettings = View::AddVideos;
    bool m_customPageShown = false;
};

} // namespace kestrova
