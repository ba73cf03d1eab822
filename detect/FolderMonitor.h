#pragma once

#include <QObject>
#include <QTimer>

namespace kestrova {

class Flags;
class Options;
class SourceScanner;

// `MonitorTimer`: every `monitorvalue` minutes the watched folders are due for a scan.
class FolderMonitor : public QObject {
    Q_OBJECT
public:
    FolderMonitor(Flags& flags, const Options& options, SourceScanner& scanner,
                  QObject* parent = nullptr);

    QTimer monitorTimer; // always running

    // `MonitorTimerTimer` (also the hidden "Activate Timer").
    void monitorTimerTick();
    // `monitorvalueChange`: the timer's interval and its text follow `monitorvalue`.
    void monitorvalueChange();
    // `spSkinStdLabel14`: the interval as "(h:mm:ss)".
    const QString& intervalText() const { return m_intervalText; }

signals:
    void intervalChanged();

private:
    Flags& m_flags;
    const Options& m_options;
    SourceScanner& m_scanner;
    QString m_intervalText = QStringLiteral("(0:00:00)");
};

} // namespace kestrova
