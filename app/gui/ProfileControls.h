#pragma once

#include <QObject>

class QWidget;

namespace kestrova {

class MainCore;

// The window's side of the saved profiles: the selector panel `panel6` (" Conversion
// profile:") with its pop-up menu, "Save profile" and the input boxes of saving and renaming.
// The rules are the core's (`Profiles`).
class ProfileControls : public QObject {
    Q_OBJECT
public:
    ProfileControls(MainCore& core, QWidget* window);

    // `panel6`: the selector and its pop-up menu; shown with at least two profiles.
    QWidget* buildPanel(QWidget* parent);

    // "Save profile", "Save settings as profile".
    void saveProfile();
    // "Rename Profile", "Rename selected profile".
    void renameProfile();
    // "Delete Profile", "Delete selected profile".
    void deleteProfile();
    // "Reset Profile", "Reload selected profile".
    void resetProfile();

private:
    MainCore& m_core;
    QWidget* m_window;
};

} // namespace kestrova
