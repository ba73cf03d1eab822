#pragma once

#include <QWidget>

class QListView;

namespace kestrova {

class AppLog;
struct WorkingFolders;

// The log window (`TLog`, caption "Log"): the list of log lines, "Clear" and
// "Save log to file".
class LogWindow : public QWidget {
    Q_OBJECT
public:
    LogWindow(AppLog& log, const WorkingFolders& folders, QWidget* parent = nullptr);

    // Writes the log to `path`; shows the reason when it cannot.
    bool saveTo(const QString& path);

private:
    void saveClick();

    AppLog& m_log;
    const WorkingFolders& m_folders;
    QListView* m_list = nullptr; // `applog`
};

} // namespace kestrova
