#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace kestrova {

class AppLog;
class CoreHost;
class DevicePanel;
class Flags;
class Options;
class ViewState;
class WindowState;
struct WorkingFolders;

// Saved profiles: named copies of the target list `dq` as CellListFiles ("NAME.prf") in the
// profiles folder (SettingsFolder + "Profiles/"), chosen in the selector `profilebox`.
//
// The selector lists the folder's own files whose names end in ".prf" in any letter case
// (names are case-sensitive, as the file system is), sorted by name; each entry loads the file
// it was listed from. A profile is outside input: a file that cannot be read whole, or holds a
// cell that no control could have written, is refused with a message naming the file, line,
// column and value, and `dq` stays as it was.
//
// A name the user types is trimmed and must be one file name inside the profiles folder. Saving
// replaces a file in one step; renaming saves under the new name first and removes the old file
// only when that worked and is another file.
class Profiles : public QObject {
    Q_OBJECT
public:
    struct Services {
        Flags& flags;
        AppLog& log;
        Options& options;
        WorkingFolders& folders;
        ViewState& views;
        WindowState& window;
        CoreHost& host;
        DevicePanel& devicePanel;
    };
    explicit Profiles(const Services& services, QObject* parent = nullptr);

    struct Entry {
        QString name; // the file name without its ".prf"
        QString path;
    };
    QString folder() const;
    // The profiles in `folder` (ending in "/"), as the selector lists them.
    static QList<Entry> List(const QString& folder);
    const QList<Entry>& entries() const { return m_entries; }
    // `panel6`: shown with at least two profiles.
    bool panelVisible() const { return m_entries.size() >= 2; }

    // Why `name` (trimmed) cannot name a profile; empty when it can.
    static QString NameProblem(const QString& name);

    // `LoadProfileList`: the selector lists the folder's profiles and entry 0 is selected,
    // which loads it.
    void loadProfileList();
    // `profileboxChange`: the selected entry is loaded into `dq` (run by every selection).
    void profileboxChange();
    // Selects the entry named `name`, which loads it; false when there is none.
    bool select(const QString& name);
    // Loads the profile `name` into `dq` (for the command line): false, with the reason, when
    // there is no such profile or it was refused.
    bool load(const QString& name, QString* error);

    // "Save profile": the name the input box proposes.
    QString proposedName() const;
    // "Save profile" with the name the user typed: asks before replacing a file, saves `dq`,
    // lists the profiles again and selects the one saved. False when nothing was saved.
    bool save(const QString& typed);
    // "Rename Profile" with the new name the user typed.
    bool rename(const QString& typed);
    // "Delete Profile": asks, then removes the selected profile's file.
    void deleteSelected();
    // "Reset Profile", "Reload selected profile": the clear-all of the target list.
    void resetProfile();

    // Loads from start-up on mark the targets as the user's choice.
    void setStarted() { m_started = true; }

signals:
    // The entries or the panel's visibility changed.
    void profilesChanged();

private:
    void writeLog(const QString& message);
    void fail(const QString& message);
    QString pathOf(const QString& name) const;
    int indexOfName(const QString& name) const;
    bool saveTo(const QString& path);
    void leaveGlobalSettings();

    Services m_services;
    QList<Entry> m_entries;
    bool m_started = false;
};

} // namespace kestrova
