#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {
class MainCore;
}

// `kestrova-cli --titles LIST`: the track selection of the one disc of --scan or --device is
// answered with these title numbers, as the window's OK would be.
namespace kestrova::cli {

class TitleChoice {
public:
    // Reads "1,3" into numbers; false (with the reason) when it is not a list of title numbers.
    bool parse(const QString& list, QString* error);
    bool isSet() const { return !m_numbers.isEmpty(); }
    // Makes the disc scan of `core` ask for titles, and answers with the list; call it after
    // the settings were read.
    void answer(MainCore& core);
    // After the scan: empty when the titles were taken, else why not ("no title 5 on ...").
    QString problem(const QString& path) const;

private:
    QList<int> m_numbers;
    bool m_asked = false;
    QList<int> m_missing;
    QString m_titles; // the disc's titles, for the message
};

} // namespace kestrova::cli
