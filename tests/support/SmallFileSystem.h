#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace kestrova::test {

// A tmpfs of 1 MB mounted on `folder` for the life of the object; unmounted (detached, so a
// file still open does not keep it) when the object goes, also when the test failed.
// `mounted()` is false where mounting is not permitted (no CAP_SYS_ADMIN): the test is then
// skipped (MOUNT_OR_SKIP).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=1m") == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Writes a file until the file system has no room left; false when it could not.
    bool fill() const
    {
        QFile file(m_folder + QStringLiteral("/fill"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, 'x');
        while (file.write(block) > 0) {
        }
        return true;
    }
    // The names in the folder: no temporary file of a failed save may stay behind.
    QStringList names() const
    {
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace kestrova::test

#define MOUNT_OR_SKIP(fs)                                                                          \
    if (!(fs).mounted())                                                                           \
    GTEST_SKIP() << "mounting a tmpfs is not permitted: " << (fs).error().toStdString()
