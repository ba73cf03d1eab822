#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace kestrova {

class DeviceEntryChooser;
class MainCore;
class ProfileControls;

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
    // The saved profiles' selector and commands (Edit > "Profile" runs them too).
    ProfileControls* profileControls() const { return m_profiles; }

    // The pause after the last key in the search box before the search runs.
    static constexpr int SearchPauseMs = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDeviceColumn();
    QWidget* buildQualityColumn();
    void showPanelState();
    // The search as the user types: a short pause after the last key, then the core's search;
    // an empty text shows no results.
    void searchTextEdited(const QString& text);
    void searchAfterPause();
    void showResults(const QStringList& results);

    MainCore& m_core;
    std::function<void(const QString&)> m_openWebPage;
    QComboBox* m_brand = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_searchButton = nullptr;
    QTimer* m_searchPause = nullptr;
    QListWidget* m_results = nullptr;
    DeviceEntryChooser* m_resultsChooser = nullptr;
    QStringList m_shownResults;
    QPushButton* m_info = nullptr;
    QList<QWidget*> m_ratingControls;
    QWidget* m_multiDevice = nullptr;
    ProfileControls* m_profiles = nullptr;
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
