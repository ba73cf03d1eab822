#pragma once

#include <functional>

class QWidget;

namespace kestrova {

class FolderMonitor;

// Completes the "Automation" option page that BuildOptionPage made: the monitor interval as a
// clock beside its box (`spSkinStdLabel14`), "File History" (`speedbutton2`, which runs
// `showHistory`) and the hidden "Activate Timer" (`spSkinSpeedButton16`, a monitor tick now).
void CompleteAutomationPage(QWidget* page, FolderMonitor& monitor,
                            std::function<void()> showHistory);

// The title of the page and of its group that these controls join.
inline constexpr const char* AutomationPageTitle = "Automation";
inline constexpr const char* WatchedFoldersGroupTitle = "Watched folders";

} // namespace kestrova
