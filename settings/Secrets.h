#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kestrova {

class AppLog;

// The program's secrets: the proxy password and the TiVo media access key. They live in the
// desktop's secret store, never in the settings file; without a store a secret set now lasts
// this run only.
//
// The store is reached on first use (or by `connectStore`), every call bounded by
// `StoreTimeoutMs`; once it fails it is not asked again this run. The values are read from the
// store once, when it is first reached; after that reading a value never waits for it.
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

    // Whether a secret store answers, and why not when it does not (a sentence for the
    // user; empty while the store answers).
    bool storeAvailable() const;
    QString storeProblem() const;

    // Reaches the store now and reads the secrets from it, unless that was tried before. Meant
    // for start-up, so that the windows never wait for the store (every other member reaches
    // it on first use otherwise). Returns `storeAvailable()`.
    bool connectStore();
    // Where the store's failures and the moves from old settings files are logged; never a
    // value.
    void setLog(AppLog* log);

    // The longest a call to the store may take; unlocking a locked keyring, where the desktop
    // asks the user for its password, may take longer.
    static constexpr int StoreTimeoutMs = 5000;
    static constexpr int UnlockTimeoutMs = 60000;

    // A secret found in an old settings file: the bytes after "ProxyPassword:" (enciphered)
    // or "Tivo:" as they stand in the file (a trailing line end is dropped; the text is
    // Windows-1252). It becomes the secret's value and moves to the store when there is one;
    // an empty line changes nothing.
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

// The old settings files' proxy password: each byte of the Windows-1252 text plus 13
// (mod 256). Deciphering subtracts 13 from each byte and reads the result as Windows-1252.
QString DecipherLegacyProxyPassword(const QByteArray& fileBytes);
// Windows-1252 text, the 8-bit text of the old settings files; the five bytes that code page
// leaves undefined stand for the code points of the same number.
QString DecodeWindows1252(const QByteArray& bytes);

} // namespace kestrova
