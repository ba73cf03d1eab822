/*
 * Keeps the program's two secrets in memory for the run and mirrors them into the desktop secret
 * store through the secretstore functions. Most members go through State::open, which reaches the
 * store once per run: it opens the default collection, unlocks it when locked, reads each key, and
 * records Open or Unavailable so that later calls never wait again. Writes go through keep, which
 * stores or clears an item; any failure marks the store Unavailable and keeps a sentence for the
 * user in problem. Values from old settings files enter through takeLegacyValue, and those no
 * store took are held as their raw bytes in legacy, so that saving writes them back unchanged.
 */
#include "settings/Secrets.h"

#include "base/AppLog.h"
#include "settings/SecretServiceStore.h"

#include <QHash>

namespace kestrova {
namespace {

// The keys read from the store when it is first reached. A Key missing here is never read back
// from the store.
constexpr Secrets::Key AllKeys[] = {Secrets::Key::ProxyPassword, Secrets::Key::TivoKey};

// The item's "key" attribute in the store.
std::string StoreKey(Secrets::Key key)
{
    // Every key other than ProxyPassword maps to "tivo-key", so a further Key would share that
    // item unless this mapping changes.
    return key == Secrets::Key::ProxyPassword ? "proxy-password" : "tivo-key";
}

// The item's label, as the desktop's keyring manager shows it.
std::string StoreLabel(Secrets::Key key)
{
    return key == Secrets::Key::ProxyPassword ? "Kestrova proxy password"
                                              : "Kestrova TiVo media access key";
}

// The secret's name in log lines.
QString KeyName(Secrets::Key key)
{
    return key == Secrets::Key::ProxyPassword ? QStringLiteral("proxy password")
                                              : QStringLiteral("TiVo key");
}

// Builds the sentence that storeProblem returns: a reason for the outcome, then a note that
// secrets set now last only this run. Ok gives an empty string.
QString ProblemText(const secretstore::Result& r)
{
    using secretstore::Outcome;
    QString why;
    switch (r.outcome) {
    case Outcome::Ok:
        return {};
    case Outcome::NoBus:
        why = QStringLiteral("No desktop session bus was found, so the desktop's secret store "
                             "cannot be reached.");
        break;
    case Outcome::NoService:
        why = QStringLiteral(
            "No secret store (such as GNOME Keyring or KWallet) runs in this desktop session.");
        break;
    case Outcome::NoKeyring:
        why = QStringLiteral("The desktop's secret store has no default keyring.");
        break;
    case Outcome::Locked:
        why = QStringLiteral("The desktop's secret store is locked and was not unlocked.");
        break;
    case Outcome::TimedOut:
        // Shows StoreTimeoutMs in whole seconds: 5000 / 1000 gives 5.
        why = QStringLiteral("The desktop's secret store did not answer within %1 seconds.")
                  .arg(Secrets::StoreTimeoutMs / 1000);
        break;
    case Outcome::Failed:
        why = r.detail.empty() ? QStringLiteral("The desktop's secret store refused the request.")
                               : QStringLiteral("The desktop's secret store refused the request "
                                                "(%1).")
                                     .arg(QString::fromStdString(r.detail));
        break;
    }
    return why + QStringLiteral(" A password or key set now lasts until Kestrova closes.");
}

// A line as the reader may hand it over, with its line end.
QByteArray WithoutLineEnd(QByteArray bytes)
{
    // Drops every trailing CR and LF, so "abc\r\n" becomes "abc". Line ends inside the bytes stay.
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

} // namespace

// store leaves NotTried once, for Open or Unavailable. A later failed write in keep can still turn
// Open into Unavailable, and nothing turns it back this run.
struct Secrets::State {
    enum class Store { NotTried, Open, Unavailable };
    Store store = Store::NotTried;
    QString problem;
    AppLog* log = nullptr;
    // The run's values by int(Key). They are filled from the store on open and by setValue or
    // takeLegacyValue, and they stay when the store is unavailable.
    QHash<int, QString> values;
    // Old settings lines no store took yet: they stay in the file.
    QHash<int, QByteArray> legacy;

    void write(const QString& line)
    {
        if (log) log->write(line);
    }
    // Marks the store Unavailable, so that open answers false from then on without asking it
    // again, and logs the problem sentence.
    void fail(const secretstore::Result& r)
    {
        store = Store::Unavailable;
        problem = ProblemText(r);
        write(QStringLiteral("Secret store: ") + problem);
    }
    bool open()
    {
        // Only the first call reaches the store; every later call answers from store.
        if (store != Store::NotTried) return store == Store::Open;
        secretstore::Result r = secretstore::Open(StoreTimeoutMs);
        // A locked collection gets a second try with Unlock and its longer timeout, while the
        // desktop may prompt the user.
        if (r.outcome == secretstore::Outcome::Locked) r = secretstore::Unlock(UnlockTimeoutMs);
        if (!r.ok()) {
            fail(r);
            return false;
        }
        for (Key key : AllKeys) {
            std::string text;
            bool found = false;
            const secretstore::Result got =
                secretstore::Lookup(StoreKey(key), &text, &found, StoreTimeoutMs);
            // One failed lookup marks the whole store unavailable. Values already read for earlier
            // keys stay in values.
            if (!got.ok()) {
                fail(got);
                return false;
            }
            // A value already in values is not replaced by the store's copy.
            if (found && !values.contains(int(key)))
                values.insert(int(key), QString::fromStdString(text));
        }
        store = Store::Open;
        return true;
    }
    // Writes (or, when empty, removes) one secret in the store.
    bool keep(Key key, const QString& value)
    {
        // When the store is unavailable no call is made. The caller has already put the value in
        // memory.
        if (!open()) return false;
        // An empty value removes the item rather than storing an empty secret; clearing a missing
        // item succeeds.
        const secretstore::Result r = value.isEmpty()
                                          ? secretstore::Clear(StoreKey(key), StoreTimeoutMs)
                                          : secretstore::Store(StoreKey(key), StoreLabel(key),
                                                               value.toStdString(), StoreTimeoutMs);
        if (!r.ok()) {
            fail(r);
            return false;
        }
        return true;
    }
};

Secrets::Secrets(QObject* parent)
    : QObject(parent)
    , m_state(new State)
{}

Secrets::~Secrets()
{
    delete m_state;
}

QString Secrets::value(Key key) const
{
    // The first call may block for up to the store and unlock timeouts. A key with no value gives
    // an empty QString.
    m_state->open();
    return m_state->values.value(int(key));
}

bool Secrets::setValue(Key key, const QString& value)
{
    m_state->open();
    // The value is set in memory before the store write, so value() returns it even when keep
    // fails. Any pending legacy bytes are dropped, because the new value replaces the file's line.
    m_state->values.insert(int(key), value);
    m_state->legacy.remove(int(key));
    const bool kept = m_state->keep(key, value);
    // Emitted whether or not the store took the value.
    emit changed(key);
    return kept;
}

bool Secrets::storeAvailable() const
{
    return m_state->open();
}

QString Secrets::storeProblem() const
{
    m_state->open();
    return m_state->problem;
}

bool Secrets::connectStore()
{
    return m_state->open();
}

void Secrets::setLog(AppLog* log)
{
    m_state->log = log;
}

void Secrets::takeLegacyValue(Key key, const QByteArray& fileBytes)
{
    const QByteArray bytes = WithoutLineEnd(fileBytes);
    if (bytes.isEmpty()) return;
    // Proxy password bytes are deciphered first; TiVo key bytes are only decoded.
    const QString value =
        key == Key::ProxyPassword ? DecipherLegacyProxyPassword(bytes) : DecodeWindows1252(bytes);
    m_state->open();
    m_state->values.insert(int(key), value);
    // On success the legacy bytes are dropped, so the next save writes no secret to the file. On
    // failure the raw, still enciphered bytes are kept, so that legacyValue returns them exactly
    // as they were read.
    if (m_state->keep(key, value)) {
        m_state->legacy.remove(int(key));
        m_state->write(QStringLiteral("Secret store: the %1 moved from the settings file to "
                                      "the secret store.")
                           .arg(KeyName(key)));
    } else {
        m_state->legacy.insert(int(key), bytes);
        m_state->write(QStringLiteral("Secret store: the %1 stays in the settings file until a "
                                      "secret store takes it.")
                           .arg(KeyName(key)));
    }
    emit changed(key);
}

QByteArray Secrets::legacyValue(Key key) const
{
    // Gives an empty QByteArray when the key has no pending legacy line.
    return m_state->legacy.value(int(key));
}

QString DecipherLegacyProxyPassword(const QByteArray& fileBytes)
{
    QByteArray plain(fileBytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < fileBytes.size(); ++i)
        plain[i] = char((quint8(fileBytes[i]) + 256 - 13) % 256);
    return DecodeWindows1252(plain);
}

QString DecodeWindows1252(const QByteArray& bytes)
{
    // 0x80..0x9F; the rest is Latin-1.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Each byte becomes one QChar, so the text has as many characters as there are input bytes.
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const quint8 b = quint8(c);
        // For bytes 0x80..0x9F the table index b - 0x80 runs 0..31, which covers all 32 entries.
        text.append(b >= 0x80 && b <= 0x9F ? QChar(high[b - 0x80]) : QChar(b));
    }
    return text;
}

} // namespace kestrova
