#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace kestrova::test {

// A small read-only tmpfs mounted on a new folder for the life of the object: a folder that
// nothing can be written to, even by root (whom permissions do not stop). `mounted()` is
// false where mounting is not permitted (no CAP_SYS_ADMIN): the test is then skipped.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs",
                            MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
    }
    ~ReadOnlyMount()
    {
        if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace kestrova::test
