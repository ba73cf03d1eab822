#pragma once

#include "app/Lifecycle.h"
#include "app/ProcessorGauges.h"
#include "app/Profiles.h"
#include "base/AppLog.h"
#include "base/DiscEject.h"
#include "base/Flags.h"
#include "base/FreeSpace.h"
#include "base/LoginManager.h"
#include "base/OpticalDrives.h"
#include "base/SpecialFolders.h"
#include "base/SubtitleFonts.h"
#include "base/Views.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "catalogue/DevicePanel.h"
#include "convert/ConversionRun.h"
#include "convert/QueueControls.h"
#include "convert/SizeEstimate.h"
#include "detect/ConversionHistory.h"
#include "detect/DiscDrives.h"
#include "detect/FolderMonitor.h"
#include "detect/SourceScanner.h"
#include "engine/EngineHost.h"
#include "preview/PreviewControls.h"
#include "settings/Options.h"
#include "settings/Secrets.h"
#include "settings/UpdateCheck.h"

#include <QObject>

namespace kestrova {

class CoreHost;

// The composition root of the program's core, without a widget: it makes the shared services
// and the subsystems, gives each the services it needs, and wires their signals. The windows,
// the command-line front end and the tests call the subsystems directly.
class MainCore : public QObject {
    Q_OBJECT
public:
    // `programFolder` is the folder of the program file (the application's by default).
    explicit MainCore(CoreHost& host, QString programFolder = {}, QObject* parent = nullptr);
    ~MainCore() override;

    CoreHost& host() { return m_host; }

    // --- Services every subsystem may be given ----------------------------------------------
    Flags flags;
    AppLog log{flags};
    Options options;
    Secrets secrets; // the proxy password and the TiVo key, in the desktop's secret store
    SpecialFolders specialFolders; // `shlfld1`, `shlfld2`, `shlfld3`
    WorkingFolders folders;
    ViewState views{flags};
    SubtitleFonts subtitleFonts; // `subtitle_font`
    WindowState window{log};
    FreeSpaceDisplay freeSpace{window}; // `ShowFreeSpace` into `spaceleft`

    // --- Subsystems -------------------------------------------------------------------------
    EngineHost engine;           // the runner, its waits, the resource packs
    DevicePanel devicePanel;     // the catalogue, the targets `dq` and their controls
    QueueControls queueControls; // `StringGrid1` and the "Selection settings" view
    ConversionHistory history;   // what was converted for which device; watched folders
    SourceScanner scanner;       // pending input, scan cycles, identification
    FolderMonitor monitor;       // `MonitorTimer`: the watched folders' scans
    ConversionRun run;           // "Go": jobs, progress, watchdog, output checks
    Lifecycle lifecycle;         // start-up and shutdown
    SizeEstimate sizeEstimate;   // `SetFilesize2`: the queue's durations and sizes
    DiscDrives drives;           // "Scan DVD(s)", discs inserted and taken out
    MountWatcher mounts;         // the mount table, for the discs' arrival and removal
    DiscEject discEject;         // "Eject DVD when done"
    SystemCritical keepAwake;    // `TSystemCritical`: no sleep while an engine converts
    LoginManager loginManager;   // powering off when done, and whether it may
    // `cputimer` and the status bar's processor gauges
    ProcessorGauges gauges{log, options};
    UpdateCheck updates;         // whether the web site offers another release
    Profiles profiles;           // saved target lists, `profilebox`
    PreviewControls preview;     // `TForm2`: the preview's player, points, picture and crop

private:
    // A changed option goes to the subsystem whose control it is.
    void optionChanged(const QString& name);

    CoreHost& m_host;
};

} // namespace kestrova
