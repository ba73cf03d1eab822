#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kestrova {

// The program's secrets: the proxy password and the TiVo media access key. They live in the
// desktop's secret store, never in the settings file; without a store a secret set now lasts
// this run only.
class Secrets : public QObject {
    Q_OBJECT
public:
    enum class Key { ProxyPassword, TivoKey };

    explicit Secrets(QObject* parent = nullptr);
    ~Secrets() override;

    // The secret's value for this run; empty when none is set.
    QString value(Key key) const;
    // Sets (or, with an empty value, removes) a secret. True when the store holds it; false
    // when it lasts this run only (no store, or the store refused: see `storeProblem`).
    bool setValue(Key key, const QString& value);

    // Whether a secret store answers, and why not when it does not.
    bool storeAvailable() const;
    QString storeProblem() const;

    // A secret found in an old settings file: the bytes after "ProxyPassword:" (enciphered)
    // or "Tivo:" as they stand in the file. It becomes the secret's value and moves to the
    // store when there is one.
    void takeLegacyValue(Key key, const QByteArray& fileBytes);
    // The bytes to write after the key when saving: empty, unless an old line found no store
    // to move to (then it stays in the file as it was).
    QByteArray legacyValue(Key key) const;

signals:
    void changed(kestrova::Secrets::Key key);

private:
    struct State;
    State* m_state;
};

} // namespace kestrova
