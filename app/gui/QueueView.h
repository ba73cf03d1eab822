#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QTableView;
class QPushButton;
class QUrl;

namespace kestrova {

class MainCore;
class QueueModel;

// The selection queue (`g1`) with its button bar (`cbuttons`) and, beside it, the
// "Selection settings" of the current row; all bound to the core.
class QueueView : public QWidget {
    Q_OBJECT
public:
    // `openUrl` opens a web page in the desktop's browser (the album-art search).
    QueueView(MainCore& core, std::function<void(const QUrl&)> openUrl, QWidget* parent = nullptr);

private:
    // The target devices and their output folder, above the queue, with the way to the
    // device page.
    QWidget* buildTargetStrip();
    void showTargets();
    QWidget* buildButtonBar();
    QWidget* buildSelectionSettings();
    void updateButtons();

    MainCore& m_core;
    std::function<void(const QUrl&)> m_openUrl;
    QTableView* m_table = nullptr;
    QueueModel* m_model = nullptr;
    QWidget* m_buttonBar = nullptr;
    QPushButton* m_join = nullptr;
    QPushButton* m_moveUp = nullptr;
    QPushButton* m_moveDown = nullptr;
    QAction* m_remove = nullptr;
    QLabel* m_targets = nullptr;
    QLabel* m_targetFolder = nullptr;
};

} // namespace kestrova
