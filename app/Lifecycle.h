#pragma once

#include "settings/SettingsFile.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kestrova {

class AppLog;
class ConversionRun;
class CoreHost;
class DevicePanel;
class EngineHost;
class Flags;
class Options;
class Profiles;
class QueueControls;
class Secrets;
class SingleInstance;
class SourceScanner;
class SpecialFolders;
class SubtitleFonts;
class ViewState;
class WindowState;
struct WorkingFolders;

// Start-up and shutdown: the start-up sequence of the main window, the closing steps, "Exit",
// the resets, a restart, the skin scheme, and the desktop shortcuts the options ask for. The
// sequences call every subsystem in their order, so they are given each one.
class Lifecycle : public QObject {
    Q_OBJECT
public:
    struct Services {
        Flags& flags;
        AppLog& log;
        Options& options;
        WorkingFolders& folders;
        SpecialFolders& specialFolders;
        ViewState& views;
        WindowState& window;
        SubtitleFonts& subtitleFonts;
        CoreHost& host;
        EngineHost& engine;
        DevicePanel& devicePanel;
        QueueControls& queueControls;
        SourceScanner& scanner;
        ConversionRun& run;
        Secrets& secrets;
    };
    explicit Lifecycle(const Services& services, QObject* parent = nullptr);

    void setSingleInstance(SingleInstance* guard) { m_singleInstance = guard; }
    // The saved profiles, listed and loaded at start-up.
    void setProfiles(Profiles* profiles) { m_profiles = profiles; }
    // Whether closing writes the settings file (not from `kestrova-cli`, which writes it only
    // by --set).
    void setSavesSettings(bool on) { m_savesSettings = on; }

    // "vsettings.txt": read at start-up, written at closing.
    SettingsFile& settingsFile() { return m_settingsFile; }
    // The main window's size as the settings file keeps it; invalid until one was read in
    // 1..999 both ways or set.
    QSize windowSize() const { return m_windowSize; }
    void setWindowSize(const QSize& size) { m_windowSize = size; }

    // The start-up sequence of the main window, with the program's arguments. Returns false
    // when a step failed (the reason is raised); the loading warning then stays on the status
    // line.
    bool startUp(const QStringList& arguments);
    // ExitApp: saves what is to be saved, ends every engine and the program.
    void exitApp();
    // File > "Exit".
    void exitClick();
    // Before the computer is powered off ("Shutdown computer when done"): writes what closing
    // writes (the settings, the state when asked, the history, the extension lists), since
    // the session ends with the power-off. Nothing when closing has written them already.
    void saveBeforePowerOff();
    // "Save conversion status on close": the job list's shown columns to
    // "laststatus_state.txt"; a failure is logged and shown. Closing calls it when the option
    // is checked, as does the end of a conversion of `kestrova-cli`.
    void saveConversionStatus();
    // "Reset to defaults", Help > "Reset Kestrova", "Factory Reset".
    void resetToDefaults();
    // "Start over".
    void startOver();
    // Starts the program again and ends this one without the closing steps.
    bool restart();
    // `setTheme(n)`: records the skin scheme and applies it.
    void setTheme(int scheme);
    // The shortcut of the program in a special folder ("CSIDL_SENDTO", "CSIDL_STARTUP") is
    // made or removed.
    void updateShortcut(const QString& folderConstant, bool create);

    const QString& releaseNotes() const { return m_releaseNotes; }
    const QString& forcedSubtitleOption() const { return m_forcedSubtitleOption; }
    const QString& previewSize() const { return m_previewSize; }
    int theme() const { return m_theme; }
    bool acceptsDrops() const { return m_acceptsDrops; }
    bool started() const { return m_started; }

signals:
    void themeChanged(int scheme);
    // The program ends: what the subsystems keep goes to their files.
    void closing();
    // The settings file gave the main window a size.
    void windowSizeRestored(const QSize& size);
    // Start-up shows the free space of the output folder's drive.
    void freeSpaceDue(const QString& folder);
    // Start-up makes the processor gauges ("Show Processor usage indicators" is checked).
    void processorGaugesDue();

private:
    void writeLog(const QString& message);
    void showFreeSpace();

    // Steps of parts that land later. Each is a no-op here and is filled in by the work that
    // builds its part; the start-up and closing sequences call them in order.
    void setDefaultCustomSettings(); // custom engine settings and their defaults
    void loadSettings();             // "vsettings.txt"
    void saveSettings();
    void loadProfiles();
    void applyCustomFields();
    void applySelectedProfile();
    void startProcessorGauges();
    void saveQueueState(); // the state files, as far as the options ask for them
    // The saved conversion status into the job list (start-up, with the option checked); a
    // file that cannot be read is set aside and the failure shown.
    void loadConversionStatus();
    void clearPlaylist();

    Services m_services;
    Flags& flags;
    Options& options;
    WorkingFolders& folders;
    SpecialFolders& specialFolders;
    ViewState& views;
    WindowState& m_window;
    CoreHost& m_host;
    SingleInstance* m_singleInstance = nullptr;
    Profiles* m_profiles = nullptr;
    SettingsFile m_settingsFile;
    QSize m_windowSize;
    bool m_savesSettings = true;
    bool m_settingsRead = false; // closing writes the file only over settings it has read
    QString m_releaseNotes;
    QString m_forcedSubtitleOption;
    QString m_previewSize;
    QString m_rememberedFont;
    int m_theme = 0;
    bool m_acceptsDrops = false;
    bool m_started = false;
    bool m_closing = false;
};

} // namespace kestrova
