#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTableView;

namespace kestrova {

class GuiHost;
class HistoryModel;
class MainCore;

// The conversion history and the watched folders (`TForm3`, "Conversion History"): the files
// converted before, for which device, and the folders whose new files are converted
// unattended. It lives for the whole run; closing it only hides it. Its creation runs the
// monitor's start-up.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(MainCore& core, GuiHost& host, QWidget* parent = nullptr);

    // What a drop of `names` does after the question: Yes counts them as converted for every
    // device, No watches the dropped folders (a dropped file: its folder).
    void dropNames(const QStringList& names);

    // The question a drop asks, and its title.
    static QString dropQuestion();
    static QString dropTitle();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHistoryGroup();
    QWidget* buildFolderGroup();
    // The table rows of the selection (row 1 is the first row under the titles).
    QList<int> selectedTableRows() const;
    void importClick();
    void searchClick();
    void addFolderClick();
    void showWatchedFolders();
    // "Name" fills the width the other columns leave.
    void refitNameColumn();

    MainCore& m_core;
    GuiHost& m_host;
    HistoryModel* m_model = nullptr;
    QTableView* m_table = nullptr;     // `database`
    QLineEdit* m_searchText = nullptr; // `search_text`
    QListWidget* m_track = nullptr;    // `track`
    QString m_lastImportFolder;
};

} // namespace kestrova
