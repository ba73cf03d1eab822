#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace kestrova {

class Options;

// The "Tindle" menu: a quick way to five options. Each item's check mark is its option's
// state; a click on the item sets the option, with the item's extra effect.
class TindleMenu : public QObject {
    Q_OBJECT
public:
    struct Item {
        const char* caption;
        const char* option;
    };
    static const QList<Item>& items();
    // The path on the web site that "Tindle Help" opens.
    static QString helpPath();

    explicit TindleMenu(Options& options, QObject* parent = nullptr);

    bool checked(int item) const;
    // A click on the item that leaves its check mark `on`. Unchecking "Full Screen (remove
    // borders)" goes back to "Remove black bars from file"; "Time Saver" changes the size
    // estimates.
    void click(int item, bool on);

signals:
    void sizeEstimatesDue();

private:
    Options& m_options;
};

} // namespace kestrova
