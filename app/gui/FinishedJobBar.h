#pragma once

#include <QWidget>

class QAction;
class QPushButton;
class QTableView;

namespace kestrova {

class GuiHost;
class JobListModel;

// "Open folder" and "Play" for the finished jobs of the conversion-status view: two buttons
// under the job table, the same two in the table's context menu, and a double click on a row
// that plays. They are on only for a selected job that made its file while the file is still
// there; they open it through the host in the desktop's programs for folders and videos.
class FinishedJobBar : public QWidget {
    Q_OBJECT
public:
    FinishedJobBar(QTableView* jobs, JobListModel* model, GuiHost& host, QWidget* parent = nullptr);

    // The output of the job row `row` of the model: its folder, or the file itself.
    void openFolder(int row);
    void play(int row);

private:
    int selectedRow() const;
    // The buttons follow the selection and the outputs that still exist.
    void refresh();
    void showMenu(const QPoint& position);

    QTableView* m_jobs;
    JobListModel* m_model;
    GuiHost& m_host;
    QPushButton* m_openFolder;
    QPushButton* m_play;
};

} // namespace kestrova
