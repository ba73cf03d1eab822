#include "base/WholeFile.h"

#include <QSaveFile>

namespace kestrova {

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        why = file.errorString();
    } else if (const qint64 written = file.write(bytes); written != bytes.size()) {
        why = written < 0 ? file.errorString()
                          : QStringLiteral("only %1 of %2 bytes could be written")
                                .arg(written)
                                .arg(bytes.size());
        file.cancelWriting();
    } else if (!file.commit()) {
        why = file.errorString();
    } else {
        return true;
    }
    if (reason) *reason = why;
    return false;
}

} // namespace kestrova
