#include "settings/Secrets.h"

#include <QHash>

namespace kestrova {

// Without a store: the values last this run, old lines stay in the file.
struct Secrets::State {
    QHash<int, QString> values;
    QHash<int, QByteArray> legacy;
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
    return m_state->values.value(int(key));
}

bool Secrets::setValue(Key key, const QString& value)
{
    m_state->values.insert(int(key), value);
    m_state->legacy.remove(int(key));
    emit changed(key);
    return false;
}

bool Secrets::storeAvailable() const
{
    return false;
}

QString Secrets::storeProblem() const
{
    return QStringLiteral("No secret store is available.");
}

void Secrets::takeLegacyValue(Key key, const QByteArray& fileBytes)
{
    if (fileBytes.isEmpty()) return;
    m_state->legacy.insert(int(key), fileBytes);
    m_state->values.insert(int(key), QString::fromLatin1(fileBytes));
    emit changed(key);
}

QByteArray Secrets::legacyValue(Key key) const
{
    return m_state->legacy.value(int(key));
}

} // namespace kestrova
