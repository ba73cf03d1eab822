#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestrova {

class MainCore;

// The device panel (`device`): brand and model, conversion format, quality controls and the
// device search, all bound to the core's options; the core writes the current target.
class DevicePanelView : public QWidget {
    Q_OBJECT
public:
    // `openWebPage` opens a path of the maker's web site ("Info").
    DevicePanelView(MainCore& core, std::function<void(const QString&)> openWebPage,
                    QWidget* parent = nullptr);

    // "Edit" and "Manual Destination Entry": the output folder typed in.
    void manualDestination();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDeviceColumn();
    QWidget* buildQualityColumn();
    void showPanelState();

    MainCore& m_core;
    std::function<void(const QString&)> m_openWebPage;
    QLineEdit* m_search = nullptr;
    QPushButton* m_searchButton = nullptr;
    QListWidget* m_results = nullptr;
    QStringList m_shownResults;
    QPushButton* m_info = nullptr;
    QList<QWidget*> m_ratingControls;
    QWidget* m_multiDevice = nullptr;
};

// The "Device list" page of the option pages: built the first time it is shown.
class DeviceListPage : public QWidget {
    Q_OBJECT
public:
    explicit DeviceListPage(MainCore& core, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showList();

    MainCore& m_core;
    QLabel* m_status = nullptr;
    QListWidget* m_list = nullptr;
    bool m_filled = false;
};

} // namespace kestrova
