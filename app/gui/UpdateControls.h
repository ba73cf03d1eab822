#pragma once

class QStatusBar;
class QWidget;

namespace kestrova {

class UpdateCheck;

// The controls of the main window that start the update check: the build text on the status
// bar (`build`: a click, or "Check for Update" in its menu), "Check for Kestrova Update" in the
// status bar's menu, and the buttons "Check for update" and "Beta" under the options of the
// "Updates" group on the option pages.
void AddUpdateControls(QStatusBar* bar, QWidget* optionPages, UpdateCheck& check);

} // namespace kestrova
