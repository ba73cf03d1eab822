#include "base/WholeFile.h"

#include <QFile>
#include <QFileInfo>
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

QString SetFileAside(const QString& path, QString* reason)
{
    for (int n = 1; n <= 999; ++n) {
        const QString target =
            path + QStringLiteral(".broken") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
        const QFileInfo info(target);
        if (info.exists() || info.isSymLink()) continue;
        QFile file(path);
        if (file.rename(target)) return target;
        if (reason) *reason = file.errorString();
        return {};
    }
    if (reason) *reason = QStringLiteral("every name up to .broken.999 is taken");
    return {};
}

} // namespace kestrova
