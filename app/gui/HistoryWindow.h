#pragma once

#include <QWidget>

namespace kestrova {

class MainCore;

// The conversion history and monitored folders (`TForm3`, "Conversion History"). Its
// creation arms the scan timer, so that paths waiting on the pending-input list get
// scanned.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(MainCore& core, QWidget* parent = nullptr);
};

} // namespace kestrova
